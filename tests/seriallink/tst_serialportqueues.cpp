// The serial link manager's queues, replies, errors and progress against the simulator.
#include "managerlog.h"
#include "tavprotocol.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "testcommon.h"
#include "testserialports.h"

#include <QtTest>

using testcommon::fromHex;

namespace {

// One simulated instrument listed in a test catalogue and opened as a device.
struct linkBench
{
    explicit linkBench(const QStringList &options)
    {
        if (!sim.start(options))
            return;
        ports.add(sim);
        devIndex = port.addDev(sim.portName());
        if (devIndex >= 0 && sim.waitForEvent("open"))
            ready = true;
    }
    // No job delay beyond its fixed and random parts, short retries. A handshake wait ends as
    // soon as the instrument answers, so the tests that expect answers keep the full wait: a
    // busy machine may delay the simulator's answer beyond a short one, and a retry would
    // follow. Those that expect none shorten it.
    void shortDelays(ushort init = tavProtocol::kDefaultDelayInitMs, ushort attempt = 0)
    {
        emit port.onSetDelayTime(devIndex, init, 0, attempt);
    }

    tavSimulator sim;
    testSerialPorts ports;
    TAVSerialPort port;
    int devIndex = -1;
    bool ready = false;
};

tavSerialPortQueryItem readOf(uchar address, ushort size, tavQueryMode mode = tavQueryNormal)
{
    tavSerialPortQueryItem q;
    q.address = address;
    q.size = size;
    q.qMode = mode;
    q.showPr = true;
    return q;
}

} // namespace

class tst_serialportqueues : public QObject
{
    Q_OBJECT

private slots:
    void threeReadsInOrder();
    void writeGoesBeforeWaitingRead();
    void repeatedRequests();
    void silentInstrument_data();
    void silentInstrument();
    void failedWriteDropsWrites();
    void replyAfterQueueEmptied();
    void requestThatCannotRun();
};

namespace {

QStringList withoutReadings(const QStringList &lines)
{
    QStringList kept;
    for (const QString &l : lines) {
        if (!l.startsWith("meas") && !l.startsWith("progress"))
            kept << l;
    }
    return kept;
}

} // namespace

// Readings pause while transfers are queued, the replies come back in order with the
// instrument's bytes, and the overall progress and all-done signals follow the queue.
void tst_serialportqueues::threeReadsInOrder()
{
    linkBench b({"--stream-ms", "40", "--quiet-ms", "300"});
    QVERIFY(b.ready);
    b.shortDelays();
    managerLog log(&b.port);
    QVERIFY(log.waitFor("meas 0"));
    const int queuedAt = log.lines.size();

    b.port.sendDevQuery(0, readOf(3, 72));
    b.port.sendDevQuery(0, readOf(0x33, 8));
    b.port.sendDevQuery(0, readOf(2, 3976));
    QVERIFY(log.waitFor("block 0 0", 30000));
    const int doneAt = log.lines.size();
    QVERIFY(log.waitFor("meas 0", 5000, doneAt)); // readings flow again

    QCOMPARE(withoutReadings(log.lines.mid(queuedAt)),
             QStringList({"block 0 1", "total 0 0", "handQuery 0 3", "block 0 1", "total 0 1",
                          "block 0 1", "reply 0 3 72", "replyCopy 0 3 72", "handQuery 0 51",
                          "total 1 2", "reply 0 51 8", "replyCopy 0 51 8", "handQuery 0 2",
                          "total 0 0", "reply 0 2 3976", "replyCopy 0 2 3976", "resultQuery 0 1",
                          "allQuery", "block 0 0"}));
    QCOMPARE(log.replies,
             QList<QByteArray>({b.sim.memory(3), b.sim.memory(0x33), b.sim.memory(2)}));

    // No reading between the first transfer step and the end of the last transfer.
    const int firstStep = log.indexOf("progress 0 -1 0 3", queuedAt);
    QVERIFY(firstStep > 0);
    for (int i = firstStep; i < doneAt; ++i)
        QVERIFY2(!log.lines.at(i).startsWith("meas"), qPrintable(QString::number(i)));
    // Each read's own progress, relayed with the device.
    const QStringList ownProgress = log.only({"progress 0 -1", "progress 0 0 "});
    QCOMPARE(ownProgress,
             QStringList({"progress 0 -1 0 3", "progress 0 0 72 3", "progress 0 -1 0 3",
                          "progress 0 0 0 255", "progress 0 -1 0 51", "progress 0 0 8 51",
                          "progress 0 -1 0 51", "progress 0 0 0 255", "progress 0 -1 0 2",
                          "progress 0 0 3976 2", "progress 0 -1 0 2", "progress 0 0 0 255"}));
}

