// The main window's commands: presses and hovers in both tables, the difference channel menu,
// the manual connection menu over the test port catalogue, and the instrument popup menu that
// the instrument table opens.

#include "appidentity.h"
#include "confchmenu.h"
#include "confmenu.h"
#include "devconfui.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "qlabelclick.h"
#include "qwttav.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsql.h"
#include "testserialports.h"
#include "ui_mainwindow.h"

#include <QColorDialog>
#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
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
    tavSql *sql() const { return w->sql; }
    TAVSerialPort *port() const { return w->port; }
    int mainIndex() const { return w->mainIndex; }
    QTableWidget *devTable() const { return w->ui->devTable; }
    QTableWidget *chTable() const { return w->ui->chTable; }
    QMenu *diffMenu() const { return w->diffMenu; }
    QMenu *addDevMenu() const { return w->addDevMenu; }
    confMenu *devMenu() const { return w->devMenu; }
    QString proposedFileName() const { return w->proposedFileName(); }
    void showProgress(int devIndex, int progress, int maxProgress) const
    {
        w->showProgress(devIndex, progress, maxProgress, 0);
    }

    // An entry without a connection, as "без подключния" makes it, of the given type.
    int addOffline(uint type = 0, ushort number = 0) const
    {
        tavList::_tav *t = w->devList->newTav(-1, true);
        if (!t)
            return -1;
        if (number)
            t->options->setDevNumber(number);
        if (type)
            t->options->setDevType(type);
        return t->tavIndex;
    }

private:
    MainWindow *w;
};

namespace {

QString lastText(QTableWidget *t, int row)
{
    QTableWidgetItem *item = t->item(row, t->columnCount() - 1);
    return item ? item->text() : QStringLiteral("<none>");
}

// A press of one mouse button on a table cell, through the window, so that the application
// knows which buttons are held.
QPoint cellPoint(QTableWidget *table, int row, int col)
{
    const QRect cell(table->columnViewportPosition(col), table->rowViewportPosition(row),
                     table->columnWidth(col), table->rowHeight(row));
    return table->viewport()->mapTo(table->window(), cell.center());
}

bool onViewport(QTableWidget *table, const QPoint &at)
{
    QWidget *hit = table->window()->childAt(at);
    return hit && (hit == table->viewport() || table->viewport()->isAncestorOf(hit));
}

void pressCell(QTableWidget *table, int row, int col, Qt::MouseButton button)
{
    // The rows were just added: the window's layout must stand before a point is aimed at them.
    QTRY_VERIFY(onViewport(table, cellPoint(table, row, col)));
    const QPoint at = cellPoint(table, row, col);
    QWindow *window = table->window()->windowHandle();
    QTest::mousePress(window, button, Qt::NoModifier, at);
    QTest::mouseRelease(window, button, Qt::NoModifier, at);
}

QStringList texts(QMenu *menu)
{
    QStringList t;
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions)
        t << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return t;
}

QMenu *subMenu(QMenu *menu, const QString &title)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *a : actions) {
        if (a->menu() && a->text() == title)
            return a->menu();
    }
    return nullptr;
}

} // namespace

class tst_mainwindow_commands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void headerRowChangesOnlyTheCursor_data();
    void headerRowChangesOnlyTheCursor();
    void hoverMarksRowAndCursor_data();
    void hoverMarksRowAndCursor();
    void hoverHidesTheProgressBar();
    void channelTablePresses();
    void colourSwatchButtons();
    void diffMenuLeavesOutTheEditedChannel();
    void instrumentTablePresses();
    void rowWithoutPlotEntryIsNotShown();
    void settingsColumnOpensTheInstrumentMenu();
    void addDevMenuListsFreePorts();
    void addDevMenuOnFullListClosesThePort();
    void proposedFileNames_data();
    void proposedFileNames();

private:
    void newWindow();
    testSerialPorts ports;
    std::unique_ptr<appHome> home;
    std::unique_ptr<MainWindow> w;
};

void tst_mainwindow_commands::initTestCase()
{
    setAppIdentity();
}

void tst_mainwindow_commands::cleanup()
{
    w.reset();
    home.reset();
    ports.clear();
}

