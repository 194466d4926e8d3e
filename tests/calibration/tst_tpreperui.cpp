// The fixed-point dialog: when Apply is offered, the texts it hands back, and what it does with
// EMFs that the tables do not cover.

#include "appresources.h"
#include "dialogdriver.h"
#include "tpreperui.h"
#include "warningguard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The tests that call exec() first queue their clicks through dialogdriver::whenModal, because
// exec() blocks until the dialog closes. The other tests read the widgets without showing the
// dialog.
class tst_tpReperUI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initAppResources(); }
    void form();
    void applyEnabled_data();
    void applyEnabled();
    void workedExample();
    void outOfRangeKeepsDialogOpen_data();
    void outOfRangeKeepsDialogOpen();
    void cancelAndReopenKeepsTexts();
};

namespace {

// Pointers into a dialog that keeps owning the widgets, so they are valid only while that dialog
// lives.
struct Fields
{
    QLineEdit *zinc;
    QLineEdit *aluminium;
    QLineEdit *copper;
    QPushButton *apply;
    QPushButton *cancel;
};

// Looks the widgets up by their object names, which have to match those in the dialog: lineEdit,
// lineEdit_2 and lineEdit_3 are zinc, aluminium and copper, pushButton_2 is Apply and pushButton
// is Cancel. findChild gives null for a name that is missing, and form() is the test that checks
// for this.
Fields fields(tpReperUI &d)
{
    return {d.findChild<QLineEdit *>("lineEdit"), d.findChild<QLineEdit *>("lineEdit_2"),
            d.findChild<QLineEdit *>("lineEdit_3"), d.findChild<QPushButton *>("pushButton_2"),
            d.findChild<QPushButton *>("pushButton")};
}

} // namespace

void tst_tpReperUI::form()
{
    // Has to exist before the dialog, since the messages sought arise while the dialog is being
    // built.
    WarningGuard guard;
    tpReperUI dialog(nullptr);
    QVERIFY(guard.matching(WarningGuard::brokenUiFragments()).isEmpty());
    const Fields f = fields(dialog);
    QVERIFY(f.zinc && f.aluminium && f.copper && f.apply && f.cancel);
    QCOMPARE(dialog.windowTitle(), QString("Пересчёт таблицы ТП по реперным точкам"));
    QVERIFY(!f.apply->isEnabled());
    QCOMPARE(f.apply->text(), QString("Применить"));
    QCOMPARE(f.cancel->text(), QString("Отмена"));
    QVERIFY(!f.apply->icon().isNull());
    QVERIFY(!f.cancel->icon().isNull());
}

void tst_tpReperUI::applyEnabled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("minus") << "-" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("comma") << "3,447" << true;
    QTest::newRow("spaces around") << " 3.447 " << true;
    QTest::newRow("with unit") << "3.447 мВ" << false;
    QTest::newRow("nan") << "nan" << false;
    QTest::newRow("inf") << "inf" << false;
    QTest::newRow("group space") << "3 447" << false;
}

void tst_tpReperUI::applyEnabled()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    // The text in each field in turn, the other two holding good values.
    for (int field = 0; field < 3; ++field) {
        // A new dialog for each field, so nothing is carried over from the previous round. In
        // round 1, for example, the texts are 3.447, the row's text and 10.575.
        tpReperUI dialog(nullptr);
        const Fields f = fields(dialog);
        QLineEdit *edits[3] = {f.zinc, f.aluminium, f.copper};
        const char *good[3] = {"3.447", "5.860", "10.575"};
        for (int i = 0; i < 3; ++i)
            edits[i]->setText(i == field ? text : QString(good[i]));
        // The row name tells which text failed but not where, so the message adds the field
        // number.
        QVERIFY2(f.apply->isEnabled() == enabled, qPrintable(QString("field %1").arg(field)));
        // Mending the field enables Apply.
        edits[field]->setText(good[field]);
        QVERIFY(f.apply->isEnabled());
    }
}

