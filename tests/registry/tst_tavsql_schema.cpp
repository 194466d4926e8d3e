// The template database and the file a first start makes from it, checked with the sqlite3
// shell against the schema the other parts of the application query.
#include "registrytest.h"
#include "tavsql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace registrytest;

// Checks the template database, the file a first start makes from it, and how the store behaves
// when reopened, closed or never opened at all. Files are examined with the sqlite3 shell as well
// as through the store, so an error in the store's own methods cannot hide itself. schema() puts
// the template and the per-user file through the same assertions. Tests that open tavSql(nullptr)
// create a FreshDataHome first, because that constructor uses the default path. Stores sit in
// inner scopes where the destructor has to run before the file is inspected.
class tst_tavsql_schema : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartCreatesWritableFile();
    void schema_data();
    void schema();
    void templateResourceIsCompressed();
    void existingFileIsKept();
    void closeCompacts();
    void closedConnectionFailsEverything();
};

void tst_tavsql_schema::initTestCase()
{
    // Registers the template under :/resource. schema() and templateResourceIsCompressed() read it
    // directly, so they cannot count on a store having done this first.
    Q_INIT_RESOURCE(tav8_registry_db);
    setApplicationNames();
}

void tst_tavsql_schema::firstStartCreatesWritableFile()
{
    FreshDataHome home;
    QVERIFY(home.isValid());
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Kelmor")));
    // The other tests open tavSql(nullptr) and then inspect home.dbPath(); this equality is what
    // lets them treat the two as one file.
    QCOMPARE(tavSql::defaultFileName(), home.dbPath());
    {
        tavSql sql(nullptr);
        QVERIFY(sql.db.isOpen());
        QCOMPARE(sql.db.connectionName(), QString::fromLatin1(QSqlDatabase::defaultConnection));
        QCOMPARE(sql.getAppProperty(QStringLiteral("autoconnect")), QVariant(QStringLiteral("1")));
        QVERIFY(sql.brokenFileName().isEmpty());
    }
    const QFileInfo info(home.dbPath());
    QVERIFY(info.isFile());
    // A plain copy of a Qt resource is read-only, so the owner's write permission has to be set
    // before the store can save anything.
    QVERIFY(info.permissions() & QFile::WriteOwner);
    QVERIFY(info.permissions() & QFile::ReadOwner);
    QVERIFY(!(info.permissions() & QFile::WriteOther));
    // Writable in fact, not only by its mode bits.
    bool ok = false;
    shell(home.dbPath(), QStringLiteral("INSERT INTO device (device_number) VALUES (5);"), &ok);
    QVERIFY(ok);
}

void tst_tavsql_schema::schema_data()
{
    QTest::addColumn<bool>("fromResource");
    // The same expectations apply to both rows, so the store must not alter schema, page size or
    // data when it makes its file and closes it.
    QTest::newRow("template resource") << true;
    QTest::newRow("per-user copy after a run") << false;
}

