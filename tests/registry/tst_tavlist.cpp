// The instrument list driven by the serial link manager's signals: keys and limits, the relay of
// readings and recorder contents, device errors, merging a found instrument, and the write
// scheduling of its image's apply signals.
#include "registrytest.h"
#include "tavblocks.h"
#include "testcommon.h"
#include "tst_tavlist_rig.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

const QString kOhm = QString::fromUtf8("\u03A9");
const QString kCelsius = QString::fromUtf8("\u00B0\u0421"); // degree sign and Cyrillic Es
const QString kMillivolt = QString::fromUtf8("\u043C\u0412");

using tav_t = tavList::_tav;

// A short write timer, so that a flush comes within the test.
constexpr int kShortWriteMs = 150;

// An image as an identity reply leaves it, without the apply signals of the setters.
void identify(optionsTAV8 *o, uint type, ushort number)
{
    // The fields are written directly and only onIdentChange is emitted, so no setter signal mixes
    // into what a test counts. In an entry of the main list this signal also registers a device
    // row, which is why some tests find dbId above 0 straight afterwards.
    o->identified = true;
    o->devType = type;
    o->devNumber = number;
    emit o->onIdentChange();
}

// A recorder block: the start record, a time mark and one reading of channel 1.
QByteArray recorderBlock()
{
    QByteArray b = testcommon::fromHex("00 0F 03 18 0A 1E 05 00");
    // Floats travel high byte first: 40 20 00 00 is 2.5 here, and 41 A4 00 00 in the next record
    // is 20.5.
    b += testcommon::fromHex("01 00 00 00 40 20 00 00"); // time mark 2.5
    b += testcommon::fromHex("02 01 41 A4 00 00 10 00"); // channel 1: 20.5, temperature
    return b;
}

} // namespace

// Apart from the protocol code table, each test builds its own rig and plays the serial port by
// emitting the port's signals itself. Results are read from the list's signals, the entries'
// fields, the writes the rig recorded and the database. Device indexes such as 2 or 7 are plain
// numbers, with no open device needed behind them.
class tst_tavlist : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void keys();
    void limits();
    void offlineEntry();
    void readings_data();
    void readings();
    void readingsReachTheListOnce();
    void recorderRelay();
    void deviceError();
    void processing();
    void merge();
    void mergeNeedsSerialNumber();
    void detach();
    void protocolCode_data();
    void protocolCode();

    void applyOrderAndOneFlush();
    void flushComesAfterTheLastRequest();
    void applyRules();
    void identApplyWithoutIdentity();
    void refShiftDroppedAfterTypeChange();
    void writesKeptWhileDisconnected();
    void channelFrameAtOnce();
    void channelUnitProperty();

    void referenceReplyLooksUpDevice();
    void referenceReplyFindsDeviceByRefData();
    void deviceReplyMatchesSnapshot();
    void refWriteUpdatesDeviceRow();
};

// QtTest runs this slot once before the tests, so the names are set before the first rig is built.
void tst_tavlist::initTestCase()
{
    registrytest::setApplicationNames();
}

// A new key is one above the highest in use, and gaps are not filled. With 0, 1 and 2 present,
// removing 1 still gives 3 next; removing 3 leaves 2 as the highest, so 3 is given out again.
void tst_tavlist::keys()
{
    tavListRig rig;
    tavList &list = *rig.list;
    QCOMPARE(list.newTav(-1, true)->tavIndex, 0);
    QCOMPARE(list.newTav(-1, true)->tavIndex, 1);
    QCOMPARE(list.newTav(-1, true)->tavIndex, 2);
    list.rmByIndex(1);
    QCOMPARE(list.newTav(-1, true)->tavIndex, 3);
    list.rmByIndex(3);
    QCOMPARE(list.newTav(-1, true)->tavIndex, 3);
    QCOMPARE(list.keys(), QList<int>({0, 2, 3}));

    QSignalSpy removed(&list, &tavList::onRmTav);
    // The removal signal carries the plot index beside the key, so a receiver can drop the plot
    // without looking up an entry that has left the list.
    list.getTavByIndex(2)->qwtIndex = 7;
    list.rmByIndex(2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 2);
    QCOMPARE(removed.at(0).at(1).toInt(), 7);
    list.rmByIndex(2); // absent key
    QCOMPARE(removed.count(), 1);
}

