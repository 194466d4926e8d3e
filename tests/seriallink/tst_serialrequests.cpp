// How the worker takes requests and how it stops, against the instrument simulator.
#include "testcommon.h"
#include "transferbench.h"

using namespace transferbench;
using testcommon::fromHex;
using testcommon::hex;
using testcommon::waitForSignal;

class tst_serialrequests : public QObject
{
    Q_OBJECT

private slots:
    void refusedAtOnce_data();
    void refusedAtOnce();
    void oneRequestPerSlot();
    void ownDevIndexOnly();
    void fillerIsNoAddress();
    void stopEndsTransferAtOnce_data();
    void stopEndsTransferAtOnce();
};

void tst_serialrequests::refusedAtOnce_data()
{
    QTest::addColumn<bool>("isRead");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("word");
    QTest::newRow("read of 0 bytes") << true << 3 << 0 << QByteArray() << false;
    QTest::newRow("block read of 6 bytes") << true << 3 << 6 << QByteArray() << false;
    QTest::newRow("read address FF") << true << 0xFF << 72 << QByteArray() << false;
    QTest::newRow("empty write") << false << 1 << 0 << QByteArray() << false;
    QTest::newRow("block write of 6 bytes") << false << 1 << 0 << QByteArray(6, 'x') << false;
    QTest::newRow("word write of 2 bytes") << false << 0x41 << 0 << QByteArray(2, 'x') << true;
    QTest::newRow("write address FF") << false << 0xFF << 0 << QByteArray(8, 'x') << false;
}
// A request with no defined exchange is refused at once and leaves its slot free.
void tst_serialrequests::refusedAtOnce()
{
    QFETCH(bool, isRead);
    QFETCH(int, address);
    QFETCH(int, size);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, word);
    bench b({"--word-write", "0x41"});
    QVERIFY(b.started);
    QSignalSpy queryError(b.w.get(), &workerDriver::queryError);
    QSignalSpy dataError(b.w.get(), &workerDriver::dataError);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    QSignalSpy done(b.w.get(), &workerDriver::done);
    QElapsedTimer clock;
    clock.start();
    if (isRead) {
        b.w->read(uchar(address), ushort(size));
        QVERIFY(waitForSignal(queryError, 1, 5000));
        QCOMPARE(queryError.first().at(0).value<ushort>(), ushort(30));
        b.w->read(3, 72);
        QVERIFY(waitForSignal(reply, 1, 10000));
    } else {
        b.w->write(uchar(address), bytes, word);
        QVERIFY(waitForSignal(dataError, 1, 5000));
        QCOMPARE(dataError.first().at(0).value<ushort>(), ushort(30));
        b.w->write(1, randomBytes(72, 4));
        QVERIFY(waitForSignal(done, 1, 10000));
    }
    QVERIFY(clock.elapsed() < 8000);
    QCOMPARE(b.sim.countEvents("address"), 1);
}
// One read and one write at a time; a second request of the same kind is ignored.
void tst_serialrequests::oneRequestPerSlot()
{
    bench b({});
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    QSignalSpy done(b.w.get(), &workerDriver::done);
    b.w->read(3, 72);
    b.w->read(0x33, 8);
    const QByteArray block = randomBytes(8, 5);
    b.w->write(6, block);
    b.w->write(6, randomBytes(8, 6));
    QVERIFY(waitForSignal(reply, 1, 10000));
    QVERIFY(waitForSignal(done, 1, 10000));
    QTest::qWait(1500);
    QCOMPARE(reply.count(), 1);
    QCOMPARE(reply.first().at(1).value<uchar>(), uchar(3));
    QCOMPARE(done.count(), 1);
    QCOMPARE(b.sim.memory("clock"), block);
    // Both slots are free again.
    b.w->read(0x33, 8);
    QVERIFY(waitForSignal(reply, 2, 10000));
    QCOMPARE(reply.at(1).at(0).toByteArray(), b.sim.memory(0x33));
}
void tst_serialrequests::ownDevIndexOnly()
{
    bench b({});
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    tavSerialPortQueryItem q;
    q.address = 3;
    q.size = 72;
    q.showPr = true;
    emit b.w->readyDevQuery(7, q);
    emit b.w->onSetDevType(7, 4);
    emit b.w->onSetDevType(b.w->devIndex, 3);
    QTest::qWait(1500);
    QCOMPARE(reply.count(), 0);
    QVERIFY(b.w->history.isEmpty());
    emit b.w->onSetDevType(9, 1);
    b.w->read(3, 72);
    QVERIFY(waitForSignal(reply, 1, 10000));
    QCOMPARE(b.sim.events("devtype"), QStringList{"devtype 03"});
}
void tst_serialrequests::stopEndsTransferAtOnce_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("isRead");
    QTest::addColumn<QString>("event");
    QTest::newRow("waiting for the echo") << QStringList{"--no-echo"} << true << "address";
    QTest::newRow("waiting for the ready answer")
        << QStringList{"--bad-ready"} << true << "bad ready";
    QTest::newRow("waiting for the confirmation")
        << QStringList{"--no-confirm", "5:99"} << false << "confirmation withheld";
    QTest::newRow("inside a long read")
        << QStringList{"--type", "65", "--nak", "1000:9"} << true << "nak 1000";
}
// With the protocol's own 2000 ms waits, a stopped worker still ends well within the
// manager's 5000 ms, and quietly.
void tst_serialrequests::stopEndsTransferAtOnce()
{
    QFETCH(QStringList, options);
    QFETCH(bool, isRead);
    QFETCH(QString, event);
    bench b(options, 2000);
    QVERIFY(b.started);
    if (isRead)
        b.w->read(2, options.contains("65") ? 7944 : 3976);
    else
        b.w->write(0, randomBytes(3976, 10));
    QVERIFY(b.sim.waitForEvent(event));
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(b.w.get()->finish(5000));
    // Well within the wait the transfer was in (at least 1900 ms were left of it), with room
    // for a busy machine.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    const QStringList reports = without(b.w->history, "progress");
    QVERIFY2(reports == QStringList{"finished"}, qPrintable(reports.join(", ")));
    QCOMPARE(b.w->history.at(b.w->history.size() - 2),
             QStringLiteral("progress 0 0 %1").arg(isRead ? 2 : 0));
}

// The instrument has only 72 bytes and goes idle; each missing word is answered with filler
// bytes, which the idle instrument must not take for the address of a new transfer.
void tst_serialrequests::fillerIsNoAddress()
{
    bench b({});
    QVERIFY(b.started);
    QSignalSpy error(b.w.get(), &workerDriver::queryError);
    b.w->read(3, 80, tavQueryNoRetry);
    QVERIFY(waitForSignal(error, 1, 15000));
    QCOMPARE(error.first().at(0).value<ushort>(), ushort(30));
    // The last filler bytes are sent before the failure is reported; the instrument takes them
    // in a moment later.
    QVERIFY(b.sim.waitForEvent("ignored FF", 4 * 10));
    QCOMPARE(b.sim.countEvents("address"), 1);
    QCOMPARE(b.sim.countEvents("ignored FF"), 4 * 10);
    QCOMPARE(b.sim.countEvents("ignored"), 4 * 10);
}

QTEST_GUILESS_MAIN(tst_serialrequests)
#include "tst_serialrequests.moc"
