// The instrument list against the instrument simulator: the configuration read when an
// instrument joins, its factory snapshot, the scheduled writes and the channel frame, merging a
// found instrument, and removing, disconnecting and destroying while transfers run.
#include "registrytest.h"
#include "tavblocks.h"
#include "tavsimulator.h"
#include "testcommon.h"
#include "testserialports.h"
#include "tst_tavlist_rig.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

using tav_t = tavList::_tav;

// Shared by each simulator started through simOptions(), so two simulators of one type pass for
// the same instrument on two ports. mergeReleasesReplacedDevice() depends on that.
constexpr int kSerial = 1234;
constexpr int kTransferMs = 20000; // a whole configuration read, with the shortened delays
// Replaces the write timer's interval where a test waits for the flush. It still leaves room to
// look halfway, at 150 ms, and find nothing written.
constexpr int kShortWriteMs = 300;

const QString kFactoryInfo = QString::fromUtf8("Заводская настройка");

// Upper case matches what SQL hex() returns, so image bytes can be compared with database columns
// as well as with simulator memory, and a mismatch prints readably.
QString hexOf(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

// An image with settings away from their defaults, for the simulator's memory.
void fillImage(optionsTAV8 &o, uint type)
{
    o.setDevType(type);
    // Must differ from the 7 that applyChange() sets later, or a lost change would go unnoticed.
    o.measTime = 5;
    o.devMeasMode = 1;
    o.devMeasRound = 0x10;
    o.devCompensTP = 1;
    o.devChRevers = 0x10;
    o.t0.value = 21.5f;
    for (int k = 0; k < 4; ++k) {
        // Gives 100.25, 200.25, 300.25 and 400.25. Distinct values make swapped references show up
        // in the byte comparison, and the second one differs from the 222.5 that applyChange()
        // writes.
        o.refR[k].value.value = float(100.0 * (k + 1) + 0.25);
        o.refR[k].a.value = float(1.0 + 1e-4 * k);
        o.refR[k].b.value = float(-1e-6 * (k + 1));
    }
    o.refU.value.value = 1234.5f;
    // Shifts differ from element to element, and the channel shifts below are negative, so an
    // element decoded into the wrong place or array changes the encoded bytes.
    for (int i = 0; i < 17; ++i)
        o.uShift[i].value = float(0.01 * (i + 1));
    for (int i = 0; i < 16; ++i)
        o.chShift[i].value = float(-0.02 * (i + 1));
    for (int i = 0; i < 4; ++i)
        o.rShift[i].value = float(0.003 * (i + 1));
    const optionsTAV8::_chMeasType kinds[] = {optionsTAV8::measResist, optionsTAV8::measTemp,
                                              optionsTAV8::measVolt};
    const int currents = optionsTAV8::getDevCurrentList(type).size();
    const int resists = optionsTAV8::getDevResistList(type).size();
    // Settings cycle with different periods so that neighbouring channels differ. Channel 5, for
    // example, is off (5 % 3 == 2), has kind measVolt, current 5 % currents, resistor 6 % resists
    // and feature 5. The modulo keeps each index inside the list of the type, which therefore must
    // not be empty.
    for (int c = 0; c < o.getDevChCount(); ++c) {
        o.setChOnOff(uchar(c), c % 3 == 2 ? optionsTAV8::chOff : optionsTAV8::chOn);
        o.setChMeasType(uchar(c), kinds[c % 3], QString());
        o.setChCurrent(uchar(c), uchar(c % currents));
        o.setChResist(uchar(c), uchar((c + 1) % resists));
        o.setChFeature(uchar(c), optionsTAV8::featureRT, uchar(c % 13));
    }
    // The device block as an instrument holds it: once through the decoder.
    o.setData(take(o.getData()), tav::kReadDevice);
}

// Returns the argument list by value, so a test can append further options to it, as the stream
// test does with --stream-ms.
QStringList simOptions(uint type)
{
    return {QStringLiteral("--type"), QString::number(type), QStringLiteral("--serial"),
            QString::number(kSerial)};
}

// Loads the simulator's memory with the blocks of an image.
bool loadMemory(tavSimulator &sim, const optionsTAV8 &o)
{
    // Stops at the first block the simulator refuses. The shift block is loaded for both
    // revisions, though joinReadsConfiguration() expects it to be read only from rev.4. take()
    // frees the arrays the encoders allocate.
    return sim.setMemory(tav::kReadDevice, take(o.getData())) &&
           sim.setMemory(tav::kReadRef, take(o.getRefData(true))) &&
           sim.setMemory(tav::kReadRefShift, take(o.getRefShiftData()));
}

} // namespace