// The two ways into the list have different limits: newTav stops at 254 entries, while addTav
// still takes one found instrument as the 255th. Only a list that already holds 255 refuses
// addTav.
void tst_tavlist::limits()
{
    tavListRig rig;
    tavList &list = *rig.list;
    tavList scan(rig.port.get(), rig.sql.get());
    for (int i = 0; i < tavList::kMaxNewEntries; ++i)
        QVERIFY(list.newTav(-1, false));
    QCOMPARE(list.count(), 254);

    QSignalSpy added(&list, &tavList::onAddTav);
    // A refused newTav returns null and still announces itself, with key -1 and false, so
    // receivers of onAddTav must check the flag before they use the key.
    QVERIFY(!list.newTav(-1, true));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), -1);
    QCOMPARE(added.at(0).at(1).toBool(), false);

    tav_t *found = scan.newTav(-1, false);
    // Detached first, so that the entry is never held by two lists at once.
    scan.detachByIndex(found->tavIndex);
    QVERIFY(list.addTav(found));
    QCOMPARE(list.count(), 255);
    QCOMPARE(added.count(), 2);
    // The keys 0 to 253 are taken, so the adopted entry gets 254 in place of the key it had in the
    // other list.
    QCOMPARE(added.at(1).at(0).toInt(), 254);
    QCOMPARE(added.at(1).at(1).toBool(), true);

    tav_t *another = scan.newTav(-1, false);
    scan.detachByIndex(another->tavIndex);
    // Unlike newTav, a refused addTav emits nothing. The entry was not taken over, so it still
    // belongs to the caller, who deletes it below.
    QVERIFY(!list.addTav(another));
    QCOMPARE(added.count(), 2);
    QCOMPARE(list.count(), 255);
    delete another;
}

void tst_tavlist::offlineEntry()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(-1, true);
    QCOMPARE(t->portName, QStringLiteral("-"));
    // An entry made without a device starts stopped. One made with a device starts running, which
    // readingsReachTheListOnce relies on when it expects a reading without starting the entry.
    QCOMPARE(t->processed, false);
    QCOMPARE(t->devIndex, -1);
    // A dbId of 0 means that no look-up has been made yet; -1 is what a look-up without a result
    // leaves.
    QCOMPARE(t->dbId, 0);
    QCOMPARE(t->qwtIndex, -1);
    QCOMPARE(t->recSeparator, QStringLiteral(";"));
    QCOMPARE(int(t->recDecimals), 4);
    QCOMPARE(t->writeTimer->interval(), 5000);
    // Single shot, so one expiry means one flush, and starting the timer again pushes that flush
    // back.
    QVERIFY(t->writeTimer->isSingleShot());

    t->qwtIndex = 0;
    QSignalSpy meas(rig.list.get(), &tavList::onReadMeas);
    // An index of -1 stands for no device, so a reading signalled for -1 must not be matched to an
    // entry that happens to hold -1.
    emit rig.port->readyDevMeas(-1, 1.0, 1, 'A');
    QCOMPARE(meas.count(), 0);
}

// A reading is relayed only if the entry has a plot index, is running and has no writes waiting.
// The last three rows break one of these conditions each and leave the others met; their channel
// and unit columns are not compared.
void tst_tavlist::readings_data()
{
    QTest::addColumn<int>("qwtIndex");
    QTest::addColumn<bool>("processed");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("ch");
    // The letter chooses the unit: A gives ohms, B degrees Celsius, C millivolts, and an unlisted
    // letter such as D gives "-".
    QTest::addColumn<char>("dim");
    QTest::addColumn<bool>("customOn"); // channel 3 (stream channel 4) has a custom unit
    QTest::addColumn<bool>("relayed");
    QTest::addColumn<int>("ch0");
    QTest::addColumn<QString>("unit");

    QTest::newRow("first channel")
        << 0 << true << false << 1 << 'B' << true << true << 0 << kCelsius;
    QTest::newRow("resistance") << 3 << true << false << 2 << 'A' << true << true << 1 << kOhm;
    QTest::newRow("voltage") << 0 << true << false << 8 << 'C' << true << true << 7 << kMillivolt;
    QTest::newRow("unknown unit letter")
        << 0 << true << false << 2 << 'D' << true << true << 1 << QStringLiteral("-");
    // The stream counts channels from 1 and the list from 0, in an unsigned byte: 1 becomes 0, 8
    // becomes 7, and 0 wraps round to 255.
    QTest::newRow("channel 0 wraps to 255")
        << 0 << true << false << 0 << 'A' << true << true << 255 << kOhm;
    // Stream channel 4 is channel 3 of the image, whose own unit replaces the one chosen by the
    // letter B. The next row switches that channel off, and the unit of the letter comes back.
    QTest::newRow("custom unit") << 0 << true << false << 4 << 'B' << true << true << 3
                                 << QString::fromUtf8("\u041A");
    QTest::newRow("custom unit, channel off")
        << 0 << true << false << 4 << 'B' << false << true << 3 << kCelsius;
    QTest::newRow("no plot index")
        << -1 << true << false << 1 << 'B' << true << false << 0 << QString();
    QTest::newRow("stopped") << 0 << false << false << 1 << 'B' << true << false << 0 << QString();
    QTest::newRow("writes waiting")
        << 0 << true << true << 1 << 'B' << true << false << 0 << QString();
}

