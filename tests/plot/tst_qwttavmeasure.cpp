// Measuring markers: coordinates, differences, point count, mean and standard deviation in
// their frames, in the three time formats, and where the frames open.

#include "qwtlabelclick.h"
#include "qwttav.h"

#include <QFrame>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_widget.h>

#include <ctime>

namespace {

// Drives the two measuring markers of a plot through its setMeasPoint slot and compares the label
// texts and frame positions with figures worked out by hand. fiveKnownPoints loads a small series,
// measure makes two picks, and label reads a figure back by its object name. With no marker set a
// pick places marker 1, later ones go to marker 2, so a test that measures twice on one plot calls
// changeMode in between to clear both. The expected texts rely on the time zone and locale set in
// initTestCase. Tests of exact frame positions show the plot first, because they need a finished
// layout.
const QString kUnit = QStringLiteral("°C");
// Stands in place of the mean when no point lies between the markers, and of the standard
// deviation when there are fewer than two.
const QString kTooFew = QStringLiteral("недостаточно точек");

// Plot and caller share a thread, so both calls run at once and the labels are up to date on
// return. The call goes by name, so renaming the slot still compiles and fails only here. A failed
// QVERIFY leaves this helper, not the test that called it.
void measure(QwtTAV &plot, const QPointF &a, const QPointF &b)
{
    QVERIFY(QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, a)));
    QVERIFY(QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, b)));
}

// The name must be the object name of an existing QwtLabelClick, as the result of the search is
// used directly.
QString label(const QwtTAV &plot, const char *name)
{
    return plot.findChild<QwtLabelClick *>(name)->text();
}

// Times 0 ... 4 with values 10 ... 50; the fit gives the value axis 0 decimals.
void fiveKnownPoints(QwtTAV &plot)
{
    // The points go to channel 0 of instrument 0; the second channel stays empty.
    plot.addDev(2);
    for (int i = 0; i < 5; ++i)
        plot.addPoint(10.0 * (i + 1), i, kUnit, 0, 0);
}

} // namespace

class tst_QwtTAVMeasure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row.
    void statistics_data();
    void statistics();
    void secondPickLeftOfTheFirstSwaps();
    void relativeTimes();
    void absoluteTimes();
    void differenceSeries();
    void firstPickShowsOnlyItsFrame();
    void framesOpenAwayFromTheEdges();
    void framesFollowTheAxes();
    void statisticsNeverCoverTheFirstMarker_data();
    void statisticsNeverCoverTheFirstMarker();
    void withoutInstrumentNothingHappens();
};

void tst_QwtTAVMeasure::initTestCase()
{
    // The zone has to be in the environment before tzset reads it. Clock times then come out the
    // same on any machine, and the C locale gives a point as the decimal sign.
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale::c());
}

void tst_QwtTAVMeasure::statistics_data()
{
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<QString>("sd");
    QTest::addColumn<QString>("dx");

    // Mean with the decimals + 1, deviation (sample) with the decimals + 2.
    QTest::newRow("three points") << 1.0 << 3.0 << "3"
                                  << "30.0"
                                  << "10.00"
                                  << "2.0";
    // Only the points at 3 and 4 count, with values 40 and 50: mean 45, deviation sqrt((25 + 25) /
    // 1) = 7.07. The span is still that of the markers, 10 - 3 = 7, and not cut at the last point.
    QTest::newRow("second marker past the end") << 3.0 << 10.0 << "2"
                                                << "45.0"
                                                << "7.07"
                                                << "7.0";
    // No point is in range, so both figures give way to the text, while the span is still shown.
    QTest::newRow("both past the end") << 6.0 << 8.0 << "0" << kTooFew << kTooFew << "2.0";
    QTest::newRow("one point") << 1.5 << 2.5 << "1"
                               << "30.0" << kTooFew << "1.0";
    // Both ends of the range are inclusive: markers that share x 2 still count the point at 2.
    QTest::newRow("same x on a point") << 2.0 << 2.0 << "1"
                                       << "30.0" << kTooFew << "0.0";
    QTest::newRow("between two points") << 2.2 << 2.8 << "0" << kTooFew << kTooFew << "0.6";
}

