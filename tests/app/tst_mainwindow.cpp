// The main window as its constructor leaves it, the exit question, and closing: right after
// start, and with a simulated instrument connected and busy.

#include "appidentity.h"
#include "findtav.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "qlabelclick.h"
#include "qwttav.h"
#include "recmeas.h"
#include "savemeas.h"
#include "tavserialport.h"
#include "tavsimulator.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

#include <memory>

namespace {

// Searches all descendants by object name and by T together, so the result is null both for an
// unknown name and for a widget of another class. buttonMenu depends on that second case.
template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

// Tries the name as a push button first and then as a tool button, since the window's menu buttons
// are of both kinds. Null means that no such button exists or that it has no menu.
QMenu *buttonMenu(QWidget *w, const char *name)
{
    if (auto *push = child<QPushButton>(w, name))
        return push->menu();
    if (auto *tool = child<QToolButton>(w, name))
        return tool->menu();
    return nullptr;
}

// Flattens a menu into one list, so that order, grouping and wording are compared in a single
// check. A check box entry keeps its text in the embedded widget rather than in the action, so it
// is read from there.
QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (a->isSeparator())
            texts << QStringLiteral("|");
        else if (auto *wa = qobject_cast<QWidgetAction *>(a))
            texts << qobject_cast<QCheckBox *>(wa->defaultWidget())->text();
        else
            texts << a->text();
    }
    return texts;
}

QString cellText(QTableWidget *table, int col)
{
    auto *label = qobject_cast<QLabel *>(table->cellWidget(0, col));
    return label ? label->text() : QStringLiteral("<none>");
}

// Lets at least ms milliseconds pass while the event loop keeps running in short slices, so timers
// and queued signals still arrive. It checks nothing itself.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QTest::qWait(10);
}

// Deletes the window and returns how long that took.
qint64 timedDelete(std::unique_ptr<MainWindow> &w)
{
    QElapsedTimer t;
    t.start();
    // The destructor runs synchronously here, so whatever it waits for is part of the measured
    // time. The caller's pointer is null afterwards.
    w.reset();
    return t.elapsed();
}

// Presses a button and returns the class of the modal dialog it opened ("" for none), which is
// then closed.
QString modalOf(QAbstractButton *button)
{
    QString opened;
    // The timer has to be queued before the click: a modal dialog runs its own event loop inside
    // click(), so code placed after the click would not run until the dialog had closed.
    QTimer::singleShot(0, button, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = QLatin1String(modal->metaObject()->className());
            // Rejecting ends the dialog as a cancel, which lets the blocked click() return.
            qobject_cast<QDialog *>(modal)->reject();
        }
    });
    button->click();
    // When no dialog opened, the timer is still pending after the click. This wait lets it fire
    // while the captured local is alive, and the result stays empty.
    QTest::qWait(20);
    return opened;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a function of the same name ending
// in _data exists. Each test creates its appHome before its MainWindow, so the settings are in
// place when the constructor reads them and outlive the window.
class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void plotAndDisplaysInTheForm();
    void tableHeaderRows_data();
    void tableHeaderRows();
    void menusOfTheButtons_data();
    void menusOfTheButtons();
    void settingsMenuFollowsTheStore();
    void fileDialogKeepsItsDirectory();
    void plotPictureExport();
    void modeTogglesExcludeEachOther();
    void tableDialogsOpenOnlyForTheMainInstrument();
    void wideView();
    void exitQuestion_data();
    void exitQuestion();
    void closeRightAfterStart();
    void closeWithManuallyConnectedInstrument();
    void closeDuringTransferOfFoundInstrument();

private:
    // Shared by all tests. The closing tests put their simulator's port name in, and cleanup()
    // takes it out again.
    testPorts ports;
};

// Runs once before the first test, so the application identity is set before any window is built.
void tst_mainwindow::initTestCase()
{
    setAppIdentity();
}

// Runs after every test and every data row, failed ones included. The simulators are locals of
// their tests and gone by then, so their port names must not reach the next window.
void tst_mainwindow::cleanup()
{
    ports.set({});
}