void tst_mainwindow_commands::newWindow()
{
    home = std::make_unique<appHome>();
    QVERIFY(home->setProperties({{QStringLiteral("autoconnect"), false}}));
    w = std::make_unique<MainWindow>();
    w->resize(1200, 800);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void tst_mainwindow_commands::headerRowChangesOnlyTheCursor_data()
{
    QTest::addColumn<bool>("devTable");
    QTest::addColumn<bool>("press");
    QTest::addColumn<int>("column");
    for (bool dev : {false, true}) {
        for (bool press : {false, true}) {
            for (int col : {0, 1, 5, 6}) {
                QTest::addRow("%s %s column %d", dev ? "devTable" : "chTable",
                              press ? "press" : "hover", col)
                    << dev << press << col;
            }
        }
    }
}

void tst_mainwindow_commands::headerRowChangesOnlyTheCursor()
{
    QFETCH(bool, devTable);
    QFETCH(bool, press);
    QFETCH(int, column);
    newWindow();
    mainWindowProbe p(w.get());
    p.addOffline(33, 1);
    const int second = p.addOffline(33, 2);
    const int q = p.list()->getQWTIndex(second);
    const int first = p.mainIndex();
    const int mainCh = p.plot()->getChMain(-1);
    QTableWidget *table = devTable ? p.devTable() : p.chTable();
    table->setCursor(Qt::PointingHandCursor);
    const QString marks = lastText(table, 1) + lastText(table, 2);

    if (press)
        emit table->cellPressed(0, column);
    else
        emit table->cellEntered(0, column);

    QCOMPARE(p.mainIndex(), first);
    QCOMPARE(p.plot()->getChMain(-1), mainCh);
    QVERIFY(p.plot()->getChShow(q, 0));
    QVERIFY(!p.devMenu()->isVisible());
    QVERIFY(!p.diffMenu()->isVisible());
    if (press) {
        QCOMPARE(table->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(lastText(table, 1) + lastText(table, 2), marks);
    } else {
        QCOMPARE(table->cursor().shape(), Qt::ArrowCursor);
    }
}

void tst_mainwindow_commands::hoverMarksRowAndCursor_data()
{
    QTest::addColumn<bool>("devTable");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("hand");
    for (int col = 0; col < 7; ++col)
        QTest::addRow("chTable column %d", col) << false << col << (col == 0 || col >= 5);
    for (int col = 0; col < 7; ++col)
        QTest::addRow("devTable column %d", col) << true << col << (col == 6);
}

void tst_mainwindow_commands::hoverMarksRowAndCursor()
{
    QFETCH(bool, devTable);
    QFETCH(int, column);
    QFETCH(bool, hand);
    newWindow();
    mainWindowProbe p(w.get());
    p.addOffline(33, 1);
    p.addOffline(33, 2);
    emit p.devTable()->cellPressed(1, 1);
    p.plot()->setChMain(2, -1);
    QTableWidget *table = devTable ? p.devTable() : p.chTable();
    // Row 1 is the main one in both tables (the main instrument, resp. channel 2 is row 3).
    const int mainRow = devTable ? 1 : 3;
    emit table->cellEntered(2, column);
    QCOMPARE(table->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QCOMPARE(lastText(table, 2), QStringLiteral("☰"));
    // The next hover moves the sign and leaves the main row's mark.
    emit table->cellEntered(mainRow == 1 ? 2 : 1, column);
    QCOMPARE(lastText(table, mainRow), QStringLiteral("<"));
    emit table->cellEntered(mainRow, column);
    QCOMPARE(lastText(table, mainRow), QStringLiteral("☰"));
    emit table->cellEntered(mainRow == 1 ? 2 : 1, column);
    QCOMPARE(lastText(table, mainRow), QStringLiteral("<"));
}

void tst_mainwindow_commands::hoverHidesTheProgressBar()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    tavList::_tav *t = p.list()->getTavByIndex(index);
    t->devIndex = 8; // as if connected; no worker is started
    p.showProgress(8, 3, 10);
    auto *bar = qobject_cast<QProgressBar *>(p.devTable()->cellWidget(1, 6));
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    emit p.devTable()->cellEntered(1, 2);
    QVERIFY(bar->isHidden());
    QCOMPARE(lastText(p.devTable(), 1), QStringLiteral("☰"));
    t->devIndex = -1;
}

void tst_mainwindow_commands::channelTablePresses()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    const int q = p.list()->getQWTIndex(index);
    QTableWidget *table = p.chTable();

    // Columns 1 to 4 make the channel the main one.
    for (int col = 1; col <= 4; ++col) {
        emit table->cellPressed(col + 1, col);
        QCOMPARE(p.plot()->getChMain(q), col);
    }
    // Column 5 pops up the difference menu for that channel of the main instrument.
    emit table->cellPressed(4, 5);
    QTRY_VERIFY(p.diffMenu()->isVisible());
    QCOMPARE(p.diffMenu()->property("ch").toInt(), 3);
    QCOMPARE(p.diffMenu()->property("index").toInt(), q);
    p.diffMenu()->hide();
    // The settings column opens the channel menu for that channel of the main instrument.
    emit table->cellPressed(2, 6);
    QCOMPARE(p.plot()->getChMain(q), 4);
    auto *menu = w->findChild<confChMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->boundIndex(), index);
    QCOMPARE(int(menu->boundChannel()), 1);
    menu->hide();
}

