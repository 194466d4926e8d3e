// The reference and offset pages of the configuration dialog: the reference table by type, its
// all-or-nothing commit, the offset tables with their dead cells and their all-or-nothing
// commit into the 148-byte block, the writes after the question, and "> U <".
#include "appresources.h"
#include "devconfrig.h"
#include "imagefixture.h"
#include "qwttav.h"
#include "registrytest.h"
#include "tavblocks.h"
#include "testcommon.h"

#include <QGroupBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace devconftest;

namespace {

// Drives the two pages through dialogRig: a test adds a device, fills its optionsTAV8, shows the
// dialog for that device, then edits cells and clicks buttons. Outcomes are read back from the
// options object and from the refilled cells, while a QSignalSpy on the apply signals tells a mere
// commit from a write. A modalDriver has to exist before the action that opens a message box,
// because the box blocks until it is answered. The group box is checked before its buttons are
// clicked, as its contents are disabled until then.
constexpr uint kRev4K9 = tav::kTypeK9Rev4;

// Cell positions (row, column) of the offsets k = 1 to 17 by current and range.
const int kUCells[17][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3},
                            {2, 4}, {0, 5}, {1, 5}, {1, 6}, {2, 6}, {1, 7}, {2, 7}, {2, 8}};
// The cells that kUCells leaves out: 17 + 10 = 27, the whole 3 x 9 table. Moving an offset to
// another cell means changing both lists.
const int kDeadCells[10][2] = {{0, 2}, {0, 3}, {0, 4}, {0, 6}, {0, 7},
                               {0, 8}, {1, 4}, {1, 8}, {2, 1}, {2, 5}};

// The cell must already have an item, so call this after show() has filled the table. It also
// writes to cells whose flags forbid editing by the user.
void setText(QTableWidget *table, int row, int col, const QString &text)
{
    table->item(row, col)->setText(text);
}

QString text(QTableWidget *table, int row, int col)
{
    return table->item(row, col)->text();
}

// Emits the signal directly, so the field needs no focus. Despite its name it commits the table
// cells along with T0, which is how referenceCommit() uses it for both.
void commitT0(dialogRig &rig)
{
    emit rig.w<QLineEdit>("t0Edit")->editingFinished();
}

} // namespace

class tst_devconfui_ref : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void referenceTableByType_data();
    void referenceTableByType();
    void referenceCommit_data();
    void referenceCommit();
    void referenceWrite_data();
    void referenceWrite();
    void offsetTables();
    void offsetsCommitAll();
    void offsetsBadTextChangesNothing_data();
    void offsetsBadTextChangesNothing();
    void subtractReadings();
};

void tst_devconfui_ref::initTestCase()
{
    registrytest::setApplicationNames();
    initAppResources();
}

// The number of decimals depends on type and resistor: type 33 shows R3 with three and the others
// with four, while type 49 uses six, five, four and five.
void tst_devconfui_ref::referenceTableByType_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QStringList>("values"); // the value column of R1 to R4
    // Expected in rows of resistors the type does not have; the test derives from it whether a row
    // is live.
    const QString d = QStringLiteral("-");
    QTest::newRow("1") << 1u << QStringList{"100.5000", d, d, d};
    QTest::newRow("17") << 17u << QStringList{"100.5000", "200.500", d, d};
    QTest::newRow("33") << 33u << QStringList{"100.5000", "200.5000", "300.500", "400.5000"};
    QTest::newRow("65") << 65u << QStringList{"100.5000", "200.5000", "300.500", "400.5000"};
    QTest::newRow("49") << 49u << QStringList{"100.500000", "200.50000", "300.5000", "400.50000"};
    QTest::newRow("K9 rev.4") << kRev4K9
                              << QStringList{"100.500000", "200.50000", "300.5000", "400.50000"};
}

