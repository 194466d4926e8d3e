#ifndef MEASTABLE_H
#define MEASTABLE_H

#include <QChar>
#include <QDateTime>
#include <QStringList>
#include <QVector>

#include <cmath>

// A measurement table read from a file: the start, the unit of every value column and, per data
// row, its time and one value per column. The values are kept row by row, so the points can be
// given to the plot in the order the file holds them.
struct measTable
{
    QDateTime start;
    QChar separator;
    QStringList dims;       // unit of each value column, "Ом" given back as "Ω"
    QVector<double> times;  // seconds since the start, one per data row
    QVector<double> values; // row r, column c at r * chCount() + c; NaN where the row has none

    int rowCount() const { return times.size(); }
    int chCount() const { return dims.size(); }
    bool hasValue(int row, int ch) const { return !std::isnan(at(row, ch)); }
    // The value of a column in a row; NaN when the row has none.
    double value(int row, int ch) const { return at(row, ch); }
    // Points of one column: the rows that have a value for it.
    int pointCount(int ch) const
    {
        int n = 0;
        for (int r = 0; r < rowCount(); ++r)
            n += hasValue(r, ch) ? 1 : 0;
        return n;
    }

private:
    double at(int row, int ch) const { return values.at(row * chCount() + ch); }
};

#endif // MEASTABLE_H
