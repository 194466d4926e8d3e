#ifndef TRANSFERBENCH_H
#define TRANSFERBENCH_H

#include "tavsimulator.h"
#include "workerdriver.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

namespace transferbench {

inline QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(n, '\0');
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// The progress reports of one transfer that went through in a single attempt.
inline QStringList progressOf(uchar address, int size, int total)
{
    QStringList p{QStringLiteral("progress -1 0 %1").arg(address),
                  QStringLiteral("progress 0 %1 %2").arg(size).arg(address)};
    for (int pos = 4; pos <= total; pos += 4)
        p << QStringLiteral("progress %1 %2 %3").arg(pos).arg(total).arg(address);
    p << QStringLiteral("progress -1 0 %1").arg(address);
    return p;
}

inline QStringList without(const QStringList &history, const QString &prefix)
{
    QStringList kept;
    for (const QString &h : history) {
        if (!h.startsWith(prefix))
            kept << h;
    }
    return kept;
}

// Starts a simulator and a worker on it with short delays and blocked stream signals, as the
// manager does while transfers are queued.
struct bench
{
    explicit bench(const QStringList &options, ushort delayInit = 300)
    {
        started = sim.start(QStringList{"--stream-ms", "0"} + options);
        if (!started)
            return;
        w = std::make_unique<workerDriver>(sim.portName());
        w->shortDelays(delayInit);
        emit w->blockStatusEvent(w->devIndex, true);
        w->start();
    }
    tavSimulator sim;
    std::unique_ptr<workerDriver> w;
    bool started = false;
};

inline bool waitForHistory(workerDriver &w, const QString &prefix, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        for (const QString &h : qAsConst(w.history)) {
            if (h.startsWith(prefix))
                return true;
        }
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
}

} // namespace transferbench

#endif // TRANSFERBENCH_H
