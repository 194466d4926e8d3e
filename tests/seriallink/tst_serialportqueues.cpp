// The serial link manager's queues, replies, errors and progress against the simulator.
#include "linkrecords.h"
#include "signalrecorder.h"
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

} // namespace

class tst_serialportqueues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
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

// The entries from `from` on, without readings, raw text, status and each transfer's own
// progress.
QStringList withoutReadings(const signalRecorder &log, int from)
{
    static const QByteArrayList readings{
        "readyDevMeas(int,double,uchar,char)", "readyDevSource(int,QByteArray)",
        "readyDevStatus(int,QStringList)", "setProgress(int,int,int,uchar)"};
    QStringList kept;
    for (const signalRecorder::entry &e : log.entries.mid(from)) {
        if (!readings.contains(e.signal.methodSignature()))
            kept << e.text;
    }
    return kept;
}

// The bytes of each reply handed over by pointer, in order.
QList<QByteArray> repliesOf(const signalRecorder &log)
{
    QList<QByteArray> replies;
    for (const QVariantList &args : log.argumentsOf("readyDevReply(int,QByteArray*,uchar)"))
        replies << args.at(1).toByteArray();
    return replies;
}

// The pattern of one read's own progress entries: failed attempts (busy, perhaps the size,
// busy), then the attempt that reads it all and the idle mark.
QString readProgress(int address, int size)
{
    const QString busy = QStringLiteral("setProgress\\(0,-1,0,%1\\);").arg(address);
    const QString sized = QStringLiteral("setProgress\\(0,0,%1,%2\\);").arg(size).arg(address);
    return QStringLiteral("(%1(%2)?%1)*%1%2%1setProgress\\(0,0,0,255\\);").arg(busy, sized);
}

} // namespace

// Requests by address and size; a reply by pointer ("*buf") apart from its copy ("buf").
void tst_serialportqueues::initTestCase()
{
    signalRecorder::setFormat<tavSerialPortQueryItem>(
        "tavSerialPortQueryItem", [](const tavSerialPortQueryItem &q) {
            return QStringLiteral("addr=%1,size=%2").arg(q.address).arg(q.size);
        });
    signalRecorder::setFormat<tavSerialPortDataItem>(
        "tavSerialPortDataItem", [](const tavSerialPortDataItem &d) {
            return QStringLiteral("addr=%1,size=%2").arg(d.address).arg(d.buf.size());
        });
    recordReplies();
}

// Readings pause while transfers are queued, the replies come back in order with the
// instrument's bytes, and the overall progress and all-done signals follow the queue.
void tst_serialportqueues::threeReadsInOrder()
{
    linkBench b({"--stream-ms", "40", "--quiet-ms", "300"});
    QVERIFY(b.ready);
    b.shortDelays();
    signalRecorder log(&b.port);
    QVERIFY(log.waitFor("readyDevMeas(0,"));
    const int queuedAt = log.log.size();

    b.port.sendDevQuery(0, readOf(3, 72));
    b.port.sendDevQuery(0, readOf(0x33, 8));
    b.port.sendDevQuery(0, readOf(2, 3976));
    QVERIFY(log.waitFor("blockStatusEvent(0,0)", 30000));
    const int doneAt = log.log.size();
    QVERIFY(log.waitFor("readyDevMeas(0,", 5000, doneAt)); // readings flow again

    QCOMPARE(
        withoutReadings(log, queuedAt),
        QStringList({"blockStatusEvent(0,1)", "setProgress(0,0)", "readyDevQuery(0,addr=3,size=72)",
                     "blockStatusEvent(0,1)", "setProgress(0,1)", "blockStatusEvent(0,1)",
                     "readyDevReply(0,*buf=72,3)", "readyDevReply(0,buf=72,3)",
                     "readyDevQuery(0,addr=51,size=8)", "setProgress(1,2)",
                     "readyDevReply(0,*buf=8,51)", "readyDevReply(0,buf=8,51)",
                     "readyDevQuery(0,addr=2,size=3976)", "setProgress(0,0)",
                     "readyDevReply(0,*buf=3976,2)", "readyDevReply(0,buf=3976,2)",
                     "resultDevQuery(0,1)", "allDevQueryComplite", "blockStatusEvent(0,0)"}));
    QCOMPARE(repliesOf(log),
             QList<QByteArray>({b.sim.memory(3), b.sim.memory(0x33), b.sim.memory(2)}));

    // No reading between the first transfer step and the end of the last transfer.
    const int firstStep = log.indexOf("setProgress(0,-1,0,3)", queuedAt);
    QVERIFY(firstStep > 0);
    for (int i = firstStep; i < doneAt; ++i)
        QVERIFY2(!log.log.at(i).startsWith("readyDevMeas("), qPrintable(QString::number(i)));
    // Each read's own progress, relayed with the device. A busy machine may make an attempt
    // fail and be tried again; each read still ends busy, then idle, before the next begins.
    const QStringList ownProgress =
        log.log.filter(QRegularExpression(R"(^setProgress\(0,(-1|0),)"));
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(
                               readProgress(3, 72) + readProgress(0x33, 8) + readProgress(2, 3976)))
            .match(ownProgress.join(';') + ';')
            .hasMatch(),
        qPrintable(ownProgress.join(' ')));
}