void tst_mainwindow_commands::colourSwatchButtons()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int index = p.addOffline(33, 1);
    const int q = p.list()->getQWTIndex(index);
    QTableWidget *table = p.chTable();

    // Left button: the channel's visibility in the plot flips.
    QSignalSpy pressed(table, &QTableWidget::cellPressed);
    pressCell(table, 2, 0, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QVERIFY(!p.plot()->getChShow(q, 1));
    // Right button on a hidden channel: neither a colour dialog nor a toggle.
    bool dialog = false;
    QTimer::singleShot(0, w.get(), [&] {
        if (auto *d = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            dialog = true;
            d->reject();
        }
    });
    pressCell(table, 2, 0, Qt::RightButton);
    QTest::qWait(50);
    QVERIFY(!dialog);
    QVERIFY(!p.plot()->getChShow(q, 1));

    // Right button on a shown channel: the colour dialog; a chosen colour is applied, a
    // cancelled dialog changes nothing.
    const QColor before = p.plot()->getChColor(q, 2);
    for (bool accept : {false, true}) {
        dialog = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, w.get(), [&] {
            auto *d = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            poll.stop();
            dialog = true;
            if (accept) {
                d->setCurrentColor(QColor(1, 2, 3));
                d->accept();
            } else {
                d->reject();
            }
        });
        poll.start(20);
        pressCell(table, 3, 0, Qt::RightButton);
        QTRY_VERIFY(dialog);
        QCOMPARE(p.plot()->getChColor(q, 2), accept ? QColor(1, 2, 3) : before);
        QVERIFY(p.plot()->getChShow(q, 2));
    }
}

void tst_mainwindow_commands::diffMenuLeavesOutTheEditedChannel()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int a = p.addOffline(33, 1);
    const int b = p.addOffline(0, 0);
    const int qa = p.list()->getQWTIndex(a);
    const int qb = p.list()->getQWTIndex(b);
    // The offline entry without a type has a single channel in the plot.
    p.plot()->setChCount(1, qb);
    QMenu *menu = p.diffMenu();
    const QString titleA = QStringLiteral("ТАВ 8.К6 № 0001");
    const QString titleB = QStringLiteral("-- № --");

    // Channel 2 of the main instrument.
    menu->setProperty("ch", 2);
    menu->setProperty("index", qa);
    emit menu->aboutToShow();
    QCOMPARE(texts(menu), (QStringList{"Выкл.", "|", titleA, titleB}));
    QVERIFY(menu->actions().at(0)->isChecked());
    QStringList channelsA = texts(subMenu(menu, titleA));
    QCOMPARE(channelsA.size(), 7);
    QVERIFY(!channelsA.contains(QStringLiteral("Канал № 3")));
    QCOMPARE(texts(subMenu(menu, titleB)), QStringList{"Канал № 1"});

    // Choosing channel 1 of the other instrument links it; the menu then shows it checked.
    QAction *pick = subMenu(menu, titleB)->actions().at(0);
    emit menu->triggered(pick);
    uchar refCh = 255;
    int refIndex = -1;
    p.plot()->getChDiff(&refCh, &refIndex, qa, 2);
    QCOMPARE(int(refCh), 0);
    QCOMPARE(refIndex, qb);
    emit menu->aboutToShow();
    QVERIFY(!menu->actions().at(0)->isChecked());
    QVERIFY(menu->actions().at(3)->isChecked());
    QVERIFY(subMenu(menu, titleB)->actions().at(0)->isChecked());

    // "Выкл." removes the link.
    emit menu->triggered(menu->actions().at(0));
    refCh = 255;
    refIndex = -1;
    p.plot()->getChDiff(&refCh, &refIndex, qa, 2);
    QCOMPARE(refIndex, -1);
    emit menu->aboutToShow();
    QVERIFY(menu->actions().at(0)->isChecked());

    // The only plot channel of an instrument, edited: its submenu stays empty.
    menu->setProperty("ch", 0);
    menu->setProperty("index", qb);
    emit menu->aboutToShow();
    QVERIFY(subMenu(menu, titleB));
    QVERIFY(texts(subMenu(menu, titleB)).isEmpty());
    QCOMPARE(texts(subMenu(menu, titleA)).size(), 8);
}

