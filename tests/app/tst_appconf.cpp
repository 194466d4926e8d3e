/*
 * Checks the appconf dialog at three stages: as its form builds it, after fillInfo() has put in
 * the version and build data, and across two modal openings of one dialog object. The version
 * comes from the application object, where initTestCase() sets it once before the other tests,
 * while the build number and date are dynamic properties that a test puts on an owner widget. The
 * tests find widgets by object name, so renaming one in the form breaks them. In the modal test a
 * queued callback has to close the dialog, because exec() returns only then.
 */
#include "appconf.h"
#include "warningguard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

// The About dialog: its form, the version and build data it reads, and the tab it opens on.
class tst_appconf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void licenceTexts();
    void fillsVersionAndBuildFromItsOwner();
    void withoutOwnerBuildDataStaysEmpty();
    void opensOnLicencesFirstAndKeepsTheLastTab();

private:
    // A label that can't be found gives a text such as "<missing verLabel>", so the comparison
    // fails with the name in its message instead of crashing on a null pointer.
    static QString label(const appconf &d, const char *name)
    {
        QLabel *l = d.findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
};

// The version 3.4.6 differs from the 3.0.0 written in the form, so a test can tell a filled label
// from an untouched one.
void tst_appconf::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(3).arg(4).arg(6));
}

