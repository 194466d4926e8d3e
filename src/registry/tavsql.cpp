#include "tavsql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initTemplateResource()
{
    Q_INIT_RESOURCE(tav8_registry_db);
}

namespace {

const char kTemplateResource[] = ":/resource/tav8.db";
const char kDbFileName[] = "/tav8.db";
const char kDriver[] = "QSQLITE";
const char kTemplateConnection[] = "tav8_template_check";
const char kDisplayDateFormat[] = "dddd dd.MM.yyyy HH:mm";
const char kBrokenSuffix[] = ".broken";

// Primary SQLite result codes that prove a file is not a usable database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

// SQLite keeps a transaction's state beside the database; it belongs to the file it was made for.
const char *const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// A null QString or QByteArray would be bound as NULL, which neither '=' nor LIKE ever matches;
// an empty value is stored as empty text or an empty blob instead.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QString::fromLatin1("")) : QVariant(text);
}

QVariant blobValue(const QByteArray &bytes)
{
    return bytes.isNull() ? QVariant(QByteArray("", 0)) : QVariant(bytes);
}

QVariant propertyValue(const QVariant &value)
{
    return value.type() == QVariant::String ? textValue(value.toString()) : value;
}

// The characteristic kind is the block's first byte read as a signed byte.
int featureType(const QByteArray &block)
{
    return static_cast<qint8>(block.at(0));
}

QString displayDate(const QVariant &stored)
{
    return QLocale::system().toString(stored.toDateTime(), QLatin1String(kDisplayDateFormat));
}

// ---- schema check against the template ----

struct SchemaObject
{
    QString type;
    QString name;
    QString table;
    QString sql;
};

struct TemplateSchema
{
    bool valid = false;
    int pageSize = 0;
    QVector<SchemaObject> objects;           // in creation order
    QMap<QString, QStringList> columns;      // table -> column names
    QMap<QString, QVector<QSqlRecord>> rows; // table -> its rows
};

enum class SchemaState { Complete, Missing, Conflict, Unreadable, Failed };

SchemaState stateOfError(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return (code == kSqliteCorrupt || code == kSqliteNotADb) ? SchemaState::Unreadable
                                                             : SchemaState::Failed;
}

bool readObjects(QSqlDatabase &database, QVector<SchemaObject> *objects, QSqlError *error)
{
    QSqlQuery query(database);
    if (!query.prepare(
            QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                           "WHERE name NOT LIKE 'sqlite^_%' ESCAPE '^' ORDER BY rowid")) ||
        !query.exec()) {
        *error = query.lastError();
        return false;
    }
    while (query.next())
        objects->append({query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toString(), query.value(3).toString()});
    return true;
}

bool readColumns(QSqlDatabase &database, const QString &table, QStringList *columns)
{
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral("SELECT name FROM pragma_table_info(:table)")))
        return false;
    query.bindValue(QStringLiteral(":table"), table);
    if (!query.exec())
        return false;
    while (query.next())
        columns->append(query.value(0).toString().toLower());
    return true;
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool readTemplate(QSqlDatabase &database, TemplateSchema *schema)
{
    QSqlError error;
    if (!readObjects(database, &schema->objects, &error) || schema->objects.isEmpty())
        return false;
    for (const SchemaObject &object : qAsConst(schema->objects)) {
        if (object.type != QLatin1String("table"))
            continue;
        QStringList columns;
        if (!readColumns(database, object.name, &columns))
            return false;
        schema->columns.insert(object.name, columns);
        // Table names come from the template itself, never from outside.
        QSqlQuery rows(database);
        if (!rows.prepare(QStringLiteral("SELECT * FROM ") + quotedName(object.name)) ||
            !rows.exec())
            return false;
        while (rows.next())
            schema->rows[object.name].append(rows.record());
    }
    QSqlQuery page(database);
    if (page.prepare(QStringLiteral("PRAGMA page_size")) && page.exec() && page.next())
        schema->pageSize = page.value(0).toInt();
    return true;
}

