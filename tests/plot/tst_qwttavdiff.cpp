// Difference channels (rebuild and live pairing), value readouts and clearing.

#include "qwttav.h"
#include "qwttavseriesdata.h"
#include "signalrecorder.h"

#include <QtTest>
#include <qwt_plot_curve.h>

#include <cmath>

namespace {

const QString kUnit = QStringLiteral("°C");

// Copies entry by entry in index order, so a whole series can be compared with a literal list in
// one QCOMPARE. An empty series gives an empty vector, which the row without any pairs relies on.
QVector<double> toVector(const tavSeries<double> &s)
{
    QVector<double> out;
    for (int i = 0; i < s.size(); ++i)
        out << s.at(i);
    return out;
}

// One reading in arrival order: own is the difference channel (instrument 0 channel 1), else
// the reference.
struct Arrival
{
    bool own;
    double value;
    double time;
};
using Arrivals = QVector<Arrival>;

// Reference values tell their time: 100 + 10 * t.
double refValue(double t)
{
    // The own readings in rebuildPairs are 0, so a difference names the reference point it was
    // made with: -105 can only come from the point at 0.5, as 100 + 10 * 0.5 = 105.
    return 100.0 + 10.0 * t;
}

} // namespace

// QTest::addColumn and QFETCH carry values by metatype. The macro specialises a global Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Arrivals)

class tst_QwtTAVDiff : public QObject
{
    Q_OBJECT

private slots:
    void rebuildPairs_data();
    void rebuildPairs();
    void rebuildAverages();
    void changedReferenceRebuilds();
    void invalidReferenceKeepsTheOldOne();
    void livePointsWithoutUsableReference();
    void arrivalOrders_data();
    void arrivalOrders();
    void curvesFollowTheReference();
    void removedReferenceInstrument();
    void readouts();
    void clearKeepsReferencesAndCapacity();
    void longSeriesAveragesStayExact();
};

// Qt Test runs this before rebuildPairs and then calls that slot once per row. The expected lists
// fit one rule: the first own point takes the earliest reference point not later than itself, and
// a later own point takes the earliest unused one between the previous own point and itself, both
// ends included. An own point that finds none gets no difference.
void tst_QwtTAVDiff::rebuildPairs_data()
{
    QTest::addColumn<QVector<double>>("ownTimes");
    QTest::addColumn<QVector<double>>("refTimes");
    QTest::addColumn<QVector<double>>("diffTimes");
    QTest::addColumn<QVector<double>>("pairedRefTimes");

    // Own 0 uses up reference 0, so own 1 takes 0.5. Own 2 looks from 1 to 2 and takes 1, which is
    // still unused; own 3 takes 2 in the same way.
    QTest::newRow("reference twice as fast: earliest in the interval")
        << QVector<double>{0, 1, 2, 3} << QVector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3}
        << QVector<double>{0, 1, 2, 3} << QVector<double>{0, 0.5, 1, 2};
    // Own 1 finds only reference 0 at or before it, already used, and makes no difference; own 2
    // takes 2, and so on.
    QTest::newRow("reference half as fast: every second point")
        << QVector<double>{0, 1, 2, 3, 4, 5, 6} << QVector<double>{0, 2, 4, 6}
        << QVector<double>{0, 2, 4, 6} << QVector<double>{0, 2, 4, 6};
    // Nothing of the reference lies at or before own 0, so the first difference belongs to own 1.
    QTest::newRow("own first point before the reference's")
        << QVector<double>{0, 1, 2} << QVector<double>{0.5, 1.5} << QVector<double>{1, 2}
        << QVector<double>{0.5, 1.5};
    QTest::newRow("reference far ahead") << QVector<double>{0, 1, 2} << QVector<double>{10, 11}
                                         << QVector<double>{} << QVector<double>{};
    // Own 5 has no predecessor to limit it and takes 0. Own 6 looks back only as far as 5 and
    // takes 5.5, passing over 1 to 4. Own 7 gets nothing, as 9 is later.
    QTest::newRow("burst of old reference points")
        << QVector<double>{5, 6, 7} << QVector<double>{0, 1, 2, 3, 4, 5.5, 9}
        << QVector<double>{5, 6} << QVector<double>{0, 5.5};
}