void tst_tavsql_schema::schema()
{
    QFETCH(bool, fromResource);
    FreshDataHome home;
    QString file;
    if (fromResource) {
        file = home.path() + QStringLiteral("/template.db");
        QVERIFY(QFile::copy(QStringLiteral(":/resource/tav8.db"), file));
    } else {
        {
            // Built and destroyed at once: the constructor makes the file, and the end of the
            // block closes it before the shell reads it.
            tavSql sql(nullptr);
        }
        file = home.dbPath();
    }

    // Names sort by byte, so '-' (0x2D) comes before '_' (0x5F): device-type_name precedes
    // device_property-device_id. There are no sqlite_autoindex entries in the list, so no table
    // may declare UNIQUE inline; uniqueness comes from the named indexes. sqlite_sequence appears
    // because of AUTOINCREMENT.
    QCOMPARE(shell(file, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master "
                                        "ORDER BY type, name")),
             QStringList({
                 QStringLiteral("index|app_property-app_property_key|app_property"),
                 QStringLiteral("index|device-device_refdata|device"),
                 QStringLiteral("index|device-device_type|device"),
                 QStringLiteral("index|device-type_name|device"),
                 QStringLiteral("index|device-type_number|device"),
                 QStringLiteral("index|device-type_number_ref|device"),
                 QStringLiteral("index|device_property-device_id|device_property"),
                 QStringLiteral("index|device_property-device_id_key|device_property"),
                 QStringLiteral("index|device_snapshot-device_id|device_snapshot"),
                 QStringLiteral("index|device_snapshot-device_snapshot_data|device_snapshot"),
                 QStringLiteral("index|device_snapshot_property-device_snapshot_id|"
                                "device_snapshot_property"),
                 QStringLiteral("index|device_snapshot_property-device_snapshot_id_key|"
                                "device_snapshot_property"),
                 QStringLiteral("index|feature-feature_data|feature"),
                 QStringLiteral("index|feature-feature_name_search|feature"),
                 QStringLiteral("index|feature-feature_type|feature"),
                 QStringLiteral("table|app_property|app_property"),
                 QStringLiteral("table|device|device"),
                 QStringLiteral("table|device_property|device_property"),
                 QStringLiteral("table|device_snapshot|device_snapshot"),
                 QStringLiteral("table|device_snapshot_property|device_snapshot_property"),
                 QStringLiteral("table|feature|feature"),
                 QStringLiteral("table|sqlite_sequence|sqlite_sequence"),
                 QStringLiteral("trigger|device_delete|device"),
                 QStringLiteral("trigger|device_snapshot_delete|device_snapshot"),
             }));

    // name|declared type|not null|default|primary key, in declaration order.
    const QMap<QString, QStringList> columns = {
        {QStringLiteral("device"),
         {"device_id|INTEGER|0||1", "device_type|INTEGER|0|0|0", "device_number|INTEGER|0|0|0",
          "device_name|TEXT|0||0", "device_name_search|TEXT|0||0", "device_refdata|BLOB|0||0"}},
        {QStringLiteral("device_snapshot"),
         {"device_snapshot_id|INTEGER|0||1", "device_id|INTEGER|0||0",
          "device_snapshot_info|TEXT|0||0", "device_snapshot_info_search|TEXT|0||0",
          "device_snapshot_datetime|DATETIME|0||0", "device_snapshot_data|BLOB|0||0",
          "device_snapshot_refdata|BLOB|0||0", "device_snapshot_factory|INTEGER|0|0|0"}},
        {QStringLiteral("device_snapshot_property"),
         {"device_snapshot_property_id|INTEGER|0||1", "device_snapshot_id|INTEGER|0||0",
          "device_snapshot_property_key|TEXT|0||0", "device_snapshot_property_val|TEXT|0||0"}},
        {QStringLiteral("device_property"),
         {"device_property_id|INTEGER|0||1", "device_id|INTEGER|0||0",
          "device_property_key|TEXT|0||0", "device_property_val|TEXT|0||0"}},
        {QStringLiteral("app_property"),
         {"app_property_id|INTEGER|0||1", "app_property_key|TEXT|0||0",
          "app_property_val|TEXT|0||0"}},
        {QStringLiteral("feature"),
         {"feature_id|INTEGER|0||1", "feature_type|INTEGER|0||0", "feature_datetime|TEXT|0||0",
          "feature_name|TEXT|0||0", "feature_name_search|TEXT|0||0", "feature_info|TEXT|0||0",
          "feature_data|BLOB|0||0"}},
    };
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // The shell prints NULL as empty text, so device_id|INTEGER|0||1 reads as no NOT NULL
        // clause, no default, primary key. The column notnull is quoted because it is also an SQL
        // keyword.
        QCOMPARE(shell(file, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                            "FROM pragma_table_info('%1') ORDER BY cid")
                                 .arg(it.key())),
                 it.value());
        // table_info does not report AUTOINCREMENT, so the stored CREATE TABLE text is searched.
        // instr() returns a position, and > 0 turns it into 1 or 0. The words must be separated by
        // single spaces to match.
        QCOMPARE(shellValue(file, QStringLiteral("SELECT instr(upper(sql), 'PRIMARY KEY "
                                                 "AUTOINCREMENT') > 0 FROM sqlite_master WHERE "
                                                 "name='%1'")
                                      .arg(it.key())),
                 QStringLiteral("1"));
        // Links between tables are not declared as foreign keys; adding one would fail here.
        QCOMPARE(
            shellValue(
                file,
                QStringLiteral("SELECT count(*) FROM pragma_foreign_key_list('%1')").arg(it.key())),
            QStringLiteral("0"));
    }

    // name|unique|columns in index order
    const QString indexSql = QStringLiteral(
        "SELECT il.name || '|' || il.\"unique\" || '|' || (SELECT group_concat(name, ',') FROM "
        "(SELECT name FROM pragma_index_info(il.name) ORDER BY seqno)) "
        "FROM pragma_index_list('%1') il ORDER BY il.name");
    // One row per index, for example device-type_number|1|device_type,device_number: name, unique
    // flag, then the columns, ordered by seqno before group_concat() joins them. The 1 means that
    // a type and number pair can belong to one device only, while device-type_name allows equal
    // names.
    QCOMPARE(
        shell(file, indexSql.arg(QStringLiteral("device"))),
        QStringList({"device-device_refdata|0|device_refdata", "device-device_type|0|device_type",
                     "device-type_name|0|device_type,device_name_search",
                     "device-type_number|1|device_type,device_number",
                     "device-type_number_ref|1|device_type,device_number,device_refdata"}));
    QCOMPARE(shell(file, indexSql.arg(QStringLiteral("device_snapshot"))),
             QStringList({"device_snapshot-device_id|0|device_id",
                          "device_snapshot-device_snapshot_data|0|device_snapshot_data,"
                          "device_snapshot_refdata"}));
    // Unique on id and key together, so a snapshot holds one value per key, while the same key may
    // occur in other snapshots.
    QCOMPARE(shell(file, indexSql.arg(QStringLiteral("device_snapshot_property"))),
             QStringList({"device_snapshot_property-device_snapshot_id|0|device_snapshot_id",
                          "device_snapshot_property-device_snapshot_id_key|1|device_snapshot_id,"
                          "device_snapshot_property_key"}));
    QCOMPARE(shell(file, indexSql.arg(QStringLiteral("device_property"))),
             QStringList({"device_property-device_id|0|device_id",
                          "device_property-device_id_key|1|device_id,device_property_key"}));
    QCOMPARE(shell(file, indexSql.arg(QStringLiteral("app_property"))),
             QStringList({"app_property-app_property_key|1|app_property_key"}));
    // All three are non-unique, so the schema itself does not stop two features from having the
    // same data or search name.
    QCOMPARE(shell(file, indexSql.arg(QStringLiteral("feature"))),
             QStringList({"feature-feature_data|0|feature_data",
                          "feature-feature_name_search|0|feature_name_search",
                          "feature-feature_type|0|feature_type"}));

    // The recovery tests cut and overwrite files in steps of 4096 bytes and rely on this page
    // size.
    QCOMPARE(shellValue(file, QStringLiteral("PRAGMA page_size")), QStringLiteral("4096"));
    QCOMPARE(shellValue(file, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-8"));
    QCOMPARE(shellValue(file, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    QCOMPARE(shellValue(file, QStringLiteral("PRAGMA user_version")), QStringLiteral("0"));
    QCOMPARE(shellValue(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    // File header: page size (big-endian), rollback journal (versions 1/1), UTF-8 (1).
    const QByteArray header = readFile(file).left(100);
    // The explicit length keeps the final zero byte: 15 characters plus NUL make the 16-byte
    // signature, and without it QByteArray would stop at the NUL.
    QCOMPARE(header.left(16), QByteArray("SQLite format 3\0", 16));
    // Read big-endian, 0x10 0x00 is 16 * 256 = 4096.
    QCOMPARE(header.mid(16, 2), QByteArray("\x10\x00", 2));
    QCOMPARE(header.mid(18, 2), QByteArray("\x01\x01", 2));
    QCOMPARE(header.mid(56, 4), QByteArray("\x00\x00\x00\x01", 4));

    // The one data row, stored as text, and the next ids: 2 for app_property, 1 elsewhere.
    QCOMPARE(shell(file, QStringLiteral("SELECT app_property_id, app_property_key, "
                                        "app_property_val, typeof(app_property_val) FROM "
                                        "app_property")),
             QStringList({"1|autoconnect|1|text"}));
    // A table gets its entry here at its first insert and keeps it when rows are deleted, so test
    // rows left over from making the template would show up.
    QCOMPARE(shell(file, QStringLiteral("SELECT name, seq FROM sqlite_sequence")),
             QStringList({"app_property|1"}));
    const QString counts = shellValue(
        file, QStringLiteral("SELECT (SELECT count(*) FROM device) + (SELECT count(*) FROM "
                             "device_snapshot) + (SELECT count(*) FROM device_snapshot_property) "
                             "+ (SELECT count(*) FROM device_property) + (SELECT count(*) FROM "
                             "feature)"));
    QCOMPARE(counts, QStringLiteral("0"));
}

void tst_tavsql_schema::templateResourceIsCompressed()
{
    const QResource resource(QStringLiteral(":/resource/tav8.db"));
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::ZlibCompression);
    QVERIFY(resource.uncompressedSize() > resource.size());
    // A database is a whole number of pages; a remainder would mean a cut or padded template.
    QCOMPARE(resource.uncompressedSize() % 4096, qint64(0));
}

void tst_tavsql_schema::existingFileIsKept()
{
    FreshDataHome home;
    int id = -1;
    {
        tavSql sql(nullptr);
        id = sql.addDev(17, 1234, QStringLiteral("ТАВ-8 №1234"));
        QVERIFY(id > 0);
        QVERIFY(sql.setAppProperty(QStringLiteral("autoconnect"), false));
    }
    {
        tavSql sql(nullptr);
        QCOMPARE(sql.findDev(17, 1234), id);
        // The value false is stored as the text 0, and the second start must not put the
        // template's 1 back.
        QCOMPARE(sql.getAppProperty(QStringLiteral("autoconnect")).toString(), QStringLiteral("0"));
        QVERIFY(sql.brokenFileName().isEmpty());
    }
    QCOMPARE(QDir(QFileInfo(home.dbPath()).absolutePath()).entryList(QDir::Files),
             QStringList({QStringLiteral("tav8.db")}));
}

void tst_tavsql_schema::closeCompacts()
{
    FreshDataHome home;
    {
        tavSql sql(nullptr);
        const QByteArray block(492, '\x03');
        // Declared after sql and so destroyed before it, which ends the query before the store
        // closes its connection and compacts the file.
        QSqlQuery query(sql.db);
        // 200 blobs of 492 bytes are 98400 bytes, over 24 pages of 4096, so deleting them is sure
        // to leave free pages.
        for (int i = 0; i < 200; ++i)
            QVERIFY(sql.addFeature(&block, QStringLiteral("f%1").arg(i), QString()) > 0);
        QVERIFY(query.exec(QStringLiteral("DELETE FROM feature")));
        // Read while the store is still open: the free pages must exist before the close, or the 0
        // found afterwards would prove nothing.
        QVERIFY(shellValue(home.dbPath(), QStringLiteral("PRAGMA freelist_count")).toInt() > 0);
    }
    QCOMPARE(shellValue(home.dbPath(), QStringLiteral("PRAGMA freelist_count")),
             QStringLiteral("0"));
    QCOMPARE(shellValue(home.dbPath(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
}

void tst_tavsql_schema::closedConnectionFailsEverything()
{
    FreshDataHome home;
    tavSql sql(QString(), nullptr);
    QVERIFY(!sql.db.isOpen());
    const QByteArray block(492, '\0');
    // Recognisable starting values: a failed findDev() must leave both output arguments as they
    // were.
    uint type = 7, number = 8;
    // On a closed store, calls that yield an id or a count give -1, updates that report success
    // give false, and list lookups come back empty.
    QCOMPARE(sql.addDev(1, 2, QStringLiteral("x")), -1);
    QCOMPARE(sql.updRefData(1, &block, 1, 2, QStringLiteral("x")), false);
    QCOMPARE(sql.findDev(&block, &type, &number), -1);
    QCOMPARE(type, 7u);
    QCOMPARE(number, 8u);
    QCOMPARE(sql.findDev(1, 2), -1);
    // A real count cannot be -1, so callers can tell failure from an empty result.
    QCOMPARE(sql.getSnapShotCount(1), -1);
    QCOMPARE(sql.getSnapShotInfo(1), QString());
    QCOMPARE(sql.setSnapShot(1, &block, &block, QStringLiteral("i"), 0), -1);
    QVERIFY(sql.findSnapShot(&block, &block, 0).isEmpty());
    QCOMPARE(sql.setAppProperty(QStringLiteral("k"), 1), false);
    QVERIFY(!sql.getAppProperty(QStringLiteral("autoconnect")).isValid());
    QVERIFY(sql.getDevProperty(0).isEmpty());
    sql.setDevProperty(0, QStringLiteral("k"), 1);
    QCOMPARE(sql.setFeature(&block, QStringLiteral("n"), QString(), 0), -1);
    QCOMPARE(sql.addFeature(&block, QStringLiteral("n"), QString()), -1);
    QVERIFY(sql.findFeature(QString()).isEmpty());
    // Nothing was created on disk for a store that has no file.
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Kelmor")));
}

QTEST_GUILESS_MAIN(tst_tavsql_schema)
#include "tst_tavsql_schema.moc"
