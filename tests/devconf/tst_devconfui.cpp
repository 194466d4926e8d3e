// The configuration dialog on an instrument list of its own: the refresh of the device group by
// type, values outside the combos' lists, the service mode and its key handling, identity edits
// and their apply, the name field, the settings files and the progress bar.
#include "appresources.h"
#include "devconfrig.h"
#include "devconfui.h"
#include "imagefixture.h"
#include "registrytest.h"
#include "tavblocks.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QFile>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace devconftest;

namespace {

// Held as uint because the data functions stream these into a column declared as uint, and Qt Test
// requires the streamed type to match the column's type exactly.
constexpr uint kRev4K9 = tav::kTypeK9Rev4;
constexpr uint kRev4K6D2 = tav::kTypeK6D2Rev4;

// Counts the three apply signals of one instrument from the moment of construction. Create it
// after the setup and before the action under test, or signals are missed or setup noise is
// counted. The instrument has to outlive the checks.
struct applySpies
{
    explicit applySpies(optionsTAV8 *o)
        : ident(o, &optionsTAV8::onIdentApply), sn(o, &optionsTAV8::onSNApply),
          dev(o, &optionsTAV8::onDevApply)
    {
    }
    QSignalSpy ident;
    QSignalSpy sn;
    QSignalSpy dev;
};

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. Each test builds its own dialogRig, so no instrument, database row or
// open dialog carries over and the order of the tests does not matter.
class tst_devconfui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refreshByType_data();
    void refreshByType();
    void outOfListValuesChangeNothing();
    void pickedEntriesWrite_data();
    void pickedEntriesWrite();
    void showAndUnbind();
    void progressBar();
    void serviceMode_data();
    void serviceMode();
    void identityWaitsForApply_data();
    void identityWaitsForApply();
    void typeChangeWaitsForApply();
    void numberRefused_data();
    void numberRefused();
    void nameField_data();
    void nameField();
    void proposedFileNames_data();
    void proposedFileNames();
    void saveLoadRoundTrip();
    void settingsFileRefused_data();
    void settingsFileRefused();
    void screenshots();
};

// Qt Test calls this once before the first test, so the setup holds for each rig built later.
void tst_devconfui::initTestCase()
{
    registrytest::setApplicationNames();
    initAppResources();
}

// In zakorotka 0 means yes and 1 means no, as the row names say. From type 34 on, a yes takes the
// last channel away from the choice: an 8-channel type offers channel 8 or 7, a 16-channel type 16
// or 15. Types 1 and 33 stay at channel 7 with the box disabled, whatever the stored value.
void tst_devconfui::refreshByType_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("zakorotka");
    QTest::addColumn<QString>("item1");
    QTest::addColumn<bool>("allEnabled");
    QTest::addColumn<bool>("zakEnabled");
    QTest::addColumn<bool>("ch16");
    QTest::addColumn<bool>("rev4");
    QTest::addColumn<QString>("title");

    QTest::newRow("1") << 1u << 0u << "Канал 7" << false << false << false << false
                       << "Настройки прибора ТАВ 8.К2 № 0012";
    QTest::newRow("33 Нет") << 33u << 1u << "Канал 7" << false << false << false << false
                            << "Настройки прибора ТАВ 8.К6 № 0012";
    QTest::newRow("34 Да") << 34u << 0u << "Канал 7" << true << true << false << false
                           << "Настройки прибора ТАВ 8.К6Д № 0012";
    QTest::newRow("34 Нет") << 34u << 1u << "Канал 8" << true << true << false << false
                            << "Настройки прибора ТАВ 8.К6Д № 0012";
    QTest::newRow("49 Нет") << 49u << 1u << "Канал 8" << true << true << false << false
                            << "Настройки прибора ТАВ 8.К9 № 0012";
    QTest::newRow("65 Да") << 65u << 0u << "Канал 15" << true << true << false << false
                           << "Настройки прибора ТАВ 8.К6Д2 № 0012";
    QTest::newRow("65 Нет") << 65u << 1u << "Канал 16" << true << true << false << false
                            << "Настройки прибора ТАВ 8.К6Д2 № 0012";
    QTest::newRow("K6D rev.4 Нет") << uint(tav::kTypeK6DRev4) << 1u << "Канал 8" << true << true
                                   << false << true << "Настройки прибора ТАВ 8.К6Д rev.4 № 0012";
    QTest::newRow("K6D2 rev.4 Да") << kRev4K6D2 << 0u << "Канал 15" << true << true << true << true
                                   << "Настройки прибора ТАВ 8.К6Д2 rev.4 № 0012";
    QTest::newRow("K6D2 rev.4 Нет") << kRev4K6D2 << 1u << "Канал 16" << true << true << true << true
                                    << "Настройки прибора ТАВ 8.К6Д2 rev.4 № 0012";
    QTest::newRow("K9 rev.4 Да") << kRev4K9 << 0u << "Канал 7" << true << true << false << true
                                 << "Настройки прибора ТАВ 8.К9 rev.4 № 0012";
}

