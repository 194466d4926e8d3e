#ifndef TAVPLOTCANVAS_H
#define TAVPLOTCANVAS_H

#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <qwt_plot_canvas.h>

class QEvent;
class QPaintEvent;
class QwtPlot;

// The plot's canvas. Like Qwt's own, it keeps the drawn plot as a picture, so that trackers and
// rubber bands over it repaint from the picture. When the canvas' style sheet gives it an
// opaque background of its own, a new picture is drawn on that background alone; Qwt's canvas
// would first paint the parent's background into another picture and copy it in, only to
// cover it entirely, which on a large canvas costs as much as drawing the curves.
class tavPlotCanvas : public QwtPlotCanvas
{
    Q_OBJECT

public:
    explicit tavPlotCanvas(QwtPlot *plot);

    // Whether the picture is drawn here rather than by Qwt's canvas.
    bool ownBackground() const;
    // Qwt's border path of the style sheet, kept until the style, palette or size changes: the
    // overlays over the canvas ask for it (by name) at every paint, and each answer is a
    // recorded drawing of the style sheet.
    Q_INVOKABLE QPainterPath borderPath(const QRect &rect) const;

public slots:
    // Draws the picture anew with the next paint; QwtPlot::replot calls it by name.
    void replot();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawPicture();

    QPixmap picture;
    bool pictureValid = false; // drawn here and up to date
    mutable QRect pathRect;
    mutable QPainterPath path;
    mutable bool pathValid = false;
};

#endif // TAVPLOTCANVAS_H
