#ifndef QWTMEASSOURCE_H
#define QWTMEASSOURCE_H

#include "meassource.h"
#include "qwttav.h"

// One instrument's plot record read as a measurement table source: its channels' raw values,
// times, units and error flags. It refers to the record in place, so it lives only while the
// plot's records stay as they are (one export, one recorded row).
class qwtMeasSource : public measSource
{
public:
    // A negative qwtIndex means the plot's main instrument; a missing one has no channels.
    qwtMeasSource(const QwtTAV *qwt, int qwtIndex);

    int chCount() const override;
    QDateTime startDateTime() const override;
    QString chDim(int ch) const override;
    int pointCount(int ch) const override;
    double time(int ch, int i) const override;
    double value(int ch, int i) const override;
    bool error(int ch) const override;

private:
    const QwtTAV::_ch &channel(int ch) const { return dev->channels.at(ch); }

    const QwtTAV::_dev *dev;
    QDateTime start;
};

#endif // QWTMEASSOURCE_H
