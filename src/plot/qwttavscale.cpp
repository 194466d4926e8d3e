// Scale engine: the step tables, fitting the axes to the main channel, fixed steps per
// channel, the time-axis format and the decimals that follow the value step.

#include "qwttav.h"
#include "qwttav_p.h"

#include "qwttavscaledraw.h"

#include <qwt_interval.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_zoomer.h>

#include <cmath>

namespace {

using qwttav::kNoChannel;

bool followsData(int mode)
{
    return mode == QwtTAV::Auto || mode == QwtTAV::Tracking || mode == QwtTAV::Limits;
}

// Zoom, Shift and Limits keep the view where the user put it.
bool freezesAxes(int mode)
{
    return mode != QwtTAV::Auto && mode != QwtTAV::Tracking && mode != QwtTAV::Measure;
}

} // namespace

void QwtTAV::buildScaleTables()
{
    scaleTableX = {
        {tr("Авто"), 0},       {tr("1 сек."), 1},    {tr("2 сек."), 2},    {tr("5 сек."), 5},
        {tr("10 сек."), 10},   {tr("15 сек."), 15},  {tr("30 сек."), 30},  {tr("1 мин."), 60},
        {tr("2 мин."), 120},   {tr("5 мин."), 300},  {tr("10 мин."), 600}, {tr("15 мин."), 900},
        {tr("30 мин."), 1800}, {tr("1 ч."), 3600},   {tr("2 ч."), 7200},   {tr("5 ч."), 18000},
        {tr("10 ч."), 36000},  {tr("15 ч."), 54000}, {tr("30 ч."), 108000}};
    scaleTableY = {{tr("Авто"), 0.0}};
    static const char *const steps[] = {
        "0.000001", "0.000002", "0.000005", "0.00001", "0.00002", "0.00005", "0.0001", "0.0002",
        "0.0005",   "0.001",    "0.002",    "0.005",   "0.01",    "0.02",    "0.05",   "0.1",
        "0.2",      "0.5",      "1",        "2",       "5",       "10",      "20",     "50",
        "100",      "200",      "500",      "1000",    "2000"};
    for (const char *step : steps)
        scaleTableY.append({QString::fromLatin1(step), QString::fromLatin1(step).toDouble()});
}

uchar QwtTAV::autoRowX(double span) const
{
    for (int r = 1; r < scaleTableX.size(); ++r) {
        if (std::ceil(span / scaleTableX.at(r).seconds + 0.5) < divX)
            return uchar(r);
    }
    return uchar(scaleTableX.size() - 1);
}

uchar QwtTAV::autoRowY(double range) const
{
    for (int r = 1; r < scaleTableY.size(); ++r) {
        if (std::ceil(range / scaleTableY.at(r).step + 0.5) < divY)
            return uchar(r);
    }
    return uchar(scaleTableY.size() - 1);
}

// Lowest and highest value of v over the points taken from the newest back while their time
// is not before start. The result is kept and extended by the points added since, so a steady
// stream costs one comparison per point; a new window start looks the window up again (from
// the series' block extremes when the times are in order).
void QwtTAV::fitValueAxis(const tavSeries<double> &v, const tavSeries<double> &t, double start,
                          double *ymin, double *ymax)
{
    const int n = qMin(v.size(), t.size());
    if (start <= 0.0) {
        *ymin = v.minimum();
        *ymax = v.maximum();
        return;
    }
    const bool valid =
        fit.values == v.id() && fit.times == t.id() && fit.valuesGeneration == v.generation() &&
        fit.timesGeneration == t.generation() && fit.start == start && fit.count <= n;
    auto include = [this](double y) {
        if (!fit.any) {
            fit.any = true;
            fit.minimum = fit.maximum = y;
        } else {
            fit.minimum = qMin(fit.minimum, y);
            fit.maximum = qMax(fit.maximum, y);
        }
    };
    if (valid) {
        for (int i = fit.count; i < n; ++i) {
            if (t.at(i) >= start)
                include(v.at(i));
            else
                fit.any = false; // the walk from the newest point stops at once
        }
    } else {
        fit.values = v.id();
        fit.times = t.id();
        fit.valuesGeneration = v.generation();
        fit.timesGeneration = t.generation();
        fit.start = start;
        fit.any = false;
        // Within each ordered run the walk covers exactly the points from the window start on;
        // it goes on into the run before only when it took the whole run.
        for (int k = t.runCount() - 1; k >= 0; --k) {
            const int runBegin = t.runStart(k);
            const int runEnd = qMin(n, t.runStart(k + 1));
            const int first = t.lowerBound(start, runBegin, runEnd);
            if (first < runEnd) {
                double low = 0.0, high = 0.0;
                v.rangeBounds(first, runEnd, &low, &high);
                include(low);
                include(high);
            }
            if (first > runBegin)
                break;
        }
    }
    fit.count = n;
    if (fit.any) {
        *ymin = fit.minimum;
        *ymax = fit.maximum;
    } else {
        *ymin = *ymax = v.at(n - 1);
    }
}

