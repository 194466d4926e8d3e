// The plot's view controls in the main window: the mode and time format buttons, the mode
// toggles, the step menus and their twins in the settings menu, the limit alarm menu, the clear
// menu with its question, and the export of the plot as a picture.

#include "appidentity.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "measdialogs.h"
#include "qwttav.h"
#include "tavlist.h"
#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The window's own objects, as its handlers reach them.
class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow *window) : w(window) {}
    tavList *list() const { return w->devList; }
    QwtTAV *plot() const { return w->qwt; }
    Ui_MainWindow *ui() const { return w->ui; }
    QMenu *qwtMenu() const { return w->qwtMenu; }
    QMenu *dXMenu() const { return w->dXMenu; }
    QMenu *dYMenu() const { return w->dYMenu; }
    QMenu *trackMenu() const { return w->trackMenu; }
    QMenu *clearMenu() const { return w->clearMenu; }
    QFileDialog *fileDialog() const { return w->fileDialog; }
    // Sends the table's own signal for the instrument's row instead of setting the index, so the
    // window's handler does the switch as it would for a press by the user.
    void makeMain(int index) const { emit w->ui->devTable->cellPressed(w->devRow(index), 1); }

    // Makes a list entry with device index -1, that is, without a serial device. Returns its list
    // index, or -1 when the list gives no entry; the plot index is a different number and is asked
    // for separately through getQWTIndex().
    int addOffline(uint type, ushort number) const
    {
        tavList::_tav *t = w->devList->newTav(-1, true);
        if (!t)
            return -1;
        t->options->setDevNumber(number);
        t->options->setDevType(type);
        return t->tavIndex;
    }

private:
    // Not owned: the fixture's cleanup() destroys the window, so a probe is good for one test run
    // and is made anew after newWindow().
    MainWindow *w;
};

namespace {

// Searches the direct entries of the menu, not deeper levels. The title has to match exactly;
// without a match the result is null, which callers check.
QMenu *subMenu(QMenu *menu, const QString &title)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (a->menu() && a->text() == title)
            return a->menu();
    }
    return nullptr;
}

// Text, data and check mark of each entry.
QStringList entries(QMenu *menu)
{
    // An entry with text A and data 2 becomes "A=2", or "A=2*" when checked. Separators are left
    // out, so positions here can differ from those in actions().
    QStringList e;
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (!a->isSeparator())
            e << a->text() + QLatin1Char('=') + a->data().toString() +
                     (a->isChecked() ? QStringLiteral("*") : QString());
    }
    return e;
}

// The first match wins. Data that is missing or not a number reads as 0, so a search for 0 also
// matches an entry that carries no data.
QAction *byData(QMenu *menu, int data)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (!a->isSeparator() && a->data().toInt() == data)
            return a;
    }
    return nullptr;
}

// Adds up the points of the channels of one plot entry; an entry without channels gives 0.
int points(QwtTAV *plot, int q)
{
    int n = 0;
    for (int c = 0; c < plot->getChCount(q); ++c)
        n += plot->getChMeasCount(q, uchar(c), false);
    return n;
}

} // namespace

class tst_mainwindow_plotctl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void modeButton_data();
    void modeButton();
    void timeFormatButtonCycles();
    void togglesReturnToTracking_data();
    void togglesReturnToTracking();
    void stepMenusAndTheirTwins_data();
    void stepMenusAndTheirTwins();
    void limitAlarmMenuShowsTheMode();
    void clearMenu_data();
    void clearMenu();
    void clearEntryWithoutPlotEntry();
    void pictureNameProposed_data();
    void pictureNameProposed();
    void failedPictureIsReported();

private:
    void newWindow();
    // The home is declared before the window, so that even without cleanup() the members are
    // destroyed in the right order: window first, then its home.
    std::unique_ptr<appHome> home;
    std::unique_ptr<MainWindow> w;
};

void tst_mainwindow_plotctl::initTestCase()
{
    setAppIdentity();
}

