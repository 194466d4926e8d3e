// Faults met by a store that holds a user's data. Only a file that SQLite finds damaged is moved
// aside, kept whole, and the user told where; a lock of another program, a full disk, a file the
// user may not open or a missing SQLite driver keep the store where it is with every row, and
// the other program's writes survive. Outcomes are checked with the sqlite3 shell.
#include "fsizelimit.h"
#include "nodacoverride.h"
#include "registrytest.h"
#include "tavsql.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace registrytest;

// Q_INIT_RESOURCE must be used outside any namespace.
static bool copyTemplate(const QString &path)
{
    Q_INIT_RESOURCE(tav8_registry_db);
    return QFile::copy(QStringLiteral(":/resource/tav8.db"), path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

namespace {

// The child process of the missing-driver case opens the store named by this variable.
const char kChildDbVariable[] = "TAV8_TAVSQL_CHILD_DB";

// The user's rows as the shell reads them back: device, its snapshot, a characteristic and a
// plot setting of the device.
const char kUserRowsQuery[] =
    "SELECT (SELECT device_name FROM device WHERE device_type=33 AND device_number=1234), "
    "(SELECT device_snapshot_info FROM device_snapshot WHERE device_id=7), "
    "(SELECT feature_name FROM feature WHERE feature_id=1), "
    "(SELECT device_property_val FROM device_property WHERE device_id=7 AND "
    "device_property_key='qwt-ch_main')";
const char kUserRows[] = "ТАВ 8.К6 № 1234|Заводская настройка|ТСП-100|3";
// An index that stores of an earlier version lack.
const char kLateIndex[] = "feature-feature_name_search";
const char kOtherRowQuery[] =
    "SELECT app_property_val FROM app_property WHERE app_property_key='other_program'";
const char kOtherRow[] = "записано";

enum Fault {
    truncatedFile,
    zeroedPage,
    zeroedHeader,
    writeLockOfOther,
    exclusiveLockOfOther,
    fullDisk,
    noPermission,
    noDriver
};

// A store in use for a while: a device with its factory snapshot and a plot setting, a
// characteristic, and more characteristics than the template has room for, so that the file
// is larger than the template.
bool makeUserStore(const QString &path, bool withoutLateIndex)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !copyTemplate(path))
        return false;
    QString sql = QStringLiteral(
        "INSERT INTO device (device_id, device_type, device_number, device_name, "
        "device_name_search, device_refdata) VALUES (7, 33, 1234, 'ТАВ 8.К6 № 1234', "
        "'тав 8.к6 № 1234', X'0A0B0C0D');"
        "INSERT INTO device_snapshot (device_id, device_snapshot_info, "
        "device_snapshot_info_search, device_snapshot_datetime, device_snapshot_data, "
        "device_snapshot_refdata, device_snapshot_factory) VALUES (7, 'Заводская настройка', "
        "'заводская настройка', '2026-12-01T10:00:00.000', X'01020304', X'0A0B0C0D', 1);"
        "INSERT INTO device_property (device_id, device_property_key, device_property_val) "
        "VALUES (7, 'qwt-ch_main', '3');"
        "INSERT INTO feature (feature_id, feature_type, feature_datetime, feature_name, "
        "feature_name_search, feature_info, feature_data) VALUES (1, 0, "
        "'2026-12-01T10:00:00.000', 'ТСП-100', 'тсп-100', 'эталон', zeroblob(492));");
    for (int i = 2; i <= 40; ++i)
        sql += QStringLiteral("INSERT INTO feature (feature_type, feature_name, "
                              "feature_name_search, feature_data) VALUES (1, 'х%1', 'х%1', "
                              "randomblob(492));")
                   .arg(i);
    if (withoutLateIndex)
        sql += QStringLiteral("DROP INDEX \"%1\"; VACUUM;").arg(QLatin1String(kLateIndex));
    bool ok = false;
    shell(path, sql, &ok);
    return ok;
}

bool hasLateIndex(const QString &path)
{
    return shellValue(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='%1'")
                                .arg(QLatin1String(kLateIndex))) == QLatin1String("1");
}

QStringList filesBeside(const QString &path)
{
    return QDir(QFileInfo(path).absolutePath())
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Another program in a transaction on the store that also writes a row of its own: the sqlite3
// shell, which holds its lock until the test lets it commit.
class otherProgram
{
public:
    ~otherProgram()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    bool begin(const QString &path, const QString &beginStatement)
    {
        process.start(sqlite3Program(), {QStringLiteral("-batch"), QStringLiteral("-bail"), path});
        if (!process.waitForStarted(10000))
            return false;
        process.write(
            (beginStatement + QStringLiteral(";\nINSERT INTO app_property (app_property_key, "
                                             "app_property_val) VALUES ('other_program', '%1');\n"
                                             ".print held\n")
                                  .arg(QString::fromUtf8(kOtherRow)))
                .toUtf8());
        QDeadlineTimer deadline(20000);
        while (!out.contains("held") && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        return out.contains("held");
    }

    bool commit()
    {
        process.write("COMMIT;\n.quit\n");
        process.closeWriteChannel();
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

private:
    QProcess process;
    QByteArray out;
};

// What one open of the store gave.
struct openOutcome
{
    bool open = false;
    QString notice;
    QString broken;
};

openOutcome openStore(const QString &path)
{
    tavSql sql(path, nullptr);
    return {sql.db.isOpen(), sql.openNotice(), sql.brokenFileName()};
}

// The child's part of the missing-driver case: with no plugin directory Qt finds no SQL driver.
int openWithoutDriver(const QString &path)
{
    QTemporaryDir empty;
    QCoreApplication::setLibraryPaths({empty.path()});
    const openOutcome outcome = openStore(path);
    std::fputs(outcome.open ? "open\n" : "closed\n", stdout);
    std::fputs(outcome.notice.toUtf8().constData(), stdout);
    return 0;
}

openOutcome openInChildWithoutDriver(const QString &path)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildDbVariable), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    openOutcome outcome;
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return outcome;
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    outcome.open = out.startsWith(QLatin1String("open\n"));
    outcome.notice = out.section(QLatin1Char('\n'), 1);
    return outcome;
}

} // namespace

class tst_tavsql_faults : public QObject
{
    Q_OBJECT
private slots:
    void faults_data();
    void faults();
    void damagedStoreInUseIsLeftAlone();
};

void tst_tavsql_faults::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("movedAside");
    QTest::addColumn<bool>("inUse");     // the store stays open for this run
    QTest::addColumn<QString>("told");   // a part of what the user is told
    QTest::addColumn<bool>("lateIndex"); // the store lacks one index of the template

    QTest::newRow("truncated file") << int(truncatedFile) << true << true << QString() << false;
    QTest::newRow("zeroed table page") << int(zeroedPage) << true << true << QString() << false;
    QTest::newRow("zeroed header page") << int(zeroedHeader) << true << true << QString() << false;
    QTest::newRow("write lock of another program, index missing")
        << int(writeLockOfOther) << false << true << QStringLiteral("другой программой") << true;
    QTest::newRow("exclusive lock of another program")
        << int(exclusiveLockOfOther) << false << true << QStringLiteral("другой программой")
        << false;
    QTest::newRow("full disk, index missing")
        << int(fullDisk) << false << true << QStringLiteral("Не удалось подготовить") << true;
    QTest::newRow("mode 0000 of another user")
        << int(noPermission) << false << false << QStringLiteral("Не удалось открыть") << false;
    QTest::newRow("driver not loadable")
        << int(noDriver) << false << false << QStringLiteral("драйвер") << false;
}

