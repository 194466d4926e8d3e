#ifndef MEASTESTDATA_H
#define MEASTESTDATA_H

#include "meassource.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QVector>

// Small builders shared by the measurement table tests.
namespace meastest {

inline measChannel channel(const QString &dim, const QVector<double> &times,
                           const QVector<double> &values, bool error = false)
{
    measChannel c;
    c.dim = dim;
    c.times = times;
    c.values = values;
    c.error = error;
    return c;
}

inline QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeAll(const QString &fileName, const QByteArray &bytes)
{
    QFile f(fileName);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Lines of a file without their CR LF; an unterminated last line comes last as it is.
inline QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> out = bytes.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QByteArray &l : out) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    return out;
}

} // namespace meastest

Q_DECLARE_METATYPE(measChannel)
Q_DECLARE_METATYPE(QVector<measChannel>)

#endif // MEASTESTDATA_H
