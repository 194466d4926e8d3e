// Point intake: the value and time rule, the error flag, the moving average, channels made on
// demand, the axes following the main channel, and points with their own times.

#include "qwttav.h"
#include "signalrecorder.h"

#include <QtTest>
#include <qwt_plot_curve.h>
#include <qwt_plot_picker.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {
const QString kUnit = QStringLiteral("°C");

// Batches of points for one instrument, each with the units of its channels.
struct batchCase
{
    uchar declared = 0; // channel count of the instrument, 0: made as points come
    bool diff = false;  // channel 2 shows its difference to channel 0
    // Each inner list goes to one addPoints call on one plot and point by point to the other.
    QVector<QVector<QwtTAV::TPoint>> batches;
    // Entry b belongs to batch b and is indexed by channel, so both outer lists need the same
    // length. An inner list may be shorter than the channel count; the channels past its end have
    // no unit.
    QVector<QVector<QString>> dims;
};

// Compares the stored bytes, since == would treat 0.0 and -0.0 as equal and a NaN as different
// from itself.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Index of the first entry where two series differ bit for bit, -1 when none does; the size
// when their sizes or extremes differ.
int firstDiffering(const tavSeries<double> &a, const tavSeries<double> &b)
{
    // For a difference in length the result is a size, which may be 0 but is not -1, so a
    // comparison with -1 still fails.
    if (a.size() != b.size())
        return a.size();
    for (int i = 0; i < a.size(); ++i) {
        if (!sameBits(a.at(i), b.at(i)))
            return i;
    }
    // Two empty series are equal at this point; the extremes below are read only when there are
    // entries.
    if (a.isEmpty())
        return -1;
    double lowA = 0, highA = 0, lowB = 0, highB = 0;
    a.rangeBounds(0, a.size(), &lowA, &highA);
    b.rangeBounds(0, b.size(), &lowB, &highB);
    // Equal entries are not enough. The extremes, run count and order flag are compared too, so a
    // batch that stores the right values but summarises them differently is noticed.
    const bool same = sameBits(a.minimum(), b.minimum()) && sameBits(a.maximum(), b.maximum()) &&
                      sameBits(lowA, lowB) && sameBits(highA, highB) &&
                      a.runCount() == b.runCount() && a.isNonDecreasing() == b.isNonDecreasing();
    return same ? -1 : a.size();
}
} // namespace

// Needed for batchCase as a test data column, and placed outside the unnamed namespace because the
// macro specialises a global template.
Q_DECLARE_METATYPE(batchCase)

class tst_QwtTAVIntake : public QObject
{
    Q_OBJECT

private slots:
    void valueAndTimeRule_data();
    void valueAndTimeRule();
    void errorFlagFollowsTheNewestPoint();
    void firstPointAttachesTheCurves();
    void movingAverage();
    void unitsAreSharedPerPoint();
    void declaredChannelCountDropsOthers();
    void channelsMadeOnDemand();
    void axesFollowTheMainChannelOnly();
    void batchEqualsPointByPoint();
    void quietBatchStoresTheSame();
    void quietBatchesEqualPointByPoint_data();
    void quietBatchesEqualPointByPoint();
    void ownTimesThroughPrepareMeas();
    void clockTimeCountsFromStart();
    void missingInstrument();
};

void tst_QwtTAVIntake::valueAndTimeRule_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("accepted");

    // Together with the next row this fixes the limit: -1300 itself is refused, and a value
    // slightly above it is a reading.
    QTest::newRow("-1300 is no reading") << -1300.0 << 0.0 << false;
    QTest::newRow("just above -1300") << -1299.9 << 0.0 << true;
    QTest::newRow("time 0") << 21.5 << 0.0 << true;
    // The limit for times includes zero, as the row before shows, so the smallest step below it is
    // refused.
    QTest::newRow("negative time") << 21.5 << -0.001 << false;
    // In the rows with a value that is not finite the time is valid, and the other way round, so a
    // refusal has only one possible cause.
    QTest::newRow("NaN value") << nan << 1.0 << false;
    QTest::newRow("+inf value") << inf << 1.0 << false;
    QTest::newRow("-inf value") << -inf << 1.0 << false;
    QTest::newRow("NaN time") << 21.5 << nan << false;
    QTest::newRow("+inf time") << 21.5 << inf << false;
    QTest::newRow("-inf time") << 21.5 << -inf << false;
}

