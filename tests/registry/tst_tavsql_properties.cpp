// Application and device properties and the characteristic library.
#include "registrytest.h"
#include "tavsql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace registrytest;

namespace {

// A characteristic block of the stored size whose first byte is the kind.
QByteArray featureBlock(char kind, char fill)
{
    // For example, featureBlock('\x02', '\x5c') gives byte 0 the value 2 and bytes 1 to 491 the
    // value 0x5c. Tests vary the fill to get blocks of the same kind that differ in content.
    QByteArray block(492, fill);
    block[0] = kind;
    return block;
}

} // namespace

// Each test function, and each data row of one, runs against its own new store: init() makes a
// data home and opens a tavSql in it, and cleanup() drops both. Tests drive tavSql through its
// methods, then look at the stored rows, either over the same connection with run() and cell() or,
// once m_sql is reset, from outside with the sqlite3 shell. Row counts and ids in the checks rely
// on the template holding exactly one app_property row, autoconnect with id 1.
class tst_tavsql_properties : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void autoconnectOfTemplate();
    void appPropertyLifecycle();
    void appPropertyStoredForms_data();
    void appPropertyStoredForms();
    void appPropertyEmptyKey();
    void devPropertyLifecycle();
    void devPropertyDeviceIds();
    void devPropertyFallback();
    void featureRoundTrip();
    void featureReuseAndUpdate();
    void featureById();
    void featureType_data();
    void featureType();
    void findFeatureCyrillic_data();
    void findFeatureCyrillic();
    void findFeatureAllAndWildcards();
    void plainText_data();
    void plainText();

private:
    // Both helpers use the connection inside m_sql, so they may be called only while it is set.
    // After m_sql.reset() a test has to read through shell() or shellValue().
    QSqlQuery run(const QString &sql);
    QString cell(const QString &sql);

    // Declared before m_sql so that, by reverse order of destruction, the connection goes before
    // the directory its file lies in, the same order as in cleanup().
    std::unique_ptr<FreshDataHome> m_home;
    std::unique_ptr<tavSql> m_sql;
};

void tst_tavsql_properties::initTestCase()
{
    setApplicationNames();
}

void tst_tavsql_properties::init()
{
    // The home has to exist before the store is opened: tavSql gets no path here, and the tests
    // later expect its file at m_home->dbPath().
    m_home = std::make_unique<FreshDataHome>();
    QVERIFY(m_home->isValid());
    m_sql = std::make_unique<tavSql>(nullptr);
    QVERIFY(m_sql->db.isOpen());
}

void tst_tavsql_properties::cleanup()
{
    // The store is closed first, while its file is still there. Tests that closed it themselves
    // leave a null pointer, for which reset() does nothing.
    m_sql.reset();
    m_home.reset();
}

// A failed statement does not stop the test here. It is logged, and the returned query yields no
// row, so the caller's next() is false and its comparison fails.
QSqlQuery tst_tavsql_properties::run(const QString &sql)
{
    QSqlQuery query(m_sql->db);
    if (!query.exec(sql))
        qWarning("statement failed: %s", qPrintable(query.lastError().text()));
    return query;
}

QString tst_tavsql_properties::cell(const QString &sql)
{
    QSqlQuery query = run(sql);
    return query.next() ? query.value(0).toString() : QStringLiteral("<none>");
}

void tst_tavsql_properties::autoconnectOfTemplate()
{
    QCOMPARE(m_sql->getAppProperty(QStringLiteral("autoconnect")).toBool(), true);
    QVERIFY(m_sql->setAppProperty(QStringLiteral("autoconnect"), false));
    QCOMPARE(m_sql->getAppProperty(QStringLiteral("autoconnect")).toBool(), false);
    // Closes the connection so that the shell reads what reached the file, not what this
    // connection sees.
    m_sql.reset();
    // Updated in place: still the row with id 1, now the text "0".
    QCOMPARE(shell(m_home->dbPath(), QStringLiteral("SELECT app_property_id, app_property_val, "
                                                    "typeof(app_property_val) FROM app_property")),
             QStringList({"1|0|text"}));
}

