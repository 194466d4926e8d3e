// The recording dialog: its form and lists, the binding to an instrument, the settings it writes
// into the instrument's entry, the refusals, and the status line that shows whether the rows
// reach the file.

#include "measdialogrig.h"
#include "qwtmeassource.h"
#include "recmeas.h"
#include "warningguard.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QSpinBox>
#include <QtTest>

namespace {

// Table heads quote this moment as 05.03.2024 14:07:09, and rowsPerInstrument adds 3600 s to reach
// 15:07:09, so a change here means changing those literals too.
const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 7, 9));

// Finds a widget by object name at any depth below the parent. It yields null if the name or the
// type T does not match, so a renamed widget shows up as a null pointer in the caller.
template <typename T> T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// A listed instrument with a plot entry holding one sweep over two channels.
tavList::_tav *addInstrument(measDialogRig &rig, double base = 20.0)
{
    tavList::_tav *t = rig.list->newTav(-1, true);
    // The number set next comes back in directoryIsKept, where the proposed file name must contain
    // N1234.
    t->options->devType = 17;
    t->options->devNumber = 1234;
    // Two indexes meet in an entry: tavIndex finds it in the list and qwtIndex finds its points in
    // the plot. With the default base, channel 0 holds 20 and channel 1 holds 21 at time 0, which
    // gives the row 1;0;20.0000;21.0000;.
    t->qwtIndex = rig.addPlotDev(kStart, {{{0, base}}, {{1, base + 1.0}}},
                                 {QStringLiteral("°С"), QStringLiteral("Ω")});
    return t;
}

// Adds one point to both channels. The second lies 1 s later and 1.0 higher, yet the two make a
// single row: time 10 and value 25 are expected as 1:10:25,00:26,00:, stamped with the first
// channel's time.
void addSweep(measDialogRig &rig, const tavList::_tav *t, double time, double value)
{
    // addPoint takes the value before the time, the reverse of this helper's own parameters.
    rig.qwt->addPoint(value, time, QStringLiteral("°С"), t->qwtIndex, 0);
    rig.qwt->addPoint(value + 1.0, time + 1.0, QStringLiteral("Ω"), t->qwtIndex, 1);
}

// Asks the dialog for a row directly, so a test decides when rows are written and sees the result
// of each attempt. The list index picks the recorder, while the plot index picks the points.
measRecorder::Result writeRow(measDialogRig &rig, recmeas &d, const tavList::_tav *t)
{
    return d.writeRow(t->tavIndex, qwtMeasSource(rig.qwt, t->qwtIndex));
}

// Borrowed pointers to the dialog's widgets, looked up once and valid while the dialog lives. A
// const recForm still lets a test operate the widgets, as const covers the pointers and not what
// they point to.
struct recForm
{
    explicit recForm(recmeas *d)
        : field(child<QComboBox>(d, "deFieldCB")), point(child<QComboBox>(d, "dePointCB")),
          round(child<QComboBox>(d, "roundCB")), period(child<QSpinBox>(d, "timePointSB")),
          edit(child<QLineEdit>(d, "lineEdit")), status(child<QLabel>(d, "statusLabel")),
          rec(child<QPushButton>(d, "saveBtn"))
    {
    }
    // Field separator, addressed by index in the tests: 0 semicolon, 1 tab, 2 comma, 4 colon.
    QComboBox *field;
    // Decimal separator: index 1 is the dot and index 2 the comma. Index 0 is what a new entry
    // shows.
    QComboBox *point;
    // The index is itself the number of decimals, so recDecimals 6 shows as index 6.
    QComboBox *round;
    // Minutes between rows, copied to and from recPeriod.
    QSpinBox *period;
    // Read-only to the user, but setText works from code, so tests can name a file without going
    // through the file dialog.
    QLineEdit *edit;
    QLabel *status;
    // Checkable: a click flips it first and the dialog then reacts, so a refused start has to put
    // it back up.
    QPushButton *rec;
};

// Compared as a whole text. A recording that is on but cannot write shows a failure text in its
// place, so this status says more than the recording flag does.
const QString kRecording = QStringLiteral("Идёт запись...");
const QString kStopped = QStringLiteral("Запись остановлена");

} // namespace

