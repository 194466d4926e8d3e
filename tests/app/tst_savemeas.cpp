// The export dialog: its form and lists, the separator rule, the export of a plot holding known
// points through the dialog's choices, and the refusals that keep existing files whole.

#include "fsizelimit.h"
#include "measdialogrig.h"
#include "measformat.h"
#include "savemeas.h"
#include "warningguard.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QtTest>

namespace {

// The date and time are repeated as text in threeChannelHead, and exportsTheBoundInstrument
// expects 06.03.2024 from one day more, so these belong together.
const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 7, 9));

// Searches the whole tree below the parent and returns null when no object has both this name and
// type T. QWidget as T matches a field of whatever widget class.
template <typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// Three channels whose points start and end at different times; channel 2 has the most points.
int addThreeChannels(measDialogRig &rig)
{
    // Rows follow the times 0, 10, 20 and 30 of channel 3. Channel 2 covers 5 to 15, so just the
    // row at 10 has a value for it, 100.1234 from time 5; the rows at 0 and 20 lie outside and
    // show --. Channel 1 ends at 20 and shows -- at 30.
    return rig.addPlotDev(kStart,
                          {{{0, 21.34561}, {10, 21.5}, {20, 21.75}},
                           {{5, 100.1234}, {15, 100.2}},
                           {{0, 1.5}, {10, 1.25}, {20, 1.1251}, {30, -0.5}}},
                          {QStringLiteral("°С"), QStringLiteral("Ω"), QStringLiteral("мВ")});
}

QByteArray threeChannelHead(const QString &s)
{
    // Four lines: start time, blank, column names, units. Each cell is followed by the separator,
    // the last one in a line included. Ω is expected as Ом, because Windows-1251 has no ohm sign.
    return cp1251(QStringLiteral("Начало измерений. Дата 05.03.2024 Время 14:07:09") + s +
                  QStringLiteral("\r\n\r\n№") + s + QStringLiteral("dT") + s +
                  QStringLiteral("Канал 1") + s + QStringLiteral("Канал 2") + s +
                  QStringLiteral("Канал 3") + s + QStringLiteral("\r\n ") + s +
                  QStringLiteral("[c]") + s + QStringLiteral("[°С]") + s + QStringLiteral("[Ом]") +
                  s + QStringLiteral("[мВ]") + s + QStringLiteral("\r\n"));
}

} // namespace

// The tests keep their state in local variables, each with a fresh rig, so none depends on what
// another has done. The _data slots fill the tables that the slots of the same base name read with
// QFETCH.
class tst_savemeas : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void lists();
    void separatorRule_data();
    void separatorRule();
    void exportThroughDialog_data();
    void exportThroughDialog();
    void periodFromSpinBox();
    void exportsTheBoundInstrument();
    void anotherInstrumentStartsWithoutFile();
    void refusalsKeepFiles_data();
    void refusalsKeepFiles();
    void failedWriteKeepsOldFile();
    void existingFileIsConfirmed();
    void fileDialogChoice();
    void closingClearsStatus();
    void screenshot();
};

