// Block writes of the worker against the instrument simulator.
#include "testcommon.h"
#include "transferbench.h"

using namespace transferbench;
using testcommon::fromHex;
using testcommon::hex;
using testcommon::waitForSignal;

// Each test builds its own bench of simulator and worker, starts one write and checks both ends:
// what the worker reported and what the instrument logged and holds in memory.
class tst_serialwrites : public QObject
{
    Q_OBJECT

private slots:
    void deviceBlockWrite();
    void channelFrame();
    void badWriteEcho_data();
    void badWriteEcho();
    void missingConfirmation_data();
    void missingConfirmation();
};

void tst_serialwrites::deviceBlockWrite()
{
    bench b({"--type", "33"});
    QVERIFY(b.started);
    const QByteArray block = randomBytes(3976, 7);
    QSignalSpy done(b.w.get(), &workerDriver::done);
    b.w->write(0, block);
    QVERIFY(waitForSignal(done, 1, 30000));
    QCOMPARE(b.sim.memory(2), block);
    // One entry with the full size: the block is stored as a whole, not piece by piece.
    QCOMPARE(b.sim.events("stored"), QStringList{"stored 00 3976"});
    // The worker resets the progress after reporting done, so the last history entry may arrive
    // only after the wait above has returned.
    QTest::qWait(50);
    QStringList expected = progressOf(0, 3976, 3976);
    expected << "done"
             << "progress 0 0 255";
    QCOMPARE(b.w->history, expected);
}
void tst_serialwrites::channelFrame()
{
    bench b({"--type", "33"});
    QVERIFY(b.started);
    // The image before the write is patched below with the expected change, so the final
    // comparison also proves that no other byte was touched.
    QByteArray device = b.sim.memory(2);
    const QByteArray frame = fromHex("02 00 00 00 21 22 13 00 01 13 A5 4F");
    QSignalSpy done(b.w.get(), &workerDriver::done);
    b.w->write(4, frame);
    QVERIFY(waitForSignal(done, 1, 10000));
    // The frame's first four bytes are not stored themselves. Bytes 4 to 7 (21 22 13 00) go to
    // offset 0, and bytes 8 to 11 (01 13 A5 4F) to offset 4 + 4 * 2 = 12, where the 2 is the
    // frame's leading 02.
    device.replace(0, 4, frame.mid(4, 4));
    device.replace(4 + 4 * 2, 4, frame.mid(8, 4));
    // The first 40 bytes are compared as hex text so that a failure shows them readably; the full
    // comparison follows.
    QCOMPARE(hex(b.sim.memory(2).left(40)), hex(device.left(40)));
    QCOMPARE(b.sim.memory(2), device);
}
void tst_serialwrites::badWriteEcho_data()
{
    QTest::addColumn<int>("badEchoes");
    QTest::addColumn<bool>("written");
    // Three failures stay below the ten that end an attempt, so the word gets through in the first
    // attempt; ten use the attempt up.
    QTest::newRow("3 bad echoes") << 3 << true;
    QTest::newRow("10 bad echoes") << 10 << false;
}
void tst_serialwrites::badWriteEcho()
{
    QFETCH(int, badEchoes);
    QFETCH(bool, written);
    // Spoils the echo of word 1 the given number of times.
    bench b({"--bad-write-echo", QStringLiteral("1:%1").arg(badEchoes)});
    QVERIFY(b.started);
    const QByteArray before = b.sim.memory(3);
    const QByteArray block = randomBytes(72, 8);
    QSignalSpy done(b.w.get(), &workerDriver::done);
    QSignalSpy error(b.w.get(), &workerDriver::dataError);
    b.w->write(1, block);

    QStringList counts;
    // The worker answers each bad echo with a running count, so three bad echoes log "failcount 1
    // word 1" to "failcount 3 word 1".
    for (int n = 1; n <= badEchoes; ++n)
        counts << QStringLiteral("failcount %1 word 1").arg(n);
    if (written) {
        QVERIFY(waitForSignal(done, 1, 10000));
        QCOMPARE(b.sim.events("failcount"), counts);
        QCOMPARE(b.sim.memory(3), block);
        return;
    }
    // Every attempt sends the counts 1 to 10 and then the abort byte.
    QVERIFY(waitForSignal(error, 1, 20000));
    QCOMPARE(error.first().at(0).value<ushort>(), ushort(30));
    // The error hands back the whole request, so the caller can tell which write failed.
    QCOMPARE(error.first().at(1).value<tavSerialPortDataItem>().buf, block);
    QCOMPARE(done.count(), 0);
    // The last abort byte is sent before the failure is reported; the instrument takes it in
    // a moment later.
    QVERIFY(b.sim.waitForEvent("abort", 4));
    // Four attempts of ten counts each, 40 entries in all; the count starts again at 1 with every
    // attempt.
    QCOMPARE(b.sim.events("failcount"), counts + counts + counts + counts);
    QCOMPARE(b.sim.countEvents("abort"), 4);
    // Looks for the first single byte 10 the instrument received, which is the tenth count, and
    // takes the next received entry. Entries of other kinds in between are skipped.
    const QList<tavSimulator::logEntry> log = b.sim.log();
    QByteArray afterTen;
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i).kind == "RX" && log.at(i).bytes == QByteArray(1, char(10))) {
            for (int j = i + 1; j < log.size() && afterTen.isEmpty(); ++j) {
                if (log.at(j).kind == "RX")
                    afterTen = log.at(j).bytes;
            }
            break;
        }
    }
    QCOMPARE(hex(afterTen), QString("AA"));
    // Even after four broken attempts the instrument keeps its old contents.
    QCOMPARE(b.sim.memory(3), before);
}
void tst_serialwrites::missingConfirmation_data()
{
    QTest::addColumn<int>("missing");
    QTest::addColumn<bool>("written");
    QTest::newRow("once") << 1 << true;
    // 99 is enough to outlast the worker's retries, so this row ends in the error branch.
    QTest::newRow("always") << 99 << false;
}
// A word counts as stored only after the instrument's confirmation.
void tst_serialwrites::missingConfirmation()
{
    QFETCH(int, missing);
    QFETCH(bool, written);
    bench b({"--no-confirm", QStringLiteral("2:%1").arg(missing)}, 30);
    QVERIFY(b.started);
    const QByteArray before = b.sim.memory(2);
    const QByteArray block = randomBytes(12, 9);
    QSignalSpy done(b.w.get(), &workerDriver::done);
    QSignalSpy error(b.w.get(), &workerDriver::dataError);
    // The first four random bytes give way to the header 01 00 00 00, so the frame keeps its 12
    // bytes.
    b.w->write(4, fromHex("01 00 00 00") + block.mid(4));
    if (written) {
        QVERIFY(waitForSignal(done, 1, 10000));
        // One withheld confirmation costs one fail count and a repeat of word 2; the block must
        // still be stored only once.
        QCOMPARE(b.sim.events("failcount"), QStringList{"failcount 1 word 2"});
        // The confirmation goes out before the write is reported done.
        QVERIFY(b.sim.waitForEvent("stored"));
        QCOMPARE(b.sim.countEvents("stored"), 1);
        return;
    }
    QVERIFY(waitForSignal(error, 1, 30000));
    QCOMPARE(error.first().at(0).value<ushort>(), ushort(30));
    QCOMPARE(done.count(), 0);
    // Without the confirmation the write must not take effect at all: no stored entry and
    // unchanged memory.
    QCOMPARE(b.sim.countEvents("stored"), 0);
    QCOMPARE(b.sim.memory(2), before);
}

QTEST_GUILESS_MAIN(tst_serialwrites)
#include "tst_serialwrites.moc"