// Follows one key through insert, update and removal. The row id is watched as well as the value,
// because a delete followed by an insert would return the right value and still not be an update.
void tst_tavsql_properties::appPropertyLifecycle()
{
    const QString key = QStringLiteral("savemeas_dir");
    // A key without a row reads as an invalid QVariant, which is how callers tell it from a stored
    // empty text.
    QVERIFY(!m_sql->getAppProperty(key).isValid());
    QVERIFY(m_sql->setAppProperty(key, QStringLiteral("/home/пользователь/замеры")));
    const QString id = cell(QStringLiteral("SELECT app_property_id FROM app_property WHERE "
                                           "app_property_key='savemeas_dir'"));
    // The template's autoconnect row has id 1, so the first key added gets 2.
    QCOMPARE(id, QStringLiteral("2"));
    QVERIFY(m_sql->setAppProperty(key, QStringLiteral("/tmp")));
    QCOMPARE(m_sql->getAppProperty(key).toString(), QStringLiteral("/tmp"));
    // group_concat joins the ids of all rows with this key, so a second row would show up as a
    // list such as "2,3" and fail the comparison with "2".
    QCOMPARE(cell(QStringLiteral("SELECT group_concat(app_property_id) FROM app_property WHERE "
                                 "app_property_key='savemeas_dir'")),
             id);
    // An invalid QVariant as the value means removal. The count then falls back to 1, the
    // autoconnect row.
    QVERIFY(m_sql->setAppProperty(key, QVariant()));
    QVERIFY(!m_sql->getAppProperty(key).isValid());
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM app_property")), QStringLiteral("1"));
    // Removing an absent key leaves the key absent.
    QVERIFY(m_sql->setAppProperty(key, QVariant()));
    QCOMPARE(m_sql->getAppProperty(QStringLiteral("autoconnect")).toString(), QStringLiteral("1"));
}

void tst_tavsql_properties::appPropertyStoredForms_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("true") << QVariant(true) << QStringLiteral("1");
    QTest::newRow("false") << QVariant(false) << QStringLiteral("0");
    QTest::newRow("int") << QVariant(-42) << QStringLiteral("-42");
    // 4000000000 is above the signed 32-bit maximum of 2147483647. Passed through an int it would
    // come back as -294967296.
    QTest::newRow("uint") << QVariant(4000000000u) << QStringLiteral("4000000000");
    QTest::newRow("text") << QVariant(QStringLiteral("Проверка")) << QStringLiteral("Проверка");
    // QVariant(QString()) is valid although its string is null, so it must be stored as empty text
    // and not be taken for the removal that QVariant() asks for.
    QTest::newRow("empty text") << QVariant(QString()) << QString();
}

void tst_tavsql_properties::appPropertyStoredForms()
{
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    QVERIFY(m_sql->setAppProperty(QStringLiteral("k"), value));
    const QVariant back = m_sql->getAppProperty(QStringLiteral("k"));
    QVERIFY(back.isValid());
    QCOMPARE(back.toString(), stored);
    // typeof gives SQLite's storage class for the value itself. Numbers and booleans have to be
    // text too: -42 is kept as '-42', not as an integer.
    QCOMPARE(cell(QStringLiteral("SELECT typeof(app_property_val) FROM app_property WHERE "
                                 "app_property_key='k'")),
             QStringLiteral("text"));
}

void tst_tavsql_properties::appPropertyEmptyKey()
{
    // A null and an empty key are both refused, for storing as well as for removing, and the
    // refusal shows in the return value. The count of 1 proves that no row was added or lost.
    QVERIFY(!m_sql->setAppProperty(QString(), 1));
    QVERIFY(!m_sql->setAppProperty(QStringLiteral(""), QVariant()));
    QVERIFY(!m_sql->getAppProperty(QString()).isValid());
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM app_property")), QStringLiteral("1"));
}

