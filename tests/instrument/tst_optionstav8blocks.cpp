/*
 * Checks the byte blocks that an optionsTAV8 image exchanges with the instrument. A test builds
 * bytes by hand or takes them from a filled image, passes them to setData() with a block address
 * and looks at the fields, the encoded blocks and the signals that result. Refused input has to
 * leave the image as it was, which the refusal tests check by comparing state() from before and
 * after. Recorder blocks are put together from 8-byte records and their decoded readings are
 * collected through capture().
 */
#include "imagefixture.h"
#include "optionstav8.h"
#include "signalrecorder.h"
#include "tavblocks.h"
#include "testcommon.h"

#include <QTest>

using fixture::take;
using testcommon::fromHex;
using testcommon::hex;

namespace {

using RecData = QMap<quint8, QVector<optionsTAV8::_recItem>>;

// Gives v as the four bytes a block holds for it. bFloat is put into ReverseByte mode first; the
// expected bytes in the reference, shift and recorder tests depend on that order.
QByteArray floatBytes(float v)
{
    bFloat f(bFloat::ReverseByte);
    f.value = v;
    return f.getByte();
}

// One 8-byte recorder record: the kind, then seven bytes that default to 0. The ints are cast to
// char, so 0x80 or 0xFF goes in as the raw byte.
QByteArray record(int kind, int b1 = 0, int b2 = 0, int b3 = 0, int b4 = 0, int b5 = 0, int b6 = 0,
                  int b7 = 0)
{
    QByteArray r;
    for (int b : {kind, b1, b2, b3, b4, b5, b6, b7})
        r.append(char(b));
    return r;
}

// Kind 1, three zero bytes, then the time in bytes 4 to 7. left(4) makes room for the float, so
// the record stays at eight bytes.
QByteArray timeMark(float t)
{
    return record(1).left(4) + floatBytes(t);
}

// Kind 2, channel, the value in bytes 2 to 5, the quantity code in byte 6 and a zero. The codes
// step by 16: 0 is ohms, 16 temperature, 32 millivolts.
QByteArray reading(int ch, float v, int quantity)
{
    return record(2, ch).left(2) + floatBytes(v) + char(quantity) + '\0';
}

// Everything of an image that its blocks carry, for "unchanged" checks.
QByteArray state(const optionsTAV8 &o)
{
    // getRefData(true) leaves the clock bytes at zero; with the current time in them two snapshots
    // of an unchanged image could differ.
    return take(o.getData()) + take(o.getRefData(true)) + take(o.getRefShiftData()) +
           take(o.getIdentData()) + QByteArray::number(o.identified) +
           QByteArray::number(o.identPending) + o.devName.toUtf8();
}

// count tells a refused block, which gives no signal, from a block accepted without readings,
// which is counted but leaves items empty.
struct RecCapture
{
    int count = 0;
    RecData items;
    QDateTime start;
};

// The lambda keeps the bare pointer c, so c has to be alive whenever o emits. With o as the
// context object the connection ends together with o.
void capture(optionsTAV8 *o, RecCapture *c)
{
    QObject::connect(o, &optionsTAV8::onRecData, o, [c](RecData items, QDateTime start) {
        ++c->count;
        c->items = items;
        c->start = start;
    });
}

} // namespace