// Qt Test runs this after each test function and each data row, also after a failed one, so no
// window is carried over to the next row.
void tst_mainwindow_plotctl::cleanup()
{
    w.reset();
    home.reset();
}

// Each call builds a fresh home and window. The properties are stored before the window is
// constructed, so they hold from its first moment, and the wait lets the window really appear
// before a test uses its controls.
void tst_mainwindow_plotctl::newWindow()
{
    home = std::make_unique<appHome>();
    QVERIFY(home->setProperties({{QStringLiteral("autoconnect"), false}}));
    w = std::make_unique<MainWindow>();
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void tst_mainwindow_plotctl::modeButton_data()
{
    // The numbers are the plot's mode values, and a scale of 0 means automatic steps. The rows
    // give one rule: a channel with a fixed step that is not in mode 1 (tracking) goes to
    // tracking, and the others go to mode 0 (automatic). So mode 3 with Y step 6 gives 1, while
    // mode 1 with X step 4 gives 0.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("scaleX");
    QTest::addColumn<int>("scaleY");
    QTest::addColumn<int>("expected");
    QTest::newRow("tracking, automatic steps") << 1 << 0 << 0 << 0;
    QTest::newRow("tracking, fixed X step") << 1 << 4 << 0 << 0;
    QTest::newRow("automatic, fixed X step") << 0 << 4 << 0 << 1;
    QTest::newRow("automatic, fixed Y step") << 0 << 0 << 6 << 1;
    QTest::newRow("automatic, automatic steps") << 0 << 0 << 0 << 0;
    QTest::newRow("measure, fixed Y step") << 3 << 0 << 6 << 1;
    for (int m = 2; m <= 5; ++m)
        QTest::addRow("mode %d, automatic steps", m) << m << 0 << 0 << 0;
}

void tst_mainwindow_plotctl::modeButton()
{
    QFETCH(int, mode);
    QFETCH(int, scaleX);
    QFETCH(int, scaleY);
    QFETCH(int, expected);
    newWindow();
    mainWindowProbe p(w.get());
    QPushButton *button = p.ui()->modeBtn;
    // Without an instrument the button does nothing.
    button->click();

    const int index = p.addOffline(33, 1);
    p.makeMain(index);
    const int q = p.list()->getQWTIndex(index);
    // Channel 2 becomes the main one because the button acts on the main channel. Taking a channel
    // other than 0 lets the last check tell the two apart.
    p.plot()->setChMain(2, q);
    p.plot()->setChScaleX(uchar(scaleX), q, 2);
    p.plot()->setChScaleY(uchar(scaleY), q, 2);
    // The mode is set after the steps and read back before the click, so the result is known to
    // start from the mode of the data row.
    p.plot()->setChMode(QwtTAV::TmcMode(mode), q, 2);
    QCOMPARE(p.plot()->getChMode(q, 2), mode);
    button->click();
    QCOMPARE(p.plot()->getChMode(q, 2), expected);
    // Channel 0 was never given a mode, and the click on behalf of channel 2 must leave it in
    // tracking.
    QCOMPARE(p.plot()->getChMode(q, 0), QwtTAV::Tracking);
}

void tst_mainwindow_plotctl::timeFormatButtonCycles()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    p.makeMain(index);
    const int q = p.list()->getQWTIndex(index);
    const int ch = p.plot()->getChMain(q);
    // The list starts with the format before any click. Three clicks add three more, so four
    // values show a full round that ends where it began, in seconds.
    QList<int> seen{p.plot()->getChModeX(q, uchar(ch))};
    for (int i = 0; i < 3; ++i) {
        p.ui()->modeXBtn->click();
        seen << p.plot()->getChModeX(q, uchar(ch));
    }
    QCOMPARE(seen,
             (QList<int>{QwtTAV::Seconds, QwtTAV::Absolute, QwtTAV::Relative, QwtTAV::Seconds}));
}

