// Devices, configuration snapshots, the delete triggers and the row count of a query.
#include "registrytest.h"
#include "tavsql.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace registrytest;

namespace {

// Makes a blob of one repeated byte, 64 bytes long unless told otherwise. Blobs of the same length
// but different fill bytes are unequal, and two calls with the same arguments are equal, so a test
// controls exactly which keys and configurations match. Reference data in these tests is mostly 72
// bytes long.
QByteArray block(char fill, int size = 64)
{
    return QByteArray(size, fill);
}

} // namespace

// Every test function, and every row of a data-driven one, runs on a store of its own, because Qt
// Test calls init() before it and cleanup() after it. That is why tests can expect exact row
// counts and can read a column without a WHERE clause.
class tst_tavsql_devices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addDevKeepsStoredRow();
    void typeCodeIsStoredUnsigned();
    void uniqueIndexRefusesSecondRow();
    void updRefData();
    void findDevByRefData();
    void findOrAddDev_data();
    void findOrAddDev();
    void snapShotFactoryRule();
    void snapShotUpdateKeepsDateAndFlag();
    void snapShotFactoryIsNeverUpdated();
    void snapShotNeedsDevice();
    void snapShotCountAndInfo();
    void findSnapShotOrderAndNames();
    void findSnapShotOfOneDevice();
    void snapShotLabelNumberOnce_data();
    void snapShotLabelNumberOnce();
    void deleteTriggers();
    void lowerCasedSearchColumns_data();
    void lowerCasedSearchColumns();
    void plainText_data();
    void plainText();
    void querySize();

private:
    // Runs a statement on the store's own connection; for setting up and reading back rows.
    QSqlQuery run(const QString &sql);
    QString cell(const QString &sql);

    // Declared before m_sql so that implicit destruction, which runs in reverse order, also closes
    // the store before the data home goes away.
    std::unique_ptr<FreshDataHome> m_home;
    std::unique_ptr<tavSql> m_sql;
};

void tst_tavsql_devices::initTestCase()
{
    // Qt Test runs this once, before the first init(), so the names are already set when the first
    // store is created.
    setApplicationNames();
}

void tst_tavsql_devices::init()
{
    // The store is not told a path, yet the tests read its file at m_home->dbPath(). The data home
    // therefore has to be in place before the store is constructed.
    m_home = std::make_unique<FreshDataHome>();
    QVERIFY(m_home->isValid());
    m_sql = std::make_unique<tavSql>(nullptr);
    // A failed check in init() makes Qt Test skip the test function, so a test body can rely on an
    // open connection.
    QVERIFY(m_sql->db.isOpen());
}

void tst_tavsql_devices::cleanup()
{
    // The reverse of init(): the store lets go of its database before the home that holds the file
    // is released.
    m_sql.reset();
    m_home.reset();
}

QSqlQuery tst_tavsql_devices::run(const QString &sql)
{
    // The query is tied to the store's connection, so the returned object must not be used after
    // m_sql is reset. Tests that reopen the store run their statements afresh.
    QSqlQuery query(m_sql->db);
    // A failing statement only prints a warning. Where the result is dropped, as in the setup
    // UPDATEs, that warning is the one direct sign; where rows are read, next() returns false and
    // the caller's check fails.
    if (!query.exec(sql))
        qWarning("statement failed: %s", qPrintable(query.lastError().text()));
    return query;
}

QString tst_tavsql_devices::cell(const QString &sql)
{
    QSqlQuery query = run(sql);
    return query.next() ? query.value(0).toString() : QStringLiteral("<none>");
}

void tst_tavsql_devices::addDevKeepsStoredRow()
{
    const int id = m_sql->addDev(17, 12, QStringLiteral("ТАВ-8 №0012"));
    QVERIFY(id > 0);
    // Type and number together identify the row. The second call returns the first id, adds
    // nothing and leaves the stored name alone, even though it passes another one.
    QCOMPARE(m_sql->addDev(17, 12, QStringLiteral("Другое имя")), id);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device")), QStringLiteral("1"));
    QCOMPARE(cell(QStringLiteral("SELECT device_name FROM device")), QStringLiteral("ТАВ-8 №0012"));
    // A new row starts without reference data.
    QCOMPARE(cell(QStringLiteral("SELECT device_refdata IS NULL FROM device")),
             QStringLiteral("1"));
    const int other = m_sql->addDev(17, 13, QStringLiteral("ТАВ-8 №0013"));
    QVERIFY(other > id);
    QCOMPARE(m_sql->findDev(17, 12), id);
    QCOMPARE(m_sql->findDev(17, 13), other);
    // The number alone is not enough: 12 is stored, but under type 17, so type 33 finds nothing.
    QCOMPARE(m_sql->findDev(33, 12), -1);
}