// The template is read from a private copy, since SQLite cannot open a resource.
TemplateSchema loadTemplate()
{
    TemplateSchema schema;
    QTemporaryDir dir;
    if (!dir.isValid())
        return schema;
    const QString copy = dir.filePath(QStringLiteral("template.db"));
    if (!QFile::copy(QLatin1String(kTemplateResource), copy))
        return schema;
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QLatin1String(kDriver), QLatin1String(kTemplateConnection));
        database.setDatabaseName(copy);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (database.open())
            schema.valid = readTemplate(database, &schema);
        database.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kTemplateConnection));
    return schema;
}

const SchemaObject *findObject(const QVector<SchemaObject> &objects, const QString &name)
{
    for (const SchemaObject &object : objects) {
        if (object.name.compare(name, Qt::CaseInsensitive) == 0)
            return &object;
    }
    return nullptr;
}

bool quickCheckPasses(QSqlDatabase &database, QSqlError *error)
{
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral("PRAGMA quick_check")) || !query.exec()) {
        *error = query.lastError();
        return false;
    }
    return query.next() && query.value(0).toString() == QLatin1String("ok") && !query.next();
}

// Compares the open database with the template: every object of the template must exist with
// the same kind on the same table, and every table must have at least the template's columns.
SchemaState checkSchema(QSqlDatabase &database, const TemplateSchema &schema,
                        QVector<SchemaObject> *present)
{
    QSqlError error;
    if (!quickCheckPasses(database, &error))
        return error.isValid() ? stateOfError(error) : SchemaState::Unreadable;
    if (!readObjects(database, present, &error))
        return stateOfError(error);
    bool missing = false;
    for (const SchemaObject &wanted : schema.objects) {
        const SchemaObject *found = findObject(*present, wanted.name);
        if (!found) {
            missing = true;
            continue;
        }
        if (found->type != wanted.type ||
            found->table.compare(wanted.table, Qt::CaseInsensitive) != 0)
            return SchemaState::Conflict;
        if (wanted.type != QLatin1String("table"))
            continue;
        QStringList columns;
        if (!readColumns(database, found->name, &columns))
            return SchemaState::Failed;
        for (const QString &column : schema.columns.value(wanted.name)) {
            if (!columns.contains(column.toLower()))
                return SchemaState::Conflict;
        }
    }
    return missing ? SchemaState::Missing : SchemaState::Complete;
}

bool copyTemplateRows(QSqlDatabase &database, const QString &table, const QVector<QSqlRecord> &rows)
{
    for (const QSqlRecord &row : rows) {
        QStringList names;
        QStringList holders;
        for (int i = 0; i < row.count(); ++i) {
            names.append(quotedName(row.fieldName(i)));
            holders.append(QStringLiteral(":v%1").arg(i));
        }
        QSqlQuery insert(database);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quotedName(table), names.join(QLatin1Char(',')),
                                     holders.join(QLatin1Char(',')))))
            return false;
        for (int i = 0; i < row.count(); ++i)
            insert.bindValue(holders.at(i), row.value(i));
        if (!insert.exec())
            return false;
    }
    return true;
}

// Adds the template's missing objects (and the rows of the tables it adds) in one transaction,
// leaving every existing table and row as it was.
bool createMissing(QSqlDatabase &database, const TemplateSchema &schema,
                   const QVector<SchemaObject> &present)
{
    if (present.isEmpty() && schema.pageSize > 0) {
        // Only takes effect on a database that holds nothing yet.
        QSqlQuery page(database);
        if (page.prepare(QStringLiteral("PRAGMA page_size = %1").arg(schema.pageSize)))
            page.exec();
    }
    if (!database.transaction())
        return false;
    bool ok = true;
    QStringList created;
    for (const SchemaObject &wanted : schema.objects) {
        if (findObject(present, wanted.name))
            continue;
        QSqlQuery create(database);
        ok = create.prepare(wanted.sql) && create.exec();
        if (!ok)
            break;
        if (wanted.type == QLatin1String("table"))
            created.append(wanted.name);
    }
    for (int i = 0; ok && i < created.size(); ++i)
        ok = copyTemplateRows(database, created.at(i), schema.rows.value(created.at(i)));
    if (ok && database.commit())
        return true;
    database.rollback();
    return false;
}

} // namespace

