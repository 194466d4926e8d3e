#include "qwttavcurve.h"

#include "qwttavseriesdata.h"

#include <QPainter>
#include <QPolygonF>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <cmath>

namespace {

// Columns hold at most four drawn points, so thinning pays off only well above that.
constexpr int kPointsPerColumnToThin = 4;
// Pixel coordinates are kept this far around the canvas so that the painter never meets the
// huge numbers a deep vertical zoom produces; lines leaving the canvas keep their direction.
constexpr double kPixelMargin = 10000.0;

int lowerBound(const tavSeries<double> &xs, double t, int from, int to)
{
    return xs.lowerBound(t, from, to + 1);
}

int upperBound(const tavSeries<double> &xs, double t, int from, int to)
{
    return xs.upperBound(t, from, to + 1);
}

// First index in [from, to) whose time is not below t, searched outward from from: a pixel
// column costs the logarithm of its own point count.
int gallop(const tavSeries<double> &xs, double t, int from, int to)
{
    int step = 1, lo = from, hi = from;
    while (hi < to && xs.at(hi) < t) {
        lo = hi + 1;
        hi = qMin(to, hi + step);
        step *= 2;
    }
    return lowerBound(xs, t, lo, hi - 1);
}

// Appends p, leaving out what does not change the drawn line: a repeated point, and a point
// that lies on the straight way from the one before it to p. Wide pens stroke turning points
// at great cost, and a flat or smooth stretch thinned by column is full of such points.
void appendPoint(QPolygonF &polygon, const QPointF &p)
{
    while (!polygon.isEmpty()) {
        const QPointF &b = polygon.last();
        if (b == p)
            return;
        if (polygon.size() < 2)
            break;
        const QPointF &a = polygon.at(polygon.size() - 2);
        const QPointF ab = b - a, bp = p - b;
        const double cross = ab.x() * bp.y() - ab.y() * bp.x();
        const double along = ab.x() * bp.x() + ab.y() * bp.y();
        if (cross != 0.0 || along < 0.0)
            break;
        polygon.removeLast();
    }
    polygon.append(p);
}

// Moves the end point p of the segment q-p onto the vertical line x = edge.
QPointF onEdge(const QPointF &p, const QPointF &q, double edge)
{
    if (q.x() == p.x())
        return QPointF(edge, p.y());
    const double f = (edge - q.x()) / (p.x() - q.x());
    return QPointF(edge, q.y() + f * (p.y() - q.y()));
}

// A wide pen along a thinned line, on whole pixels: every step between neighbouring columns
// is filled as two half-height pixel bars, the way the pen would cover it, and only longer
// steps are stroked. The raster engine strokes wide polylines with many turns very slowly,
// while filling bars is cheap.
void drawWide(QPainter *painter, const QPolygonF &polygon, int width)
{
    QVector<QRect> bars;
    QVector<QLineF> lines;
    bars.reserve(2 * polygon.size());
    const int half = width / 2;
    // Rows a..b of column x; grow says whether the pen's square end reaches past each end.
    auto bar = [&](double x, double a, double b, bool growA, bool growB) {
        const bool down = a <= b;
        const int top = int(down ? a : b) - ((down ? growA : growB) ? half : 0);
        const int bottom = int(down ? b : a) + ((down ? growB : growA) ? width - half : 0);
        bars.append(QRect(int(x) - half, top, width, qMax(1, bottom - top + 0)));
    };
    for (int i = 1; i < polygon.size(); ++i) {
        const QPointF &p = polygon.at(i - 1);
        const QPointF &q = polygon.at(i);
        const double dx = q.x() - p.x();
        if (dx == 0.0) {
            bar(p.x(), p.y(), q.y(), i == 1, i == polygon.size() - 1);
        } else if (std::fabs(dx) == 1.0) {
            const double middle = std::floor((p.y() + q.y()) * 0.5);
            bar(p.x(), p.y(), middle, i == 1, false);
            bar(q.x(), middle, q.y(), false, i == polygon.size() - 1);
        } else {
            lines.append(QLineF(p, q));
        }
    }
    if (polygon.size() == 1)
        bar(polygon.at(0).x(), polygon.at(0).y(), polygon.at(0).y(), true, true);
    if (!lines.isEmpty())
        painter->drawLines(lines);
    const QBrush brush = painter->pen().brush();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRects(bars);
    painter->restore();
}

} // namespace

