/*
 * Keeps instruments, configuration snapshots, settings and stored characteristics in one SQLite
 * file, reached through Qt's default connection. The constructor copies the built-in template if
 * no file exists, opens it, compares its schema with the template, adds missing objects, and
 * renames a damaged or incompatible file before starting a new one. What went wrong on the way is
 * collected as texts in m_notices. If no store can be opened, db stays closed and the public
 * queries return a neutral value at once. Lookups that expect one row go through querySize, writes
 * bind their values by name, and nulls are turned into empty values before they are stored.
 */
#include "tavsql.h"
#include "tavsql_p.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initTemplateResource()
{
    // Registers the compiled-in resource explicitly, since a linker may drop its registration from
    // a static library that nothing else refers to. It has to run before the first use of
    // kTemplateResource; prepareFile does this, and openFile and replaceUnreadable call
    // prepareFile before checkStore loads the template.
    Q_INIT_RESOURCE(tav8_registry_db);
}

namespace {

const char kTemplateResource[] = ":/resource/tav8.db";
const char kDbFileName[] = "/tav8.db";
const char kDriver[] = "QSQLITE";
// A connection name of its own keeps the template check apart from the default connection, which
// is open on the real store while the template is read.
const char kTemplateConnection[] = "tav8_template_check";
const char kDisplayDateFormat[] = "dddd dd.MM.yyyy HH:mm";
const char kBrokenSuffix[] = ".broken";

// Primary SQLite result codes that prove a file is not a usable database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;
// Another connection holds a lock that this statement needs.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

// How long a statement of the GUI thread waits for another program's lock: long enough for an
// ordinary write of another copy, short enough not to freeze the window. Once a lock was seen
// at open, statements wait only a moment, since that program may hold it for a long time.
constexpr int kBusyTimeoutMs = 250;
constexpr int kLockedBusyTimeoutMs = 25;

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

// Only text can be a null that must become an empty value here; numbers and other types pass
// through with their type kept. An invalid value does not get this far, because the property
// setters treat it as a request to delete the row.
QVariant propertyValue(const QVariant &value)
{
    return value.type() == QVariant::String ? textValue(value.toString()) : value;
}

// Prepares, binds and executes in one go. The map's keys are the placeholder names with their
// colon, such as ":device_id", and must match the statement's text. On failure the reason remains
// in the query, so a caller that needs it has to read it from there.
bool run(QSqlQuery *query, const QString &sql, const QVariantMap &values)
{
    if (!query->prepare(sql))
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query->bindValue(it.key(), it.value());
    return query->exec();
}

// A device row's type, number and name; the name is searched by its lower-case twin.
QVariantMap deviceRow(uint type, uint number, const QString &name)
{
    // The search twin is folded by Qt because SQLite's own LIKE ignores case for ASCII letters
    // only, so Cyrillic names would otherwise be found only in their exact case. Both columns have
    // to be written together, or a renamed instrument would still be searched by its old name.
    return {{QStringLiteral(":device_type"), type},
            {QStringLiteral(":device_number"), number},
            {QStringLiteral(":device_name"), textValue(name)},
            {QStringLiteral(":device_name_search"), textValue(name.toLower())}};
}

// The characteristic kind is the block's first byte read as a signed byte.
int featureType(const QByteArray &block)
{
    // The block must not be empty, since at(0) needs a first byte; setFeature and addFeature
    // refuse empty blocks before calling this. A first byte of 0xFF gives -1, not 255, and that is
    // the value that goes into feature_type.
    return static_cast<qint8>(block.at(0));
}

QString displayDate(const QVariant &stored)
{
    return QLocale::system().toString(stored.toDateTime(), QLatin1String(kDisplayDateFormat));
}

// The label of a found snapshot: "name № number от date". A stored name usually carries the
// instrument's number already (getDevName(true)); it is then not repeated.
QString snapshotLabel(const QString &name, uint number, const QVariant &stored)
{
    // The number may follow the sign with spaces and leading zeros, but must end there. For number
    // 42, "№ 0042" matches, while "№ 420" fails on the digit that follows and "№ 142" fails
    // because only zeros may stand before 42.
    const QRegularExpression numbered(QStringLiteral("№\\s*0*%1(?!\\d)").arg(number));
    QString label = name;
    // Without the number in the name it is appended padded to four digits, so 42 becomes "№ 0042";
    // a longer number is written in full.
    if (!numbered.match(name).hasMatch())
        label += QStringLiteral(" № ") + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    return label + QStringLiteral(" от ") + displayDate(stored);
}

} // namespace

