// The plot's canvas: what it paints is Qwt's canvas' picture pixel for pixel, whatever style
// sheet it has, also after new points; a repaint of a part (a tracker) reuses the picture and
// a replot draws it anew; new points alone repaint only the strips they reach, which then
// show what a whole drawing would.

#include "qwttavcurve.h"
#include "qwttavseriesdata.h"
#include "tavplotcanvas.h"
#include "tavseries.h"

#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_textlabel.h>

#include <functional>
#include <memory>

namespace {

// Counts the draws of the plot's items.
class drawCounter : public QwtPlotItem
{
public:
    int draws = 0;
    void draw(QPainter *, const QwtScaleMap &, const QwtScaleMap &, const QRectF &) const override
    {
        ++const_cast<drawCounter *>(this)->draws;
    }
};

// A plot in a frame as the window holds it: a grid, a curve, a caption, the canvas with the
// given style sheet inside a frame with its own.
struct plotRig
{
    QFrame frame;
    QwtPlot *plot = nullptr;
    QwtPlotCurve *curve = nullptr;
    QwtPlotGrid *grid = nullptr;
    drawCounter *counter = nullptr;
    QVector<QPointF> points;

    plotRig(bool own, const QString &frameSheet, const QString &canvasSheet)
    {
        frame.setObjectName(QStringLiteral("qwtFrame"));
        frame.setStyleSheet(frameSheet);
        auto *layout = new QVBoxLayout(&frame);
        plot = new QwtPlot(&frame);
        layout->addWidget(plot);
        if (own)
            plot->setCanvas(new tavPlotCanvas(plot));
        plot->canvas()->setStyleSheet(canvasSheet);
        grid = new QwtPlotGrid;
        grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        grid->attach(plot);
        curve = new QwtPlotCurve;
        curve->setPen(QPen(Qt::red, 1.0));
        curve->attach(plot);
        auto *caption = new QwtPlotTextLabel;
        QwtText text(QStringLiteral("Кн. № 1"));
        text.setRenderFlags(Qt::AlignRight | Qt::AlignTop);
        caption->setText(text);
        caption->attach(plot);
        counter = new drawCounter;
        counter->attach(plot);
        plot->setAxisScale(QwtPlot::xBottom, 0.0, 100.0);
        plot->setAxisScale(QwtPlot::yLeft, -10.0, 10.0);
        frame.resize(420, 320);
        addPoints(40);
    }

    void addPoints(int n)
    {
        for (int i = 0; i < n; ++i) {
            const double x = points.size();
            points.append(QPointF(x, 8.0 * std::sin(x / 7.0)));
        }
        curve->setSamples(points);
        plot->replot();
    }

    QImage shot() const { return plot->canvas()->grab().toImage(); }

    // The border path as the overlays over the canvas ask for it.
    QPainterPath borderPath() const
    {
        QPainterPath path;
        QWidget *canvas = plot->canvas();
        QMetaObject::invokeMethod(canvas, "borderPath", Qt::DirectConnection,
                                  Q_RETURN_ARG(QPainterPath, path), Q_ARG(QRect, canvas->rect()));
        return path;
    }
};

// Keeps the regions of the canvas' paints.
class paintWatch : public QObject
{
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A live plot as the window has it: curves of the plot's own kind reading channel series, a
// grid below them, a limit line and a caption.
struct liveRig
{
    QFrame frame;
    QwtPlot *plot = nullptr;
    tavPlotCanvas *canvas = nullptr;
    tavSeries<double> times{tavSeries<double>::Milliseconds};
    tavSeries<double> values;
    tavSeries<double> aver = tavSeries<double>::movingAverage(values, 10);
    QwtTAVCurve *curve = nullptr;
    QwtTAVCurve *curveAver = nullptr;
    QwtPlotMarker *limit = nullptr;
    QwtPlotTextLabel *caption = nullptr;
    QwtPlotGrid *grid = nullptr;
    paintWatch watch;

