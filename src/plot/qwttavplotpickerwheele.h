#ifndef QWTTAVPLOTPICKERWHEELE_H
#define QWTTAVPLOTPICKERWHEELE_H

#include <qwt_plot_picker.h>

// Reports the mouse wheel over the plot canvas: zoomIN for a wheel rolled towards the user.
class QwtTavPlotPickerWheele : public QwtPlotPicker
{
    Q_OBJECT

public:
    explicit QwtTavPlotPickerWheele(QWidget *canvas);

signals:
    void zoomed(bool zoomIN);

protected:
    void widgetWheelEvent(QWheelEvent *e) override;
};

#endif // QWTTAVPLOTPICKERWHEELE_H