// Each test builds its own rig and dialog and the class has no fields, so tests leave nothing
// behind for one another. A slot ending in _data supplies the rows for the slot of the same name
// without the suffix.
class tst_recmeas : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void commaNeverWithDecimalComma_data();
    void commaNeverWithDecimalComma();
    void directoryIsKept();
    void bindingShowsEntry();
    void startAndStopWriteEntry();
    void emptyFileStopsAtOnce();
    void fileOfAnotherInstrumentIsRefused();
    void tableOfAnotherLayoutIsRefused_data();
    void tableOfAnotherLayoutIsRefused();
    void failureShownUntilRowsResume();
    void rowsPerInstrument();
    void switchedOnWithoutDialog();
    void listChangesResetRecorders();
    void screenshot();
};

void tst_recmeas::form()
{
    // Created ahead of the dialog so that messages raised while the form is being built count in
    // the check at the end.
    WarningGuard warnings;
    measDialogRig rig;
    recmeas d(&rig.window, rig.list.get());
    QCOMPARE(d.objectName(), QStringLiteral("recmeas"));
    QCOMPARE(d.windowTitle(), QStringLiteral("Запись в файл"));
    QCOMPARE(d.size(), QSize(500, 250));

    // Expected look of the three buttons. Just saveBtn is checkable, because it serves as the on
    // and off switch of the recording.
    const struct
    {
        const char *name;
        QString text;
        QString toolTip;
        bool checkable;
    } buttons[] = {{"selectFileBtn", QStringLiteral("Файл"),
                    QStringLiteral("Выбор файла для сохранения"), false},
                   {"saveBtn", QStringLiteral("Запись"), QStringLiteral("Сохранить"), true},
                   {"closeBtn", QStringLiteral("Закрыть"), QStringLiteral("Отмена"), false}};
    for (const auto &b : buttons) {
        auto *button = child<QPushButton>(&d, b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.text);
        QCOMPARE(button->toolTip(), b.toolTip);
        QCOMPARE(button->isCheckable(), b.checkable);
        QVERIFY2(!button->icon().isNull(), b.name);
        QCOMPARE(button->iconSize(), QSize(24, 24));
    }
    for (const char *name : {"label", "label_2", "label_3", "label_4"})
        QVERIFY2(child<QLabel>(&d, name), name);
    QCOMPARE(child<QLabel>(&d, "label_4")->text(),
             QStringLiteral("Частота выгрузки отсчётов, мин"));
    // The spacer is found by its position in the layout, so a row inserted above it moves this
    // index. spacerItem gives null for a widget or a nested layout, hence the check before its
    // size is read.
    QSpacerItem *spacer = d.layout()->itemAt(2)->spacerItem();
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(20, 10));

    const recForm f(&d);
    QCOMPARE(f.period->maximum(), 120);
    QVERIFY(f.edit->isReadOnly());
    QCOMPARE(f.edit->placeholderText(), QStringLiteral("Выберите файл для сохранения"));
    QCOMPARE(f.round->count(), 8);
    QCOMPARE(f.round->currentIndex(), 4);
    QCOMPARE(f.field->count(), 5);
    QCOMPARE(f.point->count(), 3);
    // The list must keep the order of measFormat::separators(), since tests and form address
    // separators by index.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.field->itemData(i).toString(), measFormat::separators().at(i).data);
    QCOMPARE(f.field->itemText(1), QStringLiteral("Табуляция"));
    QCOMPARE(f.field->itemData(1).toString(), QStringLiteral("\t"));
    QCOMPARE(f.point->itemText(2), QStringLiteral("Запятая"));
    QCOMPARE(f.point->itemData(2).toString(), QStringLiteral(","));
    QCOMPARE(f.point->itemData(0).toString(), QString());
    QVERIFY(f.status->text().isEmpty());
    // -1 means that no instrument is bound, the state before the first successful bind.
    QCOMPARE(d.boundIndex(), -1);

    // The window is shown and exposed before the warnings are read, so complaints raised on first
    // display are included.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(warnings.matching(WarningGuard::brokenUiFragments()), QStringList());
}

