// Difference channels, value readouts, clearing and the raw-curve switch.

#include "qwttav.h"
#include "qwttav_p.h"

#include <qwt_plot_curve.h>

#include <cmath>

namespace {

using qwttav::kNoChannel;
constexpr int kMinDecimals = 2;

} // namespace

// Links channel ch of one instrument to a reference channel, or drops the link. A negative target
// is refused here, while other methods such as setMeasShow read it as the main instrument.
void QwtTAV::setChDiff(uchar refCh, int refQwtIndex, int qwtIndex, uchar ch)
{
    if (qwtIndex < 0)
        return; // the target is taken literally
    _dev *d = findDev(qwtIndex);
    if (!d || ch >= d->channels.size())
        return;

    // Only this exact pair drops the link. kNoChannel together with a real instrument goes on to
    // the reference check below.
    if (refCh == kNoChannel && refQwtIndex == -1) {
        _ch &c = d->channels[ch];
        c.diffCh = kNoChannel;
        c.diffDev = -1;
        bindCurves(c);
        setChMode(Tracking, qwtIndex, ch);
        applyScale();
        return;
    }

    const _dev *refDev = refQwtIndex >= 0 ? findDev(refQwtIndex) : nullptr;
    // An unusable reference leaves an earlier link and its differences as they were; only the mode
    // and the scale are set.
    if (!refDev || refCh >= refDev->channels.size()) {
        setChMode(Tracking, qwtIndex, ch);
        applyScale();
        return;
    }

    _ch &c = d->channels[ch];
    // The whole stored history is paired first, so the difference starts with the points already
    // there and addDiffPoint goes on from that state.
    rebuildDiff(c, refDev->channels.at(refCh));
    c.diffCh = refCh;
    c.diffDev = refQwtIndex;
    bindCurves(c);
    setChMode(Tracking, qwtIndex, ch);
    applyScale();
}

// Pairs every own point i with the earliest reference point in [t(i-1), t(i)] (point 0 with
// reference point 0 when that is not later). With own times in order, a reference point older
// than t(i-1) can pair with no later own point either, so the scan never returns to it: one
// walk over both series.
void QwtTAV::rebuildDiff(_ch &c, const _ch &ref)
{
    c.diffValues.clear();
    c.diffAver.clear();
    c.diffTimes.clear();

    const tavSeries<double> t = c.times; // handles: the reference may be this very channel
    const tavSeries<double> v = c.values;
    const tavSeries<double> u = ref.times;
    const tavSeries<double> w = ref.values;
    const int n = t.size();
    // The shorter of the two reference series bounds the walk, so w.at(k) stays in range.
    const int m = qMin(u.size(), w.size());
    int j = 0;

    // addDiffPoint compares these three fields with the reference to see whether it has a newer
    // point, so they must describe this walk even when nothing pairs.
    c.diffRefId = u.id();
    c.diffRefGeneration = u.generation();
    c.diffRefUsed = 0;
    // A difference takes the time of the own point, not of the reference. diffRefUsed is a count:
    // pairing with reference point 4 leaves 5.
    auto pair = [&](int i, int k) {
        c.diffRefUsed = k + 1;
        const double d = v.at(i) - w.at(k);
        c.diffTimes.append(t.at(i));
        c.diffValues.append(d);
        c.diffAver.appendAverage();
    };

    // With own times 0, 10, 20 and reference times 2, 5, 12, point 0 gets no difference, point 1
    // pairs with 2, and point 2 passes over 5 and pairs with 12.
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            if (m > 0 && u.at(0) <= t.at(0)) {
                pair(0, 0);
                j = 1;
            }
            continue;
        }
        const double lower = t.at(i - 1);
        const double upper = t.at(i);
        while (j < m && u.at(j) < lower)
            ++j;
        // A reference point later than upper is kept for the next own point, and this one gets no
        // difference. Stepping j after a pair uses each reference point once at most.
        if (j < m && u.at(j) <= upper) {
            pair(i, j);
            ++j;
        }
    }
}

void QwtTAV::getChDiff(uchar *refCh, int *refQwtIndex, int qwtIndex, uchar ch) const
{
    // Both results are set to none first, so each early return below reports no difference. Either
    // pointer may be null.
    if (refCh)
        *refCh = kNoChannel;
    if (refQwtIndex)
        *refQwtIndex = -1;
    if (qwtIndex < 0)
        return;
    const _dev *d = findDev(qwtIndex);
    if (!d || ch >= d->channels.size())
        return;
    const _ch &c = d->channels.at(ch);
    if (!hasDiff(c))
        return;
    const _dev *refDev = findDev(c.diffDev);
    // A link is reported only while its reference instrument and channel can still be found.
    if (!refDev || c.diffCh >= refDev->channels.size())
        return;
    if (refCh)
        *refCh = c.diffCh;
    if (refQwtIndex)
        *refQwtIndex = c.diffDev;
}