void tst_savemeas::form()
{
    // Has to exist before the dialog does; the list checked at the end is meant to cover building
    // the form as well as showing it.
    WarningGuard warnings;
    measDialogRig rig;
    // Built without the instrument list, which the constructor lets a caller omit. Tests that need
    // to know about running recordings pass it as the third argument.
    savemeas d(&rig.window, rig.qwt);
    QCOMPARE(d.objectName(), QStringLiteral("savemeas"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Сохранение результатов в файл"));
    QCOMPARE(d.size(), QSize(500, 250));

    auto *frame = child<QFrame>(&d, "frame");
    QVERIFY(frame);
    QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame->frameShadow(), QFrame::Raised);
    // The cast gives null for a layout of another class, so the row checks below run on a real
    // form layout or not at all.
    auto *formLayout = qobject_cast<QFormLayout *>(frame->layout());
    QVERIFY(formLayout);
    // Label, field and row belong together here. Row numbers jump from 0 to 2, as row 1 of the
    // form is expected to be empty.
    const struct
    {
        const char *label;
        const char *field;
        int row;
        QString text;
    } rows[] = {{"label", "roundCB", 0, QStringLiteral("Округление, знаков после запятой")},
                {"label_2", "deFieldCB", 2, QStringLiteral("Разделитель полей")},
                {"label_3", "dePointCB", 3, QStringLiteral("Десятичный разделитель")},
                {"label_4", "timePointSB", 4, QStringLiteral("Частота выгрузки отсчётов, мин")}};
    for (const auto &r : rows) {
        auto *label = child<QLabel>(&d, r.label);
        QWidget *field = child<QWidget>(&d, r.field);
        QVERIFY2(label && field, r.label);
        QCOMPARE(label->text(), r.text);
        int row = -1;
        QFormLayout::ItemRole role;
        // Reports row and column of a widget in the form. The row starts at -1, which matches none
        // of the expected rows, so a label outside the layout fails the comparison.
        formLayout->getWidgetPosition(label, &row, &role);
        QCOMPARE(row, r.row);
        QCOMPARE(role, QFormLayout::LabelRole);
        formLayout->getWidgetPosition(field, &row, &role);
        QCOMPARE(row, r.row);
        QCOMPARE(role, QFormLayout::FieldRole);
    }
    // Neither column of row 1 holds an item, so filling this gap or closing it changes the tested
    // layout.
    QVERIFY(!formLayout->itemAt(1, QFormLayout::LabelRole));
    QVERIFY(!formLayout->itemAt(1, QFormLayout::FieldRole));

    auto *spin = child<QSpinBox>(&d, "timePointSB");
    QCOMPARE(spin->minimum(), 0);
    // The period is in minutes, so it can reach two hours; 0 is the starting value.
    QCOMPARE(spin->maximum(), 120);
    QCOMPARE(spin->value(), 0);

    auto *edit = child<QLineEdit>(&d, "lineEdit");
    QVERIFY(edit->isReadOnly());
    QVERIFY(!edit->isClearButtonEnabled());
    QCOMPARE(edit->placeholderText(), QStringLiteral("Выберите файл для сохранения"));
    auto *status = child<QLabel>(&d, "statusLabel");
    QVERIFY(status->text().isEmpty());
    QCOMPARE(status->alignment(), Qt::AlignCenter);

    const struct
    {
        const char *name;
        QString text;
        QString toolTip;
    } buttons[] = {
        {"selectFileBtn", QStringLiteral("Файл"), QStringLiteral("Выбор файла для сохранения")},
        {"saveBtn", QStringLiteral("Сохранить"), QStringLiteral("Сохранить")},
        {"closeBtn", QStringLiteral("Закрыть"), QStringLiteral("Закрыть")}};
    for (const auto &b : buttons) {
        auto *button = child<QPushButton>(&d, b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.text);
        QCOMPARE(button->toolTip(), b.toolTip);
        QVERIFY2(!button->icon().isNull(), b.name);
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QVERIFY(!button->isCheckable());
    }

    // Top to bottom: the frame, the file row, the spacer, the status row.
    QLayout *top = d.layout();
    // The children are addressed by position below, so the count is fixed first: one more row
    // would shift the spacer and the status row.
    QCOMPARE(top->count(), 4);
    QCOMPARE(top->itemAt(0)->widget(), frame);
    // The line edit sits in a nested row layout. indexOf returns -1 if it is not in there.
    QVERIFY(top->itemAt(1)->layout()->indexOf(edit) >= 0);
    QSpacerItem *spacer = top->itemAt(2)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 40));
    auto *bottom = qobject_cast<QBoxLayout *>(top->itemAt(3)->layout());
    QCOMPARE(bottom->indexOf(status), 0);
    // The status label has stretch 1 in its row, so it takes spare width there and leaves room for
    // long messages.
    QCOMPARE(bottom->stretch(0), 1);

    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Read last, after the window has been exposed, so warnings from its first display are among
    // those searched.
    QCOMPARE(warnings.matching(WarningGuard::brokenUiFragments()), QStringList());
}