    liveRig()
    {
        frame.setObjectName(QStringLiteral("qwtFrame"));
        frame.setStyleSheet(QStringLiteral(
            "#qwtFrame { background: white; } QwtPlotCanvas { background: white; }"));
        auto *layout = new QVBoxLayout(&frame);
        plot = new QwtPlot(&frame);
        layout->addWidget(plot);
        canvas = new tavPlotCanvas(plot);
        plot->setCanvas(canvas);
        canvas->setStyleSheet(QStringLiteral("border: 0"));
        grid = new QwtPlotGrid;
        grid->setMajorPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        grid->attach(plot);
        curve = new QwtTAVCurve;
        curve->setPen(QPen(Qt::red, 1.0));
        curve->setData(new QwtTAVSeriesData(times, values));
        curve->attach(plot);
        curveAver = new QwtTAVCurve;
        curveAver->setPen(QPen(Qt::blue, 2.0));
        curveAver->setData(new QwtTAVSeriesData(times, aver));
        curveAver->attach(plot);
        limit = new QwtPlotMarker;
        limit->setLineStyle(QwtPlotMarker::HLine);
        limit->setLinePen(QPen(Qt::red, 2, Qt::DotLine));
        limit->setYValue(7.0);
        limit->attach(plot);
        caption = new QwtPlotTextLabel;
        caption->setText(QwtText(QStringLiteral("Кн. № 1")));
        caption->attach(plot);
        plot->setAxisScale(QwtPlot::xBottom, 0.0, 100.0);
        plot->setAxisScale(QwtPlot::yLeft, -10.0, 10.0);
        frame.resize(420, 320);
        canvas->installEventFilter(&watch);
    }

    // n points from time `from` on, steps apart.
    void addPoints(int n, double from, double step)
    {
        for (int i = 0; i < n; ++i) {
            const double t = from + i * step;
            times.append(t);
            values.append(8.0 * std::sin(t / 7.0) + 0.37 * std::sin(t * 3.1));
            aver.appendAverage();
        }
    }

    // What the window shows of the canvas, as it was painted.
    QImage shown() const
    {
        const QPoint at = canvas->mapTo(canvas->window(), QPoint(0, 0));
        const QPixmap pixmap = canvas->window()->windowHandle()->screen()->grabWindow(
            canvas->window()->winId(), at.x(), at.y(), canvas->width(), canvas->height());
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Replots and waits for the canvas to show it.
    void replotWhole()
    {
        watch.painted = QRegion();
        plot->replot();
        QTRY_VERIFY(!watch.painted.isEmpty());
        QCOMPARE(watch.painted.boundingRect(), canvas->rect());
    }
    // The canvas drawn anew as a whole.
    QImage whole() const { return canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

class tst_tavplotcanvas : public QObject
{
    Q_OBJECT

private slots:
    void samePicture_data();
    void samePicture();
    void layerFollowsChanges_data();
    void layerFollowsChanges();
    void partRepaintReusesPicture();
    void borderPathFollowsStyle();
    void newPointsRepaintStrips_data();
    void newPointsRepaintStrips();
    void otherChangesReplotAll_data();
    void otherChangesReplotAll();
};

void tst_tavplotcanvas::samePicture_data()
{
    QTest::addColumn<QString>("frameSheet");
    QTest::addColumn<QString>("canvasSheet");
    QTest::addColumn<bool>("own");

    const QString window =
        QStringLiteral("#qwtFrame { background: white; } QwtPlotCanvas { background: white; }");
    QTest::newRow("window") << window << QStringLiteral("border: 0") << true;
    QTest::newRow("coloured canvas")
        << window << QStringLiteral("border: 0; background: #fdf6e3") << true;
    QTest::newRow("no style sheet") << QString() << QString() << false;
    QTest::newRow("rounded") << QStringLiteral("#qwtFrame { background: yellow; }")
                             << QStringLiteral("border: 0; border-radius: 12px; background: white")
                             << false;
    QTest::newRow("translucent") << QStringLiteral("#qwtFrame { background: yellow; }")
                                 << QStringLiteral(
                                        "border: 0; background: rgba(255, 255, 255, 100)")
                                 << false;
    QTest::newRow("framed") << QStringLiteral("#qwtFrame { background: yellow; }")
                            << QStringLiteral("border: 3px solid blue; background: white") << false;
}

// Drawn by Qwt's canvas or by the plot's, the canvas shows the same pixels, before and after
// new points and after a resize; the plot's canvas draws itself only where no parent
// background can show.
void tst_tavplotcanvas::samePicture()
{
    QFETCH(QString, frameSheet);
    QFETCH(QString, canvasSheet);
    QFETCH(bool, own);

    plotRig qwt(false, frameSheet, canvasSheet);
    plotRig ours(true, frameSheet, canvasSheet);
    qwt.frame.show();
    ours.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&qwt.frame));
    QVERIFY(QTest::qWaitForWindowExposed(&ours.frame));

    auto *canvas = qobject_cast<tavPlotCanvas *>(ours.plot->canvas());
    QVERIFY(canvas);
    QCOMPARE(canvas->ownBackground(), own);

    const QImage before = ours.shot();
    QCOMPARE(before, qwt.shot());

    qwt.addPoints(30);
    ours.addPoints(30);
    const QImage after = ours.shot();
    QVERIFY(after != before);
    QCOMPARE(after, qwt.shot());

    qwt.frame.resize(500, 260);
    ours.frame.resize(500, 260);
    QTRY_COMPARE(ours.plot->canvas()->size(), qwt.plot->canvas()->size());
    QCOMPARE(ours.shot(), qwt.shot());
    QCOMPARE(ours.borderPath(), qwt.borderPath());
}

enum class change { xScale, yScale, gridPen, minorLines, gridHidden, gridOverCurve, background };
Q_DECLARE_METATYPE(change)

void tst_tavplotcanvas::layerFollowsChanges_data()
{
    QTest::addColumn<change>("step");
    QTest::newRow("time axis") << change::xScale;
    QTest::newRow("value axis") << change::yScale;
    QTest::newRow("grid pen") << change::gridPen;
    QTest::newRow("minor lines") << change::minorLines;
    QTest::newRow("grid hidden") << change::gridHidden;
    QTest::newRow("grid over the curve") << change::gridOverCurve;
    QTest::newRow("background") << change::background;
}

// The background and grid, kept between replots, follow every change of the scales, the grid
// and the style: after each the canvas still shows Qwt's pixels.
void tst_tavplotcanvas::layerFollowsChanges()
{
    QFETCH(change, step);
    const QString frameSheet =
        QStringLiteral("#qwtFrame { background: white; } QwtPlotCanvas { background: white; }");
    plotRig qwt(false, frameSheet, QStringLiteral("border: 0"));
    plotRig ours(true, frameSheet, QStringLiteral("border: 0"));
    // The grid lies below every other item, as in the window.
    for (plotRig *rig : {&qwt, &ours}) {
        rig->counter->setZ(rig->grid->z() + 1.0);
        rig->plot->replot();
    }
    qwt.frame.show();
    ours.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&qwt.frame));
    QVERIFY(QTest::qWaitForWindowExposed(&ours.frame));
    QVERIFY(qobject_cast<tavPlotCanvas *>(ours.plot->canvas())->ownBackground());
    const QImage before = ours.shot();
    QCOMPARE(before, qwt.shot());

