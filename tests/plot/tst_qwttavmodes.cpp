// View modes and the mouse on the real widget (QWindow mouse events, offscreen): pickers per
// mode, rubber-band zoom, wheel zoom, right-button pan, tracker text, clicks and the copy
// labels.

#include "qwtlabelclick.h"
#include "qwttav.h"
#include "signalrecorder.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_map.h>

#include <cmath>

namespace {

const QString kUnit = QStringLiteral("°C");
const QStringList kPickers = {"clickPicker", "measPicker",  "zoomer",     "scrollPicker",
                              "limitPicker", "trackPicker", "wheelPicker"};

QStringList enabledPickers(const QwtTAV &plot)
{
    QStringList out;
    for (const QString &name : kPickers) {
        const auto *picker = plot.findChild<QwtPicker *>(name);
        if (picker && picker->isEnabled())
            out << name;
    }
    return out;
}

QList<QwtPlotMarker *> measMarkers(const QwtTAV &plot)
{
    QList<QwtPlotMarker *> out;
    for (QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotMarker)) {
        auto *marker = static_cast<QwtPlotMarker *>(item);
        if (marker->lineStyle() == QwtPlotMarker::Cross)
            out << marker;
    }
    return out;
}

// A shown plot with one instrument: points every second for 300 s around 10.
class Fixture
{
public:
    Fixture()
    {
        plot.resize(900, 600);
        plot.addDev(2);
        for (int t = 0; t <= 300; ++t)
            plot.addPoint(10.0 + 2.0 * std::sin(t * 0.05), t, kUnit, 0, 0);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QCoreApplication::processEvents();
        window = plot.windowHandle();
    }

    // Window position of a plot point.
    QPoint at(double x, double y) const
    {
        const QPoint canvas = plot.canvas()->geometry().topLeft();
        return canvas + QPoint(qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)),
                               qRound(plot.canvasMap(QwtPlot::yLeft).transform(y)));
    }
    // Plot point of a window position.
    QPointF point(QPoint pos) const
    {
        const QPoint c = pos - plot.canvas()->geometry().topLeft();
        return QPointF(plot.canvasMap(QwtPlot::xBottom).invTransform(c.x()),
                       plot.canvasMap(QwtPlot::yLeft).invTransform(c.y()));
    }
    // The tracker reports moves only once it is following the mouse.
    void hover(QPoint pos)
    {
        QTest::mouseMove(window, pos - QPoint(3, 3));
        QTest::mouseMove(window, pos);
    }
    QwtInterval x() const { return plot.axisInterval(QwtPlot::xBottom); }
    QwtInterval y() const { return plot.axisInterval(QwtPlot::yLeft); }

    QwtTAV plot;
    QWindow *window = nullptr;
};

} // namespace

class tst_QwtTAVModes : public QObject
{
    Q_OBJECT

private slots:
    void pickersPerMode_data();
    void pickersPerMode();
    void modeLabels();
    void rubberBandZoomSetsTheAxesToTheBand();
    void wheelZoomsAboutTheCursor();
    void wheelAtTheEndsOfTheTables();
    void wheelInTrackingStoresTheRows();
    void rightDragPansByTheMappedDistance();
    void trackerTextFollowsTheCursor();
    void clicksByMode();
    void copyLabelPutsItsTextOnTheClipboard();
    void withoutInstrumentNothingChanges();
    void zoomBandsBeyondTheTables();
    void panBeforeAnyFitKeepsTheWidth();
};

void tst_QwtTAVModes::pickersPerMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("enabled");
    const QStringList always = {"trackPicker", "wheelPicker"};
    QTest::newRow("Auto") << 0 << (QStringList{"clickPicker"} + always);
    QTest::newRow("Tracking") << 1 << (QStringList{"clickPicker"} + always);
    QTest::newRow("Zoom") << 2 << (QStringList{"zoomer"} + always);
    QTest::newRow("Measure") << 3 << (QStringList{"measPicker"} + always);
    QTest::newRow("Shift") << 4 << (QStringList{"measPicker", "scrollPicker"} + always);
    QTest::newRow("Limits") << 5 << (QStringList{"limitPicker"} + always);
    QTest::newRow("unknown") << 7 << always;
}