void tst_tavsql_devices::typeCodeIsStoredUnsigned()
{
    const uint type = 0x0970AA0F;
    const int id = m_sql->addDev(type, 65535, QStringLiteral("ТАВ-8/16 №65535"));
    QVERIFY(id > 0);
    // The store is closed before the file is read from outside, then opened again. The lookups
    // after that also show that the row and its id outlive the connection.
    m_sql.reset();
    // 0x0970AA0F is 158378511 in decimal, and typeof() confirms that the column holds a number and
    // not text.
    QCOMPARE(shellValue(m_home->dbPath(), QStringLiteral("SELECT device_type, device_number, "
                                                         "typeof(device_type) FROM device")),
             QStringLiteral("158378511|65535|integer"));
    m_sql = std::make_unique<tavSql>(nullptr);
    QCOMPARE(m_sql->findDev(type, 65535), id);
    const QByteArray ref = block('\x5a');
    // updRefData() replaces type and number as well as the reference data. The row moves from
    // 0x0970AA0F/65535 to 0x0960AA0F/40000 while keeping its id, and the lookup by key must report
    // the new pair through its two output pointers.
    QVERIFY(m_sql->updRefData(id, &ref, 0x0960AA0F, 40000, QStringLiteral("x")));
    uint foundType = 0, foundNumber = 0;
    QCOMPARE(m_sql->findDev(&ref, &foundType, &foundNumber), id);
    QCOMPARE(foundType, 0x0960AA0Fu);
    QCOMPARE(foundNumber, 40000u);
}

void tst_tavsql_devices::uniqueIndexRefusesSecondRow()
{
    QVERIFY(m_sql->addDev(49, 100, QStringLiteral("a")) > 0);
    const int second = m_sql->addDev(49, 101, QStringLiteral("b"));
    QVERIFY(second > 0);
    // addDev() would simply return the existing id for 49/100, so the duplicate is inserted with
    // plain SQL to reach the index itself.
    QSqlQuery insert(m_sql->db);
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO device (device_type, device_number) "
                                          "VALUES (:t, :n)")));
    insert.bindValue(QStringLiteral(":t"), 49u);
    insert.bindValue(QStringLiteral(":n"), 100u);
    QVERIFY(!insert.exec());
    // An update that would make a second row for the first instrument fails too.
    const QByteArray ref = block('\x01');
    // The second row has number 101, and changing it to 100 would collide with the first row. The
    // call must report failure and the row must still read 101 afterwards, with both rows present.
    QVERIFY(!m_sql->updRefData(second, &ref, 49, 100, QStringLiteral("b")));
    QCOMPARE(
        cell(QStringLiteral("SELECT device_number FROM device WHERE device_id=%1").arg(second)),
        QStringLiteral("101"));
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device")), QStringLiteral("2"));
}

void tst_tavsql_devices::updRefData()
{
    const int id = m_sql->addDev(33, 7, QStringLiteral("old"));
    const QByteArray ref = block('\x11', 72);
    QVERIFY(m_sql->updRefData(id, &ref, 34, 8, QStringLiteral("ТАВ-8М №0008")));
    QSqlQuery row = run(QStringLiteral("SELECT device_type, device_number, device_name, "
                                       "device_name_search, device_refdata FROM device"));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toUInt(), 34u);
    QCOMPARE(row.value(1).toUInt(), 8u);
    QCOMPARE(row.value(2).toString(), QStringLiteral("ТАВ-8М №0008"));
    // The search column is rewritten together with the name, in lower case, Cyrillic letters
    // included. If it kept the text from addDev(), searches would still go by "old".
    QCOMPARE(row.value(3).toString(), QStringLiteral("тав-8м №0008"));
    QCOMPARE(row.value(4).toByteArray(), ref);
    // Writing the same values again still updates the row.
    QVERIFY(m_sql->updRefData(id, &ref, 34, 8, QStringLiteral("ТАВ-8М №0008")));

    // No row with that id: nothing changed, so no success.
    QVERIFY(!m_sql->updRefData(id + 100, &ref, 1, 1, QStringLiteral("x")));
    QVERIFY(!m_sql->updRefData(0, &ref, 1, 1, QStringLiteral("x")));
    QVERIFY(!m_sql->updRefData(-1, &ref, 1, 1, QStringLiteral("x")));
    // A null key pointer is refused even though the id exists.
    QVERIFY(!m_sql->updRefData(id, nullptr, 1, 1, QStringLiteral("x")));
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device")), QStringLiteral("1"));
}

void tst_tavsql_devices::findDevByRefData()
{
    const QByteArray refA = block('\xa1', 72);
    const QByteArray refB = block('\xb2', 72);
    const int a = m_sql->addDev(17, 1, QStringLiteral("a"));
    const int b = m_sql->addDev(17, 2, QStringLiteral("b"));
    const int c = m_sql->addDev(65, 3, QStringLiteral("c"));
    QVERIFY(m_sql->updRefData(a, &refA, 17, 1, QStringLiteral("a")));
    QVERIFY(m_sql->updRefData(b, &refB, 17, 2, QStringLiteral("b")));

    // 999 is a marker that differs from every stored type and number, so an output that was
    // written to, or left alone, can be told from its starting value.
    uint type = 999, number = 999;
    QCOMPARE(m_sql->findDev(&refB, &type, &number), b);
    QCOMPARE(type, 17u);
    QCOMPARE(number, 2u);

    // Two devices with one key: not found, and the outputs stay as they were.
    QVERIFY(m_sql->updRefData(c, &refA, 65, 3, QStringLiteral("c")));
    type = 999;
    number = 999;
    QCOMPARE(m_sql->findDev(&refA, &type, &number), -1);
    const QByteArray unknown = block('\x77', 72);
    QCOMPARE(m_sql->findDev(&unknown, &type, &number), -1);
    QCOMPARE(type, 999u);
    QCOMPARE(number, 999u);

    // Rows without reference data never match, not even an empty key.
    const int d = m_sql->addDev(1, 4, QStringLiteral("d"));
    // This array is empty but not null, whereas the default-constructed one below is null. Device
    // d gets the empty key written and e keeps no reference data, so neither a zero-length blob
    // nor a missing value may count as a match.
    const QByteArray empty("", 0);
    QVERIFY(m_sql->updRefData(d, &empty, 1, 4, QStringLiteral("d")));
    m_sql->addDev(1, 5, QStringLiteral("e"));
    QCOMPARE(m_sql->findDev(&empty, &type, &number), -1);
    const QByteArray null;
    QCOMPARE(m_sql->findDev(&null, &type, &number), -1);
    QCOMPARE(m_sql->findDev(nullptr, &type, &number), -1);
    // Both output pointers may be null when the caller only wants the id.
    QCOMPARE(m_sql->findDev(&refB, nullptr, nullptr), b);
}