class tst_optionsTAV8Blocks : public QObject
{
    Q_OBJECT
private slots:
    // For n channels a block has a 4-byte header, 4 bytes per channel, 4 bytes that start with the
    // model byte, and 492 bytes per characteristic. That is 8 + 496 * n: 3976 for 8 channels, 7944
    // for 16.
    void deviceBlockRoundTrip_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("size");
        QTest::newRow("33") << 33u << 3976;
        QTest::newRow("0x0950AA0F") << 0x0950AA0Fu << 3976;
        QTest::newRow("0x0960AA0F") << 0x0960AA0Fu << 7944;
    }

    // The second encoding has to equal the first byte for byte. The fresh image needs its type
    // before setData(), because the accepted size depends on it.
    void deviceBlockRoundTrip()
    {
        QFETCH(uint, type);
        QFETCH(int, size);
        optionsTAV8 source;
        fixture::fillImage(source, type);
        const QByteArray block = take(source.getData());
        QCOMPARE(block.size(), size);
        const int n = source.getDevChCount();
        QCOMPARE(int(block.at(4 + 4 * n)), int(tav::modelByte(type)));
        for (int c = 0; c < 4; ++c) // the four characteristic kinds are all present
            QCOMPARE(int(block.at(8 + 4 * n + 492 * c)), c);

        optionsTAV8 fresh;
        fresh.setDevType(type);
        signalRecorder log(&fresh);
        QVERIFY(fresh.setData(block, tav::kReadDevice));
        // Listeners get onDevChange several times for one block: 9 times with 8 channels, 17 times
        // with 16.
        QCOMPARE(log.log.count("onDevChange"), n + 1);
        QCOMPARE(hex(take(fresh.getData())), hex(block));
        for (int c = 0; c < n; ++c) {
            QCOMPARE(fresh.features[c]->name, source.features[c]->name);
            QCOMPARE(fresh.features[c]->getRatio(), source.features[c]->getRatio());
            QCOMPARE(fresh.getCh(uchar(c)).current, source.getCh(uchar(c)).current);
            QCOMPARE(fresh.getCh(uchar(c)).featureType, source.getCh(uchar(c)).featureType);
        }
        QCOMPARE(fresh.measTime, uchar(4));
        QCOMPARE(fresh.devCompensTP, source.devCompensTP);
    }

    // The right size depends on the type: 3976 bytes suit 8 channels but not type 65, which has
    // 16. A length of 3976 + 65536 would look like 3976 if it were cut to 16 bits.
    void deviceBlockOfWrongSizeIsRefused_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("size");
        QTest::newRow("8-channel block for 65") << 65u << 3976;
        QTest::newRow("16-channel block for 33") << 33u << 7944;
        QTest::newRow("one byte short") << 0x0950AA0Fu << 3975;
        QTest::newRow("one byte long") << 0x0960AA0Fu << 7945;
        QTest::newRow("16-bit wrap") << 33u << 3976 + 65536;
        QTest::newRow("type 0") << 0u << 3976;
    }

    void deviceBlockOfWrongSizeIsRefused()
    {
        QFETCH(uint, type);
        QFETCH(int, size);
        optionsTAV8 o;
        fixture::fillImage(o, type);
        const QByteArray before = state(o);
        signalRecorder log(&o);
        // Filler 0x11 instead of zeros makes a partly stored block show up in state().
        QVERIFY(!o.setData(QByteArray(size, '\x11'), tav::kReadDevice));
        QVERIFY(log.log.isEmpty());
        QCOMPARE(state(o), before);
    }

    // The unknown addresses get 72 bytes, the length of a valid reference block, so the refusal
    // has to come from the address and not from the length.
    void emptyOrUnknownIsRefused()
    {
        optionsTAV8 o;
        fixture::fillImage(o, 33);
        const QByteArray before = state(o);
        signalRecorder log(&o);
        for (uchar address : {2, 3, 5, 9, 0x33})
            QVERIFY(!o.setData(QByteArray(), address));
        QVERIFY(!o.setData(nullptr, 3));
        for (uchar address : {0, 1, 4, 6, 8, 0x32, 0x34, 0xFF})
            QVERIFY(!o.setData(QByteArray(72, '\0'), address));
        QVERIFY(log.log.isEmpty());
        QCOMPARE(state(o), before);
    }

    // Channel byte 1 has the quantity in its upper four bits and the current in the lower four,
    // hence 0x13 for temperature with current 3. devMeasRound keeps its bits in place: header byte
    // 1 of 0x22 decodes to rounding 0x20 and compensation 2.
    void channelBits()
    {
        optionsTAV8 o;
        o.setDevType(33);
        o.setChMeasType(2, optionsTAV8::measTempCust, QStringLiteral("K"));
        o.setChCurrent(2, 3);
        QByteArray block = take(o.getData());
        QCOMPARE(int(block.at(4 + 4 * 2 + 1)), 0x13);

        // 16 comes back as 17 only where the host keeps a custom unit text.
        block[4 + 4 * 3 + 1] = 0x10;
        QVERIFY(o.setData(block, tav::kReadDevice));
        QCOMPARE(o.getCh(2).measType, optionsTAV8::measTempCust);
        QCOMPARE(o.getCh(3).measType, optionsTAV8::measTemp);

        block[1] = 0x22;
        QVERIFY(o.setData(block, tav::kReadDevice));
        QCOMPARE(o.devMeasRound, 0x20u);
        QCOMPARE(o.devCompensTP, 2u); // stored as read, whatever the type
        QCOMPARE(int(take(o.getData()).at(1)), 0x22);
    }

    void encoderMasksEveryField()
    {
        // Out-of-range values written directly into the fields stay inside their own bits.
        optionsTAV8 o;
        o.setDevType(34);
        o.measTime = 0x1F;
        o.devMeasMode = 0x12;
        o.devMeasRound = 0x120;
        o.devCompensTP = 0x13;
        o.devChRevers = 0x1F0;
        o.devZakorotka = 0x11;
        optionsTAV8::_ch &c = o.channels[0];
        c.onOff = optionsTAV8::chOn;
        c.measType = optionsTAV8::_chMeasType(0x25);
        c.current = 0x1F;
        c.resist = 0x13;
        c.feature = 0x21;
        c.featureType = optionsTAV8::featureRT;
        c.featureTypeCompensTP = optionsTAV8::compensRT;
        c.featureCompesTP = 0x1F;
        const QByteArray block = take(o.getData());
        // measTime 0x1F and mode 0x12 give F2, 0x120 and 0x13 give 23, 0x1F0 and 0x11 give F1. In
        // the channel, 0x25 with current 0x1F gives 2F, resistor 0x13 with characteristic 0x21
        // gives 31, and 5F is the two list flags 0x40 and 0x10 above the F left of 0x1F.
        QCOMPARE(hex(block.left(8)), QStringLiteral("F2 23 F1 00 01 2F 31 5F"));
        QCOMPARE(take(o.getChFrameData(0)).mid(4), block.mid(0, 4) + block.mid(4, 4));
    }

    // The 72 bytes are t0, four resistors of 12 bytes, the voltage at 4 + 4 * 12 = 52 and the
    // clock at 64. With true the clock stays zero, so equal values give equal blocks; with false
    // the current time goes in.
    void referenceBlock()
    {
        optionsTAV8 o;
        fixture::fillImage(o, 49);
        const QByteArray key = take(o.getRefData(true));
        QCOMPARE(key.size(), 72);
        QCOMPARE(key.left(4), floatBytes(23.45f));
        QCOMPARE(key.mid(4, 4), floatBytes(75.123f));
        QCOMPARE(key.mid(52, 4), floatBytes(300.5f));
        QCOMPARE(key.mid(64), QByteArray(8, '\0'));

        optionsTAV8 same;
        fixture::fillImage(same, 49);
        QCOMPARE(take(same.getRefData(true)), key);

        const QDateTime before = QDateTime::currentDateTime();
        const QByteArray live = take(o.getRefData(false));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(live.left(64), key.left(64));
        const QDateTime stamped(QDate(2000 + uchar(live[70]), live[69], live[68]),
                                QTime(live[64], live[65], live[66]));
        // The block holds whole seconds, so the lower bound drops the milliseconds of before. A
        // stamp from the same second would otherwise look too early.
        QVERIFY(stamped >= before.addMSecs(-before.time().msec()) && stamped <= after);
        QCOMPARE(int(live[67]), 0);
        QCOMPARE(int(live[71]), stamped.date().dayOfWeek());

        optionsTAV8 fresh;
        fresh.identified = true; // no type guess
        signalRecorder log(&fresh);
        fresh.identPending = true;
        QVERIFY(fresh.setData(live, tav::kReadRef));
        QCOMPARE(log.take(), QStringList({"onRefChange"}));
        QVERIFY(!fresh.identPending);
        QCOMPARE(take(fresh.getRefData(true)), key);
        QCOMPARE(fresh.devType, 0u);
        QVERIFY(!fresh.setData(live.left(71), tav::kReadRef));
        QVERIFY(!fresh.setData(live + '\0', tav::kReadRef));
    }

    // Hour, minute, second, 0, day, month, year from 2000, weekday. 58 is 3A, 17 is 11, 24 is 18,
    // and 17 March 2024 was a Sunday, day 7 in Qt.
    void clockBlock()
    {
        const QDateTime at(QDate(2024, 3, 17), QTime(9, 5, 58));
        QCOMPARE(hex(take(optionsTAV8::getClockData(at))),
                 QStringLiteral("09 05 3A 00 11 03 18 07"));
    }

    // Type 0 stands for no guess. Values on a bound already fail, such as 200.0 for the voltage or
    // 210.0 for R1, and an R3 of 0.1 is too much for type 1 while -0.05 still passes.
    void typeGuess_data()
    {
        QTest::addColumn<float>("uref");
        QTest::addColumn<float>("r1");
        QTest::addColumn<float>("r2");
        QTest::addColumn<float>("r3");
        QTest::addColumn<bool>("identified");
        QTest::addColumn<uint>("type");
        QTest::newRow("1") << 300.0f << 200.5f << 0.05f << -0.05f << false << 1u;
        QTest::newRow("17") << 300.0f << 200.5f << 1495.0f << -0.05f << false << 17u;
        QTest::newRow("49") << 1100.0f << 3.2f << 30.5f << 295.0f << false << 49u;
        QTest::newRow("uref on the bound") << 200.0f << 200.5f << 0.05f << -0.05f << false << 0u;
        QTest::newRow("R1 on the bound") << 300.0f << 210.0f << 0.0f << 0.0f << false << 0u;
        QTest::newRow("R3 present") << 300.0f << 200.0f << 0.0f << 0.1f << false << 0u;
        QTest::newRow("identified") << 300.0f << 200.5f << 0.05f << -0.05f << true << 0u;
    }

    // The hand-made block is t0, four resistors, the voltage and the clock: 4 + 48 + 12 + 8 = 72
    // bytes. onRefChange has to be the last signal, and a guessed type must not ask for a write to
    // the instrument.
    void typeGuess()
    {
        QFETCH(float, uref);
        QFETCH(float, r1);
        QFETCH(float, r2);
        QFETCH(float, r3);
        QFETCH(bool, identified);
        QFETCH(uint, type);
        QByteArray block = floatBytes(0);
        for (float r : {r1, r2, r3, 0.0f})
            block += floatBytes(r) + floatBytes(1) + floatBytes(0);
        block += floatBytes(uref) + floatBytes(1) + floatBytes(0) + QByteArray(8, '\0');

        optionsTAV8 o;
        o.identified = identified;
        signalRecorder log(&o);
        QVERIFY(o.setData(block, tav::kReadRef));
        QCOMPARE(o.devType, type);
        QVERIFY(!o.identPending);
        QVERIFY(!log.log.contains("onIdentApply"));
        QCOMPARE(log.log.last(), QStringLiteral("onRefChange"));
    }

    // The 148 bytes are 37 floats; 144 bytes, one float less, are refused without a signal. As an
    // accepted block returns false too, onRefShiftChange is what tells the two cases apart. Type
    // 65 has no shifts to append, so its full block stays at 72 bytes.
    void referenceShiftBlock()
    {
        optionsTAV8 o;
        fixture::fillImage(o, 0x0960AA0F);
        const QByteArray shifts = take(o.getRefShiftData());
        QCOMPARE(shifts.size(), 148);
        QCOMPARE(shifts.left(4), floatBytes(0.001f));
        QCOMPARE(shifts.mid(68, 4), floatBytes(-0.002f));
        QCOMPARE(shifts.mid(132, 4), floatBytes(1e-4f));
        QCOMPARE(take(o.getRefAllData()), take(o.getRefData(true)) + shifts);

        optionsTAV8 fresh;
        signalRecorder log(&fresh);
        QVERIFY(!fresh.setData(shifts, tav::kReadRefShift)); // stored, reported as false
        QCOMPARE(log.take(), QStringList({"onRefShiftChange"}));
        QCOMPARE(take(fresh.getRefShiftData()), shifts);
        QVERIFY(!fresh.setData(shifts.left(144), tav::kReadRefShift));
        QVERIFY(log.log.isEmpty());

        optionsTAV8 old;
        fixture::fillImage(old, 65);
        QCOMPARE(take(old.getRefAllData()).size(), 72);
    }

    // The 8-byte reply has the model byte first, the type in byte 4 and the number high byte first
    // in bytes 6 and 7: 0x21 is 33, 04 D2 is 1234. The type decides the model byte, so setting 17
    // turns 02 into 01.
    void identityRev3()
    {
        optionsTAV8 o;
        signalRecorder log(&o);
        QVERIFY(o.setData(fromHex("02 00 00 00 21 00 04 D2"), tav::kReadIdent));
        QCOMPARE(o.devType, 33u);
        QCOMPARE(o.devNumber, ushort(1234));
        QVERIFY(o.identified);
        // A read never asks for a write back: no apply now, none pending for later.
        QCOMPARE(log.take(),
                 QStringList({"onIdentChange", "onDevChange", "onRefChange", "onIdentChange"}));
        QVERIFY(!o.identPending);
        o.triggerDevChange();
        QCOMPARE(log.take(), QStringList({"onDevApply"}));

        QCOMPARE(hex(take(o.getIdentData())), QStringLiteral("02 00 00 00 21 00 04 D2"));
        o.setDevType(17);
        o.setDevNumber(258);
        QCOMPARE(hex(take(o.getIdentData())), QStringLiteral("01 00 00 00 11 00 01 02"));
        // What the user gives is still applied.
        QVERIFY(log.take().contains("onIdentApply"));
    }

    // Type 0x21 goes with model byte 02, not 03; 0xF1 is -15 as a signed byte; 0x12 is 18, which
    // is no type. The fourth reply has the right 24 bytes but no rev.4 code in front, and 20 bytes
    // is a rev.4 reply without its number.
    void garbledIdentityKeepsKnownInstrument_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("model byte mismatch") << fromHex("03 00 00 00 21 00 04 D2");
        QTest::newRow("type below 1") << fromHex("0F 00 00 00 F1 00 04 D2");
        QTest::newRow("type not in table") << fromHex("01 00 00 00 12 00 04 D2");
        QTest::newRow("rev.4 word not a rev.4 code")
            << fromHex("21 00 00 00") + QByteArray(20, 'x');
        QTest::newRow("12 bytes") << QByteArray(12, '\0');
        QTest::newRow("20 bytes") << fromHex("0F AA 60 09") + QByteArray(16, '\0');
    }

    // A refused reply still emits onIdentChange, so this signal alone does not mean that the
    // identity is new.
    void garbledIdentityKeepsKnownInstrument()
    {
        QFETCH(QByteArray, reply);
        optionsTAV8 o;
        QVERIFY(o.setData(fromHex("02 00 00 00 21 00 04 D2"), tav::kReadIdent));
        const QByteArray before = state(o);
        signalRecorder log(&o);
        QVERIFY(!o.setData(reply, tav::kReadIdent));
        QCOMPARE(log.take(), QStringList({"onIdentChange"}));
        QCOMPARE(o.devType, 33u);
        QCOMPARE(o.devNumber, ushort(1234));
        QVERIFY(o.identified);
        QCOMPARE(state(o), before);
    }

    // The 24-byte reply is the type code, 16 bytes of cp1251 name and a 4-byte number. Code and
    // number have the low byte first, unlike the 8-byte reply: D2 04 00 00 is 1234.
    void identityRev4()
    {
        const QByteArray name = QByteArray("\xCF\xE5\xF7\xFC 1", 6) + QByteArray(10, '\0');
        optionsTAV8 o;
        o.setDevType(65); // a known older type is replaced by the reply
        o.devName = QStringLiteral("old");
        signalRecorder log(&o);
        QVERIFY(o.setData(fromHex("0F AA 60 09") + name + fromHex("D2 04 00 00"), tav::kReadIdent));
        QCOMPARE(o.devType, 0x0960AA0Fu);
        QCOMPARE(o.devNumber, ushort(1234));
        QCOMPARE(o.devName, QString::fromUtf8("Печь 1"));
        QVERIFY(o.identified);
        QVERIFY(!o.identPending);
        QVERIFY(!log.log.contains("onIdentApply"));
        QCOMPARE(log.log.last(), QStringLiteral("onIdentChange"));
        o.triggerDevChange();
        QVERIFY(!log.log.contains("onIdentApply"));

        // High word of the number is dropped; an all-zero name gives the model name.
        QVERIFY(o.setData(fromHex("0F AA 50 09") + QByteArray(16, '\0') + fromHex("07 00 01 00"),
                          tav::kReadIdent));
        QCOMPARE(o.devType, 0x0950AA0Fu);
        QCOMPARE(o.devNumber, ushort(7));
        QVERIFY(o.devName.isEmpty());
        QCOMPARE(o.getDevName(true), QString::fromUtf8("ТАВ 8.К6Д rev.4 № 0007"));

        // Name cut at its first NUL and trimmed.
        QVERIFY(o.setData(fromHex("0F AA 70 09") + QByteArray("  AB \0CD", 8) + QByteArray(8, 'Z') +
                              fromHex("01 00 00 00"),
                          tav::kReadIdent));
        QCOMPARE(o.devName, QStringLiteral("AB"));
    }

    // getIdentData() leaves the number out, which getSNData() encodes by itself. devName is
    // written directly, so the cut from 30 to 16 characters is the encoder's work.
    void identityRev4Encoding()
    {
        optionsTAV8 o;
        o.setDevType(0x0950AA0F);
        o.devName = QString::fromUtf8("Тест");
        o.devNumber = 1234;
        QCOMPARE(hex(take(o.getIdentData())),
                 QStringLiteral("0F AA 50 09 D2 E5 F1 F2 00 00 00 00 00 00 00 00 00 00 00 00"));
        QCOMPARE(hex(take(o.getSNData())), QStringLiteral("D2 04 00 00"));
        o.devName = QString(30, QLatin1Char('N'));
        const QByteArray ident = take(o.getIdentData());
        QCOMPARE(ident.size(), 20);
        QCOMPARE(ident.mid(4), QByteArray(16, 'N'));
    }

    // A frame is the channel number with the low byte first, the block's 4-byte header and the
    // channel's record, here from 4 + 4 * 13 = 56. Channel 16 is one past the end and gives an
    // empty frame.
    void channelFrame()
    {
        optionsTAV8 o;
        fixture::fillImage(o, 65);
        const QByteArray block = take(o.getData());
        const QByteArray frame = take(o.getChFrameData(13));
        QCOMPARE(frame.size(), 12);
        QCOMPARE(frame.left(4), fromHex("0D 00 00 00"));
        QCOMPARE(frame.mid(4, 4), block.left(4));
        QCOMPARE(frame.mid(8), block.mid(4 + 4 * 13, 4));
        QVERIFY(take(o.getChFrameData(16)).isEmpty());
    }

    // With no channels 8 + 496 * 0 = 8 bytes remain: the default header and four zero bytes.
    void typeZeroDeviceBlock()
    {
        optionsTAV8 o;
        QCOMPARE(hex(take(o.getData())), QStringLiteral("02 20 01 00 00 00 00 00"));
    }

    // A reading takes the time of the latest mark, or 0 before the first one, so channel 3 gets
    // 1.5. Its unit follows its own quantity byte: channel 0 is set to volts and still gives
    // degrees. The all-zero record in the middle neither moves the start date nor causes a second
    // signal.
    void recorder()
    {
        optionsTAV8 o;
        o.setDevType(34);
        o.channels[0].measType = optionsTAV8::measVolt; // the records carry their own quantity
        RecCapture got;
        capture(&o, &got);
        const QByteArray before = state(o);

        QByteArray rec = record(0, 15, 3, 24, 10, 20, 30) + reading(0, 20.5f, 16) + timeMark(1.5f) +
                         reading(0, 21.0f, 16) + reading(3, 100.25f, 0) + record(0) +
                         timeMark(3.0f) + reading(0, -1.5f, 32) + reading(7, 5.0f, 48);
        QVERIFY(o.setData(rec, tav::kReadRecorder));
        QCOMPARE(got.count, 1);
        QCOMPARE(got.start, QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
        QCOMPARE(got.items.keys(), QList<quint8>({0, 3, 7}));
        const QVector<optionsTAV8::_recItem> ch0 = got.items.value(0);
        QCOMPARE(ch0.size(), 3);
        QCOMPARE(ch0[0].time, 0.0f);
        QCOMPARE(ch0[0].value, 20.5f);
        QCOMPARE(ch0[0].unit, QString::fromUtf8("°С"));
        QCOMPARE(ch0[1].time, 1.5f);
        QCOMPARE(ch0[2].time, 3.0f);
        QCOMPARE(ch0[2].value, -1.5f);
        QCOMPARE(ch0[2].unit, QString::fromUtf8("мВ"));
        QCOMPARE(got.items.value(3).at(0).unit, QString::fromUtf8("Ω"));
        QCOMPARE(got.items.value(3).at(0).time, 1.5f);
        QCOMPARE(got.items.value(7).at(0).unit, QStringLiteral("-"));
        QCOMPARE(state(o), before);

        // A start record alone gives no readings.
        QVERIFY(o.setData(record(0, 1, 1, 0, 0, 0, 0), tav::kReadRecorder));
        QCOMPARE(got.count, 2);
        QVERIFY(got.items.isEmpty());
    }

    // One bad record refuses the whole block, good readings before it included. Lengths 21 and 12
    // are no multiples of 8. Type 34 has channels 0 to 7, and 0x80 is -128 where char is signed,
    // so it must not pass as a small index or day. A caller has to cut off the 0xFF end mark
    // first.
    void brokenRecorderBlock_data()
    {
        QTest::addColumn<QByteArray>("block");
        const QByteArray start = record(0, 15, 3, 24, 10, 20, 30);
        const QByteArray good = start + timeMark(1.0f) + reading(1, 2.0f, 16);
        QTest::newRow("truncated") << good.left(good.size() - 3);
        QTest::newRow("12 bytes") << good.left(12);
        QTest::newRow("channel 8 of 8") << start + reading(8, 1.0f, 0);
        QTest::newRow("channel 0x80") << start + reading(0x80, 1.0f, 0);
        QTest::newRow("unknown kind") << good + record(3);
        QTest::newRow("end mark kept") << good + record(0xFF);
        QTest::newRow("month 13") << record(0, 15, 13, 24, 10, 20, 30) + reading(1, 2.0f, 16);
        QTest::newRow("negative day") << record(0, 0x80, 3, 24, 10, 20, 30);
        QTest::newRow("hour 24") << record(0, 15, 3, 24, 24, 0, 0);
    }

    void brokenRecorderBlock()
    {
        QFETCH(QByteArray, block);
        optionsTAV8 o;
        o.setDevType(34);
        RecCapture got;
        capture(&o, &got);
        const QByteArray before = state(o);
        QVERIFY(!o.setData(block, tav::kReadRecorder));
        QCOMPARE(got.count, 0);
        QCOMPARE(state(o), before);
    }
};

QTEST_GUILESS_MAIN(tst_optionsTAV8Blocks)
#include "tst_optionstav8blocks.moc"