void tst_recmeas::commaNeverWithDecimalComma_data()
{
    // The two expected columns describe the decimal list after the separator has moved away from
    // tab with a decimal comma: semicolon and colon put it back to index 0, comma forces index 1
    // and locks it.
    QTest::addColumn<int>("separator");
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("semicolon") << 0 << 0 << true;
    QTest::newRow("comma") << 2 << 1 << false;
    QTest::newRow("colon") << 4 << 0 << true;
}

void tst_recmeas::commaNeverWithDecimalComma()
{
    QFETCH(int, separator);
    QFETCH(int, point);
    QFETCH(bool, enabled);
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    QVERIFY(d.bind(t->tavIndex));
    const recForm f(&d);
    // Tab with a decimal comma is an allowed pair. Starting there means that the expected index 0
    // or 1 has to come from the separator change, not from an untouched list.
    f.field->setCurrentIndex(1);
    f.point->setCurrentIndex(2);
    f.field->setCurrentIndex(separator);
    QCOMPARE(f.point->currentIndex(), point);
    QCOMPARE(f.point->isEnabled(), enabled);

    // An entry that holds the pair anyway shows, and records with, the dot.
    t->recSeparator = QStringLiteral(",");
    t->recDecimalPoint = QStringLiteral(",");
    // Binding the index that is already bound reads the entry afresh, which is how settings
    // changed directly in the entry reach the form.
    QVERIFY(d.bind(t->tavIndex));
    QCOMPARE(f.field->currentIndex(), 2);
    QCOMPARE(f.point->currentIndex(), 1);
    QVERIFY(!f.point->isEnabled());

    // The pair forced into the list past its lock: the start is refused.
    f.point->setCurrentIndex(2);
    // With a file named, the pair of commas is the reason left for a refusal; without one the
    // start would end in the plain stopped status, as emptyFileStopsAtOnce shows.
    f.edit->setText(rig.path(QStringLiteral("rec.csv")));
    f.rec->click();
    QVERIFY(!t->recording);
    QVERIFY(!f.rec->isChecked());
    QVERIFY2(f.status->text().startsWith(QStringLiteral("Запятая не может")),
             qPrintable(f.status->text()));
    // The refusal comes before the file is opened, so not even an empty file appears.
    QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("rec.csv"))));
}

void tst_recmeas::directoryIsKept()
{
    measDialogRig rig;
    const QString stored = rig.path(QStringLiteral("stored"));
    const QString chosen = rig.path(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(stored) && QDir().mkpath(chosen));
    // Stored before the dialog is built, because the file dialog is expected to stand in this
    // folder right after construction, ahead of any bind.
    QVERIFY(rig.sql->setAppProperty(QStringLiteral("recmeas_dir"), stored));
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    auto *fileDialog = rig.window.findChild<QFileDialog *>();
    QVERIFY(fileDialog);
    QCOMPARE(fileDialog->directory().absolutePath(), stored);
    QVERIFY(d.bind(t->tavIndex));
    // No file yet: the proposed name, the model with "_" for ".", number and today's date.
    QCOMPARE(QFileInfo(fileDialog->selectedFiles().value(0)).fileName(),
             QStringLiteral("ТАВ 8_К4_N1234_") +
                 QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));

    const QString file = chosen + QStringLiteral("/rec.csv");
    // The click blocks while the file dialog runs. The second function works on that dialog and
    // closes it, and onModal returns whether one appeared.
    QVERIFY(onModal<QFileDialog>([&] { child<QPushButton>(&d, "selectFileBtn")->click(); },
                                 [&](QFileDialog *fd) {
                                     QCOMPARE(fd->acceptMode(), QFileDialog::AcceptSave);
                                     QCOMPARE(fd->defaultSuffix(), QStringLiteral("csv"));
                                     QCOMPARE(fd->windowTitle(),
                                              QStringLiteral("Файл для сохранения результатов"));
                                     chooseFile(fd, file);
                                 }));
    QCOMPARE(child<QLineEdit>(&d, "lineEdit")->text(), file);
    // Picking a file also stores its folder, so the property moves from stored to chosen without
    // the recording being started.
    QCOMPARE(rig.sql->getAppProperty(QStringLiteral("recmeas_dir")).toString(), chosen);
    QCOMPARE(fileDialog->directory().absolutePath(), chosen);

    // A recording file is what the file dialog shows next time.
    t->recFile = rig.path(QStringLiteral("stored/old.csv"));
    // The entry's file lies in stored while the file dialog now stands in chosen: the bound
    // instrument's own file wins over the last folder used.
    QVERIFY(d.bind(t->tavIndex));
    QCOMPARE(fileDialog->selectedFiles().value(0), t->recFile);
}

