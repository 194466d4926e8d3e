// The scale engine: step tables, the automatic fit of both axes, the decimals that follow the
// value step, step rows and time-axis formats per channel.

#include "qwttav.h"
#include "qwttavscaledraw.h"
#include "signalrecorder.h"

#include <QtTest>
#include <qwt_plot_textlabel.h>

#include <cmath>

namespace {

const QString kUnit = QStringLiteral("°C");

// Fetches the caption through the plot's item list, so it needs no accessor on QwtTAV. The list is
// filtered by Rtti_PlotTextLabel, which is what makes the static_cast valid. It reads the first
// label, so a second text label on the plot could change what the tests see. An absent label gives
// an empty string, which then fails the caller's comparison instead of crashing.
QString captionOf(const QwtTAV &plot)
{
    const QwtPlotItemList labels = plot.itemList(QwtPlotItem::Rtti_PlotTextLabel);
    return labels.isEmpty() ? QString()
                            : static_cast<const QwtPlotTextLabel *>(labels.first())->text().text();
}

} // namespace

// Each test builds its own QwtTAV and reads the axes straight after addPoint or a row change,
// without showing the plot or running the event loop. The fit therefore has to finish inside the
// call itself; postponing it to the next frame would break nearly every check here. Rows are
// passed as bare table indices, so inserting a row into a step table shifts the meaning of those
// numbers throughout the class.
class tst_QwtTAVScale : public QObject
{
    Q_OBJECT

private slots:
    void stepTables();
    void automaticTimeAxis_data();
    void automaticTimeAxis();
    void automaticWindowStaysAnchored();
    void constantSeries();
    void averagesTakeOverWhenRawCurvesHide();
    void precisionFollowsTheValueRow_data();
    void precisionFollowsTheValueRow();
    void rowSelectionBySlot();
    void timeAxisFormats();
    void withoutPointsOnlyTheCaptionChanges();
    void fixedTimeStepMovesByDivisions();
    void fixedValueStepRecentresOnlyWhenLeft();
    void fixedWindowFollowsTheNewestPoints();
    void rowsSwitchBetweenAutoAndTracking();
    void frozenModeFramesTheZoomCentre();
    void frozenModeAutomaticStepHasWidth_data();
    void frozenModeAutomaticStepHasWidth();
    void limitsModeRowLastsUntilTheNextPoint();
    void rowOnOneAxisLeavesTheOther_data();
    void rowOnOneAxisLeavesTheOther();
};

// Pins the sizes of both tables and sample rows that the other tests address by index: time row 4
// is 10 s, row 13 is 1 h, and the last one, 18, is 30 h (108000 s). Row 0 is "Авто" in both tables
// and carries a step of 0, so that 0 must not reach an axis as a real step.
void tst_QwtTAVScale::stepTables()
{
    QwtTAV plot;
    const QVector<QwtTAV::TScaleX> &x = plot.getScaleTableX();
    const QVector<QwtTAV::TScaleY> &y = plot.getScaleTableY();
    QCOMPARE(x.size(), 19);
    QCOMPARE(y.size(), 30);
    QCOMPARE(x.at(0).name, QStringLiteral("Авто"));
    QCOMPARE(x.at(0).seconds, 0);
    QCOMPARE(x.at(4).name, QStringLiteral("10 сек."));
    QCOMPARE(x.at(7).seconds, 60);
    QCOMPARE(x.at(13).name, QStringLiteral("1 ч."));
    QCOMPARE(x.at(18).seconds, 108000);
    QCOMPARE(y.at(0).name, QStringLiteral("Авто"));
    QCOMPARE(y.at(0).step, 0.0);
    QCOMPARE(y.at(1).name, QStringLiteral("0.000001"));
    QCOMPARE(y.at(1).step, 0.000001);
    QCOMPARE(y.at(16).step, 0.1);
    QCOMPARE(y.at(29).name, QStringLiteral("2000"));
}