// Each test builds its own simulator, ports and rig as locals, so no instrument or database state
// passes from one test to the next. The simulator is declared before the rig and thus destroyed
// after it: the registry and the link close while the simulator object still exists. Most checks
// compare three views of the same settings: the image in the entry, the simulator's memory and its
// event log.
class tst_tavlist_sim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void joinReadsConfiguration_data();
    void joinReadsConfiguration();
    void appliesBecomeOneFlush();
    void channelChangeAtOnce();
    void readingsFromTheStream();
    void mergeReleasesReplacedDevice();
    void removeWhileReading();
    void disconnectReentered();
    void deviceErrorDuringTransfers();
    void destroyWithRepliesQueued();
    void readAfterApplyKeepsChange_data();
    void readAfterApplyKeepsChange();
    void changeReachesReturningInstrument();
    void waitingWritesSentBeforeGoing_data();
    void waitingWritesSentBeforeGoing();

private:
    // Opens a device for a running simulator with the protocol's delays shortened.
    int openDevice(tavListRig &rig, tavSimulator &sim);
    // Hands an entry to the main list as the search does after it identified the instrument.
    tav_t *join(tavListRig &rig, tavSimulator &sim, int devIndex);
    // Counts reads only, for the whole link manager; writes may still be waiting for their timer
    // when it returns true. Returns false on timeout.
    bool waitReadsDone(tavListRig &rig, int timeoutMs = kTransferMs);
    // Waits until the entry's writes are confirmed and no read of it is left.
    bool waitSettled(tavListRig &rig, tav_t *t, int timeoutMs = 3 * kTransferMs);
};

void tst_tavlist_sim::initTestCase()
{
    registrytest::setApplicationNames();
    // When initTestCase() fails, Qt Test runs none of the other tests, so a missing simulator is
    // reported once instead of in each of them.
    QVERIFY2(!tavSimulator::simulatorPath().isEmpty(), "no simulator");
}

int tst_tavlist_sim::openDevice(tavListRig &rig, tavSimulator &sim)
{
    const int dev = rig.port->addDev(sim.portName());
    // A negative index means there is no device to configure; it is returned unchanged for the
    // caller to check.
    if (dev >= 0)
        emit rig.port->onSetDelayTime(dev, 2000, 0, 300);
    return dev;
}

tav_t *tst_tavlist_sim::join(tavListRig &rig, tavSimulator &sim, int devIndex)
{
    // The entry starts in a temporary list, as in a search, and moves to the main one. If addTav()
    // refuses it, it stays with the temporary list, which goes out of scope here.
    tavList scan(rig.port.get(), rig.sql.get());
    tav_t *t = scan.newTav(devIndex, false);
    // The identity is copied straight from simulator memory, not read over the link, so it leaves
    // no "read done" event to upset the exact event lists the tests expect.
    t->options->setData(sim.memory(tav::kReadIdent), tav::kReadIdent);
    // For a type and serial number already stored, addDev() gives the existing row's id;
    // joinReadsConfiguration() checks this. That is how a known instrument finds its earlier
    // snapshots.
    t->dbId =
        rig.sql->addDev(t->options->devType, t->options->devNumber, t->options->getDevName(true));
    // Saved before addTav(), because afterwards tavIndex is the entry's key in the main list and
    // no longer tells where the entry sits in the temporary one.
    const int scanKey = t->tavIndex;
    if (!rig.list->addTav(t))
        return nullptr;
    // Without this, both lists would hold the entry, and the temporary one would still have it
    // when it is destroyed on return.
    scan.detachByIndex(scanKey);
    return t;
}

bool tst_tavlist_sim::waitReadsDone(tavListRig &rig, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!rig.port->isReadAllQuery()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Runs the event loop while waiting. Replies and timers are delivered through it, so a
        // plain sleep would never see the reads finish.
        QTest::qWait(20);
    }
    return true;
}