void tst_tavsql_properties::devPropertyLifecycle()
{
    const int dev = m_sql->addDev(17, 1, QStringLiteral("d"));
    m_sql->setDevProperty(dev, QStringLiteral("qwt_ch_3-color"), QStringLiteral("#ff0000"));
    m_sql->setDevProperty(dev, QStringLiteral("qwt-meas_show"), true);
    // The second value for a key replaces the first, so the three calls leave two rows.
    m_sql->setDevProperty(dev, QStringLiteral("qwt_ch_3-color"), QStringLiteral("#00ff00"));
    QMap<QString, QVariant> props = m_sql->getDevProperty(dev);
    QCOMPARE(props.size(), 2);
    QCOMPARE(props.value(QStringLiteral("qwt_ch_3-color")).toString(), QStringLiteral("#00ff00"));
    QCOMPARE(props.value(QStringLiteral("qwt-meas_show")).toString(), QStringLiteral("1"));
    QCOMPARE(props.value(QStringLiteral("qwt-meas_show")).toBool(), true);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device_property")), QStringLiteral("2"));
    // As with application properties, an invalid QVariant removes the row; the other key of the
    // device must survive it.
    m_sql->setDevProperty(dev, QStringLiteral("qwt-meas_show"), QVariant());
    props = m_sql->getDevProperty(dev);
    QCOMPARE(props.keys(), QStringList({QStringLiteral("qwt_ch_3-color")}));
}

void tst_tavsql_properties::devPropertyDeviceIds()
{
    // A negative device id and an empty key are each ignored. The second call uses id 0, which is
    // accepted further down, so only its key can be the reason.
    m_sql->setDevProperty(-1, QStringLiteral("qwt-ch_main"), 1);
    m_sql->setDevProperty(0, QString(), 1);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM device_property")), QStringLiteral("0"));
    QVERIFY(m_sql->getDevProperty(-1).isEmpty());
    // An instrument not looked up yet keeps its rows under device id 0.
    m_sql->setDevProperty(0, QStringLiteral("ch_0-dim"), QStringLiteral("К"));
    QCOMPARE(cell(QStringLiteral("SELECT device_id FROM device_property")), QStringLiteral("0"));
    QCOMPARE(m_sql->getDevProperty(0).value(QStringLiteral("ch_0-dim")).toString(),
             QStringLiteral("К"));
}

// A device without rows borrows settings from the device named by the application property
// "main_device_id". Of the three rows of that device only the two whose keys start with "qwt" are
// handed over; "ch_0-dim" stays behind.
void tst_tavsql_properties::devPropertyFallback()
{
    const int main = m_sql->addDev(17, 1, QStringLiteral("main"));
    const int own = m_sql->addDev(17, 2, QStringLiteral("own"));
    const int fresh = m_sql->addDev(17, 3, QStringLiteral("fresh"));
    m_sql->setDevProperty(main, QStringLiteral("qwt-ch_main"), 5);
    m_sql->setDevProperty(main, QStringLiteral("qwt_ch_0-dX"), 2);
    m_sql->setDevProperty(main, QStringLiteral("ch_0-dim"), QStringLiteral("mK"));
    // This one row is not a plot setting, yet it is enough to turn the fallback off for the
    // device: the check below finds no "qwt" key in its map.
    m_sql->setDevProperty(own, QStringLiteral("ch_1-dim"), QStringLiteral("x"));

    // Without "main_device_id" a device without rows gets nothing.
    QVERIFY(m_sql->getDevProperty(fresh).isEmpty());
    QVERIFY(m_sql->setAppProperty(QStringLiteral("main_device_id"), main));

    const QMap<QString, QVariant> taken = m_sql->getDevProperty(fresh);
    // QMap returns its keys sorted, and '-' comes before '_', hence this order.
    QCOMPARE(taken.keys(),
             QStringList({QStringLiteral("qwt-ch_main"), QStringLiteral("qwt_ch_0-dX")}));
    QCOMPARE(taken.value(QStringLiteral("qwt-ch_main")).toInt(), 5);
    // A device with rows of its own gets only those.
    const QMap<QString, QVariant> mine = m_sql->getDevProperty(own);
    QCOMPARE(mine.keys(), QStringList({QStringLiteral("ch_1-dim")}));
    // Nothing was copied: the fallback is read, not stored.
    QCOMPARE(
        cell(QStringLiteral("SELECT count(*) FROM device_property WHERE device_id=%1").arg(fresh)),
        QStringLiteral("0"));
}

