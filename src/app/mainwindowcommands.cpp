// The window's commands: presses and hovers in the two tables, the difference channel menu, the
// search and manual connection, the application settings menu and the buttons of the left panel.

#include "mainwindow.h"
#include "mainwindow_p.h"

#include "confchmenu.h"
#include "ui_mainwindow.h"

#include "appconf.h"
#include "confmenu.h"
#include "findtav.h"
#include "measdialogs.h"
#include "qwttav.h"
#include "recmeas.h"
#include "savemeas.h"
#include "tavlist.h"
#include "tavpropkeys.h"
#include "tavserialport.h"
#include "tavserialportcatalogue.h"
#include "tavsql.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QWidgetAction>

namespace {

// Qt resource path, which resolves inside the program itself, not on disk.
const char kAboutIcon[] = ":/resource/images/about-32.png";

// Dynamic properties of the difference menu and its entries.
const char kChProperty[] = "ch";
// Holds the plot index, not the list index. On the menu, "ch" and "index" name the channel being
// set; on an entry they name the reference channel it offers.
const char kIndexProperty[] = "index";

// The row under the pointer shows the menu sign, and the main row shows the main sign while the
// pointer is elsewhere. The two cellEntered slots swap them.
const QString kMenuSign = QStringLiteral("☰");
const QString kMainSign = QStringLiteral("<");

// A cell without an item is skipped, so callers may run over every row without checking how far
// the table has been filled.
void setLastColumnText(QTableWidget *table, int row, const QString &text)
{
    if (QTableWidgetItem *item = table->item(row, table->columnCount() - 1))
        item->setText(text);
}

QString devTitle(const optionsTAV8 *o)
{
    return o->getDevTypeStr(true) + QStringLiteral(" № ") + o->getDevNumberStr();
}

} // namespace

// Gives the top right corner of the cell in screen coordinates. The column and row positions
// already include scrolling and are relative to the viewport, so the viewport and not the table
// must map them. A column at x = 120 that is 40 wide opens its menu at x = 160 of the viewport.
QPoint MainWindow::popupPosition(QTableWidget *table, int row, int column) const
{
    const QPoint corner(table->columnViewportPosition(column) + table->columnWidth(column),
                        table->rowViewportPosition(row));
    return table->viewport()->mapToGlobal(corner);
}

// Empty when no list entry stands behind mainIndex, for instance after the last instrument has
// left and mainIndex is -1.
QString MainWindow::proposedFileName() const
{
    const tavList::_tav *t = devList->getTavByIndex(mainIndex);
    return t ? proposedMeasFileName(t->options) : QString();
}

void MainWindow::on_chTable_cellPressed(int row, int column)
{
    // Row 0 is the heading, so table row 3 stands for channel 2, counted from zero.
    if (row == 0)
        return;
    const uchar ch = uchar(row - 1);
    // The list and the plot number their instruments separately. Everything below needs the plot
    // index, and a negative one would be taken by the plot as its main instrument.
    const int q = devList->getQWTIndex(mainIndex);
    if (q < 0)
        return;
    QTableWidget *table = ui->chTable;
    switch (column) {
    case 0: {
        // The cellPressed signal does not carry the button, so the current state is asked for. The
        // comparisons are exact: with two buttons held at once neither branch runs.
        const Qt::MouseButtons buttons = QApplication::mouseButtons();
        // The right button changes the colour of a shown curve only; the left button shows or
        // hides the curve.
        if (buttons == Qt::RightButton && qwt->getChShow(q, ch)) {
            const QColor colour = QColorDialog::getColor(qwt->getChColor(q, ch));
            // A cancelled colour dialog returns an invalid colour, and the old one stays.
            if (colour.isValid())
                qwt->setChColor(colour, q, ch);
        } else if (buttons == Qt::LeftButton) {
            qwt->setChShow(!qwt->getChShow(q, ch), q, ch);
        }
        break;
    }
    case 1:
    case 2:
    case 3:
    case 4:
        qwt->setChMain(ch, -1);
        break;
    case 5:
        // Both properties must be set before popup(), because opening the menu runs fillDiffMenu,
        // which reads them. popup() returns at once, and the triggered handler reads them again
        // when an entry is chosen later.
        diffMenu->setProperty(kChProperty, ch);
        diffMenu->setProperty(kIndexProperty, q);
        diffMenu->popup(popupPosition(table, row, column));
        break;
    default:
        chMenu->show(mainIndex, popupPosition(table, row, column), ch);
        break;
    }
    updUI();
}

