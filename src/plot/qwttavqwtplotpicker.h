#ifndef QWTTAVQWTPLOTPICKER_H
#define QWTTAVQWTPLOTPICKER_H

#include <qwt_plot_picker.h>

class QwtTAV;

// The cursor tracker of the live plot: shows the time (in the main channel's time format) and
// the value under the mouse.
class QwtTavQwtPlotPicker : public QwtPlotPicker
{
    Q_OBJECT

public:
    QwtTavQwtPlotPicker(int xAxis, int yAxis, RubberBand rubberBand, DisplayMode trackerMode,
                        QwtTAV *owner);
    ~QwtTavQwtPlotPicker() override;

    // The plot whose canvas this picker works on; nullptr once it is going away.
    QwtTAV *plot;

protected:
    QwtText trackerTextF(const QPointF &p) const override;
};

#endif // QWTTAVQWTPLOTPICKER_H