namespace tavSqlRows {

// Reads the current row by column position, so the order must stay that of the SELECT in
// findSnapShot: id, date, factory mark, info, type, number, name. The type in column 4 is not
// used. The query must already stand on a row.
tavSql::tavSqlItem snapshotItem(const QSqlQuery &row)
{
    tavSql::tavSqlItem item;
    item.id = row.value(0).toInt();
    item.factory = row.value(2).toInt() != 0;
    item.info = row.value(3).toString();
    item.name = snapshotLabel(row.value(6).toString(), row.value(5).toUInt(), row.value(1));
    if (item.factory)
        item.name += QStringLiteral(" (") + tavSql::tr("Заводская") + QStringLiteral(")");
    return item;
}

} // namespace tavSqlRows

namespace {

// ---- schema check against the template ----

struct SchemaObject
{
    QString type;
    QString name;
    QString table;
    QString sql;
};

// What the template holds, read once per check. valid stays false if any step of the reading
// failed, and then the other fields must not be relied on. A pageSize of 0 means it could not be
// read, and createMissing then keeps SQLite's default.
struct TemplateSchema
{
    bool valid = false;
    int pageSize = 0;
    QVector<SchemaObject> objects;           // in creation order
    QMap<QString, QStringList> columns;      // table -> column names
    QMap<QString, QVector<QSqlRecord>> rows; // table -> its rows
};

// The verdict decides what happens to the file: Unreadable and Conflict lead to its being moved
// aside, Missing to its being topped up, while Failed leaves it in place with a notice.
enum class SchemaState { Complete, Missing, Conflict, Unreadable, Failed };

// An extended SQLite code carries the primary code in its low byte: 261, a busy variant, is 5 +
// 256, and masking with 0xff gives 5. An error without a native code yields 0, which matches none
// of the codes tested here.
int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isLockError(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == kSqliteBusy || code == kSqliteLocked;
}

// Failed is the default on purpose: an I/O error or a lock must not cost the user the file, so
// only the two codes that condemn the contents give Unreadable.
SchemaState stateOfError(const QSqlError &error)
{
    const int code = primaryCode(error);
    return (code == kSqliteCorrupt || code == kSqliteNotADb) ? SchemaState::Unreadable
                                                             : SchemaState::Failed;
}

// Prefers the database's own message; the driver's text is taken only when that is empty, so a
// notice does not end with a blank reason.
QString errorText(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

// Whether another process holds a lock on the file (SQLite locks byte ranges of the database
// file itself). The caller must have closed its own connection: closing the descriptor here
// would drop every lock this process holds on the file.
bool lockedByOtherProcess(const QString &fileName)
{
    // Read access is enough, because the lock is only asked about and never taken. A file that
    // cannot be opened counts as not locked, and the rename that follows then decides.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A write lock conflicts with read locks as well as write locks, so probing for one over the
    // whole file finds either kind held by another process.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0; // to the end and beyond
    // F_GETLK overwrites the probe with a conflicting lock if there is one, and otherwise sets its
    // type to F_UNLCK. Locks of this same process are not reported.
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// Lists tables, indexes and other schema objects with the SQL that made them. SQLite's internal
// objects are skipped, since they cannot be created by hand; the underscore is escaped because
// LIKE takes a bare one for any character. The rowid order lets createMissing replay the
// statements with a table ahead of what depends on it.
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

// Makes an identifier fit for splicing into SQL, where names cannot be bound. Quotes inside it are
// doubled, so a"b becomes "a""b".
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// Fills the schema with objects, column names and the tables' initial rows. An empty template
// counts as a failure, because every store would match it. The page size is optional and its
// absence does not fail the reading.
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
    // Starts out invalid, so each early return below tells checkStore that there is nothing to
    // compare with. The temporary directory and the copy in it are deleted when the function
    // returns.
    TemplateSchema schema;
    QTemporaryDir dir;
    if (!dir.isValid())
        return schema;
    const QString copy = dir.filePath(QStringLiteral("template.db"));
    if (!QFile::copy(QLatin1String(kTemplateResource), copy))
        return schema;
    {
        // The handle lives in an inner block because removeDatabase requires that no QSqlDatabase
        // object or query still uses the connection. Everything kept in schema is copied out by
        // value and outlives it.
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

// Ignores case as SQLite does for object names. The result points into the vector and is valid
// only while that vector is unchanged; null means no such object.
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
// Only SQLite's own verdict (corrupt, not a database, a failing quick_check) makes a file
// Unreadable; any other failure to read it is Failed and says nothing about the file.
SchemaState checkSchema(QSqlDatabase &database, const TemplateSchema &schema,
                        QVector<SchemaObject> *present, QSqlError *error)
{
    // A valid error means the check itself failed, perhaps on a lock, and is judged by its code.
    // Without one the check ran and reported damage, so the file is Unreadable.
    if (!quickCheckPasses(database, error))
        return error->isValid() ? stateOfError(*error) : SchemaState::Unreadable;
    if (!readObjects(database, present, error))
        return stateOfError(*error);
    bool missing = false;
    for (const SchemaObject &wanted : schema.objects) {
        const SchemaObject *found = findObject(*present, wanted.name);
        if (!found) {
            // A missing object does not end the loop, since a later one may still prove a
            // conflict, and a conflict must win: topping up a store with foreign tables would mix
            // two programs' data.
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
        // Only the template's columns are asked for, so a store with additional columns still
        // passes. A table that lacks one is a Conflict, not Missing, because createMissing adds
        // whole objects and does not alter existing tables.
        for (const QString &column : schema.columns.value(wanted.name)) {
            if (!columns.contains(column.toLower()))
                return SchemaState::Conflict;
        }
    }
    return missing ? SchemaState::Missing : SchemaState::Complete;
}

// Inserts into the table just created, inside the caller's transaction, and stops at the first
// failure with the reason in *error; the caller rolls back.
bool copyTemplateRows(QSqlDatabase &database, const QString &table, const QVector<QSqlRecord> &rows,
                      QSqlError *error)
{
    for (const QSqlRecord &row : rows) {
        QStringList names;
        QStringList holders;
        for (int i = 0; i < row.count(); ++i) {
            names.append(quotedName(row.fieldName(i)));
            // Placeholders are numbered instead of named after the columns, whose names may
            // contain characters a placeholder cannot. Columns id and val give VALUES (:v0,:v1).
            holders.append(QStringLiteral(":v%1").arg(i));
        }
        QSqlQuery insert(database);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quotedName(table), names.join(QLatin1Char(',')),
                                     holders.join(QLatin1Char(','))))) {
            *error = insert.lastError();
            return false;
        }
        for (int i = 0; i < row.count(); ++i)
            insert.bindValue(holders.at(i), row.value(i));
        if (!insert.exec()) {
            *error = insert.lastError();
            return false;
        }
    }
    return true;
}

// Adds the template's missing objects (and the rows of the tables it adds) in one transaction,
// leaving every existing table and row as it was. On failure nothing is changed and *error
// says why.
bool createMissing(QSqlDatabase &database, const TemplateSchema &schema,
                   const QVector<SchemaObject> &present, QSqlError *error)
{
    if (present.isEmpty() && schema.pageSize > 0) {
        // Only takes effect on a database that holds nothing yet.
        QSqlQuery page(database);
        if (page.prepare(QStringLiteral("PRAGMA page_size = %1").arg(schema.pageSize)))
            page.exec();
    }
    if (!database.transaction()) {
        *error = database.lastError();
        return false;
    }
    bool ok = true;
    // Remembers the tables made in this run. Only these receive template rows, so rows a user has
    // removed from an existing table do not come back at the next start.
    QStringList created;
    for (const SchemaObject &wanted : schema.objects) {
        if (findObject(present, wanted.name))
            continue;
        QSqlQuery create(database);
        // The template's own SQL is replayed unchanged. Creating tables and indexes is
        // transactional in SQLite, so a failure here also undoes the objects created before it.
        ok = create.prepare(wanted.sql) && create.exec();
        if (!ok) {
            *error = create.lastError();
            break;
        }
        if (wanted.type == QLatin1String("table"))
            created.append(wanted.name);
    }
    // Rows are copied only after all objects exist; an earlier failure leaves ok false and skips
    // the loop.
    for (int i = 0; ok && i < created.size(); ++i)
        ok = copyTemplateRows(database, created.at(i), schema.rows.value(created.at(i)), error);
    if (ok && database.commit())
        return true;
    // With ok still set it was the commit that failed, and its reason is on the connection, not on
    // a query. It has to be read before the rollback, which can replace it.
    if (ok)
        *error = database.lastError();
    database.rollback();
    return false;
}

// Takes a write lock for a moment: fails with BUSY while another program holds one.
bool writeLockFree(QSqlDatabase &database)
{
    QSqlQuery begin(database);
    // BEGIN IMMEDIATE asks for the write lock straight away, whereas a plain BEGIN would wait
    // until the first write and prove nothing. Errors other than a lock count as free, so they are
    // not reported to the user as another running program. The open connection's busy timeout
    // limits the wait.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return !isLockError(begin.lastError());
    QSqlQuery end(database);
    end.exec(QStringLiteral("ROLLBACK"));
    return true;
}

} // namespace

tavSql::tavSql(QObject *parent) : tavSql(defaultFileName(), parent) {}

// An empty name opens nothing and leaves the object usable but without a store. The other
// constructor can pass one on when the platform reports no data directory.
tavSql::tavSql(const QString &fileName, QObject *parent) : QObject(parent)
{
    if (!fileName.isEmpty())
        openFile(fileName);
}

tavSql::~tavSql()
{
    // VACUUM rebuilds the file without the space that deleted rows left. The query sits in this
    // inner block so that it is gone before closeConnection removes the connection it uses.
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

// Reports whether a file exists at the end, not whether it is usable: an existing one is left
// untouched and unchecked. A missing directory is created first, because QFile::copy does not
// create it.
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

// Counts rows by moving to the last one, since Qt's SQLite driver does not report a result's size.
// The position is then restored, so callers can count first and call next() afterwards as if
// nothing had happened. Because it moves backwards, the query must not be forward-only. Null,
// inactive and non-SELECT queries count as 0.
int tavSql::querySize(QSqlQuery *query)
{
    if (!query || !query->isActive() || !query->isSelect())
        return 0;
    const int position = query->at();
    int count = 0;
    // Positions start at 0, so a last row at 2 means 3 rows; with an empty result last() fails and
    // the count stays 0.
    if (query->last())
        count = query->at() + 1;
    if (position >= 0) {
        query->seek(position);
    } else if (position == QSql::AfterLastRow) {
        // There is no direct seek to the place after the end, so it is reached by stepping over
        // the last row.
        query->last();
        query->next();
    } else {
        query->seek(QSql::BeforeFirstRow);
    }
    return count;
}

// Sorts the failures by what they say about the file. A missing driver or a failed open leaves it
// alone, and only a directory in its place or a bad verdict from checkStore leads to
// replaceUnreadable.
void tavSql::openFile(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // Without the driver nothing can be read; the file is no worse for that.
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(kDriver))) {
        m_notices.append(tr("Не удалось загрузить драйвер базы данных SQLite (%1).\n"
                            "Файл базы данных %2 оставлен без изменений.\n"
                            "Программа работает без базы данных: приборы, снимки настроек, "
                            "характеристики и параметры не сохраняются.")
                             .arg(QLatin1String(kDriver), shown));
        return;
    }
    // A directory in the file's place is never a database.
    if (QFileInfo(fileName).isDir()) {
        replaceUnreadable(fileName);
        return;
    }
    // The result is not needed: if the template could not be copied, SQLite creates an empty file
    // on opening when it can, and checkStore then fills it as a store with everything missing. If
    // that fails too, the open below reports it.
    prepareFile(fileName);
    if (!openConnection(fileName)) {
        // Permissions, another owner, a missing directory: nothing says the file is damaged.
        const QString why = errorText(db.lastError());
        // Drops the db handle, so the error text had to be fetched before this call.
        closeConnection();
        m_notices.append(tr("Не удалось открыть базу данных %1: %2.\n"
                            "Файл оставлен без изменений.\n"
                            "Программа работает без базы данных: приборы, снимки настроек, "
                            "характеристики и параметры не сохраняются.")
                             .arg(shown, why));
        return;
    }
    if (!checkStore(fileName))
        replaceUnreadable(fileName);
}