tavSql::tavSql(QObject *parent) : tavSql(defaultFileName(), parent) {}

tavSql::tavSql(const QString &fileName, QObject *parent) : QObject(parent)
{
    if (!fileName.isEmpty())
        openFile(fileName);
}

tavSql::~tavSql()
{
    if (db.isOpen()) {
        QSqlQuery vacuum(db);
        if (vacuum.prepare(QStringLiteral("VACUUM;")))
            vacuum.exec();
    }
    closeConnection();
}

QString tavSql::defaultFileName()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return dir.isEmpty() ? QString() : dir + QLatin1String(kDbFileName);
}

bool tavSql::prepareFile(const QString &fileName)
{
    initTemplateResource();
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    if (info.exists())
        return true;
    QDir().mkpath(info.absolutePath());
    // A resource is read-only, and so is its copy until the owner may write it.
    if (QFile::copy(QLatin1String(kTemplateResource), fileName))
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner);
    return QFileInfo::exists(fileName);
}

int tavSql::querySize(QSqlQuery *query)
{
    if (!query || !query->isActive() || !query->isSelect())
        return 0;
    const int position = query->at();
    int count = 0;
    if (query->last())
        count = query->at() + 1;
    if (position >= 0) {
        query->seek(position);
    } else if (position == QSql::AfterLastRow) {
        query->last();
        query->next();
    } else {
        query->seek(QSql::BeforeFirstRow);
    }
    return count;
}

void tavSql::openFile(const QString &fileName)
{
    prepareFile(fileName);
    if (!openConnection(fileName)) {
        closeConnection();
        // A file that SQLite cannot open at all is kept under another name.
        if (QFileInfo::exists(fileName) && moveAside(fileName) && prepareFile(fileName) &&
            openConnection(fileName))
            return;
        closeConnection();
        return;
    }
    const TemplateSchema schema = loadTemplate();
    if (!schema.valid)
        return;
    QVector<SchemaObject> present;
    SchemaState state = checkSchema(db, schema, &present);
    if (state == SchemaState::Missing)
        state = createMissing(db, schema, present) ? SchemaState::Complete : SchemaState::Conflict;
    if (state != SchemaState::Unreadable && state != SchemaState::Conflict)
        return;
    // The file cannot serve as this store: keep it aside for the user, start a fresh one.
    closeConnection();
    if (!moveAside(fileName) || !prepareFile(fileName) || !openConnection(fileName)) {
        closeConnection();
        return;
    }
    present.clear();
    if (checkSchema(db, schema, &present) != SchemaState::Complete)
        closeConnection();
}

bool tavSql::openConnection(const QString &fileName)
{
    db = QSqlDatabase::addDatabase(QLatin1String(kDriver));
    db.setDatabaseName(fileName);
    return db.open();
}

void tavSql::closeConnection()
{
    if (!db.isValid())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

bool tavSql::moveAside(const QString &fileName)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = fileName + QLatin1Char('.') + stamp + QLatin1String(kBrokenSuffix);
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = fileName + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) +
                 QLatin1String(kBrokenSuffix);
    QDir dir;
    if (!dir.rename(fileName, target))
        return false;
    for (const char *suffix : kCompanionSuffixes) {
        const QString companion = fileName + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            dir.rename(companion, target + QLatin1String(suffix));
    }
    m_brokenFileName = target;
    return true;
}

// ---- devices ----

