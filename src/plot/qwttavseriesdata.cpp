/*
 * Hands Qwt a curve's points by index from two shared series, so entries appended to them appear
 * without a copy.
 */
#include "qwttavseriesdata.h"

QwtTAVSeriesData::QwtTAVSeriesData(const tavSeries<double> &x, const tavSeries<double> &y)
    : xs(x), ys(y)
{
}

size_t QwtTAVSeriesData::size() const
{
    // The shorter series decides: 5 times with 4 values make 4 points, so no point lacks its
    // partner.
    return size_t(qMin(xs.size(), ys.size()));
}

QPointF QwtTAVSeriesData::sample(size_t i) const
{
    return QPointF(xs.at(int(i)), ys.at(int(i)));
}

QRectF QwtTAVSeriesData::boundingRect() const
{
    if (size() == 0)
        return QRectF(1.0, 1.0, -2.0, -2.0); // Qwt's "no rectangle"
    return QRectF(xs.minimum(), ys.minimum(), xs.maximum() - xs.minimum(),
                  ys.maximum() - ys.minimum());
}

bool QwtTAVSeriesData::reads(const tavSeries<double> &x, const tavSeries<double> &y) const
{
    return xs.id() == x.id() && ys.id() == y.id();
}
