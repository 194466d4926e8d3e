// Axis formats and the caption.

#include "qwttav.h"
#include "qwttav_p.h"

#include <qwt_plot_textlabel.h>

namespace {
using qwttav::kNoChannel;
}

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
    if (!c)
        return QStringLiteral("-");
    if (c->mode == Auto)
        return scaleTableX.at(0).name;
    if (c->mode == Tracking)
        return scaleTableX.at(c->scaleX).name;
    return scaleTableX.at(axisScaleX).name;
}

QString QwtTAV::getScaleYLabel() const
{
    const _ch *c = mainChannel();
    if (!c)
        return QStringLiteral("-");
    if (c->mode == Auto)
        return scaleTableY.at(0).name;
    if (c->mode == Tracking)
        return scaleTableY.at(c->scaleY).name;
    return scaleTableY.at(axisScaleY).name;
}

QDateTime QwtTAV::getStartDateTime(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    return d ? d->start : startDefault;
}
