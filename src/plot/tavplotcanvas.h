#ifndef TAVPLOTCANVAS_H
#define TAVPLOTCANVAS_H

#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <qwt_plot_canvas.h>

class QEvent;
class QwtPlotItem;
class QPainter;
class QPaintEvent;
class QwtPlot;

// The plot's canvas. Like Qwt's own, it keeps the drawn plot as a picture, so that trackers and
// rubber bands over it repaint from the picture. When the canvas' style sheet gives it an
// opaque background of its own, the plot is drawn on that background alone: a new plot that
// fills the canvas straight onto it, the picture only once a part is repainted. Qwt's canvas
// would first paint the parent's background into another picture and copy it in, only to
// cover it entirely, and copy its own picture out again, which on a large canvas costs more
// than drawing the curves.
class tavPlotCanvas : public QwtPlotCanvas
{
    Q_OBJECT

public:
    explicit tavPlotCanvas(QwtPlot *plot);

    // Whether the plot is drawn here rather than by Qwt's canvas.
    bool ownBackground() const;
    // Qwt's border path of the style sheet, kept until the style, palette or size changes: the
    // overlays over the canvas ask for it (by name) at every paint, and each answer is a
    // recorded drawing of the style sheet.
    Q_INVOKABLE QPainterPath borderPath(const QRect &rect) const;

public slots:
    // Draws the plot anew with the next paint; QwtPlot::replot calls it by name.
    void replot();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawPlot(QPainter *painter);
    // The style sheet's background with the grids below every other item, which change only
    // with the scales, the grids and the size.
    void drawLayer(QPainter *painter, const QList<QwtPlotItem *> &grids, const QwtPlot *owner);
    QByteArray layerKeyOf(const QList<QwtPlotItem *> &grids, const QwtPlot *owner) const;
    void drawFocus(QPainter *painter);

    QPixmap picture;
    bool pictureValid = false; // drawn here and up to date
    QPixmap layer;
    QByteArray layerKey; // empty: the layer is not drawn
    mutable QRect pathRect;
    mutable QPainterPath path;
    mutable bool pathValid = false;
};

#endif // TAVPLOTCANVAS_H
