// Point intake: the value and time rule, the series, the moving averages, the difference
// point, the curves, the axis refit and the limit check.

#include "qwttav.h"
#include "qwttav_p.h"

#include "qwttavscaledraw.h"
#include "sidebyside.h"

#include <QDateTime>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kMinValue = -1300.0; // readings at or below this are the instrument's "no value"

// NaN fails both comparisons; infinities are no readings either.
bool isReading(double val, double time)
{
    return val > kMinValue && std::isfinite(val) && time >= 0.0 && std::isfinite(time);
}

} // namespace

bool QwtTAV::addPoint(double val, double time, const QString &dim, int qwtIndex, uchar ch)
{
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    _dev *d = findDev(key);
    if (!d)
        return false;

    if (ch >= d->channels.size()) {
        d = channelMade(key, ch);
        if (!d)
            return false;
    }

    if (!isReading(val, time)) {
        d->channels[ch].error = true;
        emit onErrorAddPoint(key, ch);
        return false;
    }

    _ch &c = d->channels[ch];
    // A batch hands every point the same unit text: shared text needs no comparing.
    const bool sameText = c.dim.size() == dim.size() && c.dim.constData() == dim.constData();
    if (!sameText && c.dim != dim)
        c.dim = dim;
    c.dims.append(c.dim); // equal unit texts share one copy
    c.values.append(val);
    c.times.append(time);
    c.aver.appendAverage();

    const bool diff = hasDiff(c);
    DiffPoint diffPoint = DiffPoint::None;
    if (diff) {
        diffPoint = addDiffPoint(c, val, time);
        if (diffPoint == DiffPoint::Rejected) {
            c.error = true;
            emit onErrorAddPoint(key, ch);
            return false;
        }
    }

    // The curves are redrawn with the next frame, once for all points up to it.
    const bool quiet = batching && signalsBlocked();
    if (quiet && quietKey != key) {
        quietReady.reset();
        quietKey = key;
    }
    showNewPoints(c, ch, quiet);

    if (key == mainDev && ch == d->mainCh) {
        if (batching)
            scalePending = true;
        else
            applyScale();
    }

    if (diffPoint != DiffPoint::Skipped)
        c.error = false;
    // Read-back blocks the signals for millions of points: an emit that reaches no one still
    // costs a look-up, and the limit check tells its result by a signal alone.
    if (signalsBlocked())
        return true;
    emit onAddPoint(key, ch);

    // A difference channel is judged by a difference it really has, not by an older one.
    if (!diff || diffPoint == DiffPoint::Added)
        checkLimits(key, ch);
    return true;
}

void QwtTAV::showNewPoints(_ch &c, uchar ch, bool quiet)
{
    if (quiet && quietReady.test(ch))
        return;
    if (!curvesBound(c) || !c.curve->plot() || !c.curveAver->plot()) {
        const bool autoReplotOn = autoReplot();
        setAutoReplot(false);
        bindCurves(c);
        if (!c.curve->plot())
            c.curve->attach(this);
        if (!c.curveAver->plot())
            c.curveAver->attach(this);
        setAutoReplot(autoReplotOn);
    }
    if (c.curve->isVisible() || c.curveAver->isVisible())
        scheduleReplot();
    quietReady.set(ch, quiet);
}

QwtTAV::_dev *QwtTAV::channelMade(int key, uchar ch)
{
    _dev *d = findDev(key);
    if (!d || d->declaredChCount != 0)
        return nullptr;
    const int wanted = int(ch) + 1; // 255 and 256 cannot be channel counts
    if (wanted < 255)
        setChCount(uchar(wanted), key);
    quietReady.reset();
    d = findDev(key);
    return d && ch < d->channels.size() ? d : nullptr;
}

int QwtTAV::addPoints(const QVector<TPoint> &points, const QVector<QString> &dims, int qwtIndex)
{
    return addPoints(points.constData(), points.size(), dims, qwtIndex);
}

int QwtTAV::addPoints(const TPoint *points, int count, const QVector<QString> &dims, int qwtIndex)
{
    const bool outer = !batching;
    batching = true;
    if (outer)
        quietReady.reset();
    int stored = 0;
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    if (signalsBlocked() && !hasDiffs(key)) {
        stored = addPointsQuiet(points, count, dims, key);
    } else {
        const QString none;
        for (const TPoint *p = points; p < points + count; ++p) {
            const QString &dim = p->ch < dims.size() ? dims.at(p->ch) : none;
            stored += addPoint(p->val, p->time, dim, qwtIndex, p->ch) ? 1 : 0;
        }
    }
    if (outer) {
        batching = false;
        if (scalePending) {
            scalePending = false;
            applyScale();
        }
    }
    return stored;
}

bool QwtTAV::hasDiffs(int qwtIndex) const
{
    const _dev *d = findDev(qwtIndex);
    if (!d)
        return false;
    for (const _ch &c : d->channels) {
        if (hasDiff(c))
            return true;
    }
    return false;
}

