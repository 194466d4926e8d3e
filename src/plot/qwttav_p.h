#ifndef QWTTAV_P_H
#define QWTTAV_P_H

// Constants and helpers shared by the files that make up QwtTAV; not part of its interface.

#include "tavseries.h"

#include <QtGlobal>

namespace qwttav {

constexpr uchar kNoChannel = 255; // channel argument meaning "the instrument's main channel"
constexpr int kAverWindow = 10;   // points of the moving average
// The running sum is recomputed from its window this often, so that rounding cannot build up
// over the millions of points of a long run.
constexpr int kSumResyncPoints = 1024;

// Moving average of the last (up to) kAverWindow entries of v, right after x was appended to
// v; sum is the running sum that belongs to v.
inline double movingAverage(const tavSeries<double> &v, double &sum, double x)
{
    const int n = v.size();
    sum += x;
    if (n < kAverWindow)
        return sum / n;
    if (n > kAverWindow)
        sum -= v.at(n - kAverWindow - 1);
    if (n % kSumResyncPoints == 0) {
        sum = 0.0;
        for (int i = n - kAverWindow; i < n; ++i)
            sum += v.at(i);
    }
    return sum / double(kAverWindow);
}

} // namespace qwttav

#endif // QWTTAV_P_H