void tst_QwtTAVIntake::valueAndTimeRule()
{
    QFETCH(double, value);
    QFETCH(double, time);
    QFETCH(bool, accepted);

    QwtTAV plot;
    plot.addDev(4);
    signalRecorder s(&plot);
    QCOMPARE(plot.addPoint(value, time, kUnit, 0, 2), accepted);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(2);
    // A channel starts in error, so for an accepted point this also shows that the flag was
    // cleared.
    QCOMPARE(c.error, !accepted);
    QCOMPARE(c.values.size(), accepted ? 1 : 0);
    // Value, time, average and unit share one index, so a refused point must add to none of them.
    QCOMPARE(c.times.size(), c.values.size());
    QCOMPARE(c.aver.size(), c.values.size());
    QCOMPARE(c.dims.size(), c.values.size());
    // Exactly one of the two signals goes out per point, and it carries the instrument and the
    // channel.
    QCOMPARE(s.of({"onAddPoint", "onErrorAddPoint"}),
             QStringList{accepted ? "onAddPoint(0,2)" : "onErrorAddPoint(0,2)"});
    QCOMPARE(plot.getChMeasStr(0, 2), accepted ? QString::number(value, 'f', 2) : "--");
}

void tst_QwtTAVIntake::errorFlagFollowsTheNewestPoint()
{
    QwtTAV plot;
    plot.addDev(2);
    QVERIFY(plot.getDev(0)->channels.at(1).error);
    QCOMPARE(plot.getChAverStr(0, 1), QStringLiteral("--"));

    bool errorSeenByReceiver = false;
    // Receiver and sender live in one thread, so the lambda runs while addPoint is still emitting.
    // It sees the flag only if addPoint sets it before the signal.
    connect(&plot, &QwtTAV::onErrorAddPoint, this,
            [&] { errorSeenByReceiver = plot.getDev(0)->channels.at(1).error; });
    bool pointSeenByReceiver = false;
    // The same order holds for a good point: flag cleared and point stored first, signal second. A
    // receiver may therefore read the new value at once.
    connect(&plot, &QwtTAV::onAddPoint, this, [&] {
        pointSeenByReceiver =
            !plot.getDev(0)->channels.at(1).error && plot.getChMeasCount(0, 1, false) > 0;
    });

    QVERIFY(plot.addPoint(5.0, 1.0, kUnit, 0, 1));
    QVERIFY(pointSeenByReceiver);
    QVERIFY(!plot.getDev(0)->channels.at(1).error);
    QVERIFY(!plot.addPoint(-1300.0, 2.0, kUnit, 0, 1));
    QVERIFY(errorSeenByReceiver);
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("--"));
    // The refused reading hides the value in the text but leaves the stored point alone.
    QCOMPARE(plot.getChMeasCount(0, 1, false), 1);
    QVERIFY(plot.addPoint(6.0, 3.0, kUnit, 0, 1));
    QCOMPARE(plot.getChMeasStr(0, 1), QStringLiteral("6.00"));
}

void tst_QwtTAVIntake::firstPointAttachesTheCurves()
{
    QwtTAV plot;
    plot.addDev(2);
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(0);
    // The curve object exists from the start, yet it joins the plot only with the first accepted
    // point.
    QVERIFY(!c.curve->plot());
    QVERIFY(plot.addPoint(12.5, 0.0, kUnit, 0, 0));
    QCOMPARE(c.curve->plot(), &plot);
    QCOMPARE(c.curveAver->plot(), &plot);
    QCOMPARE(c.aver.last(), 12.5);
    QCOMPARE(c.curve->dataSize(), size_t(1));

    // The curves read the series themselves: no hand-over per point.
    for (int i = 1; i < 50; ++i)
        plot.addPoint(12.5 + i, i, kUnit, 0, 0);
    QCOMPARE(c.curve->dataSize(), size_t(50));
    // The last point of the loop is 12.5 + 49 = 61.5 at time 49.
    QCOMPARE(c.curve->sample(49), QPointF(49.0, 61.5));
    QCOMPARE(c.curveAver->sample(49).y(), c.aver.last());
}