void tst_appconf::form()
{
    // The guard must exist before the dialog is built, as the form is set up in the constructor.
    WarningGuard guard;
    appconf d;
    QCOMPARE(guard.matching(WarningGuard::brokenUiFragments()), QStringList());

    QCOMPARE(d.objectName(), QStringLiteral("appconf"));
    QCOMPARE(d.size(), QSize(987, 453));
    QCOMPARE(d.windowTitle(), QStringLiteral("О программе ТАВ-8"));
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));

    QCOMPARE(label(d, "label"), QStringLiteral("Версия программы:"));
    QCOMPARE(label(d, "label_3"), QStringLiteral("Номер сборки:"));
    QCOMPARE(label(d, "label_5"), QStringLiteral("Дата сборки:"));
    // Still the form's own text although the application version is 3.4.6: building the dialog
    // alone fills in nothing, that is left to fillInfo().
    QCOMPARE(label(d, "verLabel"), QStringLiteral("3.0.0"));
    QCOMPARE(label(d, "buildLabel"), QString());
    QCOMPARE(label(d, "dateLabel"), QString());
    for (const char *name : {"verLabel", "buildLabel", "dateLabel"})
        QVERIFY(d.findChild<QLabel *>(QLatin1String(name))->alignment() & Qt::AlignRight);

    auto *logo = d.findChild<QLabel *>(QStringLiteral("label_2"));
    QVERIFY(logo);
    const QPixmap picture = logo->pixmap(Qt::ReturnByValue);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(279, 46));
    QVERIFY(logo->hasScaledContents());
    QVERIFY(logo->text().isEmpty());

    auto *tabs = d.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("О программе"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tab_2"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Лицензии"));
    // The form itself has the licence tab current, which is what the first opening then shows.
    QCOMPARE(tabs->currentIndex(), 1);

    auto *close = d.findChild<QPushButton *>(QStringLiteral("pushButton"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Закрыть"));
    QCOMPARE(close->toolTip(), QStringLiteral("Закрыть окно \"О программе\""));
    // A button can hold an icon object without any picture, so a pixmap is asked for.
    QVERIFY(!close->icon().pixmap(32, 32).isNull());
}

void tst_appconf::licenceTexts()
{
    appconf d;
    auto *info = d.findChild<QLabel *>(QStringLiteral("label_7"));
    auto *qt = d.findChild<QLabel *>(QStringLiteral("label_4"));
    auto *qwt = d.findChild<QLabel *>(QStringLiteral("label_6"));
    auto *agreement = d.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));
    auto *about = d.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    // All five pointers are checked here at once, since the lines below use them without a further
    // test.
    QVERIFY(info && qt && qwt && agreement && about);

    QVERIFY(info->alignment() & Qt::AlignHCenter);
    QCOMPARE(info->textFormat(), Qt::RichText);
    QVERIFY(info->text().contains(QStringLiteral("ТАВ-8")));

    // Qt 5 is under LGPL version 3, Qwt under the Qwt License 1.0 (LGPL 2.1 with exceptions),
    // whose use notice names the Qwt project.
    QVERIFY(qt->text().contains(QStringLiteral("Qt 5")));
    QVERIFY(qt->text().contains(QStringLiteral("LGPLv3")));
    QVERIFY(qt->text().contains(QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html")));
    QVERIFY(qwt->text().contains(QStringLiteral("Qwt License, Version 1.0")));
    QVERIFY(qwt->text().contains(QStringLiteral("2.1")));
    QVERIFY(qwt->text().contains(QStringLiteral("based in part on the work of the Qwt project")));
    for (QLabel *l : {info, qt, qwt})
        QVERIFY(l->openExternalLinks());
    QVERIFY(qt->wordWrap() && qwt->wordWrap());

    QVERIFY(agreement->isReadOnly());
    QVERIFY(agreement->toPlainText().startsWith(QStringLiteral("ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ")));
    QVERIFY(about->toPlainText().contains(QStringLiteral("ТАВ-8")));
}

// The properties are set before fillInfo() because it reads them when called. The number goes in
// as the integer 110 and comes out as the text "110".
void tst_appconf::fillsVersionAndBuildFromItsOwner()
{
    QWidget owner;
    owner.setProperty("BUILD_NUMBER", 110);
    owner.setProperty("BUILD_DATE", QStringLiteral("Mar  5 2024"));
    auto *d = new appconf(&owner, nullptr);
    d->fillInfo();
    QCOMPARE(label(*d, "verLabel"), QStringLiteral("3.4.6"));
    QCOMPARE(label(*d, "buildLabel"), QStringLiteral("110"));
    QCOMPARE(label(*d, "dateLabel"), QStringLiteral("Mar  5 2024"));
}

// Without an owner the version still appears, as it doesn't depend on one.
void tst_appconf::withoutOwnerBuildDataStaysEmpty()
{
    appconf d;
    d.fillInfo();
    QCOMPARE(label(d, "verLabel"), QStringLiteral("3.4.6"));
    QCOMPARE(label(d, "buildLabel"), QString());
    QCOMPARE(label(d, "dateLabel"), QString());
}

void tst_appconf::opensOnLicencesFirstAndKeepsTheLastTab()
{
    QWidget owner;
    owner.setProperty("BUILD_NUMBER", 110);
    owner.setProperty("BUILD_DATE", QStringLiteral("Mar  5 2024"));
    appconf *d = new appconf(&owner, nullptr);
    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *close = d->findChild<QPushButton *>(QStringLiteral("pushButton"));

    // While the modal loop runs: what it shows, then the user picks the other tab and closes.
    QStringList seen;
    // Captures by reference and is called inside the modal loop, so each call adds one line with
    // the state at that moment, such as "modal|Лицензии|3.4.6|110|Mar  5 2024".
    auto look = [&] {
        seen << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(d->isVisible() && d->isModal() ? "modal" : "not modal",
                         tabs->tabText(tabs->currentIndex()), label(*d, "verLabel"),
                         label(*d, "buildLabel"), label(*d, "dateLabel"));
    };
    // Queued before exec(), which blocks; the zero timer fires once the dialog's event loop runs.
    // Without the click the test would hang in exec().
    QTimer::singleShot(0, d, [&] {
        look();
        tabs->setCurrentIndex(0);
        close->click();
    });
    d->exec();
    QVERIFY(!d->isVisible());

    // The second opening shows the data anew and stays on the tab shown last.
    owner.setProperty("BUILD_NUMBER", 111);
    // Only the build number has changed since the first run, so 111 in the second line proves that
    // opening reads the properties again.
    QTimer::singleShot(0, d, [&] {
        look();
        close->click();
    });
    d->exec();

    QCOMPARE(seen, (QStringList{"modal|Лицензии|3.4.6|110|Mar  5 2024",
                                "modal|О программе|3.4.6|111|Mar  5 2024"}));
}

QTEST_MAIN(tst_appconf)
#include "tst_appconf.moc"