void tst_QwtTAVDiff::rebuildPairs()
{
    QFETCH(QVector<double>, ownTimes);
    QFETCH(QVector<double>, refTimes);
    QFETCH(QVector<double>, diffTimes);
    QFETCH(QVector<double>, pairedRefTimes);

    QwtTAV plot;
    // The order of these calls sets the indexes used below: instrument 0 has two channels and
    // holds the difference channel, instrument 1 has the reference.
    plot.addDev(2);
    plot.addDev(1);
    for (double t : refTimes)
        plot.addPoint(refValue(t), t, kUnit, 1, 0);
    for (double t : ownTimes)
        plot.addPoint(0.0, t, kUnit, 0, 1);

    // The arguments are reference channel, reference instrument, target instrument, target
    // channel. The call comes after the points, so the pairs are made from the stored series and
    // not as the readings arrive.
    plot.setChDiff(0, 1, 0, 1);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);
    QCOMPARE(toVector(c.diffTimes), diffTimes);
    QVector<double> expected;
    for (double u : pairedRefTimes)
        expected << -refValue(u);
    QCOMPARE(toVector(c.diffValues), expected);
    // The last argument chooses the series that is counted, true for differences and false for raw
    // points. With the reference half as fast these are 4 and 7.
    QCOMPARE(plot.getChMeasCount(0, 1, true), diffTimes.size());
    QCOMPARE(plot.getChMeasCount(0, 1, false), ownTimes.size());
}

void tst_QwtTAVDiff::rebuildAverages()
{
    QwtTAV plot;
    plot.addDev(2);
    for (int i = 0; i < 12; ++i) {
        plot.addPoint(0.0, i, kUnit, 0, 0);
        plot.addPoint(i + 1.0, i, kUnit, 0, 1); // differences 1, 2, ..., 12
    }
    plot.setChDiff(0, 0, 0, 1);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);
    QCOMPARE(c.diffAver.size(), 12);
    // Index 9 is the first with a full window: 1 to 10 average 5.5. Index 10 drops the 1 and
    // averages 2 to 11.
    QCOMPARE(c.diffAver.at(9), 5.5);
    QCOMPARE(c.diffAver.at(10), 6.5); // the eleventh: mean of the last ten
    QCOMPARE(c.diffAver.at(11), 7.5);

    // Later points extend the series one by one the same way.
    plot.addPoint(0.0, 12, kUnit, 0, 0);
    // The window is now 4 to 13 with mean 8.5. The rebuild must therefore leave the running sum in
    // a state that a live point can carry on from.
    plot.addPoint(13.0, 12, kUnit, 0, 1);
    QCOMPARE(c.diffValues.last(), 13.0);
    QCOMPARE(c.diffAver.last(), 8.5);
}

void tst_QwtTAVDiff::changedReferenceRebuilds()
{
    QwtTAV plot;
    plot.addDev(3);
    // Three constant levels give each setting its own result: 50 - 10 = 40, 50 - 30 = 20, and 50
    // without a reference.
    for (int i = 0; i < 5; ++i) {
        plot.addPoint(10.0, i, kUnit, 0, 0);
        plot.addPoint(30.0, i, kUnit, 0, 1);
        plot.addPoint(50.0, i, kUnit, 0, 2);
    }
    plot.setChDiff(0, 0, 0, 2);
    QCOMPARE(plot.getChMeas(0, 2), 40.0);
    plot.setChDiff(1, 0, 0, 2);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(2);
    // Five values and no 40 among them: the new reference replaces the old differences and does
    // not append to them.
    QCOMPARE(toVector(c.diffValues), (QVector<double>{20, 20, 20, 20, 20}));
    QCOMPARE(c.diffAver.last(), 20.0);
    QCOMPARE(plot.getChMeas(0, 2), 20.0);

    uchar refCh = 0;
    int refDev = 0;
    plot.getChDiff(&refCh, &refDev, 0, 2);
    QCOMPARE(refCh, uchar(1));
    QCOMPARE(refDev, 0);

    // Channel 255 with instrument -1 means no reference. The readout then returns to the raw
    // value.
    plot.setChDiff(255, -1, 0, 2);
    QCOMPARE(plot.getChMeas(0, 2), 50.0);
    plot.getChDiff(&refCh, &refDev, 0, 2);
    QCOMPARE(refCh, uchar(255));
    QCOMPARE(refDev, -1);
}