void tst_devconfui::refreshByType()
{
    QFETCH(uint, type);
    QFETCH(uint, zakorotka);
    QFETCH(QString, item1);
    QFETCH(bool, allEnabled);
    QFETCH(bool, zakEnabled);
    QFETCH(bool, ch16);
    QFETCH(bool, rev4);
    QFETCH(QString, title);

    // The arguments of add are the type, the device number and whether the instrument is
    // identified. The number 12 is what the dialog pads to four digits as 0012.
    dialogRig rig;
    tavList::_tav *t = rig.add(type, 12, true);
    t->options->devZakorotka = zakorotka; // as a decoded block holds it, even for old types
    rig.dialog->show(t->tavIndex);
    QVERIFY(rig.dialog->isVisible());

    auto *compens = rig.w<QComboBox>("devCompensTPCB");
    QCOMPARE(compens->itemText(0), QStringLiteral("Нет"));
    QCOMPARE(compens->itemText(1), item1);
    QCOMPARE(compens->itemText(2), QStringLiteral("Все"));
    // The enabled state of a single entry is not available from QComboBox itself, so it is read
    // from the item model behind the list. The entry for all channels stays in the list for old
    // types and is only disabled.
    auto *model = qobject_cast<QStandardItemModel *>(compens->model());
    QCOMPARE(model->item(2)->isEnabled(), allEnabled);
    QCOMPARE(rig.w<QComboBox>("devZakorotkaCB")->isEnabled(), zakEnabled);
    QVERIFY(rig.w<QPushButton>("devGetConfBtn")->isEnabled());
    QCOMPARE(rig.w<QTabWidget>("tabWidget")->isTabVisible(3), rev4);
    // isHidden is used because the table sits on a tab that is not the current one: isVisible
    // would be false there even when the table was never hidden. Only the 16-channel types of
    // revision 4 show it.
    if (rev4)
        QCOMPARE(!rig.w<QTableWidget>("ch16ShiftTable")->isHidden(), ch16);
    auto *name = rig.w<QLineEdit>("devNameEdit");
    QCOMPARE(name->isEnabled(), rev4);
    QCOMPARE(name->text(), t->options->getDevName(true));
    QCOMPARE(rig.dialog->windowTitle(), title);
    QCOMPARE(rig.w<QLineEdit>("devNumEdit")->text(), QStringLiteral("0012"));
    QVERIFY(rig.w<QLineEdit>("devNumEdit")->isReadOnly());
    QCOMPARE(rig.w<QLineEdit>("devPortEdit")->text(), QStringLiteral("-"));
    // An identified instrument keeps its type; the database box follows it, disabled.
    QVERIFY(!rig.w<QComboBox>("devTypeCB")->isEnabled());
    QCOMPARE(rig.w<QComboBox>("devTypeCB")->currentData().toUInt(), type);
    QCOMPARE(rig.w<QComboBox>("dbTypeCB")->currentData().toUInt(), type);
    QVERIFY(!rig.w<QComboBox>("dbTypeCB")->isEnabled());
    QVERIFY(rig.w<QGroupBox>("refGBox")->isEnabled());
    QVERIFY(rig.w<QToolButton>("rmDevBtn")->isEnabled()); // the identity made a database row
}