void tst_mainwindow::plotAndDisplaysInTheForm()
{
    appHome home;
    MainWindow w;

    // The window's style sheet must equal the resource text exactly. Both sides have to decode the
    // bytes the same way, here as Latin-1.
    QFile css(QStringLiteral(":/resource/tav8.css"));
    QVERIFY(css.open(QIODevice::ReadOnly));
    QCOMPARE(w.styleSheet(), QString::fromLatin1(css.readAll()));

    QWidget *qwtWidget = child<QWidget>(&w, "qwtWidget");
    QVERIFY(qwtWidget);
    // The plot has to be the first item of its host's layout, and the count below rules out a
    // second plot elsewhere in the window.
    QVERIFY(qobject_cast<QwtTAV *>(qwtWidget->layout()->itemAt(0)->widget()));
    QCOMPARE(w.findChildren<QwtTAV *>().size(), 1);

    // Value and unit in one frame, average and unit in the other.
    for (const char *frame : {"frameMainLCDMeas", "frameMainLCDAver"}) {
        QLayout *layout = child<QFrame>(&w, frame)->layout();
        QCOMPARE(layout->count(), 2);
        auto *value = qobject_cast<QLabelClick *>(layout->itemAt(0)->widget());
        auto *unit = qobject_cast<QLabelClick *>(layout->itemAt(1)->widget());
        QVERIFY(value);
        QVERIFY(unit);
        QCOMPARE(value->text(), QStringLiteral("--"));
        // Tests one flag only, because the alignment may also carry a vertical part. The unit
        // label further down is compared with its complete alignment.
        QVERIFY(value->alignment() & Qt::AlignRight);
        QCOMPARE(value->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(unit->text(), QString());
        // Equal minimum and maximum make the width fixed, so a longer or shorter unit text does
        // not move the value beside it.
        QCOMPARE(unit->minimumWidth(), 75);
        QCOMPARE(unit->maximumWidth(), 75);
    }
    auto *measUnit = qobject_cast<QLabelClick *>(
        child<QFrame>(&w, "frameMainLCDMeas")->layout()->itemAt(1)->widget());
    QCOMPARE(measUnit->styleSheet(), QStringLiteral("font: 32pt;"));
    QCOMPARE(measUnit->alignment(), Qt::AlignRight | Qt::AlignVCenter);

    // Without an instrument the plot names no mode.
    QCOMPARE(child<QPushButton>(&w, "modeBtn")->text(), QStringLiteral("-"));
    QCOMPARE(child<QPushButton>(&w, "modeXBtn")->text(), QStringLiteral("-"));
    QCOMPARE(child<QPushButton>(&w, "dXBtn")->text(), QStringLiteral("-"));
    QCOMPARE(child<QPushButton>(&w, "dYBtn")->text(), QStringLiteral("-"));
}

// Each row gives seven widths, one per column, but five texts, because the first and last columns
// hold pictures instead of text.
void tst_mainwindow::tableHeaderRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("widths"); // 0: the column stretches
    QTest::newRow("chTable") << QStringLiteral("chTable")
                             << QStringList{"Результат", "Разм.", "ΔX", "ΔY", "ΔКанал"}
                             << QList<int>{50, 0, 50, 75, 75, 55, 50};
    QTest::newRow("devTable") << QStringLiteral("devTable")
                              << QStringList{"Имя/тип", "Номер", "Результат", "Разм.", "Канал"}
                              << QList<int>{50, 0, 75, 0, 50, 55, 50};
}

void tst_mainwindow::tableHeaderRows()
{
    QFETCH(QString, table);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, widths);
    appHome home;
    MainWindow w;
    auto *t = w.findChild<QTableWidget *>(table);
    QVERIFY(t);
    QCOMPARE(t->columnCount(), 7);
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(t->maximumWidth(), 475);
    for (int col = 0; col < 7; ++col) {
        auto *cell = qobject_cast<QLabel *>(t->cellWidget(0, col));
        QVERIFY2(cell, qPrintable(QString::number(col)));
        QCOMPARE(cell->alignment(), Qt::AlignCenter);
        QVERIFY(cell->autoFillBackground());
        // A stretching column has no width of its own to compare, since it depends on the table's
        // size, so its resize mode is checked instead.
        if (widths.at(col) == 0)
            QCOMPARE(t->horizontalHeader()->sectionResizeMode(col), QHeaderView::Stretch);
        else
            QCOMPARE(t->columnWidth(col), widths.at(col));
        if (col == 0 || col == 6) {
            // Asks for the pixmap by value; a label without a picture then yields a null pixmap,
            // which the next check catches.
            const QPixmap picture = cell->pixmap(Qt::ReturnByValue);
            QVERIFY(!picture.isNull());
            QCOMPARE(picture.size(), QSize(20, 20));
        } else {
            // The texts start at column 1, hence the shift by one: column 1 is compared with
            // texts.at(0) and column 5 with texts.at(4).
            QCOMPARE(cellText(t, col), texts.at(col - 1));
        }
    }
    // The plot picture can be pressed; the settings picture is only a sign.
    QVERIFY(qobject_cast<QLabelClick *>(t->cellWidget(0, 0)));
    QCOMPARE(t->cellWidget(0, 0)->cursor().shape(), Qt::PointingHandCursor);
    // The cast gives null for a label that is not a QLabelClick, which is how the test tells a
    // plain picture from one that can be pressed.
    QVERIFY(!qobject_cast<QLabelClick *>(t->cellWidget(0, 6)));
}