// A step fits when span / step + 0.5 is at most 9, and the smallest fitting row wins. The window
// then starts at the first time rounded down to a multiple of that step.
void tst_QwtTAVScale::automaticTimeAxis_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("windowStart");
    QTest::addColumn<QString>("rowName");

    // 85 / 10 + 0.5 = 9.0 fits ten divisions of 10 s; 86 s does not.
    QTest::newRow("85 s") << 0.0 << 85.0 << 10.0 << 0.0 << "10 сек.";
    // 86 / 10 + 0.5 = 9.1 is over 9, so the next row is taken: 86 / 15 + 0.5 is about 6.2.
    QTest::newRow("86 s") << 0.0 << 86.0 << 15.0 << 0.0 << "15 сек.";
    // A span of zero fits the smallest row, 1 s, and 7.3 rounds down to 7.
    QTest::newRow("single point") << 7.3 << 7.3 << 1.0 << 7.0 << "1 сек.";
    // The span of 35 s counts, not the absolute time: 35 / 5 + 0.5 = 7.5 fits, and 125 is already
    // a multiple of 5.
    QTest::newRow("later start rounds down") << 125.0 << 160.0 << 5.0 << 125.0 << "5 сек.";
    QTest::newRow("two hours") << 0.0 << 7200.0 << 900.0 << 0.0 << "15 мин.";
    // Beyond 8.5 * 30 h no row fits: the last one, and the newest point may lie past the edge.
    QTest::newRow("beyond the last row")
        << 200000.0 << 1200000.0 << 108000.0 << 108000.0 << "30 ч.";
}

// Adds one or two points, then checks step, window and caption together. The caption names the row
// that the fit picked, while the channel's own row stays 0; the two must not be merged, or the
// first fit would turn an automatic channel into one with a fixed step.
void tst_QwtTAVScale::automaticTimeAxis()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, step);
    QFETCH(double, windowStart);
    QFETCH(QString, rowName);

    QwtTAV plot;
    plot.addDev(1);
    plot.addPoint(1.0, first, kUnit, 0, 0);
    if (last != first)
        plot.addPoint(1.5, last, kUnit, 0, 0);
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), step);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), windowStart);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).maxValue(), windowStart + 10 * step);
    // The "dX: " in front and the comma behind make the match exact; a bare "5 сек." would also be
    // found in "15 сек.".
    QVERIFY2(captionOf(plot).contains(QStringLiteral("dX: ") + rowName + QStringLiteral(",")),
             qPrintable(captionOf(plot)));
    QCOMPARE(plot.getChScaleX(), uchar(0)); // the channel itself stays on "Авто"
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("Авто"));
}

// Records a window only when it differs from the previous one, so a window that slid with the
// newest point would add extra entries and fail. The first time, 33, rounded down to multiples of
// 1, 2, 5 and 10 gives the starts 33, 32, 30 and 30, each followed by ten divisions.
void tst_QwtTAVScale::automaticWindowStaysAnchored()
{
    QwtTAV plot;
    plot.addDev(1);
    QVector<QPair<double, double>> windows;
    for (int t = 33; t <= 110; ++t) {
        plot.addPoint(20.0, t, kUnit, 0, 0);
        const QwtInterval x = plot.axisInterval(QwtPlot::xBottom);
        if (windows.isEmpty() || windows.last() != qMakePair(x.minValue(), x.maxValue()))
            windows << qMakePair(x.minValue(), x.maxValue());
    }
    // The window changes only with the step and always starts at the first point rounded down.
    const QVector<QPair<double, double>> expected = {{33, 43}, {32, 52}, {30, 80}, {30, 130}};
    QCOMPARE(windows, expected);
}

// Equal values have a range of zero, which must still give an axis with width: the finest row is
// taken, with five steps on each side of the value rounded to that step. Here 21.3456789 becomes
// 21.345679, hence 21.345674 to 21.345684.
void tst_QwtTAVScale::constantSeries()
{
    QwtTAV plot;
    plot.addDev(1);
    for (int t = 0; t < 5; ++t)
        plot.addPoint(21.3456789, t, kUnit, 0, 0);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 0.000001);
    const QwtInterval y = plot.axisInterval(QwtPlot::yLeft);
    // The tolerance is a thousandth of a step, enough for rounding in the arithmetic but far too
    // small to hide a window that is one step off.
    QVERIFY(std::fabs(y.minValue() - 21.345674) < 1e-9);
    QVERIFY(std::fabs(y.maxValue() - 21.345684) < 1e-9);
    QCOMPARE(plot.getPrecision(), 6);
    QCOMPARE(plot.getChMeasStr(-1, 255), QStringLiteral("21.345679"));
    QVERIFY(captionOf(plot).endsWith(QStringLiteral("dY: 0.000001")));
}