int tavSql::addDev(uint type, uint number, const QString &name)
{
    if (!db.isOpen())
        return -1;
    const int found = findDev(type, number);
    if (found >= 0)
        return found;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            " INSERT INTO device (device_type, device_number, device_name, device_name_search) "
            "VALUES(:device_type, :device_number, :device_name, :device_name_search)")))
        return -1;
    query.bindValue(QStringLiteral(":device_type"), type);
    query.bindValue(QStringLiteral(":device_number"), number);
    query.bindValue(QStringLiteral(":device_name"), textValue(name));
    query.bindValue(QStringLiteral(":device_name_search"), textValue(name.toLower()));
    if (!query.exec())
        return -1;
    bool ok = false;
    const int id = query.lastInsertId().toInt(&ok);
    return ok ? id : -1;
}

bool tavSql::updRefData(int devId, const QByteArray *refData, uint type, uint number,
                        const QString &name)
{
    if (devId < 1 || !db.isOpen() || !refData)
        return false;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            " UPDATE device SET device_refdata=:device_refdata, device_type=:device_type, "
            "device_number=:device_number, device_name=:device_name, "
            "device_name_search=:device_name_search WHERE device_id=:device_id")))
        return false;
    query.bindValue(QStringLiteral(":device_refdata"), blobValue(*refData));
    query.bindValue(QStringLiteral(":device_type"), type);
    query.bindValue(QStringLiteral(":device_number"), number);
    query.bindValue(QStringLiteral(":device_name"), textValue(name));
    query.bindValue(QStringLiteral(":device_name_search"), textValue(name.toLower()));
    query.bindValue(QStringLiteral(":device_id"), devId);
    // An id without a row changes nothing, and that is no success.
    return query.exec() && query.numRowsAffected() > 0;
}

int tavSql::findDev(const QByteArray *refData, uint *type, uint *number)
{
    // Rows without reference data must never match, and neither may an empty key.
    if (!db.isOpen() || !refData || refData->isEmpty())
        return -1;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT device_id, device_type, device_number FROM device "
                                      "WHERE device_refdata=:device_refdata")))
        return -1;
    query.bindValue(QStringLiteral(":device_refdata"), *refData);
    if (!query.exec() || querySize(&query) != 1 || !query.next())
        return -1;
    if (type)
        *type = query.value(1).toUInt();
    if (number)
        *number = query.value(2).toUInt();
    return query.value(0).toInt();
}

int tavSql::findDev(uint type, uint number)
{
    if (!db.isOpen())
        return -1;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT device_id FROM device WHERE "
                                      "device_type=:device_type AND device_number=:device_number")))
        return -1;
    query.bindValue(QStringLiteral(":device_type"), type);
    query.bindValue(QStringLiteral(":device_number"), number);
    if (!query.exec() || querySize(&query) != 1 || !query.next())
        return -1;
    return query.value(0).toInt();
}

// ---- snapshots ----

int tavSql::getSnapShotCount(int devId)
{
    if (devId < 1 || !db.isOpen())
        return -1;
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("SELECT device_id FROM device_snapshot WHERE device_id=:device_id")))
        return -1;
    query.bindValue(QStringLiteral(":device_id"), devId);
    if (!query.exec())
        return -1;
    return querySize(&query);
}

QString tavSql::getSnapShotInfo(int snapshotId)
{
    if (!db.isOpen())
        return QString();
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT device_snapshot_info FROM device_snapshot "
                                      "WHERE device_snapshot_id=:device_snapshot_id")))
        return QString();
    query.bindValue(QStringLiteral(":device_snapshot_id"), snapshotId);
    if (!query.exec() || querySize(&query) != 1 || !query.next())
        return QString();
    return query.value(0).toString();
}