void QwtTAV::applyScale()
{
    const _dev *d = findDev(-1);
    if (!d || d->channels.isEmpty())
        return;
    const _ch &c = d->channels.at(resolveCh(*d, kNoChannel));

    // Axis and caption changes wait for the one redraw below, however many points arrive
    // before the next frame.
    const bool autoReplotOn = autoReplot();
    setAutoReplot(false);
    bool axesSet = false;
    if (followsData(c.mode) && getChMeasCount(-1, kNoChannel, true) >= 1) {
        const bool diff = hasDiff(c);
        const bool averOnly = !c.curve->isVisible() && c.curveAver->isVisible();
        const tavSeries<double> &t = diff ? c.diffTimes : c.times;
        const tavSeries<double> &v =
            diff ? (averOnly ? c.diffAver : c.diffValues) : (averOnly ? c.aver : c.values);

        axisScaleX = qMin<int>(c.scaleX, scaleTableX.size() - 1);
        axisScaleY = qMin<int>(c.scaleY, scaleTableY.size() - 1);
        int seconds = 0;
        double step = 0.0;
        if (c.mode != Auto) {
            seconds = scaleTableX.at(axisScaleX).seconds;
            step = scaleTableY.at(axisScaleY).step;
        }

        double start = 0.0;
        if (seconds == 0) {
            axisScaleX = autoRowX(t.last() - t.first());
            seconds = scaleTableX.at(axisScaleX).seconds;
            start = std::floor(t.first() / seconds) * seconds;
        } else {
            const double s = qMax(0.0, t.last() - double(divX) * seconds);
            start = std::ceil(s / seconds) * seconds;
        }
        const double end = start + double(divX) * seconds;
        const QwtInterval xi = axisInterval(QwtPlot::xBottom);
        if (axisStepSize(QwtPlot::xBottom) != seconds || xi.minValue() > start ||
            end > xi.maxValue()) {
            setAxisScale(QwtPlot::xBottom, start, end, seconds);
            axesSet = true;
        }

        double ymin = 0.0, ymax = 0.0;
        if (step != 0.0) {
            ymin = ymax = v.at(qMin(v.size(), t.size()) - 1);
        } else {
            fitValueAxis(v, t, start, &ymin, &ymax);
            axisScaleY = autoRowY(ymax - ymin);
            step = scaleTableY.at(axisScaleY).step;
        }
        calcPrecision(axisScaleY, -1, kNoChannel);
        const QwtInterval yi = axisInterval(QwtPlot::yLeft);
        if (yi.minValue() > ymin || ymax > yi.maxValue() || axisStepSize(QwtPlot::yLeft) != step) {
            const double centre = std::round(((ymax - ymin) * 0.5 + ymin) / step) * step;
            const double half = double(divY / 2) * step;
            setAxisScale(QwtPlot::yLeft, centre - half, centre + half, step);
            axesSet = true;
        }
    }
    if (axesSet)
        updateAxes(); // the new intervals hold at once for the next point and the readers
    updLabelScale();
    setAutoReplot(autoReplotOn);
    scheduleReplot();
}

// The centre of the last zoom or wheel window; (0, 0) before any.
QPointF QwtTAV::zoomCenter() const
{
    return zoomer ? zoomer->property("center").toPointF() : QPointF(0.0, 0.0);
}

// A frozen axis gets the chosen row around its centre. "Авто" has no step of its own there,
// so it takes the row the automatic fit would choose for the plotted series.
void QwtTAV::frozenScale(int axis, uchar scale, bool zoom)
{
    const _ch *c = mainChannel();
    const QwtInterval current = axisInterval(axis);
    const double middle = (current.maxValue() - current.minValue()) * 0.5 + current.minValue();

    double span = 0.0, range = 0.0;
    if (c) {
        const bool diff = hasDiff(*c);
        const tavSeries<double> &t = diff ? c->diffTimes : c->times;
        const tavSeries<double> &v = diff ? c->diffValues : c->values;
        if (!t.isEmpty())
            span = t.last() - t.first();
        if (!v.isEmpty())
            range = v.maximum() - v.minimum();
    }

    if (axis == QwtPlot::xBottom) {
        axisScaleX = scale != 0 ? scale : autoRowX(span);
        const int seconds = scaleTableX.at(axisScaleX).seconds;
        const double centre = zoom ? zoomCenter().x() : middle;
        const int half = (int(divX) * seconds) / 2;
        double lo = centre - half, hi = centre + half;
        if (lo < 0.0) {
            hi += -lo;
            lo = 0.0;
        }
        setAxisScale(QwtPlot::xBottom, lo, hi, seconds);
    } else {
        axisScaleY = scale != 0 ? scale : autoRowY(range);
        calcPrecision(axisScaleY, -1, kNoChannel);
        const double step = scaleTableY.at(axisScaleY).step;
        const double centre = zoom ? zoomCenter().y() : middle;
        const double half = divY * step * 0.5;
        setAxisScale(QwtPlot::yLeft, centre - half, centre + half, step);
    }
}