// A write queued while two reads wait goes to the instrument before the second read.
void tst_serialportqueues::writeGoesBeforeWaitingRead()
{
    linkBench b({"--stream-ms", "0"});
    QVERIFY(b.ready);
    b.shortDelays();
    managerLog log(&b.port);
    const QByteArray clock = fromHex("0C 22 38 00 13 05 18 02");
    b.port.sendDevQuery(0, readOf(3, 72));
    b.port.sendDevQuery(0, readOf(0x33, 8));
    b.port.sendDevData(0, clock, 6, true);
    QVERIFY(log.waitFor("block 0 0", 20000));

    const QStringList addresses = b.sim.events("address");
    QCOMPARE(addresses.size(), 3);
    QVERIFY(addresses.indexOf("address 06 write") < addresses.indexOf("address 33 read"));
    QCOMPARE(addresses.last(), QString("address 33 read"));
    // Each head is handed over once: a read the worker holds is never handed again, so it
    // cannot run twice when it finishes before the hand-over arrives.
    QCOMPARE(log.only({"handQuery", "handData"}),
             QStringList({"handQuery 0 3", "handData 0 6", "handQuery 0 51"}));
    QCOMPARE(log.replies.size(), 2);
    // The clock block also lands in the references' clock bytes, which the read may precede.
    QCOMPARE(log.replies.at(0).left(64), b.sim.memory(3).left(64));
    QCOMPARE(log.replies.at(1), b.sim.memory(0x33));
    QVERIFY(log.indexOf("doneData 0 6") < log.indexOf("reply 0 51 8"));
    QCOMPARE(b.sim.memory("clock"), clock);
    QCOMPARE(log.only({"doneSend", "allData"}), QStringList({"doneSend 0", "allData"}));
}

// Which repeated requests are queued and which are dropped.
void tst_serialportqueues::repeatedRequests()
{
    linkBench b({"--stream-ms", "0", "--silent"});
    QVERIFY(b.ready);
    managerLog log(&b.port);
    const tavSerialPortQueryItem a = readOf(3, 72);
    tavSerialPortQueryItem aOther = readOf(3, 72, tavQueryQuickRetry);
    aOther.showPr = false;
    b.port.sendDevQuery(0, a);
    b.port.sendDevQuery(0, a);      // equal to the head, which is in flight: queued
    b.port.sendDevQuery(0, aOther); // equal to a waiting read: dropped, whatever its mode
    b.port.sendDevQuery(0, readOf(2, 3976));
    b.port.sendWordQuery(0, readOf(0x40, 72));
    QCOMPARE(b.port.queryQueue.value(0).size(), 4);
    QCOMPARE(b.port.queryQueue.value(0).at(3).size, ushort(4));
    QVERIFY(b.port.queryQueue.value(0).at(3).word);
    QCOMPARE(log.only({"block"}).size(), 5); // a dropped request blocks the stream too
    QCOMPARE(log.only({"handQuery"}), QStringList{"handQuery 0 3"});

    const QByteArray x(72, 'x');
    const QByteArray y(72, 'y');
    b.port.sendDevData(0, x, 1);
    b.port.sendDevData(0, y, 1);
    b.port.sendDevData(0, x, 1);                           // equal to the head only: queued
    b.port.sendDevData(0, y, 1, true, tavQueryQuickRetry); // equal to a waiting write: dropped
    QCOMPARE(b.port.dataQueue.value(0).size(), 3);
    QCOMPARE(b.port.dataQueue.value(0).at(2).buf, x);
    QCOMPARE(log.only({"handData"}), QStringList{"handData 0 1"});

    // While writes are queued, reads are appended as they come and none is handed over.
    b.port.sendDevQuery(0, readOf(9, 148));
    b.port.sendDevQuery(0, readOf(9, 148));
    QCOMPARE(b.port.queryQueue.value(0).size(), 6);
    QCOMPARE(log.only({"handQuery"}).size(), 1);
    QVERIFY(!b.port.isEmptyQueryQueue(0));
    QVERIFY(!b.port.isSendAllData());
    QVERIFY(!b.port.isReadAllQuery());

    b.port.rmDev(0);
    QVERIFY(b.port.devThreads.isEmpty());
    QVERIFY(b.port.isSendAllData());
    QVERIFY(b.port.isReadAllQuery());
    QCOMPARE(log.only({"all"}), QStringList({"allQuery", "allData"}));
}

void tst_serialportqueues::silentInstrument_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << 0;
    QTest::newRow("quick retry") << 2;
}