// The cells use a small notation: the part before the bar is one letter standing for the reference
// data, the part after it is the name. "Q|stored" is a row named "stored" with references Q, and
// "|stored" is the same row with none. The name N replaces the stored one only when the references
// change too; when R is already stored, the row keeps its name.
void tst_tavsql_devices::findOrAddDev_data()
{
    // One instrument, type 33 number 5, connected with references R under the name N.
    QTest::addColumn<QString>("stored"); // the row before: "" none, else "refs|name"
    QTest::addColumn<bool>("sameId");    // the stored row is the one found
    QTest::addColumn<QString>("after");  // refs|name of the row afterwards

    QTest::newRow("no row yet") << QString() << false << QStringLiteral("R|N");
    QTest::newRow("row with its references")
        << QStringLiteral("R|stored") << true << QStringLiteral("R|stored");
    QTest::newRow("row without references")
        << QStringLiteral("|stored") << true << QStringLiteral("R|N");
    QTest::newRow("row with older references")
        << QStringLiteral("Q|stored") << true << QStringLiteral("R|N");
}

void tst_tavsql_devices::findOrAddDev()
{
    QFETCH(QString, stored);
    QFETCH(bool, sameId);
    QFETCH(QString, after);
    const auto refs = [](const QString &letter) {
        // The letter itself becomes the fill byte, so "R" gives 72 bytes of 'R'. An empty part
        // gives an empty array, which the setup below takes as a sign to leave the references
        // unset.
        return letter.isEmpty() ? QByteArray() : block(letter.at(0).toLatin1(), 72);
    };
    // Another instrument with the same references is never taken for this one.
    const int other = m_sql->addDev(17, 5, QStringLiteral("other"));
    const QByteArray r = refs(QStringLiteral("R"));
    QVERIFY(m_sql->updRefData(other, &r, 17, 5, QStringLiteral("other")));
    int storedId = -1;
    if (!stored.isEmpty()) {
        // section() from field 1 takes everything after the bar, and from 0 to 0 only what stands
        // before it. "Q|stored" therefore yields the name "stored" and the references "Q".
        storedId = m_sql->addDev(33, 5, stored.section(QLatin1Char('|'), 1));
        const QByteArray old = refs(stored.section(QLatin1Char('|'), 0, 0));
        if (!old.isEmpty())
            QVERIFY(m_sql->updRefData(storedId, &old, 33, 5, stored.section(QLatin1Char('|'), 1)));
    }

    const int id = m_sql->findOrAddDev(&r, 33, 5, QStringLiteral("N"));
    QVERIFY(id >= 1 && id != other);
    // With no stored row, storedId is still -1 and cannot equal the valid id checked above, so the
    // expected value is false.
    QCOMPARE(id == storedId, sameId);
    QSqlQuery row = run(QStringLiteral("SELECT device_refdata, device_name, device_name_search "
                                       "FROM device WHERE device_type=33 AND device_number=5"));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toByteArray(), refs(after.section(QLatin1Char('|'), 0, 0)));
    QCOMPARE(row.value(1).toString(), after.section(QLatin1Char('|'), 1));
    QCOMPARE(row.value(2).toString(), after.section(QLatin1Char('|'), 1).toLower());
    // The other instrument plus this one. A third row would mean that a stored row was duplicated
    // instead of being found and updated.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device")), QStringLiteral("2"));
    // Asked again, it finds the same row.
    QCOMPARE(m_sql->findOrAddDev(&r, 33, 5, QStringLiteral("N")), id);
}