bool tst_tavlist_sim::waitSettled(tavListRig &rig, tav_t *t, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Both conditions have to hold in the same pass: reads can be finished while writes still wait
    // for their timer, and a confirmed write can be followed by a read that is still out.
    while (rig.list->hasPendingWrites(t->tavIndex) || !rig.port->isReadAllQuery()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void tst_tavlist_sim::joinReadsConfiguration_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("stored"); // the database already holds a matching snapshot
    QTest::newRow("rev.3, new") << 33u << false;
    QTest::newRow("rev.3, known") << 33u << true;
    QTest::newRow("rev.4, new") << 0x0950AA0Fu << false;
    QTest::newRow("rev.4, known") << 0x0950AA0Fu << true;
}

void tst_tavlist_sim::joinReadsConfiguration()
{
    QFETCH(uint, type);
    QFETCH(bool, stored);
    const bool rev4 = tav::isRev4Type(type);

    tavSimulator sim;
    QVERIFY(sim.start(simOptions(type)));
    optionsTAV8 instrument;
    fillImage(instrument, type);
    QVERIFY(loadMemory(sim, instrument));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    int storedId = 0;
    // The row exists before the instrument joins, so the later comparison of dbId proves that
    // join() reuses it instead of adding a second one.
    const int dbId = rig.sql->addDev(type, kSerial, QStringLiteral("x"));
    if (stored) {
        const QByteArray data = take(instrument.getData());
        const QByteArray refData = take(instrument.getRefAllData());
        storedId = rig.sql->setSnapShot(dbId, &data, &refData, QStringLiteral("Рабочая"), 0);
        QVERIFY(storedId > 0);
    }

    const int dev = openDevice(rig, sim);
    QVERIFY(dev >= 0);
    tav_t *t = join(rig, sim, dev);
    QVERIFY(t);
    QCOMPARE(t->dbId, dbId);
    QVERIFY(waitReadsDone(rig));

    // References come first, then the device block, and the shifts for rev.4 only. The lists are
    // compared whole, so a repeated or extra read fails as well as a missing one.
    QStringList expected{QStringLiteral("read done 03 72"),
                         QStringLiteral("read done 02 %1").arg(instrument.getDevDataSize())};
    if (rev4)
        expected << QStringLiteral("read done 09 148");
    QCOMPARE(sim.events(QStringLiteral("read done")), expected);

    const optionsTAV8 *o = t->options;
    QCOMPARE(hexOf(take(o->getData())), hexOf(sim.memory(tav::kReadDevice)));
    // Only the bytes before kRefClockOffset are compared; the clock part that follows need not
    // agree.
    QCOMPARE(hexOf(take(o->getRefData(true)).left(tav::kRefClockOffset)),
             hexOf(sim.memory(tav::kReadRef).left(tav::kRefClockOffset)));
    if (rev4)
        QCOMPARE(hexOf(take(o->getRefShiftData())), hexOf(sim.memory(tav::kReadRefShift)));

    const QString rows = QStringLiteral("SELECT device_snapshot_id, device_snapshot_info, "
                                        "device_snapshot_factory, hex(device_snapshot_data), "
                                        "hex(device_snapshot_refdata) FROM device_snapshot "
                                        "WHERE device_id=%1")
                             .arg(dbId);
    const QStringList found = registrytest::shell(rig.dbPath(), rows);
    // One row is right in both cases: a new instrument gets its factory snapshot, and a known one
    // must not get another beside the stored snapshot.
    QCOMPARE(found.size(), 1);
    const QStringList row = found.first().split(QLatin1Char('|'));
    QCOMPARE(row.at(3), hexOf(take(o->getData())));
    QCOMPARE(row.at(4), hexOf(take(o->getRefAllData())));
    if (stored) {
        QCOMPARE(t->snapshotId, storedId);
        QCOMPARE(row.at(0).toInt(), storedId);
        return;
    }
    QCOMPARE(row.at(1), kFactoryInfo);
    QCOMPARE(row.at(2), QStringLiteral("1"));
    // Storing the factory snapshot does not link the entry to it. The link appears at the next
    // read, when the configuration is found to match, as checked below.
    QCOMPARE(t->snapshotId, 0);

    // Read again: the configuration now matches its factory snapshot, and nothing is added.
    rig.list->getOptFromTav(t->tavIndex);
    // Proves that reads were really queued. Otherwise waitReadsDone() would return at once and the
    // checks after it would look at the old state.
    QVERIFY(!rig.port->isReadAllQuery());
    QVERIFY(waitReadsDone(rig));
    QCOMPARE(t->snapshotId, row.at(0).toInt());
    QCOMPARE(registrytest::shell(rig.dbPath(), rows).size(), 1);
}

void tst_tavlist_sim::appliesBecomeOneFlush()
{
    const uint type = 0x0950AA0F;
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(type)));
    optionsTAV8 instrument;
    fillImage(instrument, type);
    QVERIFY(loadMemory(sim, instrument));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    const int dev = openDevice(rig, sim);
    tav_t *t = join(rig, sim, dev);
    QVERIFY(t);
    QVERIFY(waitReadsDone(rig));
    QVERIFY(t->options->identified);
    t->writeTimer->setInterval(kShortWriteMs);
    // The spies start after the configuration read, so signals from joining are not counted.
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    QSignalSpy done(rig.port.get(), &TAVSerialPort::doneSendDevData);

    optionsTAV8 *o = t->options;
    // Five triggers for three blocks. The first reference trigger queues txRef and txClock, the
    // next two add txDev and txRefShift, and the repeated ones add nothing. The queue keeps the
    // order of first request.
    o->refR[1].value.value = 222.5f;
    o->triggerRefChange();
    o->setDevMeasTime(7);
    o->triggerDevChange();
    o->uShift[3].value = 0.75f;
    o->triggerRefShiftChange();
    o->triggerRefChange();
    o->triggerDevChange();
    QCOMPARE(t->pendingTx,
             QVector<optionsTAV8::tx_code>({optionsTAV8::txRef, optionsTAV8::txClock,
                                            optionsTAV8::txDev, optionsTAV8::txRefShift}));
    // Half the interval is 150 ms: the changes must still be waiting, with nothing handed to the
    // link.
    QTest::qWait(kShortWriteMs / 2);
    QCOMPARE(sim.countEvents(QStringLiteral("stored")), 0);
    QVERIFY(rig.writes.isEmpty());

    QVERIFY(testcommon::waitForSignal(done, 4, kTransferMs));
    // One change signal for the whole flush, not one for each trigger or block.
    QCOMPARE(changes.count(), 1);
    // Same order as the queue. Write addresses differ from read addresses: references are written
    // at 1 and read at 3, the device block at 0 and 2, the shifts at 8 and 9.
    QCOMPARE(rig.writeAddresses(), QVector<uchar>({1, 6, 0, 8}));
    QCOMPARE(sim.events(QStringLiteral("stored")),
             QStringList({QStringLiteral("stored 01 72"), QStringLiteral("stored 06 8"),
                          QStringLiteral("stored 00 %1").arg(o->getDevDataSize()),
                          QStringLiteral("stored 08 148")}));
    QCOMPARE(hexOf(sim.memory(tav::kReadDevice)), hexOf(take(o->getData())));
    QCOMPARE(hexOf(sim.memory(tav::kReadRef).left(tav::kRefClockOffset)),
             hexOf(take(o->getRefData(true)).left(tav::kRefClockOffset)));
    QCOMPARE(hexOf(sim.memory(tav::kReadRefShift)), hexOf(take(o->getRefShiftData())));
    // Only the size of the clock block is checked, since its content depends on when it was sent.
    QCOMPARE(sim.memory(QStringLiteral("clock")).size(), tav::kClockBlockSize);

    // The reference write brought the device row up to date.
    QCOMPARE(registrytest::shellValue(rig.dbPath(),
                                      QStringLiteral("SELECT hex(device_refdata) FROM device WHERE "
                                                     "device_id=%1")
                                          .arg(t->dbId)),
             hexOf(take(o->getRefAllData())));
}