void tst_tavsql_properties::featureRoundTrip()
{
    // The first byte, 2, has to come back as feature_type, while the block itself is stored
    // unchanged with that byte still in it.
    const QByteArray block = featureBlock('\x02', '\x5c');
    const int id =
        m_sql->addFeature(&block, QStringLiteral("ПТС-10 №17"), QStringLiteral("эталон"));
    QVERIFY(id > 0);
    QSqlQuery row =
        run(QStringLiteral("SELECT feature_type, feature_name, feature_name_search, "
                           "feature_info, feature_data, feature_datetime FROM feature"));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toInt(), 2);
    QCOMPARE(row.value(1).toString(), QStringLiteral("ПТС-10 №17"));
    // The search column holds the name in lower case. SQLite's own LIKE ignores case for ASCII
    // letters only, so Cyrillic names need this folded copy to be found.
    QCOMPARE(row.value(2).toString(), QStringLiteral("птс-10 №17"));
    QCOMPARE(row.value(3).toString(), QStringLiteral("эталон"));
    QCOMPARE(row.value(4).toByteArray(), block);
    const QDateTime stamp = row.value(5).toDateTime();
    QVERIFY(stamp.isValid());
    // The margin allows for a slow run. A stamp written in UTC but read back as local time would
    // be off by the zone offset and fail in most zones.
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);

    const QVector<tavSql::tavSqlItem> found = m_sql->findFeature(QStringLiteral("птс"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().id, id);
    QCOMPARE(found.first().info, QStringLiteral("эталон"));
    QCOMPARE(found.first().factory, false);
    // The list entry is the name, " от " and the stored date. The expected text is built from the
    // row's own stamp, since a second look at the clock could fall into the next minute, and with
    // the system locale, which supplies the weekday name.
    QCOMPARE(found.first().name,
             QStringLiteral("ПТС-10 №17 от ") +
                 QLocale::system().toString(stamp, QStringLiteral("dddd dd.MM.yyyy HH:mm")));

    // Every call adds a row, identical or not; an empty block has no kind and is refused.
    QVERIFY(m_sql->addFeature(&block, QStringLiteral("ПТС-10 №17"), QStringLiteral("эталон")) > id);
    const QByteArray empty;
    QCOMPARE(m_sql->addFeature(&empty, QStringLiteral("x"), QString()), -1);
    QCOMPARE(m_sql->addFeature(nullptr, QStringLiteral("x"), QString()), -1);
    QCOMPARE(m_sql->setFeature(&empty, QStringLiteral("x"), QString(), 0), -1);
    // The two rows are those of the two successful addFeature() calls; the three refused calls
    // left nothing behind.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM feature")), QStringLiteral("2"));
}

// With id 0 setFeature() looks for a stored row with the same block. One such row is reused, and
// rewritten only if its name or info differs; with two of them a row is added.
void tst_tavsql_properties::featureReuseAndUpdate()
{
    const QByteArray block = featureBlock('\x03', '\x01');
    const int id = m_sql->setFeature(&block, QStringLiteral("ТПП"), QStringLiteral("i"), 0);
    QVERIFY(id > 0);
    // Sets a date far in the past so that any rewrite of the row shows up as a changed date,
    // however fast the test runs.
    run(QStringLiteral("UPDATE feature SET feature_datetime='2001-02-03T04:05:06.000'"));
    // The same block, name and info: the stored row, unchanged.
    QCOMPARE(m_sql->setFeature(&block, QStringLiteral("ТПП"), QStringLiteral("i"), 0), id);
    QCOMPARE(cell(QStringLiteral("SELECT feature_datetime FROM feature")),
             QStringLiteral("2001-02-03T04:05:06.000"));
    // Another name for the same block: that row, renamed, with a new date.
    QCOMPARE(m_sql->setFeature(&block, QStringLiteral("ТПП S"), QStringLiteral("i"), 0), id);
    // The search column must follow the rename, or the row would still be found under its old name
    // only.
    QCOMPARE(cell(QStringLiteral("SELECT feature_name_search FROM feature")),
             QStringLiteral("тпп s"));
    QVERIFY(cell(QStringLiteral("SELECT feature_datetime FROM feature")) !=
            QStringLiteral("2001-02-03T04:05:06.000"));
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM feature")), QStringLiteral("1"));

    // Two rows with one block: neither is chosen, a new one is added.
    QVERIFY(m_sql->addFeature(&block, QStringLiteral("copy"), QString()) > id);
    // Name and info equal those of the first row, and still it is not reused, because the block
    // alone decides and two rows hold it. With ids 1 and 2 taken, the result has to be above 2.
    const int third = m_sql->setFeature(&block, QStringLiteral("ТПП S"), QStringLiteral("i"), 0);
    QVERIFY(third > id + 1);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM feature")), QStringLiteral("3"));
}