// The value fit reads the raw series while those curves are shown and the averages once they are
// hidden. The mean of nine zeros and one 100 is 10, so the step falls from 20 to 2. Both switches
// refit at once, without waiting for another point.
void tst_QwtTAVScale::averagesTakeOverWhenRawCurvesHide()
{
    QwtTAV plot;
    plot.addDev(1);
    // A spike of 100 in the raw values is only 10 in the average.
    for (int t = 0; t < 10; ++t)
        plot.addPoint(t == 9 ? 100.0 : 0.0, t, kUnit, 0, 0);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 20.0);
    plot.setMeasShow(false);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 2.0);
    plot.setMeasShow(true);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 20.0);
}

void tst_QwtTAVScale::precisionFollowsTheValueRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("decimals");
    QTest::newRow("Авто") << 0 << 0;
    QTest::newRow("0.000001") << 1 << 6;
    QTest::newRow("0.000005") << 3 << 6;
    QTest::newRow("0.00001") << 4 << 5;
    QTest::newRow("0.0005") << 9 << 4;
    QTest::newRow("0.001") << 10 << 3;
    QTest::newRow("0.01") << 13 << 2;
    QTest::newRow("0.1") << 16 << 1;
    QTest::newRow("0.5") << 18 << 1;
    QTest::newRow("1") << 19 << 0;
    QTest::newRow("2000") << 29 << 0;
}

void tst_QwtTAVScale::precisionFollowsTheValueRow()
{
    QFETCH(int, row);
    QFETCH(int, decimals);
    QwtTAV plot;
    plot.addDev(1);
    // Sets four decimals first, so that the next call has to replace a known count; without it a
    // row expecting 0 could pass on a value that was there from the start.
    plot.calcPrecision(9, -1, 255);
    plot.calcPrecision(uchar(row), -1, 255);
    QCOMPARE(plot.getPrecision(), decimals);
    // Valid rows are 0 to 29, which makes 30 the first index past the end. It must leave the
    // decimals as they were.
    plot.calcPrecision(30, -1, 255); // beyond the table: ignored
    QCOMPARE(plot.getPrecision(), decimals);
}

// The slots act on the main channel, here channel 0 of device 0, while setChScaleY names its
// device and channel. The signal carries device, channel and row, in that order.
void tst_QwtTAVScale::rowSelectionBySlot()
{
    QwtTAV plot;
    plot.addDev(2);
    signalRecorder s(&plot);
    plot.changeScaleX(257); // the low byte: row 1
    QCOMPARE(plot.getDev(0)->channels.at(0).scaleX, uchar(1));
    QCOMPARE(s.of("onChScaleXChange"), QStringList{"onChScaleXChange(0,0,1)"});

    s.log.clear();
    // 19 and 30 are the first indices past the time and value tables, so both calls must change
    // nothing and emit nothing.
    plot.changeScaleX(19);
    plot.changeScaleY(30);
    plot.changeScaleX(1); // the row it already has
    QVERIFY(s.log.isEmpty());

    // A channel other than the main one also stores its row and reports it.
    plot.setChScaleY(22, 0, 1);
    QCOMPARE(plot.getDev(0)->channels.at(1).scaleY, uchar(22));
    QCOMPARE(s.of("onChScaleYChange"), QStringList{"onChScaleYChange(0,1,22)"});
}

// Follows the format from channel to axis. The label shows the main channel's format, and the
// dynamic_cast shows which scale draw is installed, since it gives null for any other class.
void tst_QwtTAVScale::timeAxisFormats()
{
    QwtTAV plot;
    QCOMPARE(plot.getChModeXLabel(), QStringLiteral("-"));
    plot.addDev(2);
    QCOMPARE(plot.getChModeXLabel(), QStringLiteral("СЕК"));

    signalRecorder s(&plot);
    plot.changeModeX(QwtTAV::Relative);
    // The whole log is compared, so the order counts: onChange comes before onChModeXChange.
    QCOMPARE(s.log, (QStringList{"onChange(0)", "onChModeXChange(0,0,1)"}));
    QCOMPARE(plot.getChModeXLabel(), QStringLiteral("ОТН"));
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode1 *>(plot.axisScaleDraw(QwtPlot::xBottom)));

    plot.setChModeX(QwtTAV::Absolute, 0, 0);
    QCOMPARE(plot.getChModeXLabel(), QStringLiteral("АБС"));
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode2 *>(plot.axisScaleDraw(QwtPlot::xBottom)));

    // Another channel keeps its own format without touching the axis.
    s.log.clear();
    plot.setChModeX(QwtTAV::Seconds, 0, 1);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode2 *>(plot.axisScaleDraw(QwtPlot::xBottom)));
    QVERIFY(s.log.isEmpty()); // Seconds is what it had

    // 3 lies outside the named formats. The label falls back to "-", but the axis keeps the scale
    // draw it had instead of losing it.
    plot.setChModeX(QwtTAV::TmcModeX(3), 0, 0);
    QCOMPARE(plot.getChModeXLabel(), QStringLiteral("-"));
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode2 *>(plot.axisScaleDraw(QwtPlot::xBottom)));

    // The main channel's format is installed again when it becomes main.
    plot.setChModeX(QwtTAV::Relative, 0, 1);
    // The channel comes first here and the device second, the reverse of setChModeX.
    plot.setChMain(1, 0);
    QVERIFY(dynamic_cast<QwtTAVScaleXDrawMode1 *>(plot.axisScaleDraw(QwtPlot::xBottom)));
}