void tst_savemeas::lists()
{
    measDialogRig rig;
    savemeas d(&rig.window, rig.qwt);
    auto *round = child<QComboBox>(&d, "roundCB");
    QCOMPARE(round->count(), 8);
    // Text and index agree, which lets other tests pass a number of decimals straight to
    // setCurrentIndex.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(round->itemText(i), QString::number(i));
    QCOMPARE(round->currentIndex(), 4);

    auto *field = child<QComboBox>(&d, "deFieldCB");
    const QStringList fieldLabels = {QStringLiteral("Точка с запятой"), QStringLiteral("Табуляция"),
                                     QStringLiteral("Запятая"), QStringLiteral("Пробел"),
                                     QStringLiteral("Двоеточие")};
    // What goes into the file, in the same order as the labels above. Label and data are checked
    // in pairs, so swapping two entries in one list alone would fail.
    const QStringList fieldData = {";", "\t", ",", " ", ":"};
    QCOMPARE(field->count(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(field->itemText(i), fieldLabels.at(i));
        QCOMPARE(field->itemData(i).toString(), fieldData.at(i));
    }
    QCOMPARE(field->currentIndex(), 0);

    auto *point = child<QComboBox>(&d, "dePointCB");
    QCOMPARE(point->count(), 3);
    QCOMPARE(point->itemText(0), QStringLiteral("Системный"));
    QCOMPARE(point->itemText(1), QStringLiteral("Точка"));
    QCOMPARE(point->itemText(2), QStringLiteral("Запятая"));
    QCOMPARE(point->itemData(0).toString(), QString());
    QCOMPARE(point->itemData(1).toString(), QStringLiteral("."));
    QCOMPARE(point->itemData(2).toString(), QStringLiteral(","));
    QCOMPARE(point->currentIndex(), 0);
    QVERIFY(point->isEnabled());

    // What an untouched form hands to the export: semicolon, four decimals and period 0. A changed
    // default in a list would show here too.
    const measFormat f = d.format();
    QCOMPARE(f.separator, QStringLiteral(";"));
    QCOMPARE(f.decimals, 4);
    QCOMPARE(f.decimalPoint, QString());
    QCOMPARE(f.period, 0);
}

void tst_savemeas::separatorRule_data()
{
    // The separator to choose, then the expected index and state of the decimal list. Comma is the
    // one row where the list is locked, on the dot at index 1.
    QTest::addColumn<int>("separator");
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("tab") << 1 << 0 << true;
    QTest::newRow("comma") << 2 << 1 << false;
    QTest::newRow("blank") << 3 << 0 << true;
    QTest::newRow("colon") << 4 << 0 << true;
}

void tst_savemeas::separatorRule()
{
    QFETCH(int, separator);
    QFETCH(int, point);
    QFETCH(bool, enabled);
    measDialogRig rig;
    savemeas d(&rig.window, rig.qwt);
    auto *field = child<QComboBox>(&d, "deFieldCB");
    auto *points = child<QComboBox>(&d, "dePointCB");
    // Coming from the comma and from a chosen decimal comma alike.
    for (int from : {2, 0}) {
        // Starting from 2 the decimal list is locked on the dot; starting from 0 it is free.
        field->setCurrentIndex(from);
        // Sets a decimal comma where the list allows it. In the pass from 0 this makes the list
        // start at index 2, so the expected 0 or 1 has to come from the separator change.
        if (points->isEnabled())
            points->setCurrentIndex(2);
        // In the comma row's first pass the index is already 2, so nothing changes and the lock
        // from the line above must simply hold.
        field->setCurrentIndex(separator);
        QCOMPARE(points->currentIndex(), point);
        QCOMPARE(points->isEnabled(), enabled);
    }
}

void tst_savemeas::exportThroughDialog_data()
{
    // The first three columns are list indexes, where point -1 means leaving the decimal list
    // alone; expected is the whole file, byte for byte.
    QTest::addColumn<int>("separator");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("expected");

    // At four decimals 21.34561 becomes 21,3456 and -0.5 becomes -0,5000. A missing value stays --
    // whatever the decimal separator is.
    QTest::newRow("semicolon, decimal comma, 4 decimals")
        << 0 << 2 << 4
        << threeChannelHead(";") + "1;0;21,3456;--;1,5000;\r\n"
                                   "2;10;21,5000;100,1234;1,2500;\r\n"
                                   "3;20;21,7500;--;1,1251;\r\n"
                                   "4;30;--;--;-0,5000;\r\n";
    // Zero decimals are raised to two: 21.34561 gives 21.35 and 1.1251 gives 1.13.
    QTest::newRow("tab, dot, no decimals gives two")
        << 1 << 1 << 0
        << threeChannelHead("\t") + "1\t0\t21.35\t--\t1.50\t\r\n"
                                    "2\t10\t21.50\t100.12\t1.25\t\r\n"
                                    "3\t20\t21.75\t--\t1.13\t\r\n"
                                    "4\t30\t--\t--\t-0.50\t\r\n";
    // The decimal point list is locked to the dot with the comma separator.
    QTest::newRow("comma separator, 7 decimals")
        << 2 << -1 << 7
        << threeChannelHead(",") + "1,0,21.3456100,--,1.5000000,\r\n"
                                   "2,10,21.5000000,100.1234000,1.2500000,\r\n"
                                   "3,20,21.7500000,--,1.1251000,\r\n"
                                   "4,30,--,--,-0.5000000,\r\n";
}

void tst_savemeas::exportThroughDialog()
{
    QFETCH(int, separator);
    QFETCH(int, point);
    QFETCH(int, decimals);
    QFETCH(QByteArray, expected);
    measDialogRig rig;
    const int q = addThreeChannels(rig);
    savemeas d(&rig.window, rig.qwt, rig.list.get());
    d.bind(q, QStringLiteral("proposed"));
    // The separator goes first, because changing it resets the decimal list and would undo a
    // choice made there before.
    child<QComboBox>(&d, "deFieldCB")->setCurrentIndex(separator);
    // The row with the comma separator passes -1 and relies on the dot that the lock has set.
    if (point >= 0)
        child<QComboBox>(&d, "dePointCB")->setCurrentIndex(point);
    child<QComboBox>(&d, "roundCB")->setCurrentIndex(decimals);
    const QString file = rig.path(QStringLiteral("export.csv"));
    child<QLineEdit>(&d, "lineEdit")->setText(file);

    // The export is finished when the click returns, so the status and the file can be read
    // straight away. The file does not exist yet, so no confirmation comes up.
    child<QPushButton>(&d, "saveBtn")->click();
    QCOMPARE(child<QLabel>(&d, "statusLabel")->text(), QStringLiteral("Сохранено!"));
    QCOMPARE(readAll(file), expected);
}

void tst_savemeas::periodFromSpinBox()
{
    measDialogRig rig;
    QVector<QPair<double, double>> points;
    // Sixteen points 10 s apart, with the time readable from the value: 70 s gives 20.7 and 140 s
    // gives 21.4.
    for (int t = 0; t <= 150; t += 10)
        points.append({double(t), 20.0 + t / 100.0});
    const int q = rig.addPlotDev(kStart, {points}, {QStringLiteral("°С")});
    savemeas d(&rig.window, rig.qwt);
    d.bind(q, QString());
    // One minute, which the export compares with point times in seconds.
    child<QSpinBox>(&d, "timePointSB")->setValue(1);
    const QString file = rig.path(QStringLiteral("period.csv"));
    child<QLineEdit>(&d, "lineEdit")->setText(file);
    child<QPushButton>(&d, "saveBtn")->click();

    // A point exactly 60 s after the last row is skipped; the next one is written.
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Four head lines, three rows and the empty piece after the last line break.
    QCOMPARE(lines.size(), 4 + 3 + 1);
    QCOMPARE(lines.at(4), QByteArray("1;0;20.0000;\r"));
    // Row 1 is at 0 s, so 60 is skipped and 70 is taken. The next interval counts from 70, not
    // from a fixed grid: 130 is skipped and 140 is taken. The last point, 150, comes too early for
    // a fourth row.
    QCOMPARE(lines.at(5), QByteArray("2;70;20.7000;\r"));
    QCOMPARE(lines.at(6), QByteArray("3;140;21.4000;\r"));
}

void tst_savemeas::exportsTheBoundInstrument()
{
    measDialogRig rig;
    const int first = rig.addPlotDev(kStart, {{{0, 1.0}}}, {QStringLiteral("°С")});
    // Differs from the first in date, values and number of channels, so a table taken from the
    // wrong instrument cannot match.
    const int second = rig.addPlotDev(kStart.addDays(1), {{{0, 2.0}}, {{0, 3.0}}},
                                      {QStringLiteral("мВ"), QStringLiteral("мВ")});
    // The main instrument is the first one, so the export of the second proves that the bound
    // index wins over it.
    rig.qwt->setDevMain(first);
    savemeas d(&rig.window, rig.qwt);
    auto *edit = child<QLineEdit>(&d, "lineEdit");
    auto *save = child<QPushButton>(&d, "saveBtn");

    d.bind(second, QStringLiteral("second"));
    // The file is set after bind, because binding another instrument empties the field.
    edit->setText(rig.path(QStringLiteral("second.csv")));
    save->click();
    const QByteArray secondTable = readAll(rig.path(QStringLiteral("second.csv")));
    QVERIFY(secondTable.startsWith(cp1251(QStringLiteral("Начало измерений. Дата 06.03.2024"))));
    QVERIFY(secondTable.endsWith("1;0;2.0000;3.0000;\r\n"));

    // A negative index is the plot's main instrument.
    d.bind(-1, QStringLiteral("main"));
    // Goes to a file of its own, so the table read below cannot be the one saved before.
    edit->setText(rig.path(QStringLiteral("main.csv")));
    save->click();
    QVERIFY(readAll(rig.path(QStringLiteral("main.csv"))).endsWith("1;0;1.0000;\r\n"));
}

void tst_savemeas::anotherInstrumentStartsWithoutFile()
{
    measDialogRig rig;
    const int first = rig.addPlotDev(kStart, {{{0, 1.0}}}, {QStringLiteral("°С")});
    const int second = rig.addPlotDev(kStart, {{{0, 2.0}}}, {QStringLiteral("°С")});
    savemeas d(&rig.window, rig.qwt);
    auto *edit = child<QLineEdit>(&d, "lineEdit");
    auto *fileDialog = rig.window.findChild<QFileDialog *>();
    QVERIFY(fileDialog);

    d.bind(first, QStringLiteral("TAV_N1_05-03-2024"));
    // The proposed name goes to the file dialog alone; the line edit stays as it is until a file
    // is chosen.
    QVERIFY(fileDialog->selectedFiles().value(0).endsWith(QStringLiteral("TAV_N1_05-03-2024")));
    const QString file = rig.path(QStringLiteral("first.csv"));
    edit->setText(file);
    // Same index and same name count as the same instrument, so its file is kept for the next
    // export.
    d.bind(first, QStringLiteral("TAV_N1_05-03-2024"));
    QCOMPARE(edit->text(), file);

    // A new index drops the file, so that the second instrument does not go into the first one's
    // table.
    d.bind(second, QStringLiteral("TAV_N2_05-03-2024"));
    QVERIFY(edit->text().isEmpty());
    QVERIFY(fileDialog->selectedFiles().value(0).endsWith(QStringLiteral("TAV_N2_05-03-2024")));
    // Another instrument that took over the same plot index has another name.
    edit->setText(file);
    // The index stays and the name alone differs. Both must match for the file to be kept.
    d.bind(second, QStringLiteral("TAV_N3_05-03-2024"));
    QVERIFY(edit->text().isEmpty());
}

void tst_savemeas::refusalsKeepFiles_data()
{
    // name is relative to the rig's folder, status is the beginning of the expected message, and
    // channels chooses between a plot with three channels and one with none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("channels");

    QTest::newRow("no file chosen") << QString() << "Не выбран файл для сохранения" << true;
    // Names the existing old.csv, so an export that went ahead without data would damage a file
    // that the test reads back.
    QTest::newRow("no channels") << "old.csv"
                                 << "Нет данных для сохранения" << false;
    QTest::newRow("recorded into") << "rec.csv"
                                   << "В этот файл идёт запись" << true;
    // Resolves to the same file as the row above, so comparing the paths as plain text would not
    // be enough.
    QTest::newRow("recorded into, other spelling") << "sub/../rec.csv"
                                                   << "В этот файл идёт запись" << true;
    QTest::newRow("missing folder") << "none/new.csv"
                                    << "Не удалось открыть файл" << true;
}

void tst_savemeas::refusalsKeepFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, status);
    QFETCH(bool, channels);
    measDialogRig rig;
    const QByteArray old("old table\r\n");
    for (const char *existing : {"old.csv", "rec.csv"})
        QVERIFY(writeFile(rig.path(QLatin1String(existing)), old));
    // The spelling sub/../rec.csv leads through this folder, so it has to exist for the path to be
    // valid on disk.
    QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("sub")));
    tavList::_tav *recording = rig.list->newTav(-1, true);
    // The entry is marked as recording by hand, with no recording dialog involved: the flag and
    // the file in the list are enough for a refusal.
    recording->recording = true;
    recording->recFile = rig.path(QStringLiteral("rec.csv"));

    // addDev gives a plot entry to which no channel or point is added, the case for the no-data
    // message.
    const int q = channels ? addThreeChannels(rig) : rig.qwt->addDev(0);
    // The list is passed in here because it is how the dialog learns which files are being
    // recorded into.
    savemeas d(&rig.window, rig.qwt, rig.list.get());
    d.bind(q, QString());
    const QString file = name.isEmpty() ? QString() : rig.path(name);
    child<QLineEdit>(&d, "lineEdit")->setText(file);
    // Set up before the click, since a message box would block inside it. The prepared answer is
    // Yes, so a question asked by mistake would let the export continue and be noticed.
    boxAnswer box(QMessageBox::Yes);
    child<QPushButton>(&d, "saveBtn")->click();

    QVERIFY2(!box.seen, "a refused export asks nothing");
    QVERIFY2(child<QLabel>(&d, "statusLabel")->text().startsWith(status),
             qPrintable(child<QLabel>(&d, "statusLabel")->text()));
    QCOMPARE(readAll(rig.path(QStringLiteral("old.csv"))), old);
    QCOMPARE(readAll(rig.path(QStringLiteral("rec.csv"))), old);
    // The export does not create a missing folder on its way to the refusal.
    QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("none"))));
}

