// How the serial link manager goes on after a write has failed for good while another write
// waits, against the simulator.
#include "signalrecorder.h"
#include "tavprotocol.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "testcommon.h"
#include "testserialports.h"

#include <QtTest>

using testcommon::fromHex;

class tst_serialportfailures : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteWithWriteWaiting_data();
    void failedWriteWithWriteWaiting();
};

namespace {

// Signals that tell what became of the two writes.
const QStringList kOutcomeSignals = {"onDevDataError",  "resultDevData", "readyDevData",
                                     "doneSendDevData", "doneSend",      "allDevDataSend"};

} // namespace

void tst_serialportfailures::failedWriteWithWriteWaiting_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("outcome");
    QTest::addColumn<bool>("clockWritten");

    // A normal write takes the waiting one with it, and no result is reported.
    QTest::newRow("normal") << int(tavQueryNormal)
                            << QStringList(
                                   {"readyDevData(0)", "onDevDataError(0,210)", "allDevDataSend"})
                            << false;
    // In the other modes only the failed write is dropped: its result is reported and the
    // waiting write goes to the instrument.
    const QStringList goesOn = {"readyDevData(0)", "onDevDataError(0,210)", "resultDevData(0,0)",
                                "readyDevData(0)", "doneSendDevData(0)",    "doneSend(0)",
                                "allDevDataSend"};
    QTest::newRow("quick retry") << int(tavQueryQuickRetry) << goesOn << true;
    QTest::newRow("empty reply") << int(tavQueryEmptyReply) << goesOn << true;
}

void tst_serialportfailures::failedWriteWithWriteWaiting()
{
    QFETCH(int, mode);
    QFETCH(QStringList, outcome);
    QFETCH(bool, clockWritten);

    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "0", "--no-echo", "1"}));
    testSerialPorts ports;
    ports.add(sim);
    TAVSerialPort port;
    const int dev = port.addDev(sim.portName());
    QCOMPARE(dev, 0);
    QVERIFY(sim.waitForEvent("open"));
    // Short handshake waits and retries: the instrument never echoes address 1.
    emit port.onSetDelayTime(dev, 50, 0, 0);
    const QByteArray before = sim.memory("clock");
    const QByteArray clock = fromHex("0C 22 38 00 13 05 18 02");
    QVERIFY(before != clock);

    signalRecorder rec(&port);
    port.sendDevData(dev, QByteArray(72, 'x'), 1, false, tavQueryMode(mode));
    port.sendDevData(dev, clock, 6);
    QTRY_VERIFY_WITH_TIMEOUT(rec.log.contains("allDevDataSend"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(rec.log.contains("blockStatusEvent(0,0)"), 5000);

    QCOMPARE(rec.of(kOutcomeSignals), outcome);
    // Each failure is reported once, with its message, code and device.
    QCOMPARE(rec.of("onDevError"), QStringList({"onDevError(0,210,Unknown error)",
                                                "onDevError(0,210)", "onDevError(0)"}));
    // The failed write had its first attempt and every retry; the waiting one ran once.
    QCOMPARE(sim.countEvents("address 01"),
             (1 + tavProtocol::kMaxRetries) * tavProtocol::kAddressTries);
    QCOMPARE(sim.countEvents("address 06"), clockWritten ? 1 : 0);
    QCOMPARE(sim.memory("clock"), clockWritten ? clock : before);
    QVERIFY(port.isSendAllData());
}

QTEST_GUILESS_MAIN(tst_serialportfailures)
#include "tst_serialportfailures.moc"