// Returns false only for a file that should be replaced. True means the store is kept, though not
// that it is in order: a locked or incomplete one stays in use with a notice. The caller must have
// opened db.
bool tavSql::checkStore(const QString &fileName)
{
    const TemplateSchema schema = loadTemplate();
    if (!schema.valid)
        return true; // nothing to compare with: the store is used as it is
    // Tested before the schema, because the answer decides whether missing objects may be created
    // at all and which notice is shown.
    const bool locked = !writeLockFree(db);
    QVector<SchemaObject> present;
    QSqlError error;
    SchemaState state = checkSchema(db, schema, &present, &error);
    if (state == SchemaState::Unreadable || state == SchemaState::Conflict)
        return false;
    // A store held by another program is topped up at a later start, when it is free.
    if (state == SchemaState::Missing && !locked && !createMissing(db, schema, present, &error))
        state = SchemaState::Failed;

    const QString shown = QDir::toNativeSeparators(fileName);
    // The lock may also appear after the first test, during the check or the top-up, and is then
    // recognised by the error code. Both cases get the notice about another program instead of the
    // general failure text.
    if (locked || (state == SchemaState::Failed && isLockError(error))) {
        setBusyTimeout(kLockedBusyTimeoutMs);
        m_notices.append(tr("База данных %1 занята другой программой (возможно, запущена ещё "
                            "одна копия этой программы).\n"
                            "Пока та программа не освободит базу данных, изменения могут не "
                            "сохраниться.")
                             .arg(shown));
    } else if (state == SchemaState::Failed) {
        m_notices.append(tr("Не удалось подготовить базу данных %1 к работе: %2.\n"
                            "Данные остались на месте; попытка будет повторена при следующем "
                            "запуске.")
                             .arg(shown, errorText(error)));
    }
    return true;
}