void tst_mainwindow_plotctl::togglesReturnToTracking_data()
{
    // This column holds the object name by which the button is looked up in the window.
    // findChild() gives null for a name that no tool button has, so a renamed widget must be
    // renamed here too.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mode");
    QTest::newRow("zoom") << "qwtZoomBtn" << int(QwtTAV::Zoom);
    QTest::newRow("shift") << "qwtScrollBtn" << int(QwtTAV::Shift);
    QTest::newRow("measure") << "qwtMeasBtn" << int(QwtTAV::Measure);
}

void tst_mainwindow_plotctl::togglesReturnToTracking()
{
    QFETCH(QString, button);
    QFETCH(int, mode);
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    p.makeMain(index);
    // Starts from automatic, so that tracking after the second click must come from the toggle and
    // can not be the mode left from the beginning.
    p.plot()->setChMode(QwtTAV::Auto, -1, 255);
    auto *b = w->findChild<QToolButton *>(button);
    b->click();
    QVERIFY(b->isChecked());
    QCOMPARE(p.plot()->getChMode(-1, 255), mode);
    b->click();
    QVERIFY(!b->isChecked());
    QCOMPARE(p.plot()->getChMode(-1, 255), int(QwtTAV::Tracking));
}

void tst_mainwindow_plotctl::stepMenusAndTheirTwins_data()
{
    QTest::addColumn<bool>("yAxis");
    // The expected number of entries in the menu, with the automatic one in row 0 counted.
    QTest::addColumn<int>("rows");
    QTest::newRow("X") << false << 19;
    QTest::newRow("Y") << true << 30;
}

void tst_mainwindow_plotctl::stepMenusAndTheirTwins()
{
    QFETCH(bool, yAxis);
    QFETCH(int, rows);
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    p.makeMain(index);
    QMenu *button = yAxis ? p.dYMenu() : p.dXMenu();
    QMenu *twin = subMenu(p.qwtMenu(),
                          yAxis ? QStringLiteral("Масштаб по Y") : QStringLiteral("Масштаб по X"));
    QVERIFY(twin);
    // Reads the step anew at each call, so one lambda serves for the checks after either choice.
    auto step = [&] { return yAxis ? p.plot()->getChScaleY() : p.plot()->getChScaleX(); };

    // The menus bring their marks up to date when they are about to show. The signal is sent by
    // hand, which does that without opening a popup that would wait for the user.
    emit button->aboutToShow();
    emit twin->aboutToShow();
    QCOMPARE(button->actions().size(), rows);
    QCOMPARE(entries(button), entries(twin));
    QCOMPARE(button->actions().at(0)->text(), QStringLiteral("Авто"));
    QVERIFY(button->actions().at(0)->isChecked());

    // A choice in either menu sets the step; both show it on their next showing.
    for (QMenu *chosen : {button, twin}) {
        // Each menu chooses another row, 3 and then 7, so the second round can not pass on what
        // the first one left. The row number is also the step number: triggering row 3 makes the
        // step 3.
        const int row = chosen == button ? 3 : 7;
        chosen->actions().at(row)->trigger();
        QCOMPARE(step(), row);
        for (QMenu *m : {button, twin}) {
            emit m->aboutToShow();
            // Counting the marks catches an old choice that stays checked next to the new one,
            // which the check of the row alone would miss.
            int checked = 0;
            for (QAction *a : m->actions())
                checked += a->isChecked() ? 1 : 0;
            QCOMPARE(checked, 1);
            QVERIFY(m->actions().at(row)->isChecked());
        }
    }
}

void tst_mainwindow_plotctl::limitAlarmMenuShowsTheMode()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    p.makeMain(index);
    QMenu *menu = p.trackMenu();
    QCOMPARE(entries(menu).size(), 4);
    // Each mode differs from the one before it in this list, so from the second one on a trigger
    // that did nothing would be noticed.
    for (int mode : {2, 1, 3, 0}) {
        byData(menu, mode)->trigger();
        QCOMPARE(p.plot()->getModeTrack(-1), mode);
        emit menu->aboutToShow();
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                QCOMPARE(a->isChecked(), a->data().toInt() == mode);
        }
    }
}