void tst_recmeas::bindingShowsEntry()
{
    measDialogRig rig;
    // Two entries with unlike settings, so values left over in the form from the other one would
    // be noticed.
    tavList::_tav *idle = addInstrument(rig);
    tavList::_tav *busy = addInstrument(rig);
    idle->recSeparator = QStringLiteral("\t");
    idle->recDecimalPoint = QStringLiteral(",");
    idle->recDecimals = 6;
    idle->recPeriod = 5;
    idle->recFile = rig.path(QStringLiteral("idle.csv"));
    recmeas d(&rig.window, rig.list.get());
    const recForm f(&d);

    // An index that is not in the list makes bind return false and leaves the dialog unbound.
    QVERIFY(!d.bind(99));
    QCOMPARE(d.boundIndex(), -1);

    QVERIFY(d.bind(idle->tavIndex));
    QCOMPARE(d.boundIndex(), idle->tavIndex);
    QCOMPARE(f.field->currentIndex(), 1);
    QCOMPARE(f.point->currentIndex(), 2);
    QCOMPARE(f.round->currentIndex(), 6);
    QCOMPARE(f.period->value(), 5);
    QCOMPARE(f.edit->text(), idle->recFile);
    QVERIFY(!f.rec->isChecked());
    QCOMPARE(f.status->text(), kStopped);

    // The instrument that records: button pressed, "Идёт запись...", its own settings.
    busy->recFile = rig.path(QStringLiteral("busy.csv"));
    QVERIFY(d.bind(busy->tavIndex));
    f.rec->click();
    QVERIFY(busy->recording);
    // Looking at another instrument must not stop the first one: the button follows the bound
    // entry, and busy goes on recording while idle is shown.
    QVERIFY(d.bind(idle->tavIndex));
    QVERIFY(!f.rec->isChecked());
    QVERIFY(d.bind(busy->tavIndex));
    QVERIFY(f.rec->isChecked());
    QCOMPARE(f.status->text(), kRecording);
    // Separator 0, decimal 0 and rounding 4 are what the untouched entry gives. Values 1, 2 or 6
    // here would be leftovers of the idle instrument.
    QCOMPARE(f.field->currentIndex(), 0);
    QCOMPARE(f.point->currentIndex(), 0);
    QCOMPARE(f.round->currentIndex(), 4);
    QCOMPARE(f.edit->text(), busy->recFile);

    // The modal run binds too; an unlisted instrument opens nothing.
    QVERIFY(!onModal<recmeas>([&] { QCOMPARE(d.show(99), int(QDialog::Rejected)); },
                              [](recmeas *w) { w->reject(); }));
    // show with an index binds and then runs modally until the dialog is rejected. The binding
    // outlives the closing, as the next line checks.
    QVERIFY(onModal<recmeas>([&] { d.show(idle->tavIndex); }, [](recmeas *w) { w->reject(); }));
    QCOMPARE(d.boundIndex(), idle->tavIndex);
}

