// Rendering: an 8-channel plot drawn offscreen (saved as plot_8ch.png beside the test), and
// the column-thinned drawing of long series against QwtPlotCurve drawing every point.

#include "qwttav.h"
#include "qwttavcurve.h"
#include "qwttavseriesdata.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>
#include <qwt_plot_canvas.h>

#include <cmath>

namespace {

const QString kUnit = QStringLiteral("°C");

// Canvas pixels of exactly this colour.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) | 0xff000000) == wanted ? 1 : 0;
    return n;
}

int darkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// Pixels dark in one image and light in the other, leaving out a border where Qwt's own
// polygon clipping draws along the canvas edges.
int differingPixels(const QImage &a, const QImage &b, int border)
{
    int n = 0;
    for (int y = border; y < a.height() - border; ++y)
        for (int x = border; x < a.width() - border; ++x)
            n += (qGray(a.pixel(x, y)) < 128) != (qGray(b.pixel(x, y)) < 128) ? 1 : 0;
    return n;
}

struct Series
{
    tavSeries<double> t;
    tavSeries<double> v;
};

Series noisy(int n, double dt)
{
    Series s;
    QRandomGenerator rng(12345);
    double walk = 0.0;
    for (int i = 0; i < n; ++i) {
        walk += rng.generateDouble() - 0.5;
        s.t.append(i * dt);
        s.v.append(walk + 3.0 * std::sin(i * 0.0005) + (rng.generateDouble() - 0.5) * 4.0);
    }
    return s;
}

QImage drawCanvas(QwtPlotCurve *curve, const QRectF &view, double penWidth = 1.0)
{
    QwtPlot plot;
    plot.resize(600, 300);
    plot.enableAxis(QwtPlot::xBottom, false);
    plot.enableAxis(QwtPlot::yLeft, false);
    plot.canvas()->setStyleSheet(QStringLiteral("border: 0; background: white"));
    plot.setAxisScale(QwtPlot::xBottom, view.left(), view.right());
    plot.setAxisScale(QwtPlot::yLeft, view.top(), view.bottom());
    curve->setPen(QPen(Qt::black, penWidth));
    curve->attach(&plot);
    plot.replot();
    QImage image = plot.canvas()->grab().toImage();
    curve->detach();
    return image;
}

} // namespace

class tst_QwtTAVRender : public QObject
{
    Q_OBJECT

private slots:
    void eightChannelPlot();
    void thinnedDrawingMatchesEveryPoint();
    void thinnedWidePenMatchesEveryPoint();
    void zoomedDrawingIsQwtsOwn();
    void timeSteppedBackIsDrawnInOrder_data();
    void timeSteppedBackIsDrawnInOrder();
    void pointsBetweenFramesPaintOnce();
    void seriesBeyondTheCanvas_data();
    void seriesBeyondTheCanvas();
};

void tst_QwtTAVRender::eightChannelPlot()
{
    QwtTAV plot;
    plot.resize(1200, 800);
    plot.setDivisions(10, 10);
    QCOMPARE(plot.addDev(8), 0);
    plot.applyScale();
    // Two hours at one reading per second. Channel 0 drives the axes and spans the others.
    for (int t = 0; t < 7200; ++t) {
        const double phase = 2.0 * M_PI * t / 7200.0;
        plot.addPoint(22.0 + 3.0 * std::sin(phase), t, kUnit, 0, 0);
        for (int c = 1; c < 8; ++c) {
            const double wobble =
                0.25 * std::sin(phase * (c + 1) + c) + 0.05 * std::sin(t * 0.7 * c);
            plot.addPoint(19.8 + 0.65 * c + wobble, t, kUnit, 0, uchar(c));
        }
    }
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCoreApplication::processEvents();

    const QImage image = plot.grab().toImage();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("plot_8ch.png");
    QVERIFY(image.save(path));

    QCOMPARE(plot.axisStepSize(QwtPlot::xBottom), 900.0);
    QCOMPARE(plot.axisStepSize(QwtPlot::yLeft), 1.0);
    const QRect canvas = plot.canvas()->geometry();
    const QList<QColor> colours = {Qt::red,           Qt::blue,     Qt::green,       Qt::darkGray,
                                   QColor("#c6c600"), Qt::darkCyan, Qt::darkMagenta, Qt::black};
    for (const QColor &colour : colours)
        QVERIFY2(countColour(image, canvas, colour) > 1000, qPrintable(colour.name()));
}