void tst_tavsql_devices::snapShotFactoryRule()
{
    const int dev = m_sql->addDev(17, 7, QStringLiteral("ТАВ-8 №0007"));
    const QByteArray ref = block('\x01', 72);
    const QByteArray first = block('\x10');
    const QByteArray second = block('\x20');

    // The first snapshot of a device becomes its factory one, whatever its description says. The
    // last argument is the id of a snapshot to overwrite, and 0 asks for none.
    const int factory = m_sql->setSnapShot(dev, &first, &ref, QStringLiteral("любое описание"), 0);
    QVERIFY(factory > 0);
    const int ordinary = m_sql->setSnapShot(dev, &second, &ref, QStringLiteral("Моя"), 0);
    QVERIFY(ordinary > factory);
    // The inner ORDER BY fixes the order in which the flags are joined, so "1,0" reads as factory
    // first, then ordinary.
    QCOMPARE(cell(QStringLiteral("SELECT group_concat(device_snapshot_factory) FROM (SELECT "
                                 "device_snapshot_factory FROM device_snapshot ORDER BY "
                                 "device_snapshot_id)")),
             QStringLiteral("1,0"));

    const QString stamp = cell(QStringLiteral("SELECT device_snapshot_datetime FROM "
                                              "device_snapshot WHERE device_snapshot_id=%1")
                                   .arg(ordinary));
    QVERIFY(QDateTime::fromString(stamp, Qt::ISODateWithMs).isValid());
    // The stored time carries no UTC mark, so Qt parses it back as local time.
    QVERIFY(!stamp.endsWith(QLatin1Char('Z')));
    // The same configuration again: the ordinary row, nothing written.
    QCOMPARE(m_sql->setSnapShot(dev, &second, &ref, QStringLiteral("Моя"), 0), ordinary);
    QCOMPARE(m_sql->getSnapShotCount(dev), 2);

    // A configuration equal to the factory one is not merged into it.
    const int third = m_sql->setSnapShot(dev, &first, &ref, QStringLiteral("копия"), 0);
    QVERIFY(third > ordinary);
    QCOMPARE(cell(QStringLiteral("SELECT device_snapshot_factory FROM device_snapshot WHERE "
                                 "device_snapshot_id=%1")
                      .arg(third)),
             QStringLiteral("0"));
    QCOMPARE(m_sql->getSnapShotCount(dev), 3);
}

void tst_tavsql_devices::snapShotUpdateKeepsDateAndFlag()
{
    const int dev = m_sql->addDev(17, 7, QStringLiteral("d"));
    const QByteArray ref = block('\x01', 72);
    const QByteArray a = block('\x10');
    const QByteArray b = block('\x20');
    const QByteArray c = block('\x30');
    // Takes up the factory slot, because a device's first snapshot gets that flag. Without this
    // call the next one would be the factory row, which is not overwritten.
    m_sql->setSnapShot(dev, &a, &ref, QStringLiteral("factory"), 0);
    const int id = m_sql->setSnapShot(dev, &b, &ref, QStringLiteral("before"), 0);
    // Plants a date far in the past, so that an update which refreshed the time would be noticed
    // in the comparison below.
    run(QStringLiteral("UPDATE device_snapshot SET device_snapshot_datetime="
                       "'2020-02-03T04:05:06.007' WHERE device_snapshot_id=%1")
            .arg(id));

    // With the id of an ordinary snapshot as the last argument, description, search text and data
    // are replaced in place. The id, date and flag stay, and the count remains 2.
    QCOMPARE(m_sql->setSnapShot(dev, &c, &ref, QStringLiteral("После ПРАВКИ"), id), id);
    QSqlQuery row = run(QStringLiteral("SELECT device_snapshot_info, device_snapshot_info_search, "
                                       "device_snapshot_data, device_snapshot_datetime, "
                                       "device_snapshot_factory FROM device_snapshot WHERE "
                                       "device_snapshot_id=%1")
                            .arg(id));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), QStringLiteral("После ПРАВКИ"));
    QCOMPARE(row.value(1).toString(), QStringLiteral("после правки"));
    QCOMPARE(row.value(2).toByteArray(), c);
    QCOMPARE(row.value(3).toString(), QStringLiteral("2020-02-03T04:05:06.007"));
    QCOMPARE(row.value(4).toInt(), 0);
    QCOMPARE(m_sql->getSnapShotCount(dev), 2);
    QCOMPARE(m_sql->getSnapShotInfo(id), QStringLiteral("После ПРАВКИ"));
}

void tst_tavsql_devices::snapShotFactoryIsNeverUpdated()
{
    const int dev = m_sql->addDev(17, 7, QStringLiteral("d"));
    const QByteArray ref = block('\x01', 72);
    const QByteArray a = block('\x10');
    const QByteArray b = block('\x20');
    const int factory = m_sql->setSnapShot(dev, &a, &ref, QStringLiteral("Заводская настройка"), 0);
    // The factory row is named as the one to overwrite. The call still succeeds, but it stores a
    // new ordinary row with a higher id and leaves the factory row's description and data as they
    // were.
    const int stored = m_sql->setSnapShot(dev, &b, &ref, QStringLiteral("new"), factory);
    QVERIFY(stored > factory);
    QCOMPARE(m_sql->getSnapShotInfo(factory), QStringLiteral("Заводская настройка"));
    // The comparison is done inside SQL: the 64 bytes are written as 128 hex digits in a blob
    // literal, and the result is 1 when the stored data is equal.
    QCOMPARE(cell(QStringLiteral("SELECT device_snapshot_data=x'%1' FROM device_snapshot WHERE "
                                 "device_snapshot_id=%2")
                      .arg(QString::fromLatin1(a.toHex()))
                      .arg(factory)),
             QStringLiteral("1"));
    QCOMPARE(cell(QStringLiteral("SELECT device_snapshot_factory FROM device_snapshot WHERE "
                                 "device_snapshot_id=%1")
                      .arg(stored)),
             QStringLiteral("0"));

    // A snapshot id of another device is not touched either.
    const int otherDev = m_sql->addDev(17, 8, QStringLiteral("e"));
    m_sql->setSnapShot(otherDev, &a, &ref, QStringLiteral("f"), 0);
    const int otherOrdinary = m_sql->setSnapShot(otherDev, &b, &ref, QStringLiteral("g"), 0);
    // The id belongs to otherDev while the call is for dev, so it is not used for an update. The
    // data equals dev's factory snapshot, which is not merged with either, so a new row is the
    // only outcome left.
    const int mine = m_sql->setSnapShot(dev, &a, &ref, QStringLiteral("h"), otherOrdinary);
    QVERIFY(mine > otherOrdinary);
    QCOMPARE(m_sql->getSnapShotInfo(otherOrdinary), QStringLiteral("g"));
}