void tst_tavsql_properties::featureById()
{
    const QByteArray a = featureBlock('\x00', '\x0a');
    const QByteArray b = featureBlock('\x01', '\x0b');
    const int id = m_sql->setFeature(&a, QStringLiteral("A"), QString(), 0);
    // A given id selects the row even though its block differs. Type and data are both replaced,
    // so feature_type goes from 0 to 1 along with the new first byte.
    QCOMPARE(m_sql->setFeature(&b, QStringLiteral("A"), QString(), id), id);
    QSqlQuery row = run(QStringLiteral("SELECT feature_type, feature_data FROM feature"));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toInt(), 1);
    QCOMPARE(row.value(1).toByteArray(), b);
    // An id without a row stores a new characteristic.
    const int added = m_sql->setFeature(&a, QStringLiteral("A"), QString(), id + 50);
    QVERIFY(added > id);
    QVERIFY(added != id + 50);
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM feature")), QStringLiteral("2"));
}

void tst_tavsql_properties::featureType_data()
{
    QTest::addColumn<char>("first");
    QTest::addColumn<int>("type");
    QTest::newRow("polynomial") << '\x00' << 0;
    QTest::newRow("its-90") << '\x02' << 2;
    QTest::newRow("thermocouple table") << '\x03' << 3;
    // The first byte is read as a signed char: 0xff is stored as -1 and, below, 0x80 as -128, not
    // as 255 and 128.
    QTest::newRow("signed byte") << '\xff' << -1;
    QTest::newRow("signed byte 0x80") << '\x80' << -128;
}

void tst_tavsql_properties::featureType()
{
    QFETCH(char, first);
    QFETCH(int, type);
    // With first byte 0 the whole block is zeros. It must still be accepted, since only a block of
    // length zero counts as empty.
    const QByteArray block = featureBlock(first, '\x00');
    QVERIFY(m_sql->addFeature(&block, QStringLiteral("n"), QString()) > 0);
    QCOMPARE(cell(QStringLiteral("SELECT feature_type FROM feature")), QString::number(type));
}

void tst_tavsql_properties::findFeatureCyrillic_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("upper case part")
        << QStringLiteral("ТЕРМОПАРА") << QStringList({"Термопара ТПП(S) №3", "термопара ТПР"});
    QTest::newRow("mixed case") << QStringLiteral("тПп") << QStringList({"Термопара ТПП(S) №3"});
    // Ё lies outside the А to Я range in Unicode, so lowering Cyrillic by a fixed offset would
    // miss it: U+0401 plus 0x20 is С, not ё.
    QTest::newRow("yo") << QStringLiteral("ЁЖ") << QStringList({"Платиновый ЁЖ-100"});
    QTest::newRow("latin") << QStringLiteral("pt100") << QStringList({"Pt100 класс А"});
    QTest::newRow("no match") << QStringLiteral("медь") << QStringList();
}

void tst_tavsql_properties::findFeatureCyrillic()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    const QStringList all = {"Термопара ТПП(S) №3", "термопара ТПР", "Платиновый ЁЖ-100",
                             "Pt100 класс А"};
    char fill = 1;
    for (const QString &name : all) {
        const QByteArray block = featureBlock('\x00', fill++);
        QVERIFY(m_sql->addFeature(&block, name, QString()) > 0);
    }
    QStringList found;
    for (const tavSql::tavSqlItem &item : m_sql->findFeature(typed))
        found.append(item.name.section(QStringLiteral(" от "), 0, 0));
    // Both lists are sorted, so the test does not depend on the order in which findFeature()
    // returns its items.
    found.sort();
    names.sort();
    QCOMPARE(found, names);
}