void tst_QwtTAVModes::pickersPerMode()
{
    QFETCH(int, mode);
    QFETCH(QStringList, enabled);

    QwtTAV plot;
    plot.addDev(2);
    for (int t = 0; t < 20; ++t)
        plot.addPoint(5.0 + t, t, kUnit, 0, 0);
    // Start from a measurement and placed limit lines to see what each mode clears.
    QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, QPointF(3, 8)));
    QMetaObject::invokeMethod(&plot, "setMeasPoint", Q_ARG(QPointF, QPointF(9, 14)));
    plot.getDev(0)->limitUp->show();
    signalRecorder s(&plot);

    plot.changeMode(mode);
    QStringList got = enabledPickers(plot);
    std::sort(got.begin(), got.end());
    std::sort(enabled.begin(), enabled.end());
    QCOMPARE(got, enabled);
    QCOMPARE(s.of({"onChange", "onChModeChange"}),
             (QStringList{"onChange(0)", QStringLiteral("onChModeChange(0,0,%1)").arg(mode)}));
    QCOMPARE(int(plot.getChMode()), mode);

    const bool clears = mode == QwtTAV::Auto || mode == QwtTAV::Tracking;
    for (QwtPlotMarker *m : measMarkers(plot)) {
        QCOMPARE(m->isVisible(), !clears);
        if (clears)
            QCOMPARE(m->value(), QPointF(0, 0));
    }
    QCOMPARE(plot.findChild<QFrame *>("measFrame")->isHidden(), clears);
    QCOMPARE(plot.getDev(0)->limitUp->isVisible(), mode != QwtTAV::Limits);

    // The same mode again still reports.
    s.log.clear();
    plot.changeMode(mode);
    QCOMPARE(s.of("onChModeChange").size(), 1);
}

void tst_QwtTAVModes::modeLabels()
{
    QwtTAV plot;
    QCOMPARE(plot.getChModeLabel(), QStringLiteral("-"));
    plot.addDev(1);
    const QStringList captions = {"АВТО",      "СЛЕЖЕНИЕ", "УВЕЛИЧЕНИЕ",
                                  "ИЗМЕРЕНИЕ", "СДВИГ",    "ПРЕДЕЛЫ"};
    for (int m = 0; m < captions.size(); ++m) {
        plot.changeMode(m);
        QCOMPARE(plot.getChModeLabel(), captions.at(m));
    }
    plot.changeMode(6);
    QCOMPARE(plot.getChModeLabel(), QStringLiteral("-"));
}

void tst_QwtTAVModes::rubberBandZoomSetsTheAxesToTheBand()
{
    Fixture f;
    f.plot.changeMode(QwtTAV::Zoom);
    signalRecorder s(&f.plot);
    const QPoint from = f.at(50.0, 12.0);
    const QPoint to = f.at(80.0, 9.0);
    const QPointF a = f.point(from), b = f.point(to);

    QTest::mousePress(f.window, Qt::LeftButton, {}, from);
    QTest::mouseMove(f.window, (from + to) / 2);
    QTest::mouseMove(f.window, to);
    QTest::mouseRelease(f.window, Qt::LeftButton, {}, to);

    // The band is 30 s wide and 3 high: 5 s and 0.5 per division, starting at its left edge.
    QCOMPARE(f.plot.axisStepSize(QwtPlot::xBottom), 5.0);
    QVERIFY2(std::fabs(f.x().minValue() - a.x()) < 1e-6,
             qPrintable(QString::number(f.x().minValue())));
    QCOMPARE(f.x().width(), 50.0);
    QCOMPARE(f.plot.axisStepSize(QwtPlot::yLeft), 0.5);
    const double centre = std::round((b.y() + (a.y() - b.y()) / 2.0) / 0.5) * 0.5;
    QVERIFY(std::fabs(f.y().minValue() - (centre - 2.5)) < 1e-9);
    QVERIFY(std::fabs(f.y().maxValue() - (centre + 2.5)) < 1e-9);
    QVERIFY(f.y().minValue() <= b.y() && a.y() <= f.y().maxValue());
    QCOMPARE(f.plot.getChMode(), QwtTAV::Zoom);
    QVERIFY(s.of("onChange").contains("onChange(0)"));
    QCOMPARE(f.plot.getDev(0)->channels.at(0).scaleX, uchar(0)); // the channel's rows stay
    // The scale choice in Zoom mode now frames the zoom's centre.
    const QPointF center =
        f.plot.findChild<QwtPlotZoomer *>("zoomer")->property("center").toPointF();
    QVERIFY(std::fabs(center.x() - (a.x() + 25.0)) < 1e-6);
}