// A write queued while two reads wait goes to the instrument before the second read.
void tst_serialportqueues::writeGoesBeforeWaitingRead()
{
    linkBench b({"--stream-ms", "0"});
    QVERIFY(b.ready);
    b.shortDelays();
    signalRecorder log(&b.port);
    const QByteArray clock = fromHex("0C 22 38 00 13 05 18 02");
    b.port.sendDevQuery(0, readOf(3, 72));
    b.port.sendDevQuery(0, readOf(0x33, 8));
    b.port.sendDevData(0, clock, 6, true);
    QVERIFY(log.waitFor("blockStatusEvent(0,0)", 20000));

    const QStringList addresses = b.sim.events("address");
    QCOMPARE(addresses.size(), 3);
    QVERIFY(addresses.indexOf("address 06 write") < addresses.indexOf("address 33 read"));
    QCOMPARE(addresses.last(), QString("address 33 read"));
    // Each head is handed over once: a read the worker holds is never handed again, so it
    // cannot run twice when it finishes before the hand-over arrives.
    QCOMPARE(log.of({"readyDevQuery", "readyDevData"}),
             QStringList({"readyDevQuery(0,addr=3,size=72)", "readyDevData(0,addr=6,size=8)",
                          "readyDevQuery(0,addr=51,size=8)"}));
    const QList<QByteArray> replies = repliesOf(log);
    QCOMPARE(replies.size(), 2);
    // The clock block also lands in the references' clock bytes, which the read may precede.
    QCOMPARE(replies.at(0).left(64), b.sim.memory(3).left(64));
    QCOMPARE(replies.at(1), b.sim.memory(0x33));
    QVERIFY(log.indexOf("doneSendDevData(0,addr=6,size=8)") <
            log.indexOf("readyDevReply(0,*buf=8,51)"));
    QCOMPARE(b.sim.memory("clock"), clock);
    QCOMPARE(log.of({"doneSend", "allDevDataSend"}),
             QStringList({"doneSend(0)", "allDevDataSend"}));
}

