#include "tavplotcanvas.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <qwt_painter.h>
#include <qwt_plot.h>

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
        break;
    default:
        break;
    }
    return QwtPlotCanvas::event(event);
}

// The style sheet's background, then the plot's items within the contents, as Qwt's canvas
// draws a styled canvas without a border path.
void tavPlotCanvas::drawPlot(QPainter *painter)
{
    painter->save();
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, painter, this);
    painter->setClipRect(contentsRect(), Qt::IntersectClip);
    if (QwtPlot *owner = plot())
        owner->drawCanvas(painter);
    painter->restore();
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
