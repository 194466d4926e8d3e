// View modes and mouse handling.

#include "qwttav.h"

namespace {
constexpr uchar kNoChannel = 255;
}

void QwtTAV::setChMode(TmcMode mode, int qwtIndex, uchar ch)
{
    Q_UNUSED(mode)
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
}

QwtTAV::TmcMode QwtTAV::getChMode(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    return c ? TmcMode(c->mode) : Auto;
}

void QwtTAV::changeMode(int mode)
{
    setChMode(TmcMode(mode), -1, kNoChannel);
}

void QwtTAV::scrollCanvas(QPointF p)
{
    Q_UNUSED(p)
}

void QwtTAV::setMeasPoint(QPointF p)
{
    Q_UNUSED(p)
}

void QwtTAV::setZoomScale(QRectF rect)
{
    Q_UNUSED(rect)
}

void QwtTAV::copyToClipboard() {}