// With no point there is nothing to fit, so applyScale must leave the axes alone and still write
// the caption.
void tst_QwtTAVScale::withoutPointsOnlyTheCaptionChanges()
{
    QwtTAV plot;
    // An interval that the fit would not choose by itself, so any rescaling shows up in the check
    // below.
    plot.setAxisScale(QwtPlot::xBottom, 3, 4, 1);
    plot.addDev(1);
    plot.applyScale();
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), 3.0);
    QCOMPARE(captionOf(plot), QStringLiteral("Кн. № 1 [], dX: Авто, dY: Авто"));
}

// With a fixed step the window stays put until a point passes its right edge, then moves by whole
// divisions. The edge itself still counts as inside: 110 leaves 10 to 110 in place, while 111
// moves it to 20 to 120.
void tst_QwtTAVScale::fixedTimeStepMovesByDivisions()
{
    QwtTAV plot;
    plot.addDev(1);
    // Choosing a row takes the channel out of Auto, with no point needed.
    plot.setChScaleX(4, 0, 0); // 10 s per division
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
    auto window = [&plot] {
        const QwtInterval x = plot.axisInterval(QwtPlot::xBottom);
        return qMakePair(x.minValue(), x.maxValue());
    };
    for (int t = 0; t <= 95; t += 5)
        plot.addPoint(1.0, t, kUnit, 0, 0);
    QCOMPARE(window(), qMakePair(0.0, 100.0));
    plot.addPoint(1.0, 101, kUnit, 0, 0);
    QCOMPARE(window(), qMakePair(10.0, 110.0));
    for (int t = 102; t <= 110; ++t) {
        plot.addPoint(1.0, t, kUnit, 0, 0);
        QCOMPARE(window(), qMakePair(10.0, 110.0));
    }
    plot.addPoint(1.0, 111, kUnit, 0, 0);
    QCOMPARE(window(), qMakePair(20.0, 120.0));
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 10.0);
}

// The first value is centred with five divisions on each side, 20 giving 15 to 25. Values inside
// leave the window still, so the curve does not jump with each reading.
void tst_QwtTAVScale::fixedValueStepRecentresOnlyWhenLeft()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setChScaleY(19, 0, 0); // 1 per division
    auto window = [&plot] {
        const QwtInterval y = plot.axisInterval(QwtPlot::yLeft);
        return qMakePair(y.minValue(), y.maxValue());
    };
    plot.addPoint(20.0, 0, kUnit, 0, 0);
    QCOMPARE(window(), qMakePair(15.0, 25.0));
    plot.addPoint(24.9, 1, kUnit, 0, 0);
    plot.addPoint(15.1, 2, kUnit, 0, 0);
    QCOMPARE(window(), qMakePair(15.0, 25.0));
    // 25.6 is past the upper edge, so the window is centred anew on the value rounded to the step:
    // 26, hence 21 to 31.
    plot.addPoint(25.6, 3, kUnit, 0, 0);
    QCOMPARE(window(), qMakePair(21.0, 31.0));
    QCOMPARE(plot.getPrecision(), 0);
}

// The value fit covers the points inside the time window, not the whole series. At t = 299 the
// window is 200 to 300 and holds 20.00 to 20.06, while a fit that still counted the spike would
// have a range of 480.
void tst_QwtTAVScale::fixedWindowFollowsTheNewestPoints()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setChScaleX(4, 0, 0); // a 100 s window
    // An old spike leaves the window and no longer widens the value axis.
    for (int t = 0; t < 300; ++t)
        plot.addPoint(t == 20 ? 500.0 : 20.0 + 0.01 * (t % 7), t, kUnit, 0, 0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), 200.0);
    QVERIFY2(plot.axisStepSize(QwtPlot::yLeft) <= 0.01,
             qPrintable(QString::number(plot.axisStepSize(QwtPlot::yLeft))));
    QVERIFY(plot.axisInterval(QwtPlot::yLeft).maxValue() < 21.0);
}

