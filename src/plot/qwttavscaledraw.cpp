/*
 * Turns seconds and values into the texts of the axes and the tracker. Relative times go through
 * signedClock() and clock(), absolute ones through moment() and a date format, and both use
 * split() for the milliseconds. The step passed along decides which fields appear, so labels grow
 * finer as the axis does. The X axis draws its labels in one pass that remembers where the last
 * one ended.
 */
#include "qwttavscaledraw.h"

#include "qwttav.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr double kLabelGapPixels = 6.0; // least room between two time labels

// v split into whole seconds (toward zero) and the milliseconds below them.
struct Split
{
    qint64 seconds;
    int msecs;
};

Split split(double v)
{
    const double whole = std::trunc(v);
    // The small addition offsets binary rounding: 1.001 leaves a little under 1 ms, which would
    // otherwise floor to 0. The bound keeps a fraction just below one second at 999. Callers pass
    // non-negative values.
    const int ms = qBound(0, int(std::floor((v - whole) * 1000.0 + 1e-6)), 999);
    return Split{qint64(whole), ms};
}

QString clock(qint64 secondsOfDay, int msecs, double step)
{
    const qint64 h = secondsOfDay / 3600;
    const qint64 m = (secondsOfDay / 60) % 60;
    const qint64 s = secondsOfDay % 60;
    QString text =
        QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    // For 3723 seconds a step of 60 gives 01:02 and a step of 30 gives 01:02:03.
    if (step < 60.0)
        text += QStringLiteral(":%1").arg(s, 2, 10, QLatin1Char('0'));
    if (step < 1.0)
        text += QStringLiteral(":%1").arg(msecs, 3, 10, QLatin1Char('0'));
    return text;
}

QString signedClock(double v, double step, bool withDay, qint64 dayBase)
{
    const bool negative = v < 0.0;
    const Split t = split(std::fabs(v));
    QString text = clock(t.seconds % kSecondsPerDay, t.msecs, step);
    if (withDay) {
        // With a base of 1 the days are numbered from 01, with 0 they count full days passed:
        // 90061 seconds start with 02 in relative() and 01 in span().
        const qint64 day = t.seconds / kSecondsPerDay + dayBase;
        text = QStringLiteral("%1 ").arg(day, 2, 10, QLatin1Char('0')) + text;
    }
    return negative ? QStringLiteral("-") + text : text;
}

} // namespace

namespace tavTimeText {

QString relative(double v, double step, bool withDay)
{
    return signedClock(v, step, withDay, 1);
}

QString span(double v, double step)
{
    return signedClock(v, step, std::fabs(v) >= double(kSecondsPerDay), 0);
}

QDateTime moment(const QDateTime &start, double v)
{
    const Split t = split(std::fabs(v));
    const qint64 ms = t.seconds * 1000 + t.msecs;
    return start.addMSecs(v < 0.0 ? -ms : ms);
}

bool needsDate(const QDateTime &t, const QDateTime &now)
{
    return t.date().daysTo(now.date()) > 0 || t.date().day() != now.date().day();
}

QString absolute(const QDateTime &start, double v, double step, bool withDate)
{
    QString format = QStringLiteral("hh:mm");
    if (step < 60.0)
        format += QStringLiteral(":ss");
    if (step < 1.0)
        format += QStringLiteral(":zzz");
    if (withDate)
        format = QStringLiteral("dd.MM.yy ") + format;
    return moment(start, v).toString(format);
}

bool pastFirstDay(double v)
{
    return v > double(kSecondsPerDay);
}

QString relativeAt(double v, double step)
{
    return relative(v, step, pastFirstDay(v));
}

QString absoluteAt(const QDateTime &start, double v, double step)
{
    // The date depends on today's date, so the same moment can gain one after midnight.
    return absolute(start, v, step, needsDate(moment(start, v), QDateTime::currentDateTime()));
}

} // namespace tavTimeText

QwtTAVScaleYDraw::QwtTAVScaleYDraw(const QwtTAV *plot) : plot(plot) {}

QwtText QwtTAVScaleYDraw::label(double v) const
{
    return QwtText(QString::number(v, 'f', plot->getPrecision()));
}

void QwtTAVScaleXDraw::draw(QPainter *painter, const QPalette &palette) const
{
    // Reset for each pass, or the last label of the previous drawing would suppress the first ones
    // of this one.
    anyLabel = false;
    QwtScaleDraw::draw(painter, palette);
}

void QwtTAVScaleXDraw::drawLabel(QPainter *painter, double value) const
{
    const QRectF r = boundingLabelRect(painter->font(), value);
    if (r.isEmpty())
        return;
    // Labels come in ascending order; one that would touch the last drawn is left out.
    if (anyLabel && r.left() < lastLabelEnd + kLabelGapPixels)
        return;
    QwtScaleDraw::drawLabel(painter, value);
    // Stored only for a drawn label, so a skipped one takes no room. After an end at 100, a label
    // starting at 105 is skipped and one at 106 is drawn.
    lastLabelEnd = r.right();
    anyLabel = true;
}

QwtText QwtTAVScaleXDrawMode0::label(double v) const
{
    // Six significant digits, so 1234567 seconds read 1.23457e+06.
    return QwtText(QString::number(v, 'g', 6));
}

QwtText QwtTAVScaleXDrawMode1::label(double v) const
{
    return QwtText(tavTimeText::relativeAt(v, plot->axisStepSize(QwtPlot::xBottom)));
}

QwtText QwtTAVScaleXDrawMode2::label(double v) const
{
    return QwtText(tavTimeText::absoluteAt(plot->getStartDateTime(-1), v,
                                           plot->axisStepSize(QwtPlot::xBottom)));
}