QwtTAVCurve::QwtTAVCurve(const QString &title) : QwtPlotCurve(title) {}

namespace {

// Pixel positions of one drawing: points on whole pixels on raster devices (round), as
// QwtPlotCurve puts them, and values kept within a margin around the canvas.
struct Pixels
{
    const QwtScaleMap &xMap;
    const QwtScaleMap &yMap;
    bool round;
    double top;
    double bottom;

    double x(double t) const
    {
        const double px = xMap.transform(t);
        return round ? std::floor(px + 0.5) : px;
    }
    double y(double v) const
    {
        const double py = qBound(top, yMap.transform(v), bottom);
        return round ? std::floor(py + 0.5) : py;
    }
};

// Appends the points [from, to] of a stretch whose times never decrease, column by column:
// the first, lowest, highest and last point of the points falling into each, so a column is
// drawn exactly as all its points would be. One point on each side of the window carries the
// line to the canvas edges.
void appendRun(QPolygonF &polygon, const tavSeries<double> &xs, const tavSeries<double> &ys,
               int from, int to, const Pixels &px)
{
    const double sMin = px.xMap.s1();
    const double sMax = px.xMap.s2();
    const int first = qMax(from, lowerBound(xs, sMin, from, to) - 1);
    const int last = qMin(to, upperBound(xs, sMax, from, to));
    const int inFirst = lowerBound(xs, sMin, from, to); // first point inside the window
    const int inLast = upperBound(xs, sMax, from, to) - 1;
    if (inFirst > first)
        appendPoint(polygon, QPointF(px.x(xs.at(first)), px.y(ys.at(first))));
    const double offset = px.round ? 0.5 : 0.0; // where a column ends, in pixels
    int previous = 1; // points in the column before: a steady stream fills the next alike
    for (int a = inFirst; a <= inLast;) {
        const double column = std::floor(px.xMap.transform(xs.at(a)) + offset);
        const double end = px.xMap.invTransform(column + 1.0 - offset);
        const int guess = a + previous;
        int b;
        if (guess <= inLast && xs.at(guess - 1) < end && xs.at(guess) >= end)
            b = guess;
        else
            b = qMax(a + 1, gallop(xs, end, a, inLast + 1));
        previous = b - a;
        double low = 0.0, high = 0.0;
        ys.rangeBounds(a, b, &low, &high);
        const double x0 = px.x(xs.at(a));
        const double x1 = px.x(xs.at(b - 1));
        const double xm = px.round ? x0 : (x0 + x1) * 0.5;
        const double y0 = ys.at(a), y1 = ys.at(b - 1);
        appendPoint(polygon, QPointF(x0, px.y(y0)));
        // Going down the extremes come high first, so the column is one stroke.
        const bool falling = y1 < y0;
        const double e1 = falling ? high : low;
        const double e2 = falling ? low : high;
        if (b - a > 2) {
            appendPoint(polygon, QPointF(xm, px.y(e1)));
            appendPoint(polygon, QPointF(xm, px.y(e2)));
        }
        if (b - a > 1)
            appendPoint(polygon, QPointF(x1, px.y(y1)));
        a = b;
    }
    if (last > inLast)
        appendPoint(polygon, QPointF(px.x(xs.at(last)), px.y(ys.at(last))));
}

} // namespace

QwtTAVCurve::drawingWay QwtTAVCurve::wayOf(const QwtScaleMap &xMap, const QRectF &canvasRect) const
{
    return wayOf(style(), xMap, canvasRect, 0, int(dataSize()) - 1);
}