// Opening, refreshing and closing the dialog must never rewrite a value it cannot name, or merely
// looking at the settings would alter the instrument. Such a value is shown with a question mark
// instead of being moved to a listed entry.
void tst_devconfui::outOfListValuesChangeNothing()
{
    dialogRig rig;
    tavList::_tav *t = rig.add(34, 7, true);
    optionsTAV8 *o = t->options;
    // A device block whose header holds values no combo lists.
    QByteArray block = take(o->getData());
    // Each header byte packs two fields. This one becomes 0xC5: 12 in the high half is the
    // measuring time, shown as 13 because the list counts from 1, and 5 in the low half is the
    // mode.
    block[0] = char((12 << 4) | 5);
    // The upper field keeps its place in the byte, so 0x30 is shown as 48 and not as 3. The low
    // part gives 7 for the compensation.
    block[1] = char(0x30 | 7);
    // Packed the same way: 0x20 is shown as 32 for the reversal and the low part gives 3 for the
    // short circuit field.
    block[2] = char(0x20 | 3);
    QVERIFY(o->setData(block, tav::kReadDevice));
    // Reading the block back and comparing its first three bytes proves that setData kept the odd
    // values. Without this the later comparison could pass on values already corrected before the
    // dialog opened.
    const QByteArray before = take(o->getData());
    QCOMPARE(before.left(3), block.left(3));
    // Created after setData so that a change signal from the decoding is not counted.
    QSignalSpy changes(o, &optionsTAV8::onDevChange);

    rig.dialog->show(t->tavIndex);
    QCOMPARE(rig.w<QComboBox>("devMeasTimeCB")->currentText(), QStringLiteral("13 (?)"));
    QCOMPARE(rig.w<QComboBox>("devMeasModeCB")->currentText(), QStringLiteral("5 (?)"));
    QCOMPARE(rig.w<QComboBox>("devMeasRoundCB")->currentText(), QStringLiteral("48 (?)"));
    QCOMPARE(rig.w<QComboBox>("devCompensTPCB")->currentText(), QStringLiteral("7 (?)"));
    QCOMPARE(rig.w<QComboBox>("devChReversCB")->currentText(), QStringLiteral("32 (?)"));
    QCOMPARE(rig.w<QComboBox>("devZakorotkaCB")->currentText(), QStringLiteral("3 (?)"));
    // A refresh while open puts the same values up again without growing the lists.
    emit o->onDevChange();
    // Nine regular entries plus one extra for the unknown value. A refresh that added its extra
    // entry without dropping the earlier one would give 11 here.
    QCOMPARE(rig.w<QComboBox>("devMeasTimeCB")->count(), 10);
    rig.dialog->reject();
    QCOMPARE(take(o->getData()), before);
    QCOMPARE(changes.count(), 1); // only the refresh asked for above

    // Picking an entry writes it and leaves the other fields as they were.
    rig.dialog->show(t->tavIndex);
    // Index 6 stores 6 and reads as 7. Once a regular value is chosen the extra entry goes away,
    // so the count falls from 10 to 9, while the mode still holds its unlisted 5.
    rig.w<QComboBox>("devMeasTimeCB")->setCurrentIndex(6);
    QCOMPARE(o->measTime, uchar(6));
    QCOMPARE(o->devMeasMode, 5u);
    QCOMPARE(rig.w<QComboBox>("devMeasTimeCB")->count(), 9);
    QCOMPARE(rig.w<QComboBox>("devMeasTimeCB")->currentText(), QStringLiteral("7"));
}

// The index of an entry is not always the stored value: rounding and reversal store 16 for index
// 1, the value being already in its place within the header byte. For the short circuit box the
// first entry is yes and stores 0.
void tst_devconfui::pickedEntriesWrite_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("expected");
    QTest::newRow("rounding 0.1") << "devMeasRoundCB" << 0 << 0u;
    QTest::newRow("rounding 0.01") << "devMeasRoundCB" << 1 << 16u;
    QTest::newRow("time 9") << "devMeasTimeCB" << 8 << 8u;
    QTest::newRow("mode single") << "devMeasModeCB" << 0 << 0u;
    QTest::newRow("compens all") << "devCompensTPCB" << 2 << 2u;
    QTest::newRow("revers yes") << "devChReversCB" << 1 << 16u;
    QTest::newRow("short circuit yes") << "devZakorotkaCB" << 0 << 0u;
}

void tst_devconfui::pickedEntriesWrite()
{
    QFETCH(QString, combo);
    QFETCH(int, index);
    QFETCH(uint, expected);
    dialogRig rig;
    tavList::_tav *t = rig.add(49, 3, true);
    optionsTAV8 *o = t->options;
    // Starts at no so that picking entry 0 is a real change. setCurrentIndex signals nothing when
    // the index stays the same, and the test expects exactly one change.
    o->devZakorotka = optionsTAV8::zakorotkaOff;
    rig.dialog->show(t->tavIndex);
    applySpies spies(o);
    auto *cb = rig.dialog->findChild<QComboBox *>(combo);
    QSignalSpy changes(o, &optionsTAV8::onDevChange);
    cb->setCurrentIndex(index);
    // The map copies the values, so it has to be built after the pick. It leads from the combo's
    // object name to the field that combo edits.
    const QMap<QString, uint> fields{
        {"devMeasRoundCB", o->devMeasRound}, {"devMeasTimeCB", o->measTime},
        {"devMeasModeCB", o->devMeasMode},   {"devCompensTPCB", o->devCompensTP},
        {"devChReversCB", o->devChRevers},   {"devZakorotkaCB", o->devZakorotka}};
    QCOMPARE(fields.value(combo), expected);
    QCOMPARE(changes.count(), 1);
    // Nothing is sent before Apply.
    QCOMPARE(spies.dev.count() + spies.ident.count() + spies.sn.count(), 0);
    // pushButton_5 is Apply. With no identity edit waiting it sends only the device settings, and
    // sends them once.
    QTest::mouseClick(rig.w<QPushButton>("pushButton_5"), Qt::LeftButton);
    QCOMPARE(spies.dev.count(), 1);
    QCOMPARE(spies.ident.count(), 0);
}