void tst_QwtTAVModes::wheelZoomsAboutTheCursor()
{
    Fixture f;
    f.plot.changeMode(QwtTAV::Zoom);
    QMetaObject::invokeMethod(&f.plot, "setZoomScale", Q_ARG(QRectF, QRectF(100, 8, 90, 4)));
    QCOMPARE(f.plot.axisStepSize(QwtPlot::xBottom), 10.0); // row 4
    QCOMPARE(f.plot.axisStepSize(QwtPlot::yLeft), 0.5);    // row 18

    const QPoint pos = f.at(150.0, 10.0);
    f.hover(pos);
    const QPointF c = f.point(pos);
    QWheelEvent away(QPointF(pos - f.plot.canvas()->geometry().topLeft()), QPointF(pos), QPoint(),
                     QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.plot.canvas(), &away);
    // Rolled away: finer, 5 s and 0.2 per division, centred on the cursor.
    QCOMPARE(f.plot.axisStepSize(QwtPlot::xBottom), 5.0);
    QCOMPARE(f.plot.axisStepSize(QwtPlot::yLeft), 0.2);
    QVERIFY(std::fabs(f.x().minValue() - (c.x() - 25.0)) < 1e-9);
    QVERIFY(std::fabs(f.x().maxValue() - (c.x() + 25.0)) < 1e-9);
    QVERIFY(std::fabs(f.y().minValue() - (c.y() - 1.0)) < 1e-9);
    QVERIFY(std::fabs(f.y().maxValue() - (c.y() + 1.0)) < 1e-9);
    QCOMPARE(f.plot.getPrecision(), 1);

    // Rolled towards the user near time 0: coarser, and the window starts at 0.
    QMetaObject::invokeMethod(&f.plot, "setZoomScale", Q_ARG(QRectF, QRectF(0, 8, 40, 4)));
    QCOMPARE(f.x().maxValue(), 50.0);
    const QPoint nearZero = f.at(10.0, 10.0);
    f.hover(nearZero);
    QWheelEvent towards(QPointF(nearZero - f.plot.canvas()->geometry().topLeft()),
                        QPointF(nearZero), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.plot.canvas(), &towards);
    QCOMPARE(f.plot.axisStepSize(QwtPlot::xBottom), 10.0);
    QCOMPARE(f.x().minValue(), 0.0);
    QCOMPARE(f.x().maxValue(), 100.0);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Zoom);
}

void tst_QwtTAVModes::wheelAtTheEndsOfTheTables()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.addPoint(1.0, 0.0, kUnit, 0, 0);
    plot.changeMode(QwtTAV::Measure);
    auto *wheel = plot.findChild<QwtPicker *>("wheelPicker");
    auto roll = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(wheel->parentWidget(), &e);
    };
    // A single point fits row 1 on both axes: finer is impossible.
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 1.0);
    const QwtInterval before = plot.axisInterval(QwtPlot::xBottom);
    roll(120);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), before);
    // A horizontal roll (no vertical delta) also goes finer: nothing either.
    QWheelEvent sideways(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(120, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(wheel->parentWidget(), &sideways);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), before);

    for (int i = 0; i < 40; ++i)
        roll(-120);
    // The X table ends first (row 18): both axes stop there together, Y at row 18 too.
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 108000.0);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 0.5);
}

