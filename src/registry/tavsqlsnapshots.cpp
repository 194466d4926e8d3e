// The queries of the configuration box: the current snapshot, the search over every device,
// loading a snapshot and deleting snapshots and devices.

#include "tavsql.h"
#include "tavsql_p.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// The text ends inside the WHERE clause with a trailing space, so a caller narrows the result by
// appending another AND condition. The columns stand in the order given for
// tavSqlRows::snapshotItem, so a change here has to be matched there.
const char kSnapshotColumns[] =
    " SELECT  device_snapshot.device_snapshot_id,  device_snapshot.device_snapshot_datetime,  "
    "device_snapshot.device_snapshot_factory, device_snapshot.device_snapshot_info, "
    "device.device_type,  device.device_number,  device.device_name  FROM device, "
    "device_snapshot  WHERE  device.device_id=device_snapshot.device_id ";

} // namespace

// An id below 1, a closed database, a failed query and an unknown id all give a default-built
// item. A snapshot whose device row is missing also counts as not found, because the query joins
// the two tables.
tavSql::tavSqlItem tavSql::getSnapShotItem(int snapshotId)
{
    if (snapshotId < 1 || !db.isOpen())
        return {};
    QSqlQuery query(db);
    if (!query.prepare(
            QLatin1String(kSnapshotColumns) +
            QStringLiteral("AND device_snapshot.device_snapshot_id=:device_snapshot_id ")))
        return {};
    query.bindValue(QStringLiteral(":device_snapshot_id"), snapshotId);
    if (!query.exec() || !query.next())
        return {};
    return tavSqlRows::snapshotItem(query);
}

// An empty list can mean no match or a failed query. Ascending order puts rows with factory value
// 0 ahead of higher ones, and within one value the newest snapshot comes first.
QVector<tavSql::tavSqlItem> tavSql::searchSnapShot(const QString &text)
{
    QVector<tavSqlItem> items;
    if (!db.isOpen())
        return items;
    QSqlQuery query(db);
    // The digits of a serial number match whatever leading zeros they are typed with.
    if (!query.prepare(
            QStringLiteral(" SELECT  device_snapshot.device_snapshot_id, "
                           "device_snapshot.device_snapshot_datetime, "
                           "device_snapshot.device_snapshot_factory, "
                           "device_snapshot.device_snapshot_info, device.device_type,  "
                           "device.device_number,  device.device_name  FROM device, "
                           "device_snapshot  WHERE  (device_snapshot.device_snapshot_info_search "
                           "LIKE :search_text OR device.device_name_search LIKE :search_text OR "
                           "device.device_number=:search) AND "
                           "device.device_id=device_snapshot.device_id ORDER BY "
                           "device_snapshot.device_snapshot_factory, "
                           "device_snapshot.device_snapshot_datetime DESC")))
        return items;
    query.bindValue(QStringLiteral(":search"), text);
    // The typed text may stand anywhere in the two search columns: "Abc" is bound as "%abc%". An
    // empty text becomes "%%", which matches any value but NULL.
    query.bindValue(QStringLiteral(":search_text"),
                    QStringLiteral("%") + text.toLower() + QStringLiteral("%"));
    if (!query.exec())
        return items;
    while (query.next())
        items.append(tavSqlRows::snapshotItem(query));
    return items;
}

// Fills out only after every check has passed, so on false the caller's structure is unchanged.
bool tavSql::getSnapShotData(int snapshotId, snapShotData *out)
{
    if (snapshotId < 1 || !db.isOpen() || !out)
        return false;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "SELECT device_snapshot.device_snapshot_info, device_snapshot.device_snapshot_data, "
            "device_snapshot.device_snapshot_refdata, device.device_id, device.device_type, "
            "device.device_number FROM device_snapshot, device WHERE "
            "device_snapshot.device_snapshot_id=:device_snapshot_id AND "
            "device.device_id=device_snapshot.device_id")))
        return false;
    query.bindValue(QStringLiteral(":device_snapshot_id"), snapshotId);
    // The size is checked before next() moves to the row; anything but exactly one row is a
    // failure.
    if (!query.exec() || querySize(&query) != 1 || !query.next())
        return false;
    const QByteArray info = query.value(0).toByteArray();
    // The info text ends at its first zero byte: "Pump" followed by two zero bytes gives end 4 and
    // the text "Pump". Without a zero byte end is -1 and all bytes are used.
    const int end = info.indexOf('\0');
    out->info = QString::fromUtf8(end < 0 ? info : info.left(end));
    out->data = query.value(1).toByteArray();
    out->refData = query.value(2).toByteArray();
    out->devId = query.value(3).toInt();
    out->devType = query.value(4).toUInt();
    out->devNumber = query.value(5).toUInt();
    return true;
}

// The condition on device_snapshot_factory keeps factory snapshots from being deleted. For one of
// those, as for an unknown id, no row goes, removed stays 0 and the result is false.
bool tavSql::rmSnapShot(int snapshotId)
{
    if (snapshotId < 1 || !db.isOpen())
        return false;
    int removed = 0;
    return execute(QStringLiteral("DELETE FROM device_snapshot WHERE "
                                  "device_snapshot_id=:device_snapshot_id AND "
                                  "device_snapshot_factory='0'"),
                   {{QStringLiteral(":device_snapshot_id"), snapshotId}}, &removed) &&
           removed == 1;
}

bool tavSql::rmDev(int devId)
{
    if (devId < 1 || !db.isOpen())
        return false;
    int removed = 0;
    if (!execute(QStringLiteral("DELETE FROM device WHERE device_id=:device_id"),
                 {{QStringLiteral(":device_id"), devId}}, &removed) ||
        removed != 1)
        return false;
    // Emitted only once a row is really gone, so receivers are not made to reload after a failed
    // or empty delete.
    emit onMeasDBChange();
    return true;
}

// Returns 0 for a failure as well as for a device without properties.
int tavSql::getDevPropertyCount(int devId)
{
    if (devId < 1 || !db.isOpen())
        return 0;
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("SELECT COUNT(*) FROM device_property WHERE device_id=:device_id")))
        return 0;
    query.bindValue(QStringLiteral(":device_id"), devId);
    // COUNT(*) yields one row even when nothing matches, so a false next() here means an error.
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}