// Which repeated requests are queued and which are dropped.
void tst_serialportqueues::repeatedRequests()
{
    linkBench b({"--stream-ms", "0", "--silent"});
    QVERIFY(b.ready);
    signalRecorder log(&b.port);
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
    QCOMPARE(log.of("blockStatusEvent").size(), 5); // a dropped request blocks the stream too
    QCOMPARE(log.of("readyDevQuery"), QStringList{"readyDevQuery(0,addr=3,size=72)"});

    const QByteArray x(72, 'x');
    const QByteArray y(72, 'y');
    b.port.sendDevData(0, x, 1);
    b.port.sendDevData(0, y, 1);
    b.port.sendDevData(0, x, 1);                           // equal to the head only: queued
    b.port.sendDevData(0, y, 1, true, tavQueryQuickRetry); // equal to a waiting write: dropped
    QCOMPARE(b.port.dataQueue.value(0).size(), 3);
    QCOMPARE(b.port.dataQueue.value(0).at(2).buf, x);
    QCOMPARE(log.of("readyDevData"), QStringList{"readyDevData(0,addr=1,size=72)"});

    // While writes are queued, reads are appended as they come and none is handed over.
    b.port.sendDevQuery(0, readOf(9, 148));
    b.port.sendDevQuery(0, readOf(9, 148));
    QCOMPARE(b.port.queryQueue.value(0).size(), 6);
    QCOMPARE(log.of("readyDevQuery").size(), 1);
    QVERIFY(!b.port.isEmptyQueryQueue(0));
    QVERIFY(!b.port.isSendAllData());
    QVERIFY(!b.port.isReadAllQuery());

    b.port.rmDev(0);
    QVERIFY(b.port.devThreads.isEmpty());
    QVERIFY(b.port.isSendAllData());
    QVERIFY(b.port.isReadAllQuery());
    QCOMPARE(log.of({"allDevQueryComplite", "allDevDataSend"}),
             QStringList({"allDevQueryComplite", "allDevDataSend"}));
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
    signalRecorder log(&b.port);
    const tavQueryMode m = tavQueryMode(mode);
    b.port.sendDevQuery(0, readOf(3, 72, m));
    b.port.sendDevQuery(0, readOf(0x33, 8, m));
    b.port.sendDevQuery(0, readOf(2, 3976, m));
    const QString failed = QStringLiteral("onDevQueryError(0,110,addr=3,size=72)");
    QVERIFY(log.waitFor(failed, 20000));
    QTest::qWait(50);
    const int at = log.indexOf(failed);
    QStringList after = withoutReadings(log, at);
    if (mode == 0) {
        QCOMPARE(after, QStringList({failed, "onDevError(0,110,Unknown error)", "onDevError(0,110)",
                                     "onDevError(0)", "allDevQueryComplite", "resultDevQuery(0,0)",
                                     "blockStatusEvent(0,0)"}));
        QVERIFY(b.port.queryQueue.value(0).isEmpty());
        QCOMPARE(log.argumentsOf("setProgress(int,int)").last(), QVariantList({0, 0}));
    } else {
        QCOMPARE(after.mid(0, 5),
                 QStringList({failed, "onDevError(0,110,Unknown error)", "onDevError(0,110)",
                              "onDevError(0)", "readyDevQuery(0,addr=51,size=8)"}));
        QCOMPARE(b.port.queryQueue.value(0).size(), 2);
        QCOMPARE(b.port.queryQueue.value(0).head().address, uchar(0x33));
        QVERIFY(!log.log.contains("allDevQueryComplite"));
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
    signalRecorder log(&b.port);
    b.port.sendDevData(0, QByteArray(72, 'x'), 1);
    b.port.sendDevData(0, QByteArray(72, 'y'), 1);
    b.port.sendDevQuery(0, readOf(3, 72));
    QVERIFY(log.waitFor("blockStatusEvent(0,0)", 20000));
    QCOMPARE(log.of({"onDevDataError", "onDevError", "allDevDataSend", "readyDevQuery",
                     "readyDevReply", "resultDevData", "doneSend"}),
             QStringList({"onDevDataError(0,210,addr=1,size=72)", "onDevError(0,210,Unknown error)",
                          "onDevError(0,210)", "onDevError(0)", "allDevDataSend",
                          "readyDevQuery(0,addr=3,size=72)", "readyDevReply(0,*buf=72,3)",
                          "readyDevReply(0,buf=72,3)"}));
    QCOMPARE(b.sim.countEvents("address 01"), 12); // four attempts of the first write only
    QCOMPARE(repliesOf(log).value(0), b.sim.memory(3));
}

// The registry may empty a read queue while its read is in flight; the reply still comes.
void tst_serialportqueues::replyAfterQueueEmptied()
{
    linkBench b({"--stream-ms", "0"});
    QVERIFY(b.ready);
    b.shortDelays();
    signalRecorder log(&b.port);
    b.port.sendDevQuery(0, readOf(3, 72));
    b.port.queryQueue[0].clear();
    QVERIFY(log.waitFor("blockStatusEvent(0,0)", 10000));
    QCOMPARE(log.of({"readyDevReply", "resultDevQuery", "resultDevData", "allDevQueryComplite",
                     "allDevDataSend"}),
             QStringList({"readyDevReply(0,*buf=72,3)", "readyDevReply(0,buf=72,3)",
                          "resultDevQuery(0,1)", "allDevQueryComplite"}));
}

// A request with no defined exchange is refused at once and never queued.
void tst_serialportqueues::requestThatCannotRun()
{
    linkBench b({"--stream-ms", "0"});
    QVERIFY(b.ready);
    signalRecorder log(&b.port);
    b.port.sendDevQuery(0, 3, 0);
    b.port.sendDevData(0, QByteArray(6, 'x'), 1);
    b.port.sendDevData(0, static_cast<QByteArray *>(nullptr), 1);
    QCOMPARE(
        log.log,
        QStringList({"onDevQueryError(0,130,addr=3,size=0)", "onDevError(0,130,Unknown error)",
                     "onDevError(0,130)", "onDevError(0)", "onDevDataError(0,230,addr=1,size=6)",
                     "onDevError(0,230,Unknown error)", "onDevError(0,230)", "onDevError(0)",
                     "onDevDataError(0,230,addr=1,size=0)", "onDevError(0,230,Unknown error)",
                     "onDevError(0,230)", "onDevError(0)"}));
    QVERIFY(b.port.isReadAllQuery());
    QVERIFY(b.port.isSendAllData());
    // Requests for a device that does not exist do nothing at all.
    b.port.sendDevQuery(5, readOf(3, 72));
    b.port.sendDevData(5, QByteArray(8, 'x'), 6);
    b.port.setDevType(5, 2);
    QCOMPARE(log.log.size(), 12);
}

QTEST_GUILESS_MAIN(tst_serialportqueues)
#include "tst_serialportqueues.moc"
