// Axis formats and the caption.

#include "qwttav.h"
#include "qwttav_p.h"

#include <qwt_plot_textlabel.h>

namespace {

using qwttav::kNoChannel;

// The row a step label names: "Авто" in Auto, the channel's own row in Tracking, else the row
// the frozen view shows.
int labelRow(int mode, uchar own, uchar shown)
{
    if (mode == QwtTAV::Auto)
        return 0;
    return mode == QwtTAV::Tracking ? own : shown;
}

} // namespace

void QwtTAV::updLabelScale()
{
    QString text;
    const _dev *d = findDev(-1);
    if (d && !d->channels.isEmpty()) {
        const int ch = resolveCh(*d, kNoChannel);
        text = QStringLiteral("Кн. № ") + QString::number(ch + 1) + QStringLiteral(" [") +
               getChDim(-1, kNoChannel) + QStringLiteral("], dX: ") +
               scaleTableX.at(axisScaleX).name + QStringLiteral(", dY: ") +
               scaleTableY.at(axisScaleY).name;
    }
    // Setting the same text again would only cost a redraw.
    if (text == caption.text())
        return;
    caption.setText(text);
    captionLabel->setText(caption);
}

QString QwtTAV::getScaleXLabel() const
{
    const _ch *c = mainChannel();
    return c ? scaleTableX.at(labelRow(c->mode, c->scaleX, axisScaleX)).name : QStringLiteral("-");
}

QString QwtTAV::getScaleYLabel() const
{
    const _ch *c = mainChannel();
    return c ? scaleTableY.at(labelRow(c->mode, c->scaleY, axisScaleY)).name : QStringLiteral("-");
}

QDateTime QwtTAV::getStartDateTime(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    return d ? d->start : startDefault;
}
