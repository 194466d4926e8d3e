#ifndef QWTTAVSCALEDRAW_H
#define QWTTAVSCALEDRAW_H

#include <QDateTime>
#include <QString>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

class QwtTAV;

// Texts of a time-axis position, shared by the axis labels, the tracker and the measuring
// frames. step is the current tick step of the time axis in seconds: ":ss" is shown below 60 s
// and ":zzz" below 1 s.
namespace tavTimeText {

// Elapsed time v (seconds) as a clock. With withDay the text starts with the day, counted
// from 01 for the first 24 hours, so "02 01:00" is 25 hours in and the count goes on past 31.
QString relative(double v, double step, bool withDay);

// A span of v seconds as a clock; whole days are counted in front only for a span of a day
// or more, so a span of minutes never shows a day field.
QString span(double v, double step);

// start + v seconds as local clock time; withDate puts "dd.MM.yy " in front.
QString absolute(const QDateTime &start, double v, double step, bool withDate);

// The moment start + v seconds.
QDateTime moment(const QDateTime &start, double v);

// A moment needs its date unless it lies on today's date.
bool needsDate(const QDateTime &t, const QDateTime &now);

// An elapsed time shows its day once it is past the first day.
bool pastFirstDay(double v);

// The text of one time-axis position, as the axis labels and the tracker show it: elapsed
// time with its day once past the first day, or clock time with the date unless it is today.
QString relativeAt(double v, double step);
QString absoluteAt(const QDateTime &start, double v, double step);

} // namespace tavTimeText

// Value axis: the main channel's decimals.
class QwtTAVScaleYDraw : public QwtScaleDraw
{
public:
    explicit QwtTAVScaleYDraw(const QwtTAV *plot);
    QwtText label(double v) const override;

private:
    const QwtTAV *plot;
};

// Time axis: every tick of the step is drawn, but a label only where it clears the one drawn
// before it, so long clock texts at a short step never run into each other.
class QwtTAVScaleXDraw : public QwtScaleDraw
{
public:
    explicit QwtTAVScaleXDraw(const QwtTAV *plot = nullptr) : plot(plot) {}
    void draw(QPainter *painter, const QPalette &palette) const override;

protected:
    void drawLabel(QPainter *painter, double value) const override;

    const QwtTAV *plot; // whose step and start the clock labels follow; none for seconds

private:
    mutable double lastLabelEnd = 0.0; // right edge of the last label drawn in this pass
    mutable bool anyLabel = false;
};

// Time axis in seconds since the instrument's start.
class QwtTAVScaleXDrawMode0 : public QwtTAVScaleXDraw
{
public:
    QwtText label(double v) const override;
};

// Time axis as elapsed clock time.
class QwtTAVScaleXDrawMode1 : public QwtTAVScaleXDraw
{
public:
    explicit QwtTAVScaleXDrawMode1(const QwtTAV *plot) : QwtTAVScaleXDraw(plot) {}
    QwtText label(double v) const override;
};

// Time axis as the local date and time counted from the main instrument's start.
class QwtTAVScaleXDrawMode2 : public QwtTAVScaleXDraw
{
public:
    explicit QwtTAVScaleXDrawMode2(const QwtTAV *plot) : QwtTAVScaleXDraw(plot) {}
    QwtText label(double v) const override;
};

#endif // QWTTAVSCALEDRAW_H
