// The type S table from the fixed points: worked results, range bounds, ties between keys, every
// contribution against a generator of its own, and the standard's type S reference function.

#include "tpreper.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <limits>

using Table = std::map<unsigned short, float>;
// Lets a Table be a column of test data and be fetched by QFETCH. The alias is needed as well: the
// comma inside the std::map type would split the macro's argument in two.
Q_DECLARE_METATYPE(Table)

namespace {

// In rising order, the order in which a std::map walks its keys, so expected() and texts() can be
// compared entry by entry.
const QStringList kTemps = {"300", "400", "500",  "600",  "700",
                            "800", "900", "1000", "1100", "1200"};

// The result as "T:E" texts with four decimals, the way the fixed-point dialog writes it.
QStringList texts(const Table &table)
{
    // The map yields its entries by rising temperature. An extra entry, such as a former one that
    // wasn't removed, lengthens the list and fails the comparison.
    QStringList out;
    for (const auto &e : table)
        out << QString::number(e.first) + ':' + QString::number(double(e.second), 'f', 4);
    return out;
}

// Joins the n-th EMF with the n-th temperature, so the argument needs ten texts in the order of
// kTemps.
QStringList expected(const QStringList &emfs)
{
    QStringList out;
    for (int i = 0; i < kTemps.size(); ++i)
        out << kTemps.at(i) + ':' + emfs.at(i);
    return out;
}

// Takes the table by value and returns it after the call, so a caller can compare the result with
// its own untouched copy, which is how refusals are checked.
Table run(float zinc, float aluminium, float copper, Table table = Table())
{
    const float emf[3] = {zinc, aluminium, copper};
    tpReper::getEDSTable(emf, table);
    return table;
}

// A contribution in units of 0.0001 mV, rounded exactly in integers: key (µV) times the Lagrange
// basis polynomial of its point over the fixed points given in m°C.
long long ruleContribution(int point, long long keyUv, long long tempC)
{
    // Points are numbered zinc 0, aluminium 1, copper 2, as in the tables under test.
    const long long fixedMilli[3] = {419527, 660323, 1084620};
    // 1 µV is ten units of 0.0001 mV. The temperature differences are in the same unit above and
    // below the line and cancel out. The largest product, for copper at 1200 °C, is about 4.5e16,
    // so even its double fits in 64 bits.
    long long num = keyUv * 10;
    long long den = 1;
    for (int other = 0; other < 3; ++other) {
        if (other == point)
            continue;
        num *= tempC * 1000 - fixedMilli[other];
        den *= fixedMilli[point] - fixedMilli[other];
    }
    // For aluminium one difference is positive and the other negative, which makes the denominator
    // negative. The rounding below needs it positive.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Rounds to the nearest step, halves away from zero, without a floating-point operation. Zinc
    // at 3437 µV and 300 °C gives 34370 * 282716632260 / 160151734028 = 60673.53, so 60674, which
    // is the 6.0674 in tellingRows_data.
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// Goes through decimal text so that strtof picks the float closest to the decimal value, as for a
// literal in source code. The sign is printed apart because the whole part may be zero: -3275
// gives "-0.3275", while -3275 / 10000 alone would lose the minus.
float nearestFloat(long long tenThousandths)
{
    const QString text =
        QString::asprintf("%s%lld.%04lld", tenThousandths < 0 ? "-" : "",
                          std::llabs(tenThousandths) / 10000, std::llabs(tenThousandths) % 10000);
    return std::strtof(text.toLatin1().constData(), nullptr);
}

// 3437 becomes "3.437" and then the closest float. The maps are searched by exact float key, so a
// key computed in another way could differ in the last bit and not be found.
float keyFloat(int keyUv)
{
    const QString text = QString::asprintf("%d.%03d", keyUv / 1000, keyUv % 1000);
    return std::strtof(text.toLatin1().constData(), nullptr);
}

// IEC 60584-1 type S reference function, E in mV; coefficients of the two ranges up to 1664.5 °C.
double typeSReference(double t)
{
    static const double low[] = {0.0,
                                 5.40313308631e-3,
                                 1.25934289740e-5,
                                 -2.32477968689e-8,
                                 3.22028823036e-11,
                                 -3.31465196389e-14,
                                 2.55744251786e-17,
                                 -1.25068871393e-20,
                                 2.71443176145e-24};
    static const double high[] = {1.32900444085, 3.34509311344e-3, 6.54805192818e-6,
                                  -1.64856259209e-9, 1.29989605174e-14};
    // The ranges meet at 1064.18 °C. Of the fixed points, zinc and aluminium use the lower one and
    // copper, at 1084.62 °C, the upper one, so the checks reach both sets of coefficients.
    const double *c = t <= 1064.18 ? low : high;
    const int n = t <= 1064.18 ? 9 : 5;
    double e = 0;
    // Horner's scheme from the highest power down, which avoids computing t to the eighth power by
    // itself.
    for (int i = n - 1; i >= 0; --i)
        e = e * t + c[i];
    return e;
}

} // namespace

class tst_tpReper : public QObject
{
    Q_OBJECT

private slots:
    void results_data();
    void results();
    void contributionsFollowTheRule();
    void tellingRows_data();
    void tellingRows();
    void followsTheReferenceFunction();
};

void tst_tpReper::results_data()
{
    QTest::addColumn<float>("zinc");
    QTest::addColumn<float>("aluminium");
    QTest::addColumn<float>("copper");
    QTest::addColumn<Table>("before");
    QTest::addColumn<QStringList>("result"); // empty: the table stays as it was

    const Table empty;
    // One entry lies at a temperature the result doesn't have and one at a temperature it does. A
    // successful run has to remove the first and replace the second; a refused run has to keep
    // both.
    const Table held = {{5, 1.5f}, {300, 9.0f}};
    const QStringList worked = expected({"2.3199", "3.2596", "4.2322", "5.2376", "6.2758", "7.3469",
                                         "8.4508", "9.5874", "10.7569", "11.9513"});
    const QStringList lowest = expected({"2.3138", "3.2503", "4.2196", "5.2217", "6.2565", "7.3241",
                                         "8.4245", "9.5575", "10.7234", "11.9140"});
    const QStringList highest = expected({"2.3322", "3.2725", "4.2462", "5.2534", "6.2939",
                                          "7.3677", "8.4750", "9.6157", "10.7898", "11.9893"});
    const QStringList heldEntry = expected({"2.3226", "3.2600", "4.2308", "5.2350", "6.2726",
                                            "7.3437", "8.4482", "9.5860", "10.7572", "11.9540"});
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // At 300 °C the three contributions are 6.0850 from zinc, -5.3790 from aluminium and 1.6139
    // from copper, which add up to the expected 2.3199.
    QTest::newRow("fixed points") << 3.447f << 5.860f << 10.575f << empty << worked;
    QTest::newRow("replaces former entries") << 3.447f << 5.860f << 10.575f << held << worked;
    // Uses the aluminium key 5.857, whose entry at 900 °C is among the values that
    // contributionsFollowTheRule lists apart from the rule.
    QTest::newRow("held aluminium entry") << 3.447f << 5.857f << 10.575f << empty << heldEntry;
    QTest::newRow("lowest keys") << 3.437f << 5.842f << 10.542f << empty << lowest;
    QTest::newRow("highest keys") << 3.460f << 5.877f << 10.607f << empty << highest;
    // 3.4369 is just 0.0001 under the lowest key and is still refused, so the range is tested on
    // the value as given and not after rounding to a key.
    QTest::newRow("zinc below") << 3.4369f << 5.860f << 10.575f << empty << QStringList();
    QTest::newRow("zinc below keeps") << 3.4369f << 5.860f << 10.575f << held << QStringList();
    QTest::newRow("copper above") << 3.447f << 5.860f << 10.6071f << held << QStringList();
    QTest::newRow("aluminium above") << 3.447f << 5.878f << 10.575f << held << QStringList();
    // NaN compares false with everything, so a test for "below or above the range" wouldn't catch
    // it. Each of the three inputs gets a row of its own.
    QTest::newRow("zinc NaN") << nan << 5.860f << 10.575f << held << QStringList();
    QTest::newRow("aluminium NaN") << 3.447f << nan << 10.575f << empty << QStringList();
    QTest::newRow("copper NaN") << 3.447f << 5.860f << nan << held << QStringList();
    QTest::newRow("zero") << 0.0f << 0.0f << 0.0f << held << QStringList();
    // Ties and near-ties between neighbouring keys, decided in float arithmetic.
    QTest::newRow("tie 3.4375 -> 3.437")
        << 3.4375f << 5.860f << 10.575f << empty << texts(run(3.437f, 5.860f, 10.575f));
    QTest::newRow("tie 3.4595 -> 3.460")
        << 3.4595f << 5.860f << 10.575f << empty << texts(run(3.460f, 5.860f, 10.575f));
    QTest::newRow("5.8425 -> 5.843")
        << 3.447f << 5.8425f << 10.575f << empty << texts(run(3.447f, 5.843f, 10.575f));
    // Lies inside the range but between two keys; the nearer one, 10.575, gives the same table as
    // the worked row.
    QTest::newRow("off grid 10.5754 -> 10.575") << 3.447f << 5.860f << 10.5754f << empty << worked;
}

void tst_tpReper::results()
{
    QFETCH(float, zinc);
    QFETCH(float, aluminium);
    QFETCH(float, copper);
    QFETCH(Table, before);
    QFETCH(QStringList, result);

    const Table after = run(zinc, aluminium, copper, before);
    // No expected texts means a refusal, and then the table must equal its former state, whether
    // that was empty or held entries.
    if (result.isEmpty()) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(texts(after), result);
}

void tst_tpReper::contributionsFollowTheRule()
{
    // A cell whose expected value is given here in place of the rule's, in units of 0.0001 mV:
    // 43117 stands for 4.3117 mV. The loop below uses it when point, key and temperature all
    // match.
    struct Held
    {
        int point;
        int keyUv;
        int temp;
        long long value;
    };
    const QVector<Held> held = {{1, 5857, 900, 50852},    {2, 10566, 900, 43117},
                                {2, 10568, 1200, 157736}, {2, 10572, 1100, 112085},
                                {2, 10595, 800, 19952},   {2, 10595, 1200, 158139},
                                {2, 10600, 300, 16177}};
    // Both ends belong to the range, in steps of 1 µV: 3460 - 3437 + 1 = 24 keys, and likewise 36
    // and 66. Comparing the map's size with this count rules out extra keys, which the lookups
    // alone wouldn't notice.
    const int ranges[3][2] = {{3437, 3460}, {5842, 5877}, {10542, 10607}};
    const int keyCounts[3] = {24, 36, 66};

    int checked = 0;
    for (int p = 0; p < 3; ++p) {
        const tpReper::Contributions &table = tpReper::contributionTable(tpReper::Point(p));
        QCOMPARE(int(table.size()), keyCounts[p]);
        for (int uv = ranges[p][0]; uv <= ranges[p][1]; ++uv) {
            const auto row = table.find(keyFloat(uv));
            QVERIFY2(row != table.end(), qPrintable(QString("key %1 uV").arg(uv)));
            QCOMPARE(int(row->second.size()), 10);
            for (int t = 300; t <= 1200; t += 100) {
                long long want = ruleContribution(p, uv, t);
                for (const Held &h : held) {
                    if (h.point == p && h.keyUv == uv && h.temp == t)
                        want = h.value;
                }
                const auto cell = row->second.find(static_cast<unsigned short>(t));
                QVERIFY(cell != row->second.end());
                // Compares with == because QCOMPARE lets floats differ slightly, while the stored
                // value has to be the closest float itself.
                QVERIFY2(cell->second == nearestFloat(want),
                         qPrintable(QString("point %1 key %2 uV at %3: %4, want %5")
                                        .arg(p)
                                        .arg(uv)
                                        .arg(t)
                                        .arg(double(cell->second), 0, 'f', 6)
                                        .arg(want)));
                ++checked;
            }
        }
    }
    // (24 + 36 + 66) keys times 10 temperatures. This catches a change to the loops or ranges that
    // would leave cells unchecked.
    QCOMPARE(checked, 1260);
    // The one entry that a float key would move by a step.
    QCOMPARE(tpReper::contributionTable(tpReper::Copper).at(keyFloat(10567)).at(1100),
             nearestFloat(112032));
}

void tst_tpReper::tellingRows_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("keyUv");
    QTest::addColumn<QStringList>("row");
    // Zinc's share is zero at the other two fixed points and changes sign there: 0.6274 at 600 and
    // -0.3275 at 700 lie on either side of 660.323 °C, -0.6169 at 1000 and 0.1451 at 1100 on
    // either side of 1084.62 °C.
    QTest::newRow("zinc 3.437") << 0 << 3437
                                << QStringList{"6.0674",  "3.8248",  "2.0115",  "0.6274", "-0.3275",
                                               "-0.8532", "-0.9496", "-0.6169", "0.1451", "1.3363"};
    QTest::newRow("zinc 3.460") << 0 << 3460
                                << QStringList{"6.1080",  "3.8504",  "2.0249",  "0.6316", "-0.3297",
                                               "-0.8589", "-0.9560", "-0.6210", "0.1461", "1.3453"};
    QTest::newRow("aluminium 5.860")
        << 1 << 5860 << QStringList{"-5.3790", "-0.7668", "2.6984", "5.0164",  "6.1873",
                                    "6.2111",  "5.0878",  "2.8173", "-0.6003", "-5.1650"};
    QTest::newRow("copper 10.542")
        << 2 << 10542 << QStringList{"1.6089", "0.1899", "-0.4820", "-0.4067", "0.4157",
                                     "1.9853", "4.3020", "7.3658",  "11.1767", "15.7348"};
    QTest::newRow("copper 10.607")
        << 2 << 10607 << QStringList{"1.6188", "0.1911", "-0.4849", "-0.4092", "0.4183",
                                     "1.9975", "4.3285", "7.4112",  "11.2457", "15.8319"};
}