void tst_QwtTAVIntake::movingAverage()
{
    QwtTAV plot;
    plot.addDev(1);
    for (int v = 1; v <= 12; ++v)
        QVERIFY(plot.addPoint(v, v, kUnit, 0, 0));
    const tavSeries<double> &aver = plot.getDev(0)->channels.at(0).aver;
    // Until ten values are there, the mean covers what has come: the third entry is (1 + 2 + 3) /
    // 3 = 2. From the eleventh on the oldest value leaves, so 2 to 11 give 6.5 and 3 to 12 give
    // 7.5.
    const QVector<double> expected = {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.5, 7.5};
    QCOMPARE(aver.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(aver.at(i), expected.at(i));
    QCOMPARE(plot.getChAverStr(0, 0), QStringLiteral("7.50"));

    // Over a long run the window still holds exactly the last ten values.
    for (int i = 13; i <= 5000; ++i)
        plot.addPoint(i % 7 == 0 ? 1e6 : 0.1 * i, i, kUnit, 0, 0);
    const tavSeries<double> &values = plot.getDev(0)->channels.at(0).values;
    // Every seventh reading of the long run is 1e6, so large values keep entering and leaving the
    // window. One that is not fully taken out again would show against this fresh sum.
    double sum = 0.0;
    for (int i = values.size() - 10; i < values.size(); ++i)
        sum += values.at(i);
    QVERIFY(std::fabs(aver.last() - sum / 10.0) < 1e-9);
}

void tst_QwtTAVIntake::unitsAreSharedPerPoint()
{
    QwtTAV plot;
    plot.addDev(1);
    // Texts built anew for every reading, as a receiver of the serial link delivers them.
    for (int i = 0; i < 3; ++i)
        plot.addPoint(1.0, i, QString::fromUtf8("\xD0\x9E\xD0\xBC"), 0, 0);
    plot.addPoint(1.0, 3, QStringLiteral("мВ"), 0, 0);
    const tavSeries<QString> &dims = plot.getDev(0)->channels.at(0).dims;
    QCOMPARE(dims.size(), 4);
    QCOMPARE(dims.at(0), QStringLiteral("Ом"));
    // Equal addresses mean that both entries share one text buffer, although each reading brought
    // a newly built string. Comparing the contents would not show this.
    QCOMPARE(dims.at(0).constData(), dims.at(2).constData());
    QCOMPARE(dims.at(3), QStringLiteral("мВ"));
    // The channel's unit is that of its newest point, while the earlier points keep theirs.
    QCOMPARE(plot.getChDim(0, 0), QStringLiteral("мВ"));
}

void tst_QwtTAVIntake::declaredChannelCountDropsOthers()
{
    QwtTAV plot;
    plot.addDev(8);
    signalRecorder s(&plot);
    // Index 8 is one past the last of eight channels. Such a point is dropped without a signal,
    // unlike an invalid reading on an existing channel, which raises onErrorAddPoint.
    QVERIFY(!plot.addPoint(1.0, 1.0, kUnit, 0, 8));
    QVERIFY(!plot.addPoint(1.0, 1.0, kUnit, 0, 255));
    QVERIFY(s.log.isEmpty());
    QCOMPARE(plot.getChCount(0), uchar(8));
}

void tst_QwtTAVIntake::channelsMadeOnDemand()
{
    QwtTAV plot;
    plot.addDev(0);
    signalRecorder s(&plot);
    QVERIFY(plot.addPoint(3.5, 1.0, kUnit, 0, 3));
    // A point for channel 3 also makes the missing channels below it. They are announced from the
    // highest index down, and the point's own signal comes last, when its channel exists.
    QCOMPARE(s.of({"onAddCh", "onAddPoint"}),
             (QStringList{"onAddCh(0,3)", "onAddCh(0,2)", "onAddCh(0,1)", "onAddCh(0,0)",
                          "onAddPoint(0,3)"}));
    QCOMPARE(plot.getChMeasCount(0, 3, false), 1);

    // An invalid first point still makes its channel, which then stays in error.
    s.log.clear();
    // Four channels exist, so only 5 and 4 are announced before the error.
    QVERIFY(!plot.addPoint(-1300.0, 1.0, kUnit, 0, 5));
    QCOMPARE(s.of({"onAddCh", "onErrorAddPoint"}),
             (QStringList{"onAddCh(0,5)", "onAddCh(0,4)", "onErrorAddPoint(0,5)"}));
    QVERIFY(plot.getDev(0)->channels.at(5).error);

    // No channel list can reach 255 or 256 entries.
    s.log.clear();
    // Index 254 would need 255 entries and index 255 would need 256. Both points are dropped
    // without a signal and the count stays at six.
    QVERIFY(!plot.addPoint(1.0, 1.0, kUnit, 0, 254));
    QVERIFY(!plot.addPoint(1.0, 1.0, kUnit, 0, 255));
    QVERIFY(s.log.isEmpty());
    QCOMPARE(plot.getChCount(0), uchar(6));
}

void tst_QwtTAVIntake::axesFollowTheMainChannelOnly()
{
    QwtTAV plot;
    plot.addDev(2);
    // Fixed scales from 0 to 1 switch autoscaling off in Qwt, so a later change can only come from
    // the plot's own axis handling.
    plot.setAxisScale(QwtPlot::xBottom, 0, 1, 0);
    plot.setAxisScale(QwtPlot::yLeft, 0, 1, 0);
    for (int i = 0; i <= 40; ++i)
        plot.addPoint(100.0 + i, i, kUnit, 0, 1); // not the main channel
    // The readings so far reach time 40 and value 140, far outside the scales, but they belong to
    // channel 1 and move nothing.
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).maxValue(), 1.0);
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).maxValue(), 1.0);

    for (int i = 0; i <= 40; ++i)
        plot.addPoint(20.0 + 0.01 * i, i, kUnit, 0, 0);
    // 40 s: 5 s per division from 0; values 20.0 ... 20.4: 0.05 per division about 20.2.
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), 0.0);
    // Ten divisions of 5 cover the 40 units of time, with room ahead of the newest point.
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).maxValue(), 50.0);
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 5.0);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 0.05);
    // Ten divisions of 0.05 span 0.5, from 19.95 to 20.45, which holds the values 20.0 to 20.4.
    // The comparison has a tolerance because these limits are computed fractions.
    QVERIFY(std::fabs(plot.axisInterval(QwtPlot::yLeft).minValue() - 19.95) < 1e-9);
    QVERIFY(std::fabs(plot.axisInterval(QwtPlot::yLeft).maxValue() - 20.45) < 1e-9);
    QCOMPARE(plot.getPrecision(), 2);
}

