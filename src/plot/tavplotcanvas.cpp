/*
 * Paints a plot over its styled background while keeping repaints small. A full replot records a
 * snapshot of the plot's state; a request for new points compares a fresh snapshot with it and, if
 * nothing but growing curves has changed, marks the strips those points touch. Painting then goes
 * straight to the widget for the whole canvas or such strips, and otherwise through a stored
 * picture drawn on demand. The background and the lowest grids have a pixmap of their own, redrawn
 * when its key changes. A canvas without an opaque background is left to Qwt's own painting.
 */
#include "tavplotcanvas.h"

#include "qwttavcurve.h"
#include "qwttavseriesdata.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <qwt_painter.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_textlabel.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QDataStream>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <typeinfo>
#include <utility>

namespace {

// Draws an item as QwtPlot::drawItems does.
void drawItem(QPainter *painter, QwtPlotItem *item, const QwtScaleMap maps[], const QRectF &rect)
{
    if (!item->isVisible())
        return;
    painter->save();
    const bool aa = item->testRenderHint(QwtPlotItem::RenderAntialiased);
    painter->setRenderHint(QPainter::Antialiasing, aa);
    item->draw(painter, maps[item->xAxis()], maps[item->yAxis()], rect);
    painter->restore();
}

void writeDiv(QDataStream &out, const QwtScaleDiv &div)
{
    out << div.lowerBound() << div.upperBound();
    for (int type = 0; type < QwtScaleDiv::NTickTypes; ++type)
        out << div.ticks(type);
}

void writeMaps(QDataStream &out, const QwtPlot *owner)
{
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const QwtScaleMap map = owner->canvasMap(axis);
        // The kind of transformation counts as well: switching from a linear to a logarithmic
        // scale can keep the same four bounds and still move points.
        out << map.s1() << map.s2() << map.p1() << map.p2()
            << quintptr(map.transformation() ? typeid(*map.transformation()).hash_code() : 0);
    }
}

void writeGrid(QDataStream &out, const QwtPlotGrid *grid)
{
    out << grid->xEnabled() << grid->yEnabled() << grid->xMinEnabled() << grid->yMinEnabled()
        << grid->majorPen() << grid->minorPen();
    writeDiv(out, grid->xScaleDiv());
    writeDiv(out, grid->yScaleDiv());
}

} // namespace

tavPlotCanvas::tavPlotCanvas(QwtPlot *plot) : QwtPlotCanvas(plot)
{
    // The name Qwt gives its own canvas, for style sheets and lookups that use it.
    setObjectName(QStringLiteral("QwtPlotCanvas"));
}

bool tavPlotCanvas::ownBackground() const
{
    // A rounded, framed or translucent canvas leaves parts of the parent's background visible;
    // a rounded style sheet shows as a border path.
    return testAttribute(Qt::WA_StyledBackground) &&
           testPaintAttribute(QwtPlotCanvas::BackingStore) && borderRadius() <= 0.0 &&
           frameWidth() == 0 && palette().brush(backgroundRole()).isOpaque() &&
           borderPath(rect()).isEmpty();
}

QPainterPath tavPlotCanvas::borderPath(const QRect &rect) const
{
    if (!pathValid || rect != pathRect) {
        path = QwtPlotCanvas::borderPath(rect);
        pathRect = rect;
        pathValid = true;
    }
    return path;
}

void tavPlotCanvas::replot()
{
    // Cleared before the base call, because under Qwt's ImmediatePaint that call paints before it
    // returns and would still copy the old picture.
    pictureValid = false;
    newPoints = QRegion();
    // The state is taken when the drawing is asked for. Points appended before the paint are drawn
    // by it and later count as new once more, which merely repaints their strip.
    askedValid = plot() != nullptr;
    if (askedValid)
        asked = stateOf(plot());
    QwtPlotCanvas::replot();
}

bool tavPlotCanvas::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PolishRequest:
    case QEvent::PaletteChange:
    case QEvent::Resize:
        pictureValid = false;
        pathValid = false;
        // The key holds size, scales and grids but neither style nor palette, so without this a
        // new style sheet would keep the old background.
        layerKey.clear();
        askedValid = false;
        break;
    default:
        break;
    }
    return QwtPlotCanvas::event(event);
}