QwtTAVCurve::drawingWay QwtTAVCurve::wayOf(int style, const QwtScaleMap &xMap,
                                           const QRectF &canvasRect, int from, int to) const
{
    drawingWay way;
    way.first = from;
    way.last = to;
    const auto *series = dynamic_cast<const QwtTAVSeriesData *>(data());
    const int columns = qMax(1, int(std::ceil(canvasRect.width())));
    const bool leftToRight = xMap.s1() < xMap.s2() && xMap.p1() < xMap.p2();
    if (style != Lines || !series || !leftToRight ||
        to - from + 1 <= kPointsPerColumnToThin * columns)
        return way;

    const tavSeries<double> &xs = series->xSeries();
    way.ordered = xs.isNonDecreasing();
    if (way.ordered) {
        const int first = qMax(from, lowerBound(xs, xMap.s1(), from, to) - 1);
        const int last = qMin(to, upperBound(xs, xMap.s2(), from, to));
        if (last - first + 1 <= kPointsPerColumnToThin * columns) {
            way.first = first;
            way.last = last;
            return way;
        }
    }
    way.thinned = true;
    return way;
}

bool QwtTAVCurve::outOfSight(const QPainter *painter, int style, const QwtScaleMap &yMap,
                             const QRectF &canvasRect) const
{
    const auto *series = dynamic_cast<const QwtTAVSeriesData *>(data());
    if (style != Lines || !series || series->size() == 0 || brush().style() != Qt::NoBrush ||
        testCurveAttribute(Fitted))
        return false;
    // Every segment lies between its points' values: a series wholly above or below the
    // canvas, by more than the pen reaches, leaves no pixel on it.
    const tavSeries<double> &ys = series->ySeries();
    const double a = yMap.transform(ys.minimum());
    const double b = yMap.transform(ys.maximum());
    const double reach = qMax(1.0, painter->pen().widthF()) + 2.0;
    return qMax(a, b) < canvasRect.top() - reach || qMin(a, b) > canvasRect.bottom() + reach;
}

void QwtTAVCurve::drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap,
                            const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                            int to) const
{
    if (outOfSight(painter, style, yMap, canvasRect))
        return;
    const drawingWay way = wayOf(style, xMap, canvasRect, from, to);
    if (!way.thinned) {
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, way.first, way.last);
        return;
    }

    const auto *series = static_cast<const QwtTAVSeriesData *>(data());
    const int columns = qMax(1, int(std::ceil(canvasRect.width())));
    const tavSeries<double> &xs = series->xSeries();
    const tavSeries<double> &ys = series->ySeries();
    const bool ordered = way.ordered;
    const Pixels px{xMap, yMap, QwtPainter::roundingAlignment(painter),
                    canvasRect.top() - kPixelMargin, canvasRect.bottom() + kPixelMargin};
    QPolygonF polygon;
    polygon.reserve(kPointsPerColumnToThin * (columns + 4));
    // Times that go back (a clock stepped back) split the series into ordered runs, each
    // thinned alone and joined in the order the points were added.
    const int runs = ordered ? 1 : xs.runCount();
    for (int k = 0; k < runs; ++k) {
        const int a = qMax(from, xs.runStart(k));
        const int b = qMin(to, xs.runStart(k + 1) - 1);
        if (a <= b)
            appendRun(polygon, xs, ys, a, b, px);
    }

    const QPen pen = painter->pen();
    const int width = qRound(pen.widthF());
    if (ordered) {
        const double left = canvasRect.left() - 1.0;
        const double right = canvasRect.right() + 1.0;
        const int m = polygon.size();
        if (m >= 2 && polygon[0].x() < left)
            polygon[0] = onEdge(polygon[0], polygon[1], left);
        if (m >= 2 && polygon[m - 1].x() > right)
            polygon[m - 1] = onEdge(polygon[m - 1], polygon[m - 2], right);
    } else {
        // Joins between runs may reach far outside; clipped just beyond the pen's reach, what
        // runs along the clip edge stays out of sight.
        const double margin = width + 2.0;
        polygon = QwtClipper::clipPolygonF(canvasRect.adjusted(-margin, -margin, margin, margin),
                                           polygon, false);
    }
    if (px.round && width >= 2 && pen.style() == Qt::SolidLine && !pen.isCosmetic())
        drawWide(painter, polygon, width);
    else
        QwtPainter::drawPolyline(painter, polygon);
}