void tst_devconfui_ref::referenceTableByType()
{
    QFETCH(uint, type);
    QFETCH(QStringList, values);
    dialogRig rig;
    tavList::_tav *t = rig.add(type, 5, true);
    optionsTAV8 *o = t->options;
    for (int r = 0; r < 4; ++r) {
        // 100.5, 200.5 and so on are exact in a float, so the text shows the formatting alone and
        // no rounding of the value.
        o->refR[size_t(r)].value.value = float(100.0 * (r + 1) + 0.5);
        // Appears as 0.00123457: the coefficients are shown with six significant digits, not with
        // a fixed number of decimals.
        o->refR[size_t(r)].a.value = 1.23456789e-3f;
        o->refR[size_t(r)].b.value = -5.5e-7f;
    }
    o->refU.value.value = 1234.5678f;
    o->refU.a.value = 0.5f;
    o->t0.value = 23.456f;
    // Comes after the values are set, since the cells are expected to show what the options hold
    // at this moment.
    rig.dialog->show(t->tavIndex);
    auto *table = rig.w<QTableWidget>("refTable");
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Значение"));
    QCOMPARE(table->verticalHeaderItem(4)->text(), QStringLiteral("Uref"));
    for (int r = 0; r < 4; ++r) {
        QCOMPARE(text(table, r, 0), values.at(r));
        const bool live = values.at(r) != QLatin1String("-");
        // A missing resistor has to be closed to editing as well as dashed, or the user could type
        // a value the type has no place for.
        QCOMPARE(bool(table->item(r, 1)->flags() & Qt::ItemIsEnabled), live);
        QCOMPARE(text(table, r, 1), live ? QStringLiteral("0.00123457") : QStringLiteral("-"));
        QCOMPARE(text(table, r, 2), live ? QStringLiteral("-5.5e-07") : QStringLiteral("-"));
    }
    // Row 4 is checked outside the loop because Uref is expected for every type in the table, with
    // three decimals: 1234.5678 becomes 1234.568.
    QCOMPARE(text(table, 4, 0), QStringLiteral("1234.568"));
    QCOMPARE(text(table, 4, 1), QStringLiteral("0.5"));
    QCOMPARE(rig.w<QLineEdit>("t0Edit")->text(), QStringLiteral("23.46"));
}

// Comma and point both count as the decimal sign, and an empty cell or a lone dash means zero.
// Refused are letters, nan, inf and numbers beyond the float range: 1e40 fits a double but exceeds
// the float maximum of about 3.4e38.
void tst_devconfui_ref::referenceCommit_data()
{
    QTest::addColumn<int>("row"); // -1: the T0 field
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown"); // the cell after the refill
    QTest::newRow("decimal comma") << 0 << 0 << "1,5" << true << "1.5000";
    QTest::newRow("empty") << 1 << 0 << "" << true << "0.0000";
    QTest::newRow("dash") << 0 << 1 << "-" << true << "0";
    QTest::newRow("exponent") << 4 << 2 << "2.5e-3" << true << "0.0025";
    QTest::newRow("nan") << 0 << 0 << "nan" << false << "";
    QTest::newRow("inf") << 4 << 0 << "inf" << false << "";
    QTest::newRow("too large") << 2 << 2 << "1e40" << false << "";
    QTest::newRow("letters") << 3 << 1 << "abc" << false << "";
    QTest::newRow("T0 letters") << -1 << 0 << "x20" << false << "";
    QTest::newRow("T0 comma") << -1 << 0 << "21,25" << true << "21.25";
}

