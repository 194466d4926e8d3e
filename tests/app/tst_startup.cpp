// First start and the start-up search of the main window: the database it creates, the Qt
// warnings it must not raise, the resources its code names, and the search that "autoconnect"
// starts half a second after construction (over simulator ports, never the machine's own).

#include "appidentity.h"
#include "findtav.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "tavsimulator.h"
#include "warningguard.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QWidgetAction>
#include <QtTest>

#include <memory>

namespace {

// Records when a widget is first shown.
class showClock : public QObject
{
public:
    explicit showClock(const QElapsedTimer &since) : since(since) {}
    qint64 shownAtMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && shownAtMs < 0)
            shownAtMs = since.elapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &since;
};

QCheckBox *settingsBox(MainWindow *w, const QString &text)
{
    auto *button = w->findChild<QPushButton *>(QStringLiteral("settingsBtn"));
    if (!button || !button->menu())
        return nullptr;
    const QList<QAction *> actions = button->menu()->actions();
    for (QAction *a : actions) {
        auto *wa = qobject_cast<QWidgetAction *>(a);
        auto *box = wa ? qobject_cast<QCheckBox *>(wa->defaultWidget()) : nullptr;
        if (box && box->text() == text)
            return box;
    }
    return nullptr;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(10);
}

} // namespace

class tst_startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void firstStartCreatesTheDatabase();
    void unusableDatabaseFileIsReplaced_data();
    void unusableDatabaseFileIsReplaced();
    void startRaisesNoBrokenUiWarning();
    void resourcePathsInTheCodeLoad();
    void startupSearch_data();
    void startupSearch();

private:
    // Installed for the whole run: every window of this test reaches only the ports listed here.
    testPorts ports;
};

void tst_startup::initTestCase()
{
    setAppIdentity();
}

void tst_startup::cleanup()
{
    ports.set({});
}