int tavSql::setSnapShot(int devId, const QByteArray *data, const QByteArray *refData,
                        const QString &info, int snapshotId)
{
    if (devId < 1 || !db.isOpen() || !data || !refData)
        return -1;
    {
        QSqlQuery device(db);
        if (!device.prepare(
                QStringLiteral("SELECT device_id FROM device WHERE device_id=:device_id")))
            return -1;
        device.bindValue(QStringLiteral(":device_id"), devId);
        if (!device.exec() || querySize(&device) != 1)
            return -1;
    }

    // A factory snapshot is never reused: it stays as the instrument was first read.
    QSqlQuery existing(db);
    bool prepared;
    if (snapshotId < 1) {
        prepared = existing.prepare(QStringLiteral(
            " SELECT device_snapshot_id, device_snapshot_data, device_snapshot_refdata, "
            "device_snapshot_info FROM device_snapshot WHERE "
            "device_snapshot_data=:device_snapshot_data AND "
            "device_snapshot_refdata=:device_snapshot_refdata AND device_id=:device_id AND "
            "device_snapshot_factory='0'"));
        existing.bindValue(QStringLiteral(":device_snapshot_data"), blobValue(*data));
        existing.bindValue(QStringLiteral(":device_snapshot_refdata"), blobValue(*refData));
    } else {
        prepared = existing.prepare(QStringLiteral(
            " SELECT device_snapshot_id, device_snapshot_data, device_snapshot_refdata, "
            "device_snapshot_info FROM device_snapshot WHERE "
            "device_snapshot_id=:device_snapshot_id AND device_id=:device_id AND "
            "device_snapshot_factory='0'"));
        existing.bindValue(QStringLiteral(":device_snapshot_id"), snapshotId);
    }
    existing.bindValue(QStringLiteral(":device_id"), devId);

    if (prepared && existing.exec() && querySize(&existing) == 1 && existing.next()) {
        const int found = existing.value(0).toInt();
        if (existing.value(3).toString() == info && existing.value(1).toByteArray() == *data &&
            existing.value(2).toByteArray() == *refData)
            return found;
        existing.finish();
        QSqlQuery update(db);
        if (!update.prepare(QStringLiteral(
                " UPDATE device_snapshot SET  device_snapshot_info=:device_snapshot_info, "
                "device_snapshot_info_search=:device_snapshot_info_search, "
                "device_snapshot_data=:device_snapshot_data, "
                "device_snapshot_refdata=:device_snapshot_refdata WHERE device_id=:device_id AND "
                "device_snapshot_id=:device_snapshot_id")))
            return -1;
        update.bindValue(QStringLiteral(":device_snapshot_info"), textValue(info));
        update.bindValue(QStringLiteral(":device_snapshot_info_search"), textValue(info.toLower()));
        update.bindValue(QStringLiteral(":device_snapshot_data"), blobValue(*data));
        update.bindValue(QStringLiteral(":device_snapshot_refdata"), blobValue(*refData));
        update.bindValue(QStringLiteral(":device_id"), devId);
        update.bindValue(QStringLiteral(":device_snapshot_id"), found);
        return update.exec() && update.numRowsAffected() > 0 ? found : -1;
    }
    existing.finish();

    // The first snapshot ever stored for an instrument is its factory configuration.
    const bool factory = getSnapShotCount(devId) < 1;
    QSqlQuery insert(db);
    const QString columns = QStringLiteral(
        " INSERT INTO device_snapshot ( device_id, device_snapshot_info, "
        "device_snapshot_info_search, device_snapshot_datetime, device_snapshot_data, "
        "device_snapshot_refdata%1 )VALUES(:device_id, :device_snapshot_info, "
        ":device_snapshot_info_search, :device_snapshot_datetime, :device_snapshot_data, "
        ":device_snapshot_refdata%2)");
    const QString statement =
        factory ? columns.arg(QStringLiteral(", device_snapshot_factory"), QStringLiteral(", 1"))
                : columns.arg(QString(), QString());
    if (!insert.prepare(statement))
        return -1;
    insert.bindValue(QStringLiteral(":device_id"), devId);
    insert.bindValue(QStringLiteral(":device_snapshot_info"), textValue(info));
    insert.bindValue(QStringLiteral(":device_snapshot_info_search"), textValue(info.toLower()));
    insert.bindValue(QStringLiteral(":device_snapshot_datetime"), QDateTime::currentDateTime());
    insert.bindValue(QStringLiteral(":device_snapshot_data"), blobValue(*data));
    insert.bindValue(QStringLiteral(":device_snapshot_refdata"), blobValue(*refData));
    if (!insert.exec())
        return -1;
    bool ok = false;
    const int id = insert.lastInsertId().toInt(&ok);
    return ok ? id : -1;
}