void tst_recmeas::startAndStopWriteEntry()
{
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    // Watching starts before bind, so the count of 1 after the first click also proves that
    // binding and editing the form signal no list change.
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    QVERIFY(d.bind(t->tavIndex));
    const recForm f(&d);
    f.field->setCurrentIndex(4);
    f.point->setCurrentIndex(2);
    f.round->setCurrentIndex(1);
    f.period->setValue(3);
    const QString file = rig.path(QStringLiteral("rec.csv"));
    f.edit->setText(file);

    // The form's choices reach the entry with this click, and the recorder takes its file and
    // format from them: index 4 becomes a colon, index 2 a decimal comma.
    f.rec->click();
    QVERIFY(f.rec->isChecked());
    QVERIFY(t->recording);
    QCOMPARE(t->recFile, file);
    QCOMPARE(t->recSeparator, QStringLiteral(":"));
    QCOMPARE(t->recDecimalPoint, QStringLiteral(","));
    QCOMPARE(int(t->recDecimals), 1);
    QCOMPARE(int(t->recPeriod), 3);
    QCOMPARE(f.status->text(), kRecording);
    QCOMPARE(changes.count(), 1);
    // The recorder is kept after the recording stops; the same pointer is asked again further down
    // and must then say that it is off.
    measRecorder *rec = d.recorderFor(t->tavIndex);
    QVERIFY(rec && rec->isRecording());
    QCOMPARE(rec->fileName(), file);
    QCOMPARE(rec->format().separator, QStringLiteral(":"));

    QCOMPARE(writeRow(rig, d, t), measRecorder::Written);
    QCOMPARE(t->recRow, 1);
    const QByteArray table = readAll(file);
    QVERIFY(table.startsWith(
        cp1251(QStringLiteral("Начало измерений. Дата 05.03.2024 Время 14:07:09:"))));
    // The entry stores one decimal, yet the row has two: 20 is written as 20,00. The separator
    // also follows the last value, so a row ends with a colon before the line break.
    QVERIFY2(table.endsWith("1:0:20,00:21,00:\r\n"), table.constData());

    // Stopping stores what the form holds as well.
    f.period->setValue(7);
    f.rec->click();
    QVERIFY(!f.rec->isChecked());
    QVERIFY(!t->recording);
    // Stopping sets the row counter back to 0, so numbering restarts with the next recording.
    QCOMPARE(t->recRow, 0);
    QCOMPARE(int(t->recPeriod), 7);
    QCOMPARE(f.status->text(), kStopped);
    QCOMPARE(changes.count(), 2);
    QVERIFY(!rec->isRecording());
    QCOMPARE(writeRow(rig, d, t), measRecorder::Off);

    // Started again into the same file: no second head, rows counted from 1 again.
    f.period->setValue(0);
    f.rec->click();
    addSweep(rig, t, 10, 25.0);
    QCOMPARE(writeRow(rig, d, t), measRecorder::Written);
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Four head lines, two rows and the empty piece after the last line break make 7. A second
    // head would add to this count. Splitting at \n leaves the \r at the end of each line.
    QCOMPARE(lines.size(), 4 + 2 + 1);
    QCOMPARE(lines.at(5), QByteArray("1:10:25,00:26,00:\r"));
}

void tst_recmeas::emptyFileStopsAtOnce()
{
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    QVERIFY(d.bind(t->tavIndex));
    const recForm f(&d);
    // No file has been named, so the press is undone at once. The list still signals one change
    // although recording is off before and after.
    f.rec->click();
    QVERIFY(!f.rec->isChecked());
    QVERIFY(!t->recording);
    QCOMPARE(f.status->text(), kStopped);
    QCOMPARE(changes.count(), 1);
}

void tst_recmeas::fileOfAnotherInstrumentIsRefused()
{
    measDialogRig rig;
    tavList::_tav *first = addInstrument(rig);
    tavList::_tav *second = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    const recForm f(&d);
    const QString file = rig.path(QStringLiteral("rec.csv"));
    QVERIFY(d.bind(first->tavIndex));
    f.edit->setText(file);
    f.rec->click();
    QVERIFY(first->recording);

    QVERIFY(d.bind(second->tavIndex));
    // Another spelling of the same path. Comparing the two texts would miss it, so the dialog must
    // recognise the file itself.
    f.edit->setText(rig.path(QStringLiteral("./rec.csv")));
    f.rec->click();
    QVERIFY(!second->recording);
    QVERIFY(!f.rec->isChecked());
    QVERIFY2(f.status->text().startsWith(QStringLiteral("В этот файл уже идёт запись")),
             qPrintable(f.status->text()));
    // The same instrument may start again into its own file.
    QVERIFY(d.bind(first->tavIndex));
    f.rec->click();
    // The first instrument was still recording, so the click before this one stopped it and this
    // one starts it again.
    f.rec->click();
    QVERIFY(first->recording);
    QCOMPARE(f.status->text(), kRecording);
}