void tst_tavlist::readings()
{
    QFETCH(int, qwtIndex);
    QFETCH(bool, processed);
    QFETCH(bool, pending);
    QFETCH(int, ch);
    QFETCH(char, dim);
    QFETCH(bool, customOn);
    QFETCH(bool, relayed);
    QFETCH(int, ch0);
    QFETCH(QString, unit);

    tavListRig rig;
    // Takes key 0, so that the tested entry has key 1 and device 4. With different numbers the
    // test can tell whether the relay reports the key or the device index.
    rig.list->newTav(-1, true); // key 0 without a device
    tav_t *t = rig.list->newTav(4, true);
    QCOMPARE(t->tavIndex, 1);
    t->options->setDevType(33);
    t->options->setChMeasType(3, optionsTAV8::measTempCust, QString::fromUtf8("\u041A"));
    t->options->setChOnOff(3, customOn ? optionsTAV8::chOn : optionsTAV8::chOff);
    t->qwtIndex = qwtIndex;
    t->processed = processed;
    // Appended directly and not through an apply signal, so the write timer is not started and the
    // write is still waiting when the reading arrives.
    if (pending)
        t->pendingTx.append(optionsTAV8::txDev);

    QSignalSpy meas(rig.list.get(), &tavList::onReadMeas);
    emit rig.port->readyDevMeas(4, 21.125, uchar(ch), dim);
    // The same reading from another device: a relay that ignored the device index would raise the
    // count to 2.
    emit rig.port->readyDevMeas(5, 21.125, uchar(ch), dim); // no entry holds device 5
    if (!relayed) {
        QCOMPARE(meas.count(), 0);
        return;
    }
    QCOMPARE(meas.count(), 1);
    QCOMPARE(meas.at(0).at(0).toInt(), 1);
    QCOMPARE(meas.at(0).at(1).toDouble(), 21.125);
    QCOMPARE(meas.at(0).at(2).value<uchar>(), uchar(ch0));
    QCOMPARE(meas.at(0).at(3).toString(), unit);
}

// Adding, removing and adding entries again must not stack up connections to the port. If entries
// brought connections of their own that outlived them, the single reading below would arrive more
// than once.
void tst_tavlist::readingsReachTheListOnce()
{
    tavListRig rig;
    tavList &list = *rig.list;
    list.rmByIndex(list.newTav(2, true)->tavIndex);
    tav_t *a = list.newTav(2, true);
    list.newTav(3, true);
    a->qwtIndex = 0;
    QSignalSpy meas(&list, &tavList::onReadMeas);
    emit rig.port->readyDevMeas(2, 1.0, 1, 'B');
    QCOMPARE(meas.count(), 1);
}

void tst_tavlist::recorderRelay()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(6, true);
    t->options->setDevType(33);
    int index = -1;
    QMap<quint8, QVector<optionsTAV8::_recItem>> items;
    QDateTime start;
    int count = 0;
    connect(rig.list.get(), &tavList::onReadRec, this,
            [&](int i, QMap<quint8, QVector<optionsTAV8::_recItem>> m, QDateTime s) {
                ++count;
                index = i;
                items = m;
                start = s;
            });
    QByteArray block = recorderBlock();
    // The block is passed by pointer and the results are compared right after the emit, so the
    // list has to decode it while the signal is being delivered.
    emit rig.port->readyDevReply(6, &block, tav::kReadRecorder);
    QCOMPARE(count, 1);
    QCOMPARE(index, t->tavIndex);
    // Recorder channels keep the number of the record, here 1, while live readings count from 0.
    QCOMPARE(items.keys(), QList<quint8>({1}));
    QCOMPARE(items[1].size(), 1);
    QCOMPARE(items[1][0].time, 2.5f);
    QCOMPARE(items[1][0].value, 20.5f);
    QCOMPARE(items[1][0].unit, kCelsius);
    QCOMPARE(start, QDateTime(QDate(2024, 3, 15), QTime(10, 30, 5)));
}