void tst_tavsql_devices::snapShotNeedsDevice()
{
    const QByteArray data = block('\x10');
    // The database has no devices yet, so 5 is a plausible id without a row, while 0 is no id at
    // all. Both give -1, as do a null configuration and null reference data for a device that
    // exists; the final count shows that none of these calls wrote anything.
    QCOMPARE(m_sql->setSnapShot(5, &data, &data, QStringLiteral("x"), 0), -1);
    QCOMPARE(m_sql->setSnapShot(0, &data, &data, QStringLiteral("x"), 0), -1);
    const int dev = m_sql->addDev(1, 1, QStringLiteral("d"));
    QCOMPARE(m_sql->setSnapShot(dev, nullptr, &data, QStringLiteral("x"), 0), -1);
    QCOMPARE(m_sql->setSnapShot(dev, &data, nullptr, QStringLiteral("x"), 0), -1);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device_snapshot")), QStringLiteral("0"));
}

void tst_tavsql_devices::snapShotCountAndInfo()
{
    const int dev = m_sql->addDev(1, 1, QStringLiteral("d"));
    QCOMPARE(m_sql->getSnapShotCount(dev), 0);
    // A device without snapshots gives 0, but the id 0 gives -1, so callers can tell an empty list
    // from a device that was not specified.
    QCOMPARE(m_sql->getSnapShotCount(0), -1);
    const QByteArray data = block('\x10');
    const QByteArray emptyRef("", 0);
    const int id = m_sql->setSnapShot(dev, &data, &emptyRef, QString(), 0);
    QVERIFY(id > 0);
    QCOMPARE(m_sql->getSnapShotCount(dev), 1);
    QCOMPARE(m_sql->getSnapShotInfo(id), QString());
    // An unknown id also gives an empty string, so the text alone does not tell a missing snapshot
    // from one without a description.
    QCOMPARE(m_sql->getSnapShotInfo(id + 1), QString());
    // An empty description and empty reference data are found again like any other.
    const QByteArray other = block('\x20');
    // The first snapshot is the factory one and is never reused, so a second configuration is
    // needed to see a repeated call find its row. The repeat passes an empty string where the
    // first call passed a null one. Since NULL equals nothing in SQL, treating either as NULL in
    // the comparison would add a row here.
    const int second = m_sql->setSnapShot(dev, &other, &emptyRef, QString(), 0);
    QCOMPARE(m_sql->setSnapShot(dev, &other, &emptyRef, QStringLiteral(""), 0), second);
    QCOMPARE(m_sql->findSnapShot(&other, &emptyRef, dev).size(), 1);
}

void tst_tavsql_devices::findSnapShotOrderAndNames()
{
    const int dev = m_sql->addDev(17, 7, QStringLiteral("ТАВ-8"));
    const int big = m_sql->addDev(17, 12345, QStringLiteral("ТАВ-8Б"));
    const QByteArray ref = block('\x01', 72);
    const QByteArray data = block('\x10');
    const QByteArray other = block('\x20');
    const int factory =
        m_sql->setSnapShot(dev, &data, &ref, QStringLiteral("Заводская настройка"), 0);
    m_sql->setSnapShot(dev, &other, &ref, QStringLiteral("unrelated"), 0);
    const int older = m_sql->setSnapShot(dev, &data, &ref, QStringLiteral("old"), 0);
    // Uses up the factory flag of the second device, so that the snapshot named "big" is an
    // ordinary one.
    m_sql->setSnapShot(big, &other, &ref, QStringLiteral("its factory"), 0);
    const int ofBig = m_sql->setSnapShot(big, &data, &ref, QStringLiteral("big"), 0);
    QVERIFY(factory > 0 && older > 0 && ofBig > 0);
    // The newest snapshot carries the oldest factory date: the flag orders before the time.
    run(QStringLiteral("UPDATE device_snapshot SET device_snapshot_datetime="
                       "'2024-01-15T10:20:30.000' WHERE device_snapshot_id=%1")
            .arg(factory));
    run(QStringLiteral("UPDATE device_snapshot SET device_snapshot_datetime="
                       "'2024-03-01T08:00:00.000' WHERE device_snapshot_id=%1")
            .arg(older));
    run(QStringLiteral("UPDATE device_snapshot SET device_snapshot_datetime="
                       "'2024-05-04T23:59:00.000' WHERE device_snapshot_id=%1")
            .arg(ofBig));

    // Device 0 searches all devices. Five snapshots are stored, but two hold other data, which
    // leaves three: May, then March, then the factory one from January.
    const QVector<tavSql::tavSqlItem> items = m_sql->findSnapShot(&data, &ref, 0);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0).id, ofBig);
    QCOMPARE(items.at(1).id, older);
    QCOMPARE(items.at(2).id, factory);
    QCOMPARE(items.at(2).factory, true);
    QCOMPARE(items.at(0).factory, false);
    QCOMPARE(items.at(1).info, QStringLiteral("old"));
    QCOMPARE(items.at(2).info, QStringLiteral("Заводская настройка"));

    // The label contains a day name in the system language, so the expected text takes it from the
    // same locale and the test does not depend on the machine's settings.
    const QLocale locale = QLocale::system();
    // 15 January 2024 was a Monday, 4 May 2024 a Saturday.
    QCOMPARE(items.at(2).name, QStringLiteral("ТАВ-8 № 0007 от ") + locale.dayName(1) +
                                   QStringLiteral(" 15.01.2024 10:20 (Заводская)"));
    QCOMPARE(items.at(0).name, QStringLiteral("ТАВ-8Б № 12345 от ") + locale.dayName(6) +
                                   QStringLiteral(" 04.05.2024 23:59"));
}