// Moves the file away and starts a new store in its place. It calls checkStore for the new file
// but not itself, so one start moves at most one file aside. On each failing path db is left
// closed and a notice says so.
void tavSql::replaceUnreadable(const QString &fileName)
{
    // Has to come first: lockedByOtherProcess requires this process to hold no connection to the
    // file, and the rename must not happen under an open database.
    closeConnection();
    const QString shown = QDir::toNativeSeparators(fileName);
    // A program that has the file open may be writing its journal right now.
    if (lockedByOtherProcess(fileName)) {
        m_notices.append(tr("База данных %1 повреждена или не подходит для этой программы, но "
                            "открыта другой программой, поэтому оставлена на месте.\n"
                            "Программа работает без базы данных.")
                             .arg(shown));
        return;
    }
    if (!moveAside(fileName)) {
        m_notices.append(tr("База данных %1 повреждена или не подходит для этой программы, и её не "
                            "удалось переименовать.\n"
                            "Программа работает без базы данных.")
                             .arg(shown));
        return;
    }
    m_notices.append(tr("База данных была повреждена или не подходила для этой программы. Прежние "
                        "данные сохранены без изменений в файле\n%1\n"
                        "Программа начала новую базу данных.")
                         .arg(QDir::toNativeSeparators(m_brokenFileName)));
    prepareFile(fileName);
    if (!openConnection(fileName) || !checkStore(fileName)) {
        closeConnection();
        m_notices.append(tr("Создать новую базу данных не удалось; программа работает без неё."));
    }
}

