// Block, recorder and word reads of the worker against the instrument simulator.
#include "testcommon.h"
#include "transferbench.h"

using namespace transferbench;
using testcommon::fromHex;
using testcommon::hex;
using testcommon::waitForSignal;

// Drives a worker through reads of blocks, recorder data and single words, plus one word write,
// and compares both ends of the line: what the worker reports and what the simulator stored or
// logged. Each test builds a bench with simulator options, attaches its signal spies before the
// request so that no report is missed, waits for a reply or an error, then checks bytes and event
// counts. While echoes succeed, the number of address events equals the number of attempts,
// because a good echo needs only one address byte.
class tst_serialreads : public QObject
{
    Q_OBJECT

private slots:
    void blockReads_data();
    void blockReads();
    void identityExtension_data();
    void identityExtension();
    void nakOfWord_data();
    void nakOfWord();
    void lateAck_data();
    void lateAck();
    void recorder_data();
    void recorder();
    void singleWords();
    void handshakeFailures_data();
    void handshakeFailures();
};

// The size column is what the request asks for, replySize what must come back. They differ only
// for the rev.4 identity, where a request for 8 bytes returns 24.
void tst_serialreads::blockReads_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("replySize");
    QTest::newRow("references") << "33" << 3 << 72 << 72;
    QTest::newRow("device block, 8 channels") << "33" << 2 << 3976 << 3976;
    QTest::newRow("device block, 16 channels") << "65" << 2 << 7944 << 7944;
    QTest::newRow("identity rev.3") << "33" << 0x33 << 8 << 8;
    QTest::newRow("identity rev.4") << "0x0960AA0F" << 0x33 << 8 << 24;
    QTest::newRow("reference offsets rev.4") << "0x0950AA0F" << 9 << 148 << 148;
}
// Checks the reply against the simulator's own memory, then the worker's whole history, so a
// missing, extra or misplaced progress entry fails the test too.
void tst_serialreads::blockReads()
{
    QFETCH(QString, type);
    QFETCH(int, address);
    QFETCH(int, size);
    QFETCH(int, replySize);
    bench b({"--type", type});
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    b.w->read(uchar(address), ushort(size));
    QVERIFY(waitForSignal(reply, 1, 30000));

    const QByteArray got = reply.first().at(0).toByteArray();
    QCOMPARE(got.size(), replySize);
    QCOMPARE(got, b.sim.memory(address));
    QCOMPARE(reply.first().at(1).value<uchar>(), uchar(address));
    // The idle mark "progress 0 0 255" comes after the reply, so the event loop must run a little
    // longer before the history is compared.
    QTest::qWait(50);
    QStringList expected = progressOf(uchar(address), size, replySize);
    expected << QStringLiteral("reply %1 %2").arg(address).arg(replySize) << "progress 0 0 255";
    QCOMPARE(b.w->history, expected);
}
// Each block is as long as its reply, for example 4 + 20 = 24 bytes in the first row. The identity
// rows turn on the fourth byte: 09 gives 24 bytes, 08 stays at 8. The last two rows carry 09 at
// other addresses and keep the requested size.
void tst_serialreads::identityExtension_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("replySize");
    QTest::newRow("identity 0F AA 12 09")
        << 0x33 << fromHex("0F AA 12 09") + randomBytes(20, 1) << 8 << 24;
    QTest::newRow("identity 0F AA 12 08") << 0x33 << fromHex("0F AA 12 08 01 02 03 04") << 8 << 8;
    QTest::newRow("references 0F AA 12 09")
        << 3 << fromHex("0F AA 12 09") + randomBytes(68, 2) << 72 << 72;
    QTest::newRow("device block 0F AA 50 09")
        << 2 << fromHex("0F AA 50 09") + randomBytes(3972, 3) << 3976 << 3976;
}
// Only the identity read of 8 bytes grows to the 24 bytes of a rev.4 instrument.
void tst_serialreads::identityExtension()
{
    QFETCH(int, address);
    QFETCH(QByteArray, block);
    QFETCH(int, size);
    QFETCH(int, replySize);
    bench b({});
    QVERIFY(b.started);
    QVERIFY(b.sim.setMemory(address, block));
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    QSignalSpy error(b.w.get(), &workerDriver::queryError);
    // Without retries, a first attempt that misjudges the length ends in an error instead of being
    // hidden by a later good one.
    b.w->read(uchar(address), ushort(size), tavQueryNoRetry);
    QVERIFY(waitForSignal(reply, 1, 20000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(reply.first().at(0).toByteArray().size(), replySize);
    QCOMPARE(reply.first().at(0).toByteArray(), block);
}
// The limit lies between the two rows: after 9 rejections the tenth try of the word succeeds,
// while a tenth rejection ends the read with code 30.
void tst_serialreads::nakOfWord_data()
{
    QTest::addColumn<int>("naks");
    QTest::addColumn<bool>("read");
    QTest::newRow("9 rejections") << 9 << true;
    QTest::newRow("10 rejections") << 10 << false;
}
void tst_serialreads::nakOfWord()
{
    QFETCH(int, naks);
    QFETCH(bool, read);
    bench b({"--nak", QStringLiteral("3:%1").arg(naks)});
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    QSignalSpy error(b.w.get(), &workerDriver::queryError);
    b.w->read(3, 72, tavQueryNoRetry);
    if (read) {
        QVERIFY(waitForSignal(reply, 1, 10000));
        QCOMPARE(reply.first().at(0).toByteArray(), b.sim.memory(3));
    } else {
        QVERIFY(waitForSignal(error, 1, 10000));
        QCOMPARE(error.first().at(0).value<ushort>(), ushort(30));
        QCOMPARE(reply.count(), 0);
    }
    // All the rejections were used up, yet there is a single address event: the word is repeated
    // inside the running transfer, not by a new handshake.
    QCOMPARE(b.sim.countEvents("nak 3"), naks);
    QCOMPARE(b.sim.countEvents("address"), 1);
}
// An acknowledgement 120 ms late is still picked up by the running attempt. At 400 ms that attempt
// has given up, and the reply comes from a second one.
void tst_serialreads::lateAck_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("attempts");
    QTest::newRow("inside the 50 looks") << 120 << 1;
    QTest::newRow("after the 50 looks") << 400 << 2;
}
void tst_serialreads::lateAck()
{
    QFETCH(int, lateMs);
    QFETCH(int, attempts);
    bench b({"--late-ack", QStringLiteral("5:%1").arg(lateMs)});
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    b.w->read(3, 72);
    QVERIFY(waitForSignal(reply, 1, 20000));
    QCOMPARE(reply.count(), 1);
    QCOMPARE(reply.first().at(0).toByteArray(), b.sim.memory(3));
    QCOMPARE(b.sim.countEvents("address"), attempts);
}
// An empty recorder is a valid result and gives an empty reply without an error, whereas truncated
// data ends in code 30. The whole column has no effect in a row with a code, since the test
// returns before using it.
void tst_serialreads::recorder_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("code"); // 0: a reply
    QTest::newRow("records") << QStringList() << 0 << true << 0;
    QTest::newRow("empty recorder") << QStringList{"--recorder-empty"} << 0 << false << 0;
    QTest::newRow("truncated") << QStringList{"--recorder-truncate", "20"} << 0 << false << 30;
}
void tst_serialreads::recorder()
{
    QFETCH(QStringList, options);
    QFETCH(int, mode);
    QFETCH(bool, whole);
    QFETCH(int, code);
    bench b(options);
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    QSignalSpy error(b.w.get(), &workerDriver::queryError);
    // The length of the reply is not compared with the 0x8000 requested here, only with what the
    // simulator's recorder holds.
    b.w->read(5, 0x8000, tavQueryMode(mode), true);
    if (code) {
        QVERIFY(waitForSignal(error, 1, 20000));
        QCOMPARE(error.first().at(0).value<ushort>(), ushort(code));
        QCOMPARE(reply.count(), 0);
        return;
    }
    QVERIFY(waitForSignal(reply, 1, 10000));
    QCOMPARE(error.count(), 0);
    const QByteArray got = reply.first().at(0).toByteArray();
    QCOMPARE(got, whole ? b.sim.memory(5) : QByteArray());
    QCOMPARE(b.sim.countEvents("address"), 1);
}
void tst_serialreads::singleWords()
{
    bench b({"--word-read", "0x40=0D11F0FF", "--word-write", "0x41"});
    QVERIFY(b.started);
    QSignalSpy reply(b.w.get(), &workerDriver::reply);
    QSignalSpy done(b.w.get(), &workerDriver::done);
    b.w->read(0x40, 4, tavQueryNormal, false, true);
    QVERIFY(waitForSignal(reply, 1, 10000));
    QCOMPARE(hex(reply.first().at(0).toByteArray()), QString("0D 11 F0 FF"));
    // Five bytes are passed but a word has four: 13 0F AA 01 is stored and the trailing 99 is not.
    b.w->write(0x41, fromHex("13 0F AA 01 99"), true);
    QVERIFY(waitForSignal(done, 1, 10000));
    QCOMPARE(hex(b.sim.memory(0x41)), QString("13 0F AA 01"));
    // No ready answer and no device-type byte for single words.
    QCOMPARE(b.sim.countEvents("devtype"), 0);
}
// With a wrong or absent echo the address byte goes out three times before code 10 is reported. A
// bad ready answer comes after a good echo, so one byte is enough there and the code is 20.
void tst_serialreads::handshakeFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("addressBytes");
    QTest::newRow("extra echo byte") << "--extra-echo" << 10 << 3;
    QTest::newRow("no echo") << "--no-echo" << 10 << 3;
    QTest::newRow("bad ready answer") << "--bad-ready" << 20 << 1;
}
void tst_serialreads::handshakeFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(int, addressBytes);
    bench b({fault}, 100);
    QVERIFY(b.started);
    QSignalSpy error(b.w.get(), &workerDriver::queryError);
    b.w->read(3, 72, tavQueryNoRetry);
    QVERIFY(waitForSignal(error, 1, 15000));
    QCOMPARE(error.first().at(0).value<ushort>(), ushort(code));
    QCOMPARE(b.sim.countEvents("address"), addressBytes);
    // Counting the raw bytes of value 3 also catches an address byte that was not logged as an
    // event. It relies on the worker sending no other byte of that value in this exchange.
    QCOMPARE(b.sim.received().count(char(3)), addressBytes);
}

QTEST_GUILESS_MAIN(tst_serialreads)
#include "tst_serialreads.moc"