// Follows one binding from start to end: an index that is not in the list opens nothing, a valid
// one opens on the first tab with the service controls hidden, and closing lets go of the
// instrument.
void tst_devconfui::showAndUnbind()
{
    dialogRig rig;
    rig.dialog->show(5); // not in the list
    QVERIFY(!rig.dialog->isVisible());

    tavList::_tav *t = rig.add(33, 12, true);
    rig.dialog->show(t->tavIndex);
    QVERIFY(rig.dialog->isVisible());
    QCOMPARE(rig.w<QTabWidget>("tabWidget")->currentIndex(), 0);
    QVERIFY(rig.w<QProgressBar>("pgBar")->isHidden());
    QVERIFY(rig.w<QGroupBox>("uShiftGBox")->isHidden());
    QVERIFY(rig.w<QPushButton>("chUPB")->isHidden());
    // Both groups are switched on by hand so that the checks after closing show that the dialog
    // clears them itself and does not just find them at their initial state.
    rig.w<QGroupBox>("refGBox")->setChecked(true);
    rig.w<QGroupBox>("refShiftGBox")->setChecked(true);

    QSignalSpy finished(rig.dialog.get(), &QDialog::finished);
    // pushButton_6 is the close button. It must finish the dialog exactly once, since a second
    // signal would run connected handlers twice.
    QTest::mouseClick(rig.w<QPushButton>("pushButton_6"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!rig.w<QGroupBox>("refGBox")->isChecked());
    QVERIFY(!rig.w<QGroupBox>("refShiftGBox")->isChecked());
    // Unbound: a later change of that instrument no longer reaches the fields.
    t->options->setDevNumber(99);
    QCOMPARE(rig.w<QLineEdit>("devNumEdit")->text(), QStringLiteral("0012"));
    QCOMPARE(rig.dialog->windowTitle(), QStringLiteral("Настройки прибора ТАВ 8.К6 № 0012"));
}

// The bar follows the port's signal only for the bound device. A value above zero with a maximum
// shows a determinate bar, -1 with maximum 0 a busy one, and 0 with maximum 0 hides it. Progress
// sent before binding or after closing is ignored.
void tst_devconfui::progressBar()
{
    dialogRig rig;
    tavList::_tav *t = rig.add(34, 12, true);
    auto *bar = rig.w<QProgressBar>("pgBar");
    emit rig.port->setProgress(t->devIndex, 1, 4, 2); // not bound yet
    QVERIFY(bar->isHidden());
    rig.dialog->show(t->tavIndex);
    emit rig.port->setProgress(t->devIndex, 2, 5, 2);
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->maximum(), 5);
    QCOMPARE(bar->value(), 2);
    // The same numbers that hide the bar further down, but for another index: work ending on one
    // device must not remove the progress of the one being shown.
    emit rig.port->setProgress(t->devIndex + 7, 0, 0, 255); // another device
    QVERIFY(!bar->isHidden());
    emit rig.port->setProgress(t->devIndex, -1, 0, 255);
    // QProgressBar draws its busy animation when minimum and maximum are both 0, so the maximum is
    // what tells this state apart.
    QCOMPARE(bar->maximum(), 0); // busy
    emit rig.port->setProgress(t->devIndex, 0, 0, 255);
    QVERIFY(bar->isHidden());
    rig.dialog->reject();
    // Ordinary progress for the same device, now after closing: the bar stays hidden because the
    // dialog is no longer bound.
    emit rig.port->setProgress(t->devIndex, 1, 3, 2);
    QVERIFY(bar->isHidden());
}

// The first four columns are steps carried out in this order, the last two the expected result.
// Service mode needs Escape to be still down when the close button is clicked, and that click then
// leaves the dialog open. Where open is false the service column is not looked at.
void tst_devconfui::serviceMode_data()
{
    QTest::addColumn<bool>("pressEscape");
    QTest::addColumn<bool>("deactivate");
    QTest::addColumn<bool>("releaseEscape");
    QTest::addColumn<bool>("clickClose");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("service");
    QTest::newRow("Escape held, Закрыть") << true << false << false << true << true << true;
    QTest::newRow("Закрыть alone") << false << false << false << true << false << false;
    QTest::newRow("Escape alone") << true << false << true << false << true << false;
    QTest::newRow("Escape released, Закрыть") << true << false << true << true << false << false;
    QTest::newRow("Escape, deactivated, Закрыть")
        << true << true << false << true << false << false;
}

