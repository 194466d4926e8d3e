/*
 * Checks the instrument image: what each type code implies, how the setters limit their values and
 * which signals they send. The type set by setDevType decides most of it, such as the number of
 * channels, the permitted currents and resistors and the compensation modes, so nearly all tests
 * start with it. A signalRecorder logs signal names in order, and take() returns those since the
 * previous call, which is why some calls discard its result before the step of interest. Public
 * fields are written directly where a state must be reached that the setters would refuse.
 */
#include "optionstav8.h"
#include "signalrecorder.h"
#include "tavblocks.h"

#include <QTest>

namespace {

QStringList repeated(int n, const QString &text)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << text;
    return out;
}

// The literals hold Cyrillic text, the ohm and degree signs, so they are decoded as UTF-8
// explicitly.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class tst_optionsTAV8 : public QObject
{
    Q_OBJECT
private slots:
    void typeTable_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("resistors");
        // Both sizes fit 8 + 496 bytes per channel: 8 channels give 3976 and 16 give 7944. Type 0
        // has no channels but still uses the smaller size.
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("currents");
        // The long codes carry the revision in their low 16 bits, 0xAA0F. Short codes report 0,
        // although the low bits of 65, for example, are not zero.
        QTest::addColumn<uint>("rev");
        // For the short codes this is the code divided by 16: 17 gives 1, 34 gives 2 and 65 gives
        // 4. The long codes map onto the same model numbers.
        QTest::addColumn<int>("model");

        QTest::newRow("0") << 0u << u("--") << u("--") << 0 << 0 << 3976 << 0 << 0u << 0;
        QTest::newRow("1") << 1u << u("ТАВ 8.К2") << u("ТАВ 8.К2") << 8 << 1 << 3976 << 2 << 0u
                           << 0;
        QTest::newRow("17") << 17u << u("ТАВ 8.К4") << u("ТАВ 8.К4") << 8 << 2 << 3976 << 4 << 0u
                            << 1;
        QTest::newRow("33") << 33u << u("ТАВ 8.К6") << u("ТАВ 8.К6") << 8 << 4 << 3976 << 8 << 0u
                            << 2;
        QTest::newRow("34") << 34u << u("ТАВ 8.К6Д") << u("ТАВ 8.К6Д") << 8 << 4 << 3976 << 8 << 0u
                            << 2;
        QTest::newRow("49") << 49u << u("ТАВ 8.К9") << u("ТАВ 8.К9") << 8 << 4 << 3976 << 8 << 0u
                            << 3;
        QTest::newRow("65") << 65u << u("ТАВ 8.К6Д2") << u("ТАВ 8.К6Д2") << 16 << 4 << 7944 << 8
                            << 0u << 4;
        QTest::newRow("0x0950AA0F") << 0x0950AA0Fu << u("ТАВ 8.К6Д rev.4") << u("ТАВ 8.К6Д") << 8
                                    << 4 << 3976 << 8 << 0xAA0Fu << 2;
        QTest::newRow("0x0960AA0F") << 0x0960AA0Fu << u("ТАВ 8.К6Д2 rev.4") << u("ТАВ 8.К6Д2") << 16
                                    << 4 << 7944 << 8 << 0xAA0Fu << 4;
        QTest::newRow("0x0970AA0F") << 0x0970AA0Fu << u("ТАВ 8.К9 rev.4") << u("ТАВ 8.К9") << 8 << 4
                                    << 3976 << 8 << 0xAA0Fu << 3;
    }

    void typeTable()
    {
        QFETCH(uint, code);
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(int, channels);
        QFETCH(int, resistors);
        QFETCH(int, blockSize);
        QFETCH(int, currents);
        QFETCH(uint, rev);
        QFETCH(int, model);

        optionsTAV8 o;
        // Setting 0 returns false even though 0 is a listed code and the type ends up as 0.
        QCOMPARE(o.setDevType(code), code != 0);
        QCOMPARE(o.devType, code);
        QCOMPARE(o.getDevTypeStr(true), name);
        QCOMPARE(o.getDevTypeStr(false), fileName);
        QCOMPARE(o.getDevChCount(), channels);
        QCOMPARE(o.getDevResistCount(), resistors);
        QCOMPARE(o.getDevResistList(code).size(), resistors);
        QCOMPARE(o.getDevDataSize(), blockSize);
        QCOMPARE(optionsTAV8::getDevCurrentList(code).size(), currents);
        QCOMPARE(o.getDevRev(), rev);
        QCOMPARE(int(tav::modelByte(code)), model);
        // The image keeps 16 channels and 16 characteristics for each of these types, so code must
        // ask getDevChCount and not the list size.
        QCOMPARE(o.channels.size(), 16);
        QCOMPARE(o.features.size(), 16);
    }

    void typeListsAndNames()
    {
        // Without the flag the list has the seven short codes; with it the three long rev.4 codes
        // are added.
        QCOMPARE(optionsTAV8::getTypeList(false).keys(),
                 QList<uint>({0u, 1u, 17u, 33u, 34u, 49u, 65u}));
        QCOMPARE(optionsTAV8::getTypeList(true).size(), 10);
        QCOMPARE(optionsTAV8::getDevCurrentList(49).at(5), u("2.5mA"));
        QCOMPARE(optionsTAV8::getDevCurrentList(17),
                 QStringList({"0.1mA", "0.2mA", "1mA", "1.5mA"}));
        QCOMPARE(optionsTAV8::getDevResistList(0x0970AA0F),
                 QStringList({u("3 Ω"), u("30 Ω"), u("300 Ω"), u("Внешний")}));
        QCOMPARE(optionsTAV8::getDevResistList(17), QStringList({u("200 Ω"), u("1500 Ω")}));
        QVERIFY(optionsTAV8::getDevResistList(18).isEmpty());
        QCOMPARE(optionsTAV8::getDim('A'), u("Ω"));
        QCOMPARE(optionsTAV8::getDim('B'), u("°С"));
        QCOMPARE(optionsTAV8::getDim('C'), u("мВ"));
        QCOMPARE(optionsTAV8::getDim('D'), u("-"));
        // This overload takes a measurement type and has no channel to look at, so a custom unit
        // shows as "-". The overload with a uchar channel returns the entered text.
        QCOMPARE(optionsTAV8::getChMeasTypeName(optionsTAV8::measTempCust), u("-"));
        QCOMPARE(optionsTAV8::getChMeasTypeName(optionsTAV8::measVolt), u("мВ"));

        optionsTAV8 o;
        QCOMPARE(o.rtNames.size(), 13);
        QCOMPARE(o.rtNames.at(2), u("100M"));
        QCOMPARE(o.rtNames.at(12), u("Pt1000"));
        QCOMPARE(o.tcNames.size(), 13);
        QCOMPARE(o.tcNames.at(9), u("ТПП(S)"));
        QCOMPARE(o.devMeasRound, 0x20u);
        QCOMPARE(o.devMeasMode, 2u);
        QCOMPARE(o.devZakorotka, 1u);
    }

    void setDevTypeRules()
    {
        optionsTAV8 o;
        signalRecorder log(&o);
        // Code 18 is in no list, so the call fails before anything changes and no signal goes out.
        QVERIFY(!o.setDevType(18));
        QVERIFY(log.take().isEmpty());
        QCOMPARE(o.devType, 0u);

        QVERIFY(o.setDevType(34));
        QVERIFY(o.identPending); // not identified: waits
        QCOMPARE(log.take(), QStringList({"onIdentChange", "onDevChange", "onRefChange"}));
        QVERIFY(o.setDevType(34));
        QVERIFY(log.take().isEmpty());
        // False here does not mean refused: unlike 18, code 0 does reset the type and sends the
        // three signals.
        QVERIFY(!o.setDevType(0));
        QCOMPARE(o.devType, 0u);
        QCOMPARE(log.take().size(), 3);
    }

    void shortCircuitFollowsType()
    {
        optionsTAV8 o;
        o.setDevType(65);
        // Both values are permitted for type 65. Type 33 forces the short circuit to 0 and lowers
        // compensation mode 2 to 1, and going back to 65 does not restore them.
        o.devZakorotka = 1;
        o.devCompensTP = 2;
        o.setDevType(33);
        QCOMPARE(o.devZakorotka, 0u);
        QCOMPARE(o.devCompensTP, 1u);
        o.setDevType(65);
        QCOMPARE(o.devZakorotka, 0u);
        QCOMPARE(o.devCompensTP, 1u);

        signalRecorder log(&o);
        // zakorotkaOff has the value 1, so switching it off stores 1 in the field.
        o.setDevZakorotka(optionsTAV8::zakorotkaOff);
        QCOMPARE(o.devZakorotka, 1u);
        QCOMPARE(log.take(), QStringList({"onDevChange"}));
        o.setDevZakorotka(optionsTAV8::zakorotkaOff);
        QVERIFY(log.take().isEmpty());
        o.setDevType(17);
        log.take();
        // The direct write makes a state that type 17 does not permit. The setter then corrects it
        // to 0 and announces that, although the requested value was 1 as well.
        o.devZakorotka = 1;
        o.setDevZakorotka(optionsTAV8::zakorotkaOff); // ignored: forced back to 0
        QCOMPARE(o.devZakorotka, 0u);
        QCOMPARE(log.take(), QStringList({"onDevChange"}));
    }

    void identityApplies()
    {
        optionsTAV8 o;
        // Identified but without a device number: the new type cannot be sent yet, so identPending
        // is set and no apply signal appears.
        o.identified = true;
        signalRecorder log(&o);
        o.setDevType(17);
        QVERIFY(o.identPending);
        QCOMPARE(log.take(), QStringList({"onIdentChange", "onDevChange", "onRefChange"}));

        optionsTAV8 n;
        n.identified = true;
        // With a number present the identity goes out at once. onIdentApply comes before the
        // change signals, and nothing is left pending.
        n.devNumber = 1234;
        signalRecorder nlog(&n);
        n.setDevType(17);
        QVERIFY(!n.identPending);
        QCOMPARE(nlog.take(),
                 QStringList({"onIdentApply", "onIdentChange", "onDevChange", "onRefChange"}));

        // The same number again sends no apply signal, but the change signals still come, unlike
        // with the setters that stay silent on a repeat.
        n.setDevNumber(1234);
        QCOMPARE(nlog.take(), QStringList({"onIdentChange", "onDevChange"}));

        optionsTAV8 r4;
        // A rev.4 type sends its number with onSNApply, an older type such as 65 below with
        // onIdentApply. The type is set before identified, so setting it sends no apply signal.
        r4.setDevType(0x0960AA0F);
        r4.identified = true;
        signalRecorder r4log(&r4);
        r4.setDevNumber(5);
        QCOMPARE(r4log.take(), QStringList({"onSNApply", "onIdentChange", "onDevChange"}));
        QVERIFY(!r4.identPending);

        optionsTAV8 r3;
        r3.setDevType(65);
        r3.identified = true;
        signalRecorder r3log(&r3);
        r3.setDevNumber(5);
        QCOMPARE(r3log.take(), QStringList({"onIdentApply", "onIdentChange", "onDevChange"}));

        optionsTAV8 loose;
        loose.setDevType(65);
        loose.identPending = false;
        loose.setDevNumber(5); // not identified: waits for the next device write
        QVERIFY(loose.identPending);
    }

    void triggers()
    {
        optionsTAV8 o;
        signalRecorder log(&o);
        // Even a waiting identity is not sent while the type is 0.
        o.identPending = true;
        o.triggerDevChange();
        o.triggerRefChange();
        o.triggerRefShiftChange();
        o.triggerChChange(0);
        QVERIFY(log.take().isEmpty());

        o.setDevType(33);
        log.take();
        QVERIFY(o.identPending);
        // A pending identity goes out ahead of the device settings and the flag is cleared, so the
        // second trigger below sends the settings alone.
        o.triggerDevChange();
        QCOMPARE(log.take(), QStringList({"onIdentApply", "onDevApply"}));
        QVERIFY(!o.identPending);
        o.triggerDevChange();
        o.triggerRefChange();
        o.triggerRefShiftChange();
        o.triggerChChange(7);
        // Type 33 has channels 0 to 7, so the trigger for 8 is dropped and the log ends with
        // onChApply(7).
        o.triggerChChange(8);
        QCOMPARE(log.take(),
                 QStringList({"onDevApply", "onRefApply", "onRefShiftApply", "onChApply(7)"}));
    }

    void numberAndName()
    {
        optionsTAV8 o;
        // Number 0 stands for "no number" and shows as dashes. Others are padded to four digits,
        // and longer ones are not cut.
        QCOMPARE(o.getDevNumberStr(), u("--"));
        o.devNumber = 42;
        QCOMPARE(o.getDevNumberStr(), u("0042"));
        o.devNumber = 12345;
        QCOMPARE(o.getDevNumberStr(), u("12345"));

        o.devNumber = 42;
        o.setDevType(33);
        QCOMPARE(o.getDevName(true), u("ТАВ 8.К6 № 0042"));
        QCOMPARE(o.getDevName(false), u("ТАВ 8.К6"));
        o.devName = u("Печь 3"); // only rev.4 instruments have a stored name
        QCOMPARE(o.getDevName(true), u("ТАВ 8.К6 № 0042"));
        o.setDevType(0x0950AA0F);
        QCOMPARE(o.getDevName(true), u("Печь 3"));
        // An empty stored name falls back to the type and the number, as for the other types.
        o.devName.clear();
        QCOMPARE(o.getDevName(true), u("ТАВ 8.К6Д rev.4 № 0042"));
    }

    void channelUnits()
    {
        optionsTAV8 o;
        o.setDevType(33);
        signalRecorder log(&o);
        // The text is trimmed first and then cut to ten characters. In the other order the three
        // leading spaces would use up part of the ten.
        o.setChMeasType(2, optionsTAV8::measTempCust, u("   градусы Кельвина  "));
        QCOMPARE(o.getCh(2).dimCust, u("градусы Ке"));
        QCOMPARE(o.getChMeasTypeName(uchar(2)), u("градусы Ке"));
        QCOMPARE(log.take(), QStringList({"onChChange(2)"}));
        // The comparison uses the trimmed and cut text, so the same long input counts as unchanged
        // and sends nothing.
        o.setChMeasType(2, optionsTAV8::measTempCust, u("   градусы Кельвина  "));
        QVERIFY(log.take().isEmpty());

        // An empty unit is accepted and returned as an empty string; "-" is reserved for a channel
        // or an index that does not exist.
        o.setChMeasType(3, optionsTAV8::measTempCust, QString());
        QCOMPARE(o.getCh(3).measType, optionsTAV8::measTempCust);
        QCOMPARE(o.getChMeasTypeName(uchar(3)), QString());
        QCOMPARE(log.take(), QStringList({"onChChange(3)"}));

        // A change to another measurement type leaves the custom text stored, so it is there again
        // when the custom type is chosen.
        o.setChMeasType(2, optionsTAV8::measVolt, QString());
        QCOMPARE(o.getCh(2).dimCust, u("градусы Ке")); // kept
        QCOMPARE(o.getChMeasTypeName(uchar(2)), u("мВ"));

        o.setChDimCust(4, u(" K "));
        QCOMPARE(o.getChDimCust(4), u("K"));
        o.setChDimCust(4, u("K"));
        QCOMPARE(log.take(), QStringList({"onChChange(2)", "onChChange(4)"}));
    }

    void channelRangeFollowsType()
    {
        optionsTAV8 o;
        signalRecorder log(&o);
        // Type 0: no channels at all.
        o.setChOnOff(0, optionsTAV8::chOff);
        o.setChFeature(0, optionsTAV8::featureRT, 1);
        o.setChCurrent(0, 1);
        QVERIFY(log.take().isEmpty());
        QVERIFY(!o.getFeature(0));
        // The record of channel 0 can be read even for type 0 and still shows the default, which
        // proves that the setter above did nothing.
        QCOMPARE(o.getCh(0).onOff, optionsTAV8::chOn);
        for (const QString &s :
             {o.getChMeasTypeName(uchar(0)), o.getChDimCust(0), o.getChCurrentStr(0),
              o.getChFeatureName(0), o.getChFeatureCompesTPName(0)})
            QCOMPARE(s, u("-"));
        QVERIFY(o.getFeatureInfStrList().isEmpty());

        o.setDevType(34);
        log.take();
        // Channel 8 is the ninth. Type 34 ends at 7 and ignores the call, while type 65 with its
        // 16 channels accepts the same one further down.
        o.setChFeature(8, optionsTAV8::featureRT, 1);
        QVERIFY(log.take().isEmpty());
        QCOMPARE(o.getFeatureInfStrList().size(), 8);
        o.setDevType(65);
        log.take();
        o.setChFeature(8, optionsTAV8::featureRT, 1);
        QCOMPARE(log.take(), QStringList({"onChChange(8)"}));
        QCOMPARE(o.getChFeatureName(8), u("50M"));
        QVERIFY(o.getFeature(15));
        QVERIFY(!o.getFeature(16));
        QCOMPARE(o.getFeatureInfStrList().size(), 16);
    }

    void featureNames()
    {
        optionsTAV8 o;
        o.setDevType(34);
        // An individual characteristic is shown by the name in features[index], so a rename there
        // reaches each channel that uses it.
        o.features[5]->name = u("Эталон");
        o.setChFeature(0, optionsTAV8::featureInd, 5);
        QCOMPARE(o.getChFeatureName(0), u("Эталон"));
        o.setChFeature(0, optionsTAV8::featureTC, 9);
        QCOMPARE(o.getChFeatureName(0), u("ТПП(S)"));
        // No characteristic gives an empty name here, but no compensation below gives "-".
        o.setChFeature(0, optionsTAV8::featureNone, 0);
        QCOMPARE(o.getChFeatureName(0), QString());
        o.setChFeatureCompesTP(0, optionsTAV8::compensRT, 10);
        QCOMPARE(o.getChFeatureCompesTPName(0), u("Pt100"));
        o.setChFeatureCompesTP(0, optionsTAV8::compensInd, 5);
        QCOMPARE(o.getChFeatureCompesTPName(0), u("Эталон"));
        o.setChFeatureCompesTP(0, optionsTAV8::compensNone, 0);
        QCOMPARE(o.getChFeatureCompesTPName(0), u("-"));

        // The 4-bit index fields can carry 13 to 15, beyond the 13-entry lists.
        for (uchar index : {13, 14, 15}) {
            o.setChFeature(1, optionsTAV8::featureRT, index);
            // The setter accepts what the 4-bit field can hold, even without a list entry; the
            // name getter has to check the list size itself.
            QCOMPARE(o.getCh(1).feature, index);
            QCOMPARE(o.getChFeatureName(1), u("-"));
            o.setChFeature(1, optionsTAV8::featureTC, index);
            QCOMPARE(o.getChFeatureName(1), u("-"));
            o.setChFeatureCompesTP(1, optionsTAV8::compensTC, index);
            QCOMPARE(o.getChFeatureCompesTPName(1), u("-"));
            o.setChFeatureCompesTP(1, optionsTAV8::compensRT, index);
            QCOMPARE(o.getChFeatureCompesTPName(1), u("-"));
        }
        o.channels[2].featureType = optionsTAV8::featureRT;
        o.channels[2].feature = 200; // written directly, as a menu may
        QCOMPARE(o.getChFeatureName(2), u("-"));
        // The same index 200 is now looked up among the 16 characteristics and not in a name list,
        // and that lookup needs its own bound.
        o.channels[2].featureType = optionsTAV8::featureInd;
        QCOMPARE(o.getChFeatureName(2), u("-"));
    }

    void settersRefuseWhatTheBlockCannotHold()
    {
        optionsTAV8 o;
        o.setDevType(17);
        signalRecorder log(&o);
        o.setChCurrent(0, 3);
        QCOMPARE(o.getChCurrentStr(0), u("1.5mA"));
        // Index 3 is the last of the four currents. 4 would fit the field but not this type, and
        // 16 does not fit into 4 bits either.
        o.setChCurrent(0, 4); // type 17 has four currents
        o.setChCurrent(0, 16);
        QCOMPARE(o.getCh(0).current, quint8(3));
        o.setChResist(0, 1);
        o.setChResist(0, 2);
        QCOMPARE(o.getCh(0).resist, quint8(1));
        // The image has characteristics 0 to 15, so 16 is refused in both fields and they stay at
        // 0.
        o.setChFeature(0, optionsTAV8::featureInd, 16);
        o.setChFeatureCompesTP(0, optionsTAV8::compensInd, 16);
        QCOMPARE(o.getCh(0).feature, quint8(0));
        QCOMPARE(o.getCh(0).featureCompesTP, quint8(0));
        // Two signals for seven calls: current 3 and resistor 1 were stored, and the refused
        // values sent nothing.
        QCOMPARE(log.take(), QStringList({"onChChange(0)", "onChChange(0)"}));

        // A value beyond the list of the type can still be in the image, so the getter returns "-"
        // and does not index the list with it.
        o.channels[1].current = 5; // as decoded from a block
        QCOMPARE(o.getChCurrentStr(1), u("-"));

        QVERIFY(!o.setDevMeasTime(9));
        QVERIFY(o.setDevMeasTime(8));
        QVERIFY(!o.setDevMeasMode(3));
        QVERIFY(o.setDevMeasMode(0));
        // The value is a flag pattern and not a count: 0x10 is accepted, while 0x30 and 1 are
        // refused.
        QVERIFY(!o.setDevMeasRound(0x30));
        QVERIFY(!o.setDevMeasRound(1));
        QVERIFY(o.setDevMeasRound(0x10));
        QVERIFY(!o.setDevChRevers(1));
        QVERIFY(o.setDevChRevers(0x10));
        QVERIFY(!o.setDevCompensTP(2)); // mode 2 only above type 33
        QVERIFY(o.setDevCompensTP(1));
        // Each of the five accepted calls above changes its value and sends one signal; the
        // refused ones between them add none.
        QCOMPARE(log.take().count(u("onDevChange")), 5);
        QCOMPARE(o.measTime, uchar(8));
        QCOMPARE(o.devMeasMode, 0u);
        QCOMPARE(o.devMeasRound, 0x10u);
        QCOMPARE(o.devChRevers, 0x10u);
        QCOMPARE(o.devCompensTP, 1u);
        o.setDevType(34);
        // Type 34 is the first listed code above 33, so mode 2 becomes available here, and 3 stays
        // refused.
        QVERIFY(o.setDevCompensTP(2));
        QVERIFY(!o.setDevCompensTP(3));
    }

    // A setter announces a change once; the same value again leaves the image silent, so a
    // window listening to it is not refreshed for nothing.
    void sameValueAgainIsSilent_data()
    {
        QTest::addColumn<int>("setter");
        QTest::addColumn<QString>("signal");
        const QString dev = QStringLiteral("onDevChange");
        const QString ch = QStringLiteral("onChChange(3)");
        QTest::newRow("measuring time") << 0 << dev;
        QTest::newRow("measuring mode") << 1 << dev;
        QTest::newRow("rounding") << 2 << dev;
        QTest::newRow("cold-junction compensation") << 3 << dev;
        QTest::newRow("channel reversal") << 4 << dev;
        QTest::newRow("short circuit") << 5 << dev;
        QTest::newRow("channel on/off") << 6 << ch;
        QTest::newRow("channel current") << 7 << ch;
        QTest::newRow("channel resistor") << 8 << ch;
        QTest::newRow("channel custom unit") << 9 << ch;
    }

    void sameValueAgainIsSilent()
    {
        QFETCH(int, setter);
        QFETCH(QString, signal);
        optionsTAV8 o;
        // Type 65 allows compensation mode 2, has a channel 3 and lets the short circuit be
        // switched, so one image serves all ten cases.
        o.setDevType(65);
        // The value opposite to the present one is chosen, because the first call must be a real
        // change for its signal to appear.
        const auto shorted = o.devZakorotka == optionsTAV8::zakorotkaOn ? optionsTAV8::zakorotkaOff
                                                                        : optionsTAV8::zakorotkaOn;
        // Runs the chosen setter and tells whether the value is now in place. Setters without a
        // result are judged by reading the field back. A new case needs a value that differs from
        // the default, or the first call would already be silent.
        const auto set = [&]() -> bool {
            switch (setter) {
            case 0:
                return o.setDevMeasTime(5);
            case 1:
                return o.setDevMeasMode(1);
            case 2:
                // Rounding starts at 0x20, so 0x00 is a change.
                return o.setDevMeasRound(0x00);
            case 3:
                return o.setDevCompensTP(2);
            case 4:
                return o.setDevChRevers(0x10);
            case 5:
                o.setDevZakorotka(shorted);
                return o.devZakorotka == uint(shorted);
            case 6:
                o.setChOnOff(3, optionsTAV8::chOff);
                return o.getCh(3).onOff == optionsTAV8::chOff;
            case 7:
                o.setChCurrent(3, 1);
                return o.getCh(3).current == 1;
            case 8:
                o.setChResist(3, 1);
                return o.getCh(3).resist == 1;
            default:
                // The spaces are trimmed before the comparison; otherwise the second call would
                // find " мкВ " different from the stored "мкВ" and signal again.
                o.setChDimCust(3, QStringLiteral(" мкВ "));
                return o.getChDimCust(3) == u("мкВ");
            }
        };
        // The recorder is created after setDevType, so the signals of the type change are not in
        // its log.
        signalRecorder log(&o);
        QVERIFY(set());
        QCOMPARE(log.take(), QStringList({signal}));
        QVERIFY(set());
        QVERIFY(log.take().isEmpty());
    }

    // A characteristic is edited through its own object and not through a setter of the image. The
    // image has to pass the change on as onDevChange, or its listeners would keep showing the old
    // one.
    void characteristicChangeRefreshesImage()
    {
        optionsTAV8 o;
        signalRecorder log(&o);
        // Ten values are needed: with another count setFeature would still return true but store
        // nothing, and no signal would follow.
        QVERIFY(o.features[3]->setFeature(featureTAV8::featurePolynom, "x",
                                          repeated(10, QStringLiteral("1"))));
        QCOMPARE(log.take(), QStringList({"onDevChange"}));
    }
};

QTEST_GUILESS_MAIN(tst_optionsTAV8)
#include "tst_optionstav8.moc"
