#ifndef QWTTAVCURVE_H
#define QWTTAVCURVE_H

#include <qwt_plot_curve.h>

// A plot curve that draws a long, time-ordered series by pixel column: of the points that fall
// into one column it draws the first, the lowest, the highest and the last, which gives the
// same picture as drawing every point at a fraction of the cost. Where the times go back, each
// ordered run is thinned alone and the runs are joined in the order the points were added.
// Short or zoomed-in ordered series are drawn by QwtPlotCurve itself, from the visible points.
class QwtTAVCurve : public QwtPlotCurve
{
public:
    explicit QwtTAVCurve(const QString &title = QString());

    // How a drawing of the whole series goes on this scale and canvas: by QwtPlotCurve over the
    // points first..last, or thinned by pixel column (of runs when the times go back). While
    // the way and the first point stay the same, new points change the drawing only around
    // themselves.
    struct drawingWay
    {
        bool thinned = false;
        bool ordered = true;
        int first = 0;
        int last = -1;
    };
    drawingWay wayOf(const QwtScaleMap &xMap, const QRectF &canvasRect) const;

protected:
    void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;

private:
    // Whether a line drawing of the whole series leaves no pixel on the canvas.
    bool outOfSight(const QPainter *painter, int style, const QwtScaleMap &yMap,
                    const QRectF &canvasRect) const;
    drawingWay wayOf(int style, const QwtScaleMap &xMap, const QRectF &canvasRect, int from,
                     int to) const;
};

#endif // QWTTAVCURVE_H