void tst_recmeas::tableOfAnotherLayoutIsRefused_data()
{
    // plotKnown says whether the dialog was given the plot. With it the channels can be counted at
    // the start; without it the count arrives with the first row's source.
    QTest::addColumn<bool>("plotKnown");
    QTest::newRow("refused at the start") << true;
    QTest::newRow("refused at the first row") << false;
}

// A 3-channel table given to a 2-channel instrument: the button comes back up, the status names
// the file and both counts, and the file keeps every byte; opening the dialog again still says
// why the recording stopped.
void tst_recmeas::tableOfAnotherLayoutIsRefused()
{
    QFETCH(bool, plotKnown);
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    // Must come before the click, as the start is the moment when the table's layout is checked.
    if (plotKnown)
        d.setPlot(rig.qwt);
    const recForm f(&d);
    const QString file = rig.path(QStringLiteral("three.csv"));
    const QByteArray three = readAll(QFINDTESTDATA("data/csv_three_channels.csv"));
    // The test works on a copy, so the data file stays as it is and its bytes can serve as the
    // expected content.
    QVERIFY(QFile::copy(QFINDTESTDATA("data/csv_three_channels.csv"), file));
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    QVERIFY(d.bind(t->tavIndex));
    f.edit->setText(file);
    f.rec->click();
    if (!plotKnown) {
        QVERIFY(t->recording);
        QCOMPARE(writeRow(rig, d, t), measRecorder::Refused);
        // One change for the start and one for the switching off that the refused row causes.
        QCOMPARE(changes.count(), 2);
    }
    QVERIFY(!t->recording);
    QVERIFY(!f.rec->isChecked());
    const QString status = f.status->text();
    // 3 is the channel count of the table in the file and 2 that of the instrument.
    QVERIFY2(status.contains(QDir::toNativeSeparators(file)) && status.contains("(3)") &&
                 status.contains("(2)"),
             qPrintable(status));
    QCOMPARE(readAll(file), three);
    QCOMPARE(writeRow(rig, d, t), measRecorder::Off);
    QVERIFY(d.bind(t->tavIndex));
    // A refusal at the start is forgotten on rebinding and the plain stopped status returns. A
    // refusal at the first row is kept and shown again.
    QCOMPARE(f.status->text(), plotKnown ? kStopped : status);
}

