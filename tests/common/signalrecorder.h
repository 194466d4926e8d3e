#ifndef SIGNALRECORDER_H
#define SIGNALRECORDER_H

#include <QHash>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

// Records every signal an object declares (those of QObject itself aside) in the order they are
// emitted, as "name(arg,arg)" or "name" for a signal without arguments. Numbers, enumerations
// and booleans (0 or 1) are written as numbers, strings as they are and colours by their name;
// other types are written only where a test has set a format for them, else left out. It finds
// the signals through the meta-object, so a class's new signals are recorded without changing
// the recorder.
class signalRecorder : public QObject
{
public:
    explicit signalRecorder(QObject *source);

    // One emission: the overload, its text in the log and all of its arguments.
    struct entry
    {
        QMetaMethod signal;
        QString text;
        QVariantList arguments;
    };

    QStringList log;
    // The same emissions as the log, with their values; take() forgets both.
    QVector<entry> entries;

    // Entries of the named signals only, in order.
    QStringList of(const QStringList &names) const;
    QStringList of(const QString &name) const { return of(QStringList{name}); }
    // The arguments of each emission of one overload, named by its signature, in order.
    QList<QVariantList> argumentsOf(const QByteArray &signature) const;
    // Index of the first entry from `from` on that starts with text (a whole entry matches
    // itself), or -1.
    int indexOf(const QString &text, int from = 0) const;
    // Waits until such an entry has been recorded.
    bool waitFor(const QString &text, int timeoutMs = 20000, int from = 0) const;
    // Entries recorded so far, then forgotten.
    QStringList take();

    // How every recorder of the process writes arguments of one type, named as signals spell
    // it. keep gives the value kept in entries instead of a copy: a pointer's target, say,
    // which is valid during the emission only.
    template <typename T>
    static void setFormat(const QByteArray &typeName, std::function<QString(const T &)> text,
                          std::function<QVariant(const T &)> keep = {})
    {
        argumentFormat format;
        format.text = [text](const void *v) { return text(*static_cast<const T *>(v)); };
        if (keep)
            format.keep = [keep](const void *v) { return keep(*static_cast<const T *>(v)); };
        addFormat(typeName, format);
    }

    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    struct argumentFormat
    {
        std::function<QString(const void *)> text;
        std::function<QVariant(const void *)> keep;
    };

    // The formats set, by the type's normalized name.
    static QHash<QByteArray, argumentFormat> &formats();
    static void addFormat(const QByteArray &typeName, const argumentFormat &format);
    void record(const QMetaMethod &signal, void **args);

    QVector<QMetaMethod> watched;
};

#endif // SIGNALRECORDER_H