    for (plotRig *rig : {&qwt, &ours}) {
        switch (step) {
        case change::xScale:
            rig->plot->setAxisScale(QwtPlot::xBottom, 20.0, 65.0);
            break;
        case change::yScale:
            rig->plot->setAxisScale(QwtPlot::yLeft, -3.0, 7.0);
            break;
        case change::gridPen:
            rig->grid->setMajorPen(QPen(Qt::blue, 0, Qt::DashLine));
            break;
        case change::minorLines:
            rig->grid->enableXMin(true);
            rig->grid->setMinorPen(QPen(Qt::green, 0, Qt::DotLine));
            break;
        case change::gridHidden:
            rig->grid->setVisible(false);
            break;
        case change::gridOverCurve:
            rig->grid->setMajorPen(QPen(Qt::black, 3));
            rig->grid->setZ(rig->curve->z() + 1.0);
            break;
        case change::background:
            rig->plot->canvas()->setStyleSheet(QStringLiteral("border: 0; background: #fdf6e3"));
            break;
        }
        rig->plot->replot();
    }
    const QImage after = ours.shot();
    QVERIFY(after != before);
    QCOMPARE(after, qwt.shot());
}

// A new plot that fills the canvas is drawn once, straight onto it; a tracker or rubber band
// that repaints a part of the canvas draws the picture once and then repaints from it, until
// the next replot.
void tst_tavplotcanvas::partRepaintReusesPicture()
{
    plotRig ours(true,
                 QStringLiteral("#qwtFrame { background: white; } "
                                "QwtPlotCanvas { background: white; }"),
                 QStringLiteral("border: 0"));
    ours.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ours.frame));
    QWidget *canvas = ours.plot->canvas();
    QVERIFY(qobject_cast<tavPlotCanvas *>(canvas)->ownBackground());
    const auto drawsOf = [&](const std::function<void()> &step) {
        const int before = ours.counter->draws;
        step();
        return ours.counter->draws - before;
    };
    const auto whole = [canvas] { canvas->repaint(); };
    const auto part = [canvas] { canvas->repaint(QRect(10, 10, 30, 20)); };
    const auto replot = [&ours] { ours.plot->replot(); };

    QCOMPARE(drawsOf([&] {
                 replot();
                 whole();
             }),
             1);
    QCOMPARE(drawsOf([&] { part(); }), 1); // the picture for the tracker
    QCOMPARE(drawsOf([&] {
                 part();
                 part();
                 whole();
             }),
             0);
    // The replot's own update of the whole canvas goes with the first repaint after it.
    QCOMPARE(drawsOf([&] {
                 replot();
                 part();
             }),
             1);
    QCOMPARE(drawsOf([&] {
                 part();
                 part();
             }),
             1);
    QCOMPARE(drawsOf([&] {
                 whole();
                 part();
             }),
             0);

    const QImage shot = canvas->grab().toImage();
    QCOMPARE(drawsOf([&] { part(); }), 0);
    QCOMPARE(canvas->grab().toImage(), shot);
}