// With the signals blocked and no difference channel, nothing but the instrument's own series
// sees the order of a batch's points: each channel takes its points of the batch at once. A
// channel made on demand parts the batch, so that it is made between the same points.
int QwtTAV::addPointsQuiet(const TPoint *points, int count, const QVector<QString> &dims, int key)
{
    _dev *d = findDev(key);
    if (!d)
        return 0;
    if (quietKey != key) {
        quietReady.reset();
        quietKey = key;
    }
    struct taken
    {
        std::vector<double> values;
        std::vector<double> times;
        int newest = 0; // 1: the channel's newest point of the batch was stored, -1: refused
    };
    std::vector<taken> chs(256);
    std::vector<uchar> order;   // channels by their first stored point
    std::vector<uchar> touched; // channels with any point
    const size_t guess = size_t(count / qMax(1, d->channels.size()) + 16);
    const QString none;
    const auto flush = [&] {
        _dev *dev = findDev(key);
        if (!dev)
            return;
        // Each channel's own series grow side by side with the others'; the curves are the
        // plot's and are bound here, in its thread.
        _ch *const channels = dev->channels.data();
        runSideBySide(int(order.size()), [&](int k, bool) {
            const uchar ch = order[size_t(k)];
            _ch &c = channels[ch];
            const taken &t = chs[ch];
            const int n = int(t.values.size());
            const QString &dim = ch < dims.size() ? dims.at(ch) : none;
            if (c.dim != dim)
                c.dim = dim;
            c.dims.append(c.dim, n);
            c.values.append(t.values.data(), n);
            c.times.append(t.times.data(), n);
            c.aver.appendAverages();
        });
        for (const uchar ch : order) {
            showNewPoints(channels[ch], ch, true);
            if (key == mainDev && ch == dev->mainCh)
                scalePending = true;
            chs[ch].values.clear();
            chs[ch].times.clear();
        }
        for (const uchar ch : touched) {
            channels[ch].error = chs[ch].newest < 0;
            chs[ch].newest = 0;
        }
        order.clear();
        touched.clear();
    };

    int stored = 0;
    int chCount = d->channels.size();
    for (const TPoint *point = points; point < points + count; ++point) {
        const TPoint &p = *point;
        const uchar ch = p.ch;
        if (ch >= chCount) {
            flush();
            d = channelMade(key, ch);
            if (!d) {
                if (!findDev(key))
                    return stored;
                continue;
            }
            chCount = d->channels.size();
        }
        taken &t = chs[ch];
        if (t.newest == 0)
            touched.push_back(ch);
        if (!isReading(p.val, p.time)) {
            t.newest = -1;
            continue;
        }
        if (t.values.empty()) {
            order.push_back(ch);
            t.values.reserve(guess);
            t.times.reserve(guess);
        }
        t.values.push_back(p.val);
        t.times.push_back(p.time);
        t.newest = 1;
        ++stored;
    }
    flush();
    return stored;
}

bool QwtTAV::addPoint(double val, const QString &dim, int qwtIndex, uchar ch)
{
    const _dev *d = findDev(qwtIndex);
    if (!d)
        return false;
    const double time = double(QDateTime::currentMSecsSinceEpoch() - d->startMSecs) / 1000.0;
    return addPoint(val, time, dim, qwtIndex, ch);
}

QwtTAV::DiffPoint QwtTAV::addDiffPoint(_ch &c, double val, double time)
{
    const _dev *refDev = findDev(c.diffDev);
    if (!refDev || c.diffCh >= refDev->channels.size())
        return DiffPoint::None;
    const _ch &ref = refDev->channels.at(c.diffCh);
    if (ref.times.isEmpty())
        return DiffPoint::None;
    if (ref.error)
        return DiffPoint::Rejected;
    // A reference that has not read again since the last difference is no fault: the last
    // difference stays the channel's value until the reference brings a newer point.
    const bool sameSeries =
        c.diffRefId == ref.times.id() && c.diffRefGeneration == ref.times.generation();
    if (!c.diffTimes.isEmpty() && sameSeries && ref.times.size() <= c.diffRefUsed)
        return DiffPoint::Skipped;

    const double d = val - ref.values.last();
    c.diffRefId = ref.times.id();
    c.diffRefGeneration = ref.times.generation();
    c.diffRefUsed = ref.times.size();
    c.diffTimes.append(time);
    c.diffValues.append(d);
    c.diffAver.appendAverage();
    return DiffPoint::Added;
}

void QwtTAV::checkLimits(int qwtIndex, uchar ch)
{
    const _dev *d = findDev(qwtIndex);
    if (!d || ch >= d->channels.size())
        return;
    // Placed lines count whether or not they are drawn: another instrument may be shown, or
    // the user may be placing new lines, which hides the old ones meanwhile.
    const int mode = d->trackMode;
    const bool watchUp =
        (mode == LimitsUpper || mode == LimitsBoth) && d->limitUp && d->limitUpPlaced;
    const bool watchDown =
        (mode == LimitsLower || mode == LimitsBoth) && d->limitDown && d->limitDownPlaced;
    // Most points are watched by no line: their value is not even looked up.
    if (!watchUp && !watchDown)
        return;
    const double v = getChMeas(qwtIndex, ch);
    if ((watchUp && v > d->limitUp->yValue()) || (watchDown && v < d->limitDown->yValue()))
        emit onPointTrackOff(qwtIndex, ch);
}

void QwtTAV::prepareMeas(int qwtIndex, const QDateTime &start)
{
    _dev *d = findDev(qwtIndex);
    if (!d)
        return;
    const int key = qwtIndex < 0 ? mainDev : qwtIndex;
    clear(key);
    d = findDev(key);
    if (!d)
        return;
    d->start = start;
    d->startMSecs = start.toMSecsSinceEpoch();

    // Relative and absolute labels depend on the start, so they get a fresh draw.
    const int modeX = getChModeX(-1, 255);
    if (modeX == Relative || modeX == Absolute)
        installTimeDraw(modeX);
    emit onChange(key);
    applyScale();
}