// A batch stores, signals and fits exactly what the same points one by one would; only the
// axes wait for its end.
void tst_QwtTAVIntake::batchEqualsPointByPoint()
{
    QwtTAV single, batched;
    QVector<QwtTAV::TPoint> points;
    for (int i = 0; i <= 400; ++i) {
        points << QwtTAV::TPoint{20.0 + 0.01 * i, double(i), 0};
        // The one reading of -1300 on channel 1 accounts for the missing point in the expected
        // count below.
        points << QwtTAV::TPoint{i == 7 ? -1300.0 : 30.0 - 0.02 * i, double(i), 1};
    }
    const QVector<QString> dims{kUnit, QStringLiteral("Ом")};
    single.addDev(2);
    batched.addDev(2);
    for (QwtTAV *plot : {&single, &batched}) {
        plot->setModeTrack(QwtTAV::LimitsUpper);
        // Emits the picker's signal by name in place of a mouse selection at (5, 23) in plot
        // coordinates. It depends on the object name limitPicker and on a direct connection, so
        // the choice is taken before the mode changes back to Auto.
        auto *picker = plot->findChild<QwtPlotPicker *>("limitPicker");
        QVERIFY(QMetaObject::invokeMethod(picker, "selected", Qt::DirectConnection,
                                          Q_ARG(QPointF, QPointF(5.0, 23.0))));
        plot->changeMode(QwtTAV::Auto);
    }
    // The recorders are attached after the setup, so the two logs hold only what the points cause.
    signalRecorder a(&single), b(&batched);
    int stored = 0;
    for (const QwtTAV::TPoint &p : points)
        stored += single.addPoint(p.val, p.time, dims.at(p.ch), 0, p.ch) ? 1 : 0;
    // addPoints returns how many points were stored, which matches the true results of addPoint
    // counted above.
    QCOMPARE(batched.addPoints(points, dims, 0), stored);
    QCOMPARE(stored, points.size() - 1);

    // Compares the whole logs, so the order of the signals between the two channels has to match
    // and not just their number.
    QCOMPARE(b.log, a.log);
    // Two logs without this signal would also be equal, so its presence is checked separately.
    QVERIFY(!a.of("onPointTrackOff").isEmpty());
    QCOMPARE(b.of("onErrorAddPoint"), QStringList{"onErrorAddPoint(0,1)"});
    for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
        QCOMPARE(batched.axisInterval(axis).minValue(), single.axisInterval(axis).minValue());
        QCOMPARE(batched.axisInterval(axis).maxValue(), single.axisInterval(axis).maxValue());
        QCOMPARE(batched.axisStepSize(axis), single.axisStepSize(axis));
    }
    QCOMPARE(batched.getChDim(0, 1), QStringLiteral("Ом"));
    QCOMPARE(batched.getChMeasCount(0, 1, false), single.getChMeasCount(0, 1, false));
    QCOMPARE(batched.getChAverStr(0, 0), single.getChAverStr(0, 0));
}