void tst_QwtTAVDiff::invalidReferenceKeepsTheOldOne()
{
    QwtTAV plot;
    plot.addDev(2);
    plot.addDev(4);
    plot.setChDiff(0, 0, 0, 1);
    plot.setChDiff(4, 1, 0, 1);  // channel index equal to the count
    plot.setChDiff(0, 7, 0, 1);  // no such instrument
    plot.setChDiff(0, 1, -1, 1); // the target is never resolved
    uchar refCh = 0;
    int refDev = 0;
    plot.getChDiff(&refCh, &refDev, 0, 1);
    QCOMPARE(refCh, uchar(0));
    QCOMPARE(refDev, 0);
    plot.getChDiff(&refCh, &refDev, -1, 1);
    // Both variables still held 0 from the query before, so 255 and -1 show that a query for an
    // unknown target writes its outputs.
    QCOMPARE(refCh, uchar(255));
    QCOMPARE(refDev, -1);
}

void tst_QwtTAVDiff::livePointsWithoutUsableReference()
{
    QwtTAV plot;
    plot.addDev(2);
    // The reference is set before any point exists, so the differences below are made one at a
    // time inside addPoint.
    plot.setChDiff(0, 0, 0, 1);
    signalRecorder s(&plot);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);

    // No reference point at all: accepted without a difference point.
    QVERIFY(plot.addPoint(5.0, 0.0, kUnit, 0, 1));
    QCOMPARE(s.of({"onAddPoint", "onErrorAddPoint"}), QStringList{"onAddPoint(0,1)"});
    QCOMPARE(c.diffValues.size(), 0);

    plot.addPoint(1.0, 1.0, kUnit, 0, 0);
    QVERIFY(plot.addPoint(5.0, 1.5, kUnit, 0, 1));
    // 5 - 1 = 4, stamped with the time of the own reading and not with that of the reference.
    QCOMPARE(c.diffValues.last(), 4.0);
    QCOMPARE(c.diffTimes.last(), 1.5);

    // Nothing new from the reference since the last difference: no fault, the raw point is
    // kept and the last difference stays the channel's value.
    s.log.clear();
    QVERIFY(plot.addPoint(7.0, 2.5, kUnit, 0, 1));
    QCOMPARE(s.of({"onAddPoint", "onErrorAddPoint"}), QStringList{"onAddPoint(0,1)"});
    QCOMPARE(c.values.size(), 3);
    QCOMPARE(c.aver.size(), 3);
    QCOMPARE(c.diffValues.size(), 1);
    QVERIFY(!c.error);
    // The newest raw value is 7, yet the text stays at the last difference, made at 1.5.
    QCOMPARE(plot.getChMeasStr(0, 1, 2), QStringLiteral("4.00"));

    // The reference in error refuses the point as well.
    plot.addPoint(1.0, 3.0, kUnit, 0, 0);
    // -1300 is no reading: it sets the reference's error flag and adds no point.
    plot.addPoint(-1300.0, 3.2, kUnit, 0, 0);
    // A false result does not mean that the raw reading is lost: in arrivalOrders the row with the
    // reference in error counts such a reading among the stored values.
    QVERIFY(!plot.addPoint(7.0, 3.5, kUnit, 0, 1));
    QCOMPARE(c.diffValues.size(), 1);

    // The difference takes the reference's newest raw value.
    plot.addPoint(2.0, 4.0, kUnit, 0, 0);
    QVERIFY(plot.addPoint(7.0, 4.5, kUnit, 0, 1));
    // Two reference points are unused here, 1.0 at 3.0 and 2.0 at 4.0. The result 7 - 2 = 5 shows
    // that the newest counts; the earliest would give 6. Live pairing thus differs from the
    // rebuild, which takes the earliest.
    QCOMPARE(c.diffValues.last(), 5.0);
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("5.00"));
    QCOMPARE(plot.getChMeasStr(0, 1, -1, false), QStringLiteral("7.00"));
}