void tst_mainwindow_commands::instrumentTablePresses()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int a = p.addOffline(33, 1);
    const int b = p.addOffline(33, 2);
    const int c = p.addOffline(33, 3);
    // b was never found in the database; c has its row.
    p.list()->getTavByIndex(a)->dbId = -1;
    p.list()->getTavByIndex(b)->dbId = -1;
    p.list()->getTavByIndex(c)->dbId = 41;
    const QString key = QStringLiteral("main_device_id");
    emit p.devTable()->cellPressed(1, 1);
    QCOMPARE(p.mainIndex(), a);
    QVERIFY(p.sql()->setAppProperty(key, QVariant()));

    // Column 0 is the row's check box: never the main instrument.
    emit p.devTable()->cellPressed(2, 0);
    QCOMPARE(p.mainIndex(), a);
    // Columns 1 to 5: main, and stored only with a database id.
    for (int col = 1; col <= 5; ++col) {
        emit p.devTable()->cellPressed(2, col);
        QCOMPARE(p.mainIndex(), b);
        QCOMPARE(p.plot()->getMainDev(), p.list()->getQWTIndex(b));
        QVERIFY(!p.sql()->getAppProperty(key).isValid());
        emit p.devTable()->cellPressed(1, col);
        QCOMPARE(p.mainIndex(), a);
    }
    emit p.devTable()->cellPressed(3, 4);
    QCOMPARE(p.mainIndex(), c);
    QCOMPARE(p.sql()->getAppProperty(key).toInt(), 41);
    // A row past the list does nothing.
    emit p.devTable()->cellPressed(9, 2);
    QCOMPARE(p.mainIndex(), c);
}

void tst_mainwindow_commands::rowWithoutPlotEntryIsNotShown()
{
    newWindow();
    mainWindowProbe p(w.get());
    const int a = p.addOffline(33, 1);
    const int b = p.addOffline(33, 2);
    const int qa = p.list()->getQWTIndex(a);
    // As when the plot was full when the entry came.
    tavList::_tav *tb = p.list()->getTavByIndex(b);
    emit p.devTable()->cellPressed(1, 1);
    p.plot()->rmDev(tb->qwtIndex);
    tb->qwtIndex = -1;
    QCOMPARE(p.mainIndex(), a);
    QVERIFY(p.plot()->getDev(qa)->show);

    emit p.devTable()->cellPressed(2, 1);
    QCOMPARE(p.mainIndex(), a);
    QCOMPARE(p.plot()->getMainDev(), qa);
    QVERIFY(p.plot()->getDev(qa)->show);
}

void tst_mainwindow_commands::settingsColumnOpensTheInstrumentMenu()
{
    newWindow();
    mainWindowProbe p(w.get());
    p.addOffline(33, 1);
    const int b = p.addOffline(0x0960AA0F, 77);
    emit p.devTable()->cellPressed(1, 1);
    const int a = p.mainIndex();
    QVERIFY(a != b);
    confMenu *menu = p.devMenu();
    QVERIFY(menu);
    QCOMPARE(menu->parentWidget(), w.get());
    QVERIFY(!menu->isVisible());

    emit p.devTable()->cellPressed(2, 6);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->tavIndex, b);
    QCOMPARE(menu->entry, p.list()->getTavByIndex(b));
    QCOMPARE(menu->findChild<QLabelClick *>(QStringLiteral("titleLabel"))->text(),
             QStringLiteral("ТАВ 8.К6Д2 rev.4 № 0077"));
    // The main instrument is not changed by opening its menu.
    QCOMPARE(p.mainIndex(), a);
    // The list's change signal refreshes the open menu.
    auto *time = menu->findChild<QComboBox *>(QStringLiteral("measTimeCB"));
    p.list()->getTavByIndex(b)->options->setDevMeasTime(5);
    QCOMPARE(time->currentIndex(), 5);
    menu->hide();
    QVERIFY(!menu->entry);

    // "Все настройки" opens the configuration dialog on the menu's instrument.
    emit p.devTable()->cellPressed(2, 6);
    QTRY_VERIFY(menu->isVisible());
    auto *dialog = w->findChild<devConfUI *>();
    QVERIFY(dialog && !dialog->isVisible());
    menu->findChild<QToolButton *>(QStringLiteral("setupBtn"))->click();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->windowTitle().contains(QStringLiteral("№ 0077")));
    dialog->reject();
    QTRY_VERIFY(!dialog->isVisible());
}

