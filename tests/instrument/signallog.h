/*
 * Turns the signals of one image into a list of texts, so that a test can compare what was
 * emitted, and in what order, with an expected list. The constructor makes all the connections,
 * each of which appends one entry, and take empties the list between steps.
 */
#ifndef SIGNALLOG_H
#define SIGNALLOG_H

#include "optionstav8.h"

#include <QObject>
#include <QStringList>

// Records the names of an image's signals in the order they are emitted.
class SignalLog : public QObject
{
public:
    QStringList names;

    explicit SignalLog(optionsTAV8 *o)
    {
        // Passing this as the context ends the connection when the log is destroyed, so the image
        // may outlive it.
        connect(o, &optionsTAV8::onDevChange, this, [this] { names << "onDevChange"; });
        connect(o, &optionsTAV8::onRefChange, this, [this] { names << "onRefChange"; });
        connect(o, &optionsTAV8::onRefShiftChange, this, [this] { names << "onRefShiftChange"; });
        // The channel becomes part of the entry: channel 3 is recorded as "onChChange(3)", so a
        // signal for the wrong channel fails the comparison.
        connect(o, &optionsTAV8::onChChange, this,
                [this](uchar ch) { names << QStringLiteral("onChChange(%1)").arg(ch); });
        connect(o, &optionsTAV8::onIdentChange, this, [this] { names << "onIdentChange"; });
        connect(o, &optionsTAV8::onIdentApply, this, [this] { names << "onIdentApply"; });
        connect(o, &optionsTAV8::onSNApply, this, [this] { names << "onSNApply"; });
        connect(o, &optionsTAV8::onDevApply, this, [this] { names << "onDevApply"; });
        connect(o, &optionsTAV8::onChApply, this,
                [this](uchar ch) { names << QStringLiteral("onChApply(%1)").arg(ch); });
        connect(o, &optionsTAV8::onRefApply, this, [this] { names << "onRefApply"; });
        connect(o, &optionsTAV8::onRefShiftApply, this, [this] { names << "onRefShiftApply"; });
        connect(o, &optionsTAV8::onRecData, this, [this] { names << "onRecData"; });
    }

    // Names recorded so far, then forgotten.
    QStringList take()
    {
        QStringList out = names;
        names.clear();
        return out;
    }
};

#endif // SIGNALLOG_H
