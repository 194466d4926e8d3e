#ifndef MEASSOURCE_H
#define MEASSOURCE_H

#include <QDateTime>
#include <QString>
#include <QVector>

// The readings of one instrument as the measurement table takes them: per channel the stored
// values with their times (seconds since the start, in the order they were added), the unit
// and whether the newest reading was rejected. The main window wraps the instrument's plot
// record in one of these for the export and for every recorded row.
class measSource
{
public:
    virtual ~measSource() = default;

    virtual int chCount() const = 0;
    // The moment the times count from.
    virtual QDateTime startDateTime() const = 0;
    virtual QString chDim(int ch) const = 0;
    virtual int pointCount(int ch) const = 0;
    virtual double time(int ch, int i) const = 0;
    virtual double value(int ch, int i) const = 0;
    // The channel's newest reading was rejected: it has no valid value now.
    virtual bool error(int ch) const = 0;
};

// One channel held in plain vectors.
struct measChannel
{
    QString dim;
    QVector<double> times;
    QVector<double> values;
    bool error = false;
};

// A source over plain vectors, for tables that do not come from the plot.
class measVectorSource : public measSource
{
public:
    QDateTime start;
    QVector<measChannel> channels;

    int chCount() const override { return channels.size(); }
    QDateTime startDateTime() const override { return start; }
    QString chDim(int ch) const override { return channels.at(ch).dim; }
    int pointCount(int ch) const override { return channels.at(ch).values.size(); }
    double time(int ch, int i) const override { return channels.at(ch).times.at(i); }
    double value(int ch, int i) const override { return channels.at(ch).values.at(i); }
    bool error(int ch) const override { return channels.at(ch).error; }
};

#endif // MEASSOURCE_H