// The texts are only the beginning of a menu, while count is its full length. For dXBtn the first
// entry must be "Авто" and 19 entries must exist in total.
void tst_mainwindow::menusOfTheButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("texts"); // "|" a separator; empty: filled when it shows
    QTest::addColumn<int>("count");
    QTest::newRow("setQwtBtn") << QStringLiteral("setQwtBtn")
                               << QStringList{"Цвет графика основного канала",
                                              "Масштаб по X",
                                              "Масштаб по Y",
                                              "Режим масштабирования",
                                              "Размерность шкалы по оси X",
                                              "Показывать на графике"}
                               << 6;
    QTest::newRow("dXBtn") << QStringLiteral("dXBtn") << QStringList{"Авто"} << 19;
    QTest::newRow("dYBtn") << QStringLiteral("dYBtn") << QStringList{"Авто"} << 30;
    QTest::newRow("settingsBtn") << QStringLiteral("settingsBtn")
                                 << QStringList{"Автоподключение", "Запрос при выходе", "|",
                                                "О программе"}
                                 << 4;
    QTest::newRow("trackBtn") << QStringLiteral("trackBtn")
                              << QStringList{"Выкл.", "|", "Диапазон", "Верхний предел",
                                             "Нижний предел"}
                              << 5;
    // This menu and the next are empty until shown, so right after construction they must exist
    // with no entries.
    QTest::newRow("addDevBtn") << QStringLiteral("addDevBtn") << QStringList{} << 0;
    QTest::newRow("clearBtn") << QStringLiteral("clearBtn") << QStringList{} << 0;
}

void tst_mainwindow::menusOfTheButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, texts);
    QFETCH(int, count);
    appHome home;
    MainWindow w;
    QMenu *menu = buttonMenu(&w, qPrintable(button));
    QVERIFY(menu);
    const QStringList shown = actionTexts(menu);
    QCOMPARE(shown.size(), count);
    // Compares just as many leading entries as the row names. With an empty list this holds
    // trivially, and the count above does the checking.
    QCOMPARE(shown.mid(0, texts.size()), texts);
}

// Checks both directions: stored values set the check boxes of a new window, and changed boxes end
// up in the store. Both values are flipped, so a value merely left alone would fail.
void tst_mainwindow::settingsMenuFollowsTheStore()
{
    appHome home;
    QVERIFY(home.setProperties(
        {{QStringLiteral("autoconnect"), false}, {QStringLiteral("exit_query"), true}}));
    {
        MainWindow w;
        QMenu *menu = buttonMenu(&w, "settingsBtn");
        const QList<QAction *> actions = menu->actions();
        // The index is the position in the menu: 0 and 1 are the check boxes, 2 is the separator
        // and 3 the plain entry. Calling this with 2 or 3 would dereference a null cast.
        auto box = [&](int i) {
            return qobject_cast<QCheckBox *>(
                qobject_cast<QWidgetAction *>(actions.at(i))->defaultWidget());
        };
        QVERIFY(!box(0)->isChecked());
        QVERIFY(box(1)->isChecked());
        QVERIFY(!actions.at(3)->icon().isNull());
        box(0)->setChecked(true);
        box(1)->setChecked(false);
    }
    // Read after the inner block has destroyed the window, so the result holds whether the value
    // is written on the change or at destruction.
    QCOMPARE(home.property(QStringLiteral("autoconnect")).toBool(), true);
    QCOMPARE(home.property(QStringLiteral("exit_query")).toBool(), false);
}