void tst_tavlist_sim::channelChangeAtOnce()
{
    const uint type = 33;
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(type)));
    optionsTAV8 instrument;
    fillImage(instrument, type);
    QVERIFY(loadMemory(sim, instrument));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    const int dev = openDevice(rig, sim);
    tav_t *t = join(rig, sim, dev);
    QVERIFY(t);
    QVERIFY(waitReadsDone(rig));

    optionsTAV8 *o = t->options;
    o->setChOnOff(4, optionsTAV8::chOff);
    o->setChMeasType(4, optionsTAV8::measTempCust, QStringLiteral("K"));
    o->triggerChChange(4);
    // Unlike the block changes, a channel change bypasses the queue: it has been handed out by the
    // time triggerChChange() returns, with nothing pending and the timer idle.
    QCOMPARE(rig.writeAddresses(), QVector<uchar>({4}));
    QVERIFY(t->pendingTx.isEmpty());
    QVERIFY(!t->writeTimer->isActive());
    QVERIFY(sim.waitForEvent(QStringLiteral("stored 04 12"), 1, kTransferMs));
    const QByteArray data = take(o->getData());
    const QByteArray memory = sim.memory(tav::kReadDevice);
    // Compares the four leading bytes and the four-byte records of the channels; the rest of the
    // block is left out.
    QCOMPARE(hexOf(memory.left(4 + 4 * o->getDevChCount())),
             hexOf(data.left(4 + 4 * o->getDevChCount())));
    // The record of channel 4 starts at byte 4 + 4 * 4 = 20, so this is its second byte, 21. The
    // mask keeps the high half, which carries the measuring kind.
    QCOMPARE(uchar(memory.at(4 + 4 * 4 + 1)) & 0xF0, 0x10); // 17 travels as 16
}

