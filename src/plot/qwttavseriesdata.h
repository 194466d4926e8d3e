#ifndef QWTTAVSERIESDATA_H
#define QWTTAVSERIESDATA_H

#include "tavseries.h"

#include <qwt_series_data.h>

// The points of one curve, read straight from a channel's own series (x from one, y from the
// other): a new point is on the curve without copying anything, and the bounding rectangle
// comes from the bounds the series keep as they grow.
class QwtTAVSeriesData final : public QwtSeriesData<QPointF>
{
public:
    QwtTAVSeriesData(const tavSeries<double> &x, const tavSeries<double> &y);

    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;

    const tavSeries<double> &xSeries() const { return xs; }
    const tavSeries<double> &ySeries() const { return ys; }
    // Whether this object reads exactly these two series.
    bool reads(const tavSeries<double> &x, const tavSeries<double> &y) const;

private:
    tavSeries<double> xs;
    tavSeries<double> ys;
};

#endif // QWTTAVSERIESDATA_H
