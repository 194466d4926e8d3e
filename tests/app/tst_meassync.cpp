#include "measrecorder.h"
#include "meassource.h"
#include "meassync.h"
#include "meastestdata.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <mutex>

// Forcing the record files to the disk: each file noted since the last round is synced once,
// rounds keep their interval, the thread ends with a last round, and the recorder notes exactly
// the rows it wrote.
class tst_meassync : public QObject
{
    Q_OBJECT

private slots:
    void roundSyncsEachNotedFileOnce();
    void roundsKeepTheirInterval();
    void lastRoundAtTheEnd();
    void recorderNotesWrittenRows();
    void syncOfRealPaths();
};

namespace {

// What a sync function was asked, from any thread.
struct syncLog
{
    measSync::syncFunction function()
    {
        return [this](const QByteArray &path, bool directory) {
            const std::lock_guard<std::mutex> lock(mutex);
            calls << (directory ? QStringLiteral("dir ") : QStringLiteral("file ")) +
                         QString::fromLocal8Bit(path);
            return true;
        };
    }
    QStringList taken()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        out.swap(calls);
        return out;
    }
    int count()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }

    std::mutex mutex;
    QStringList calls;
};

} // namespace

void tst_meassync::roundSyncsEachNotedFileOnce()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.csv"));
    const QString b = dir.filePath(QStringLiteral("b.csv"));
    syncLog log;
    measSync sync(0, log.function());
    for (int i = 0; i < 50; ++i)
        sync.written(a, i == 0);
    sync.written(b, false);
    QCOMPARE(sync.syncPending(), 3);
    QStringList calls = log.taken();
    // The new file's folder comes after the data it makes findable.
    QCOMPARE(calls.last(), QStringLiteral("dir ") + dir.path());
    calls.removeLast();
    calls.sort();
    QCOMPARE(calls, (QStringList{QStringLiteral("file ") + a, QStringLiteral("file ") + b}));
    QCOMPARE(sync.rounds(), 1);

    // Nothing written since: an empty round syncs nothing and does not count.
    QCOMPARE(sync.syncPending(), 0);
    QCOMPARE(log.count(), 0);
    QCOMPARE(sync.rounds(), 1);
}

// Rows noted all the time: a round follows within the interval, and rounds never come closer
// than the interval (however busy the machine, they can only come later).
void tst_meassync::roundsKeepTheirInterval()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    const int intervalMs = 100;
    syncLog log;
    measSync sync(intervalMs, log.function());
    const auto begin = std::chrono::steady_clock::now();
    for (int round = 1; round <= 5; ++round) {
        // Many rows between two rounds.
        for (int i = 0; i < 20; ++i)
            sync.written(file, false);
        QTRY_VERIFY_WITH_TIMEOUT(sync.rounds() >= round, 20000);
    }
    const auto end = std::chrono::steady_clock::now();
    const int rounds = sync.rounds();
    const qint64 spanMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - begin).count();
    QVERIFY2(rounds <= 1 + spanMs / intervalMs,
             qPrintable(QStringLiteral("%1 rounds in %2 ms").arg(rounds).arg(spanMs)));
    QCOMPARE(log.count(), rounds); // one file, synced once a round
}

// A recording that ends before the next round (the application is closed) is synced anyway.
void tst_meassync::lastRoundAtTheEnd()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    syncLog log;
    {
        measSync sync(60 * 60 * 1000, log.function());
        sync.written(file, false); // the first round is due at once
        QTRY_VERIFY_WITH_TIMEOUT(sync.rounds() == 1, 20000);
        sync.written(file, false); // the next one only in an hour
    }
    QCOMPARE(log.taken(),
             (QStringList{QStringLiteral("file ") + file, QStringLiteral("file ") + file}));
}

void tst_meassync::recorderNotesWrittenRows()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    syncLog log;
    measSync sync(0, log.function());
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
    src.channels << meastest::channel(QStringLiteral("°С"), {0}, {1.0});
    measRecorder recorder;
    recorder.setSync(&sync);
    measFormat slow;
    slow.period = 1;
    QVERIFY(recorder.start(file, slow));
    QCOMPARE(recorder.writeRow(src), measRecorder::Written);
    QCOMPARE(recorder.writeRow(src), measRecorder::Waiting);
    QCOMPARE(sync.syncPending(), 2);
    QCOMPARE(log.taken(),
             (QStringList{QStringLiteral("file ") + file, QStringLiteral("dir ") + dir.path()}));

    // An existing file gets no folder sync; a sweep without a row and a refused row (a sweep
    // with a channel more than the head names) no sync.
    src.channels[0].times << 100;
    src.channels[0].values << 2.0;
    QCOMPARE(recorder.writeRow(src), measRecorder::Written);
    QCOMPARE(recorder.writeRow(src), measRecorder::Waiting);
    QCOMPARE(sync.syncPending(), 1);
    QCOMPARE(log.taken(), QStringList{QStringLiteral("file ") + file});
    src.channels << meastest::channel(QStringLiteral("°С"), {0}, {1.0});
    src.channels[0].times << 200;
    src.channels[0].values << 3.0;
    QCOMPARE(recorder.writeRow(src), measRecorder::Refused);
    QCOMPARE(sync.syncPending(), 0);
}

void tst_meassync::syncOfRealPaths()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rec.csv"));
    QVERIFY(meastest::writeAll(file, "1;2;\r\n"));
    QVERIFY(measSync::syncPath(QFile::encodeName(file), false));
    QVERIFY(measSync::syncPath(QFile::encodeName(dir.path()), true));
    QVERIFY(!measSync::syncPath(QFile::encodeName(dir.filePath(QStringLiteral("none"))), false));
    QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    QVERIFY(measSync::syncPath(QFile::encodeName(file), false)); // written, never read
}

QTEST_GUILESS_MAIN(tst_meassync)
#include "tst_meassync.moc"