// Read-back blocks the plot's signals while it hands over a file: the plot then stores, binds,
// flags and fits exactly what it does when every signal goes out.
void tst_QwtTAVIntake::quietBatchStoresTheSame()
{
    QwtTAV loud, quiet;
    QVector<QwtTAV::TPoint> points;
    for (int i = 0; i <= 300; ++i) {
        points << QwtTAV::TPoint{20.0 + 0.01 * i, double(i), 0};
        points << QwtTAV::TPoint{i == 7 ? -1300.0 : 30.0 - 0.02 * i, double(i), 1};
        if (i % 3 == 0)
            points << QwtTAV::TPoint{25.0 + 0.5 * i, double(i), 2};
        if (i % 5 == 1) // a channel that the blocked batch itself makes
            points << QwtTAV::TPoint{40.0 + i, double(i), 3};
    }
    const QVector<QString> dims{kUnit, QStringLiteral("Ом"), QStringLiteral("мВ"), kUnit};
    for (QwtTAV *plot : {&loud, &quiet}) {
        plot->addDev(0); // channels are made as points come
        // The first three points, at i = 0, belong to channels 0, 1 and 2. They make these
        // channels, so that setChDiff finds both its target and its reference. Channel 3 first
        // appears at i = 1, inside the blocked batch.
        plot->addPoints(points.mid(0, 3), dims, 0);
        plot->setChDiff(0, 0, 0, 2); // channel 3 shows its difference to channel 1
        plot->setModeTrack(QwtTAV::LimitsUpper);
        auto *picker = plot->findChild<QwtPlotPicker *>("limitPicker");
        QVERIFY(QMetaObject::invokeMethod(picker, "selected", Qt::DirectConnection,
                                          Q_ARG(QPointF, QPointF(5.0, 23.0))));
        plot->changeMode(QwtTAV::Auto);
    }
    const QVector<QwtTAV::TPoint> rest = points.mid(3);
    const int stored = loud.addPoints(rest, dims, 0);
    QCOMPARE(stored, rest.size() - 1); // one point is no reading
    // Blocking stops only the signals this plot sends; its own methods run as before. It ends
    // right after the batch.
    quiet.blockSignals(true);
    QCOMPARE(quiet.addPoints(rest, dims, 0), stored);
    quiet.blockSignals(false);

    QCOMPARE(quiet.getDev(0)->channels.size(), 4);
    for (uchar ch = 0; ch < 4; ++ch) {
        const QwtTAV::_ch &a = loud.getDev(0)->channels.at(ch);
        const QwtTAV::_ch &b = quiet.getDev(0)->channels.at(ch);
        QCOMPARE(b.error, a.error);
        QCOMPARE(quiet.getChDim(0, ch), loud.getChDim(0, ch));
        for (bool diff : {false, true})
            QCOMPARE(quiet.getChMeasCount(0, ch, diff), loud.getChMeasCount(0, ch, diff));
        QCOMPARE(quiet.getChMeasStr(0, ch), loud.getChMeasStr(0, ch));
        QCOMPARE(quiet.getChAverStr(0, ch), loud.getChAverStr(0, ch));
        // Channel 3 got its first point while signals were blocked, so attaching a curve must not
        // depend on a signal being delivered.
        QCOMPARE(b.curve->plot(), &quiet);
        QCOMPARE(b.curve->dataSize(), a.curve->dataSize());
        QCOMPARE(b.curveAver->dataSize(), a.curveAver->dataSize());
        // Comparing the newest sample is possible because each channel has points by now; with an
        // empty curve the index would wrap around.
        QCOMPARE(b.curve->sample(b.curve->dataSize() - 1),
                 a.curve->sample(a.curve->dataSize() - 1));
    }
    for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
        QCOMPARE(quiet.axisInterval(axis).minValue(), loud.axisInterval(axis).minValue());
        QCOMPARE(quiet.axisInterval(axis).maxValue(), loud.axisInterval(axis).maxValue());
        QCOMPARE(quiet.axisStepSize(axis), loud.axisStepSize(axis));
    }
}