void tst_tavlist::deviceError()
{
    tavListRig rig;
    tavList &list = *rig.list;
    list.newTav(-1, true);
    tav_t *t = list.newTav(7, true);
    t->pendingTx.append(optionsTAV8::txDev);
    // Blocked as if an exchange had been cut off halfway. The error must unblock the image, or
    // later changes to it would no longer reach the list.
    t->options->blockSignals(true);
    QSignalSpy errors(&list, &tavList::onDevError);
    QSignalSpy changes(&list, &tavList::onChange);

    emit rig.port->onDevError(9, ushort(246)); // no entry holds device 9
    QCOMPARE(errors.count(), 0);
    QCOMPARE(changes.count(), 0);

    emit rig.port->onDevError(7, ushort(246));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 1);
    QCOMPARE(errors.at(0).at(1).value<uchar>(), uchar(200));
    QCOMPARE(errors.at(0).at(2).toString(), QString::fromUtf8("Обрыв связи [код 246]"));
    QCOMPARE(changes.count(), 1);
    // Losing the device only clears the index. The entry keeps its key and its waiting writes, so
    // they can still go out after a reconnect.
    QCOMPARE(t->devIndex, -1);
    QVERIFY(!t->options->signalsBlocked());
    QCOMPARE(list.getTavByIndex(1), t); // the entry and its waiting writes remain
    QCOMPARE(t->pendingTx.size(), 1);

    // With the index at -1 nothing matches device 7 any more, so a late second error is not
    // reported for this entry.
    emit rig.port->onDevError(7, ushort(130)); // the device is no longer the entry's
    QCOMPARE(errors.count(), 1);
}

void tst_tavlist::processing()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(1, true);
    t->qwtIndex = 5;
    QSignalSpy clear(rig.list.get(), &tavList::doClearQwt);
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    // The third argument asks for the plot to be cleared. Stopping with it and then starting gives
    // one doClearQwt carrying plot index 5; the later stop without it followed by a start gives
    // none.
    rig.list->setProccesed(t->tavIndex, false, true);
    rig.list->setProccesed(t->tavIndex, true, false);
    QCOMPARE(clear.count(), 1);
    QCOMPARE(clear.at(0).at(0).toInt(), 5);
    rig.list->setProccesed(t->tavIndex, true, false); // already running
    rig.list->setProccesed(t->tavIndex, false, false);
    rig.list->setProccesed(t->tavIndex, true, false);
    QCOMPARE(clear.count(), 1);
    // Five calls but four changes, because starting an entry that already runs is silent.
    QCOMPARE(changes.count(), 4);
}

// A found instrument with the same identity as a listed, disconnected entry only hands over its
// device. addTav returns true although no entry was added, so a caller can't take true to mean
// that the list now owns the pointer.
void tst_tavlist::merge()
{
    tavListRig rig;
    tavList &list = *rig.list;
    tavList scan(rig.port.get(), rig.sql.get());
    list.newTav(-1, true);
    tav_t *listed = list.newTav(-1, true);
    identify(listed->options, 33, 1234);

    tav_t *found = scan.newTav(3, false);
    identify(found->options, 33, 1234);
    const int scanKey = found->tavIndex;
    QSignalSpy added(&list, &tavList::onAddTav);
    QSignalSpy changes(&list, &tavList::onChange);
    QVERIFY(list.addTav(found));
    QCOMPARE(added.count(), 0);
    // The listed entry's new device is announced through onChange, not through onAddTav.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(listed->devIndex, 3);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.getTavByDevIndex(3), listed);
    // The search keeps the entry it passed: it detaches and deletes it.
    QCOMPARE(scan.getTavByIndex(scanKey), found);
    scan.detachByIndex(scanKey);
    delete found;
}

// Equal types are not enough for a merge. Without an identity and a serial number, two instruments
// of type 33 may be different ones, so the found entry is added under key 1 and the listed one
// stays disconnected.
void tst_tavlist::mergeNeedsSerialNumber()
{
    tavListRig rig;
    tavList &list = *rig.list;
    tavList scan(rig.port.get(), rig.sql.get());
    tav_t *listed = list.newTav(-1, true);
    listed->options->setDevType(33);
    tav_t *found = scan.newTav(3, false);
    found->options->setDevType(33);
    scan.detachByIndex(found->tavIndex);
    QSignalSpy added(&list, &tavList::onAddTav);
    QVERIFY(list.addTav(found));
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), 1);
    QCOMPARE(added.at(0).at(1).toBool(), true);
    QCOMPARE(found->tavIndex, 1);
    QCOMPARE(listed->devIndex, -1);
    QCOMPARE(list.count(), 2);
}

void tst_tavlist::detach()
{
    tavListRig rig;
    tavList &list = *rig.list;
    tav_t *a = list.newTav(4, true);
    tav_t *b = list.newTav(4, true);
    // Two entries share device 4 and only the first is detached; the look-up by device then finds
    // the second.
    list.detachByDevIndex(4);
    QCOMPARE(list.keys(), QList<int>({b->tavIndex}));
    QCOMPARE(list.getTavByDevIndex(4), b);
    // Detaching does not delete: the pointer now belongs to the caller.
    delete a;

    // A detached entry is no longer the list's: its image's signals do not reach it.
    b->options->setDevType(33);
    QSignalSpy ident(&list, &tavList::onIdentChange);
    const int key = b->tavIndex;
    list.detachByIndex(key);
    QCOMPARE(list.count(), 0);
    b->options->setDevNumber(5);
    QCOMPARE(ident.count(), 0);
    delete b;
}