void tst_QwtTAVDiff::arrivalOrders_data()
{
    QTest::addColumn<int>("refDev"); // the reference is channel 0 of this instrument
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<QVector<double>>("diffTimes");
    QTest::addColumn<QVector<double>>("diffValues");
    QTest::addColumn<QStringList>("shown"); // the channel's text after each own reading
    QTest::addColumn<int>("errors");        // error signals of the difference channel

    QTest::newRow("reference before the channel")
        << 0 << Arrivals{{false, 1, 1.0}, {true, 5, 1.001}, {false, 2, 2.0}, {true, 7, 2.001}}
        << QVector<double>{1.001, 2.001} << QVector<double>{4, 5} << QStringList{"4.00", "5.00"}
        << 0;
    // The first own reading has no partner and shows dashes. The second, 7, pairs with the 1 that
    // came after the first, giving 6; the third gives 9 - 2 = 7. Each difference therefore uses
    // the reference of the cycle before.
    QTest::newRow("reference after the channel")
        << 0
        << Arrivals{{true, 5, 1.0},
                    {false, 1, 1.001},
                    {true, 7, 2.0},
                    {false, 2, 2.001},
                    {true, 9, 3.0}}
        << QVector<double>{2, 3} << QVector<double>{6, 7} << QStringList{"--", "6.00", "7.00"} << 0;
    // One burst per cycle: both channels carry the same time, in either order.
    QTest::newRow("same millisecond, channel first")
        << 0 << Arrivals{{true, 5, 1.0}, {false, 1, 1.0}, {true, 7, 2.0}, {false, 2, 2.0},
                         {true, 9, 3.0}, {false, 3, 3.0}, {true, 11, 4.0}}
        << QVector<double>{2, 3, 4} << QVector<double>{6, 7, 8}
        << QStringList{"--", "6.00", "7.00", "8.00"} << 0;
    // With the reference first, a reading meets its partner of the same cycle: 5 - 1 = 4 already
    // at time 1. Arrival order decides the pair, as the times are equal in both rows.
    QTest::newRow("same millisecond, reference first")
        << 0 << Arrivals{{false, 1, 1.0}, {true, 5, 1.0},  {false, 2, 2.0},
                         {true, 7, 2.0},  {false, 3, 3.0}, {true, 9, 3.0}}
        << QVector<double>{1, 2, 3} << QVector<double>{4, 5, 6}
        << QStringList{"4.00", "5.00", "6.00"} << 0;
    // The own reading at 2.5 meets a reference in error: no difference, dashes as text and one
    // error signal. The good reference at 3.0 ends that state, and 9 - 2 = 7 follows.
    QTest::newRow("reference in error")
        << 0 << Arrivals{{false, 1, 1.0}, {true, 5, 1.5},  {false, -1300, 2.0},
                         {true, 6, 2.5},  {false, 2, 3.0}, {true, 9, 3.5}}
        << QVector<double>{1.5, 3.5} << QVector<double>{4, 7} << QStringList{"4.00", "--", "7.00"}
        << 1;
    // Own 6 and own 8 find nothing new from the reference, so the text repeats 4.00 and 5.00 while
    // no difference is added and no error is raised.
    QTest::newRow("reference on another instrument at half the rate")
        << 1 << Arrivals{{false, 1, 0.1}, {true, 5, 1}, {true, 6, 2},    {false, 2, 2.1},
                         {true, 7, 3},    {true, 8, 4}, {false, 3, 4.1}, {true, 9, 5}}
        << QVector<double>{1, 3, 5} << QVector<double>{4, 5, 6}
        << QStringList{"4.00", "4.00", "5.00", "5.00", "6.00"} << 0;
}

void tst_QwtTAVDiff::arrivalOrders()
{
    QFETCH(int, refDev);
    QFETCH(Arrivals, arrivals);
    QFETCH(QVector<double>, diffTimes);
    QFETCH(QVector<double>, diffValues);
    QFETCH(QStringList, shown);
    QFETCH(int, errors);

    QwtTAV plot;
    plot.addDev(2);
    plot.addDev(1);
    plot.setChDiff(0, refDev, 0, 1);
    signalRecorder s(&plot);
    QStringList texts;
    for (const Arrival &a : arrivals) {
        if (a.own) {
            plot.addPoint(a.value, a.time, kUnit, 0, 1);
            // Read inside the loop because the text after a reading without a partner is part of
            // what is expected and would be gone after the next one.
            texts << plot.getChMeasStr(0, 1, 2);
        } else {
            plot.addPoint(a.value, a.time, kUnit, refDev, 0);
        }
    }
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);
    QCOMPARE(toVector(c.diffTimes), diffTimes);
    QCOMPARE(toVector(c.diffValues), diffValues);
    QCOMPARE(texts, shown);
    // Only signals for channel 1 count. In the error row the reference's own refused reading
    // raises one for channel 0 as well.
    QCOMPARE(s.of("onErrorAddPoint").count(QStringLiteral("onErrorAddPoint(0,1)")), errors);
    // Every own reading is stored, whether or not it made a difference point.
    int own = 0;
    for (const Arrival &a : arrivals)
        own += a.own ? 1 : 0;
    QCOMPARE(c.values.size(), own);
}