void tst_QwtTAVRender::thinnedDrawingMatchesEveryPoint()
{
    const Series s = noisy(200000, 0.5);
    const double low = s.v.minimum(), high = s.v.maximum();
    const QRectF view(0.0, low - 1.0, 100000.0, high - low + 2.0);

    QwtTAVCurve thinned;
    thinned.setData(new QwtTAVSeriesData(s.t, s.v));
    QwtPlotCurve full;
    QVector<QPointF> points;
    for (int i = 0; i < s.t.size(); ++i)
        points << QPointF(s.t.at(i), s.v.at(i));
    full.setSamples(points);

    const QImage a = drawCanvas(&thinned, view);
    const QImage b = drawCanvas(&full, view);
    QCOMPARE(a.size(), b.size());
    const int dark = darkPixels(b);
    QVERIFY(dark > 5000);
    const int differing = differingPixels(a, b, 0);
    QVERIFY2(differing <= dark / 500, qPrintable(QString::number(differing)));
}

void tst_QwtTAVRender::thinnedWidePenMatchesEveryPoint()
{
    // The average curves' 2-pixel pen, filled as pixel bars instead of stroked.
    const Series s = noisy(200000, 0.5);
    const double low = s.v.minimum(), high = s.v.maximum();
    const QRectF view(0.0, low - 1.0, 100000.0, high - low + 2.0);

    QwtTAVCurve thinned;
    thinned.setData(new QwtTAVSeriesData(s.t, s.v));
    QwtPlotCurve full;
    QVector<QPointF> points;
    for (int i = 0; i < s.t.size(); ++i)
        points << QPointF(s.t.at(i), s.v.at(i));
    full.setSamples(points);

    const QImage a = drawCanvas(&thinned, view, 2.0);
    const QImage b = drawCanvas(&full, view, 2.0);
    const int dark = darkPixels(b);
    QVERIFY(dark > 8000);
    // Nothing is drawn that the pen would not cover; only the corner pixels that the pen's
    // joins add where the line turns between columns may be missing.
    const int differing = differingPixels(a, b, 2);
    const int extra = darkPixels(a) - dark + differing; // twice the pixels only a has
    QVERIFY2(extra / 2 <= dark / 200, qPrintable(QString::number(extra / 2)));
    QVERIFY2(differing <= dark / 20,
             qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(dark)));
}

void tst_QwtTAVRender::zoomedDrawingIsQwtsOwn()
{
    const Series s = noisy(200000, 0.5);
    const QRectF view(50000.0, s.v.at(100000) - 20.0, 200.0, 40.0); // 400 points visible

    QwtTAVCurve thinned;
    thinned.setData(new QwtTAVSeriesData(s.t, s.v));
    QwtPlotCurve full;
    QVector<QPointF> points;
    for (int i = 0; i < s.t.size(); ++i)
        points << QPointF(s.t.at(i), s.v.at(i));
    full.setSamples(points);
    const QImage a = drawCanvas(&thinned, view);
    const QImage b = drawCanvas(&full, view);
    const int dark = darkPixels(b);
    QVERIFY(dark > 2000);
    // Only the visible points (and one on each side) are drawn: the same line, apart from
    // single pixels where QwtPainter splits a long polyline into pieces at other points.
    const int differing = differingPixels(a, b, 3);
    QVERIFY2(differing <= dark / 50, qPrintable(QString::number(differing)));
}

void tst_QwtTAVRender::timeSteppedBackIsDrawnInOrder_data()
{
    QTest::addColumn<QVector<int>>("stepAt"); // indices whose time is set back
    QTest::addColumn<double>("step");         // seconds back at each of them

    QTest::newRow("clock corrected by 1.5 s") << QVector<int>{100000} << 1.5;
    QTest::newRow("clock set back by hours") << QVector<int>{120000} << 30000.0;
    QTest::newRow("several steps") << QVector<int>{40000, 90000, 150000} << 9000.0;
}