void tst_startup::firstStartCreatesTheDatabase()
{
    appHome home;
    QVERIFY(home.isValid());
    const QString db = home.dbPath();
    QVERIFY(db.endsWith(QLatin1String("/Kelmor/tav8/tav8.db")));
    QVERIFY(!QFileInfo::exists(QFileInfo(db).absolutePath()));
    {
        MainWindow w;
        QVERIFY(QFileInfo::exists(db));
        // The search the template asks for would start now; this window is gone before.
    }
    const QFileInfo info(db);
    QVERIFY(info.isFile());
    QVERIFY(info.size() > 0);
    QVERIFY(info.permissions().testFlag(QFileDevice::ReadOwner));
    QVERIFY(info.permissions().testFlag(QFileDevice::WriteOwner));

    // A real SQLite database holding the template's only row.
    {
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                       QStringLiteral("tst_startup_check"));
        check.setDatabaseName(db);
        QVERIFY(check.open());
        QSqlQuery q(check);
        QVERIFY(q.exec(QStringLiteral("SELECT app_property_key, app_property_val FROM "
                                      "app_property")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("autoconnect"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("1"));
        QVERIFY(!q.next());
        check.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_startup_check"));
}

void tst_startup::unusableDatabaseFileIsReplaced_data()
{
    QTest::addColumn<QByteArray>("content");
    // What an interrupted copy leaves, and a file that is no database at all.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a database") << QByteArray(4096, 'x');
    QTest::newRow("cut template") << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0');
}

void tst_startup::unusableDatabaseFileIsReplaced()
{
    QFETCH(QByteArray, content);
    appHome home;
    const QString db = home.dbPath();
    QVERIFY(QDir().mkpath(QFileInfo(db).absolutePath()));
    {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    {
        MainWindow w;
        // The window works on a usable store: the template's row is there and a change is kept.
        QCheckBox *autoConnect = settingsBox(&w, QStringLiteral("Автоподключение"));
        QCheckBox *exitQuery = settingsBox(&w, QStringLiteral("Запрос при выходе"));
        QVERIFY(autoConnect);
        QVERIFY(exitQuery);
        QVERIFY(autoConnect->isChecked());
        QVERIFY(!exitQuery->isChecked());
        autoConnect->setChecked(false);
        exitQuery->setChecked(true);
    }
    QCOMPARE(home.property(QStringLiteral("autoconnect")).toBool(), false);
    QCOMPARE(home.property(QStringLiteral("exit_query")).toBool(), true);
}

void tst_startup::startRaisesNoBrokenUiWarning()
{
    appHome home;
    QStringList seen;
    {
        WarningGuard guard;
        {
            MainWindow w;
            w.setProperty("BUILD_NUMBER", kBuildNumber);
            w.setProperty("BUILD_DATE", QLatin1String(kBuildDate));
            w.showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Past the start-up search, so that the search dialog is shown with its styles.
            auto *search = w.findChild<findTav *>();
            QVERIFY(search);
            QTRY_VERIFY_WITH_TIMEOUT(search->isVisible(), 5000);
            settle(200);
            // Every menu once, with the window's stylesheet.
            const QList<QMenu *> menus = w.findChildren<QMenu *>();
            for (QMenu *m : menus) {
                m->popup(w.geometry().center());
                settle(20);
                m->hide();
            }
        }
        seen = guard.matching(WarningGuard::brokenUiFragments());
    }
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void tst_startup::resourcePathsInTheCodeLoad()
{
    appHome home;
    // The window registers every resource of the application as it is built.
    MainWindow w;

    const QRegularExpression quoted(QStringLiteral("\"(:/[A-Za-z0-9_./-]+)\""));
    const QRegularExpression uiPath(QStringLiteral(">(:/[A-Za-z0-9_./-]+)<"));
    QSet<QString> paths;
    QDirIterator it(QStringLiteral(TAV8_SOURCE_DIR "/src"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression &re : {quoted, uiPath}) {
            auto matches = re.globalMatch(text);
            while (matches.hasNext()) {
                const QString path = matches.next().captured(1);
                // A bare prefix is a test on a name, not a resource.
                if (path.count(QLatin1Char('/')) > 1 || path.contains(QLatin1Char('.')))
                    paths.insert(path);
            }
        }
    }
    // The main window's own resources are among them.
    for (const char *own : {":/resource/tav8.css", ":/resource/alert.wav", ":/resource/tav8.db",
                            ":/resource/images/splash3.png", ":/resource/images/line_graph.png",
                            ":/resource/images/settings_32.png", ":/resource/images/about-32.png"})
        QVERIFY2(paths.contains(QLatin1String(own)), own);

    QStringList missing;
    for (const QString &path : qAsConst(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            missing << path;
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void tst_startup::startupSearch_data()
{
    QTest::addColumn<QVariant>("autoconnect");
    QTest::addColumn<bool>("search");
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
}

void tst_startup::startupSearch()
{
    QFETCH(QVariant, autoconnect);
    QFETCH(bool, search);

    tavSimulator sim;
    QVERIFY(sim.start());
    appHome home;
    QVERIFY(home.setProperties({{QStringLiteral("autoconnect"), autoconnect}}));
    QCOMPARE(home.property(QStringLiteral("autoconnect")).isValid(), autoconnect.isValid());
    ports.set({sim.portName()});

    QElapsedTimer since;
    showClock clock(since);
    since.start();
    auto w = std::make_unique<MainWindow>();
    auto *dialog = w->findChild<findTav *>();
    QVERIFY(dialog);
    dialog->installEventFilter(&clock);
    w->show();

    if (search) {
        QTRY_VERIFY_WITH_TIMEOUT(clock.shownAtMs >= 0, 5000);
        // A single-shot coarse timer may fire up to 5 % early.
        QVERIFY2(clock.shownAtMs >= MainWindow::kStartSearchDelayMs * 95 / 100,
                 qPrintable(QString::number(clock.shownAtMs)));
        QVERIFY2(clock.shownAtMs < 3000, qPrintable(QString::number(clock.shownAtMs)));
        // The search opened the listed port.
        QVERIFY(sim.waitForEvent(QStringLiteral("open"), 1, 5000));
    } else {
        settle(1500);
        QCOMPARE(clock.shownAtMs, qint64(-1));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(sim.countEvents(QStringLiteral("open")), 0);
    }
    w.reset();
}

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