void tst_devconfui_ref::referenceCommit()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    dialogRig rig;
    tavList::_tav *t = rig.add(34, 5, true);
    optionsTAV8 *o = t->options;
    fixture::fillImage(*o, 34);
    rig.dialog->show(t->tavIndex);
    rig.w<QGroupBox>("refGBox")->setChecked(true);
    // A snapshot of the block's bytes, so that a refused entry can be shown to have left the other
    // values alone too.
    const QByteArray before = take(o->getRefData(true));
    const QString t0Before = rig.w<QLineEdit>("t0Edit")->text();
    auto *table = rig.w<QTableWidget>("refTable");
    if (row >= 0)
        setText(table, row, col, typed);
    else
        rig.w<QLineEdit>("t0Edit")->setText(typed);
    // Created after the dialog is set up, so it counts only what the commit causes.
    QSignalSpy applies(o, &optionsTAV8::onRefApply);

    modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
    commitT0(rig);
    // Keeps the event loop running for a moment, so that a box opened late would still be noticed
    // in the cases that expect none.
    QTest::qWait(60);
    QCOMPARE(box.seen, !accepted);
    QCOMPARE(applies.count(), 0); // committing is no write
    if (!accepted) {
        QCOMPARE(box.title, QStringLiteral("Ошибка ввода опор"));
        QCOMPARE(box.text, QStringLiteral("Не верные коэффициенты!\nПроверьте введённые значения "
                                          "и повторите попытку."));
        QCOMPARE(take(o->getRefData(true)), before);
        QCOMPARE(rig.w<QLineEdit>("t0Edit")->text(), t0Before);
        // After a refusal the table is filled again from the options, so the rejected text must be
        // gone.
        if (row >= 0)
            QVERIFY(text(table, row, col) != typed);
        return;
    }
    if (row >= 0)
        QCOMPARE(text(table, row, col), shown);
    else
        QCOMPARE(rig.w<QLineEdit>("t0Edit")->text(), shown);
}

// The reply travels as an int and is cast back to a StandardButton when the driver is made.
void tst_devconfui_ref::referenceWrite_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("applies");
    QTest::newRow("Ok") << 34u << int(QMessageBox::Ok) << 1;
    QTest::newRow("Cancel") << 34u << int(QMessageBox::Cancel) << 0;
    QTest::newRow("one resistor, Ok") << 1u << int(QMessageBox::Ok) << 1;
}

void tst_devconfui_ref::referenceWrite()
{
    QFETCH(uint, type);
    QFETCH(int, reply);
    QFETCH(int, applies);
    dialogRig rig;
    tavList::_tav *t = rig.add(type, 5, true);
    optionsTAV8 *o = t->options;
    fixture::fillImage(*o, type);
    // Replaces the value set by fillImage() in all four resistors; 55.5 is exact in a float and
    // can be compared with ==.
    for (auto &r : o->refR)
        r.value.value = 55.5f; // resistors the type lacks hold values before the commit
    rig.dialog->show(t->tavIndex);
    rig.w<QGroupBox>("refGBox")->setChecked(true);
    setText(rig.w<QTableWidget>("refTable"), 0, 0, QStringLiteral("101.25"));
    QSignalSpy applied(o, &optionsTAV8::onRefApply);
    modalDriver<QMessageBox> box(answer(QMessageBox::StandardButton(reply)));
    // The question runs inside the click handler, so when this call returns the answer has been
    // given and its effects can be checked.
    QTest::mouseClick(rig.w<QPushButton>("pushButton"), Qt::LeftButton);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Изменение опор"));
    QCOMPARE(box.text,
             QStringLiteral("ВНИМАНИЕ! Изменение опор может привести к поломке прибора!"));
    QCOMPARE(applied.count(), applies);
    if (applies == 0) {
        // Cancel leaves even the typed 101.25 uncommitted, so the options change only after the
        // question is accepted.
        QCOMPARE(o->refR[0].value.value, 55.5f);
        return;
    }
    QCOMPARE(o->refR[0].value.value, 101.25f);
    // Missing resistors show a dash, which the commit reads as zero. For type 1 the loop covers R2
    // to R4, which go from 55.5 to 0.
    for (int r = o->getDevResistCount(); r < 4; ++r) {
        QCOMPARE(o->refR[size_t(r)].value.value, 0.0f);
        QCOMPARE(o->refR[size_t(r)].a.value, 0.0f);
    }
}

