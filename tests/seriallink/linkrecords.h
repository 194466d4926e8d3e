#ifndef LINKRECORDS_H
#define LINKRECORDS_H

// What the link manager tests share: a read request as the window makes it, and how their
// signal records show replies.

#include "signalrecorder.h"
#include "tavserialportqueryitem.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

inline tavSerialPortQueryItem readOf(uchar address, ushort size, tavQueryMode mode = tavQueryNormal)
{
    return shownBlockRead(address, size, mode);
}

// A reply by pointer ("*buf") apart from its copy ("buf"); the record keeps the bytes the
// pointer showed, since it is valid only while the signal runs.
inline void recordReplies()
{
    signalRecorder::setFormat<QByteArray *>(
        "QByteArray*",
        [](QByteArray *const &b) { return QStringLiteral("*buf=%1").arg(b->size()); },
        [](QByteArray *const &b) { return QVariant(*b); });
    signalRecorder::setFormat<QByteArray>(
        "QByteArray", [](const QByteArray &b) { return QStringLiteral("buf=%1").arg(b.size()); });
}

#endif // LINKRECORDS_H