// The style sheet's background, then the plot's items within the contents, as Qwt's canvas
// draws a styled canvas without a border path. The background and the grids below the other
// items come from the layer.
void tavPlotCanvas::drawPlot(QPainter *painter)
{
    const QwtPlot *owner = plot();
    if (!owner) {
        painter->save();
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, painter, this);
        painter->restore();
        return;
    }
    const QwtPlotItemList &items = owner->itemList();
    int below = 0;
    // Items come sorted by z, so this counts the grids at the bottom: grid, grid, curve, grid
    // gives 2, and the last grid is drawn with the curves. The exact type is compared because a
    // subclass might draw something the layer key does not hold.
    while (below < items.size() && typeid(*items.at(below)) == typeid(QwtPlotGrid))
        ++below;
    drawLayer(painter, items.mid(0, below), owner);

    painter->save();
    painter->setClipRect(contentsRect(), Qt::IntersectClip);
    QwtScaleMap maps[QwtPlot::axisCnt];
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        maps[axis] = owner->canvasMap(axis);
    const QRectF rect = contentsRect();
    for (int i = below; i < items.size(); ++i)
        drawItem(painter, items.at(i), maps, rect);
    painter->restore();
}

void tavPlotCanvas::drawLayer(QPainter *painter, const QList<QwtPlotItem *> &grids,
                              const QwtPlot *owner)
{
    // Compared by content, so nobody has to report a changed scale or grid. Whatever the drawing
    // below reads must be in the key or, like the palette, clear it in event(); otherwise an
    // outdated layer would stay.
    const QByteArray key = layerKeyOf(grids, owner);
    if (key != layerKey) {
        layer = QwtPainter::backingStore(this, size());
        QPainter p(&layer);
        // What the canvas' own background fill would leave under the style sheet's background.
        p.fillRect(rect(), palette().brush(backgroundRole()));
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
        p.setClipRect(contentsRect(), Qt::IntersectClip);
        QwtScaleMap maps[QwtPlot::axisCnt];
        for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
            maps[axis] = owner->canvasMap(axis);
        const QRectF rect = contentsRect();
        for (QwtPlotItem *grid : grids)
            drawItem(&p, grid, maps, rect);
        layerKey = key;
    }
    painter->drawPixmap(0, 0, layer);
}

QByteArray tavPlotCanvas::layerKeyOf(const QList<QwtPlotItem *> &grids, const QwtPlot *owner) const
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << size() << contentsRect() << devicePixelRatioF();
    writeMaps(out, owner);
    for (const QwtPlotItem *item : grids) {
        const auto *grid = static_cast<const QwtPlotGrid *>(item);
        out << quintptr(grid) << grid->isVisible() << grid->xAxis() << grid->yAxis()
            << grid->testRenderHint(QwtPlotItem::RenderAntialiased);
        writeGrid(out, grid);
    }
    return key;
}

bool tavPlotCanvas::itemState::sameSettings(const itemState &o) const
{
    // Point count, series and generation are left out: replotNewPoints() judges those itself,
    // since a longer curve is allowed. The text is only an index here; the texts themselves are
    // compared as a whole.
    return item == o.item && std::equal(std::begin(ints), std::end(ints), std::begin(o.ints)) &&
           std::equal(std::begin(numbers), std::end(numbers), std::begin(o.numbers)) &&
           std::equal(std::begin(pointers), std::end(pointers), std::begin(o.pointers)) &&
           pen == o.pen && brush == o.brush && text == o.text && key == o.key;
}