// Registers the connection under Qt's default name, which closeConnection later removes. Adding
// that name again replaces the earlier connection, so one object at a time can hold a store open.
// On failure db stays registered, so that the caller can read lastError before closing.
bool tavSql::openConnection(const QString &fileName)
{
    db = QSqlDatabase::addDatabase(QLatin1String(kDriver));
    db.setDatabaseName(fileName);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    return db.open();
}

// Changes the wait of the connection already open; the connect option set in openConnection takes
// effect only when opening.
void tavSql::setBusyTimeout(int ms)
{
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

// May be called at any time, also twice or before anything was opened. Emptying db before
// removeDatabase matters: as long as a handle refers to the connection, Qt warns and the
// connection cannot be released properly. Queries on it must be gone too.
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
    // If several files are set aside within one second the stamp repeats, so a counter is added:
    // after the plain stamp come stamp-1, stamp-2 and so on, until a free name is found.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = fileName + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) +
                 QLatin1String(kBrokenSuffix);
    // The target is in the same directory, so the move is a plain rename and the data are not
    // copied.
    QDir dir;
    if (!dir.rename(fileName, target))
        return false;
    // No other process has the file open (checked by the caller), so a journal beside it is
    // the file's own and goes with it; left behind it would be rolled into the new store.
    for (const char *suffix : kCompanionSuffixes) {
        // SQLite finds these files by the database's name plus the suffix, so each is renamed to
        // the new name plus the same suffix and still belongs to the moved database.
        const QString companion = fileName + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            dir.rename(companion, target + QLatin1String(suffix));
    }
    m_brokenFileName = target;
    return true;
}

// For statements that return no rows. *rows is written only on success, so the caller should
// initialise it. True means the statement ran, even if it matched no row; callers that need a
// change must look at the count.
bool tavSql::execute(const QString &sql, const QVariantMap &values, int *rows)
{
    QSqlQuery query(db);
    if (!run(&query, sql, values))
        return false;
    if (rows)
        *rows = query.numRowsAffected();
    return true;
}

// Returns the id SQLite gave the new row, or -1 if the statement failed or the id does not fit an
// int.
int tavSql::insertRow(const QString &sql, const QVariantMap &values)
{
    QSqlQuery query(db);
    if (!run(&query, sql, values))
        return -1;
    bool ok = false;
    const int id = query.lastInsertId().toInt(&ok);
    return ok ? id : -1;
}