void tst_savemeas::failedWriteKeepsOldFile()
{
    measDialogRig rig;
    QVector<QPair<double, double>> points;
    // A row takes at least 14 bytes, as 1;0;20.0000; with its line break does, so 20000 points
    // make 280000 bytes or more, well beyond the limit of 65536 set below.
    for (int t = 0; t < 20000; ++t)
        points.append({double(t), 20.0 + t / 1000.0});
    const int q = rig.addPlotDev(kStart, {points}, {QStringLiteral("°С")});
    const QString file = rig.path(QStringLiteral("old.csv"));
    const QByteArray old("old table\r\n");
    QVERIFY(writeFile(file, old));
    savemeas d(&rig.window, rig.qwt);
    d.bind(q, QString());
    child<QLineEdit>(&d, "lineEdit")->setText(file);
    auto *status = child<QLabel>(&d, "statusLabel");
    {
        // The old file exists, so the question comes first and must be answered Yes for the write
        // to begin at all.
        boxAnswer box(QMessageBox::Yes);
        // Lives in this inner block so that the limit is lifted before the checks that follow.
        const fsizeLimit limit(64 * 1024);
        QVERIFY(limit.isActive());
        child<QPushButton>(&d, "saveBtn")->click();
        // Shows that the failure came after the confirmation, so the old table survives even
        // though the user agreed to replace it.
        QVERIFY(box.seen);
    }
    QVERIFY2(status->text().startsWith(QStringLiteral("Ошибка записи в файл")),
             qPrintable(status->text()));
    QCOMPARE(readAll(file), old);
    // The pattern would also catch a temporary file named after the target; a failed export has to
    // leave none behind.
    QCOMPARE(QDir(rig.dir.path()).entryList({QStringLiteral("old.csv*")}, QDir::Files),
             QStringList({QStringLiteral("old.csv")}));
}