void tst_tavlist_sim::readingsFromTheStream()
{
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(33) << QStringLiteral("--stream-ms") << QStringLiteral("100")));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    const int dev = openDevice(rig, sim);
    // The entry goes straight into the main list and gets its type by hand, so the stream can be
    // decoded without reading a configuration first.
    tav_t *t = rig.list->newTav(dev, true);
    t->options->setDevType(33);
    t->qwtIndex = 0;
    QSignalSpy meas(rig.list.get(), &tavList::onReadMeas);
    QVERIFY(testcommon::waitForSignal(meas, 16, kTransferMs));
    // The simulator streams channel c as c * 1.25 - 3 with the units A, B, C in turn.
    const QString units[] = {QString::fromUtf8("\u03A9"), QString::fromUtf8("\u00B0\u0421"),
                             QString::fromUtf8("\u043C\u0412")};
    for (const QList<QVariant> &m : qAsConst(meas)) {
        QCOMPARE(m.at(0).toInt(), t->tavIndex);
        const int ch0 = m.at(2).value<uchar>();
        QVERIFY(ch0 < 8);
        // The signal counts channels from 0 and the simulator's formula from 1. For ch0 = 4 the
        // value is 5 * 1.25 - 3 = 3.25 and the unit is units[1], degrees with a Cyrillic letter.
        // Multiples of 0.25 this small are exact in a float.
        QCOMPARE(m.at(1).toDouble(), (ch0 + 1) * 1.25 - 3.0);
        QCOMPARE(m.at(3).toString(), units[ch0 % 3]);
    }
}

void tst_tavlist_sim::mergeReleasesReplacedDevice()
{
    const uint type = 33;
    tavSimulator first;
    tavSimulator second;
    QVERIFY(first.start(simOptions(type)));
    QVERIFY(second.start(simOptions(type)));
    testSerialPorts ports;
    ports.add(first);
    ports.add(second);

    tavListRig rig;

    // The instrument is listed on its first port; the search then finds it on the second.
    const int oldDev = openDevice(rig, first);
    tav_t *listed = rig.list->newTav(oldDev, true);
    // Both entries get the same type and serial number this way, which lets addTav() recognise the
    // found one as already listed.
    listed->options->setData(first.memory(tav::kReadIdent), tav::kReadIdent);
    const int newDev = openDevice(rig, second);
    QVERIFY(oldDev >= 0 && newDev >= 0 && oldDev != newDev);

    tavList scan(rig.port.get(), rig.sql.get());
    tav_t *found = scan.newTav(newDev, false);
    found->options->setData(second.memory(tav::kReadIdent), tav::kReadIdent);
    const int scanKey = found->tavIndex;
    // True here means merged: the list keeps its own entry and takes over the new device index.
    // The found entry remains the caller's, so it is detached from the search list and then
    // deleted, whereas join() hands its entry over.
    QVERIFY(rig.list->addTav(found));
    scan.detachByIndex(scanKey);
    delete found;

    QCOMPARE(listed->devIndex, newDev);
    QVERIFY(!rig.port->devThreads.contains(oldDev));
    QVERIFY(rig.port->devThreads.contains(newDev));
    QVERIFY(waitReadsDone(rig));
    // The number after "read done" is the block address and the next one the size, so 33 here is
    // not the instrument type.
    QCOMPARE(second.events(QStringLiteral("read done")),
             QStringList({QStringLiteral("read done 33 8"), QStringLiteral("read done 03 72"),
                          QStringLiteral("read done 02 3976")}));
    // The first port is free again.
    QVERIFY(rig.port->addDev(first.portName()) >= 0);
}