// For the small type numbers in the table the code equals the type divided by 16 without
// remainder: 17 gives 1, 33 and 34 give 2, 49 gives 3 and 65 gives 4. The long type codes do not
// follow this, nor do they rise in order: 0960AA0F gives 4 while 0970AA0F gives 3.
void tst_tavlist::protocolCode_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0u << 0;
    QTest::newRow("1") << 1u << 0;
    QTest::newRow("17") << 17u << 1;
    QTest::newRow("33") << 33u << 2;
    QTest::newRow("34") << 34u << 2;
    QTest::newRow("0950AA0F") << 0x0950AA0Fu << 2;
    QTest::newRow("49") << 49u << 3;
    QTest::newRow("0970AA0F") << 0x0970AA0Fu << 3;
    QTest::newRow("65") << 65u << 4;
    QTest::newRow("0960AA0F") << 0x0960AA0Fu << 4;
}

void tst_tavlist::protocolCode()
{
    QFETCH(uint, type);
    QFETCH(int, code);
    QCOMPARE(int(tavList::protocolCode(type)), code);
}

// Apply signals are collected in pendingTx in the order of their first request and sent together
// when the write timer runs out. For an identified instrument a device change queues the clock
// ahead of the device block.
void tst_tavlist::applyOrderAndOneFlush()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    identify(t->options, 33, 1234);
    t->writeTimer->setInterval(kShortWriteMs);
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    int changesBeforeFirstWrite = -1;
    connect(rig.list.get(), &tavList::sendDevData, this, [&] {
        // Notes how many onChange signals had been seen when the first write went out; -1 means no
        // write yet. The expected value 1 shows that the list announces the flush before it sends,
        // and only once for the three writes.
        if (changesBeforeFirstWrite < 0)
            changesBeforeFirstWrite = changes.count();
    });

    t->options->triggerRefChange();
    t->options->triggerDevChange();
    t->options->triggerRefChange(); // again: listed once
    QCOMPARE(t->pendingTx, QVector<optionsTAV8::tx_code>(
                               {optionsTAV8::txRef, optionsTAV8::txClock, optionsTAV8::txDev}));
    QVERIFY(rig.writes.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rig.writes.size(), 3, 3000);
    // The addresses follow the order of the queue: 1 for the references, 6 for the clock, 0 for
    // the device block.
    QCOMPARE(rig.writeAddresses(), QVector<uchar>({1, 6, 0}));
    QCOMPARE(changesBeforeFirstWrite, 1);
    QCOMPARE(changes.count(), 1);
    QVERIFY(t->pendingTx.isEmpty());

    const QByteArray ref = take(t->options->getRefData(true));
    QCOMPARE(rig.writes[0].bytes.size(), 72);
    // The written block is 72 bytes long; only its first 64 are compared with the image.
    QCOMPARE(rig.writes[0].bytes.left(64), ref.left(64));
    QCOMPARE(rig.writes[1].bytes.size(), 8);
    QCOMPARE(rig.writes[2].bytes, take(t->options->getData()));
    for (const auto &w : rig.writes) {
        QCOMPARE(w.devIndex, 2);
        QCOMPARE(w.mode, 0);
    }
    // Waits two more intervals, so that a timer started again by the flush, or a queue sent twice,
    // would show as extra writes.
    QTest::qWait(2 * kShortWriteMs);
    QCOMPARE(rig.writes.size(), 3);
}

void tst_tavlist::flushComesAfterTheLastRequest()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    identify(t->options, 33, 1234);
    // The interval is 600 ms and the second request comes after about 300 ms. If that request did
    // not restart the timer, the flush would follow it by only some 300 ms, well under the 570 ms
    // demanded below.
    t->writeTimer->setInterval(4 * kShortWriteMs);
    QElapsedTimer clock;
    clock.start();
    t->options->triggerRefChange();
    QTest::qWait(2 * kShortWriteMs);
    t->options->triggerRefChange();
    const qint64 last = clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(rig.writes.size(), 1, 5000);
    // Coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() - last >= 4 * kShortWriteMs * 95 / 100,
             qPrintable(QString::number(clock.elapsed() - last)));
}