void tst_tpReperUI::workedExample()
{
    tpReperUI dialog(nullptr);
    const Fields f = fields(dialog);
    f.zinc->setText("3.447");
    f.aluminium->setText("5.860");
    f.copper->setText("10.575");
    // The old entry shows that Apply replaces the contents of the list and does not append to
    // them.
    QStringList result{"stale"};
    dialog.setResultList(&result);
    dialogdriver::whenModal(&dialog, [&]() { f.apply->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The list is flat: a point from 300 to 1200 in steps of 100, each followed by its value,
    // which makes ten pairs. The strings are compared exactly, so a change in rounding or number
    // format fails here too.
    QCOMPARE(result,
             (QStringList{"300",    "2.3199", "400",    "3.2596",  "500",    "4.2322", "600",
                          "5.2376", "700",    "6.2758", "800",     "7.3469", "900",    "8.4508",
                          "1000",   "9.5874", "1100",   "10.7569", "1200",   "11.9513"}));
}

// Each row moves one field out of its range and leaves the others inside: 3.4369 is just under
// 3.437, 5.878 just over 5.877, and 20 is far beyond 10.607.
void tst_tpReperUI::outOfRangeKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("zinc");
    QTest::addColumn<QString>("aluminium");
    QTest::addColumn<QString>("copper");
    QTest::newRow("zinc below") << "3.4369"
                                << "5.860"
                                << "10.575";
    QTest::newRow("aluminium above") << "3.447"
                                     << "5.878"
                                     << "10.575";
    QTest::newRow("copper far above") << "3.447"
                                      << "5.860"
                                      << "20";
}

void tst_tpReperUI::outOfRangeKeepsDialogOpen()
{
    QFETCH(QString, zinc);
    QFETCH(QString, aluminium);
    QFETCH(QString, copper);
    tpReperUI dialog(nullptr);
    const Fields f = fields(dialog);
    f.zinc->setText(zinc);
    f.aluminium->setText(aluminium);
    f.copper->setText(copper);
    // Apply is offered for any of these positive numbers; the ranges are checked on the click.
    QVERIFY(f.apply->isEnabled());
    QStringList result;
    dialog.setResultList(&result);

    dialogdriver::Seen seen;
    bool openAfterWarning = false;
    dialogdriver::whenModal(&dialog, [&]() {
        // Armed before the click on Apply, because the warning box blocks inside that click. The
        // callback notes whether the dialog is still visible and then cancels it, which lets
        // exec() return.
        dialogdriver::answerNextBox(&seen, QMessageBox::Ok, [&]() {
            openAfterWarning = dialog.isVisible();
            f.cancel->click();
        });
        f.apply->click();
    });
    // Rejected comes from the Cancel click in the callback; openAfterWarning below shows that the
    // warning itself did not close the dialog.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY(openAfterWarning);
    // The warning names the ranges of all three metals, whichever field is wrong.
    for (const char *range : {"3.437-3.460", "5.842-5.877", "10.542-10.607"})
        QVERIFY2(seen.text.contains(range), qPrintable(seen.text));
    QVERIFY(result.isEmpty());
}

void tst_tpReperUI::cancelAndReopenKeepsTexts()
{
    tpReperUI dialog(nullptr);
    const Fields f = fields(dialog);
    f.zinc->setText("3.45");
    f.aluminium->setText("5.86");
    f.copper->setText("10.58");
    QStringList result;
    dialog.setResultList(&result);
    dialogdriver::whenModal(&dialog, [&]() { f.cancel->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(result.isEmpty());
    // Shown again: the texts and the state of Apply are those of the last showing.
    dialogdriver::whenModal(&dialog, [&]() {
        QCOMPARE(f.zinc->text(), QString("3.45"));
        QVERIFY(f.apply->isEnabled());
        // Escape rejects a QDialog, so the second showing ends without either button.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

QTEST_MAIN(tst_tpReperUI)
#include "tst_tpreperui.moc"
