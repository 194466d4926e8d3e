/*
 * Builds the tracker text from the owner's getXText() and getYText(), so it follows the main
 * channel's time mode and precision.
 */
#include "qwttavqwtplotpicker.h"

#include "qwttav.h"

#include <qwt_plot_canvas.h>

QwtTavQwtPlotPicker::QwtTavQwtPlotPicker(int xAxis, int yAxis, RubberBand rubberBand,
                                         DisplayMode trackerMode, QwtTAV *owner)
    : QwtPlotPicker(xAxis, yAxis, rubberBand, trackerMode, owner->canvas()), plot(owner)
{
}

QwtTavQwtPlotPicker::~QwtTavQwtPlotPicker()
{
    plot = nullptr;
}

QwtText QwtTavQwtPlotPicker::trackerTextF(const QPointF &p) const
{
    // The pointer is public and can be null; the text is then empty.
    if (!plot)
        return QwtText();
    return QwtText(plot->getXText(p.x()) + QStringLiteral(", ") + plot->getYText(p.y()));
}