void tst_mainwindow_plotctl::clearMenu_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    // Two targets times three answers make six rows, and only Yes clears. Escape is given as
    // Cancel, which is not among the buttons that the box offers.
    for (bool all : {false, true}) {
        const char *target = all ? "all" : "one";
        QTest::addRow("%s, Yes", target) << all << int(QMessageBox::Yes) << true;
        QTest::addRow("%s, No", target) << all << int(QMessageBox::No) << false;
        QTest::addRow("%s, Escape", target) << all << int(QMessageBox::Cancel) << false;
    }
}

void tst_mainwindow_plotctl::clearMenu()
{
    QFETCH(bool, all);
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    newWindow();
    mainWindowProbe p(w.get());
    const int a = p.addOffline(33, 1);
    const int b = p.addOffline(34, 2);
    const int qa = p.list()->getQWTIndex(a);
    const int qb = p.list()->getQWTIndex(b);
    // The plot entries start a day back, so a start time renewed by clearing is easily told from
    // the prepared one.
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    for (int q : {qa, qb}) {
        p.plot()->prepareMeas(q, past);
        // The channel is i % 3, so the five points fall on channels 0, 1, 2, 0, 1: two, two and
        // one, which points() adds up to 5.
        for (int i = 0; i < 5; ++i)
            QVERIFY(p.plot()->addPoint(20.0 + i, double(i), QStringLiteral("°С"), q, uchar(i % 3)));
    }
    QMenu *menu = p.clearMenu();
    emit menu->aboutToShow();
    // The data of an entry is the plot index it clears, and -1 stands for all instruments.
    QCOMPARE(entries(menu), (QStringList{"Все приборы=-1", "ТАВ 8.К6 № 0001=" + QString::number(qa),
                                         "ТАВ 8.К6Д № 0002=" + QString::number(qb)}));

    boxAnswer box{QMessageBox::StandardButton(answer)};
    // Taken after the entries were prepared and before the trigger: a start time at or after this
    // moment can only come from the clearing.
    const QDateTime before = QDateTime::currentDateTime();
    (all ? menu->actions().at(0) : byData(menu, qb))->trigger();
    QVERIFY(box.answered);
    QCOMPARE(box.text, QStringLiteral("Очистить график?"));
    QCOMPARE(box.title, w->windowTitle());
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);

    // The single entry chosen is the one of b, so a loses its points only with "all" and Yes. With
    // "one" and Yes, a keeps 5 points and b has 0.
    const bool aCleared = cleared && all;
    QCOMPARE(points(p.plot(), qa), aCleared ? 0 : 5);
    QCOMPARE(points(p.plot(), qb), cleared ? 0 : 5);
    QCOMPARE(p.plot()->getStartDateTime(qa) >= before, aCleared);
    QCOMPARE(p.plot()->getStartDateTime(qb) >= before, cleared);
}

// An instrument without a plot entry has -1 as its data, the same value that means all instruments
// in the first entry. If its entry could act, it would clear the others, which is why it has to be
// disabled.
void tst_mainwindow_plotctl::clearEntryWithoutPlotEntry()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int a = p.addOffline(33, 1);
    const int b = p.addOffline(33, 2);
    const int qa = p.list()->getQWTIndex(a);
    tavList::_tav *tb = p.list()->getTavByIndex(b);
    // The plot entry is removed while its index is still known; the list entry forgets the index
    // afterwards.
    p.plot()->rmDev(tb->qwtIndex);
    tb->qwtIndex = -1;
    QVERIFY(p.plot()->addPoint(1.0, 0.5, QStringLiteral("Ω"), qa, 0));
    QMenu *menu = p.clearMenu();
    emit menu->aboutToShow();
    // Taken by position, since b was added last. A search by the data -1 would find the entry for
    // all instruments first.
    QAction *entry = menu->actions().last();
    QCOMPARE(entry->text(), QStringLiteral("ТАВ 8.К6 № 0002"));
    QCOMPARE(entry->data().toInt(), -1);
    QVERIFY(!entry->isEnabled());
    // Even when triggered: no question, and the other instrument keeps its points.
    boxAnswer box{QMessageBox::Yes};
    entry->trigger();
    // Gives a question that is opened from the event loop time to appear before its absence is
    // checked.
    QTest::qWait(100);
    QVERIFY(!box.answered);
    QCOMPARE(points(p.plot(), qa), 1);
}