QVector<tavSql::tavSqlItem> tavSql::findSnapShot(const QByteArray *data, const QByteArray *refData,
                                                 int devId)
{
    QVector<tavSqlItem> items;
    if (!db.isOpen() || !data || !refData)
        return items;
    const QString select = QStringLiteral(
        " SELECT  device_snapshot.device_snapshot_id, device_snapshot.device_snapshot_datetime, "
        "device_snapshot.device_snapshot_factory, device_snapshot.device_snapshot_info, "
        "device.device_type,  device.device_number,  device.device_name  "
        "FROM device, device_snapshot  WHERE  "
        "device_snapshot.device_snapshot_data=:device_snapshot_data  AND "
        "device_snapshot.device_snapshot_refdata=:device_snapshot_refdata  AND "
        "device.device_id=device_snapshot.device_id %1"
        "ORDER BY device_snapshot.device_snapshot_factory, "
        "device_snapshot.device_snapshot_datetime DESC");
    QSqlQuery query(db);
    if (devId < 1) {
        if (!query.prepare(select.arg(QString())))
            return items;
    } else {
        if (!query.prepare(
                select.arg(QStringLiteral(" AND device_snapshot.device_id=:device_id "))))
            return items;
        query.bindValue(QStringLiteral(":device_id"), devId);
    }
    query.bindValue(QStringLiteral(":device_snapshot_data"), blobValue(*data));
    query.bindValue(QStringLiteral(":device_snapshot_refdata"), blobValue(*refData));
    if (!query.exec())
        return items;
    while (query.next()) {
        tavSqlItem item;
        item.id = query.value(0).toInt();
        item.factory = query.value(2).toInt() != 0;
        item.info = query.value(3).toString();
        item.name = query.value(6).toString() + QStringLiteral(" № ") +
                    QStringLiteral("%1").arg(query.value(5).toUInt(), 4, 10, QLatin1Char('0')) +
                    QStringLiteral(" от ") + displayDate(query.value(1));
        if (item.factory)
            item.name += QStringLiteral(" (") + tr("Заводская") + QStringLiteral(")");
        items.append(item);
    }
    return items;
}

// ---- properties ----

bool tavSql::setAppProperty(const QString &key, const QVariant &value)
{
    if (!db.isOpen() || key.isEmpty())
        return false;
    if (!value.isValid()) {
        QSqlQuery remove(db);
        if (!remove.prepare(QStringLiteral(
                "DELETE FROM app_property WHERE app_property_key=:app_property_key")))
            return false;
        remove.bindValue(QStringLiteral(":app_property_key"), key);
        return remove.exec();
    }
    {
        QSqlQuery update(db);
        if (!update.prepare(QStringLiteral(" UPDATE app_property SET "
                                           "app_property_val=:app_property_val WHERE "
                                           "app_property_key=:app_property_key")))
            return false;
        update.bindValue(QStringLiteral(":app_property_val"), propertyValue(value));
        update.bindValue(QStringLiteral(":app_property_key"), key);
        if (!update.exec())
            return false;
        if (update.numRowsAffected() == 1)
            return true;
    }
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO app_property (app_property_key, "
                                       "app_property_val)VALUES(:app_property_key, "
                                       ":app_property_val)")))
        return false;
    insert.bindValue(QStringLiteral(":app_property_key"), key);
    insert.bindValue(QStringLiteral(":app_property_val"), propertyValue(value));
    return insert.exec();
}

