#include "tavplotcanvas.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <qwt_painter.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QDataStream>

#include <typeinfo>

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
    pictureValid = false;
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
        layerKey.clear();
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
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const QwtScaleMap map = owner->canvasMap(axis);
        out << map.s1() << map.s2() << map.p1() << map.p2()
            << quintptr(map.transformation() ? typeid(*map.transformation()).hash_code() : 0);
    }
    for (const QwtPlotItem *item : grids) {
        const auto *grid = static_cast<const QwtPlotGrid *>(item);
        out << quintptr(grid) << grid->isVisible() << grid->xAxis() << grid->yAxis()
            << grid->testRenderHint(QwtPlotItem::RenderAntialiased) << grid->xEnabled()
            << grid->yEnabled() << grid->xMinEnabled() << grid->yMinEnabled() << grid->majorPen()
            << grid->minorPen();
        writeDiv(out, grid->xScaleDiv());
        writeDiv(out, grid->yScaleDiv());
    }
    return key;
}

void tavPlotCanvas::paintEvent(QPaintEvent *event)
{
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
            pictureValid = false;
            QPainter painter(this);
            drawPlot(&painter);
            drawFocus(&painter);
            return;
        }
        if (!sized)
            picture = QwtPainter::backingStore(this, size());
        QPainter p(&picture);
        drawPlot(&p);
        pictureValid = true;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, picture);
    drawFocus(&painter);
}

void tavPlotCanvas::drawFocus(QPainter *painter)
{
    if (hasFocus() && focusIndicator() == CanvasFocusIndicator)
        drawFocusIndicator(painter);
}