void tst_QwtTAVIntake::quietBatchesEqualPointByPoint_data()
{
    using P = QwtTAV::TPoint;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString ohm = QStringLiteral("Ом");
    QTest::addColumn<batchCase>("given");

    // Rows of four channels over a few blocks of entries, split into uneven batches.
    const auto rows = [](int from, int to, const std::function<double(int, int)> &value) {
        QVector<P> points;
        for (int r = from; r < to; ++r) {
            for (uchar ch = 0; ch < 4; ++ch) {
                const double v = value(r, ch);
                // A value of 0.0 leaves the point out, which lets a case skip a channel. NaN
                // differs from 0.0 and therefore goes through.
                if (v != 0.0)
                    points << P{v, r * 0.5, ch};
            }
        }
        return points;
    };
    // Gives each channel its own level and a small repeating ramp: row 100 on channel 2 is 22.003,
    // as 100 % 97 = 3.
    const auto plain = [](int r, int ch) { return 20.0 + ch + 1e-3 * (r % 97); };

    batchCase invalid;
    invalid.batches = {rows(0, 300, plain), rows(300, 700, [&](int r, int ch) {
                           if (ch == 1 && r % 50 == 0)
                               return -1300.0;
                           if (ch == 2 && r % 70 == 3)
                               return nan;
                           if (ch == 3 && r == 699) // the channel's newest point is refused
                               return -inf;
                           // Row 400 is refused on all four channels: channel 1 has already
                           // returned -1300 above, since 400 is a multiple of 50, and the others
                           // get infinity.
                           return r == 400 ? inf : plain(r, ch);
                       })};
    invalid.dims = {{kUnit, kUnit, kUnit, kUnit}, {kUnit, kUnit, kUnit, kUnit}};
    QTest::newRow("invalid values") << invalid;

    batchCase times;
    QVector<P> odd = rows(0, 500, plain);
    // Rows hold four points, so index 17 is row 4 on channel 1, and 300 to 302 are row 75 on
    // channels 0 to 2.
    odd[17].time = nan;
    odd[300].time = inf;
    odd[301].time = -1.0;
    // The comparison by bits also requires both ways to store the same sign of zero.
    odd[302].time = -0.0; // a time of zero counts
    // Index 900 is row 225 on channel 0, where the time would be 112.5. The step back breaks the
    // rising order, which firstDiffering compares as well.
    odd[900].time = 10.0; // the clock steps back
    odd.last().time = -inf;
    times.batches = {odd.mid(0, 1000), odd.mid(1000)};
    times.dims = {{kUnit, kUnit, kUnit, kUnit}, {kUnit, kUnit, kUnit, kUnit}};
    QTest::newRow("times not finite or negative") << times;

    batchCase units;
    units.batches = {rows(0, 100, plain), rows(100, 130, plain), rows(130, 400, plain)};
    // The second batch names units only for channels 0 and 1, so 2 and 3 come without one; the
    // third gives channel 2 an empty text. Channel 0 changes its unit once between the first two
    // batches.
    units.dims = {{kUnit, ohm, kUnit, kUnit}, {ohm, ohm}, {ohm, kUnit, QString(), kUnit}};
    QTest::newRow("units change between batches, some missing") << units;

    batchCase made;
    // Without a declared count, channels 0 to 2 exist when this starts. Channel 5 then brings 3
    // and 4 along, 7 brings 6, and the last point uses that 6. Indexes 254 and 255 cannot be made
    // and are dropped in between.
    made.batches = {{P{1.0, 0.0, 5}, P{-1300.0, 0.0, 2}, P{2.0, 1.0, 0}, P{3.0, 1.0, 7},
                     P{4.0, 2.0, 254}, P{5.0, 2.0, 255}, P{6.0, 3.0, 6}},
                    rows(0, 200, [](int r, int ch) { return ch == 1 ? 0.0 : 10.0 + r; })};
    // Channel 9 is made at the very end. Channel 1 has existed since the setup but gets its first
    // point only here, so its curves are attached later than those of higher channels.
    made.batches.last() << P{7.0, 300.0, 9} << P{8.0, 300.0, 1};
    made.dims = {{kUnit, kUnit, ohm, kUnit, kUnit, kUnit, kUnit, kUnit}, {kUnit, ohm}};
    QTest::newRow("channels made inside a batch") << made;

    batchCase declared = made;
    // The same points with three declared channels: those for channel 3 and above are dropped, and
    // no channel is made.
    declared.declared = 3;
    QTest::newRow("channels beyond the declared count") << declared;

    batchCase diff = invalid;
    // With the same refusals the pairing is tested too: in row 353 channel 0 has a good reading
    // while channel 2 brings NaN, and the next difference must come out alike both ways.
    diff.diff = true;
    QTest::newRow("difference channel") << diff;
}