// The menu knows neither the plot nor the state of a file read, so it asks for both through
// callbacks that take a list index.
void MainWindow::buildDevMenu()
{
    devMenu = new confMenu(this, devList);
    connect(devMenu, &confMenu::neadShowSetup, this, &MainWindow::showSetup);
    devMenu->setReadingBack([this](int index) { return isReadingBack(index); });
    // True as soon as one channel holds a point. An instrument without a plot entry counts as
    // having none.
    devMenu->setHasPoints([this](int index) {
        const int q = devList->getQWTIndex(index);
        if (q < 0)
            return false;
        for (int c = 0; c < qwt->getChCount(q); ++c) {
            if (qwt->getChMeasCount(q, uchar(c), false) > 0)
                return true;
        }
        return false;
    });
}

void MainWindow::on_devTable_cellPressed(int row, int column)
{
    if (row == 0)
        return;
    // Table rows follow the order of the keys, one below the heading: row 1 is keys[0]. Keys need
    // not be consecutive, so the row itself is no list index.
    const QList<int> keys = devList->keys();
    if (row - 1 >= keys.size())
        return;
    const int index = keys.at(row - 1);
    // Opening an instrument's menu leaves the main instrument as it is.
    if (column == ui->devTable->columnCount() - 1) {
        devMenu->open(index, popupPosition(ui->devTable, row, column));
        return;
    }
    // An instrument without a plot entry cannot be shown: plot index -1 would name the plot's
    // main instrument, whichever that is.
    if (column >= 1 && column <= 5 && devList->getQWTIndex(index) >= 0) {
        // mainIndex holds the list index and the plot keeps its own index of the same instrument.
        // Both must change together, since calls with -1 act on the plot's idea of the main one.
        mainIndex = index;
        qwt->setDevMain(devList->getQWTIndex(mainIndex));
        // An instrument without a database id of at least 1 becomes main for now, but the stored
        // choice stays with the earlier one.
        const int dbId = devList->getDBIndex(mainIndex);
        if (dbId >= 1)
            sql->setAppProperty(QLatin1String(tavKeys::kMainDeviceId), dbId);
        updUI();
    }
    // Column 0 is the row's own check box.
}