double QwtTAV::getChMeas(int qwtIndex, uchar ch) const
{
    const _ch *c = findCh(qwtIndex, ch);
    if (!c)
        return 0.0;
    // A linked channel without any pair yet gives 0.0, not its own reading. checkLimits judges
    // points by this value too.
    const tavSeries<double> &v = hasDiff(*c) ? c->diffValues : c->values;
    return v.isEmpty() ? 0.0 : v.last();
}

namespace {

// Decimals of a channel's texts: the asked ones, else the channel's, else the main channel's;
// never fewer than two.
int textDecimals(const QwtTAV::_dev &d, const QwtTAV::_ch &c, int prec)
{
    // With prec -1, a channel precision of 0 and 3 on the main channel, the result is 3. A channel
    // precision of 1 is kept here and then raised to 2.
    if (prec < 0) {
        prec = c.precision;
        if (prec == 0 && d.mainCh < d.channels.size() && d.channels.at(d.mainCh).precision != 0)
            prec = d.channels.at(d.mainCh).precision;
    }
    return qMax(prec, kMinDecimals);
}

} // namespace

QString QwtTAV::getChMeasStr(int qwtIndex, uchar ch, signed char prec, bool diff) const
{
    int key = -1;
    const _ch *c = findCh(qwtIndex, ch, &key);
    const QString none = QStringLiteral("--");
    if (!c)
        return none;
    const int decimals = textDecimals(*findDev(key), *c, prec);
    // addPoint sets the error when it refuses a reading, so the last good value is not shown as
    // current.
    if (c->error)
        return none;
    const tavSeries<double> &v = diff && hasDiff(*c) ? c->diffValues : c->values;
    if (v.isEmpty())
        return none;
    QString text;
    text.setNum(v.last(), 'f', decimals);
    return text;
}

QString QwtTAV::getChAverStr(int qwtIndex, uchar ch) const
{
    int key = -1;
    const _ch *c = findCh(qwtIndex, ch, &key);
    if (!c)
        return QString();
    const int decimals = textDecimals(*findDev(key), *c, -1);
    if (c->error)
        return QStringLiteral("--");
    const bool diff = hasDiff(*c);
    const tavSeries<double> &a = diff ? c->diffAver : c->aver;
    const tavSeries<double> &v = diff ? c->diffValues : c->values;
    // Before the first average exists the last value stands in for it; with neither, the text is
    // empty rather than dashes.
    double value = 0.0;
    if (!a.isEmpty())
        value = a.last();
    else if (!v.isEmpty())
        value = v.last();
    else
        return QString();
    QString text;
    text.setNum(value, 'f', decimals);
    return text;
}

QString QwtTAV::getChTimeStr(int qwtIndex, uchar ch, int index) const
{
    const _ch *c = findCh(qwtIndex, ch);
    if (!c || c->times.isEmpty())
        return QString();
    const int n = c->times.size();
    // An index out of range, -1 included, means the newest point.
    const double t = index >= 0 && index < n ? c->times.at(index) : c->times.last();
    return QString::number(std::round(t), 'g', 6);
}

void QwtTAV::clear(int qwtIndex)
{
    _dev *d = findDev(qwtIndex);
    if (d) {
        // The link to a reference is not touched, so a difference channel stays linked after
        // clearing.
        for (_ch &c : d->channels) {
            c.values.clear();
            c.aver.clear();
            c.times.clear();
            c.diffValues.clear();
            c.diffAver.clear();
            c.diffTimes.clear();
            c.dims.clear();
            bindCurves(c);
        }
        scheduleReplot();
    }
    applyScale();
}

void QwtTAV::setMeasShow(bool show, int qwtIndex)
{
    _dev *d = findDev(qwtIndex);
    if (!d)
        return;
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    if (d->measShow != show) {
        d->measShow = show;
        emit onChange(key);
        emit onMeasShowChange(key, show);
        // Slots run inside the emits and may remove the instrument, so the pointer is looked up
        // again, by the key fixed before them.
        d = findDev(key);
        if (!d)
            return;
    }
    // The raw curve needs all three switches on: instrument, raw curves and channel. The average
    // curve is left alone.
    for (_ch &c : d->channels)
        c.curve->setVisible(d->show && show && c.show);
    applyScale();
}

bool QwtTAV::toggleMeasShow(int qwtIndex)
{
    const _dev *d = findDev(qwtIndex);
    if (!d)
        return true;
    setMeasShow(!d->measShow, qwtIndex);
    // The state is read back, since a slot may have changed it meanwhile.
    return getMeasShow(qwtIndex);
}