void tst_QwtTAVMeasure::statistics()
{
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(QString, count);
    QFETCH(QString, mean);
    QFETCH(QString, sd);
    QFETCH(QString, dx);

    QwtTAV plot;
    fiveKnownPoints(plot);
    // The expected texts are built on 0 decimals: one for the mean and the coordinates, two for
    // the deviation.
    QCOMPARE(plot.getPrecision(), 0);
    // An earlier measurement first: its figures must not survive into this one.
    measure(plot, QPointF(0.0, 20.0), QPointF(4.0, 20.0));
    QCOMPARE(label(plot, "meanLabel"), QStringLiteral("30.0"));
    // Values 10 ... 50 around the mean 30 have squared distances of 1000 in sum; 1000 / 4 = 250,
    // whose root is 15.81. Dividing by 5 would give 14.14, so this tells the sample deviation from
    // that of a population.
    QCOMPARE(label(plot, "sdLabel"), QStringLiteral("15.81"));
    plot.changeMode(QwtTAV::Tracking); // clears the markers

    // Were the markers still set, the first of these picks would replace marker 2 and leave marker
    // 1 at x 0.
    measure(plot, QPointF(x1, 15.0), QPointF(x2, 45.5));
    QCOMPARE(plot.getChMode(), QwtTAV::Measure);
    QCOMPARE(label(plot, "countLabel"), count);
    QCOMPARE(label(plot, "meanLabel"), mean);
    QCOMPARE(label(plot, "sdLabel"), sd);
    QCOMPARE(label(plot, "dxLabel"), dx);
    QCOMPARE(label(plot, "x1Label"), QString::number(x1, 'f', 1));
    QCOMPARE(label(plot, "y1Label"), QStringLiteral("15.0"));
    QCOMPARE(label(plot, "y2Label"), QStringLiteral("45.5"));
    QCOMPARE(label(plot, "dyLabel"), QStringLiteral("30.5"));
    // The plot is never shown here, so isVisible would be false whatever the frame's state.
    // isVisibleTo asks whether the frame would appear if the plot did.
    QVERIFY(plot.findChild<QFrame *>("measFrame")->isVisibleTo(&plot));
}

void tst_QwtTAVMeasure::secondPickLeftOfTheFirstSwaps()
{
    QwtTAV plot;
    fiveKnownPoints(plot);
    // The markers change places as whole points: marker 1 becomes (1, 40) and marker 2 (3, 20).
    // The value difference is marker 2 minus marker 1, 20 - 40 = -20, so it can be negative where
    // the time span can't.
    measure(plot, QPointF(3.0, 20.0), QPointF(1.0, 40.0));
    QCOMPARE(label(plot, "x1Label"), QStringLiteral("1.0"));
    QCOMPARE(label(plot, "x2Label"), QStringLiteral("3.0"));
    QCOMPARE(label(plot, "dxLabel"), QStringLiteral("2.0")); // never negative
    QCOMPARE(label(plot, "dyLabel"), QStringLiteral("-20.0"));
    QCOMPARE(label(plot, "xLabel"), QStringLiteral("1.0")); // the first frame follows marker 1
    QCOMPARE(label(plot, "countLabel"), QStringLiteral("3"));

    // A further pick replaces marker 2.
    QVERIFY(QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, QPointF(4.0, 40.0))));
    // Marker 1 stays at x 1, so the range now holds the points at 1, 2, 3 and 4.
    QCOMPARE(label(plot, "x2Label"), QStringLiteral("4.0"));
    QCOMPARE(label(plot, "countLabel"), QStringLiteral("4"));
}

void tst_QwtTAVMeasure::relativeTimes()
{
    QwtTAV plot;
    plot.addDev(1);
    for (int t = 0; t <= 100000; t += 1000)
        plot.addPoint(20.0, t, kUnit, 0, 0);
    plot.changeModeX(QwtTAV::Relative);
    // With an axis step of a minute or more the labels leave out seconds, which the texts below
    // rely on.
    QVERIFY(plot.axisStepSize(QwtPlot::xBottom) >= 60.0);

    // All three carry the day field once a marker is past one day, except a span under a day.
    measure(plot, QPointF(89000.0, 20.0), QPointF(90000.0, 20.0));
    // 89000 s is one day of 86400 s plus 2600 s, or 43 min 20 s. The day field of a marker counts
    // from 01, so this is day 02, and the odd seconds are dropped, not rounded.
    QCOMPARE(label(plot, "x1Label"), QStringLiteral("02 00:43"));
    QCOMPARE(label(plot, "x2Label"), QStringLiteral("02 01:00"));
    // 1000 s is 16 min 40 s, cut to 16 minutes.
    QCOMPARE(label(plot, "dxLabel"), QStringLiteral("00:16"));
    QCOMPARE(label(plot, "countLabel"), QStringLiteral("2"));

    plot.changeMode(QwtTAV::Tracking);
    measure(plot, QPointF(1000.0, 20.0), QPointF(200000.0, 20.0));
    QCOMPARE(label(plot, "x1Label"), QStringLiteral("01 00:16"));
    QCOMPARE(label(plot, "x2Label"), QStringLiteral("03 07:33"));
    // The span is 199000 s: two days of 86400 s and 26200 s more, or 7 h 16 min 40 s. A span
    // counts full days from zero, unlike the markers, where 200000 s falls on day 03.
    QCOMPARE(label(plot, "dxLabel"), QStringLiteral("02 07:16")); // whole days of the span

    plot.changeMode(QwtTAV::Tracking);
    measure(plot, QPointF(100.0, 20.0), QPointF(700.0, 20.0));
    QCOMPARE(label(plot, "x1Label"), QStringLiteral("00:01"));
    QCOMPARE(label(plot, "dxLabel"), QStringLiteral("00:10"));
}

