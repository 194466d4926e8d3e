#ifndef TST_TAVLIST_RIG_H
#define TST_TAVLIST_RIG_H

#include "tavlist.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

// A registry on a real serial link manager and a database of its own, recording every block the
// registry hands out for writing while the bytes are still valid.
struct tavListRig
{
    struct write
    {
        int devIndex;
        QByteArray bytes;
        uchar address;
        int mode;
    };

    tavListRig()
        : sql(std::make_unique<tavSql>(dir.path() + QStringLiteral("/tav8.db"), nullptr)),
          port(std::make_unique<TAVSerialPort>()),
          list(std::make_unique<tavList>(port.get(), sql.get()))
    {
        watch(list.get());
    }

    ~tavListRig()
    {
        list.reset();
        port.reset();
        sql.reset();
    }

    void watch(tavList *l)
    {
        QObject::connect(l, &tavList::sendDevData, l,
                         [this](int devIndex, QByteArray *buf, uchar address, tavQueryMode mode) {
                             writes.append({devIndex, *buf, address, int(mode)});
                         });
    }

    QVector<uchar> writeAddresses() const
    {
        QVector<uchar> out;
        for (const write &w : writes)
            out.append(w.address);
        return out;
    }

    QString dbPath() const { return dir.path() + QStringLiteral("/tav8.db"); }

    QTemporaryDir dir;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    QVector<write> writes;
};

// The encoders hand out arrays that the caller owns.
inline QByteArray take(QByteArray *bytes)
{
    const std::unique_ptr<QByteArray> owned(bytes);
    return owned ? *owned : QByteArray();
}

#endif // TST_TAVLIST_RIG_H