void tst_QwtTAVDiff::curvesFollowTheReference()
{
    QwtTAV plot;
    plot.addDev(2);
    for (int i = 0; i < 4; ++i) {
        plot.addPoint(1.0, i, kUnit, 0, 0);
        plot.addPoint(3.0, i + 0.5, kUnit, 0, 1);
    }
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);
    // Fetches the data object anew at each call, so an object exchanged by setChDiff is seen and
    // no old pointer is kept.
    const auto data = [&c] { return dynamic_cast<const QwtTAVSeriesData *>(c.curve->data()); };
    QVERIFY(data()->reads(c.times, c.values));
    plot.setChDiff(0, 0, 0, 1);
    QVERIFY(data()->reads(c.diffTimes, c.diffValues));
    // The first own point is 3.0 at 0.5 and its reference is 1.0 at 0, hence 2.0 at 0.5.
    QCOMPARE(c.curve->sample(0), QPointF(0.5, 2.0));
    QVERIFY(dynamic_cast<const QwtTAVSeriesData *>(c.curveAver->data())
                ->reads(c.diffTimes, c.diffAver));
    plot.setChDiff(255, -1, 0, 1);
    QVERIFY(data()->reads(c.times, c.values));
}

void tst_QwtTAVDiff::removedReferenceInstrument()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.addDev(1);
    plot.addPoint(1.0, 0.0, kUnit, 1, 0);
    plot.addPoint(4.0, 0.5, kUnit, 0, 0);
    plot.setChDiff(0, 1, 0, 0);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(0);
    QCOMPARE(c.diffValues.size(), 1);

    plot.rmDev(1);
    uchar refCh = 0;
    int refDev = 0;
    plot.getChDiff(&refCh, &refDev, 0, 0);
    // Removing the instrument also drops the link to it, so later readings are not paired with an
    // index that no longer exists.
    QCOMPARE(refDev, -1);
    // The curves return to the raw series with the next point.
    QVERIFY(plot.addPoint(6.0, 1.0, kUnit, 0, 0));
    QVERIFY(dynamic_cast<const QwtTAVSeriesData *>(c.curve->data())->reads(c.times, c.values));
    QCOMPARE(plot.getChMeas(0, 0), 6.0);
}

void tst_QwtTAVDiff::readouts()
{
    QwtTAV plot;
    plot.addDev(2);
    QCOMPARE(plot.getChAverStr(0, 1), QStringLiteral("--")); // error until the first point
    // A channel without points gives an empty time text, whereas value and average give dashes.
    QCOMPARE(plot.getChTimeStr(0, 1, -1), QString());
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("--"));

    plot.addPoint(1.23456, 1234567.6, kUnit, 0, 1);
    QCOMPARE(plot.getChTimeStr(0, 1, -1), QStringLiteral("1.23457e+06"));
    // Index 7 lies beyond the single stored point and gives the same text as -1, the newest point.
    QCOMPARE(plot.getChTimeStr(0, 1, 7), QStringLiteral("1.23457e+06"));
    // Two decimals are the least shown here: asking for 0 or 1 still gives 1.23, while 4 is
    // honoured and rounds to 1.2346.
    QCOMPARE(plot.getChMeasStr(0, 1, 0, true), QStringLiteral("1.23"));
    QCOMPARE(plot.getChMeasStr(0, 1, 1, true), QStringLiteral("1.23"));
    QCOMPARE(plot.getChMeasStr(0, 1, 4, true), QStringLiteral("1.2346"));
    QCOMPARE(plot.getChAverStr(0, 1), QStringLiteral("1.23"));

    // Without decimals of its own the channel takes the main channel's.
    plot.calcPrecision(10, 0, 0);
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("1.235"));
    QCOMPARE(plot.getChAverStr(0, 1), QStringLiteral("1.235"));
    // Now the channel has decimals of its own, and they take precedence: five places instead of
    // the three taken from the main channel.
    plot.calcPrecision(4, 0, 1);
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("1.23456"));

    plot.addPoint(-1300.0, 1234568.0, kUnit, 0, 1);
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("--"));
    QCOMPARE(plot.getChAverStr(0, 1), QStringLiteral("--"));
}

