// Files at the database path that are not a usable store: the application must still get a
// working store, and whatever the user had there must survive, in place or moved aside.
#include "registrytest.h"
#include "tavsql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <iterator>

using namespace registrytest;

namespace {

// Checks how the store starts when something other than a good database already sits at its path.
// The data functions build damaged, foreign or incomplete files as raw bytes or SQL scripts, and
// the tests place them at the default path before opening a tavSql there. brokenFileName() then
// separates two outcomes: a name means the old content was moved aside, an empty string means the
// file was completed in place. Both end in verifyWorkingStore(), which adds rows, so checks on
// user data must run before it or use queries its rows cannot match.
const char *const kSchemaNames[] = {"device",
                                    "device_snapshot",
                                    "device_snapshot_property",
                                    "device_property",
                                    "app_property",
                                    "feature",
                                    "device-device_refdata",
                                    "device-type_number_ref",
                                    "device-device_type",
                                    "device-type_number",
                                    "device-type_name",
                                    "device_snapshot-device_snapshot_data",
                                    "device_snapshot-device_id",
                                    "device_snapshot_property-device_snapshot_id_key",
                                    "device_snapshot_property-device_snapshot_id",
                                    "device_property-device_id_key",
                                    "device_property-device_id",
                                    "app_property-app_property_key",
                                    "feature-feature_data",
                                    "feature-feature_type",
                                    "feature-feature_name_search",
                                    "device_delete",
                                    "device_snapshot_delete"};

// The names go into SQL literals without escaping, which holds only while no entry contains a
// single quote.
QString schemaNameList()
{
    QStringList quoted;
    for (const char *name : kSchemaNames)
        quoted.append(QStringLiteral("'%1'").arg(QLatin1String(name)));
    return quoted.join(QLatin1Char(','));
}

// A database with user data, made by the store itself, as the bytes a later fault would cut.
QByteArray userDatabase(const QString &path)
{
    {
        tavSql sql(path, nullptr);
        const int dev = sql.addDev(17, 321, QStringLiteral("ТАВ-8 №0321"));
        const QByteArray block(64, '\x42');
        for (int i = 0; i < 20; ++i)
            sql.setSnapShot(dev, &block, &block, QStringLiteral("снимок %1").arg(i), 0);
        sql.setSnapShot(dev, &block, &block, QStringLiteral("последний"), 0);
        // Each feature gets its own fill byte, so no two blobs are equal. The table and its
        // feature_data index both hold the 492 bytes, so 30 features need at least 30 * 492 * 2 =
        // 29520 bytes, more than the 20480 that movedAside_data() requires.
        for (int i = 0; i < 30; ++i) {
            const QByteArray feature(492, char(i));
            sql.addFeature(&feature, QStringLiteral("характеристика %1").arg(i), QString());
        }
    }
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    return bytes;
}

} // namespace

class tst_tavsql_recovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void movedAside_data();
    void movedAside();
    void keptInPlace_data();
    void keptInPlace();
    void unreadableDirectoryEntry();

private:
    void verifyWorkingStore(const QString &dbPath, bool templateRow = true);
};

void tst_tavsql_recovery::initTestCase()
{
    setApplicationNames();
}