// Three stages: no stored directory gives the home directory, a stored one is taken over by the
// next window, and a chosen file moves both the dialog and the stored value to its directory.
void tst_mainwindow::fileDialogKeepsItsDirectory()
{
    QTemporaryDir stored;
    QTemporaryDir chosen;
    appHome home;
    {
        MainWindow w;
        auto *dialog = w.findChild<QFileDialog *>();
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir::home().absolutePath());
    }
    QVERIFY(home.setProperties({{QStringLiteral("savemeas_dir"), stored.path()}}));
    {
        MainWindow w;
        auto *dialog = w.findChild<QFileDialog *>();
        QCOMPARE(dialog->directory().absolutePath(), QDir(stored.path()).absolutePath());
        // The signal is emitted by hand, so the handler runs without the dialog being shown. The
        // file need not exist, as only its directory is compared.
        emit dialog->fileSelected(chosen.filePath(QStringLiteral("plot.png")));
        QCOMPARE(dialog->directory().absolutePath(), QDir(chosen.path()).absolutePath());
    }
    QCOMPARE(home.property(QStringLiteral("savemeas_dir")).toString(),
             QDir(chosen.path()).absolutePath());
}

void tst_mainwindow::plotPictureExport()
{
    QTemporaryDir out;
    appHome home;
    MainWindow w;
    w.resize(1000, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *plot = w.findChild<QwtTAV *>();
    const QString file = out.filePath(QStringLiteral("plot.png"));

    QString title;
    // Queued before the click because the dialog blocks inside it. If no file dialog is active,
    // the title stays empty and the comparison below fails.
    QTimer::singleShot(0, &w, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        dialog->selectFile(file);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    child<QToolButton>(&w, "toolButton")->click();
    QCOMPARE(title, QStringLiteral("Сохранить график в файл"));
    const QImage picture(file);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), plot->size());
    // The directory of the picture is the one the dialog opens in next time.
    QCOMPARE(home.property(QStringLiteral("savemeas_dir")).toString(),
             QDir(out.path()).absolutePath());
}

void tst_mainwindow::tableDialogsOpenOnlyForTheMainInstrument()
{
    appHome home;
    // Keeps the start-up search from adding an instrument, because the first two checks need a
    // window that has none.
    QVERIFY(home.setProperties({{QStringLiteral("autoconnect"), false}}));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *exportBtn = child<QToolButton>(&w, "toolButton_2");
    auto *recBtn = child<QToolButton>(&w, "recBtn");

    QCOMPARE(modalOf(exportBtn), QString());
    QCOMPARE(modalOf(recBtn), QString());

    // An instrument without a connection becomes the main one, with its plot entry to export.
    QMenu *menu = buttonMenu(&w, "addDevBtn");
    // The menu is filled when it is about to show. Emitting the signal fills it without opening a
    // popup that would block or grab input.
    emit menu->aboutToShow();
    menu->actions().at(0)->trigger();
    QCOMPARE(modalOf(exportBtn), QStringLiteral("savemeas"));
    QCOMPARE(modalOf(recBtn), QStringLiteral("recmeas"));
    // The button shows the instrument's recording state, not the press.
    QVERIFY(!recBtn->isChecked());
    // A checkable button flips on each click, so a state that followed the press would differ
    // between two presses. Both must leave the button unchecked.
    QCOMPARE(modalOf(recBtn), QStringLiteral("recmeas"));
    QVERIFY(!recBtn->isChecked());
}

void tst_mainwindow::modeTogglesExcludeEachOther()
{
    appHome home;
    MainWindow w;
    auto *zoom = child<QToolButton>(&w, "qwtZoomBtn");
    auto *scroll = child<QToolButton>(&w, "qwtScrollBtn");
    auto *meas = child<QToolButton>(&w, "qwtMeasBtn");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    zoom->click();
    QVERIFY(zoom->isChecked());
    meas->click();
    QVERIFY(meas->isChecked());
    QVERIFY(!zoom->isChecked());
    scroll->click();
    QVERIFY(scroll->isChecked());
    QVERIFY(!meas->isChecked());
    QVERIFY(!zoom->isChecked());
    // Pressing the active mode switches it off and leaves no mode at all, which an exclusive
    // button group would not allow.
    scroll->click();
    QVERIFY(!scroll->isChecked() && !meas->isChecked() && !zoom->isChecked());
}

void tst_mainwindow::wideView()
{
    appHome home;
    MainWindow w;
    // isVisible() is true only when the parents are shown too, so the window must be on screen
    // before the panel is checked.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *panel = child<QWidget>(&w, "widget");
    auto *button = child<QToolButton>(&w, "wideViewBtn");
    QVERIFY(panel->isVisible());
    QCOMPARE(button->arrowType(), Qt::LeftArrow);
    button->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(button->arrowType(), Qt::RightArrow);
    button->click();
    QVERIFY(panel->isVisible());
    QCOMPARE(button->arrowType(), Qt::LeftArrow);
}