tavPlotCanvas::plotState tavPlotCanvas::stateOf(const QwtPlot *owner) const
{
    plotState state;
    QDataStream out(&state.key, QIODevice::WriteOnly);
    out << size() << contentsRect() << devicePixelRatioF() << hasFocus();
    writeMaps(out, owner);
    const QRectF contents = contentsRect();
    QwtScaleMap maps[QwtPlot::axisCnt];
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        maps[axis] = owner->canvasMap(axis);
    const QwtPlotItemList &items = owner->itemList();
    state.items.resize(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const QwtPlotItem *item = items.at(i);
        itemState &s = state.items[i];
        s.item = item;
        s.ints[0] = item->rtti();
        s.ints[1] =
            int(item->isVisible()) | int(item->testRenderHint(QwtPlotItem::RenderAntialiased)) << 1;
        s.ints[2] = item->xAxis() | item->yAxis() << 4;
        s.numbers[0] = item->z();
        // A hidden item draws nothing, whatever else it changes; shown again, it is drawn anew.
        if (!item->isVisible())
            continue;
        switch (item->rtti()) {
        case QwtPlotItem::Rtti_PlotGrid: {
            QDataStream k(&s.key, QIODevice::WriteOnly);
            writeGrid(k, static_cast<const QwtPlotGrid *>(item));
            break;
        }
        case QwtPlotItem::Rtti_PlotCurve: {
            const auto *curve = static_cast<const QwtPlotCurve *>(item);
            s.pen = curve->pen();
            s.brush = curve->brush();
            s.numbers[1] = curve->baseline();
            s.pointers[0] = curve->symbol();
            s.pointers[1] = curve->data();
            int attributes = int(curve->style()) | int(curve->orientation()) << 8;
            // The flags take bits 16 to 21 in list order, above style and orientation:
            // ClipPolygons adds 1 << 16 and Fitted 1 << 21.
            int bit = 16;
            for (const auto attribute : {QwtPlotCurve::ClipPolygons, QwtPlotCurve::FilterPoints,
                                         QwtPlotCurve::MinimizeMemory, QwtPlotCurve::ImageBuffer})
                attributes |= int(curve->testPaintAttribute(attribute)) << bit++;
            for (const auto attribute : {QwtPlotCurve::Inverted, QwtPlotCurve::Fitted})
                attributes |= int(curve->testCurveAttribute(attribute)) << bit++;
            s.ints[3] = attributes;
            s.size = int(curve->dataSize());
            const auto *own = dynamic_cast<const QwtTAVCurve *>(curve);
            const auto *series = dynamic_cast<const QwtTAVSeriesData *>(curve->data());
            if (own && series) {
                // If the curve's way of drawing changes as points arrive, its older part may look
                // different too; held among the settings, such a change forces a whole replot.
                const QwtTAVCurve::drawingWay way = own->wayOf(maps[curve->xAxis()], contents);
                s.ints[4] = int(way.thinned) | int(way.ordered) << 1;
                s.ints[5] = way.first;
                s.xId = series->xSeries().id();
                s.yId = series->ySeries().id();
                // Without the generation, a series cleared at 100 points and refilled to 120 would
                // pass for one that grew by 20.
                s.xGeneration = series->xSeries().generation();
                s.yGeneration = series->ySeries().generation();
                // stripOf() allows for the width of the pen alone, so a symbol reaching farther
                // would be cut off at the strip's edge. A curve left at false needs a whole replot
                // as soon as its point count changes.
                s.grows = curve->style() == QwtPlotCurve::Lines && !curve->symbol() &&
                          curve->brush().style() == Qt::NoBrush;
            }
            break;
        }
        case QwtPlotItem::Rtti_PlotMarker: {
            const auto *marker = static_cast<const QwtPlotMarker *>(item);
            s.pen = marker->linePen();
            s.numbers[1] = marker->xValue();
            s.numbers[2] = marker->yValue();
            s.ints[3] = int(marker->lineStyle()) | int(marker->labelOrientation()) << 4;
            s.ints[4] = int(marker->labelAlignment());
            s.ints[5] = marker->spacing();
            s.pointers[0] = marker->symbol();
            s.text = state.texts.size();
            state.texts.append(marker->label());
            break;
        }
        case QwtPlotItem::Rtti_PlotTextLabel:
            s.text = state.texts.size();
            state.texts.append(static_cast<const QwtPlotTextLabel *>(item)->text());
            break;
        default:
            // What another kind of item draws is not known here: only a whole replot shows it.
            state.known = false;
            return state;
        }
    }
    return state;
}

