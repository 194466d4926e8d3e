// What the database said at open reaches the user once the main window is up: a warning box
// naming where a damaged store was kept. A healthy store shows nothing.

#include "appidentity.h"
#include "mainwindow.h"
#include "mainwindowrig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

namespace {

QMessageBox *databaseBox(const MainWindow &w)
{
    const QList<QMessageBox *> boxes = w.findChildren<QMessageBox *>();
    for (QMessageBox *box : boxes) {
        if (box->windowTitle() == QStringLiteral("База данных"))
            return box;
    }
    return nullptr;
}

} // namespace

class tst_mainwindow_dbnotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedStoreIsToldAfterShow();
    void healthyStoreShowsNothing();

private:
    testPorts ports; // no port at all for the start-up search
};

void tst_mainwindow_dbnotice::initTestCase()
{
    setAppIdentity();
}

void tst_mainwindow_dbnotice::damagedStoreIsToldAfterShow()
{
    appHome home;
    const QString db = home.dbPath();
    QVERIFY(QDir().mkpath(QFileInfo(db).absolutePath()));
    const QByteArray damaged("SQLite format 3\0", 16);
    {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(damaged + QByteArray(8192, '\x5a')), qint64(16 + 8192));
    }

    MainWindow w;
    QVERIFY(!databaseBox(w)); // not before the window is up
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(databaseBox(w) && databaseBox(w)->isVisible(), 5000);
    QMessageBox *box = databaseBox(w);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // For a look at it under a virtual display.
    const QByteArray shot = qgetenv("TAV8_DBNOTICE_SCREENSHOT");
    if (!shot.isEmpty())
        QVERIFY(box->screen()->grabWindow(0).save(QString::fromLocal8Bit(shot)));
    const QStringList kept =
        QDir(QFileInfo(db).absolutePath()).entryList({QStringLiteral("tav8.db.*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(box->text().contains(QFileInfo(db).absolutePath() + QLatin1Char('/') + kept.first()),
             qPrintable(box->text()));
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!databaseBox(w));
    // Said once: nothing more comes up.
    QCoreApplication::processEvents();
    QVERIFY(!databaseBox(w));
}

void tst_mainwindow_dbnotice::healthyStoreShowsNothing()
{
    appHome home;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!databaseBox(w));
}

QTEST_MAIN(tst_mainwindow_dbnotice)
#include "tst_mainwindow_dbnotice.moc"