void tst_QwtTAVMeasure::absoluteTimes()
{
    QwtTAV plot;
    plot.addDev(1);
    const QDate today = QDate::currentDate();
    // Point times are seconds from this start, so with midnight as the start 120 s reads 00:02. As
    // it is today's midnight, the labels carry no date.
    plot.prepareMeas(-1, QDateTime(today, QTime(0, 0)));
    for (int t = 0; t <= 600; t += 10)
        plot.addPoint(20.0, t, kUnit, 0, 0);
    plot.changeModeX(QwtTAV::Absolute);
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 120.0); // minutes: no seconds shown
    measure(plot, QPointF(120.0, 20.0), QPointF(420.0, 20.0));
    QCOMPARE(label(plot, "x1Label"), QStringLiteral("00:02"));
    QCOMPARE(label(plot, "x2Label"), QStringLiteral("00:07"));
    QCOMPARE(label(plot, "dxLabel"), QStringLiteral("00:05"));

    // A start yesterday puts the date in front of both.
    plot.prepareMeas(-1, QDateTime(today.addDays(-1), QTime(0, 0)));
    for (int t = 0; t <= 600; t += 10)
        plot.addPoint(20.0, t, kUnit, 0, 0);
    plot.changeMode(QwtTAV::Tracking);
    measure(plot, QPointF(120.0, 20.0), QPointF(420.0, 20.0));
    // The date goes with the two markers only; the span stays a plain duration.
    QCOMPARE(label(plot, "x1Label"), today.addDays(-1).toString("dd.MM.yy") + " 00:02");
    QCOMPARE(label(plot, "dxLabel"), QStringLiteral("00:05"));
}

void tst_QwtTAVMeasure::differenceSeries()
{
    QwtTAV plot;
    plot.addDev(2);
    for (int i = 0; i < 5; ++i) {
        plot.addPoint(1.0, i, kUnit, 0, 1);
        plot.addPoint(10.0 * (i + 1) + 1.0, i + 0.5, kUnit, 0, 0); // differences 10 ... 50
    }
    // Channel 0 is measured against channel 1, using points that were added before the difference
    // was set. The raw values between the markers are 21, 31 and 41 with mean 31.0, so a mean of
    // 30.0 shows that the difference series is the one evaluated.
    plot.setChDiff(1, 0, 0, 0);
    measure(plot, QPointF(1.0, 0.0), QPointF(3.6, 0.0));
    // Difference times 0.5 ... 4.5: those at 1.5, 2.5 and 3.5 lie between.
    QCOMPARE(label(plot, "countLabel"), QStringLiteral("3"));
    QCOMPARE(label(plot, "meanLabel"), QStringLiteral("30.0"));
}

void tst_QwtTAVMeasure::firstPickShowsOnlyItsFrame()
{
    QwtTAV plot;
    fiveKnownPoints(plot);
    // A mode other than Measure is set first, so that the check after the first pick can tell
    // whether the mode was left alone.
    plot.changeMode(QwtTAV::Shift);
    QVERIFY(QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, QPointF(2.0, 25.0))));
    QVERIFY(plot.findChild<QFrame *>("xyFrame")->isVisibleTo(&plot));
    QVERIFY(!plot.findChild<QFrame *>("measFrame")->isVisibleTo(&plot));
    QCOMPARE(plot.getChMode(), QwtTAV::Shift); // the mode changes with the second pick
    QCOMPARE(label(plot, "xLabel"), QStringLiteral("2.0"));
    QCOMPARE(label(plot, "yLabel"), QStringLiteral("25.0"));
    QVERIFY(QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, QPointF(3.0, 25.0))));
    QCOMPARE(plot.getChMode(), QwtTAV::Measure);
}

void tst_QwtTAVMeasure::framesOpenAwayFromTheEdges()
{
    QwtTAV plot;
    plot.resize(800, 500);
    fiveKnownPoints(plot);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // Axis width and canvas size are read only after the window is exposed and pending layout
    // events are handled; before that they need not be the final ones.
    QCoreApplication::processEvents();
    auto *frame = plot.findChild<QFrame *>("xyFrame");
    const int axis = plot.axisWidget(QwtPlot::yLeft)->width();
    const QRect canvas = plot.canvas()->geometry();

    plot.addMeasPointFirst(QPointF(1.0, 20.0), QPoint(40, 30));
    // The pick position is in canvas pixels but the frame is placed in the plot, so the width of
    // the left axis is added. The last 10 on each coordinate is the gap to the marker.
    QCOMPARE(frame->pos(), QPoint(40 + axis + 10, 30 + 10));

    const QPoint corner(canvas.width() - 30, canvas.height() - 20);
    plot.addMeasPointFirst(QPointF(4.0, 40.0), corner);
    // QRect::right is left + width - 1, so one is added to get the true edge. The frame now ends
    // 10 pixels before the marker, to its left and above it.
    QCOMPARE(frame->geometry().right() + 1, corner.x() + axis - 10);
    QCOMPARE(frame->geometry().bottom() + 1, corner.y() - 10);
    QVERIFY(frame->isVisible());
}