void tst_recmeas::failureShownUntilRowsResume()
{
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    // Counts status signals apart from list changes, because rows may fail and resume while the
    // entry stays switched on.
    QSignalSpy statusChanges(&d, &recmeas::onRecStatusChange);
    QVERIFY(d.bind(t->tavIndex));
    const recForm f(&d);
    const QString folder = rig.path(QStringLiteral("later"));
    const QString file = folder + QStringLiteral("/rec.csv");
    f.edit->setText(file);

    // Started on a folder that is not there: recording is on, the status says why no rows come.
    f.rec->click();
    QVERIFY(f.rec->isChecked());
    QVERIFY(t->recording);
    QCOMPARE(f.status->text(),
             QStringLiteral("Нет доступа к папке %1").arg(QDir::toNativeSeparators(folder)));
    QCOMPARE(d.statusText(t->tavIndex), f.status->text());
    QCOMPARE(writeRow(rig, d, t), measRecorder::OpenFailed);
    QVERIFY(f.status->text().startsWith(QStringLiteral("Не удалось открыть файл")));
    // The start and the first failed row together give one signal, although the text in the label
    // changed at both steps.
    QCOMPARE(statusChanges.count(), 1);

    QVERIFY(QDir().mkpath(folder));
    // The row that failed can be written as soon as the folder exists, without pressing the button
    // again.
    QCOMPARE(writeRow(rig, d, t), measRecorder::Written);
    QCOMPARE(f.status->text(), kRecording);
    QCOMPARE(statusChanges.count(), 2);
    // The signal's first argument is the list index of the instrument concerned, which need not be
    // the bound one.
    QCOMPARE(statusChanges.last().value(0).toInt(), t->tavIndex);

    // The file taken away and a folder put in its place: rows fail, recording stays on.
    QVERIFY(QFile::remove(file));
    // A folder bearing the file's name makes opening fail whatever rights the test runs with.
    QVERIFY(QDir().mkpath(file));
    addSweep(rig, t, 10, 21.0);
    QCOMPARE(writeRow(rig, d, t), measRecorder::OpenFailed);
    QVERIFY(t->recording);
    QVERIFY(f.rec->isChecked());
    QVERIFY2(f.status->text().startsWith(QStringLiteral("Не удалось открыть файл")),
             qPrintable(f.status->text()));
    QVERIFY(f.status->text() != kRecording);

    // Reopening shows the failure too.
    QVERIFY(d.bind(t->tavIndex));
    QVERIFY(f.status->text().startsWith(QStringLiteral("Не удалось открыть файл")));

    QVERIFY(QDir(file).removeRecursively());
    QCOMPARE(writeRow(rig, d, t), measRecorder::Written);
    QCOMPARE(f.status->text(), kRecording);
    // Failed attempts are not counted: one row went into the first file and one into the new file,
    // which makes 2.
    QCOMPARE(t->recRow, 2);
}

void tst_recmeas::rowsPerInstrument()
{
    measDialogRig rig;
    tavList::_tav *a = addInstrument(rig, 20.0);
    tavList::_tav *b = addInstrument(rig, 30.0);
    // Gives b a start one hour later, so the heads read 14:07:09 and 15:07:09 and a mix-up of the
    // two instruments would show.
    rig.qwt->prepareMeas(b->qwtIndex, kStart.addSecs(3600));
    addSweep(rig, b, 0, 30.0);
    recmeas d(&rig.window, rig.list.get());
    const recForm f(&d);
    // One dialog starts both recordings by binding them in turn; the second bind must leave the
    // first recording running.
    for (tavList::_tav *t : {a, b}) {
        QVERIFY(d.bind(t->tavIndex));
        // A file per instrument, since a file that another instrument records into is refused.
        f.edit->setText(rig.path(QStringLiteral("rec%1.csv").arg(t->tavIndex)));
        f.rec->click();
        QVERIFY(t->recording);
    }
    QCOMPARE(writeRow(rig, d, a), measRecorder::Written);
    QCOMPARE(writeRow(rig, d, b), measRecorder::Written);
    addSweep(rig, a, 10, 22.0);
    // This sweep adds a row for a alone: values 22 and 23 at time 10 become its row 2, while b
    // stays at row 1.
    QCOMPARE(writeRow(rig, d, a), measRecorder::Written);
    QCOMPARE(a->recRow, 2);
    QCOMPARE(b->recRow, 1);

    const QByteArray tableA = readAll(a->recFile);
    const QByteArray tableB = readAll(b->recFile);
    QVERIFY(tableA.startsWith(
        cp1251(QStringLiteral("Начало измерений. Дата 05.03.2024 Время 14:07:09;"))));
    QVERIFY(tableB.startsWith(
        cp1251(QStringLiteral("Начало измерений. Дата 05.03.2024 Время 15:07:09;"))));
    // The table is in Windows-1251, which has no ohm sign, so the unit Ω is written as Ом.
    QVERIFY(tableA.contains(cp1251(QStringLiteral(" ;[c];[°С];[Ом];\r\n"))));
    QVERIFY2(tableA.endsWith("1;0;20.0000;21.0000;\r\n2;10;22.0000;23.0000;\r\n"),
             tableA.constData());
    QVERIFY2(tableB.endsWith("1;0;30.0000;31.0000;\r\n"), tableB.constData());
}