// The label adds the device number only if the name does not already show it after a "№" sign. The
// comparison is by whole number: 0012 in the name counts as 12, but 12345 does not contain 2345,
// and 123 does not contain 12. Digits without the sign do not count, so "Печь 2" with number 2
// still gets "№ 0002".
void tst_tavsql_devices::snapShotLabelNumberOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("number");
    QTest::addColumn<QString>("label"); // before " от " and the date

    QTest::newRow("name without number")
        << QStringLiteral("ТАВ-8") << 7u << QStringLiteral("ТАВ-8 № 0007");
    QTest::newRow("name as the search stores it")
        << QStringLiteral("ТАВ 8.К6 № 1234") << 1234u << QStringLiteral("ТАВ 8.К6 № 1234");
    QTest::newRow("padded number")
        << QStringLiteral("ТАВ 8.К6 № 0012") << 12u << QStringLiteral("ТАВ 8.К6 № 0012");
    QTest::newRow("number without space")
        << QStringLiteral("ТАВ-8 №0321") << 321u << QStringLiteral("ТАВ-8 №0321");
    QTest::newRow("five digits") << QStringLiteral("ТАВ-8/16 № 65535") << 65535u
                                 << QStringLiteral("ТАВ-8/16 № 65535");
    QTest::newRow("another number in the name")
        << QStringLiteral("Печь № 12") << 7u << QStringLiteral("Печь № 12 № 0007");
    QTest::newRow("number only a tail of the name's")
        << QStringLiteral("ТАВ № 12345") << 2345u << QStringLiteral("ТАВ № 12345 № 2345");
    QTest::newRow("number only a head of the name's")
        << QStringLiteral("ТАВ № 123") << 12u << QStringLiteral("ТАВ № 123 № 0012");
    QTest::newRow("digits without the sign")
        << QStringLiteral("Печь 2") << 2u << QStringLiteral("Печь 2 № 0002");
}

void tst_tavsql_devices::snapShotLabelNumberOnce()
{
    QFETCH(QString, name);
    QFETCH(uint, number);
    QFETCH(QString, label);
    const int dev = m_sql->addDev(17, number, name);
    const QByteArray ref = block('\x01', 72);
    const QByteArray data = block('\x10');
    QVERIFY(m_sql->setSnapShot(dev, &data, &ref, QStringLiteral("снимок"), 0) > 0);
    // No WHERE clause is needed, since this snapshot is the only row in the table.
    run(QStringLiteral("UPDATE device_snapshot SET device_snapshot_datetime="
                       "'2024-01-15T10:20:30.000'"));
    const QVector<tavSql::tavSqlItem> items = m_sql->findSnapShot(&data, &ref, dev);
    QCOMPARE(items.size(), 1);
    // The suffix is expected in every case because the device's sole snapshot is also its first,
    // hence the factory one.
    QCOMPARE(items.first().name, label + QStringLiteral(" от ") + QLocale::system().dayName(1) +
                                     QStringLiteral(" 15.01.2024 10:20 (Заводская)"));
    // What is stored stays as it was.
    QCOMPARE(cell(QStringLiteral("SELECT device_name FROM device")), name);
}

void tst_tavsql_devices::findSnapShotOfOneDevice()
{
    const QByteArray ref = block('\x01', 72);
    const QByteArray data = block('\x10');
    const int a = m_sql->addDev(17, 1, QStringLiteral("a"));
    const int b = m_sql->addDev(17, 2, QStringLiteral("b"));
    const int ofA = m_sql->setSnapShot(a, &data, &ref, QStringLiteral("a"), 0);
    m_sql->setSnapShot(b, &data, &ref, QStringLiteral("b"), 0);
    // Both devices hold the same configuration and reference data, so only the device id separates
    // the two rows.
    const QVector<tavSql::tavSqlItem> items = m_sql->findSnapShot(&data, &ref, a);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().id, ofA);
    const QByteArray otherRef = block('\x02', 72);
    // Reference data is part of the match: the same configuration with other references finds
    // nothing. A null configuration gives an empty list as well.
    QVERIFY(m_sql->findSnapShot(&data, &otherRef, 0).isEmpty());
    QVERIFY(m_sql->findSnapShot(nullptr, &ref, 0).isEmpty());
}