void QwtTAV::setChScaleX(uchar scale, int qwtIndex, uchar ch)
{
    setChScale(QwtPlot::xBottom, scale, qwtIndex, ch);
}

void QwtTAV::setChScaleY(uchar scale, int qwtIndex, uchar ch)
{
    setChScale(QwtPlot::yLeft, scale, qwtIndex, ch);
}

// A frozen view takes the row at once and keeps the channel's own; otherwise the row becomes
// the channel's own, which decides between Tracking and Auto.
void QwtTAV::setChScale(int axis, uchar scale, int qwtIndex, uchar ch)
{
    const bool isX = axis == QwtPlot::xBottom;
    int key = -1, c = -1;
    _ch *rec = findCh(qwtIndex, ch, &key, &c);
    if (!rec || scale >= (isX ? scaleTableX.size() : scaleTableY.size()))
        return;
    uchar &own = isX ? rec->scaleX : rec->scaleY;
    const uchar other = isX ? rec->scaleY : rec->scaleX;
    const bool frozen = freezesAxes(rec->mode) && (isX ? axisScaleX : axisScaleY) != scale;
    const bool changed = frozen || own != scale;
    if (frozen) {
        frozenScale(axis, scale, rec->mode == Zoom);
        replot();
    } else if (changed) {
        own = scale;
        setChMode(scale != 0 || other != 0 ? Tracking : Auto, key, uchar(c));
        applyScale();
    }
    if (changed) {
        emit onChange(key);
        if (isX)
            emit onChScaleXChange(key, uchar(c), scale);
        else
            emit onChScaleYChange(key, uchar(c), scale);
    }
    updLabelScale();
    updateLayout();
}

void QwtTAV::changeScaleX(int indexX)
{
    setChScaleX(uchar(indexX & 0xFF), -1, kNoChannel);
}

void QwtTAV::changeScaleY(int indexY)
{
    setChScaleY(uchar(indexY & 0xFF), -1, kNoChannel);
}

uchar QwtTAV::getChScaleX() const
{
    const _ch *c = mainChannel();
    if (!c)
        return 0;
    return c->mode == Auto || c->mode == Tracking ? c->scaleX : axisScaleX;
}

uchar QwtTAV::getChScaleY() const
{
    const _ch *c = mainChannel();
    if (!c)
        return 0;
    return c->mode == Auto || c->mode == Tracking ? c->scaleY : axisScaleY;
}

void QwtTAV::setChModeX(TmcModeX mode, int qwtIndex, uchar ch)
{
    int key = -1, c = -1;
    _ch *rec = findCh(qwtIndex, ch, &key, &c);
    if (!rec)
        return;
    if (rec->modeX != mode) {
        rec->modeX = mode;
        emit onChange(key);
        emit onChModeXChange(key, uchar(c), mode);
    }
    const _dev *d = findDev(key);
    if (d && key == mainDev && d->mainCh == c)
        installTimeDraw(mode);
}

void QwtTAV::changeModeX(int mode)
{
    setChModeX(TmcModeX(mode), -1, kNoChannel);
}

QString QwtTAV::getChModeXLabel() const
{
    const _ch *c = mainChannel();
    if (!c)
        return QStringLiteral("-");
    switch (c->modeX) {
    case Seconds:
        return tr("СЕК");
    case Relative:
        return tr("ОТН");
    case Absolute:
        return tr("АБС");
    default:
        return QStringLiteral("-");
    }
}

void QwtTAV::installTimeDraw(int modeX)
{
    switch (modeX) {
    case Seconds:
        setAxisScaleDraw(QwtPlot::xBottom, new QwtTAVScaleXDrawMode0);
        break;
    case Relative:
        setAxisScaleDraw(QwtPlot::xBottom, new QwtTAVScaleXDrawMode1(this));
        break;
    case Absolute:
        setAxisScaleDraw(QwtPlot::xBottom, new QwtTAVScaleXDrawMode2(this));
        break;
    default:
        break;
    }
}

void QwtTAV::calcPrecision(uchar scaleY, int qwtIndex, uchar ch)
{
    _ch *c = findCh(qwtIndex, ch);
    if (!c || scaleY >= scaleTableY.size())
        return;
    // Three rows per decade: 0.000001-0.000005 take 6 decimals, ..., 0.1-0.5 take 1.
    c->precision = scaleY >= 1 && scaleY <= 18 ? uchar(6 - (scaleY - 1) / 3) : 0;
}

int QwtTAV::getPrecision() const
{
    const _ch *c = mainChannel();
    return c ? c->precision : 0;
}