void tst_tavlist_sim::removeWhileReading()
{
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(0x0950AA0F)));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    const int dev = openDevice(rig, sim);
    tav_t *t = join(rig, sim, dev);
    QVERIFY(t);
    const int key = t->tavIndex;
    // A rev.4 instrument has three blocks to read, so after the first one the removal meets
    // transfers still under way.
    QVERIFY(sim.waitForEvent(QStringLiteral("read done"), 1, kTransferMs));
    QSignalSpy removed(rig.list.get(), &tavList::onRmTav);
    // An entry made while the device is being removed does not take the key being removed.
    int madeMeanwhile = -1;
    // The zero timer can fire only once an event loop runs, and here that happens inside
    // rmByIndex() while it waits for the device. If it did not, madeMeanwhile would still be -1
    // below.
    QTimer::singleShot(0, rig.list.get(), [&rig, &madeMeanwhile] {
        madeMeanwhile = rig.list->newTav(-1, true)->tavIndex;
    });
    rig.list->rmByIndex(key);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), key);
    QCOMPARE(madeMeanwhile, key + 1);
    QCOMPARE(rig.list->keys(), QList<int>({key + 1}));
    QVERIFY(!rig.port->devThreads.contains(dev));
    // Gives late replies for the removed entry time to arrive; they must neither crash nor leave a
    // read outstanding.
    QTest::qWait(500);
    QVERIFY(rig.port->isReadAllQuery());
}

void tst_tavlist_sim::disconnectReentered()
{
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(33)));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    const int dev = openDevice(rig, sim);
    tav_t *t = join(rig, sim, dev);
    QVERIFY(t);
    const int key = t->tavIndex;
    QVERIFY(sim.waitForEvent(QStringLiteral("read done"), 1, kTransferMs));
    // With a zero interval the timer expires on the first pass of the event loop, in the middle of
    // the disconnection.
    t->writeTimer->setInterval(0);
    t->options->triggerDevChange(); // the flush falls due during the wait

    // While the device is being removed, the same instrument is disconnected and removed again.
    QSignalSpy removed(rig.list.get(), &tavList::onRmTav);
    // Runs nested inside the outer disConnByIndex(). The key is captured by value because the
    // entry may be gone before the last call, which must then do nothing.
    QTimer::singleShot(0, rig.list.get(), [&rig, key] {
        rig.list->disConnByIndex(key);
        rig.list->rmByIndex(key);
        rig.list->rmByIndex(key);
    });
    rig.list->disConnByIndex(key);
    // Polled, since the removal may complete only after the outer call has returned. However many
    // calls overlap, onRmTav comes once.
    QTRY_COMPARE(removed.count(), 1);
    QCOMPARE(rig.list->count(), 0);
    QVERIFY(!rig.port->devThreads.contains(dev));
}

void tst_tavlist_sim::deviceErrorDuringTransfers()
{
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(0x0950AA0F)));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    const int dev = openDevice(rig, sim);
    tav_t *t = join(rig, sim, dev);
    QVERIFY(t);
    QSignalSpy errors(rig.list.get(), &tavList::onDevError);
    QVERIFY(sim.waitForEvent(QStringLiteral("read done"), 1, kTransferMs));
    QVERIFY(sim.closePort());
    QVERIFY(testcommon::waitForSignal(errors, 1, kTransferMs));
    QCOMPARE(errors.at(0).at(0).toInt(), t->tavIndex);
    QCOMPARE(errors.at(0).at(1).value<uchar>(), uchar(200));
    // Only the start of the text is fixed; the code after it is not compared.
    QVERIFY(errors.at(0).at(2).toString().startsWith(QString::fromUtf8("Обрыв связи [код ")));
    // A broken link does not remove the instrument: the entry stays under its key with device
    // index -1, and its image is kept.
    QCOMPARE(t->devIndex, -1);
    QCOMPARE(rig.list->getTavByIndex(t->tavIndex), t);
    // Several transfers were queued when the port closed; the extra wait shows that they do not
    // each report the loss.
    QTest::qWait(300);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!rig.port->devThreads.contains(dev));
}

void tst_tavlist_sim::destroyWithRepliesQueued()
{
    tavSimulator first;
    tavSimulator second;
    QVERIFY(first.start(simOptions(0x0950AA0F)));
    QVERIFY(second.start(simOptions(33)));
    testSerialPorts ports;
    ports.add(first);
    ports.add(second);

    tavListRig rig;
    const int a = openDevice(rig, first);
    const int b = openDevice(rig, second);
    QVERIFY(join(rig, first, a));
    QVERIFY(join(rig, second, b));
    rig.list->newTav(-1, true);
    // Replies of the first instrument are held by the link while the registry goes.
    rig.port->blockEventDev(a, true);
    // At least one reply must be held before the list goes, or the test would not exercise replies
    // addressed to a destroyed registry.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.port->heldReplies.value(a).isEmpty(), kTransferMs);
    QVERIFY(second.waitForEvent(QStringLiteral("read done"), 1, kTransferMs));
    rig.list.reset();
    // Destroying the list also closes its devices, while the link manager itself lives on. The
    // wait that follows lets leftover events be delivered with their receiver gone.
    QVERIFY(rig.port->devThreads.isEmpty());
    QTest::qWait(300);
}