void tst_mainwindow_commands::addDevMenuListsFreePorts()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--stream-ms"), QStringLiteral("0")}));
    ports.add(QStringLiteral("/nonexistent/tty-busy"), true);
    ports.addNull(QStringLiteral("/nonexistent/tty-null"));
    ports.add(sim);
    ports.add(QStringLiteral("/nonexistent/tty-soon-busy"));
    newWindow();
    mainWindowProbe p(w.get());
    QMenu *menu = p.addDevMenu();

    emit menu->aboutToShow();
    QCOMPARE(texts(menu),
             (QStringList{"без подключния", "|", sim.portName(), "/nonexistent/tty-soon-busy"}));
    // Shown again: rebuilt, not added to.
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 4);

    // A port that went away between showing and choosing gives an entry without a connection.
    ports.setBusy(QStringLiteral("/nonexistent/tty-soon-busy"), true);
    menu->actions().at(3)->trigger();
    QCOMPARE(p.list()->count(), 1);
    QCOMPARE(p.list()->getTavByIndex(p.list()->keys().last())->devIndex, -1);

    // The free port: opened and listed with its device.
    menu->actions().at(2)->trigger();
    QCOMPARE(p.list()->count(), 2);
    const tavList::_tav *t = p.list()->getTavByIndex(p.list()->keys().last());
    QVERIFY(t->devIndex >= 0);
    QCOMPARE(p.port()->getPortName(t->devIndex), sim.portName());
    QVERIFY(sim.waitForEvent(QStringLiteral("open"), 1, 5000));

    // "без подключния".
    menu->actions().at(0)->trigger();
    QCOMPARE(p.list()->count(), 3);
    QCOMPARE(p.list()->getTavByIndex(p.list()->keys().last())->devIndex, -1);
}

void tst_mainwindow_commands::addDevMenuOnFullListClosesThePort()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--stream-ms"), QStringLiteral("0")}));
    ports.add(sim);
    newWindow();
    mainWindowProbe p(w.get());
    w->setUpdatesEnabled(false);
    while (p.list()->count() < tavList::kMaxNewEntries)
        QVERIFY(p.list()->newTav(-1, true));
    w->setUpdatesEnabled(true);

    QMenu *menu = p.addDevMenu();
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().at(2)->text(), sim.portName());
    menu->actions().at(2)->trigger();
    QCOMPARE(p.list()->count(), tavList::kMaxNewEntries);
    // Nothing holds the port: the link has no device and the port opens again.
    QVERIFY(p.port()->devThreads.isEmpty());
    const int again = p.port()->addDev(sim.portName());
    QVERIFY(again >= 0);
    p.port()->rmDev(again);
}

void tst_mainwindow_commands::proposedFileNames_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("stem");
    QTest::newRow("type 33") << 33u << 7 << "ТАВ 8_К6_N0007_";
    QTest::newRow("rev.4") << 0x0960AA0Fu << 1234 << "ТАВ 8_К6Д2 rev_4_N1234_";
    QTest::newRow("no type, no number") << 0u << 0 << "--_N--_";
}

void tst_mainwindow_commands::proposedFileNames()
{
    QFETCH(uint, type);
    QFETCH(int, number);
    QFETCH(QString, stem);
    newWindow();
    mainWindowProbe p(w.get());
    // Without a main instrument nothing is proposed.
    QCOMPARE(p.proposedFileName(), QString());
    const int index = p.addOffline(type, ushort(number));
    emit p.devTable()->cellPressed(1, 1);
    QCOMPARE(p.mainIndex(), index);
    const QString format = QStringLiteral("dd-MM-yyyy");
    const QString dayBefore = QDate::currentDate().toString(format);
    const QString name = p.proposedFileName();
    const QString dayAfter = QDate::currentDate().toString(format);
    // Asked around midnight, the date may move on in between.
    QVERIFY2(name == stem + dayBefore || name == stem + dayAfter, qPrintable(name));
    QVERIFY(!name.contains(QLatin1Char('.')));
}

QTEST_MAIN(tst_mainwindow_commands)
#include "tst_mainwindow_commands.moc"
