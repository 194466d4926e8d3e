/*
 * Creates the window's long-lived objects, ties them together and takes them down again. The
 * constructor makes the database first, then the serial link, the instrument list, the plot and
 * the dialogs, so that an object is ready before another is handed its pointer; signals and menus
 * come last. From then on control arrives through the signals of the list, the plot and the link,
 * which connectSignals leads to the window's handlers, the dialogs and the popup menus. The
 * destructor first cuts those signals, then deletes users before what they use. Closing the window
 * sends out waiting instrument settings and may ask the user first.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"

#include "confchmenu.h"
#include "ui_mainwindow.h"

#include "appconf.h"
#include "appresources.h"
#include "confmenu.h"
#include "devconfui.h"
#include "findtav.h"
#include "qlabelclick.h"
#include "qwttav.h"
#include "recmeas.h"
#include "savemeas.h"
#include "serialrequesttypes.h"
#include "tavlist.h"
#include "tavpropkeys.h"
#include "tavserialport.h"
#include "tavsound.h"
#include "tavsql.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QVariant>

namespace {

const char kStyleSheet[] = ":/resource/tav8.css";
const char kAlarmSound[] = ":/resource/alert.wav";
const char kPlotPicture[] = ":/resource/images/line_graph.png";
const char kSettingsPicture[] = ":/resource/images/settings_32.png";

// At this width the fixed columns below leave 475 - 355 = 120 pixels for the one stretched column
// of the channel table, and 475 - 280 = 195 to be shared by the two stretched columns of the
// instrument table, less the table's frame.
constexpr int kTableMaxWidth = 475;
constexpr int kHeaderPictureSize = 20;
constexpr int kUnitLabelWidth = 75;
constexpr int kScaleDivisions = 10;

// Column widths of the two tables; 0 stretches the column.
constexpr int kChTableWidths[kTableColumns] = {50, 0, 50, 75, 75, 55, 50};
constexpr int kDevTableWidths[kTableColumns] = {50, 0, 75, 0, 50, 55, 50};

QString readStyleSheet()
{
    // A stylesheet that cannot be read leaves the window with Qt's own look.
    QFile file(QString::fromLatin1(kStyleSheet));
    file.open(QIODevice::ReadOnly);
    // Every byte becomes one character, so text outside Latin-1 in the stylesheet would come out
    // garbled.
    return QString::fromLatin1(file.readAll());
}

// The label comes back without a parent; setHeaderRow passes it to setCellWidget, which makes the
// table its owner.
QLabel *headerPicture(const char *resource, bool clickable)
{
    QLabel *label = clickable ? new QLabelClick(nullptr) : new QLabel;
    label->setPixmap(QPixmap(QLatin1String(resource))
                         .scaled(kHeaderPictureSize, kHeaderPictureSize, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation));
    if (clickable)
        label->setCursor(Qt::PointingHandCursor);
    return label;
}

// widths must hold kTableColumns values and texts the five middle titles: the first and last
// columns show pictures, so column 1 takes texts[0] and column 5 takes texts[4]. The header is
// made of cell widgets in row 0, which the form must already provide.
void setHeaderRow(QTableWidget *table, const int *widths, const QStringList &texts)
{
    QHeaderView *header = table->horizontalHeader();
    for (int col = 0; col < kTableColumns; ++col) {
        if (widths[col] == 0)
            header->setSectionResizeMode(col, QHeaderView::Stretch);
        else
            table->setColumnWidth(col, widths[col]);

        QLabel *cell;
        if (col == 0)
            cell = headerPicture(kPlotPicture, true);
        else if (col == kTableColumns - 1)
            cell = headerPicture(kSettingsPicture, false);
        else
            cell = new QLabel(texts.at(col - 1));
        cell->setAlignment(Qt::AlignCenter);
        // The label lies on top of the cell, and a QLabel does not normally paint a background of
        // its own, so without this the cell would show through.
        cell->setAutoFillBackground(true);
        table->setCellWidget(0, col, cell);
    }
    table->setMaximumWidth(kTableMaxWidth);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_MainWindow), mainIndex(0), mainRowColor(173, 216, 230),
      lastRowColor(144, 238, 144, 128)
{
    initAppResources();
    // The on_..._clicked and on_..._cell... slots have no connect() here: setupUi finishes with
    // Qt's connect-by-name, which matches them to widgets by object name. Renaming a widget in the
    // form therefore cuts off its slot without a build error.
    ui->setupUi(this);

    // Numbers read and written through the default locale use a decimal point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::AnyCountry));

    const QString styleSheet = readStyleSheet();
    setStyleSheet(styleSheet);

    prepareDatabase();
    sql = new tavSql(this);

    about = new appconf(this, sql);
    // Reads its starting directory from the database, so sql must exist by now.
    buildFileDialog();
    alarmSound = new tavSound(QLatin1String(kAlarmSound));

    port = new TAVSerialPort();
    registerSerialRequestTypes();
    // The list is given both the link and the database, so it is built after them and deleted
    // before them.
    devList = new tavList(port, sql);

    qwt = new QwtTAV(this);
    ui->horizontalLayout_7->insertWidget(0, qwt);
    qwt->setDivisions(kScaleDivisions, kScaleDivisions);
    qwt->setReplotFrame(kPlotFrameMs);
    qwt->applyScale();

    devConf = new devConfUI(this, devList, qwt);
    devConf->setStyleSheet(styleSheet);
    connect(devConf, &QDialog::finished, devConf, [this] { updUI(); });

    findDev = new findTav(this, devList);
    findDev->setStyleSheet(styleSheet);

    // The list lets the export refuse a file that an instrument is recording into.
    saveMeas = new savemeas(this, qwt, devList);
    recMeas = new recmeas(this, devList);
    recMeas->setPlot(qwt);
    buildDevMenu();

    buildDisplays();
    chMenu = new confChMenu(this, devList);
    buildTableHeaders();
    buildFrameTimer();
    // The list, plot, devConf, devMenu and chMenu are end points of these connections and must
    // exist already.
    connectSignals();

    ui->modeBtn->setText(qwt->getChModeLabel(-1, kMainChannel));
    ui->modeXBtn->setText(qwt->getChModeXLabel());

    buildMenus();

    // What happened to the database at open is said once, when the window is up.
    const QString dbNotice = sql->openNotice();
    if (!dbNotice.isEmpty()) {
        // A zero timer fires once the event loop runs, which is after main() has shown the window.
        // With this as context the call is dropped if the window goes first.
        QTimer::singleShot(0, this, [this, dbNotice] {
            auto *box = new QMessageBox(QMessageBox::Warning, tr("База данных"), dbNotice,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, unlike exec(), so readings go on being handled while the
            // notice is up; the box frees itself when closed.
            box->open();
        });
    }
}

MainWindow::~MainWindow()
{
    // Removing a serial device waits in a nested event loop (in the search dialog, the list and
    // the link below); nothing may then reach this window, or through it an object already gone.
    startSearchTimer->stop();
    frameTimer->stop();
    paintTimer->stop();
    port->disconnect(this);
    devList->disconnect(this);
    qwt->disconnect(this);
    findDev->disconnect(this);
    sql->disconnect(this);
    // The finished connection has devConf itself as its context, so disconnect(this) would not
    // reach it; dropping every connection from the dialog does.
    devConf->disconnect();
    devList->disconnect(devConf);
    port->disconnect(devConf);

    // It was given the list and the plot, so it goes before both.
    delete recMeas;
    delete alarmSound;
    delete qwtMenu;
    delete trackMenu;
    delete settingsMenu;
    delete fileDialog;
    delete lcdMeasDim;
    delete lcdAver;
    delete lcdMeas;
    delete diffMenu;
    delete addDevMenu;
    delete chMenu;

    // Both dialogs hold the list, and devConf the plot as well, so they are deleted while these
    // still exist.
    delete devConf;
    delete findDev;
    delete about;
    delete qwt;
    // The menu keeps a pointer to the list, so it goes before the list does.
    delete devMenu;

    // The list's destructor stops and frees every entry's write timer, image and record and
    // empties its map, then closes the serial devices of its entries.
    delete devList;
    delete sql;
    // Stops every worker, waiting a bounded time for each.
    delete port;
    // Frees only the structure of pointers; the form's widgets are children of the window and go
    // with its base class.
    delete ui;
}

void MainWindow::showSetup(int tavIndex)
{
    devConf->show(tavIndex);
}

void MainWindow::prepareDatabase()
{
    // A failed copy is left to tavSql, which rebuilds an unusable file from the template.
    tavSql::prepareFile(tavSql::defaultFileName());
}

void MainWindow::buildFileDialog()
{
    fileDialog = new QFileDialog(this, QString(), QString(), QString());
    const QVariant stored = sql->getAppProperty(QLatin1String(tavKeys::kSaveMeasDir));
    // A property that was never stored comes back as an invalid QVariant, and the dialog then
    // starts in the home directory.
    fileDialog->setDirectory(stored.isValid() ? stored.toString() : QDir::homePath());
    // Remembers the directory of the chosen file for the next run: choosing /data/run/a.txt stores
    // /data/run. Cancelling the dialog emits no fileSelected, so the old directory stays.
    connect(fileDialog, &QFileDialog::fileSelected, fileDialog, [this](const QString &file) {
        const QString dir = QFileInfo(file).absolutePath();
        sql->setAppProperty(QLatin1String(tavKeys::kSaveMeasDir), dir);
        fileDialog->setDirectory(dir);
    });
}

void MainWindow::buildDisplays()
{
    lcdMeas = new QLabelClick(QStringLiteral("--"), this);
    lcdMeas->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lcdMeas->setCursor(Qt::PointingHandCursor);
    // The plot takes -1 as the main instrument, so the click acts on whichever one is main at that
    // moment and needs no reconnecting when that changes.
    connect(lcdMeas, &QLabelClick::clicked, lcdMeas, [this] { qwt->toggleMeasShow(-1); });

    lcdAver = new QLabelClick(QStringLiteral("--"), this);
    lcdAver->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lcdAver->setCursor(Qt::PointingHandCursor);
    connect(lcdAver, &QLabelClick::clicked, lcdAver, [this] { qwt->toggleAverShow(-1); });

    lcdMeasDim = new QLabelClick(this);
    lcdMeasDim->setFixedWidth(kUnitLabelWidth);
    lcdMeasDim->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lcdMeasDim->setStyleSheet(QStringLiteral("font: 32pt;"));

    lcdAverDim = new QLabelClick(this);
    lcdAverDim->setFixedWidth(kUnitLabelWidth);

    // addWidget moves the labels from the window to the frames, and the order of the calls sets
    // their order on screen. The frames must have a layout in the form, as the pointer is used
    // directly.
    ui->frameMainLCDMeas->layout()->addWidget(lcdMeas);
    ui->frameMainLCDMeas->layout()->addWidget(lcdMeasDim);
    ui->frameMainLCDAver->layout()->addWidget(lcdAver);
    ui->frameMainLCDAver->layout()->addWidget(lcdAverDim);
}

void MainWindow::buildTableHeaders()
{
    setHeaderRow(ui->chTable, kChTableWidths,
                 {tr("Результат"), tr("Разм."), tr("ΔX"), tr("ΔY"), tr("ΔКанал")});
    setHeaderRow(ui->devTable, kDevTableWidths,
                 {tr("Имя/тип"), tr("Номер"), tr("Результат"), tr("Разм."), tr("Канал")});
}

// Direct connections run in the order they were made, so order counts where a signal has several
// receivers. When an instrument is removed, tavRemoved runs first and still finds its sweep state;
// the lambda further down erases that afterwards.
void MainWindow::connectSignals()
{
    connect(port, QOverload<int, int, int, uchar>::of(&TAVSerialPort::setProgress), this,
            &MainWindow::showProgress);
    connect(devList, &tavList::onAddTav, this, &MainWindow::tavAdded);
    connect(devList, &tavList::onChange, this, &MainWindow::updUI);
    connect(devList, &tavList::onDevChange, devConf, &devConfUI::onDevChange);
    connect(devList, &tavList::onRefChange, devConf, &devConfUI::onRefChange);
    connect(devList, &tavList::onRefShiftChange, devConf, &devConfUI::onRefShiftChange);
    connect(devList, &tavList::onChChange, devConf,
            QOverload<int, uchar>::of(&devConfUI::onChChange));
    connect(devList, &tavList::onIdentChange, this, &MainWindow::tavIdentChanged);
    connect(devList, &tavList::onDevChange, this, &MainWindow::tavDevChanged);
    connect(devList, &tavList::onDevChange, devMenu, &confMenu::onDevChange);
    connect(devList, &tavList::onChChange, this, &MainWindow::tavChChanged);
    connect(devList, &tavList::onChChange, chMenu, &confChMenu::onChChange);
    connect(devList, &tavList::onReadMeas, this, &MainWindow::tavReadMeas);
    connect(devList, &tavList::onReadRec, this, &MainWindow::tavReadRec);
    connect(devList, &tavList::onRmTav, this, &MainWindow::tavRemoved);
    connect(devList, &tavList::doFindTav, this, &MainWindow::tavFind);
    connect(devList, &tavList::onDevError, this, &MainWindow::tavDevError);
    connect(devList, &tavList::doClearQwt, this, &MainWindow::restartPlotData);
    // The message box runs its own event loop, so more signals from the list can be handled while
    // it is open.
    connect(devList, &tavList::onWriteLost, this, [this](int, const QString &name) {
        QMessageBox::warning(this, tr("Настройки прибора"),
                             tr("Настройки не записаны в прибор %1.").arg(name));
    });
    // A new or removed entry starts its sweeps afresh, whatever index it had before.
    connect(devList, &tavList::onAddTav, this, [this](int index, bool) { sweeps.erase(index); });
    // The two numbers are not interchangeable: sweeps is keyed by the list index, readBackPlots
    // holds plot indexes.
    connect(devList, &tavList::onRmTav, this, [this](int index, int qwtIndex) {
        sweeps.erase(index);
        readBackPlots.removeAll(qwtIndex);
    });

    connect(qwt, &QwtTAV::onAddPoint, this, &MainWindow::qwtAddPoint);
    connect(qwt, &QwtTAV::onPointTrackOff, this, &MainWindow::qwtPointTrackOff);
    connect(qwt, &QwtTAV::onErrorAddPoint, this, &MainWindow::qwtErrorAddPoint);
    connect(qwt, &QwtTAV::onChMainChange, this, &MainWindow::qwtChMainChanged);
    connect(qwt, &QwtTAV::onMeasShowChange, this, &MainWindow::qwtMeasShowChanged);
    connect(qwt, &QwtTAV::onAverShowChange, this, &MainWindow::qwtAverShowChanged);
    connect(qwt, &QwtTAV::onChScaleXChange, this, &MainWindow::qwtChScaleXChanged);
    connect(qwt, &QwtTAV::onChScaleYChange, this, &MainWindow::qwtChScaleYChanged);
    connect(qwt, &QwtTAV::onChColorChange, this, &MainWindow::qwtChColorChanged);
    // The header only forward-declares QwtTAV and cannot name its enum, so the handler takes an
    // int and the lambda converts the mode.
    connect(qwt, &QwtTAV::onChModeXChange, this,
            [this](int qwtIndex, uchar ch, QwtTAV::TmcModeX mode) {
                qwtChModeXChanged(qwtIndex, ch, mode);
            });
    connect(qwt, &QwtTAV::onDevChange, this, &MainWindow::qwtDevChanged);
    connect(qwt, &QwtTAV::onChange, this, &MainWindow::qwtChanged);
    connect(qwt, &QwtTAV::onAddCh, this, &MainWindow::qwtAddCh);
}

void MainWindow::buildMenus()
{
    buildQwtMenu();
    dXMenu = buildScaleXMenu(new QMenu(this));
    // setMenu does not take ownership; the menu is freed as a child of the window.
    ui->dXBtn->setMenu(dXMenu);
    ui->dXBtn->setText(qwt->getScaleXLabel());
    buildModeButtons();
    dYMenu = buildScaleYMenu(new QMenu(this));
    ui->dYBtn->setMenu(dYMenu);
    ui->dYBtn->setText(qwt->getScaleYLabel());
    buildModeMenus();
    buildAddDevMenu();
    buildDiffMenu();
    buildSettingsMenu();
    buildTrackMenu();
    buildClearMenu();
}

// Closes without a question only if every waiting write was confirmed and the exit query is not
// switched on. Otherwise the user decides, and the names of the instruments with unwritten
// settings come first in the text.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close request that comes while the list is still flushing is dropped, so that a second
    // flush is not started inside the first.
    if (devList->isFlushing()) {
        event->ignore();
        return;
    }
    // Applied settings still waiting for their write go out now; the user hears of any that
    // the instrument did not confirm.
    QStringList undelivered;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<int> waiting = devList->flushPendingWrites(tavList::kFlushWaitMs);
    // Restored before the question box opens, which would otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    for (int key : waiting)
        undelivered << devList->getTavByIndex(key)->options->getDevName(true);
    // A close event arrives accepted, so returning here lets the window close. A property that was
    // never stored converts to false and asks nothing.
    if (undelivered.isEmpty() && !sql->getAppProperty(QLatin1String(tavKeys::kExitQuery)).toBool())
        return;
    // Refused first, so that only an explicit Yes accepts it again; dismissing the box with Escape
    // counts as No.
    event->ignore();
    QString text = tr("Вы уверены что хотите выйти из программы?");
    if (!undelivered.isEmpty())
        text =
            tr("Настройки не записаны в приборы: %1.").arg(undelivered.join(QStringLiteral(", "))) +
            QLatin1Char('\n') + text;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Выход из программы"), text, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        event->accept();
}