// Rewrites the last column of all rows on each move to a new cell, which also removes the menu
// sign from the row just left. The hovered row is written last, so the menu sign wins over the
// main sign when both fall on one row.
void MainWindow::on_chTable_cellEntered(int row, int column)
{
    QTableWidget *table = ui->chTable;
    const int mainCh = qwt->getChMain(-1);
    for (int r = 1; r < table->rowCount(); ++r)
        setLastColumnText(table, r, r - 1 == mainCh ? kMainSign : QString());
    if (row == 0) {
        table->setCursor(Qt::ArrowCursor);
        return;
    }
    setLastColumnText(table, row, kMenuSign);
    // Columns 0, 5 and the last get the hand. Columns 1 to 4 also react to a press, by choosing
    // the main channel, but keep the arrow.
    const bool active = column == 0 || column == 5 || column == table->columnCount() - 1;
    table->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MainWindow::on_devTable_cellEntered(int row, int column)
{
    QTableWidget *table = ui->devTable;
    const QList<int> keys = devList->keys();
    for (int r = 1; r < table->rowCount(); ++r) {
        // The table may have more rows than the list has keys, so the bound is tested before
        // keys.at().
        const bool isMain = r - 1 < keys.size() && keys.at(r - 1) == mainIndex;
        setLastColumnText(table, r, isMain ? kMainSign : QString());
    }
    if (row == 0) {
        table->setCursor(Qt::ArrowCursor);
        return;
    }
    const int last = table->columnCount() - 1;
    // A cell widget lies over the item's text, so a progress bar would cover the menu sign.
    if (auto *bar = qobject_cast<QProgressBar *>(table->cellWidget(row, last)))
        bar->hide();
    setLastColumnText(table, row, kMenuSign);
    table->setCursor(column == last ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Built once and refilled at each opening. QMenu::triggered also reports the actions of submenus,
// so this one handler serves both the off entry and every channel entry.
void MainWindow::buildDiffMenu()
{
    diffMenu = new QMenu(this);
    diffMenu->setProperty(kChProperty, kNoChannel);
    diffMenu->setProperty(kIndexProperty, -1);
    connect(diffMenu, &QMenu::aboutToShow, this, &MainWindow::fillDiffMenu);
    connect(diffMenu, &QMenu::triggered, this, [this](QAction *action) {
        // The first two arguments are the reference taken from the entry, the last two the channel
        // being set, taken from the menu.
        qwt->setChDiff(uchar(action->property(kChProperty).toUInt()),
                       action->property(kIndexProperty).toInt(),
                       diffMenu->property(kIndexProperty).toInt(),
                       uchar(diffMenu->property(kChProperty).toUInt()));
        updUI();
    });
}

void MainWindow::fillDiffMenu()
{
    // Submenus are children of the menu; clear() alone would keep them.
    const QList<QMenu *> old =
        diffMenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    diffMenu->clear();
    qDeleteAll(old);

    const uchar ch = uchar(diffMenu->property(kChProperty).toUInt());
    const int index = diffMenu->property(kIndexProperty).toInt();
    // Preset to no difference; getChDiff writes the current reference through the pointers.
    uchar refCh = kNoChannel;
    int refIndex = -1;
    qwt->getChDiff(&refCh, &refIndex, index, ch);

    QAction *off = diffMenu->addAction(tr("Выкл."));
    off->setCheckable(true);
    off->setProperty(kChProperty, kNoChannel);
    off->setProperty(kIndexProperty, -1);
    // Either value alone is enough to mean that no difference is set.
    off->setChecked(refIndex == -1 || refCh == kNoChannel);
    diffMenu->addSeparator();

    const QList<int> keys = qwt->getDevKeys();
    for (int k : keys) {
        const int count = qwt->getChCount(k);
        if (count == 0)
            continue;
        const tavList::_tav *t = devList->getTavByQwtIndex(k);
        // A plot entry that has no list entry gets a submenu with an empty title.
        QMenu *sub = new QMenu(t ? devTitle(t->options) : QString(), diffMenu);
        for (int c = 0; c < count; ++c) {
            // A channel is not offered as its own reference. With channel 1 of a four channel
            // instrument as the target, its submenu lists numbers 1, 3 and 4.
            if (c == ch && k == index)
                continue;
            QAction *entry = sub->addAction(tr("Канал № ") + QString::number(c + 1));
            entry->setCheckable(true);
            // The label counts channels from one, the property from zero.
            entry->setProperty(kChProperty, c);
            entry->setProperty(kIndexProperty, k);
            entry->setChecked(refCh == c && refIndex == k);
        }
        QAction *subEntry = diffMenu->addMenu(sub);
        // The instrument holding the current reference is ticked too, so the choice can be seen
        // without opening the submenu.
        if (refIndex == k) {
            subEntry->setCheckable(true);
            subEntry->setChecked(true);
        }
    }
}

void MainWindow::on_findDevBtn_clicked()
{
    // tavFind passes the type and number of one instrument in these two places; here both are
    // zero.
    findDev->find(true, 0, 0);
}

// The ports are listed anew at each opening, so one plugged in or taken since the last time is
// shown correctly.
void MainWindow::buildAddDevMenu()
{
    addDevMenu = new QMenu(this);
    connect(addDevMenu, &QMenu::aboutToShow, this, &MainWindow::fillAddDevMenu);
    ui->addDevBtn->setMenu(addDevMenu);
}

void MainWindow::fillAddDevMenu()
{
    addDevMenu->clear();
    QAction *offline = addDevMenu->addAction(tr("без подключния"));
    connect(offline, &QAction::triggered, this, [this] {
        // The device index -1 makes an entry without a connection.
        devList->newTav(-1, true);
        addDevMenu->close();
    });
    addDevMenu->addSeparator();
    const QList<tavSerialPortCatalogue::portInfo> ports =
        tavSerialPortCatalogue::current().availablePorts();
    for (const tavSerialPortCatalogue::portInfo &info : ports) {
        if (info.isNull || info.busy)
            continue;
        // The lambda runs long after the port list is gone, so it needs its own copy of the name.
        const QString name = info.portName;
        QAction *entry = addDevMenu->addAction(name);
        connect(entry, &QAction::triggered, this, [this, name] { connectPort(name); });
    }
}

void MainWindow::connectPort(const QString &portName)
{
    // A port that cannot be opened still gives an entry, without a connection.
    const int devIndex = port->addDev(portName);
    // A full list refuses the entry: the port must not stay open without an instrument.
    if (!devList->newTav(devIndex, true) && devIndex >= 0)
        port->rmDev(devIndex);
}

void MainWindow::buildSettingsMenu()
{
    settingsMenu = new QMenu(this);
    // A check box of the menu shows its stored choice and stores each change at once.
    const auto addStoredChoice = [this](const QString &text, const char *key) {
        auto *box = new QCheckBox(text, settingsMenu);
        // Set before toggled is connected, otherwise loading the stored value would close the menu
        // and write the value straight back.
        box->setChecked(sql->getAppProperty(QLatin1String(key)).toBool());
        // A plain menu action cannot hold a widget. QWidgetAction can, and it takes ownership of
        // the box.
        auto *entry = new QWidgetAction(settingsMenu);
        entry->setDefaultWidget(box);
        settingsMenu->addAction(entry);
        // Only the pointer to the key is captured, so the text must outlive the menu. A string
        // constant does.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
            settingsMenu->close();
            sql->setAppProperty(QLatin1String(key), QVariant(on));
        });
        return box;
    };

    const QCheckBox *autoConnect = addStoredChoice(tr("Автоподключение"), tavKeys::kAutoConnect);

    // The stored choice decides the search of this start; the box only stores it for the next.
    startSearchTimer = new QTimer(this);
    // Fires once, and only if the box is ticked now. Ticking it later starts no search in this
    // run.
    startSearchTimer->setSingleShot(true);
    startSearchTimer->setInterval(kStartSearchDelayMs);
    connect(startSearchTimer, &QTimer::timeout, this, [this] { findDev->find(true, 0, 0); });
    if (autoConnect->isChecked())
        startSearchTimer->start();

    addStoredChoice(tr("Запрос при выходе"), tavKeys::kExitQuery);

    settingsMenu->addSeparator();
    QAction *aboutEntry =
        settingsMenu->addAction(QIcon(QLatin1String(kAboutIcon)), tr("О программе"));
    // appconf::exec fills the version and the build number and date from this window.
    connect(aboutEntry, &QAction::triggered, this, [this] { about->exec(); });

    ui->settingsBtn->setMenu(settingsMenu);
}

void MainWindow::on_exitBtm_clicked()
{
    close();
}

void MainWindow::on_wideViewBtn_clicked()
{
    // Read before the change, so the panel and the arrow both follow from the same old state: a
    // panel that was shown is hidden and the arrow turns right.
    const bool shown = ui->widget->isVisible();
    ui->widget->setVisible(!shown);
    ui->wideViewBtn->setArrowType(shown ? Qt::RightArrow : Qt::LeftArrow);
}

void MainWindow::on_toolButton_2_clicked()
{
    // Plot index -1 would name the plot's main instrument, whichever that is.
    const int q = devList->getQWTIndex(mainIndex);
    if (q < 0)
        return;
    saveMeas->show(q, proposedFileName());
}

void MainWindow::on_toolButton_3_clicked()
{
    // A read in progress keeps handling events, so this slot can be reached in the middle of one.
    if (readingBack)
        return;
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog->setFileMode(QFileDialog::ExistingFile);
    fileDialog->setWindowTitle(tr("Чтение результатов измерений из файла"));
    fileDialog->setNameFilter(QStringLiteral("CSV (*.csv *.CSV);; * (*.*)"));
    // The dialog is shared with the picture export, which sets the suffix png. Left in place, it
    // would be added to a typed name that has no suffix.
    fileDialog->setDefaultSuffix(QString());
    if (fileDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = fileDialog->selectedFiles();
    if (!files.isEmpty())
        readMeasFile(files.first());
}

void MainWindow::on_recBtn_clicked()
{
    const tavList::_tav *t = devList->getTavByIndex(mainIndex);
    if (!t)
        return;
    // Only the recording dialog starts or stops recording; the button shows the state.
    ui->recBtn->setChecked(t->recording);
    // This dialog takes the list index, while saveMeas takes the plot index.
    recMeas->show(mainIndex);
}