// The border path the overlays ask for is Qwt's, also after the style sheet or the size changes.
void tst_tavplotcanvas::borderPathFollowsStyle()
{
    const QString frameSheet = QStringLiteral("#qwtFrame { background: yellow; }");
    plotRig qwt(false, frameSheet, QStringLiteral("border: 0; background: white"));
    plotRig ours(true, frameSheet, QStringLiteral("border: 0; background: white"));
    qwt.frame.show();
    ours.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ours.frame));
    QVERIFY(QTest::qWaitForWindowExposed(&qwt.frame));
    QVERIFY(ours.borderPath().isEmpty());

    const QString rounded = QStringLiteral("border: 0; border-radius: 12px; background: white");
    qwt.plot->canvas()->setStyleSheet(rounded);
    ours.plot->canvas()->setStyleSheet(rounded);
    // Qwt's canvas keeps its old picture until the next replot.
    qwt.plot->replot();
    ours.plot->replot();
    QVERIFY(!ours.borderPath().isEmpty());
    QCOMPARE(ours.borderPath(), qwt.borderPath());
    QCOMPARE(ours.shot(), qwt.shot());

    qwt.frame.resize(300, 400);
    ours.frame.resize(300, 400);
    QTRY_COMPARE(ours.plot->canvas()->size(), qwt.plot->canvas()->size());
    QCOMPARE(ours.borderPath(), qwt.borderPath());
    QCOMPARE(ours.shot(), qwt.shot());
}

enum class growth { short_, thinned, timeBack, beyondRight, fewPoints, hiddenCurve };
Q_DECLARE_METATYPE(growth)

void tst_tavplotcanvas::newPointsRepaintStrips_data()
{
    QTest::addColumn<growth>("kind");
    QTest::newRow("every point drawn") << growth::short_;
    QTest::newRow("thinned by pixel column") << growth::thinned;
    QTest::newRow("clock stepped back") << growth::timeBack;
    QTest::newRow("beyond the time axis") << growth::beyondRight;
    QTest::newRow("first points") << growth::fewPoints;
    QTest::newRow("beside a hidden curve") << growth::hiddenCurve;
}

// New points repaint only the strips of the canvas that they reach, and the canvas then shows
// the same pixels as a whole new drawing, for every way the curves are drawn.
void tst_tavplotcanvas::newPointsRepaintStrips()
{
    QFETCH(growth, kind);
    liveRig rig;
    switch (kind) {
    case growth::short_:
        rig.addPoints(150, 0.0, 0.4);
        break;
    case growth::beyondRight:
        rig.addPoints(240, 0.0, 0.4);
        break;
    case growth::thinned:
        rig.addPoints(6000, 0.0, 0.01);
        break;
    case growth::timeBack:
        rig.addPoints(6000, 0.0, 0.01);
        rig.addPoints(5, 30.0, 0.3);
        break;
    case growth::fewPoints:
        rig.addPoints(1, 10.0, 1.0);
        break;
    case growth::hiddenCurve:
        rig.addPoints(150, 0.0, 0.4);
        rig.curveAver->setVisible(false);
        break;
    }
    rig.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.frame));
    rig.replotWhole();

    const double last = rig.times.last();
    for (int step = 0; step < 3; ++step) {
        switch (kind) {
        case growth::short_:
        case growth::fewPoints:
        case growth::hiddenCurve:
            rig.addPoints(3, rig.times.last() + 0.4, 0.4);
            break;
        case growth::thinned:
            rig.addPoints(40, rig.times.last() + 0.01, 0.01);
            break;
        case growth::timeBack:
            rig.addPoints(5, last - 20.0 + step * 2.0, 0.3);
            break;
        case growth::beyondRight:
            rig.addPoints(4, 99.0 + step * 2.0, 0.6);
            break;
        }
        const QImage before = rig.shown();
        rig.watch.painted = QRegion();
        QVERIFY(rig.canvas->replotNewPoints());
        QTRY_VERIFY(!rig.watch.painted.isEmpty());
        QVERIFY2(rig.watch.painted.boundingRect().width() < rig.canvas->width() / 2,
                 "only a strip is repainted");
        const QImage after = rig.shown();
        QVERIFY(after != before);
        QCOMPARE(after, rig.whole());
    }

    // Nothing new: nothing to repaint.
    rig.watch.painted = QRegion();
    QVERIFY(rig.canvas->replotNewPoints());
    QTest::qWait(50);
    QVERIFY(rig.watch.painted.isEmpty());
}