void tst_tavsql_devices::deleteTriggers()
{
    const QByteArray ref = block('\x01', 72);
    const QByteArray data = block('\x10');
    const QByteArray data2 = block('\x20');
    const int gone = m_sql->addDev(17, 1, QStringLiteral("gone"));
    const int kept = m_sql->addDev(17, 2, QStringLiteral("kept"));
    const int goneSnap = m_sql->setSnapShot(gone, &data, &ref, QStringLiteral("s1"), 0);
    m_sql->setSnapShot(gone, &data2, &ref, QStringLiteral("s2"), 0);
    const int keptSnap = m_sql->setSnapShot(kept, &data, &ref, QStringLiteral("s3"), 0);
    m_sql->setDevProperty(gone, QStringLiteral("qwt-ch_main"), 3);
    m_sql->setDevProperty(kept, QStringLiteral("qwt-ch_main"), 4);
    // The property rows are written with plain SQL, one for a snapshot of each device, so that the
    // deletion can be seen to take one and spare the other.
    run(QStringLiteral("INSERT INTO device_snapshot_property (device_snapshot_id, "
                       "device_snapshot_property_key, device_snapshot_property_val) VALUES "
                       "(%1, 'k', 'v'), (%2, 'k', 'v')")
            .arg(goneSnap)
            .arg(keptSnap));

    run(QStringLiteral("DELETE FROM device WHERE device_id=%1").arg(gone));
    // group_concat() would list every remaining owner, so a result of just the kept id shows both
    // that the other device's rows are gone and that this device's rows survived.
    QCOMPARE(cell(QStringLiteral("SELECT group_concat(device_id) FROM device_snapshot")),
             QString::number(kept));
    QCOMPARE(cell(QStringLiteral("SELECT group_concat(device_id) FROM device_property")),
             QString::number(kept));
    // The snapshot trigger runs for the snapshots the device trigger deletes.
    QCOMPARE(cell(QStringLiteral("SELECT group_concat(device_snapshot_id) FROM "
                                 "device_snapshot_property")),
             QString::number(keptSnap));

    run(QStringLiteral("DELETE FROM device_snapshot WHERE device_snapshot_id=%1").arg(keptSnap));
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device_snapshot_property")),
             QStringLiteral("0"));
    // Deleting a snapshot removes that snapshot's own properties only; the property of the device
    // it belonged to stays.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device_property")), QStringLiteral("1"));
    QCOMPARE(m_sql->findDev(17, 1), -1);
}

// Each row gives the text as entered, the form expected in the search column, and a fragment a
// user might type in any case. "ёж пРИБ" also runs across a space, so the match goes by characters
// and not by words.
void tst_tavsql_devices::lowerCasedSearchColumns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("typed");
    QTest::newRow("cyrillic") << QStringLiteral("ТАВ-8 Эталонный")
                              << QStringLiteral("тав-8 эталонный") << QStringLiteral("ЭТАЛОН");
    QTest::newRow("yo and mixed") << QStringLiteral("ЁЛКА Ёж ПрИбОр")
                                  << QStringLiteral("ёлка ёж прибор") << QStringLiteral("ёж пРИБ");
    QTest::newRow("latin and digits")
        << QStringLiteral("Lab TAV-16 №42") << QStringLiteral("lab tav-16 №42")
        << QStringLiteral("TAV-16");
}

// Other parts of the application search these columns with their own LIKE statements on the
// user's text lower-cased the same way.
void tst_tavsql_devices::lowerCasedSearchColumns()
{
    QFETCH(QString, text);
    QFETCH(QString, lower);
    QFETCH(QString, typed);
    const int dev = m_sql->addDev(17, 1, text);
    const QByteArray data = block('\x10');
    const int snap = m_sql->setSnapShot(dev, &data, &data, text, 0);
    m_sql->addDev(17, 2, QStringLiteral("nothing alike"));
    m_sql.reset();
    QCOMPARE(
        shellValue(
            m_home->dbPath(),
            QStringLiteral("SELECT device_name_search FROM device WHERE device_id=%1").arg(dev)),
        lower);
    QCOMPARE(shellValue(m_home->dbPath(),
                        QStringLiteral("SELECT device_snapshot_info_search FROM device_snapshot")),
             lower);
    m_sql = std::make_unique<tavSql>(nullptr);

    // SQLite's LIKE by default ignores case for ASCII letters only, so Cyrillic text matches only
    // if both sides are lower-cased beforehand. "ЭТАЛОН" becomes "%эталон%" and matches "тав-8
    // эталонный".
    const QString pattern = QLatin1Char('%') + typed.toLower() + QLatin1Char('%');
    QSqlQuery device(m_sql->db);
    QVERIFY(device.prepare(QStringLiteral("SELECT device_id FROM device WHERE "
                                          "device_name_search LIKE :p")));
    device.bindValue(QStringLiteral(":p"), pattern);
    QVERIFY(device.exec());
    QVERIFY(device.next());
    QCOMPARE(device.value(0).toInt(), dev);
    // The second device, "nothing alike", must not show up, so exactly one row is expected.
    QVERIFY(!device.next());
    QSqlQuery snapshot(m_sql->db);
    QVERIFY(snapshot.prepare(QStringLiteral("SELECT device_snapshot_id FROM device_snapshot WHERE "
                                            "device_snapshot_info_search LIKE :p")));
    snapshot.bindValue(QStringLiteral(":p"), pattern);
    QVERIFY(snapshot.exec());
    QVERIFY(snapshot.next());
    QCOMPARE(snapshot.value(0).toInt(), snap);
}