void tst_devconfui_ref::offsetTables()
{
    dialogRig rig;
    tavList::_tav *t = rig.add(tav::kTypeK6D2Rev4, 5, true);
    optionsTAV8 *o = t->options;
    for (int k = 0; k < 17; ++k)
        o->uShift[size_t(k)].value = float(0.1 * (k + 1));
    for (int c = 0; c < 16; ++c)
        o->chShift[size_t(c)].value = float(-0.01 * (c + 1));
    for (int r = 0; r < 4; ++r)
        o->rShift[size_t(r)].value = float(0.001 * (r + 1));
    rig.dialog->show(t->tavIndex);
    auto *u = rig.w<QTableWidget>("uShiftTable");
    for (int k = 0; k < 17; ++k) {
        // The first column has five decimals, the others seven: 0.1 in cell (0, 0) reads 0.10000,
        // and 0.4 in cell (0, 1) reads 0.4000000.
        const int decimals = kUCells[k][1] == 0 ? 5 : 7;
        // Expected text is made from the stored float and not from 0.1 * (k + 1), so the float's
        // own rounding is on both sides.
        QCOMPARE(text(u, kUCells[k][0], kUCells[k][1]),
                 QString::number(double(o->uShift[size_t(k)].value), 'f', decimals));
        QVERIFY(u->item(kUCells[k][0], kUCells[k][1])->flags() & Qt::ItemIsEnabled);
    }
    for (const auto &dead : kDeadCells)
        QVERIFY(!(u->item(dead[0], dead[1])->flags() & Qt::ItemIsEnabled));
    // Column 3 is channel 4, hence -0.01 * 4; column 7 of the second table is channel 16, hence
    // -0.16.
    QCOMPARE(text(rig.w<QTableWidget>("ch8ShiftTable"), 0, 3), QStringLiteral("-0.040000"));
    QCOMPARE(text(rig.w<QTableWidget>("ch16ShiftTable"), 0, 7), QStringLiteral("-0.160000"));
    QCOMPARE(text(rig.w<QTableWidget>("rShiftTable"), 0, 2), QStringLiteral("0.003000"));
}

void tst_devconfui_ref::offsetsCommitAll()
{
    dialogRig rig;
    tavList::_tav *t = rig.add(tav::kTypeK6D2Rev4, 5, true);
    optionsTAV8 *o = t->options;
    rig.dialog->show(t->tavIndex);
    rig.w<QGroupBox>("refShiftGBox")->setChecked(true);
    // 37 distinct values; the dead cells hold text that must never be read.
    QVector<float> u(17);
    QVector<float> ch(16);
    QVector<float> r(4);
    auto *uTable = rig.w<QTableWidget>("uShiftTable");
    for (int k = 0; k < 17; ++k) {
        // Steps of a quarter, from 1.5 to 5.5, are exact in a float and survive the trip through
        // text, so the bytes can be compared exactly.
        u[k] = float(1.5 + k * 0.25);
        setText(uTable, kUCells[k][0], kUCells[k][1], QString::number(double(u[k])));
    }
    for (const auto &dead : kDeadCells)
        setText(uTable, dead[0], dead[1], QStringLiteral("not a number"));
    for (int c = 0; c < 16; ++c) {
        ch[c] = float(-0.125 * (c + 1));
        // Channels 0 to 7 go to the first table and 8 to 15 to the second, so c = 10 lands in
        // column 2 of ch16ShiftTable. The decimal comma is used here to cover it for the offsets
        // too.
        setText(rig.w<QTableWidget>(c < 8 ? "ch8ShiftTable" : "ch16ShiftTable"), 0, c % 8,
                QString::number(double(ch[c])).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = float(10.0 + i);
        setText(rig.w<QTableWidget>("rShiftTable"), 0, i, QString::number(double(r[i])));
    }
    QSignalSpy applied(o, &optionsTAV8::onRefShiftApply);
    modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
    QTest::mouseClick(rig.w<QPushButton>("pushButton_8"), Qt::LeftButton);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Изменение опор"));
    QCOMPARE(applied.count(), 1);
    // The block is big-endian floats in the order current offsets, channels, resistors: (17 + 16 +
    // 4) * 4 = 148 bytes. Comparing as hex makes a difference readable.
    QCOMPARE(testcommon::hex(take(o->getRefShiftData())), testcommon::hex(bigEndian(u + ch + r)));
}

// Puts the bad cell into each of the four tables in turn, three times in the last live cell, so
// values stored before the error was met would show up as a change.
void tst_devconfui_ref::offsetsBadTextChangesNothing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("channel 4") << "ch8ShiftTable" << 0 << 3;
    QTest::newRow("k = 17") << "uShiftTable" << 2 << 8;
    QTest::newRow("resistor 4") << "rShiftTable" << 0 << 3;
    QTest::newRow("channel 16") << "ch16ShiftTable" << 0 << 7;
}