void tst_tavlist::applyRules()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    optionsTAV8 *o = t->options;

    // While the instrument is not identified, a device change queues the device block alone;
    // applyOrderAndOneFlush shows the clock joining it once the identity is known.
    o->setDevType(33); // not identified
    o->triggerDevChange();
    QCOMPARE(t->pendingTx, QVector<optionsTAV8::tx_code>({optionsTAV8::txDev}));
    t->pendingTx.clear();

    emit o->onRefShiftApply(); // not a rev.4 type
    emit o->onSNApply();
    QVERIFY(t->pendingTx.isEmpty());

    identify(o, 0x0950AA0F, 77);
    // Emptied so that the comparison below sees only the three signals that follow, in their
    // order.
    t->pendingTx.clear();
    emit o->onRefShiftApply();
    emit o->onSNApply();
    emit o->onIdentApply();
    QCOMPARE(t->pendingTx, QVector<optionsTAV8::tx_code>(
                               {optionsTAV8::txRefShift, optionsTAV8::txSN, optionsTAV8::txIdent}));
    t->writeTimer->setInterval(kShortWriteMs);
    // Starting it again makes the flush follow the short interval.
    t->writeTimer->start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.writes.size(), 3, 3000);
    // The reference shift goes to 8, the serial number to 52 (hex 34) and the identity to 50 (hex
    // 32).
    QCOMPARE(rig.writeAddresses(), QVector<uchar>({8, 52, 50}));
    QCOMPARE(rig.writes[0].bytes, take(o->getRefShiftData()));
    QCOMPARE(rig.writes[1].bytes, take(o->getSNData()));
    QCOMPARE(rig.writes[2].bytes, take(o->getIdentData()));
}

// Applying an identity to an instrument that has not been identified writes nothing to it and
// starts no timer. The database row is still brought up to date with the references the image
// holds at that moment.
void tst_tavlist::identApplyWithoutIdentity()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    optionsTAV8 *o = t->options;
    o->setDevType(17);
    o->setDevNumber(321); // not identified: the identity change waits
    o->refU.value.value = 250.0f;
    t->dbId = rig.sql->addDev(17, 321, o->getDevName(true));
    QVERIFY(t->dbId > 0);
    emit o->onIdentApply();
    QVERIFY(t->pendingTx.isEmpty());
    QVERIFY(!t->writeTimer->isActive());
    const QByteArray ref = take(o->getRefAllData());
    // SQLite's hex() returns capital letters, hence toUpper on the expected text.
    QCOMPARE(registrytest::shellValue(rig.dbPath(),
                                      QStringLiteral("SELECT hex(device_refdata) FROM device "
                                                     "WHERE device_id=%1")
                                          .arg(t->dbId)),
             QString::fromLatin1(ref.toHex().toUpper()));
}

void tst_tavlist::refShiftDroppedAfterTypeChange()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    identify(t->options, 0x0970AA0F, 9);
    emit t->options->onRefShiftApply();
    QCOMPARE(t->pendingTx, QVector<optionsTAV8::tx_code>({optionsTAV8::txRefShift}));
    // The type changes between the request and the flush. The flush checks the type again, so the
    // queued reference shift is dropped instead of going to an instrument of a type that doesn't
    // take it.
    t->options->setDevType(49);
    t->writeTimer->setInterval(kShortWriteMs);
    t->writeTimer->start();
    QTRY_VERIFY_WITH_TIMEOUT(t->pendingTx.isEmpty(), 3000);
    // Only address 8 is ruled out, since the type change may have queued writes of its own.
    QVERIFY(!rig.writeAddresses().contains(8));
}

void tst_tavlist::writesKeptWhileDisconnected()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    identify(t->options, 33, 1234);
    t->writeTimer->setInterval(kShortWriteMs);
    t->options->triggerDevChange();
    // Disconnecting does not stop the write timer. It still runs out once, finds no device and
    // leaves the queue as it was.
    rig.list->disConnByIndex(t->tavIndex);
    QCOMPARE(t->devIndex, -1);
    QVERIFY(t->writeTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!t->writeTimer->isActive(), 3000);
    // Nothing goes to a device that is not there, and the change is not forgotten.
    QVERIFY(rig.writes.isEmpty());
    QCOMPARE(t->pendingTx,
             QVector<optionsTAV8::tx_code>({optionsTAV8::txClock, optionsTAV8::txDev}));
    QVERIFY(rig.list->hasPendingWrites(t->tavIndex));
    QCOMPARE(rig.list->pendingWriteKeys(), QList<int>({t->tavIndex}));
    // Sending now can not reach it: it is named at once, without a wait.
    QElapsedTimer clock;
    clock.start();
    // The return value lists the keys whose writes could not be sent. An entry without a device
    // can't gain from waiting, so the call must come back long before its limit of 60 seconds.
    QCOMPARE(rig.list->flushPendingWrites(60000), QList<int>({t->tavIndex}));
    QVERIFY(clock.elapsed() < 30000);

    // Removed with its change unsent: the user is told which instrument missed it.
    QSignalSpy lost(rig.list.get(), &tavList::onWriteLost);
    // Key and name are read before the removal, because the entry must not be used after it.
    const int key = t->tavIndex;
    const QString name = t->options->getDevName(true);
    rig.list->rmByIndex(key);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toInt(), key);
    QCOMPARE(lost.at(0).at(1).toString(), name);
    QVERIFY(rig.list->pendingWriteKeys().isEmpty());

    // An entry without waiting writes goes silently.
    tav_t *u = rig.list->newTav(3, true);
    rig.list->rmByIndex(u->tavIndex);
    QCOMPARE(lost.count(), 1);
}