void tst_QwtTAVModes::wheelInTrackingStoresTheRows()
{
    QwtTAV plot;
    plot.addDev(1);
    for (int t = 0; t <= 85; ++t)
        plot.addPoint(20.0 + 0.004 * t, t, kUnit, 0, 0);
    // The fit chose 10 s (row 4) and 0.05 (row 15).
    signalRecorder s(&plot);
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot.canvas(), &e);
    QCOMPARE(s.of({"onChScaleXChange", "onChScaleYChange"}),
             (QStringList{"onChScaleXChange(0,0,5)", "onChScaleYChange(0,0,16)"}));
    QCOMPARE(plot.getChMode(), QwtTAV::Tracking);
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("15 сек."));
}

void tst_QwtTAVModes::rightDragPansByTheMappedDistance()
{
    Fixture f;
    f.plot.setChScaleX(4, -1, 255); // 10 s per division: the window is 200 ... 300
    f.plot.setChScaleY(19, -1, 255);
    QCoreApplication::processEvents();
    QCOMPARE(f.x().minValue(), 200.0);

    const QPoint start = f.at(250.0, 10.0);
    f.hover(start);
    QTest::mousePress(f.window, Qt::RightButton, {}, start);
    QTest::mouseMove(f.window, start + QPoint(12, 0)); // beyond 10 px: Shift
    QCOMPARE(f.plot.getChMode(), QwtTAV::Shift);
    QTest::mouseMove(f.window, start + QPoint(24, 0)); // the pan picker takes hold
    QCOMPARE(f.x().minValue(), 200.0);

    // From here the grabbed point follows the cursor exactly.
    for (const QPoint &step : {QPoint(40, 0), QPoint(-15, 20), QPoint(60, -30)}) {
        QCoreApplication::processEvents(); // a pending relayout may move the canvas
        const QwtInterval x = f.x(), y = f.y();
        const QPoint from = start + QPoint(24, 0);
        const QPointF before = f.point(from);
        const QPointF after = f.point(from + step);
        QTest::mouseMove(f.window, from + step);
        QVERIFY(std::fabs(f.x().minValue() - (x.minValue() - (after.x() - before.x()))) < 1e-6);
        QVERIFY(std::fabs(f.x().width() - 100.0) < 1e-9);
        QVERIFY(std::fabs(f.y().minValue() - (y.minValue() - (after.y() - before.y()))) < 1e-6);
        QVERIFY(std::fabs(f.y().width() - y.width()) < 1e-9);
        // Back by the same distance; new tick labels may have shifted the canvas a pixel.
        QCoreApplication::processEvents();
        QTest::mouseMove(f.window, from);
        const double pixel = x.width() / f.plot.canvas()->width();
        QVERIFY(std::fabs(f.x().minValue() - x.minValue()) <= 1.5 * pixel);
    }
    QTest::mouseRelease(f.window, Qt::RightButton, {}, start + QPoint(24, 0));

    // Dragged on to the right, the window stops at time 0 and keeps ten divisions.
    for (int drag = 0; drag < 3; ++drag) {
        const QPoint from = f.at(f.x().minValue() + 5.0, 10.0);
        QTest::mousePress(f.window, Qt::RightButton, {}, from);
        for (int dx = 15; dx <= 765; dx += 50)
            QTest::mouseMove(f.window, from + QPoint(dx, 0));
        QTest::mouseRelease(f.window, Qt::RightButton, {}, from + QPoint(765, 0));
        QVERIFY(f.x().minValue() >= 0.0);
        QVERIFY(std::fabs(f.x().width() - 100.0) < 1e-9);
    }
    QCOMPARE(f.x().minValue(), 0.0);
    QCOMPARE(f.x().maxValue(), 100.0);

    QCOMPARE(f.plot.getChMode(), QwtTAV::Shift); // drag ends change no mode
    QTest::mouseClick(f.window, Qt::RightButton, {}, start);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Tracking);
}