// A series whose times go back is thinned run by run: the picture is that of every point
// joined in the order added, lines back in time included.
void tst_QwtTAVRender::timeSteppedBackIsDrawnInOrder()
{
    QFETCH(QVector<int>, stepAt);
    QFETCH(double, step);
    const Series in = noisy(200000, 0.5);
    Series s;
    double back = 0.0;
    for (int i = 0; i < in.t.size(); ++i) {
        if (stepAt.contains(i))
            back += step;
        s.t.append(in.t.at(i) - back);
        s.v.append(in.v.at(i));
    }
    QCOMPARE(s.t.runCount(), stepAt.size() + 1);
    const double low = s.v.minimum(), high = s.v.maximum();
    const QRectF view(0.0, low - 1.0, 100000.0, high - low + 2.0);

    QwtTAVCurve thinned;
    thinned.setData(new QwtTAVSeriesData(s.t, s.v));
    QwtPlotCurve full;
    QVector<QPointF> points;
    for (int i = 0; i < s.t.size(); ++i)
        points << QPointF(s.t.at(i), s.v.at(i));
    full.setSamples(points);

    const QImage a = drawCanvas(&thinned, view);
    const QImage b = drawCanvas(&full, view);
    const int dark = darkPixels(b);
    QVERIFY(dark > 5000);
    const int differing = differingPixels(a, b, 2);
    QVERIFY2(differing <= dark / 200,
             qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(dark)));
}

namespace {
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
} // namespace

void tst_QwtTAVRender::pointsBetweenFramesPaintOnce()
{
    QwtTAV plot;
    plot.resize(800, 500);
    plot.addDev(2);
    plot.setChShow(true, 0, 1);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    QCoreApplication::processEvents();
    PaintCounter counter;
    plot.canvas()->installEventFilter(&counter);

    // A burst of readings on two shown channels, the axes refitting as they grow.
    for (int t = 0; t < 500; ++t) {
        plot.addPoint(20.0 + 0.01 * t, t, kUnit, 0, 0);
        plot.addPoint(21.0 - 0.01 * t, t, kUnit, 0, 1);
    }
    QCOMPARE(counter.paints, 0);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
}

void tst_QwtTAVRender::seriesBeyondTheCanvas_data()
{
    // The series' lowest and highest values as canvas rows (0 is the top row, 299 the bottom).
    QTest::addColumn<double>("topRow");
    QTest::addColumn<double>("bottomRow");
    QTest::addColumn<double>("penWidth");
    QTest::addColumn<int>("seen"); // 1 yes, 0 no, -1 as Qwt has it
    QTest::newRow("far above") << -400.0 << -300.0 << 1.0 << 0;
    QTest::newRow("far below") << 600.0 << 700.0 << 2.0 << 0;
    QTest::newRow("just inside the top") << 1.2 << 2.4 << 1.0 << 1;
    QTest::newRow("just inside the bottom") << 297.6 << 298.8 << 2.0 << 1;
    QTest::newRow("a wide pen just above") << -1.6 << -1.1 << 2.0 << -1;
    QTest::newRow("a pen's reach below") << 300.4 << 301.4 << 2.0 << -1;
    QTest::newRow("across") << -300.0 << 600.0 << 1.0 << 1;
}

// Series beyond the canvas are drawn as every point would draw them: those that reach no
// pixel of it leave it empty, those that touch its edge or cross it show.
void tst_QwtTAVRender::seriesBeyondTheCanvas()
{
    QFETCH(double, topRow);
    QFETCH(double, bottomRow);
    QFETCH(double, penWidth);
    QFETCH(int, seen);
    const QRectF view(0.0, -10.0, 100.0, 20.0);
    // The value of a canvas row, on the plot that drawCanvas builds.
    QwtPlot probe;
    probe.resize(600, 300);
    probe.enableAxis(QwtPlot::xBottom, false);
    probe.enableAxis(QwtPlot::yLeft, false);
    probe.canvas()->setStyleSheet(QStringLiteral("border: 0; background: white"));
    probe.setAxisScale(QwtPlot::yLeft, view.top(), view.bottom());
    probe.replot();
    const QwtScaleMap map = probe.canvasMap(QwtPlot::yLeft);
    const double high = map.invTransform(topRow);
    const double low = map.invTransform(bottomRow);

    Series s;
    for (int i = 0; i < 200; ++i) {
        s.t.append(i * 0.5);
        s.v.append(low + (high - low) * (0.5 + 0.5 * std::sin(i * 0.3)));
    }
    QwtTAVCurve ours;
    ours.setData(new QwtTAVSeriesData(s.t, s.v));
    QwtPlotCurve qwt;
    QVector<QPointF> points;
    for (int i = 0; i < s.t.size(); ++i)
        points.append(QPointF(s.t.at(i), s.v.at(i)));
    qwt.setSamples(points);

    const QImage image = drawCanvas(&ours, view, penWidth);
    QCOMPARE(image.height(), 300);
    QCOMPARE(image, drawCanvas(&qwt, view, penWidth));
    if (seen >= 0)
        QCOMPARE(darkPixels(image) > 0, seen == 1);
}

QTEST_MAIN(tst_QwtTAVRender)
#include "tst_qwttavrender.moc"