// A silent instrument fails the head read with 110; normal mode drops the whole read queue,
// quick retry only the head.
void tst_serialportqueues::silentInstrument()
{
    QFETCH(int, mode);
    linkBench b({"--stream-ms", "0", "--silent"});
    QVERIFY(b.ready);
    b.shortDelays(50, 0);
    managerLog log(&b.port);
    const tavQueryMode m = tavQueryMode(mode);
    b.port.sendDevQuery(0, readOf(3, 72, m));
    b.port.sendDevQuery(0, readOf(0x33, 8, m));
    b.port.sendDevQuery(0, readOf(2, 3976, m));
    QVERIFY(log.waitFor("queryError 0 110 3", 20000));
    QTest::qWait(50);
    const int at = log.indexOf("queryError 0 110 3");
    QStringList after = withoutReadings(log.lines.mid(at));
    if (mode == 0) {
        QCOMPARE(after,
                 QStringList({"queryError 0 110 3", "error3 0 110 Unknown error", "error2 0 110",
                              "error1 0", "allQuery", "resultQuery 0 0", "block 0 0"}));
        QVERIFY(b.port.queryQueue.value(0).isEmpty());
        QCOMPARE(log.only({"total"}).last(), QString("total 0 0"));
    } else {
        QCOMPARE(after.mid(0, 5), QStringList({"queryError 0 110 3", "error3 0 110 Unknown error",
                                               "error2 0 110", "error1 0", "handQuery 0 51"}));
        QCOMPARE(b.port.queryQueue.value(0).size(), 2);
        QCOMPARE(b.port.queryQueue.value(0).head().address, uchar(0x33));
        QVERIFY(!log.lines.contains("allQuery"));
        b.port.rmDev(0);
    }
    // Three attempts in quick-retry mode, four otherwise, for the failed read.
    QVERIFY(b.sim.countEvents("silent, ignored 03") >= (mode == 0 ? 12 : 9));
}

// A write that fails for good in normal mode drops every queued write and hands the first
// read over; no completion is reported.
void tst_serialportqueues::failedWriteDropsWrites()
{
    linkBench b({"--stream-ms", "0", "--no-echo", "1"});
    QVERIFY(b.ready);
    b.shortDelays(50, 0);
    managerLog log(&b.port);
    b.port.sendDevData(0, QByteArray(72, 'x'), 1);
    b.port.sendDevData(0, QByteArray(72, 'y'), 1);
    b.port.sendDevQuery(0, readOf(3, 72));
    QVERIFY(log.waitFor("block 0 0", 20000));
    QCOMPARE(log.only({"dataError", "error", "allData", "handQuery", "reply 0", "resultData",
                       "doneSend"}),
             QStringList({"dataError 0 210 1", "error3 0 210 Unknown error", "error2 0 210",
                          "error1 0", "allData", "handQuery 0 3", "reply 0 3 72"}));
    QCOMPARE(b.sim.countEvents("address 01"), 12); // four attempts of the first write only
    QCOMPARE(log.replies.value(0), b.sim.memory(3));
}

// The registry may empty a read queue while its read is in flight; the reply still comes.
void tst_serialportqueues::replyAfterQueueEmptied()
{
    linkBench b({"--stream-ms", "0"});
    QVERIFY(b.ready);
    b.shortDelays();
    managerLog log(&b.port);
    b.port.sendDevQuery(0, readOf(3, 72));
    b.port.queryQueue[0].clear();
    QVERIFY(log.waitFor("block 0 0", 10000));
    QCOMPARE(log.only({"reply", "result", "all"}),
             QStringList({"reply 0 3 72", "replyCopy 0 3 72", "resultQuery 0 1", "allQuery"}));
}

// A request with no defined exchange is refused at once and never queued.
void tst_serialportqueues::requestThatCannotRun()
{
    linkBench b({"--stream-ms", "0"});
    QVERIFY(b.ready);
    managerLog log(&b.port);
    b.port.sendDevQuery(0, 3, 0);
    b.port.sendDevData(0, QByteArray(6, 'x'), 1);
    b.port.sendDevData(0, static_cast<QByteArray *>(nullptr), 1);
    QCOMPARE(log.lines,
             QStringList({"queryError 0 130 3", "error3 0 130 Unknown error", "error2 0 130",
                          "error1 0", "dataError 0 230 1", "error3 0 230 Unknown error",
                          "error2 0 230", "error1 0", "dataError 0 230 1",
                          "error3 0 230 Unknown error", "error2 0 230", "error1 0"}));
    QVERIFY(b.port.isReadAllQuery());
    QVERIFY(b.port.isSendAllData());
    // Requests for a device that does not exist do nothing at all.
    b.port.sendDevQuery(5, readOf(3, 72));
    b.port.sendDevData(5, QByteArray(8, 'x'), 6);
    b.port.setDevType(5, 2);
    QCOMPARE(log.lines.size(), 12);
}

QTEST_GUILESS_MAIN(tst_serialportqueues)
#include "tst_serialportqueues.moc"
