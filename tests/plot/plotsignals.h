/*
 * Turns the signals of a plot into lines of text so that a test can check what was emitted and in
 * which order. The constructor connects the signals to lambdas, which append to one shared log,
 * mostly through add(). A test then reads the log whole or filters it with of(). Recording starts
 * at construction, so signals emitted earlier are absent.
 */
#ifndef PLOTSIGNALS_H
#define PLOTSIGNALS_H

#include "qwttav.h"

#include <QObject>
#include <QStringList>

// Records every signal of a plot in emission order as "name(arg,arg,...)", so that tests can
// compare whole sequences or the entries of one signal.
class PlotSignals : public QObject
{
public:
    // The plot becomes the parent and deletes the recorder with itself if it still exists then.
    explicit PlotSignals(QwtTAV *plot) : QObject(plot)
    {
        // Builds a slot for signals carrying a number and a uchar. Only the name pointer is
        // captured, so it must outlive the connection, as the string literals passed here do.
        auto two = [this](const char *name) {
            return [this, name](int q, uchar c) { add(name, {q, c}); };
        };
        auto one = [this](const char *name) { return [this, name](int q) { add(name, {q}); }; };
        connect(plot, &QwtTAV::onChScaleXChange, this, [this](int q, uchar c, uchar s) {
            add("onChScaleXChange", {q, c, s});
        });
        connect(plot, &QwtTAV::onChScaleYChange, this, [this](int q, uchar c, uchar s) {
            add("onChScaleYChange", {q, c, s});
        });
        // Bypasses add(), which takes only integers. The colour is logged by name, giving for
        // example onChColorChange(0,2,#ff0000).
        connect(plot, &QwtTAV::onChColorChange, this, [this](int q, uchar c, const QColor &col) {
            log << QStringLiteral("onChColorChange(%1,%2,%3)").arg(q).arg(c).arg(col.name());
        });
        connect(plot, &QwtTAV::onChShowChange, this, [this](int q, uchar c, bool s) {
            add("onChShowChange", {q, c, int(s)});
        });
        connect(plot, &QwtTAV::onChMainChange, this, two("onChMainChange"));
        connect(plot, &QwtTAV::onChModeXChange, this, [this](int q, uchar c, QwtTAV::TmcModeX m) {
            add("onChModeXChange", {q, c, m});
        });
        connect(plot, &QwtTAV::onChModeChange, this, [this](int q, uchar c, QwtTAV::TmcMode m) {
            add("onChModeChange", {q, c, m});
        });
        connect(plot, &QwtTAV::onModeTrackChange, this,
                [this](int q, uchar c, QwtTAV::TmcTrackingMode m) {
                    add("onModeTrackChange", {q, c, m});
                });
        connect(plot, &QwtTAV::onMeasShowChange, this, [this](int q, bool s) {
            add("onMeasShowChange", {q, int(s)});
        });
        connect(plot, &QwtTAV::onAverShowChange, this, [this](int q, bool s) {
            add("onAverShowChange", {q, int(s)});
        });
        connect(plot, &QwtTAV::onAddPoint, this, two("onAddPoint"));
        connect(plot, &QwtTAV::onAddCh, this, two("onAddCh"));
        connect(plot, &QwtTAV::onChange, this, one("onChange"));
        connect(plot, &QwtTAV::onDevChange, this, one("onDevChange"));
        connect(plot, &QwtTAV::onPointTrackOff, this, two("onPointTrackOff"));
        connect(plot, &QwtTAV::onErrorAddPoint, this, two("onErrorAddPoint"));
    }

    // Entries of the named signals only, in order.
    QStringList of(const QStringList &names) const
    {
        QStringList out;
        // Compares the whole text before the bracket, so asking for onAddPoint does not also
        // return onErrorAddPoint entries.
        for (const QString &entry : log) {
            if (names.contains(entry.section(QLatin1Char('('), 0, 0)))
                out << entry;
        }
        return out;
    }
    QStringList of(const QString &name) const { return of(QStringList{name}); }

    QStringList log;

private:
    void add(const char *name, std::initializer_list<int> args)
    {
        QStringList parts;
        for (int a : args)
            parts << QString::number(a);
        // Both places are filled in one call: onAddPoint with 0 and 2 becomes "onAddPoint(0,2)".
        log << QStringLiteral("%1(%2)").arg(QLatin1String(name), parts.join(QLatin1Char(',')));
    }
};

#endif // PLOTSIGNALS_H