// Updates first and inserts only if no row was there. SQLite counts rows matched, not rows
// altered, so storing the same value again still gives 1 and no second row is added. Both
// statements share one set of values and so must use the same placeholder names.
bool tavSql::writeProperty(const QString &update, const QString &insert, QVariantMap keys,
                           const QString &valueName, const QVariant &value)
{
    keys.insert(valueName, propertyValue(value));
    int updated = 0;
    if (!execute(update, keys, &updated))
        return false;
    return updated == 1 || execute(insert, keys);
}

// Demands exactly one row: none, several and a failed query all give an invalid value. A stored
// NULL in a single row comes back as a valid but null value.
QVariant tavSql::singleValue(const QString &sql, const QVariantMap &values)
{
    QSqlQuery query(db);
    if (!run(&query, sql, values) || querySize(&query) != 1 || !query.next())
        return QVariant();
    return query.value(0);
}

// ---- devices ----

int tavSql::addDev(uint type, uint number, const QString &name)
{
    if (!db.isOpen())
        return -1;
    // A known instrument keeps its row as it is; the name passed in is used only for a new one.
    const int found = findDev(type, number);
    if (found >= 0)
        return found;
    return insertRow(QStringLiteral(" INSERT INTO device (device_type, device_number, device_name, "
                                    "device_name_search) VALUES(:device_type, :device_number, "
                                    ":device_name, :device_name_search)"),
                     deviceRow(type, number, name));
}

// Looks in three steps: a row with the same references, type and number is returned unchanged;
// otherwise the row with that type and number receives the new references and name; otherwise a
// row is added. If row 5 holds type 3, number 17 and older references, the first step finds
// nothing, the second rewrites row 5 and returns 5.
int tavSql::findOrAddDev(const QByteArray *refData, uint type, uint number, const QString &name)
{
    if (!db.isOpen() || !refData)
        return -1;
    const QVariant same = singleValue(
        QStringLiteral("SELECT device_id FROM device WHERE device_refdata=:device_refdata AND "
                       "device_type=:device_type AND device_number=:device_number"),
        {{QStringLiteral(":device_refdata"), *refData},
         {QStringLiteral(":device_type"), type},
         {QStringLiteral(":device_number"), number}});
    if (same.isValid())
        return same.toInt();
    const int byNumber = findDev(type, number);
    if (byNumber >= 0 && updRefData(byNumber, refData, type, number, name))
        return byNumber;

    QVariantMap row = deviceRow(type, number, name);
    row.insert(QStringLiteral(":device_refdata"), *refData);
    return insertRow(
        QStringLiteral(" INSERT INTO device (device_type, device_number, device_refdata, "
                       "device_name, device_name_search) VALUES(:device_type, :device_number, "
                       ":device_refdata, :device_name, :device_name_search)"),
        row);
}

// Rewrites the whole identity of a row, including both name columns. Empty references are allowed
// here and stored as an empty blob, unlike in setDevRefData.
bool tavSql::updRefData(int devId, const QByteArray *refData, uint type, uint number,
                        const QString &name)
{
    if (devId < 1 || !db.isOpen() || !refData)
        return false;
    QVariantMap row = deviceRow(type, number, name);
    row.insert(QStringLiteral(":device_refdata"), blobValue(*refData));
    row.insert(QStringLiteral(":device_id"), devId);
    // An id without a row changes nothing, and that is no success.
    int updated = 0;
    return execute(
               QStringLiteral(" UPDATE device SET device_refdata=:device_refdata, "
                              "device_type=:device_type, device_number=:device_number, "
                              "device_name=:device_name, "
                              "device_name_search=:device_name_search WHERE device_id=:device_id"),
               row, &updated) &&
           updated > 0;
}

// Changes only the references and leaves type, number and name alone. IS NOT is used because it
// treats NULL as a value: a row that has no references yet is filled, where an ordinary inequality
// would skip it. True is also returned when nothing had to be written or no row has the id.
bool tavSql::setDevRefData(int devId, const QByteArray *refData)
{
    if (devId < 1 || !db.isOpen() || !refData || refData->isEmpty())
        return false;
    // Reading the same references again writes nothing.
    return execute(QStringLiteral("UPDATE device SET device_refdata=:device_refdata WHERE "
                                  "device_id=:device_id AND device_refdata IS NOT "
                                  ":unchanged_refdata"),
                   {{QStringLiteral(":device_refdata"), *refData},
                    {QStringLiteral(":device_id"), devId},
                    {QStringLiteral(":unchanged_refdata"), *refData}});
}