namespace {

// A change applied through the image as the menus do: measuring time 5 -> 7 (device block) or
// R2 -> 222.5 (references).
void applyChange(optionsTAV8 *o, bool device)
{
    // A failed QVERIFY in a helper leaves the helper alone: the test is marked as failed, but the
    // caller runs on.
    if (device) {
        QVERIFY(o->setDevMeasTime(7));
        o->triggerDevChange();
    } else {
        o->refR[1].value.value = 222.5f;
        o->triggerRefChange();
    }
}

void verifyChangeKept(tavSimulator &sim, const optionsTAV8 *o, bool device)
{
    // The image and the instrument must both hold the change. A read overtaking the write would
    // bring the old value back into the image; a lost write would leave it in the instrument.
    // Measuring time sits in the high half of byte 0, so 7 is stored as 0x7_ and shifted down by
    // 4.
    if (device) {
        QCOMPARE(int(o->measTime), 7);
        QCOMPARE(uchar(sim.memory(tav::kReadDevice).at(0)) >> 4, 7);
        QCOMPARE(hexOf(sim.memory(tav::kReadDevice)), hexOf(take(o->getData())));
    } else {
        QCOMPARE(o->refR[1].value.value, 222.5f);
        QCOMPARE(hexOf(sim.memory(tav::kReadRef).left(tav::kRefClockOffset)),
                 hexOf(take(o->getRefData(true)).left(tav::kRefClockOffset)));
    }
}

// Index of the last event that starts with prefix, -1 when none.
int lastEvent(const QStringList &events, const QString &prefix)
{
    // The -1 for a missing event is below any index, so a comparison of two results also holds
    // when only the second event is missing. Check the second one separately where that matters.
    for (int i = events.size() - 1; i >= 0; --i) {
        if (events.at(i).startsWith(prefix))
            return i;
    }
    return -1;
}

} // namespace

void tst_tavlist_sim::readAfterApplyKeepsChange_data()
{
    QTest::addColumn<bool>("device"); // device block, else references
    QTest::addColumn<int>("readAt");  // ms after the apply; -1: the read was asked first
    for (bool device : {true, false}) {
        const char *block = device ? "device" : "reference";
        QTest::addRow("%s, read first", block) << device << -1;
        QTest::addRow("%s, read at once", block) << device << 0;
        QTest::addRow("%s, read 1 s later", block) << device << 1000;
    }
}

void tst_tavlist_sim::readAfterApplyKeepsChange()
{
    QFETCH(bool, device);
    QFETCH(int, readAt);
    const uint type = 33;
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(type)));
    optionsTAV8 instrument;
    fillImage(instrument, type);
    QCOMPARE(int(instrument.measTime), 5);
    QVERIFY(loadMemory(sim, instrument));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    tav_t *t = join(rig, sim, openDevice(rig, sim));
    QVERIFY(t);
    QVERIFY(waitReadsDone(rig));
    QVERIFY(t->options->identified);
    // The normal delay is kept here, because the moments of reading in the data rows are meant
    // relative to it.
    QCOMPARE(t->writeTimer->interval(), tavList::kWriteDelayMs);

    // Whether the list still counts writes as waiting when each confirmation arrives.
    QVector<bool> waitingAtDone;
    connect(rig.port.get(), &TAVSerialPort::doneSendDevData, rig.list.get(),
            [&] { waitingAtDone << rig.list->hasPendingWrites(t->tavIndex); });

    // The read is already queued when the change is applied, so its reply may carry the old value.
    if (readAt < 0)
        rig.list->getOptFromTav(t->tavIndex);
    applyChange(t->options, device);
    QVERIFY(rig.list->hasPendingWrites(t->tavIndex));
    if (readAt > 0)
        QTest::qWait(readAt);
    if (readAt >= 0)
        rig.list->getOptFromTav(t->tavIndex);
    QVERIFY(waitSettled(rig, t));

    verifyChangeKept(sim, t->options, device);
    // The instrument was read after it stored the change.
    const QStringList events = sim.events();
    QStringList shown;
    for (const QString &e : qAsConst(events)) {
        if (e.startsWith(QStringLiteral("stored")) || e.startsWith(QStringLiteral("read done")))
            shown << e;
    }
    const QString stored = device ? QStringLiteral("stored 00") : QStringLiteral("stored 01");
    const QString read = device ? QStringLiteral("read done 02") : QStringLiteral("read done 03");
    QVERIFY(lastEvent(events, stored) >= 0);
    QVERIFY2(lastEvent(events, read) > lastEvent(events, stored), qPrintable(shown.join('|')));
    // No write counts as done before the instrument confirmed it.
    QVERIFY(!waitingAtDone.isEmpty());
    QCOMPARE(waitingAtDone.last(), false);
    // A device change causes one write, giving {false}. A reference change also sends the clock,
    // giving {true, false}. Either way the pending state ends at the last confirmation and not
    // earlier.
    QCOMPARE(waitingAtDone.count(false), 1);
}