enum class other {
    curvePen,
    curveHidden,
    cleared,
    newCurve,
    timeAxis,
    limitMoved,
    captionText,
    gridPen,
    resized,
    otherItem
};
Q_DECLARE_METATYPE(other)

void tst_tavplotcanvas::otherChangesReplotAll_data()
{
    QTest::addColumn<other>("change");
    QTest::newRow("curve pen") << other::curvePen;
    QTest::newRow("curve hidden") << other::curveHidden;
    QTest::newRow("series started again") << other::cleared;
    QTest::newRow("new curve") << other::newCurve;
    QTest::newRow("time axis") << other::timeAxis;
    QTest::newRow("limit line moved") << other::limitMoved;
    QTest::newRow("caption") << other::captionText;
    QTest::newRow("grid pen") << other::gridPen;
    QTest::newRow("canvas size") << other::resized;
    QTest::newRow("item of another kind") << other::otherItem;
}

// Whatever else changes, with new points or without, the canvas wants a whole new drawing.
void tst_tavplotcanvas::otherChangesReplotAll()
{
    QFETCH(other, change);
    liveRig rig;
    rig.addPoints(100, 0.0, 0.5);
    rig.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.frame));
    rig.replotWhole();
    QVERIFY(rig.canvas->replotNewPoints());

    rig.plot->setAutoReplot(false);
    rig.addPoints(2, 50.5, 0.5);
    tavSeries<double> otherTimes, otherValues;
    switch (change) {
    case other::curvePen:
        rig.curve->setPen(QPen(Qt::green, 1.0));
        break;
    case other::curveHidden:
        rig.curveAver->setVisible(false);
        break;
    case other::cleared:
        rig.times.clear();
        rig.values.clear();
        rig.aver.clear();
        rig.addPoints(110, 0.0, 0.4);
        break;
    case other::newCurve: {
        otherTimes.append(1.0);
        otherValues.append(1.0);
        auto *curve = new QwtTAVCurve;
        curve->setData(new QwtTAVSeriesData(otherTimes, otherValues));
        curve->attach(rig.plot);
        break;
    }
    case other::timeAxis:
        rig.plot->setAxisScale(QwtPlot::xBottom, 0.0, 200.0);
        rig.plot->updateAxes();
        break;
    case other::limitMoved:
        rig.limit->setYValue(5.0);
        break;
    case other::captionText:
        rig.caption->setText(QwtText(QStringLiteral("Кн. № 2")));
        break;
    case other::gridPen:
        rig.grid->setMajorPen(QPen(Qt::blue, 0, Qt::DotLine));
        break;
    case other::resized: {
        const QSize size = rig.canvas->size();
        rig.frame.resize(500, 260);
        QTRY_VERIFY(rig.canvas->size() != size);
        break;
    }
    case other::otherItem:
        (new drawCounter)->attach(rig.plot);
        break;
    }
    QVERIFY(!rig.canvas->replotNewPoints());
    // A whole replot starts the watch over, unless the plot holds items it does not know.
    rig.replotWhole();
    rig.addPoints(2, 51.5, 0.5);
    const bool strips = rig.canvas->replotNewPoints();
    QCOMPARE(strips, change != other::otherItem);
    if (!strips)
        rig.plot->replot();
    QTRY_COMPARE(rig.shown(), rig.whole());
}

QTEST_MAIN(tst_tavplotcanvas)
#include "tst_tavplotcanvas.moc"