// Finds an instrument by its references alone. Two rows with the same references are ambiguous and
// give -1. The optional outputs are written only when one row was found, so the caller's values
// survive a miss.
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

// Gives -1 for no row, for several rows and for an error alike.
int tavSql::findDev(uint type, uint number)
{
    if (!db.isOpen())
        return -1;
    const QVariant id = singleValue(
        QStringLiteral("SELECT device_id FROM device WHERE "
                       "device_type=:device_type AND device_number=:device_number"),
        {{QStringLiteral(":device_type"), type}, {QStringLiteral(":device_number"), number}});
    return id.isValid() ? id.toInt() : -1;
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
    return singleValue(QStringLiteral("SELECT device_snapshot_info FROM device_snapshot "
                                      "WHERE device_snapshot_id=:device_snapshot_id"),
                       {{QStringLiteral(":device_snapshot_id"), snapshotId}})
        .toString();
}

// Stores a configuration and returns its id, or -1. Without a snapshotId the row is sought by its
// contents, with one by the id; in both cases only this instrument's ordinary snapshots qualify.
// For a new instrument the first call adds the factory row, a second call with equal data adds an
// ordinary row because the factory one is passed over, and a third returns that ordinary row
// without writing.
int tavSql::setSnapShot(int devId, const QByteArray *data, const QByteArray *refData,
                        const QString &info, int snapshotId)
{
    if (devId < 1 || !db.isOpen() || !data || !refData)
        return -1;
    {
        // Refuses an id that has no device row, which would leave a snapshot findSnapShot cannot
        // join to an instrument. The block ends the query before the writes below.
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

    // Without exactly one match, including an id that belongs to a factory snapshot or another
    // instrument, control goes on to the insert and the caller gets a new id, not the one passed
    // in.
    if (prepared && existing.exec() && querySize(&existing) == 1 && existing.next()) {
        const int found = existing.value(0).toInt();
        // Nothing differs, so nothing is written. When the row was found by its contents only the
        // info can differ; when found by id, the data may have changed as well.
        if (existing.value(3).toString() == info && existing.value(1).toByteArray() == *data &&
            existing.value(2).toByteArray() == *refData)
            return found;
        // Ends the read, so that the open SELECT does not keep its shared lock on the file after
        // the update. The values needed from it have been taken by now.
        existing.finish();
        QSqlQuery update(db);
        // The snapshot's date is not among the columns, so an edited snapshot keeps its place in
        // the order findSnapShot gives.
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
    // The factory column is named only for the first snapshot; otherwise it is left out and takes
    // the table's default.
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

// Finds snapshots whose data and references both equal the given bytes. A devId below 1 searches
// all instruments, otherwise only that one. Ordinary snapshots come before factory ones, and
// within each group the newest is first, so the first item is the preferred match.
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
        // The inserted condition must end with a space, because ORDER BY follows the placeholder
        // directly in the statement.
        if (!query.prepare(
                select.arg(QStringLiteral(" AND device_snapshot.device_id=:device_id "))))
            return items;
        query.bindValue(QStringLiteral(":device_id"), devId);
    }
    query.bindValue(QStringLiteral(":device_snapshot_data"), blobValue(*data));
    query.bindValue(QStringLiteral(":device_snapshot_refdata"), blobValue(*refData));
    if (!query.exec())
        return items;
    while (query.next())
        items.append(tavSqlRows::snapshotItem(query));
    return items;
}

// ---- properties ----

bool tavSql::setAppProperty(const QString &key, const QVariant &value)
{
    if (!db.isOpen() || key.isEmpty())
        return false;
    const QVariantMap keys{{QStringLiteral(":app_property_key"), key}};
    if (!value.isValid())
        return execute(
            QStringLiteral("DELETE FROM app_property WHERE app_property_key=:app_property_key"),
            keys);
    return writeProperty(QStringLiteral(" UPDATE app_property SET "
                                        "app_property_val=:app_property_val WHERE "
                                        "app_property_key=:app_property_key"),
                         QStringLiteral("INSERT INTO app_property (app_property_key, "
                                        "app_property_val)VALUES(:app_property_key, "
                                        ":app_property_val)"),
                         keys, QStringLiteral(":app_property_val"), value);
}

QVariant tavSql::getAppProperty(const QString &key)
{
    if (!db.isOpen() || key.isEmpty())
        return QVariant();
    return singleValue(QStringLiteral("SELECT app_property_val FROM app_property WHERE "
                                      "app_property_key=:app_property_key"),
                       {{QStringLiteral(":app_property_key"), key}});
}

// Returns the instrument's stored properties, or, when it has none at all, those of the main
// instrument that concern the plot. The borrowed values are only returned and not stored for this
// instrument, so the first property set for it ends the borrowing, even if that property has
// nothing to do with the plot.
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
        // The pattern covers "qwt-ch_main" as well as per-channel keys such as "qwt_ch_0-color". A
        // custom unit key such as "ch_0-dim" does not match, so one instrument's units are not
        // shown for another. Without a main_device_id row the join is empty, and so is the result.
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

// Follows the same rule as setAppProperty, an invalid value deleting the row, but returns nothing,
// so a failed write goes unnoticed by the caller.
void tavSql::setDevProperty(int devId, const QString &key, const QVariant &value)
{
    if (devId < 0 || !db.isOpen() || key.isEmpty())
        return;
    const QVariantMap keys{{QStringLiteral(":device_id"), devId},
                           {QStringLiteral(":device_property_key"), key}};
    if (!value.isValid()) {
        execute(QStringLiteral("DELETE FROM device_property WHERE device_id=:device_id "
                               "AND device_property_key=:device_property_key"),
                keys);
        return;
    }
    writeProperty(
        QStringLiteral(" UPDATE device_property  SET device_property_val=:device_property_val  "
                       "WHERE device_id=:device_id AND device_property_key=:device_property_key"),
        QStringLiteral("INSERT INTO device_property (device_id, device_property_key, "
                       "device_property_val)VALUES(:device_id, :device_property_key, "
                       ":device_property_val)"),
        keys, QStringLiteral(":device_property_val"), value);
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
    // An identical entry keeps its date. Any difference leads to the update below, which sets the
    // date to now, unlike an updated snapshot.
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
    // The kind is derived from the bytes again, because an update by id may have replaced the
    // block with one of another kind.
    update.bindValue(QStringLiteral(":feature_type"), featureType(*data));
    update.bindValue(QStringLiteral(":feature_datetime"), QDateTime::currentDateTime());
    update.bindValue(QStringLiteral(":feature_name"), textValue(name));
    update.bindValue(QStringLiteral(":feature_name_search"), textValue(name.toLower()));
    update.bindValue(QStringLiteral(":feature_info"), textValue(info));
    update.bindValue(QStringLiteral(":feature_data"), *data);
    update.bindValue(QStringLiteral(":feature_id"), found);
    return update.exec() && update.numRowsAffected() > 0 ? found : -1;
}

// Adds a row without looking for an equal one; setFeature does that search first and comes here
// when it finds no single match.
int tavSql::addFeature(const QByteArray *data, const QString &name, const QString &info)
{
    // The kind is read from the block's first byte, so an empty block cannot be stored.
    if (!db.isOpen() || !data || data->isEmpty())
        return -1;
    return insertRow(
        QStringLiteral(
            " INSERT INTO feature  (feature_type, feature_name, feature_name_search, "
            "feature_datetime, feature_info, feature_data) VALUES(:feature_type, :feature_name, "
            ":feature_name_search, :feature_datetime, :feature_info, :feature_data)"),
        {{QStringLiteral(":feature_type"), featureType(*data)},
         {QStringLiteral(":feature_name"), textValue(name)},
         {QStringLiteral(":feature_name_search"), textValue(name.toLower())},
         {QStringLiteral(":feature_datetime"), QDateTime::currentDateTime()},
         {QStringLiteral(":feature_info"), textValue(info)},
         {QStringLiteral(":feature_data"), *data}});
}

// Finds characteristics whose name contains the text, regardless of case: the text is lowered here
// and compared with the lowered twin of the name. An empty text gives the pattern "%%", which
// lists every entry that has a search name.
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
        // Characteristics have no factory mark; the field is set because the item type is shared
        // with snapshots.
        item.factory = false;
        items.append(item);
    }
    return items;
}

// Reads one property of this instrument only. Unlike getDevProperty it does not fall back on the
// main instrument, so a key that was never stored gives an invalid value.
QVariant tavSql::getDevPropertyValue(int devId, const QString &key)
{
    if (devId < 0 || !db.isOpen() || key.isEmpty())
        return QVariant();
    return singleValue(
        QStringLiteral("SELECT device_property_val FROM device_property WHERE "
                       "device_id=:device_id AND device_property_key=:device_property_key"),
        {{QStringLiteral(":device_id"), devId}, {QStringLiteral(":device_property_key"), key}});
}