// A single channel's change skips the queue and the timer and is sent within the call, even to an
// instrument that is not identified.
void tst_tavlist::channelFrameAtOnce()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    optionsTAV8 *o = t->options;
    o->setDevType(33);
    o->setChMeasType(2, optionsTAV8::measTempCust, QStringLiteral("K"));
    o->setChCurrent(2, 3);
    o->triggerChChange(2);
    QCOMPARE(rig.writes.size(), 1);
    QVERIFY(t->pendingTx.isEmpty());
    QVERIFY(!t->writeTimer->isActive());
    const QByteArray data = take(o->getData());
    QByteArray frame = testcommon::fromHex("02 00 00 00");
    // The frame has 12 bytes: the channel number in four, the first four of the device block, then
    // the channel's own four, which start at 4 + 4 * 2 = 12 in that block.
    frame += data.mid(0, 4) + data.mid(4 + 4 * 2, 4);
    QCOMPARE(rig.writes[0].devIndex, 2);
    QCOMPARE(rig.writes[0].address, uchar(4));
    QCOMPARE(testcommon::hex(rig.writes[0].bytes), testcommon::hex(frame));
    // Byte 9 is the second byte of the channel's four: 16 for the type and 3 for the current make
    // 19, which is 0x13.
    QCOMPARE(uchar(rig.writes[0].bytes.at(9)), uchar(0x13)); // 17 travels as 16

    emit o->onChApply(8); // beyond the channel count
    QCOMPARE(rig.writes.size(), 1);
}

void tst_tavlist::channelUnitProperty()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    optionsTAV8 *o = t->options;
    identify(o, 33, 55);
    QVERIFY(t->dbId > 0); // registered by the identity change
    // The property name holds the channel number counted from 0, the same 2 that is passed to the
    // setters.
    const QString key = QStringLiteral("ch_2-dim");
    const QString unit = QString::fromUtf8("\u043A\u041F\u0430"); // kPa in Cyrillic

    QSignalSpy chChanges(rig.list.get(), &tavList::onChChange);
    o->setChMeasType(2, optionsTAV8::measTempCust, unit);
    QCOMPARE(chChanges.count(), 1);
    QCOMPARE(chChanges.at(0).at(1).value<uchar>(), uchar(2));
    QCOMPARE(rig.sql->getDevProperty(t->dbId).value(key).toString(), unit);

    o->triggerChChange(2); // a custom unit stays
    QCOMPARE(rig.sql->getDevProperty(t->dbId).value(key).toString(), unit);

    o->setChMeasType(2, optionsTAV8::measTemp, QString());
    QVERIFY(!rig.sql->getDevProperty(t->dbId).contains(key));

    // Put back directly in the database, since the change of type has just removed it; otherwise
    // the next step would have nothing to remove.
    rig.sql->setDevProperty(t->dbId, key, unit);
    o->triggerChChange(2); // no longer a custom unit: the property goes
    QVERIFY(!rig.sql->getDevProperty(t->dbId).contains(key));
}

void tst_tavlist::referenceReplyLooksUpDevice()
{
    tavListRig rig;
    const int stored = rig.sql->addDev(33, 1234, QStringLiteral("x"));
    tavList scan(rig.port.get(), rig.sql.get());
    tav_t *t = scan.newTav(2, false);
    // Identified while still in the search's list, which does not register it, so the entry
    // arrives in the main list with dbId 0. The reference reply then finds the row by type 33 and
    // number 1234.
    identify(t->options, 33, 1234);
    scan.detachByIndex(t->tavIndex);
    QVERIFY(rig.list->addTav(t));
    QCOMPARE(t->dbId, 0);
    QByteArray ref = take(t->options->getRefData(false));
    emit rig.port->readyDevReply(2, &ref, tav::kReadRef);
    QCOMPARE(t->dbId, stored);

    // Only 0 starts a look-up. With -1 a second reply leaves the entry alone even though the
    // matching row exists.
    t->dbId = -1; // looked up once: not again
    emit rig.port->readyDevReply(2, &ref, tav::kReadRef);
    QCOMPARE(t->dbId, -1);
}