void tst_devconfui_ref::offsetsBadTextChangesNothing()
{
    QFETCH(QString, table);
    QFETCH(int, row);
    QFETCH(int, col);
    dialogRig rig;
    tavList::_tav *t = rig.add(tav::kTypeK6D2Rev4, 5, true);
    optionsTAV8 *o = t->options;
    fixture::fillImage(*o, tav::kTypeK6D2Rev4);
    rig.dialog->show(t->tavIndex);
    rig.w<QGroupBox>("refShiftGBox")->setChecked(true);
    // Taken before the cells are altered; the values come from fillImage() and are compared byte
    // for byte at the end.
    const QByteArray before = take(o->getRefShiftData());
    // New values everywhere, one of them not a number.
    for (const char *name : {"uShiftTable", "ch8ShiftTable", "ch16ShiftTable", "rShiftTable"}) {
        auto *w = rig.w<QTableWidget>(name);
        for (int rr = 0; rr < w->rowCount(); ++rr) {
            for (int c = 0; c < w->columnCount(); ++c)
                setText(w, rr, c, QStringLiteral("7.5"));
        }
    }
    // Starts like a number but is none, so a parser that stops at the first bad character and
    // keeps 7.5 would be caught.
    setText(rig.dialog->findChild<QTableWidget *>(table), row, col, QStringLiteral("7.5.1"));
    QSignalSpy applied(o, &optionsTAV8::onRefShiftApply);
    modalDriver<QMessageBox> boxes(answer(QMessageBox::Ok), 2);
    QTest::mouseClick(rig.w<QPushButton>("pushButton_8"), Qt::LeftButton);
    // The order matters: the question comes first, and the cells are checked only after Ok, so the
    // error box is the second one.
    QCOMPARE(boxes.titles,
             QStringList({QStringLiteral("Изменение опор"), QStringLiteral("Ошибка ввода опор")}));
    QCOMPARE(applied.count(), 0);
    QCOMPARE(testcommon::hex(take(o->getRefShiftData())), testcommon::hex(before));
}