void tst_savemeas::existingFileIsConfirmed()
{
    measDialogRig rig;
    const int q = addThreeChannels(rig);
    const QString file = rig.path(QStringLiteral("old.csv"));
    const QByteArray old("old table\r\n");
    QVERIFY(writeFile(file, old));
    savemeas d(&rig.window, rig.qwt, rig.list.get());
    d.bind(q, QString());
    child<QLineEdit>(&d, "lineEdit")->setText(file);
    auto *status = child<QLabel>(&d, "statusLabel");
    auto *save = child<QPushButton>(&d, "saveBtn");
    {
        // The refusal is tried first, while the old table is still there to be compared
        // afterwards.
        boxAnswer no(QMessageBox::No);
        save->click();
        QVERIFY(no.seen);
        QCOMPARE(no.title, d.windowTitle());
        QVERIFY(no.text.contains(QDir::toNativeSeparators(file)));
        QCOMPARE(no.icon, QMessageBox::Warning);
        // No is the default button, so pressing Enter without reading keeps the file.
        QCOMPARE(no.defaultButton, QMessageBox::No);
    }
    QCOMPARE(readAll(file), old);
    QCOMPARE(status->text(), QStringLiteral("Файл не сохранён"));
    {
        boxAnswer yes(QMessageBox::Yes);
        // The same click again in the same dialog: a No leaves the chosen file in the field and
        // does not block a later export.
        save->click();
        QVERIFY(yes.seen);
    }
    QCOMPARE(status->text(), QStringLiteral("Сохранено!"));
    // The beginning is enough to show that the old text was replaced; the rows themselves are
    // compared in exportThroughDialog.
    QVERIFY(readAll(file).startsWith(threeChannelHead(";")));
}