void tst_QwtTAVDiff::clearKeepsReferencesAndCapacity()
{
    QwtTAV plot;
    plot.addDev(2);
    for (int i = 0; i < 3000; ++i) {
        plot.addPoint(1.0, i, kUnit, 0, 0);
        plot.addPoint(3.0, i, kUnit, 0, 1);
    }
    plot.setChDiff(0, 0, 0, 1);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);
    const qint64 bytes = c.values.capacityBytes();
    // Puts the reference in error before the clear, so that the check below can tell a kept flag
    // from a reset one. The recorder is attached afterwards and sees only what clear emits.
    plot.addPoint(-1300.0, 3001, kUnit, 0, 0);
    signalRecorder s(&plot);

    plot.clear(0);
    QVERIFY(s.log.isEmpty());
    QCOMPARE(c.values.size(), 0);
    QCOMPARE(c.diffValues.size(), 0);
    QCOMPARE(c.dims.size(), 0);
    QCOMPARE(c.values.capacityBytes(), bytes);
    // The unit per point is gone, but the channel keeps its last unit for the readouts.
    QCOMPARE(c.dim, kUnit);
    QCOMPARE(c.curve->dataSize(), size_t(0));
    QVERIFY(plot.getDev(0)->channels.at(0).error); // error flags stay

    // Sums start again from zero and the reference still pairs new points.
    plot.addPoint(2.0, 0.0, kUnit, 0, 0);
    // The good reference just before ends its error state and allows 9 - 2 = 7. Had the old sums
    // survived, the earlier 3.0 readings would pull the average away from 9.
    plot.addPoint(9.0, 0.0, kUnit, 0, 1);
    QCOMPARE(c.aver.last(), 9.0);
    QCOMPARE(c.diffValues.last(), 7.0);
    QCOMPARE(c.diffAver.last(), 7.0);
}

// A week of readings near 1e3: the running sums must not drift from a plain 10-point mean,
// neither for the raw series nor for the difference, live or rebuilt.
void tst_QwtTAVDiff::longSeriesAveragesStayExact()
{
    constexpr int kPoints = 1000000;
    // Neighbouring doubles just above 1000 lie about 1.1e-13 apart, so this leaves room for some
    // 90 such steps but not for an error that grows over a million updates.
    constexpr double kTolerance = 1e-11;
    QwtTAV plot;
    plot.addDev(3);
    plot.setChMain(2, 0); // an idle main channel keeps the axes out of the way
    plot.setChDiff(0, 0, 0, 1);
    // The fixed seed gives the same readings on every run, so a failure can be repeated.
    QRandomGenerator random(26);
    for (int i = 0; i < kPoints; ++i) {
        plot.addPoint(random.generateDouble(), i, kUnit, 0, 0);
        plot.addPoint(1000.0 + random.generateDouble(), i + 0.5, kUnit, 0, 1);
    }

    // Sums ten values afresh for each index, so no rounding error is carried along, and returns
    // the largest gap to the stored average. It starts at 9, the first index with a full window.
    auto worstDrift = [](const tavSeries<double> &values, const tavSeries<double> &aver) {
        double worst = 0.0;
        for (int i = 9; i < values.size(); ++i) {
            double sum = 0.0;
            for (int k = i - 9; k <= i; ++k)
                sum += values.at(k);
            worst = std::max(worst, std::abs(aver.at(i) - sum / 10.0));
        }
        return worst;
    };
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(1);
    QCOMPARE(c.aver.size(), kPoints);
    // Each own reading comes half a unit after a new reference reading, so none is left without a
    // difference.
    QCOMPARE(c.diffAver.size(), kPoints);
    QVERIFY2(worstDrift(c.values, c.aver) < kTolerance, "raw average drifts");
    QVERIFY2(worstDrift(c.diffValues, c.diffAver) < kTolerance, "live difference drifts");

    plot.setChDiff(0, 0, 0, 1); // rebuilds the difference from both series
    const QwtTAV::_ch &rebuilt = plot.getDev(0)->channels.at(1);
    // The rebuild finds the same pairs: own 7.5 looks back to 6.5 and takes the reference at 7.
    QCOMPARE(rebuilt.diffAver.size(), kPoints);
    QVERIFY2(worstDrift(rebuilt.diffValues, rebuilt.diffAver) < kTolerance,
             "rebuilt difference drifts");
}

// Plots are widgets and need a QApplication first, which this macro creates when the Widgets
// module is in use. The moc include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(tst_QwtTAVDiff)
#include "tst_qwttavdiff.moc"