QVariant tavSql::getAppProperty(const QString &key)
{
    if (!db.isOpen() || key.isEmpty())
        return QVariant();
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT app_property_val FROM app_property WHERE "
                                      "app_property_key=:app_property_key")))
        return QVariant();
    query.bindValue(QStringLiteral(":app_property_key"), key);
    if (!query.exec() || querySize(&query) != 1 || !query.next())
        return QVariant();
    return query.value(0);
}

QMap<QString, QVariant> tavSql::getDevProperty(int devId)
{
    QMap<QString, QVariant> properties;
    if (devId < 0 || !db.isOpen())
        return properties;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT device_property_key, device_property_val FROM "
                                      "device_property WHERE device_id=:device_id")))
        return properties;
    query.bindValue(QStringLiteral(":device_id"), devId);
    if (!query.exec())
        return properties;
    if (querySize(&query) == 0) {
        // A device seen for the first time takes the plot settings of the main instrument.
        query.finish();
        if (!query.prepare(QStringLiteral(
                "SELECT device_property.device_property_key, device_property_val FROM "
                "app_property, device_property WHERE "
                "device_property.device_id=app_property.app_property_val AND "
                "app_property.app_property_key='main_device_id' AND "
                "device_property.device_property_key LIKE 'qwt%'")) ||
            !query.exec())
            return properties;
    }
    while (query.next())
        properties.insert(query.value(0).toString(), query.value(1));
    return properties;
}

void tavSql::setDevProperty(int devId, const QString &key, const QVariant &value)
{
    if (devId < 0 || !db.isOpen() || key.isEmpty())
        return;
    if (!value.isValid()) {
        QSqlQuery remove(db);
        if (!remove.prepare(QStringLiteral("DELETE FROM device_property WHERE device_id=:device_id "
                                           "AND device_property_key=:device_property_key")))
            return;
        remove.bindValue(QStringLiteral(":device_id"), devId);
        remove.bindValue(QStringLiteral(":device_property_key"), key);
        remove.exec();
        return;
    }
    {
        QSqlQuery update(db);
        if (!update.prepare(QStringLiteral(
                " UPDATE device_property  SET device_property_val=:device_property_val  WHERE "
                "device_id=:device_id AND device_property_key=:device_property_key")))
            return;
        update.bindValue(QStringLiteral(":device_property_val"), propertyValue(value));
        update.bindValue(QStringLiteral(":device_id"), devId);
        update.bindValue(QStringLiteral(":device_property_key"), key);
        if (!update.exec() || update.numRowsAffected() == 1)
            return;
    }
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO device_property (device_id, device_property_key, "
            "device_property_val)VALUES(:device_id, :device_property_key, :device_property_val)")))
        return;
    insert.bindValue(QStringLiteral(":device_id"), devId);
    insert.bindValue(QStringLiteral(":device_property_key"), key);
    insert.bindValue(QStringLiteral(":device_property_val"), propertyValue(value));
    insert.exec();
}

// ---- characteristic library ----