void tst_QwtTAVModes::trackerTextFollowsTheCursor()
{
    Fixture f;
    auto *tracker = f.plot.findChild<QwtPicker *>("trackPicker");
    for (const QPointF &p : {QPointF(30.0, 9.0), QPointF(200.0, 11.5)}) {
        const QPoint pos = f.at(p.x(), p.y());
        f.hover(pos);
        const QPoint pixel = pos - f.plot.canvas()->geometry().topLeft();
        QCOMPARE(tracker->trackerPosition(), pixel);
        const QPointF under = f.point(pos);
        QCOMPARE(tracker->property("pos").toPointF(), under);
        const QString expected = QString::number(under.x(), 'f', 1) + ", " +
                                 QString::number(under.y(), 'f', f.plot.getPrecision() + 1);
        QCOMPARE(tracker->trackerText(pixel).text(), expected);
    }
    f.plot.changeModeX(QwtTAV::Relative);
    const QPoint pos = f.at(125.0, 10.0);
    f.hover(pos);
    const QString text = tracker->trackerText(pos - f.plot.canvas()->geometry().topLeft()).text();
    QVERIFY2(text.startsWith("00:02, "), qPrintable(text)); // steps of a minute: hh:mm
}

void tst_QwtTAVModes::clicksByMode()
{
    Fixture f;
    const QList<QwtPlotMarker *> markers = measMarkers(f.plot);
    QCOMPARE(markers.size(), 2);
    auto *xyFrame = f.plot.findChild<QFrame *>("xyFrame");

    // Tracking: the left press itself starts a measurement at the point.
    const QPoint p = f.at(100.0, 10.0);
    f.hover(p);
    QTest::mouseClick(f.window, Qt::LeftButton, {}, p);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Measure);
    QVERIFY(markers.at(0)->isVisible());
    QVERIFY(std::fabs(markers.at(0)->xValue() - f.point(p).x()) < 1e-9);
    QVERIFY(xyFrame->isVisible());
    QCOMPARE(f.plot.findChild<QwtLabelClick *>("xLabel")->text(),
             QString::number(f.point(p).x(), 'f', 1));

    // Measure: a right click clears the markers, the next one returns to Tracking.
    QTest::mouseClick(f.window, Qt::RightButton, {}, p);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Measure);
    QVERIFY(!markers.at(0)->isVisible());
    QVERIFY(!xyFrame->isVisible());
    QTest::mouseClick(f.window, Qt::RightButton, {}, p);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Tracking);

    // Zoom: a left click measures at the tracked point, a right click returns to Tracking.
    f.plot.changeMode(QwtTAV::Zoom);
    const QPoint q = f.at(150.0, 11.0);
    f.hover(q);
    QTest::mouseClick(f.window, Qt::LeftButton, {}, q);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Measure);
    QCOMPARE(markers.at(0)->value(), f.point(q));
    f.plot.changeMode(QwtTAV::Zoom);
    QTest::mouseClick(f.window, Qt::RightButton, {}, q);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Tracking);

    // Limits: a right click does nothing, a right drag enters Shift.
    f.plot.changeMode(QwtTAV::Limits);
    QTest::mouseClick(f.window, Qt::RightButton, {}, q);
    QCOMPARE(f.plot.getChMode(), QwtTAV::Limits);
    QTest::mousePress(f.window, Qt::RightButton, {}, q);
    QTest::mouseMove(f.window, q + QPoint(0, 11));
    QCOMPARE(f.plot.getChMode(), QwtTAV::Shift);
    QTest::mouseRelease(f.window, Qt::RightButton, {}, q + QPoint(0, 11));

    // A drag of exactly 10 px is neither a click nor a pan.
    f.plot.changeMode(QwtTAV::Zoom);
    QTest::mousePress(f.window, Qt::RightButton, {}, q);
    QTest::mouseMove(f.window, q + QPoint(10, 0));
    QTest::mouseRelease(f.window, Qt::RightButton, {}, q + QPoint(10, 0));
    QCOMPARE(f.plot.getChMode(), QwtTAV::Zoom);
}

