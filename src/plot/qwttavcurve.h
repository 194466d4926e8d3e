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

protected:
    void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;
};

#endif // QWTTAVCURVE_H
