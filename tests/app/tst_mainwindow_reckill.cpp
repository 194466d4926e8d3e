// Recording in the application survives its process being killed: a window that records a
// simulated instrument's stream is killed (SIGKILL) at random moments, started again on the same
// file, and every row in the file stays whole, under one head, and the file reads back.

#include "measreader.h"
#include "meastable.h"
#include "tavsimulator.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kRounds = 5;
constexpr int kMinRunMs = 300;
constexpr int kMaxRunMs = 1500;
constexpr int kStartTimeoutMs = 30000;

QList<QByteArray> fileLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().split('\n');
}

} // namespace

class tst_mainwindow_reckill : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileRecording();
};

void tst_mainwindow_reckill::killedWhileRecording()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--stream-ms"), QStringLiteral("40")}));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("rec.csv"));
    QRandomGenerator random(QRandomGenerator::global()->generate());

    int rowsBefore = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(MAINWINDOW_REC_CHILD), {sim.portName(), file});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QElapsedTimer wait;
        wait.start();
        while (!said.contains('\n') && wait.elapsed() < kStartTimeoutMs &&
               child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            said += child.readAllStandardOutput();
        }
        QVERIFY2(said.startsWith("REC"), said.constData());
        // Let some rows through, then kill at a random moment.
        QTest::qWait(kMinRunMs + int(random.bounded(kMaxRunMs - kMinRunMs)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));

        // One head; every complete line is a whole row, numbered on from the run's first.
        const QList<QByteArray> lines = fileLines(file);
        QVERIFY(lines.size() > 4);
        const QByteArray head3 = lines.at(2);
        const int fields = head3.count(';');
        int rows = 0;
        int expected = 1;
        for (int i = 4; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            if (i == lines.size() - 1) {
                // After the last line end: nothing, or a row the kill cut short.
                break;
            }
            QVERIFY2(line != head3, "a second head");
            QVERIFY2(line.endsWith('\r'), line.constData());
            QCOMPARE(line.count(';'), fields);
            const int number = line.left(line.indexOf(';')).toInt();
            // Each run numbers its rows from 1.
            if (number == 1)
                expected = 1;
            QCOMPARE(number, expected);
            ++expected;
            ++rows;
        }
        QVERIFY2(rows >= rowsBefore, "rows were lost");
        rowsBefore = rows;
        measTable table;
        QString why;
        QVERIFY2(measReader().readFile(file, &table, &why) == measReader::Read, qPrintable(why));
    }
    QVERIFY(rowsBefore > kRounds);
}

QTEST_MAIN(tst_mainwindow_reckill)
#include "tst_mainwindow_reckill.moc"