// NoButton marks the rows where no question may appear. An absent setting counts as false, and
// closing the box without an answer counts as No.
void tst_mainwindow::exitQuestion_data()
{
    QTest::addColumn<QVariant>("exitQuery");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closes");
    QTest::newRow("absent") << QVariant() << int(QMessageBox::NoButton) << false << true;
    QTest::newRow("false") << QVariant(false) << int(QMessageBox::NoButton) << false << true;
    QTest::newRow("true, No") << QVariant(true) << int(QMessageBox::No) << true << false;
    QTest::newRow("true, box closed")
        << QVariant(true) << int(QMessageBox::Cancel) << true << false;
    QTest::newRow("true, Yes") << QVariant(true) << int(QMessageBox::Yes) << true << true;
}

void tst_mainwindow::exitQuestion()
{
    QFETCH(QVariant, exitQuery);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closes);
    appHome home;
    QVERIFY(home.setProperties(
        {{QStringLiteral("autoconnect"), false}, {QStringLiteral("exit_query"), exitQuery}}));
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Has to exist before the click, since the question is modal and the click returns only once
    // it has been answered.
    boxAnswer box{QMessageBox::StandardButton(answer)};
    QCOMPARE(child<QPushButton>(&w, "exitBtm")->isVisible(), true);
    child<QPushButton>(&w, "exitBtm")->click();
    QCOMPARE(box.answered, asked);
    QCOMPARE(w.isVisible(), !closes);
    if (asked) {
        QCOMPARE(box.title, QStringLiteral("Выход из программы"));
        QCOMPARE(box.text, QStringLiteral("Вы уверены что хотите выйти из программы?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    if (!closes) {
        // The window keeps working: a second close asks again.
        boxAnswer yes{QMessageBox::Yes};
        // The setting is still true, so this close must ask again; with Yes the close event is
        // accepted and close() returns true.
        QVERIFY(w.close());
        QVERIFY(yes.answered);
        QVERIFY(!w.isVisible());
    }
}

void tst_mainwindow::closeRightAfterStart()
{
    tavSimulator sim;
    QVERIFY(sim.start());
    ports.set({sim.portName()});
    appHome home; // the template asks for the start-up search

    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->close());
    QVERIFY2(timedDelete(w) < 2000, "closing without instruments must not wait");
    // The search that was due never starts.
    settle(MainWindow::kStartSearchDelayMs + 700);
    // The wait above outlasts the search delay by 700 ms. With the window gone, the simulator must
    // not have seen its port opened even once.
    QCOMPARE(sim.countEvents(QStringLiteral("open")), 0);
}

void tst_mainwindow::closeWithManuallyConnectedInstrument()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--stream-ms"), QStringLiteral("50")}));
    ports.set({sim.portName()});
    appHome home;
    // Without the start-up search, the port can only be opened through the menu entry triggered
    // below.
    QVERIFY(home.setProperties({{QStringLiteral("autoconnect"), false}}));

    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    // The manual connection menu lists the free port; choosing it opens the port.
    QMenu *menu = buttonMenu(w.get(), "addDevBtn");
    emit menu->aboutToShow();
    const QStringList texts = actionTexts(menu);
    // The separator takes position 1, so the port's entry is at position 2, the one triggered
    // next.
    QCOMPARE(texts, (QStringList{"без подключния", "|", sim.portName()}));
    menu->actions().at(2)->trigger();
    QVERIFY(sim.waitForEvent(QStringLiteral("open"), 1, 5000));
    // Gives the open connection time to carry readings, so the window is closed while the link is
    // in use.
    settle(300);

    QVERIFY(w->close());
    const qint64 ms = timedDelete(w);
    // Deleting the window may take the port's stop wait plus 1500 ms of slack. On failure the
    // message shows the measured milliseconds.
    QVERIFY2(ms < TAVSerialPort::kStopWaitMs + 1500, qPrintable(QString::number(ms)));
}

void tst_mainwindow::closeDuringTransferOfFoundInstrument()
{
    tavSimulator sim;
    QVERIFY(sim.start());
    ports.set({sim.portName()});
    appHome home; // the start-up search finds the instrument

    auto w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The search's first transfer follows the worker's job delay.
    QVERIFY(sim.waitForEvent(QStringLiteral("address"), 1, 15000));

    // Closes as soon as the simulator reports the address event, so the search's transfer has
    // begun and the window is deleted with the port busy.
    QVERIFY(w->close());
    const qint64 ms = timedDelete(w);
    QVERIFY2(ms < TAVSerialPort::kStopWaitMs + 1500, qPrintable(QString::number(ms)));
}

// Supplies main() with an application object for the widgets. The generated moc file has to be
// included below because the test class is declared in this source file.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