// With the signals blocked, as read-back hands over a file, batches leave every channel with
// the same points, averages, units, error flags, curves and axes as the points one by one.
void tst_QwtTAVIntake::quietBatchesEqualPointByPoint()
{
    QFETCH(batchCase, given);
    QwtTAV single, quiet;
    for (QwtTAV *plot : {&single, &quiet}) {
        plot->addDev(given.declared);
        // These two points make channels 0 to 2 when no count is declared, so setChDiff has its
        // target. Channel 1 is left without a point.
        plot->addPoint(1.0, 0.0, kUnit, 0, 0);
        plot->addPoint(1.0, 0.0, kUnit, 0, 2);
        if (given.diff)
            plot->setChDiff(0, 0, 0, 2);
    }
    int stored = 0;
    for (int b = 0; b < given.batches.size(); ++b) {
        const QVector<QString> &dims = given.dims.at(b);
        // A channel past the end of the unit list gets an empty text here, which is what a batch
        // with a short list has to match.
        for (const QwtTAV::TPoint &p : given.batches.at(b))
            stored += single.addPoint(p.val, p.time, p.ch < dims.size() ? dims.at(p.ch) : QString(),
                                      0, p.ch)
                          ? 1
                          : 0;
    }
    int quietStored = 0;
    // Blocked only after the setup and released right after the batches, so both plots start from
    // the same state.
    quiet.blockSignals(true);
    for (int b = 0; b < given.batches.size(); ++b)
        quietStored += quiet.addPoints(given.batches.at(b), given.dims.at(b), 0);
    quiet.blockSignals(false);
    QCOMPARE(quietStored, stored);

    const QwtTAV::_dev *a = single.getDev(0);
    const QwtTAV::_dev *b = quiet.getDev(0);
    QCOMPARE(b->channels.size(), a->channels.size());
    QCOMPARE(b->mainCh, a->mainCh);
    for (int ch = 0; ch < a->channels.size(); ++ch) {
        const QwtTAV::_ch &x = a->channels.at(ch);
        const QwtTAV::_ch &y = b->channels.at(ch);
        QCOMPARE(y.error, x.error);
        QCOMPARE(y.dim, x.dim);
        QCOMPARE(y.dims.size(), x.dims.size());
        for (int i = 0; i < x.dims.size(); ++i)
            QCOMPARE(y.dims.at(i), x.dims.at(i));
        QCOMPARE(firstDiffering(y.values, x.values), -1);
        QCOMPARE(firstDiffering(y.times, x.times), -1);
        QCOMPARE(firstDiffering(y.aver, x.aver), -1);
        QCOMPARE(firstDiffering(y.diffValues, x.diffValues), -1);
        QCOMPARE(firstDiffering(y.diffTimes, x.diffTimes), -1);
        QCOMPARE(quiet.getChMeasStr(0, uchar(ch)), single.getChMeasStr(0, uchar(ch)));
        QCOMPARE(quiet.getChAverStr(0, uchar(ch)), single.getChAverStr(0, uchar(ch)));
        // The plots are two objects, so what can be compared is whether a curve is attached, not
        // to which plot.
        QCOMPARE(y.curve->plot() != nullptr, x.curve->plot() != nullptr);
        QCOMPARE(y.curveAver->plot() != nullptr, x.curveAver->plot() != nullptr);
        QCOMPARE(y.curve->dataSize(), x.curve->dataSize());
        QCOMPARE(y.curveAver->dataSize(), x.curveAver->dataSize());
    }
    // The curves were attached in the same order, which is the order they are drawn in.
    const auto attached = [](const QwtTAV &plot) {
        const QVector<QwtTAV::_ch> &chs = plot.getDev(0)->channels;
        QStringList order;
        // Qwt keeps items sorted by z and, for equal z, in the order of attaching, so this list
        // shows the order in which the curves joined. Curve addresses differ between the plots, so
        // each is named by its channel.
        for (const QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotCurve)) {
            for (int ch = 0; ch < chs.size(); ++ch) {
                if (item == chs.at(ch).curve)
                    order << QStringLiteral("curve %1").arg(ch);
                if (item == chs.at(ch).curveAver)
                    order << QStringLiteral("average %1").arg(ch);
            }
        }
        return order;
    };
    QCOMPARE(attached(quiet), attached(single));
    for (int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
        QCOMPARE(quiet.axisInterval(axis).minValue(), single.axisInterval(axis).minValue());
        QCOMPARE(quiet.axisInterval(axis).maxValue(), single.axisInterval(axis).maxValue());
        QCOMPARE(quiet.axisStepSize(axis), single.axisStepSize(axis));
    }
}