void tst_savemeas::fileDialogChoice()
{
    measDialogRig rig;
    savemeas d(&rig.window, rig.qwt);
    const QString file = rig.path(QStringLiteral("chosen.csv"));
    QVERIFY(writeFile(file, "x"));
    auto *fileDialog = rig.window.findChild<QFileDialog *>();
    QVERIFY(fileDialog);
    // Nothing has been bound or chosen yet, and the dialog then starts in the user's home folder.
    QCOMPARE(QDir(fileDialog->directory()).absolutePath(), QDir::homePath());

    const bool shown = onModal<QFileDialog>(
        [&] { child<QPushButton>(&d, "selectFileBtn")->click(); },
        [&](QFileDialog *fd) {
            // The button reuses the file dialog that already exists below the window, so a folder
            // or name set on it earlier still applies.
            QCOMPARE(fd, fileDialog);
            QCOMPARE(fd->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(fd->fileMode(), QFileDialog::AnyFile);
            QCOMPARE(fd->windowTitle(), QStringLiteral("Файл для сохранения результатов"));
            QCOMPARE(fd->nameFilters(),
                     QStringList({QStringLiteral("CSV (*.csv *.CSV)"), QStringLiteral("* (*.*)")}));
            QCOMPARE(fd->defaultSuffix(), QStringLiteral("csv"));
            // The export itself asks before replacing; the file dialog does not ask as well.
            QVERIFY(fd->testOption(QFileDialog::DontConfirmOverwrite));
            chooseFile(fd, file);
        });
    QVERIFY(shown);
    QCOMPARE(child<QLineEdit>(&d, "lineEdit")->text(), file);
    // Choosing a file just fills the field. The existing content is touched by the save button
    // alone, after its own question.
    QCOMPARE(readAll(file), QByteArray("x"));

    // Cancelled: the field keeps its file.
    QVERIFY(onModal<QFileDialog>([&] { child<QPushButton>(&d, "selectFileBtn")->click(); },
                                 [](QFileDialog *fd) { fd->reject(); }));
    // Still the file from the first choice, although the dialog was opened a second time.
    QCOMPARE(child<QLineEdit>(&d, "lineEdit")->text(), file);
}

void tst_savemeas::closingClearsStatus()
{
    measDialogRig rig;
    const int q = addThreeChannels(rig);
    savemeas d(&rig.window, rig.qwt);
    d.bind(q, QString());
    child<QLineEdit>(&d, "lineEdit")->setText(rig.path(QStringLiteral("t.csv")));
    // Shown without a modal loop, so the test goes on and can press the buttons itself.
    d.show();
    child<QPushButton>(&d, "saveBtn")->click();
    auto *status = child<QLabel>(&d, "statusLabel");
    QCOMPARE(status->text(), QStringLiteral("Сохранено!"));
    child<QPushButton>(&d, "closeBtn")->click();
    QVERIFY(!d.isVisible());
    QVERIFY(status->text().isEmpty());

    // The modal run clears the status before it shows the dialog.
    status->setText(QStringLiteral("old"));
    // The text is taken while the dialog is open. Read after closing it would prove nothing,
    // because closing clears the status as well.
    QString shownStatus;
    QVERIFY(onModal<savemeas>([&] { d.show(q, QString()); },
                              [&](savemeas *w) {
                                  shownStatus = status->text();
                                  w->reject();
                              }));
    QVERIFY(shownStatus.isEmpty());
}

void tst_savemeas::screenshot()
{
    // Ends the test as skipped unless the variable names a directory, so a normal run leaves no
    // pictures.
    if (qEnvironmentVariableIsEmpty("TAV8_MEASDLG_SHOT"))
        QSKIP("screenshots only when TAV8_MEASDLG_SHOT names a directory");
    measDialogRig rig;
    const int q = addThreeChannels(rig);
    savemeas d(&rig.window, rig.qwt);
    d.bind(q, QString());
    child<QLineEdit>(&d, "lineEdit")
        ->setText(rig.path(QStringLiteral("ТАВ8_N1234_05-03-2024.csv")));
    // Saved before the picture is taken, so the status line in it shows the result of an export.
    child<QPushButton>(&d, "saveBtn")->click();
    measDialogShot(&d, QStringLiteral("savemeas"));
}

// Creates the application object and runs the slots. The moc include after it is needed because
// the Q_OBJECT class lives in this source file and not in a header.
QTEST_MAIN(tst_savemeas)
#include "tst_savemeas.moc"
