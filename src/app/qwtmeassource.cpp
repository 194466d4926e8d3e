/*
 * Answers from the plot record looked up once in the constructor.
 */
#include "qwtmeassource.h"

qwtMeasSource::qwtMeasSource(const QwtTAV *qwt, int qwtIndex)
    : dev(qwt->getDev(qwtIndex)), start(qwt->getStartDateTime(qwtIndex))
{
}

int qwtMeasSource::chCount() const
{
    // The one place that tests dev for null: the count is then 0, and callers must keep ch below
    // it, since channel() dereferences dev untested.
    return dev ? dev->channels.size() : 0;
}

QDateTime qwtMeasSource::startDateTime() const
{
    return start;
}

QString qwtMeasSource::chDim(int ch) const
{
    return channel(ch).dim;
}

int qwtMeasSource::pointCount(int ch) const
{
    return channel(ch).values.size();
}

double qwtMeasSource::time(int ch, int i) const
{
    return channel(ch).times.at(i);
}

double qwtMeasSource::value(int ch, int i) const
{
    return channel(ch).values.at(i);
}

bool qwtMeasSource::error(int ch) const
{
    return channel(ch).error;
}
