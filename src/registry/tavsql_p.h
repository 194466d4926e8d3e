#ifndef TAVSQL_P_H
#define TAVSQL_P_H

#include "tavsql.h"

class QSqlQuery;

namespace tavSqlRows {

// A found snapshot from a row of device_snapshot_id, device_snapshot_datetime,
// device_snapshot_factory, device_snapshot_info, device_type, device_number, device_name.
tavSql::tavSqlItem snapshotItem(const QSqlQuery &row);

} // namespace tavSqlRows

#endif // TAVSQL_P_H