// Texts that would change meaning if they were pasted into a statement or a format string: quotes
// and statement ends, LIKE wildcards, "%1" as understood by QString::arg(), and names that look
// like bound parameters. Each must come back character for character.
void tst_tavsql_devices::plainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("drop table") << QStringLiteral("'; DROP TABLE device; --");
    QTest::newRow("quotes") << QStringLiteral("O'Brien \"ТАВ\" `x`");
    QTest::newRow("percent and underscore") << QStringLiteral("100% _все_ %s %1");
    QTest::newRow("semicolons") << QStringLiteral("a;b; DELETE FROM device_snapshot;");
    QTest::newRow("placeholder") << QStringLiteral(":device_name ? :device_id");
    QTest::newRow("close paren") << QStringLiteral("x'), (1, 2, 'y'); --");
}

void tst_tavsql_devices::plainText()
{
    QFETCH(QString, text);
    const int dev = m_sql->addDev(17, 1, text);
    QVERIFY(dev > 0);
    // The same text serves as reference data too, so the key lookup handles these bytes as well as
    // the name and description columns.
    const QByteArray ref = text.toUtf8();
    QVERIFY(m_sql->updRefData(dev, &ref, 17, 1, text));
    uint type = 0, number = 0;
    QCOMPARE(m_sql->findDev(&ref, &type, &number), dev);
    const QByteArray factory = block('\x01');
    // Takes the factory slot, so that the next snapshot is an ordinary one that a repeated call
    // can find again.
    QVERIFY(m_sql->setSnapShot(dev, &factory, &ref, text, 0) > 0);
    const QByteArray data = block('\x10');
    const int snap = m_sql->setSnapShot(dev, &data, &ref, text, 0);
    QVERIFY(snap > 0);
    QCOMPARE(m_sql->getSnapShotInfo(snap), text);
    QCOMPARE(m_sql->setSnapShot(dev, &data, &ref, text, 0), snap);
    const QVector<tavSql::tavSqlItem> items = m_sql->findSnapShot(&data, &ref, dev);
    QCOMPARE(items.size(), 1);
    // The name has to appear unchanged at the start of the label. For the text with "%1" this
    // fails if the label is put together so that a later argument replaces the marker inside the
    // name.
    QVERIFY(items.first().name.startsWith(text + QStringLiteral(" № 0001 от ")));
    QCOMPARE(items.first().info, text);
    m_sql.reset();
    // The complete list of tables shows that none was dropped or added. sqlite_sequence is
    // SQLite's own table, which it creates when a table uses AUTOINCREMENT.
    QCOMPARE(shell(m_home->dbPath(), QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                    "type='table' ORDER BY name")),
             QStringList({"app_property", "device", "device_property", "device_snapshot",
                          "device_snapshot_property", "feature", "sqlite_sequence"}));
    // One device and two snapshots, so the DELETE inside one of the texts was stored as text and
    // not run.
    QCOMPARE(shell(m_home->dbPath(),
                   QStringLiteral("SELECT count(*) FROM device UNION ALL SELECT count(*) FROM "
                                  "device_snapshot")),
             QStringList({"1", "2"}));
    m_sql = std::make_unique<tavSql>(nullptr);
    QCOMPARE(cell(QStringLiteral("SELECT device_name FROM device")), text);
}

// querySize() counts the rows of a result while leaving the query where it was. The test checks
// this with the query before the first row, on a row in the middle and past the end, since code
// that is halfway through a result must be able to go on reading.
void tst_tavsql_devices::querySize()
{
    for (uint n = 1; n <= 3; ++n)
        m_sql->addDev(1, n, QStringLiteral("d"));
    QSqlQuery none = run(QStringLiteral("SELECT device_id FROM device WHERE device_id < 0"));
    const int noneAt = none.at();
    QCOMPARE(tavSql::querySize(&none), 0);
    QCOMPARE(none.at(), noneAt);

    QSqlQuery rows = run(QStringLiteral("SELECT device_id FROM device ORDER BY device_id"));
    QCOMPARE(tavSql::querySize(&rows), 3);
    QCOMPARE(rows.at(), int(QSql::BeforeFirstRow));
    QVERIFY(rows.next());
    QVERIFY(rows.next());
    // Two steps forward put the query on its second row, position 1. Both the position and the
    // value there must be the same after counting.
    const int at = rows.at();
    const QVariant value = rows.value(0);
    QCOMPARE(tavSql::querySize(&rows), 3);
    QCOMPARE(rows.at(), at);
    QCOMPARE(rows.value(0), value);
    while (rows.next()) {
    }
    QCOMPARE(tavSql::querySize(&rows), 3);
    QCOMPARE(rows.at(), int(QSql::AfterLastRow));

    // A query whose statement failed and a null pointer both count as 0 rows, so the result does
    // not tell a failure from an empty answer.
    QSqlQuery failed(m_sql->db);
    QVERIFY(!failed.exec(QStringLiteral("SELECT no_such_column FROM device")));
    QCOMPARE(tavSql::querySize(&failed), 0);
    QCOMPARE(tavSql::querySize(nullptr), 0);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_tavsql_devices)
#include "tst_tavsql_devices.moc"