void tst_tavsql_properties::findFeatureAllAndWildcards()
{
    // The last name is a null string. Its row has to be listed for an empty search and for "%", so
    // an unnamed characteristic stays reachable.
    const QStringList all = {"50% смесь", "100 Ом", "a_b", QString()};
    char fill = 1;
    for (const QString &name : all) {
        const QByteArray block = featureBlock('\x00', fill++);
        QVERIFY(m_sql->addFeature(&block, name, QString()) > 0);
    }
    QCOMPARE(m_sql->findFeature(QString()).size(), 4);
    QCOMPARE(m_sql->findFeature(QStringLiteral("")).size(), 4);
    QCOMPARE(m_sql->findFeature(QStringLiteral("50% СМ")).size(), 1);
    // '%' and '_' typed by the user keep their LIKE meaning.
    QCOMPARE(m_sql->findFeature(QStringLiteral("%")).size(), 4);
    QCOMPARE(m_sql->findFeature(QStringLiteral("a_b")).size(), 1);
    // "_" stands for exactly one character, so "0_" finds "50% смесь" through "0%" and "100 Ом"
    // through "00". Taken literally it would find neither.
    QCOMPARE(m_sql->findFeature(QStringLiteral("0_")).size(), 2);
}

void tst_tavsql_properties::plainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("drop table") << QStringLiteral("'; DROP TABLE device; --");
    QTest::newRow("drop feature") << QStringLiteral("x'); DROP TABLE feature; --");
    QTest::newRow("quotes") << QStringLiteral("it's \"ТПП\"");
    QTest::newRow("percent") << QStringLiteral("100% 'a'");
    QTest::newRow("semicolon") << QStringLiteral(";;; DELETE FROM app_property;");
}

// Sends text with quotes, semicolons and SQL statements through every kind of field used here:
// property key and value, device name, device property, characteristic name and info. Each must
// come back character for character, which holds only if it is never read as part of a statement.
void tst_tavsql_properties::plainText()
{
    QFETCH(QString, text);
    QVERIFY(m_sql->setAppProperty(text, text));
    QCOMPARE(m_sql->getAppProperty(text).toString(), text);
    QVERIFY(m_sql->setAppProperty(QStringLiteral("recmeas_dir"), text));
    QCOMPARE(m_sql->getAppProperty(QStringLiteral("recmeas_dir")).toString(), text);
    const int dev = m_sql->addDev(1, 1, text);
    m_sql->setDevProperty(dev, text, text);
    QCOMPARE(m_sql->getDevProperty(dev).value(text).toString(), text);
    const QByteArray block = featureBlock('\x01', '\x27');
    const int id = m_sql->addFeature(&block, text, text);
    QVERIFY(id > 0);
    // The text now serves as a search pattern. A "%" in it also matches itself, so the row is
    // found in the "percent" case too.
    const QVector<tavSql::tavSqlItem> found = m_sql->findFeature(text);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().id, id);
    QCOMPARE(found.first().info, text);
    QVERIFY(found.first().name.startsWith(text + QStringLiteral(" от ")));
    // Block, name and info are all equal to the stored ones, so the existing row is returned and
    // the count of characteristics stays at 1.
    QCOMPARE(m_sql->setFeature(&block, text, text, 0), id);
    m_sql.reset();
    // A dropped table would make this query fail. The three properties are autoconnect, the one
    // keyed by the text and recmeas_dir.
    QCOMPARE(shell(m_home->dbPath(), QStringLiteral("SELECT count(*) FROM device UNION ALL SELECT "
                                                    "count(*) FROM feature UNION ALL SELECT "
                                                    "count(*) FROM app_property")),
             QStringList({"1", "1", "3"}));
    // The count alone would not show which rows are left; this proves that the template's own row
    // kept its value.
    QCOMPARE(shellValue(m_home->dbPath(), QStringLiteral("SELECT app_property_val FROM "
                                                         "app_property WHERE "
                                                         "app_property_key='autoconnect'")),
             QStringLiteral("1"));
    // Opens the store again in the same home, so that m_sql is set once more, as run() and cell()
    // require.
    m_sql = std::make_unique<tavSql>(nullptr);
}

// Supplies a main() with a QCoreApplication, so the tests need no display. The moc output is
// included below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_tavsql_properties)
#include "tst_tavsql_properties.moc"
