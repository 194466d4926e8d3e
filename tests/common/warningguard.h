#ifndef WARNINGGUARD_H
#define WARNINGGUARD_H

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt warnings emitted while it lives, so a test can fail on the ones that show a
// broken form, stylesheet or resource (Qt reports those only as warnings).
class WarningGuard
{
public:
    WarningGuard() : previous(qInstallMessageHandler(&WarningGuard::handler)) { active() = this; }
    ~WarningGuard()
    {
        qInstallMessageHandler(previous);
        active() = nullptr;
    }
    WarningGuard(const WarningGuard &) = delete;
    WarningGuard &operator=(const WarningGuard &) = delete;

    QStringList messages() const
    {
        QMutexLocker lock(&mutex);
        return seen;
    }

    // Warnings that name one of the given fragments (case-insensitive).
    QStringList matching(const QStringList &fragments) const
    {
        QStringList hits;
        for (const QString &m : messages()) {
            for (const QString &f : fragments) {
                if (m.contains(f, Qt::CaseInsensitive)) {
                    hits << m;
                    break;
                }
            }
        }
        return hits;
    }

    // What Qt says about a stylesheet it cannot use, a by-name slot without its signal, or a
    // resource or picture that did not load.
    static QStringList brokenUiFragments()
    {
        return {QStringLiteral("Could not parse"),
                QStringLiteral("Unknown property"),
                QStringLiteral("connectSlotsByName"),
                QStringLiteral("No matching signal"),
                QStringLiteral("Cannot open"),
                QStringLiteral("Cannot read"),
                QStringLiteral("libpng"),
                QStringLiteral("QPixmap::scaled"),
                QStringLiteral("QImage::")};
    }

private:
    static WarningGuard *&active()
    {
        static WarningGuard *guard = nullptr;
        return guard;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        WarningGuard *guard = active();
        if (guard && type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&guard->mutex);
            guard->seen << msg;
        }
        if (guard && guard->previous)
            guard->previous(type, context, msg);
    }

    QtMessageHandler previous;
    mutable QMutex mutex;
    QStringList seen;
};

#endif // WARNINGGUARD_H