// One continuous story: each step relies on the readings and offsets left by the step before, so
// the blocks cannot be reordered.
void tst_devconfui_ref::subtractReadings()
{
    // Declared before the rig, which is given its address; locals are destroyed in reverse order,
    // so the plot outlives the dialog.
    QwtTAV plot(nullptr);
    dialogRig rig(QString(), &plot);
    tavList::_tav *t = rig.add(kRev4K9, 5, true);
    optionsTAV8 *o = t->options;
    for (int c = 0; c < 8; ++c)
        o->chShift[size_t(c)].value = float(0.5 * c);
    // Links the device to its curves; the readings below are added under the same index.
    t->qwtIndex = plot.addDev(8);
    rig.dialog->show(t->tavIndex);
    rig.enterServiceMode();
    rig.w<QGroupBox>("refShiftGBox")->setChecked(true);
    auto *press = rig.w<QPushButton>("chUPB");
    // A widget on a page that is not current reports isVisible() as false, so the page is selected
    // before the button is checked.
    rig.w<QTabWidget>("tabWidget")->setCurrentIndex(3);
    QVERIFY(press->isVisible());
    QVERIFY(press->isEnabled());
    const QByteArray before = take(o->getRefShiftData());
    const QString mV = QStringLiteral("мВ");

    // No reading since the offsets were shown: refused.
    {
        // The braces end the driver's life after one box, so every expected refusal has a driver
        // of its own.
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(press, Qt::LeftButton);
        QVERIFY(box.seen);
        QCOMPARE(take(o->getRefShiftData()), before);
    }
    // Readings of every channel, one of them in °С: still refused.
    for (int c = 0; c < 8; ++c)
        QVERIFY(plot.addPoint(0.25 * (c + 1), c == 5 ? QStringLiteral("°С") : mV, t->qwtIndex,
                              uchar(c)));
    {
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(press, Qt::LeftButton);
        QVERIFY(box.seen);
        // The reading in °С was given to c = 5, and the message counts channels from one.
        QVERIFY(box.text.contains(QStringLiteral("6")));
        QCOMPARE(take(o->getRefShiftData()), before);
    }
    // All in мВ: each offset loses the latest reading, once.
    for (int c = 0; c < 8; ++c)
        QVERIFY(plot.addPoint(0.125 * (c + 1), mV, t->qwtIndex, uchar(c)));
    // No driver is set up, as this click is expected to open no box. It uses the latest readings,
    // not the earlier 0.25 * (c + 1): channel 8 goes from 3.5 to 3.5 - 1.0 = 2.5.
    QTest::mouseClick(press, Qt::LeftButton);
    for (int c = 0; c < 8; ++c)
        QCOMPARE(o->chShift[size_t(c)].value, float(0.5 * c - 0.125 * (c + 1)));
    QCOMPARE(text(rig.w<QTableWidget>("ch8ShiftTable"), 0, 7),
             QString::number(0.5 * 7 - 0.125 * 8, 'f', 6));
    // The state after one subtraction. Fresh readings alone must not change it, as the next block
    // shows.
    const QByteArray once = take(o->getRefShiftData());
    for (int c = 0; c < 8; ++c)
        plot.addPoint(0.125, mV, t->qwtIndex, uchar(c));
    {
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(press, Qt::LeftButton);
        QVERIFY(box.seen);
        QCOMPARE(take(o->getRefShiftData()), once);
    }
    // Reopening the dialog does not allow a second subtraction; reading the offsets does.
    rig.dialog->reject();
    // The same dialog object is reused, so press stays valid, but service mode, page and group box
    // are set again before the click.
    rig.dialog->show(t->tavIndex);
    rig.enterServiceMode();
    rig.w<QTabWidget>("tabWidget")->setCurrentIndex(3);
    rig.w<QGroupBox>("refShiftGBox")->setChecked(true);
    {
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(press, Qt::LeftButton);
        QVERIFY(box.seen);
        QVERIFY(box.text.contains(QStringLiteral("уже вычтены")));
    }
    // The offsets read from the instrument (the decoder reports false for this block).
    o->setData(once, tav::kReadRefShift);
    // New readings are supplied after the offsets were read, because older ones do not count for a
    // fresh set of offsets.
    for (int c = 0; c < 8; ++c)
        plot.addPoint(0.0625, mV, t->qwtIndex, uchar(c));
    QTest::mouseClick(press, Qt::LeftButton);
    // Channel 1 started at 0, lost 0.125 the first time and loses 0.0625 now, which gives -0.1875.
    QCOMPARE(o->chShift[0].value, float(double(0.5 * 0 - 0.125) - 0.0625));
}

// Creates the QApplication and runs the class; the .moc include has to name this .cpp, where the
// Q_OBJECT class is defined.
QTEST_MAIN(tst_devconfui_ref)
#include "tst_devconfui_ref.moc"