void tst_devconfui::serviceMode()
{
    QFETCH(bool, pressEscape);
    QFETCH(bool, deactivate);
    QFETCH(bool, releaseEscape);
    QFETCH(bool, clickClose);
    QFETCH(bool, open);
    QFETCH(bool, service);

    dialogRig rig;
    tavList::_tav *t = rig.add(34, 12, true);
    rig.dialog->show(t->tavIndex);
    devConfUI *d = rig.dialog.get();
    // A press without its release, so that the key counts as held for the steps that follow.
    // QDialog would by default close on Escape; the row with Escape alone expects it to stay open.
    if (pressEscape)
        QTest::keyPress(d, Qt::Key_Escape);
    // The release then goes to the other window and never arrives here. Losing activation must
    // therefore forget the held key, or a later plain click on the close button would enter
    // service mode instead of closing.
    if (deactivate) {
        // The user switches to another window and lets go of Escape there.
        QEvent leave(QEvent::WindowDeactivate);
        QApplication::sendEvent(d, &leave);
    }
    if (releaseEscape)
        QTest::keyRelease(d, Qt::Key_Escape);
    // Enter and Return never close the dialog either.
    QTest::keyClick(d, Qt::Key_Return);
    QTest::keyClick(d, Qt::Key_Enter);
    if (clickClose)
        QTest::mouseClick(rig.w<QPushButton>("pushButton_6"), Qt::LeftButton);

    QCOMPARE(d->isVisible(), open);
    if (!open)
        return;
    // Type 34 is not of revision 4 and the instrument is identified, so an editable number, an
    // enabled type box and a visible fourth tab can come only from service mode.
    QCOMPARE(!rig.w<QLineEdit>("devNumEdit")->isReadOnly(), service);
    QCOMPARE(rig.w<QComboBox>("devTypeCB")->isEnabled(), service);
    QCOMPARE(rig.w<QTabWidget>("tabWidget")->isTabVisible(3), service);
    QCOMPARE(!rig.w<QGroupBox>("uShiftGBox")->isHidden(), service);
    QCOMPARE(!rig.w<QPushButton>("chUPB")->isHidden(), service);
    // The next refresh ends the service mode.
    emit t->options->onDevChange();
    QVERIFY(rig.w<QLineEdit>("devNumEdit")->isReadOnly());
    QVERIFY(!rig.w<QTabWidget>("tabWidget")->isTabVisible(3));
}

// A question is asked only when the instrument was already identified. The separate number signal
// is sent only for an identified revision 4 instrument. A refusal sends no identity and leaves the
// edit pending, so a later Apply can offer it again.
void tst_devconfui::identityWaitsForApply_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("identApply");
    QTest::addColumn<int>("snApply");
    QTest::addColumn<bool>("pendingAfter");
    // Copied into int because the column is declared as int and an enumerator streamed directly
    // would have another type.
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("not identified") << 33u << false << yes << false << 1 << 0 << false;
    QTest::newRow("not identified rev.4") << kRev4K9 << false << yes << false << 1 << 0 << false;
    QTest::newRow("identified, confirmed") << 33u << true << yes << true << 1 << 0 << false;
    QTest::newRow("identified rev.4, confirmed")
        << kRev4K9 << true << yes << true << 1 << 1 << false;
    QTest::newRow("identified, refused") << 33u << true << no << true << 0 << 0 << true;
}

void tst_devconfui::identityWaitsForApply()
{
    QFETCH(uint, type);
    QFETCH(bool, identified);
    QFETCH(int, reply);
    QFETCH(bool, asked);
    QFETCH(int, identApply);
    QFETCH(int, snApply);
    QFETCH(bool, pendingAfter);

    dialogRig rig;
    tavList::_tav *t = rig.add(type, 12, identified);
    optionsTAV8 *o = t->options;
    rig.dialog->show(t->tavIndex);
    applySpies spies(o);
    QSignalSpy identChanges(o, &optionsTAV8::onIdentChange);
    rig.enterServiceMode();
    rig.typeNumber(QStringLiteral("77"));
    // The edit reaches the instrument object at once and is only marked as pending. Sending it is
    // left to Apply, which is why all three apply counts must still be 0.
    QCOMPARE(o->devNumber, ushort(77));
    QVERIFY(o->identPending);
    // At least one, since the test does not fix how many notifications an edit may cause.
    QVERIFY(identChanges.count() >= 1);
    QCOMPARE(spies.ident.count() + spies.sn.count() + spies.dev.count(), 0);
    // The refresh after the change ends the service mode.
    QVERIFY(rig.w<QLineEdit>("devNumEdit")->isReadOnly());
    QCOMPARE(rig.w<QLineEdit>("devNumEdit")->text(), QStringLiteral("0077"));

    // The driver has to exist before the click: the question is opened and answered while the
    // click is still being processed, and the checks below run without any wait.
    modalDriver<QMessageBox> box(answer(QMessageBox::StandardButton(reply)));
    QTest::mouseClick(rig.w<QPushButton>("pushButton_5"), Qt::LeftButton);
    QCOMPARE(box.seen, asked);
    QCOMPARE(spies.ident.count(), identApply);
    QCOMPARE(spies.sn.count(), snApply);
    // The device settings go out even when the identity question was refused; the refusal covers
    // only the type and number.
    QCOMPARE(spies.dev.count(), 1);
    QCOMPARE(o->identPending, pendingAfter);
}