int tavSql::setFeature(const QByteArray *data, const QString &name, const QString &info, int id)
{
    if (!db.isOpen() || !data || data->isEmpty())
        return -1;
    QSqlQuery existing(db);
    bool prepared;
    if (id < 1) {
        prepared = existing.prepare(
            QStringLiteral(" SELECT feature_id, feature_data, feature_name, feature_info FROM "
                           "feature WHERE feature_data=:feature_data"));
        existing.bindValue(QStringLiteral(":feature_data"), *data);
    } else {
        prepared = existing.prepare(
            QStringLiteral(" SELECT feature_id, feature_data, feature_name, feature_info FROM "
                           "feature WHERE feature_id=:feature_id"));
        existing.bindValue(QStringLiteral(":feature_id"), id);
    }
    if (!prepared || !existing.exec() || querySize(&existing) != 1 || !existing.next())
        return addFeature(data, name, info);

    const int found = existing.value(0).toInt();
    if (existing.value(2).toString() == name && existing.value(3).toString() == info &&
        existing.value(1).toByteArray() == *data)
        return found;
    existing.finish();
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral(
            " UPDATE feature  SET  feature_type=:feature_type,  "
            "feature_datetime=:feature_datetime,  feature_name=:feature_name,  "
            "feature_name_search=:feature_name_search,  feature_info=:feature_info,  "
            "feature_data=:feature_data WHERE feature_id=:feature_id")))
        return -1;
    update.bindValue(QStringLiteral(":feature_type"), featureType(*data));
    update.bindValue(QStringLiteral(":feature_datetime"), QDateTime::currentDateTime());
    update.bindValue(QStringLiteral(":feature_name"), textValue(name));
    update.bindValue(QStringLiteral(":feature_name_search"), textValue(name.toLower()));
    update.bindValue(QStringLiteral(":feature_info"), textValue(info));
    update.bindValue(QStringLiteral(":feature_data"), *data);
    update.bindValue(QStringLiteral(":feature_id"), found);
    return update.exec() && update.numRowsAffected() > 0 ? found : -1;
}

int tavSql::addFeature(const QByteArray *data, const QString &name, const QString &info)
{
    // The kind is read from the block's first byte, so an empty block cannot be stored.
    if (!db.isOpen() || !data || data->isEmpty())
        return -1;
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral(
            " INSERT INTO feature  (feature_type, feature_name, feature_name_search, "
            "feature_datetime, feature_info, feature_data) VALUES(:feature_type, :feature_name, "
            ":feature_name_search, :feature_datetime, :feature_info, :feature_data)")))
        return -1;
    insert.bindValue(QStringLiteral(":feature_type"), featureType(*data));
    insert.bindValue(QStringLiteral(":feature_name"), textValue(name));
    insert.bindValue(QStringLiteral(":feature_name_search"), textValue(name.toLower()));
    insert.bindValue(QStringLiteral(":feature_datetime"), QDateTime::currentDateTime());
    insert.bindValue(QStringLiteral(":feature_info"), textValue(info));
    insert.bindValue(QStringLiteral(":feature_data"), *data);
    if (!insert.exec())
        return -1;
    bool ok = false;
    const int newId = insert.lastInsertId().toInt(&ok);
    return ok ? newId : -1;
}

QVector<tavSql::tavSqlItem> tavSql::findFeature(const QString &text)
{
    QVector<tavSqlItem> items;
    if (!db.isOpen())
        return items;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT feature_id, feature_name, feature_datetime, "
                                      "feature_info FROM feature WHERE feature_name_search LIKE "
                                      ":feature_name_search")))
        return items;
    query.bindValue(QStringLiteral(":feature_name_search"),
                    QString(QLatin1Char('%') + text.toLower() + QLatin1Char('%')));
    if (!query.exec())
        return items;
    while (query.next()) {
        tavSqlItem item;
        item.id = query.value(0).toInt();
        item.name =
            query.value(1).toString() + QStringLiteral(" от ") + displayDate(query.value(2));
        item.info = query.value(3).toString();
        item.factory = false;
        items.append(item);
    }
    return items;
}

QVariant tavSql::getDevPropertyValue(int devId, const QString &key)
{
    if (devId < 0 || !db.isOpen() || key.isEmpty())
        return QVariant();
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("SELECT device_property_val FROM device_property WHERE "
                           "device_id=:device_id AND device_property_key=:device_property_key")))
        return QVariant();
    query.bindValue(QStringLiteral(":device_id"), devId);
    query.bindValue(QStringLiteral(":device_property_key"), key);
    if (!query.exec() || querySize(&query) != 1 || !query.first())
        return QVariant();
    return query.value(0);
}