void tst_QwtTAVModes::copyLabelPutsItsTextOnTheClipboard()
{
    Fixture f;
    QMetaObject::invokeMethod(&f.plot, "setMeasPoint", Q_ARG(QPointF, QPointF(10.0, 9.5)));
    QMetaObject::invokeMethod(&f.plot, "setMeasPoint", Q_ARG(QPointF, QPointF(70.26, 11.0)));
    auto *x2 = f.plot.findChild<QwtLabelClick *>("x2Label");
    QVERIFY(x2->isVisible());
    QCOMPARE(x2->text(), QStringLiteral("70.3")); // as shown, not the raw number
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(x2, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("70.3"));
    QCOMPARE(x2->styleSheet(), QStringLiteral("color: blue"));

    auto *count = f.plot.findChild<QwtLabelClick *>("countLabel");
    QTest::mouseClick(count, Qt::RightButton); // any button copies
    QCOMPARE(QGuiApplication::clipboard()->text(), count->text());

    // The next measurement rewrites the labels and takes the blue away.
    QMetaObject::invokeMethod(&f.plot, "setMeasPoint", Q_ARG(QPointF, QPointF(80.0, 10.0)));
    QCOMPARE(x2->styleSheet(), QString());
    QCOMPARE(x2->text(), QStringLiteral("80.0"));
}

void tst_QwtTAVModes::withoutInstrumentNothingChanges()
{
    QwtTAV plot;
    plot.resize(600, 400);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QWindow *w = plot.windowHandle();
    signalRecorder s(&plot);
    const QPoint p(300, 200);
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
    QTest::mousePress(w, Qt::RightButton, {}, p);
    QTest::mouseMove(w, p + QPoint(30, 0));
    QTest::mouseMove(w, p + QPoint(60, 0));
    QTest::mouseRelease(w, Qt::RightButton, {}, p + QPoint(60, 0));
    QCOMPARE(plot.getChMode(), QwtTAV::Auto);
    QVERIFY(s.log.isEmpty());
    for (QwtPlotMarker *m : measMarkers(plot))
        QVERIFY(!m->isVisible());
}

void tst_QwtTAVModes::zoomBandsBeyondTheTables()
{
    QwtTAV plot;
    plot.addDev(1);
    plot.addPoint(1.0, 0.0, kUnit, 0, 0);
    plot.changeMode(QwtTAV::Zoom);
    // Wider than ten divisions of 30 h and taller than ten of 2000: the last rows.
    QMetaObject::invokeMethod(&plot, "setZoomScale", Q_ARG(QRectF, QRectF(0, 0, 5e6, 1e6)));
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 108000.0);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 2000.0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).width(), 1080000.0);
    // A band wholly before time 0 has no span: the finest row, never a zero-width axis.
    QMetaObject::invokeMethod(&plot, "setZoomScale", Q_ARG(QRectF, QRectF(-50, 0, 20, 1)));
    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 1.0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), 0.0);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).maxValue(), 10.0);
    QCOMPARE(plot.getScaleXLabel(), QStringLiteral("1 сек."));
}

void tst_QwtTAVModes::panBeforeAnyFitKeepsTheWidth()
{
    // No points yet: the time row is still "Авто", which has no step of its own.
    QwtTAV plot;
    plot.resize(800, 500);
    plot.addDev(1);
    plot.setAxisScale(QwtPlot::xBottom, 20.0, 80.0);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QWindow *w = plot.windowHandle();
    const QPoint p = plot.canvas()->geometry().center();
    QTest::mouseMove(w, p - QPoint(2, 0));
    QTest::mouseMove(w, p);
    QTest::mousePress(w, Qt::RightButton, {}, p);
    for (int dx = 20; dx <= 380; dx += 40)
        QTest::mouseMove(w, p + QPoint(dx, 0));
    QTest::mouseRelease(w, Qt::RightButton, {}, p + QPoint(380, 0));
    QCOMPARE(plot.getChMode(), QwtTAV::Shift);
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom).minValue(), 0.0);
    QVERIFY(std::fabs(plot.axisInterval(QwtPlot::xBottom).width() - 60.0) < 1e-9);
}

QTEST_MAIN(tst_QwtTAVModes)
#include "tst_qwttavmodes.moc"