// These rows are written out as plain numbers, so they still hold if the generator above and the
// tables were wrong in the same way.
void tst_tpReper::tellingRows()
{
    QFETCH(int, point);
    QFETCH(int, keyUv);
    QFETCH(QStringList, row);
    const auto &cells = tpReper::contributionTable(tpReper::Point(point)).at(keyFloat(keyUv));
    QStringList got;
    for (const auto &c : cells)
        got << QString::number(double(c.second), 'f', 4);
    QCOMPARE(got, row);
}

void tst_tpReper::followsTheReferenceFunction()
{
    // A thermocouple that shows the reference EMFs at the fixed points gets a table within 5 µV
    // of the reference function everywhere.
    const Table table = run(3.447f, 5.860f, 10.575f);
    QCOMPARE(int(table.size()), 10);
    for (const auto &e : table) {
        // The EMFs are in mV, so the difference is multiplied by 1000 for the bound in µV.
        const double deviationUv = (double(e.second) - typeSReference(e.first)) * 1000.0;
        QVERIFY2(std::fabs(deviationUv) <= 5.0,
                 qPrintable(QString("%1 °C: %2 uV").arg(e.first).arg(deviationUv)));
    }
    // The reference function itself at the fixed points, to 1 µV.
    QVERIFY(std::fabs(typeSReference(419.527) - 3.447) < 1e-3);
    QVERIFY(std::fabs(typeSReference(660.323) - 5.860) < 1e-3);
    QVERIFY(std::fabs(typeSReference(1084.62) - 10.575) < 1e-3);
}

QTEST_GUILESS_MAIN(tst_tpReper)
#include "tst_tpreper.moc"