// The type follows the same path as the number: stored at once, marked pending, sent by Apply
// after a question. The instrument stays identified meanwhile, and that is what makes Apply ask.
void tst_devconfui::typeChangeWaitsForApply()
{
    dialogRig rig;
    tavList::_tav *t = rig.add(34, 12, true);
    optionsTAV8 *o = t->options;
    rig.dialog->show(t->tavIndex);
    applySpies spies(o);
    rig.enterServiceMode();
    auto *type = rig.w<QComboBox>("devTypeCB");
    QVERIFY(type->isEnabled());
    // Looked up by the stored type and not by position, so the order of the list does not matter.
    // A missing type would give -1 and fail the next check.
    type->setCurrentIndex(type->findData(QVariant(49u)));
    QCOMPARE(o->devType, 49u);
    QVERIFY(o->identPending);
    QVERIFY(o->identified);
    QCOMPARE(spies.ident.count(), 0);
    QVERIFY(!type->isEnabled()); // identified: the refresh locks the type again
    QCOMPARE(rig.dialog->windowTitle(), QStringLiteral("Настройки прибора ТАВ 8.К9 № 0012"));

    modalDriver<QMessageBox> box(answer(QMessageBox::Yes));
    QTest::mouseClick(rig.w<QPushButton>("pushButton_5"), Qt::LeftButton);
    QVERIFY(box.seen);
    // The question has to name the new model, 49, and not the old one, so the user sees what is
    // about to be written.
    QVERIFY(box.text.contains(QStringLiteral("ТАВ 8.К9")));
    QCOMPARE(spies.ident.count(), 1);
    QCOMPARE(spies.dev.count(), 1);
}

// The accepted range is 1 to 65535. A number outside it warns and keeps the old 12; text that is
// no number, or an empty field, is dropped silently. Spaces and leading zeros are allowed, so "
// 00042 " gives 42.
void tst_devconfui::numberRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<int>("number");
    QTest::newRow("70000") << "70000" << true << 12;
    QTest::newRow("0") << "0" << true << 12;
    QTest::newRow("-5") << "-5" << true << 12;
    QTest::newRow("abc") << "abc" << false << 12;
    QTest::newRow("empty") << "" << false << 12;
    QTest::newRow("65535") << "65535" << false << 65535;
    QTest::newRow(" 00042 ") << " 00042 " << false << 42;
}

void tst_devconfui::numberRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, warned);
    QFETCH(int, number);
    dialogRig rig;
    tavList::_tav *t = rig.add(34, 12, false);
    rig.dialog->show(t->tavIndex);
    rig.enterServiceMode();
    modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
    rig.typeNumber(text);
    // The warning may come up only after the edit has returned to the event loop. The wait gives
    // it time, and in the rows without a warning it makes the absence of a box mean something.
    QTest::qWait(60);
    QCOMPARE(box.seen, warned);
    if (warned)
        QVERIFY(box.text.contains(QStringLiteral("от 1 до 65535")));
    QCOMPARE(int(t->options->devNumber), number);
}

// Names are trimmed and cut to 16 characters: nine letters, a space and six more remain of the
// long one. Line breaks are refused with a warning. Typing the generated model and number text
// stores an empty name, because that text already stands for an unnamed instrument.
void tst_devconfui::nameField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "  Печь 2 " << false << "Печь 2";
    QTest::newRow("cut to the identity field")
        << "Термостат лабораторный №3" << false << "Термостат лабора";
    QTest::newRow("line feed") << "Печь\nвторая" << true << "";
    QTest::newRow("carriage return") << "Печь\rвторая" << true << "";
    QTest::newRow("model and number") << "ТАВ 8.К9 rev.4 № 0012" << false << "";
}

void tst_devconfui::nameField()
{
    QFETCH(QString, typed);
    QFETCH(bool, warned);
    QFETCH(QString, stored);
    dialogRig rig;
    tavList::_tav *t = rig.add(kRev4K9, 12, true);
    optionsTAV8 *o = t->options;
    rig.dialog->show(t->tavIndex);
    applySpies spies(o);
    modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
    auto *edit = rig.w<QLineEdit>("devNameEdit");
    edit->setText(typed);
    // setText does not emit editingFinished, so the end of the edit is signalled by hand.
    emit edit->editingFinished();
    QTest::qWait(60);
    QCOMPARE(box.seen, warned);
    QCOMPARE(o->devName, stored);
    QCOMPARE(o->identPending, !stored.isEmpty());
    // The field falls back to the name the instrument reports, so refused text does not stay on
    // screen as if it had been stored.
    QCOMPARE(edit->text(), o->getDevName(true));
    QCOMPARE(spies.ident.count(), 0);
    if (stored.isEmpty())
        return;
    // The name goes out with Apply, without a question: it is no service edit.
    QTest::mouseClick(rig.w<QPushButton>("pushButton_5"), Qt::LeftButton);
    // The rows that get this far expect no warning, so this demands that no box was seen at all.
    // The instrument is identified and of revision 4, yet a name edit neither asks nor sends the
    // number signal.
    QVERIFY(!box.seen || warned);
    QCOMPARE(spies.ident.count(), 1);
    QCOMPARE(spies.sn.count(), 0);
}

