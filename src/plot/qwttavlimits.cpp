// Limit lines and the limit mode of the main instrument.

#include "qwttav.h"
#include "qwttav_p.h"

#include <qwt_plot_marker.h>
#include <qwt_plot_picker.h>

namespace {
using qwttav::kNoChannel;
}

// Switches the limit mode of the main instrument. Both lines are hidden, but their positions and
// placed flags stay, and checkLimits goes by those flags.
void QwtTAV::setModeTrack(TmcTrackingMode mode)
{
    _dev *d = findDev(-1);
    if (!d || d->channels.isEmpty())
        return;
    // The key is taken before the mode change and used for the second look-up, so the same
    // instrument is meant throughout.
    const int key = mainDev;
    d->limitUp->hide();
    d->limitDown->hide();
    if (mode != LimitsOff) {
        setChMode(Limits, -1, kNoChannel);
        limitPicker->setEnabled(true);
    } else {
        limitPicker->setEnabled(false);
    }
    d = findDev(key);
    if (!d)
        return;
    // Stored before the signal, so a slot that asks getModeTrack gets the new mode.
    d->trackMode = mode;
    emit onChange(key);
}

QwtTAV::TmcTrackingMode QwtTAV::getModeTrack(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    if (!d || d->channels.isEmpty())
        return LimitsOff;
    return TmcTrackingMode(d->trackMode);
}

// Each pick places a line or takes it away again; in LimitsBoth the second pick places the
// other line so that the upper one is the higher, and the third removes both.
void QwtTAV::limitPicked(const QPointF &p)
{
    _dev *d = findDev(-1);
    if (!d)
        return;
    auto place = [](QwtPlotMarker *line, bool *placed, const QPointF &at) {
        line->setValue(at);
        line->show();
        *placed = true;
    };
    auto take = [](QwtPlotMarker *line, bool *placed) {
        line->hide();
        *placed = false;
    };
    // Visibility decides, not the placed flag: a line hidden by setModeTrack is placed anew by the
    // next pick instead of being taken away.
    auto toggle = [&](QwtPlotMarker *line, bool *placed) {
        if (line->isVisible())
            take(line, placed);
        else
            place(line, placed, p);
    };

    switch (getModeTrack(-1)) {
    case LimitsOff:
        d->limitUp->hide();
        d->limitDown->hide();
        limitPicker->setEnabled(false);
        break;
    case LimitsUpper:
        toggle(d->limitUp, &d->limitUpPlaced);
        break;
    case LimitsLower:
        toggle(d->limitDown, &d->limitDownPlaced);
        break;
    case LimitsBoth:
        if (d->limitUp->isVisible() && d->limitDown->isVisible()) {
            take(d->limitUp, &d->limitUpPlaced);
            take(d->limitDown, &d->limitDownPlaced);
        } else if (!d->limitUp->isVisible()) {
            place(d->limitUp, &d->limitUpPlaced, p);
        } else if (p.y() <= d->limitUp->yValue()) {
            place(d->limitDown, &d->limitDownPlaced, p);
        } else {
            // The lower line must take the old upper value before that is overwritten. With the
            // upper line at 5, a pick at 8 gives lower 5 and upper 8, while a pick at 3 simply
            // puts the lower line at 3.
            place(d->limitDown, &d->limitDownPlaced, d->limitUp->value());
            d->limitUp->setValue(p);
        }
        break;
    default:
        break;
    }
    replot();
}
