// How many attempts each kind of request makes in each mode, seen from the instrument's side.
#include "tavsimulator.h"
#include "testcommon.h"
#include "workerdriver.h"

#include <QElapsedTimer>
#include <QtTest>

using testcommon::waitForSignal;

// Counts the attempts behind one failing request by reading the simulator's log rather than
// trusting the worker's reports. The table gives, for a kind of request and a mode, the expected
// attempts, whether the port is reopened, and the single report that must end it. The test sends
// the request to an instrument that never echoes, waits for that report, then scans the log for
// address bytes and openings.
class tst_serialretry : public QObject
{
    Q_OBJECT

private slots:
    void attempts_data();
    void attempts();
};

// Modes combine as bits: 9 is no retry (1) together with empty reply (8). An outcome is a history
// entry, so "reply 3 0" means a reply for address 3 with 0 bytes. Rows marked "not honoured"
// expect the normal four attempts and the reopening despite their mode.
void tst_serialretry::attempts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<QString>("outcome");

    // Two executables share the table, so that they run side by side.
#if TAV8_RETRY_GROUP == 1
    QTest::newRow("block read, normal") << "block" << 0 << 4 << true << "queryError 10";
    QTest::newRow("block read, no retry") << "block" << 1 << 1 << false << "queryError 10";
    QTest::newRow("block read, quick retry") << "block" << 2 << 3 << false << "queryError 10";
    QTest::newRow("block read, empty reply") << "block" << 8 << 4 << true << "reply 3 0";
    QTest::newRow("block read, no retry and empty reply")
        << "block" << 9 << 1 << false << "reply 3 0";
#else
    QTest::newRow("recorder, quick retry not honoured")
        << "recorder" << 2 << 4 << true << "queryError 10";
    QTest::newRow("recorder, empty reply") << "recorder" << 8 << 4 << true << "reply 5 0";
    QTest::newRow("word read, empty reply not honoured")
        << "word" << 8 << 4 << true << "queryError 10";
    QTest::newRow("block write, no retry not honoured")
        << "write" << 1 << 4 << true << "dataError 10";
    QTest::newRow("word write, quick retry not honoured")
        << "word write" << 2 << 4 << true << "dataError 10";
#endif
}

// The instrument never echoes the address: each attempt is three address bytes; the normal
// schedule reopens the port (the simulator sees a new open) before the third attempt.
void tst_serialretry::attempts()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(int, attempts);
    QFETCH(bool, reopen);
    QFETCH(QString, outcome);

    tavSimulator sim;
    QVERIFY(sim.start(
        {"--stream-ms", "0", "--no-echo", "--word-read", "0x40=01020304", "--word-write", "0x41"}));
    workerDriver w(sim.portName());
    w.shortDelays(50, 0, 100);
    emit w.blockStatusEvent(w.devIndex, true);
    w.start();
    // The first opening must be logged before the request goes out; the scan below recognises it
    // by the address count still being 0.
    QVERIFY(sim.waitForEvent("open"));

    uchar address = 3;
    if (kind == "block") {
        w.read(3, 72, tavQueryMode(mode));
    } else if (kind == "recorder") {
        address = 5;
        w.read(5, 0x8000, tavQueryMode(mode), true);
    } else if (kind == "word") {
        address = 0x40;
        w.read(0x40, 4, tavQueryMode(mode), false, true);
    } else if (kind == "write") {
        address = 1;
        tavSerialPortDataItem d;
        d.address = 1;
        d.buf = QByteArray(72, 'x');
        d.qMode = tavQueryMode(mode);
        d.showPr = true;
        emit w.readyDevData(w.devIndex, d);
    } else {
        address = 0x41;
        tavSerialPortDataItem d;
        d.address = 0x41;
        d.buf = QByteArray(4, 'x');
        d.qMode = tavQueryMode(mode);
        d.word = true;
        d.showPr = true;
        emit w.readyDevData(w.devIndex, d);
    }

    const QString last = QStringLiteral("progress 0 0 %1").arg(address);
    QElapsedTimer clock;
    clock.start();
    // The match is on a whole entry, so a different outcome keeps the loop going until the 20 s
    // are over and then fails with the history printed.
    while (!w.history.contains(outcome) && clock.elapsed() < 20000)
        QTest::qWait(20);
    QVERIFY2(w.history.contains(outcome), qPrintable(w.history.join(", ")));
    // Gives a surplus second report time to arrive; without the pause the check for exactly one
    // could pass too early.
    QTest::qWait(300);

    // Exactly one report, after the final progress.
    QStringList reports;
    for (const QString &h : qAsConst(w.history)) {
        if (!h.startsWith("progress"))
            reports << h;
    }
    QCOMPARE(reports, QStringList{outcome});
    QCOMPARE(w.history.at(w.history.indexOf(outcome) - 1), last);

    const QList<tavSimulator::logEntry> log = sim.log();
    int addressBytes = 0;
    int opensBeforeThird = 0;
    int opensAfterThird = 0;
    for (const tavSimulator::logEntry &e : log) {
        if (e.kind != "EV")
            continue;
        if (e.text.startsWith("address"))
            ++addressBytes;
        // Two attempts make 2 * 3 = 6 address bytes, so an opening at a count of 1 to 6 falls
        // before the third attempt and one at 7 or more after it.
        if (e.text.startsWith("open") && addressBytes > 0) {
            if (addressBytes <= 6)
                ++opensBeforeThird;
            else
                ++opensAfterThird;
        }
    }
    QCOMPARE(addressBytes, 3 * attempts);
    QCOMPARE(opensAfterThird, 0);
    // Quick retry makes three attempts, 9 address bytes, and still must not reopen the port.
    QCOMPARE(opensBeforeThird, reopen ? 1 : 0);
    // The count above would also accept an opening after the first attempt, at 3 bytes. This
    // second pass requires exactly 6.
    if (reopen) {
        // The reopening falls between the second and the third attempt.
        int seen = 0;
        bool between = false;
        for (const tavSimulator::logEntry &e : log) {
            if (e.kind == "EV" && e.text.startsWith("address"))
                ++seen;
            if (e.kind == "EV" && e.text.startsWith("open") && seen > 0)
                between = seen == 6;
        }
        QVERIFY(between);
    }
}

QTEST_GUILESS_MAIN(tst_serialretry)
#include "tst_serialretry.moc"
