/*
 * Turns wheel events into zoomed(); a vertical delta of zero gives false.
 */
#include "qwttavplotpickerwheele.h"

#include <QWheelEvent>

QwtTavPlotPickerWheele::QwtTavPlotPickerWheele(QWidget *canvas) : QwtPlotPicker(canvas) {}

void QwtTavPlotPickerWheele::widgetWheelEvent(QWheelEvent *e)
{
    emit zoomed(e->angleDelta().y() < 0);
}