void tst_tavsql_faults::faults()
{
    QFETCH(int, fault);
    QFETCH(bool, movedAside);
    QFETCH(bool, inUse);
    QFETCH(QString, told);
    QFETCH(bool, lateIndex);

    FreshDataHome home;
    const QString path = home.dbPath();
    QVERIFY(makeUserStore(path, lateIndex));
    QCOMPARE(shellValue(path, QString::fromUtf8(kUserRowsQuery)), QString::fromUtf8(kUserRows));
    QCOMPARE(hasLateIndex(path), !lateIndex);
    QByteArray bytes = readFile(path);

    openOutcome outcome;
    switch (fault) {
    case truncatedFile:
        bytes = bytes.left(bytes.size() / 2);
        QVERIFY(writeFile(path, bytes));
        outcome = openStore(path);
        break;
    case zeroedPage: {
        const int page = shellValue(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE "
                                                         "name='device'"))
                             .toInt();
        QVERIFY(page > 1);
        bytes.replace((page - 1) * 4096, 4096, QByteArray(4096, '\0'));
        QVERIFY(writeFile(path, bytes));
        outcome = openStore(path);
        break;
    }
    case zeroedHeader:
        bytes.replace(0, 4096, QByteArray(4096, '\0'));
        QVERIFY(writeFile(path, bytes));
        outcome = openStore(path);
        break;
    case writeLockOfOther:
    case exclusiveLockOfOther: {
        const bool exclusive = fault == exclusiveLockOfOther;
        otherProgram other;
        QVERIFY(other.begin(path, exclusive ? QStringLiteral("BEGIN EXCLUSIVE")
                                            : QStringLiteral("BEGIN IMMEDIATE")));
        QElapsedTimer clock;
        clock.start();
        {
            tavSql sql(path, nullptr);
            outcome = {sql.db.isOpen(), sql.openNotice(), sql.brokenFileName()};
            QVERIFY(sql.db.isOpen());
            // The window keeps working while the lock lasts: reads of a write-locked store
            // succeed, and no statement waits long.
            for (int i = 0; i < 10; ++i) {
                const QVariant autoconnect = sql.getAppProperty(QStringLiteral("autoconnect"));
                if (!exclusive)
                    QCOMPARE(autoconnect.toString(), QStringLiteral("1"));
            }
            if (!exclusive)
                QCOMPARE(sql.findDev(33, 1234), 7);
            QVERIFY(!sql.setAppProperty(QStringLiteral("exit_query"), true));
            const qint64 lockedMs = clock.elapsed();
            qInfo("held store: open and 12 statements in %lld ms", lockedMs);
            QVERIFY2(lockedMs < 5000, qPrintable(QStringLiteral("%1 ms").arg(lockedMs)));
            // Once the other program is done, the same connection reads its row and writes.
            QVERIFY(other.commit());
            QCOMPARE(sql.getAppProperty(QStringLiteral("other_program")).toString(),
                     QString::fromUtf8(kOtherRow));
            QCOMPARE(sql.findDev(33, 1234), 7);
            QVERIFY(sql.setAppProperty(QStringLiteral("exit_query"), true));
        }
        QCOMPARE(shellValue(path, QLatin1String(kOtherRowQuery)), QString::fromUtf8(kOtherRow));
        QCOMPARE(shellValue(path, QStringLiteral("SELECT app_property_val FROM app_property "
                                                 "WHERE app_property_key='exit_query'")),
                 QStringLiteral("1"));
        break;
    }
    case fullDisk: {
        // The file may not grow by a single page; the template still fits beside it.
        const fsizeLimit limit(rlim_t(bytes.size()));
        QVERIFY(limit.isActive());
        tavSql sql(path, nullptr);
        outcome = {sql.db.isOpen(), sql.openNotice(), sql.brokenFileName()};
        QVERIFY(sql.db.isOpen());
        QCOMPARE(sql.findDev(33, 1234), 7);
        // Writes fail one by one with a clear result once the file is full.
        const QByteArray block(492, '\x01');
        bool refused = false;
        for (int i = 0; i < 40 && !refused; ++i)
            refused = sql.addFeature(&block, QStringLiteral("новая %1").arg(i), QString()) < 0;
        QVERIFY(refused);
        break;
    }
    case noPermission: {
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        {
            const noDacOverride asUser;
            QVERIFY(asUser.isActive());
            outcome = openStore(path);
        }
        struct stat st = {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0);
        QCOMPARE(int(st.st_uid), 65534);
        QVERIFY(::chown(QFile::encodeName(path).constData(), 0, 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        break;
    }
    case noDriver:
        outcome = openInChildWithoutDriver(path);
        break;
    }

    QCOMPARE(outcome.open, inUse);
    QVERIFY(!outcome.notice.isEmpty());
    if (movedAside) {
        // Kept whole beside the new store, and the user is told where.
        QVERIFY(!outcome.broken.isEmpty());
        QCOMPARE(readFile(outcome.broken), bytes);
        QVERIFY2(outcome.notice.contains(QDir::toNativeSeparators(outcome.broken)),
                 qPrintable(outcome.notice));
        QCOMPARE(shellValue(path, QStringLiteral("SELECT app_property_val FROM app_property "
                                                 "WHERE app_property_key='autoconnect'")),
                 QStringLiteral("1"));
        QCOMPARE(filesBeside(path).size(), 2);
        QVERIFY(openStore(path).notice.isEmpty());
        return;
    }

    // Kept where it was, alone, with every row of the user.
    QVERIFY(outcome.broken.isEmpty());
    QVERIFY2(outcome.notice.contains(told), qPrintable(outcome.notice));
    QVERIFY2(outcome.notice.contains(QDir::toNativeSeparators(path)), qPrintable(outcome.notice));
    QCOMPARE(filesBeside(path), QStringList({QStringLiteral("tav8.db")}));
    QCOMPARE(shellValue(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(shellValue(path, QString::fromUtf8(kUserRowsQuery)), QString::fromUtf8(kUserRows));
    if (fault == noPermission || fault == noDriver)
        QCOMPARE(readFile(path), bytes);
    // The missing index waits for a start at which the store is free, and is made then.
    QCOMPARE(hasLateIndex(path), !lateIndex);
    const openOutcome next = openStore(path);
    QVERIFY(next.open);
    QVERIFY2(next.notice.isEmpty(), qPrintable(next.notice));
    QVERIFY(hasLateIndex(path));
    QCOMPARE(shellValue(path, QString::fromUtf8(kUserRowsQuery)), QString::fromUtf8(kUserRows));
}

void tst_tavsql_faults::damagedStoreInUseIsLeftAlone()
{
    // A damaged store that another program is writing to: moving it, or the journal of that
    // program's open transaction, would lose what it commits.
    FreshDataHome home;
    const QString path = home.dbPath();
    QVERIFY(makeUserStore(path, false));
    QByteArray bytes = readFile(path);
    const int page =
        shellValue(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='feature'"))
            .toInt();
    QVERIFY(page > 1);
    bytes.replace((page - 1) * 4096, 4096, QByteArray(4096, '\0'));
    QVERIFY(writeFile(path, bytes));

    otherProgram other;
    QVERIFY(other.begin(path, QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));
    const openOutcome outcome = openStore(path);
    QVERIFY(!outcome.open);
    QVERIFY(outcome.broken.isEmpty());
    QVERIFY2(outcome.notice.contains(QStringLiteral("другой программой")),
             qPrintable(outcome.notice));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));
    QVERIFY(other.commit());
    QCOMPARE(filesBeside(path), QStringList({QStringLiteral("tav8.db")}));
    QCOMPARE(shellValue(path, QLatin1String(kOtherRowQuery)), QString::fromUtf8(kOtherRow));

    // Free of the other program, the damaged file is kept aside with that program's row.
    const openOutcome later = openStore(path);
    QVERIFY(later.open);
    QVERIFY(!later.broken.isEmpty());
    QCOMPARE(shellValue(later.broken, QLatin1String(kOtherRowQuery)), QString::fromUtf8(kOtherRow));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildDbVariable))
        return openWithoutDriver(qEnvironmentVariable(kChildDbVariable));
    tst_tavsql_faults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tavsql_faults.moc"