void tst_recmeas::switchedOnWithoutDialog()
{
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    // A listed instrument has no recorder until one is needed; the lookup returns null and does
    // not create it.
    QCOMPARE(d.recorderFor(t->tavIndex), nullptr);
    QCOMPARE(writeRow(rig, d, t), measRecorder::Off);

    t->recording = true;
    t->recFile = rig.path(QStringLiteral("rec.csv"));
    t->recSeparator = QStringLiteral("\t");
    // The entry was switched on directly, so this row request itself has to set up the recorder
    // from the entry's file and separator.
    QCOMPARE(writeRow(rig, d, t), measRecorder::Written);
    QVERIFY(readAll(t->recFile).endsWith("1\t0\t20.0000\t21.0000\t\r\n"));
    QCOMPARE(d.statusText(t->tavIndex), kRecording);

    // Without a file the recording is switched off.
    tavList::_tav *other = addInstrument(rig);
    other->recording = true;
    // Watching starts after the first instrument is under way, so the single change belongs to the
    // switching off of the second.
    QSignalSpy changes(rig.list.get(), &tavList::onChange);
    QCOMPARE(writeRow(rig, d, other), measRecorder::Off);
    QVERIFY(!other->recording);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(d.statusText(other->tavIndex), kStopped);
}

void tst_recmeas::listChangesResetRecorders()
{
    measDialogRig rig;
    tavList::_tav *first = addInstrument(rig);
    tavList::_tav *last = addInstrument(rig);
    // Copied because the entry is about to be removed and must not be read afterwards.
    const int lastIndex = last->tavIndex;
    recmeas d(&rig.window, rig.list.get());
    const recForm f(&d);
    QVERIFY(d.bind(lastIndex));
    f.edit->setText(rig.path(QStringLiteral("rec.csv")));
    f.rec->click();
    QVERIFY(d.recorderFor(lastIndex));

    // Removed while its dialog is open: the recorder goes and the dialog closes unbound.
    QVERIFY(
        onModal<recmeas>([&] { d.exec(); }, [&](recmeas *) { rig.list->rmByIndex(lastIndex); }));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.boundIndex(), -1);
    QCOMPARE(d.recorderFor(lastIndex), nullptr);
    // With no instrument bound a press cannot start anything, so the button has to come back up.
    f.rec->click();
    QVERIFY(!f.rec->isChecked());

    // The next entry takes the same list index and starts without a recording.
    tavList::_tav *next = addInstrument(rig);
    // List indexes are reused. A recorder left under the old index would pass the removed
    // instrument's file to the new one, hence the null expected next.
    QCOMPARE(next->tavIndex, lastIndex);
    QCOMPARE(d.recorderFor(lastIndex), nullptr);
    QCOMPARE(d.statusText(lastIndex), kStopped);
    // The entry that stayed in the list can still be bound after the removal.
    QVERIFY(d.bind(first->tavIndex));
}

void tst_recmeas::screenshot()
{
    // Without a directory in the variable the test ends here as skipped, so ordinary runs write no
    // pictures.
    if (qEnvironmentVariableIsEmpty("TAV8_MEASDLG_SHOT"))
        QSKIP("screenshots only when TAV8_MEASDLG_SHOT names a directory");
    measDialogRig rig;
    tavList::_tav *t = addInstrument(rig);
    recmeas d(&rig.window, rig.list.get());
    QVERIFY(d.bind(t->tavIndex));
    child<QLineEdit>(&d, "lineEdit")
        ->setText(rig.path(QStringLiteral("ТАВ 8_К4_N1234_05-03-2024.csv")));
    child<QPushButton>(&d, "saveBtn")->click();
    measDialogShot(&d, QStringLiteral("recmeas"));
    // And how a file that cannot be written looks.
    child<QPushButton>(&d, "saveBtn")->click();
    // The folder gone is not created, so the start that follows leaves recording on with the
    // failure text in the status.
    child<QLineEdit>(&d, "lineEdit")->setText(rig.path(QStringLiteral("gone/ТАВ 8_К4_N1234.csv")));
    child<QPushButton>(&d, "saveBtn")->click();
    measDialogShot(&d, QStringLiteral("recmeas_failing"));
}

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_recmeas)
#include "tst_recmeas.moc"