// The store opens with the complete schema and takes new rows.
void tst_tavsql_recovery::verifyWorkingStore(const QString &dbPath, bool templateRow)
{
    {
        // Opens the default path, so dbPath must name that same file and the caller's
        // FreshDataHome must still be alive. A failed check returns from this helper only; the
        // caller carries on with its next line.
        tavSql sql(nullptr);
        QVERIFY(sql.db.isOpen());
        // Type 33 with number 9 is used by no seeded row (17/321 and 17/5), so the unique index on
        // that pair cannot reject the insert.
        const int dev = sql.addDev(33, 9, QStringLiteral("новый"));
        QVERIFY(dev > 0);
        const QByteArray block(32, '\x07');
        QVERIFY(sql.setSnapShot(dev, &block, &block, QStringLiteral("s"), 0) > 0);
        QVERIFY(sql.addFeature(&block, QStringLiteral("f"), QString()) > 0);
        QVERIFY(sql.setAppProperty(QStringLiteral("exit_query"), true));
        if (templateRow)
            QCOMPARE(sql.getAppProperty(QStringLiteral("autoconnect")).toString(),
                     QStringLiteral("1"));
    }
    // Counts only the 23 listed names, so tables the user added do not disturb the result. A
    // missing index or trigger lowers it just as a missing table does.
    QCOMPARE(shellValue(dbPath, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                               "(%1)")
                                    .arg(schemaNameList())),
             QString::number(int(std::size(kSchemaNames))));
    QCOMPARE(shellValue(dbPath, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // A second start uses the repaired file as it is.
    tavSql again(nullptr);
    QVERIFY(again.brokenFileName().isEmpty());
    QCOMPARE(again.findDev(33, 9) > 0, true);
}

void tst_tavsql_recovery::movedAside_data()
{
    QTest::addColumn<QByteArray>("content");

    FreshDataHome scratch;
    const QByteArray user = userDatabase(scratch.path() + QStringLiteral("/user.db"));
    // The cuts below end at 8192, 13288 and 100 bytes, and the overwritten page ends at byte
    // 12288. A source above 20480 bytes makes sure that each of them really loses or damages data.
    QVERIFY(user.size() > 5 * 4096);

    QTest::newRow("text file") << QByteArray("Это не база данных.\r\nautoconnect=1\r\n");
    QTest::newRow("truncated at a page") << user.left(2 * 4096);
    QTest::newRow("truncated inside a page") << user.left(3 * 4096 + 1000);
    QTest::newRow("header only") << user.left(100);
    QByteArray garbage = user.left(100);
    // Fills from byte 100 up to 16384, four full pages, behind a real header. The formula gives
    // the same bytes on each run; at i = 100 it is 13100 ^ 12 = 13088, whose low byte is 0x20.
    for (int i = 100; i < 4 * 4096; ++i)
        garbage.append(char((i * 131) ^ (i >> 3)));
    QTest::newRow("header and garbage") << garbage;
    QByteArray zeroedPage = user;
    // Replaces the third page, bytes 8192 to 12287, with 0xEE and keeps the length, so the file
    // size gives no hint of the damage.
    zeroedPage.replace(2 * 4096, 4096, QByteArray(4096, '\xee'));
    QTest::newRow("overwritten page") << zeroedPage;

    // Databases whose tables of the same names cannot hold this store's rows.
    const QString foreign = scratch.path() + QStringLiteral("/foreign.db");
    bool ok = false;
    shell(foreign,
          QStringLiteral("CREATE TABLE device (serial TEXT); INSERT INTO device VALUES "
                         "('A-1');"),
          &ok);
    QVERIFY(ok);
    QTest::newRow("table with other columns") << readFile(foreign);
    // Without this the next script would add to the same file, and the foreign device table would
    // still be there to cause the move instead of the view.
    QFile::remove(foreign);
    // The name feature is taken here, but by a view, so looking up names alone would not reveal
    // that the table is missing.
    shell(foreign,
          QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1); CREATE VIEW "
                         "feature AS SELECT x FROM t;"),
          &ok);
    QVERIFY(ok);
    QTest::newRow("view in place of a table") << readFile(foreign);
}

void tst_tavsql_recovery::movedAside()
{
    QFETCH(QByteArray, content);
    FreshDataHome home;
    const QString path = home.dbPath();
    QVERIFY(writeFile(path, content));

    QString broken;
    {
        tavSql sql(nullptr);
        QVERIFY(sql.db.isOpen());
        broken = sql.brokenFileName();
    }
    QVERIFY(!broken.isEmpty());
    QCOMPARE(QFileInfo(broken).absolutePath(), QFileInfo(path).absolutePath());
    QVERIFY(QFileInfo(broken).fileName().startsWith(QStringLiteral("tav8.db.")));
    // The user's bytes are all kept, unchanged.
    QCOMPARE(readFile(broken), content);
    verifyWorkingStore(path);
    // Compared again because two more stores have been opened and rows written since; the file set
    // aside must not change.
    QCOMPARE(readFile(broken), content);
}

