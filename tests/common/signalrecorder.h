#ifndef SIGNALRECORDER_H
#define SIGNALRECORDER_H

#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QVector>

// Records every signal an object declares (those of QObject itself aside) in the order they are
// emitted, as "name(arg,arg)" or "name" for a signal without arguments. Numbers, enumerations
// and booleans (0 or 1) are written as numbers, strings as they are and colours by their name;
// arguments of other types are left out. It finds the signals through the meta-object, so a
// class's new signals are recorded without changing the recorder.
class signalRecorder : public QObject
{
public:
    explicit signalRecorder(QObject *source);

    QStringList log;

    // Entries of the named signals only, in order.
    QStringList of(const QStringList &names) const;
    QStringList of(const QString &name) const { return of(QStringList{name}); }
    // Entries recorded so far, then forgotten.
    QStringList take();

    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    void record(const QMetaMethod &signal, void **args);

    QVector<QMetaMethod> watched;
};

#endif // SIGNALRECORDER_H