// Without a name both commands propose the model and number. With one, saving adds _N and the
// four-digit number while loading proposes the bare name. Slashes, back slashes and double dots
// each become one underscore, so "..\..\x" gives four underscores and then x.
void tst_devconfui::proposedFileNames_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("load model") << 33u << "" << 12 << false << "ТАВ 8.К6 № 0012.ust";
    QTest::newRow("save model") << 33u << "" << 12 << true << "ТАВ 8.К6 № 0012.ust";
    QTest::newRow("save rev.4 name") << kRev4K9 << "Печь" << 15 << true << "Печь_N0015.ust";
    QTest::newRow("load rev.4 name") << kRev4K9 << "Печь" << 15 << false << "Печь.ust";
    QTest::newRow("separator") << kRev4K9 << "a/b" << 15 << true << "a_b_N0015.ust";
    QTest::newRow("back slash and dots") << kRev4K9 << "..\\..\\x" << 15 << false << "____x.ust";
}

void tst_devconfui::proposedFileNames()
{
    QFETCH(uint, type);
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(bool, save);
    QFETCH(QString, proposed);
    QTemporaryDir files;
    dialogRig rig(files.path());
    tavList::_tav *t = rig.add(type, ushort(number), true);
    // Written straight into the field, past the checks of the name editor, so that characters
    // unfit for a file name reach the proposal.
    t->options->devName = name;
    rig.dialog->show(t->tavIndex);
    QString shown;
    modalDriver<QFileDialog> dialog(cancelFile(&shown));
    QTest::mouseClick(rig.w<QPushButton>(save ? "pushButton_4" : "pushButton_3"), Qt::LeftButton);
    QVERIFY(dialog.seen);
    QCOMPARE(dialog.title, save ? QStringLiteral("Сохранение настроек в файл")
                                : QStringLiteral("Загрузка настроек из файла"));
    QCOMPARE(shown, proposed);
    QVERIFY(!shown.contains(QLatin1Char('/')) && !shown.contains(QLatin1String("..")));
    // The file dialog remains a child of the configuration dialog after being cancelled, so its
    // directory can still be read. It must be the one handed to the rig, even for names with
    // separators in them.
    QCOMPARE(rig.dialog->findChild<QFileDialog *>()->directory().absolutePath(),
             QDir(files.path()).absolutePath());
}

// Saves instrument a, loads the file into b and compares both. Only a is filled with an image, so
// equal data at the end must have come through the file.
void tst_devconfui::saveLoadRoundTrip()
{
    QTemporaryDir files;
    QVERIFY(QDir(files.path()).mkdir(QStringLiteral("sub")));
    const QString sub = QDir(files.path()).absoluteFilePath(QStringLiteral("sub"));
    const QString path = sub + QStringLiteral("/k6d.ust");
    dialogRig rig(files.path());
    tavList::_tav *a = rig.add(34, 12, true);
    fixture::fillImage(*a->options, 34, true);
    tavList::_tav *b = rig.add(34, 13, true);

    // The braces end each driver's life before the next one is made, so two file dialog drivers
    // never wait for the same dialog.
    rig.dialog->show(a->tavIndex);
    {
        modalDriver<QFileDialog> dialog(chooseFile(path, nullptr));
        QTest::mouseClick(rig.w<QPushButton>("pushButton_4"), Qt::LeftButton);
        QVERIFY(dialog.seen);
    }
    QVERIFY(QFile::exists(path));
    QCOMPARE(a->ustFile, path);
    // The directory is kept as an application property and not with the instrument. That is why b,
    // which never had a file, also starts in sub further down.
    QCOMPARE(rig.sql->getAppProperty(QStringLiteral("ust_dir")).toString(), sub);
    // The file last chosen is proposed again, to both commands.
    QString again;
    {
        modalDriver<QFileDialog> dialog(cancelFile(&again));
        QTest::mouseClick(rig.w<QPushButton>("pushButton_3"), Qt::LeftButton);
    }
    QCOMPARE(again, QStringLiteral("k6d.ust"));
    rig.dialog->reject();

    rig.dialog->show(b->tavIndex);
    QCOMPARE(rig.dialog->findChild<QFileDialog *>()->directory().absolutePath(), sub);
    {
        // Expects no message. The driver is there so that an error box would be closed and its
        // text reported by the check below instead of blocking the test.
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        modalDriver<QFileDialog> dialog(chooseFile(path, nullptr));
        QTest::mouseClick(rig.w<QPushButton>("pushButton_3"), Qt::LeftButton);
        QVERIFY(dialog.seen);
        QTest::qWait(60);
        QVERIFY2(!box.seen, qPrintable(box.text));
    }
    // Comparing the encoded blocks covers the device settings and the reference data in full,
    // without listing the fields.
    QCOMPARE(take(b->options->getData()), take(a->options->getData()));
    QCOMPARE(take(b->options->getRefAllData()), take(a->options->getRefAllData()));
    // The open dialog must show the loaded values without being closed and shown again.
    QCOMPARE(rig.w<QComboBox>("devMeasTimeCB")->currentData().toUInt(), uint(a->options->measTime));
}