QRect tavPlotCanvas::stripOf(const QwtPlotItem *item, const QwtPlot *owner, int from, int to) const
{
    const auto *curve = static_cast<const QwtPlotCurve *>(item);
    const QwtSeriesData<QPointF> *data = curve->data();
    const QwtScaleMap map = owner->canvasMap(curve->xAxis());
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (int i = qMax(0, from); i <= to; ++i) {
        const double x = map.transform(data->sample(size_t(i)).x());
        low = qMin(low, x);
        high = qMax(high, x);
    }
    const QRect contents = contentsRect();
    // An empty range leaves low at plus and high at minus infinity; the negated test also catches
    // NaN.
    if (!(low <= high))
        return QRect();
    // The pen's reach beyond the points with its caps, joins and pixel rounding; a line that
    // runs on beyond the canvas ends at its edge.
    const double reach = std::ceil(qMax(1.0, curve->pen().widthF())) + 3.0;
    // Points at 200.4 and 203.7 with a pen of width 1 have a reach of 4, so the strip runs from
    // pixel 196 to 208, 13 wide. Clamping happens in double, because a point far outside the scale
    // may map beyond the range of int.
    const double left = qMax(double(contents.left()), std::floor(low - reach));
    const double right = qMin(double(contents.right()), std::ceil(high + reach));
    if (left > right)
        return QRect();
    return QRect(int(left), contents.top(), int(right - left) + 1, contents.height());
}

bool tavPlotCanvas::replotNewPoints()
{
    const QwtPlot *owner = plot();
    if (!owner || !askedValid || !ownBackground())
        return false;
    plotState now = stateOf(owner);
    if (!now.known || now.key != asked.key || now.items.size() != asked.items.size() ||
        now.texts != asked.texts)
        return false;
    // Gathered locally: until all items have passed, neither asked nor newPoints changes, so a
    // refusal halfway leaves nothing half done.
    QRegion strips;
    for (int i = 0; i < now.items.size(); ++i) {
        const itemState &was = asked.items.at(i);
        const itemState &is = now.items.at(i);
        if (!was.sameSettings(is) || was.xId != is.xId || was.yId != is.yId ||
            was.xGeneration != is.xGeneration || was.yGeneration != is.yGeneration)
            return false;
        if (is.size == was.size)
            continue;
        if (!is.grows || is.size < was.size)
            return false;
        // Starts at the last old point, because the line from it to the first new one is new as
        // well: growing from 100 to 103 points passes 99 to 102, and from none passes -1.
        if (is.item->isVisible())
            strips += stripOf(is.item, owner, was.size - 1, is.size - 1);
    }
    // Kept even when no strip results, as with new points beyond the canvas edge, so the next call
    // counts from here.
    asked = std::move(now);
    if (!strips.isEmpty()) {
        pictureValid = false;
        // Strips add up because Qt may merge several update() calls into one paint event, whose
        // region paintEvent() must still recognise as new points only.
        newPoints += strips;
        update(strips);
    }
    return true;
}

void tavPlotCanvas::paintEvent(QPaintEvent *event)
{
    // The picture is in device pixels: a canvas of 400 x 300 at ratio 2 needs 800 x 600.
    const bool sized = picture.size() == size() * picture.devicePixelRatio();
    if (!pictureValid || !sized) {
        if (!ownBackground()) {
            pictureValid = false;
            QwtPlotCanvas::paintEvent(event);
            return;
        }
        // A whole new plot is drawn straight onto the canvas: the picture is needed only when
        // a part is repainted (a tracker), and is drawn then.
        if (QRegion(rect()).subtracted(event->region()).isEmpty()) {
            // Stays false, since the drawing went to the screen alone; a later partial repaint
            // then draws the picture.
            pictureValid = false;
            newPoints = QRegion();
            QPainter painter(this);
            drawPlot(&painter);
            drawFocus(&painter);
            return;
        }
        // So are the strips with new points; the rest of the canvas keeps what it shows.
        if (!newPoints.isEmpty() && event->region().subtracted(newPoints).isEmpty()) {
            newPoints -= event->region();
            QPainter painter(this);
            painter.setClipRegion(event->region());
            drawPlot(&painter);
            drawFocus(&painter);
            return;
        }
        // A picture of the right size is reused without clearing, as the opaque layer covers all
        // of it.
        if (!sized)
            picture = QwtPainter::backingStore(this, size());
        QPainter p(&picture);
        drawPlot(&p);
        pictureValid = true;
    }
    newPoints -= event->region();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, picture);
    // Drawn over the copy rather than into the picture, which thus stays usable when the focus
    // changes.
    drawFocus(&painter);
}

void tavPlotCanvas::drawFocus(QPainter *painter)
{
    if (hasFocus() && focusIndicator() == CanvasFocusIndicator)
        drawFocusIndicator(painter);
}