// An instrument that gave no identity can be recognised by its references alone. The reply is
// decoded into the image, the image's full reference data is searched for in the database, and
// type and number are taken from the row found.
void tst_tavlist::referenceReplyFindsDeviceByRefData()
{
    tavListRig rig;
    optionsTAV8 known;
    known.setDevType(49);
    known.refU.value.value = 500.0f;
    known.refR[0].value.value = 12.5f;
    const QByteArray refData = take(known.getRefAllData());
    const int stored = rig.sql->addDev(49, 77, QStringLiteral("x"));
    QVERIFY(rig.sql->updRefData(stored, &refData, 49, 77, QStringLiteral("x")));

    tav_t *t = rig.list->newTav(2, true);
    QByteArray reply = take(known.getRefData(false));
    emit rig.port->readyDevReply(2, &reply, tav::kReadRef);
    QCOMPARE(t->dbId, stored);
    QCOMPARE(t->options->devType, 49u);
    QCOMPARE(int(t->options->devNumber), 77);

    // Unknown reference data: nothing found, nothing registered.
    tav_t *u = rig.list->newTav(3, true);
    // One flipped bit is enough to make the references unknown: the match is exact and knows no
    // tolerance.
    reply[0] = char(reply.at(0) ^ 0x40);
    emit rig.port->readyDevReply(3, &reply, tav::kReadRef);
    QCOMPARE(u->dbId, -1);
    QCOMPARE(u->options->devType, 0u);
}

void tst_tavlist::deviceReplyMatchesSnapshot()
{
    tavListRig rig;
    optionsTAV8 known;
    known.setDevType(33);
    known.measTime = 3;
    known.refU.value.value = 300.0f;
    // The block as the instrument holds it: once through the image's own decoder.
    known.setData(take(known.getData()), tav::kReadDevice);
    const QByteArray data = take(known.getData());
    const QByteArray refData = take(known.getRefAllData());
    const int dev = rig.sql->addDev(33, 1234, QStringLiteral("x"));
    const int factory = rig.sql->setSnapShot(dev, &data, &refData, QStringLiteral("a"), 0);
    QByteArray other = data;
    // Both snapshots share the references and can differ only in byte 0 of the device block, so
    // the right one can't be chosen by the references alone.
    other[0] = char(0x12);
    rig.sql->setSnapShot(dev, &other, &refData, QStringLiteral("b"), 0);

    tav_t *t = rig.list->newTav(2, true);
    identify(t->options, 33, 1234);
    QCOMPARE(t->dbId, dev);
    // Starts a round in which neither block counts as read. A snapshot is matched only when a
    // device reply arrives after the references of the same round, so the first device reply below
    // leaves the id at 0.
    rig.list->getOptFromTav(t->tavIndex); // a new round of reads (the port has no device 2)
    QByteArray reply = data;
    emit rig.port->readyDevReply(2, &reply, tav::kReadDevice);
    QCOMPARE(t->snapshotId, 0); // the references have not been read yet
    QByteArray ref = take(known.getRefData(false));
    emit rig.port->readyDevReply(2, &ref, tav::kReadRef);
    emit rig.port->readyDevReply(2, &reply, tav::kReadDevice);
    QCOMPARE(t->snapshotId, factory);
    // The match reuses the stored snapshot; a state already known adds no third one.
    QCOMPARE(rig.sql->getSnapShotCount(dev), 2);

    QByteArray wrongSize = data.left(100); // refused by the image: no snapshot work
    // Reset first, so that a match made from the refused block would be visible.
    t->snapshotId = 0;
    emit rig.port->readyDevReply(2, &wrongSize, tav::kReadDevice);
    QCOMPARE(t->snapshotId, 0);
}

void tst_tavlist::refWriteUpdatesDeviceRow()
{
    tavListRig rig;
    tav_t *t = rig.list->newTav(2, true);
    identify(t->options, 33, 1234);
    QVERIFY(t->dbId > 0);
    t->options->refU.value.value = 301.25f;
    tavSerialPortDataItem done;
    // Address 1 is where the references are written. The row is updated when that write is
    // reported as done, from the image as it stands then, and not when the change was requested.
    done.address = 1;
    emit rig.port->doneSendDevData(2, done);
    const QByteArray ref = take(t->options->getRefAllData());
    const QString sql =
        QStringLiteral("SELECT hex(device_refdata) FROM device WHERE device_id=%1").arg(t->dbId);
    QCOMPARE(registrytest::shellValue(rig.dbPath(), sql),
             QString::fromLatin1(ref.toHex().toUpper()));

    // The image now differs from the row, so an update caused by the write to address 0 would
    // show; the row must still hold the data with 301.25.
    t->options->refU.value.value = 302.0f; // a completed write elsewhere changes nothing
    done.address = 0;
    emit rig.port->doneSendDevData(2, done);
    QCOMPARE(registrytest::shellValue(rig.dbPath(), sql),
             QString::fromLatin1(ref.toHex().toUpper()));
}

// No widgets are used here, so the application runs without a GUI; its event loop is enough for
// the timers and waits.
QTEST_GUILESS_MAIN(tst_tavlist)
#include "tst_tavlist.moc"