void tst_mainwindow_plotctl::pictureNameProposed_data()
{
    QTest::addColumn<QString>("before"); // "" none, "csv" a table, "png" an earlier picture
    QTest::addColumn<bool>("proposed");
    // The rule behind the rows: a name is proposed unless the dialog already holds a picture,
    // whose name is then kept. The suffix is compared without regard to case.
    QTest::newRow("first use") << "" << true;
    QTest::newRow("after a table") << "csv" << true;
    QTest::newRow("after a picture") << "png" << false;
    QTest::newRow("after a picture, upper case") << "PNG" << false;
}

void tst_mainwindow_plotctl::pictureNameProposed()
{
    QFETCH(QString, before);
    QFETCH(bool, proposed);
    QTemporaryDir out;
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 7);
    p.makeMain(index);
    QFileDialog *dialog = p.fileDialog();
    dialog->setDirectory(out.path());
    const QString earlier = out.filePath(QStringLiteral("earlier.") + before);
    // The earlier file really exists, though empty, when it is selected. In the first row there is
    // none and the dialog is left as the window made it.
    if (!before.isEmpty()) {
        QFile f(earlier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        dialog->selectFile(earlier);
    }
    const QString name = proposedMeasFileName(p.list()->getTavByIndex(index)->options);
    // The number 7 is padded to four digits and the dot of the type name is replaced by an
    // underscore, as it stands in a file name.
    QVERIFY(name.startsWith(QStringLiteral("ТАВ 8_К6_N0007_")));

    QString offered;
    // Queued before the click, because the click does not return while the modal dialog is open;
    // the timer then fires inside the dialog's own event loop. Without a file dialog on top,
    // offered stays empty and the checks below fail.
    QTimer::singleShot(0, w.get(), [&] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        offered = QFileInfo(d->selectedFiles().value(0)).fileName();
        // Leaves the dialog without saving, so the test ends with the name alone.
        d->reject();
    });
    p.ui()->toolButton->click();
    // The dialog may or may not add the suffix to the name it reports, so both forms are accepted.
    if (proposed)
        QVERIFY2(offered == name || offered == name + QStringLiteral(".png"), qPrintable(offered));
    else
        QVERIFY2(offered.compare(QStringLiteral("earlier.png"), Qt::CaseInsensitive) == 0,
                 qPrintable(offered));
}

void tst_mainwindow_plotctl::failedPictureIsReported()
{
    newWindow();
    mainWindowProbe p(w.get());
    // A file system that takes no new files.
    const QString target = QStringLiteral("/proc/tav8_plot.png");
    QTimer::singleShot(0, w.get(), [&] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        // The path is selected and then confirmed. The cast is needed because accept() is
        // protected in QFileDialog but public in QDialog.
        d->selectFile(target);
        static_cast<QDialog *>(d)->accept();
    });
    boxAnswer box{QMessageBox::Ok};
    p.ui()->toolButton->click();
    // Waits for the report instead of checking once, so it may also come after the click has
    // returned.
    QTRY_VERIFY(box.answered);
    QVERIFY2(box.text.contains(target), qPrintable(box.text));
    QVERIFY(!QFile::exists(target));
}

QTEST_MAIN(tst_mainwindow_plotctl)
#include "tst_mainwindow_plotctl.moc"
