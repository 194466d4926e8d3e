#ifndef TAVPLOTCANVAS_H
#define TAVPLOTCANVAS_H

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QVector>
#include <qwt_plot_canvas.h>
#include <qwt_text.h>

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

    // Redraws, with the next paint, only the parts of the canvas where curves have new points,
    // when nothing else about the plot has changed since the last drawing was asked for; false
    // when the whole plot must be drawn anew (QwtPlot::replot).
    bool replotNewPoints();

public slots:
    // Draws the plot anew with the next paint; QwtPlot::replot calls it by name.
    void replot();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a drawing of one plot item depends on: its settings, and for a curve that reads
    // channel series, which series it reads and how far.
    struct itemState
    {
        const QwtPlotItem *item = nullptr;
        int ints[6] = {};
        double numbers[4] = {};
        const void *pointers[2] = {};
        QPen pen;
        QBrush brush;
        int text = -1; // in the plot state's texts
        QByteArray key;
        const void *xId = nullptr;
        const void *yId = nullptr;
        quint64 xGeneration = 0;
        quint64 yGeneration = 0;
        int size = 0;
        bool grows = false; // a curve whose drawing changes only around its new points

        bool sameSettings(const itemState &o) const;
    };
    struct plotState
    {
        QByteArray key; // size, scales
        QVector<itemState> items;
        QVector<QwtText> texts; // of the markers and labels
        bool known = true;      // no item draws what the states do not tell
    };
    plotState stateOf(const QwtPlot *owner) const;
    // The strip of the canvas that the points from..to of a curve reach; from may be -1.
    QRect stripOf(const QwtPlotItem *item, const QwtPlot *owner, int from, int to) const;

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
    plotState asked; // the plot as the last drawing asked for shows it
    bool askedValid = false;
    QRegion newPoints; // asked for by replotNewPoints and not painted yet
};

#endif // TAVPLOTCANVAS_H