void tst_QwtTAVMeasure::framesFollowTheAxes()
{
    QwtTAV plot;
    plot.resize(800, 500);
    fiveKnownPoints(plot);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    measure(plot, QPointF(1.0, 20.0), QPointF(2.0, 30.0));
    auto *frame = plot.findChild<QFrame *>("measFrame");

    QCoreApplication::processEvents();
    const QRect canvas = plot.canvas()->geometry();
    const int axis = plot.axisWidget(QwtPlot::yLeft)->width();
    // Marker 2 at x 2 of 0 ... 8 lies in the left half: the frame opens to its right.
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 8.0, 1.0);
    // 2 of 8 is a quarter of the canvas width. A few pixels are allowed for rounding and for the
    // canvas margins.
    QVERIFY(std::abs(frame->x() - (int(2.0 * (canvas.width() / 8.0)) + axis + 10)) <= 3);
    // At x 2 of 0 ... 3 it lies in the right half: the frame opens to its left.
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 3.0, 1.0);
    const int x = int(2.0 * (canvas.width() / 3.0)) + axis;
    QVERIFY(std::abs(frame->x() - (x - (frame->width() + 10))) <= 3);
    // y 30 of 0 ... 100 lies in the lower half: the frame opens above it.
    plot.setAxisScale(QwtPlot::yLeft, 0.0, 100.0, 10.0);
    // Pixels count down from the top while values grow upwards, so y 30 of 100 lies at 70 % of the
    // height. This scale is changed last, and only the vertical position is checked after it,
    // since new labels can alter the width of the axis.
    const int y = int(70.0 * (canvas.height() / 100.0));
    QVERIFY(std::abs(frame->y() - (y - (frame->height() + 10))) <= 3);
}

void tst_QwtTAVMeasure::statisticsNeverCoverTheFirstMarker_data()
{
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    // Markers 0.1 apart put both frames at nearly the same spot, the hardest case for keeping them
    // apart.
    QTest::newRow("side by side, upper left") << QPointF(0.5, 45.0) << QPointF(0.6, 45.0);
    QTest::newRow("side by side, lower right") << QPointF(3.8, 12.0) << QPointF(3.9, 12.0);
    QTest::newRow("middle") << QPointF(2.0, 30.0) << QPointF(2.2, 29.0);
    QTest::newRow("far apart") << QPointF(0.5, 45.0) << QPointF(3.9, 12.0);
}

void tst_QwtTAVMeasure::statisticsNeverCoverTheFirstMarker()
{
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    QwtTAV plot;
    plot.resize(800, 500);
    fiveKnownPoints(plot);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCoreApplication::processEvents();
    measure(plot, first, second);
    auto *xy = plot.findChild<QFrame *>("xyFrame");
    auto *stats = plot.findChild<QFrame *>("measFrame");
    QVERIFY(xy->isVisible() && stats->isVisible());
    // The message gives position and size of both frames, since a bare failure would not show how
    // they overlap.
    QVERIFY2(!xy->geometry().intersects(stats->geometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 under %5,%6 %7x%8")
                            .arg(xy->x())
                            .arg(xy->y())
                            .arg(xy->width())
                            .arg(xy->height())
                            .arg(stats->x())
                            .arg(stats->y())
                            .arg(stats->width())
                            .arg(stats->height())));
    // Keeping clear of the statistics must not push the first frame out of the plot.
    QVERIFY(plot.rect().contains(xy->geometry()));
    // Still apart after the axes move.
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 8.0, 1.0);
    QVERIFY(!xy->geometry().intersects(stats->geometry()));
}

void tst_QwtTAVMeasure::withoutInstrumentNothingHappens()
{
    QwtTAV plot;
    // The slot still has to exist and return normally with no instrument added; the picks just
    // leave no marker and no frame behind.
    measure(plot, QPointF(1.0, 1.0), QPointF(2.0, 2.0));
    for (QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotMarker))
        QVERIFY(!item->isVisible());
    QVERIFY(!plot.findChild<QFrame *>("xyFrame")->isVisibleTo(&plot));
}

QTEST_MAIN(tst_QwtTAVMeasure)
#include "tst_qwttavmeasure.moc"