void tst_tavsql_recovery::keptInPlace_data()
{
    QTest::addColumn<QString>("setup");     // sqlite3 statements making the file; "" = empty file
    QTest::addColumn<QString>("kept");      // a query over the user's own rows
    QTest::addColumn<QStringList>("rows");  // what it must still return
    QTest::addColumn<bool>("fromTemplate"); // start from a copy of the template

    QTest::newRow("empty file") << QString() << QString() << QStringList() << false;
    // None of these names is one the store needs; device_extra only begins like one. The missing
    // schema can be added beside them.
    QTest::newRow("foreign database")
        << QStringLiteral("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('моя заметка'); "
                          "CREATE TABLE device_extra (x INTEGER);")
        << QStringLiteral("SELECT t FROM notes") << QStringList({"моя заметка"}) << false;
    // SQLite drops a table's indexes with it, so this script removes 8 of the 23 objects: two
    // tables, their four indexes, one trigger and one more index. The device table stays, and so
    // must its row.
    QTest::newRow("schema cut short")
        << QStringLiteral("DROP TABLE feature; DROP TABLE app_property; DROP TRIGGER "
                          "device_snapshot_delete; DROP INDEX \"device-type_name\"; INSERT INTO "
                          "device (device_type, device_number, device_name) VALUES "
                          "(17, 5, 'сохранённый');")
        << QStringLiteral("SELECT device_type, device_number, device_name FROM device WHERE "
                          "device_number=5")
        << QStringList({"17|5|сохранённый"}) << true;
    QTest::newRow("user settings without autoconnect")
        << QStringLiteral("DELETE FROM app_property; INSERT INTO app_property (app_property_key, "
                          "app_property_val) VALUES ('exit_query', '1'); DROP TABLE feature;")
        << QStringLiteral("SELECT app_property_key, app_property_val FROM app_property ORDER BY "
                          "app_property_id")
        << QStringList({"exit_query|1"}) << true;
}

void tst_tavsql_recovery::keptInPlace()
{
    QFETCH(QString, setup);
    QFETCH(QString, kept);
    QFETCH(QStringList, rows);
    QFETCH(bool, fromTemplate);
    FreshDataHome home;
    const QString path = home.dbPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (fromTemplate) {
        Q_INIT_RESOURCE(tav8_registry_db);
        QVERIFY(QFile::copy(QStringLiteral(":/resource/tav8.db"), path));
        // A file copied from a Qt resource is read-only, and the sqlite3 shell has to run the
        // setup script on it.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    if (setup.isEmpty() && !fromTemplate) {
        QVERIFY(writeFile(path, QByteArray()));
    } else {
        bool ok = false;
        shell(path, setup, &ok);
        QVERIFY(ok);
    }

    {
        tavSql sql(nullptr);
        QVERIFY(sql.db.isOpen());
        QVERIFY(sql.brokenFileName().isEmpty());
    }
    if (!kept.isEmpty())
        QCOMPARE(shell(path, kept), rows);
    // A single file means no copy moved aside and no journal or temporary file left behind.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
             QStringList({QStringLiteral("tav8.db")}));
    if (setup.isEmpty()) {
        QCOMPARE(shellValue(path, QStringLiteral("PRAGMA page_size")), QStringLiteral("4096"));
        QCOMPARE(shell(path, QStringLiteral("SELECT * FROM app_property")),
                 QStringList({"1|autoconnect|1"}));
    }
    // An existing table keeps the user's rows only; the template's row is not forced in.
    const bool ownSettings = kept.contains(QLatin1String("app_property"));
    if (ownSettings) {
        tavSql sql(nullptr);
        QVERIFY(!sql.getAppProperty(QStringLiteral("autoconnect")).isValid());
        QCOMPARE(sql.getAppProperty(QStringLiteral("exit_query")).toString(), QStringLiteral("1"));
    }
    verifyWorkingStore(path, !ownSettings);
    // Skipped for the user's settings: verifyWorkingStore() has just written exit_query in the
    // table this query reads.
    if (!kept.isEmpty() && !ownSettings)
        QCOMPARE(shell(path, kept), rows);
}

void tst_tavsql_recovery::unreadableDirectoryEntry()
{
    // A directory where the file belongs: kept with its contents, and a store made beside it.
    FreshDataHome home;
    const QString path = home.dbPath();
    // Writing below the path turns tav8.db itself into a directory, which SQLite cannot open as a
    // database.
    QVERIFY(writeFile(path + QStringLiteral("/inside.txt"), QByteArray("данные")));
    QString broken;
    {
        tavSql sql(nullptr);
        QVERIFY(sql.db.isOpen());
        broken = sql.brokenFileName();
    }
    QVERIFY(!broken.isEmpty());
    QCOMPARE(readFile(broken + QStringLiteral("/inside.txt")), QByteArray("данные"));
    verifyWorkingStore(path);
}

QTEST_GUILESS_MAIN(tst_tavsql_recovery)
#include "tst_tavsql_recovery.moc"