void tst_QwtTAVIntake::ownTimesThroughPrepareMeas()
{
    QwtTAV plot;
    plot.addDev(2);
    plot.addPoint(1.0, 5.0, kUnit, 0, 0);
    plot.addPoint(1.0, 5.0, kUnit, 0, 1);

    const QDateTime start(QDate(2023, 5, 14), QTime(8, 30, 0));
    signalRecorder s(&plot);
    // -1 stands for the current instrument, here 0, as the signal and the later query for 0 show.
    // Preparing also empties the channels, so the two earlier points are gone.
    plot.prepareMeas(-1, start);
    QCOMPARE(s.of("onChange"), QStringList{"onChange(0)"});
    QCOMPARE(plot.getStartDateTime(-1), start);
    QCOMPARE(plot.getChMeasCount(0, 0, false), 0);
    QCOMPARE(plot.getChMeasCount(0, 1, false), 0);

    // Recorder and file readings keep the times they come with.
    const QVector<double> times = {0.0, 60.0, 120.0, 3600.5};
    for (double t : times)
        QVERIFY(plot.addPoint(20.0, t, kUnit, 0, 1));
    for (int i = 0; i < times.size(); ++i)
        QCOMPARE(plot.getChTime(0, 1, i, false), times.at(i));
    // The text rounds 3600.5 to a whole number, while getChTime returns the time unchanged.
    QCOMPARE(plot.getChTimeStr(0, 1, 3), QStringLiteral("3601"));

    s.log.clear();
    // Instrument 4 does not exist, so the call sends no signal and the start time of instrument 0
    // stays as it was.
    plot.prepareMeas(4, start.addDays(1)); // not on the plot
    QVERIFY(s.log.isEmpty());
    QCOMPARE(plot.getStartDateTime(0), start);
}

void tst_QwtTAVIntake::clockTimeCountsFromStart()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.prepareMeas(0, QDateTime::currentDateTime().addSecs(-5));
    // This overload takes no time: the reading is stamped with the clock time since the start, in
    // seconds.
    QVERIFY(plot.addPoint(1.0, kUnit, 0, 0));
    const double t = plot.getChTime(0, 0, -1, false);
    // The start lies five seconds back, so the result cannot be less than 5; the upper limit
    // allows almost a second for the calls in between.
    QVERIFY2(t >= 5.0 && t < 6.0, qPrintable(QString::number(t)));

    // A start in the future gives a negative time, which the rule refuses.
    signalRecorder s(&plot);
    // The clock is now an hour behind the start, so the time is about -3600.
    plot.prepareMeas(0, QDateTime::currentDateTime().addSecs(3600));
    QVERIFY(!plot.addPoint(1.0, kUnit, 0, 0));
    QCOMPARE(s.of("onErrorAddPoint"), QStringList{"onErrorAddPoint(0,0)"});
}

void tst_QwtTAVIntake::missingInstrument()
{
    QwtTAV plot;
    signalRecorder s(&plot);
    // No instrument exists yet, so -1 has nothing to stand for and the point is refused.
    QVERIFY(!plot.addPoint(1.0, kUnit, -1, 0));
    QVERIFY(!plot.addPoint(1.0, 1.0, kUnit, 3, 0));
    plot.addDev(1);
    plot.rmDev(0);
    s.log.clear();
    // After the removal the plot is empty again, and -1 must not lead to the instrument that was
    // there.
    QVERIFY(!plot.addPoint(1.0, 1.0, kUnit, -1, 0));
    QVERIFY(s.log.isEmpty());
}

QTEST_MAIN(tst_QwtTAVIntake)
#include "tst_qwttavintake.moc"