// A row on either axis means Tracking, and "Авто" on both means Auto. The labels and getChScaleX
// follow the chosen row.
void tst_QwtTAVScale::rowsSwitchBetweenAutoAndTracking()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.setChScaleX(4, 0, 0);
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("10 сек."));
    QCOMPARE(plot.getScaleYLabel(), QStringLiteral("Авто"));
    QCOMPARE(plot.getChScaleX(), uchar(4));
    plot.setChScaleX(0, 0, 0);
    QCOMPARE(plot.getChMode(), QwtTAV::Auto);
    plot.setChScaleY(12, 0, 0);
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
    QCOMPARE(plot.getScaleYLabel(), QStringLiteral("0.005"));
    // A measuring channel leaves Measure when a step is chosen.
    plot.changeMode(QwtTAV::Measure);
    plot.setChScaleY(13, 0, 0);
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
}

// In a frozen mode a row sets the width of the view around the zoom centre. Centred on 0, ten
// divisions of 10 s would run from -50 to 50, so the time window is pushed to 0 to 100. The value
// axis has no such floor and runs from -0.5 to 0.5. The signals, labels and getChScaleY report the
// row on display, although the channel's stored rows stay as they were.
void tst_QwtTAVScale::frozenModeFramesTheZoomCentre()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.changeMode(QwtTAV::Zoom);
    signalRecorder s(&plot);
    // No zoom yet: the centre is (0, 0) and the time axis never starts below 0.
    plot.setChScaleX(4, 0, 0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), 0.0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).maxValue(), 100.0);
    plot.setChScaleY(16, 0, 0);
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).minValue(), -0.5);
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).maxValue(), 0.5);
    QCOMPARE(plot.getPrecision(), 1);
    QCOMPARE(s.of({"onChScaleXChange", "onChScaleYChange"}),
             (QStringList{"onChScaleXChange(0,0,4)", "onChScaleYChange(0,0,16)"}));
    // The channel's own rows are not touched, and the mode stays.
    QCOMPARE(plot.getDev(0)->channels.at(0).scaleX, uchar(0));
    QCOMPARE(plot.getChMode(), QwtTAV::Zoom);
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("10 сек."));
    QCOMPARE(plot.getChScaleY(), uchar(16));
}

// The row without points covers the case where there is no series to fit a step to.
void tst_QwtTAVScale::frozenModeAutomaticStepHasWidth_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("points");
    QTest::newRow("Zoom") << int(QwtTAV::Zoom) << 50;
    QTest::newRow("Shift") << int(QwtTAV::Shift) << 50;
    QTest::newRow("Limits") << int(QwtTAV::Limits) << 50;
    QTest::newRow("Zoom without points") << int(QwtTAV::Zoom) << 0;
}

// Both axes first get a real row, so "Авто" has to replace a valid step. Passing the table's step
// of 0 straight on would give an axis of zero width.
void tst_QwtTAVScale::frozenModeAutomaticStepHasWidth()
{
    QFETCH(int, mode);
    QFETCH(int, points);
    QwtTAV plot;
    plot.addDev(1);
    for (int t = 0; t < points; ++t)
        plot.addPoint(20.0 + 0.1 * t, t, kUnit, 0, 0);
    plot.changeMode(mode);
    plot.setChScaleX(9, 0, 0);
    plot.setChScaleY(22, 0, 0);
    // "Авто" in a frozen mode takes the fitted rows instead of a zero-width axis.
    plot.setChScaleX(0, 0, 0);
    plot.setChScaleY(0, 0, 0);
    const QwtInterval x = plot.axisInterval(QwtPlot::xBottom);
    const QwtInterval y = plot.axisInterval(QwtPlot::yLeft);
    QVERIFY(x.width() > 0.0);
    QVERIFY(y.width() > 0.0);
    QVERIFY(plot.axisStepSize(QwtPlot::xBottom) > 0.0);
    QVERIFY(plot.axisStepSize(QwtPlot::yLeft) > 0.0);
    QCOMPARE(x.width(), 10.0 * plot.axisStepSize(QwtPlot::xBottom));
    // The exact steps are checked just where there is a series to fit and the mode is not Limits;
    // the other cases are held to a positive width of ten divisions.
    if (points > 0 && mode != QwtTAV::Limits) {
        // 49 / 10 + 0.5 = 5.4 fits, while 5 s would give 10.3.
        QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 10.0); // 49 s fit 10 s per division
        // The same rule on the value axis: 4.9 / 1 + 0.5 = 5.4 fits, while 0.5 would give 10.3.
        QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 1.0);    // a range of 4.9 fits 1
    }
}