void tst_tavlist_sim::changeReachesReturningInstrument()
{
    const uint type = 33;
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(type)));
    optionsTAV8 instrument;
    fillImage(instrument, type);
    QVERIFY(loadMemory(sim, instrument));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    tav_t *t = join(rig, sim, openDevice(rig, sim));
    QVERIFY(t);
    QVERIFY(waitReadsDone(rig));
    t->writeTimer->setInterval(kShortWriteMs);
    applyChange(t->options, true);
    // Disconnects before the 300 ms are over, so the flush falls due with no device to write to.
    // The change must then stay pending instead of being dropped.
    rig.list->disConnByIndex(t->tavIndex);
    QTRY_VERIFY_WITH_TIMEOUT(!t->writeTimer->isActive(), kTransferMs);
    QVERIFY(rig.list->hasPendingWrites(t->tavIndex));
    QCOMPARE(sim.countEvents(QStringLiteral("stored")), 0);

    // The search finds the instrument again: the change goes out before the new read.
    tavList scan(rig.port.get(), rig.sql.get());
    // The disconnection has released the port, so it can be opened again under a new device.
    tav_t *found = scan.newTav(openDevice(rig, sim), false);
    found->options->setData(sim.memory(tav::kReadIdent), tav::kReadIdent);
    const int scanKey = found->tavIndex;
    QVERIFY(rig.list->addTav(found));
    scan.detachByIndex(scanKey);
    delete found;
    QVERIFY(waitSettled(rig, t));
    verifyChangeKept(sim, t->options, true);
    QVERIFY(lastEvent(sim.events(), QStringLiteral("read done 02")) >
            lastEvent(sim.events(), QStringLiteral("stored 00")));
}

void tst_tavlist_sim::waitingWritesSentBeforeGoing_data()
{
    QTest::addColumn<bool>("remove"); // the instrument is removed, else the program exits
    QTest::newRow("exit") << false;
    QTest::newRow("remove") << true;
}

void tst_tavlist_sim::waitingWritesSentBeforeGoing()
{
    QFETCH(bool, remove);
    const uint type = 0x0950AA0F;
    tavSimulator sim;
    QVERIFY(sim.start(simOptions(type)));
    optionsTAV8 instrument;
    fillImage(instrument, type);
    QVERIFY(loadMemory(sim, instrument));
    testSerialPorts ports;
    ports.add(sim);

    tavListRig rig;
    tav_t *t = join(rig, sim, openDevice(rig, sim));
    QVERIFY(t);
    QVERIFY(waitReadsDone(rig));
    applyChange(t->options, true);
    applyChange(t->options, false);
    // Taken before the entry goes: after rmByIndex() the pointer t must not be used.
    const QByteArray data = take(t->options->getData());
    const QByteArray ref = take(t->options->getRefData(true)).left(tav::kRefClockOffset);
    QSignalSpy lost(rig.list.get(), &tavList::onWriteLost);
    if (remove) {
        // Neither branch waits for the write timer. The memory is checked right after the call, so
        // both writes have to be finished by the time it returns.
        rig.list->rmByIndex(t->tavIndex);
        QCOMPARE(rig.list->count(), 0);
    } else {
        // An empty result means no instrument was left with unsent writes within the time allowed.
        QVERIFY(rig.list->flushPendingWrites(kTransferMs).isEmpty());
        QVERIFY(!rig.list->hasPendingWrites(t->tavIndex));
    }
    QCOMPARE(lost.count(), 0);
    QCOMPARE(hexOf(sim.memory(tav::kReadDevice)), hexOf(data));
    QCOMPARE(hexOf(sim.memory(tav::kReadRef).left(tav::kRefClockOffset)), hexOf(ref));
}

// A QCoreApplication is enough: the tests need an event loop for timers and queued signals, but no
// display.
QTEST_GUILESS_MAIN(tst_tavlist_sim)
#include "tst_tavlist_sim.moc"