void tst_devconfui::settingsFileRefused_data()
{
    QTest::addColumn<bool>("otherModel");
    QTest::addColumn<QString>("text");
    QTest::newRow("another model") << true << "относится к прибору другой модели (ТАВ 8.К9)";
    QTest::newRow("damaged") << false << "Возможно файл повреждён";
}

// A refused file must leave the instrument exactly as it was. The first row uses a well-formed
// file of type 49 and the second plain text, so both the model check and the format check are
// reached.
void tst_devconfui::settingsFileRefused()
{
    QFETCH(bool, otherModel);
    QFETCH(QString, text);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("other.ust"));
    if (otherModel) {
        optionsTAV8 k9;
        fixture::fillImage(k9, 49, true);
        QVERIFY(k9.saveToFile(path, QStringLiteral("COM1")));
    } else {
        QVERIFY(registrytest::writeFile(path, QByteArray("COM1\r\nnot a settings file\r\n")));
    }
    dialogRig rig(files.path());
    tavList::_tav *t = rig.add(34, 12, true);
    fixture::fillImage(*t->options, 34, true);
    // Taken before the load and compared after the message: a loader that wrote part of the file
    // before finding the mismatch would differ here.
    const QByteArray data = take(t->options->getData());
    const QByteArray ref = take(t->options->getRefAllData());
    rig.dialog->show(t->tavIndex);

    modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
    modalDriver<QFileDialog> dialog(chooseFile(path, nullptr));
    QTest::mouseClick(rig.w<QPushButton>("pushButton_3"), Qt::LeftButton);
    // Polls until the message has been seen, because it may appear only after the click has
    // returned.
    QTRY_VERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Ошибка чтения файла настроек"));
    QVERIFY2(box.text.contains(text), qPrintable(box.text));
    QCOMPARE(t->options->devType, 34u);
    QCOMPARE(take(t->options->getData()), data);
    QCOMPARE(take(t->options->getRefAllData()), ref);
}

// A picture of each tab of the dialog on a 16-channel instrument of the newer revision, with the
// application stylesheet, in the service mode; only on a real display (scripts/screenshot.sh).
void tst_devconfui::screenshots()
{
    const QString out = qEnvironmentVariable("TAV8_DEVCONF_SCREENSHOT");
    // QSKIP leaves the function, so nothing below runs without an output directory or on the
    // offscreen platform.
    if (out.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("screenshots only under a virtual display (scripts/screenshot.sh)");
    QFile css(QStringLiteral(":/resource/tav8.css"));
    QVERIFY(css.open(QIODevice::ReadOnly));
    dialogRig rig;
    rig.dialog->setStyleSheet(QString::fromLatin1(css.readAll()));
    tavList::_tav *t = rig.add(kRev4K6D2, 15, true);
    fixture::fillImage(*t->options, kRev4K6D2);
    t->options->devName = QStringLiteral("Печь");
    // The name was set directly and signals nothing, so the change is announced by hand. This has
    // to come before service mode is entered, since a refresh ends it and would hide its controls
    // in the pictures.
    emit t->options->onDevChange();
    rig.dialog->show(t->tavIndex);
    rig.dialog->move(0, 0);
    rig.enterServiceMode();
    auto *tabs = rig.w<QTabWidget>("tabWidget");
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Gives the new tab time to be laid out and painted, because the picture is taken from the
        // screen and not rendered from the widget.
        QTest::qWait(400);
        // The window handle exists only once the dialog has a native window, so it is fetched
        // after show.
        QScreen *screen = rig.dialog->windowHandle()->screen();
        const QString file = QDir(out).filePath(QStringLiteral("devconf_tab%1.png").arg(i));
        QVERIFY(screen->grabWindow(rig.dialog->winId()).save(file));
    }
}

// Provides main with an application object and runs the slots. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_devconfui)
#include "tst_devconfui.moc"