// In Limits mode a chosen row changes the view but is not kept by the channel. The next point fits
// the axis again from the channel's own row: a span of 50 s gives 50 / 10 + 0.5 = 5.5, so 10 s.
void tst_QwtTAVScale::limitsModeRowLastsUntilTheNextPoint()
{
    QwtTAV plot;
    plot.addDev(1);
    for (int t = 0; t < 50; ++t)
        plot.addPoint(20.0, t, kUnit, 0, 0);
    plot.setModeTrack(QwtTAV::LimitsUpper);
    QCOMPARE(plot.getChMode(), QwtTAV::Limits);
    plot.setChScaleX(13, 0, 0);
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 3600.0);
    plot.addPoint(20.0, 50, kUnit, 0, 0);
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 10.0); // the channel's own "Авто" again
}

// Runs one scenario with the axes swapped, so a slip that mixes up the time and value rows fails
// in at least one of the two.
void tst_QwtTAVScale::rowOnOneAxisLeavesTheOther_data()
{
    QTest::addColumn<bool>("timeAxis");
    QTest::addColumn<double>("frozenStep"); // the step of row 7 on that axis
    QTest::newRow("time axis") << true << 60.0;
    QTest::newRow("value axis") << false << 0.0001;
}

void tst_QwtTAVScale::rowOnOneAxisLeavesTheOther()
{
    QFETCH(bool, timeAxis);
    QFETCH(double, frozenStep);
    QwtTAV plot;
    plot.addDev(1);
    const auto setRow = [&plot](bool time, uchar row) {
        if (time)
            plot.setChScaleX(row, 0, 0);
        else
            plot.setChScaleY(row, 0, 0);
    };
    // Reads the rows stored in the channel, unlike getChScaleX and getChScaleY, which in a frozen
    // mode return the row on display. The checks below need both to tell the two apart.
    const auto ownRow = [&plot](bool time) {
        const QwtTAV::_ch &c = plot.getDev(0)->channels.at(0);
        return time ? c.scaleX : c.scaleY;
    };
    const int axis = timeAxis ? QwtPlot::xBottom : QwtPlot::yLeft;
    const int otherAxis = timeAxis ? QwtPlot::yLeft : QwtPlot::xBottom;

    // "Авто" on one axis goes back to Auto only while the other axis has no row of its own.
    setRow(timeAxis, 4);
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
    setRow(timeAxis, 0);
    QCOMPARE(plot.getChMode(), QwtTAV::Auto);
    setRow(!timeAxis, 5);
    setRow(timeAxis, 4);
    setRow(timeAxis, 0);
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
    QCOMPARE(ownRow(timeAxis), uchar(0));
    QCOMPARE(ownRow(!timeAxis), uchar(5));

    // A frozen view shows the row on that axis alone and leaves the channel's own rows.
    plot.changeMode(QwtTAV::Zoom);
    // Taken after the switch to Zoom and before the row change, so the last comparison sees the
    // effect of that row alone.
    const double otherStep = plot.axisStepSize(otherAxis);
    signalRecorder s(&plot);
    setRow(timeAxis, 7);
    QCOMPARE(s.of({"onChScaleXChange", "onChScaleYChange"}),
             QStringList{timeAxis ? "onChScaleXChange(0,0,7)" : "onChScaleYChange(0,0,7)"});
    // One row change must announce itself once, not once for each axis.
    QCOMPARE(s.of("onChange"), QStringList{"onChange(0)"});
    QCOMPARE(plot.getChMode(), QwtTAV::Zoom);
    QCOMPARE(ownRow(timeAxis), uchar(0));
    QCOMPARE(ownRow(!timeAxis), uchar(5));
    QCOMPARE(timeAxis ? plot.getChScaleX() : plot.getChScaleY(), uchar(7));
    QCOMPARE(plot.axisStepSize(axis), frozenStep);
    QCOMPARE(plot.axisStepSize(otherAxis), otherStep);
}

// The test class is declared with Q_OBJECT in a .cpp file, so the output of moc has to be included
// at the end, after the class it refers to.
QTEST_MAIN(tst_QwtTAVScale)
#include "tst_qwttavscale.moc"
