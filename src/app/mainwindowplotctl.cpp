// The plot's view controls under and beside it: the plot settings menu, the step menus, the mode
// and time format buttons, the mode toggles, the limit alarm menu, the clear menu and the export
// of the plot as a picture. They act on the main instrument's main channel.

#include "mainwindow.h"
#include "mainwindow_p.h"
#include "menuchoice.h"
#include "ui_mainwindow.h"

#include "qwttav.h"
#include "tavlist.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <qwt_plot_renderer.h>

namespace {

// A square of the colour with a white outline, on a transparent ground.
QPixmap colourSwatch(const QColor &colour)
{
    QPixmap pixmap(kSwatchSize, kSwatchSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(colour);
    // An outlined rectangle reaches past its width and height by the pen, so one pixel less keeps
    // the far edges inside the pixmap.
    painter.drawRect(0, 0, kSwatchSize - 1, kSwatchSize - 1);
    return pixmap;
}

// Ticks the entries whose data equals value, unticks the others.
void tickByData(QMenu *menu, int value)
{
    // Separators and plain entries are not checkable and are passed over. A value that no entry
    // carries, such as -1, clears all the ticks.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isCheckable())
            action->setChecked(action->data().toInt() == value);
    }
}

// The submenu of the settings menu and the step button's menu are twins: the same steps of
// the table, each choosing its row, both ticking the step in use when they open.
template <typename Rows, typename Choose, typename Current>
void fillStepMenus(QObject *owner, QMenu *sub, QMenu *menu, const Rows &rows, Choose choose,
                   Current current)
{
    // The row number serves as both the entry's data and the value given to choose, which is why
    // tickByData can compare it with what current returns.
    for (int row = 0; row < rows.size(); ++row) {
        for (QMenu *m : {sub, menu})
            QObject::connect(addChoice(m, rows.at(row).name, row), &QAction::triggered, owner,
                             [choose, row] { choose(row); });
    }
    // current is called at each opening, not here, so the tick follows changes made elsewhere,
    // such as another main channel or the other twin menu.
    for (QMenu *m : {sub, menu})
        QObject::connect(m, &QMenu::aboutToShow, owner, [m, current] { tickByData(m, current()); });
}

} // namespace

// Must run before buildScaleXMenu, buildScaleYMenu and buildModeMenus, which add their submenus to
// qwtMenu. The order of those calls is the order of the entries.
void MainWindow::buildQwtMenu()
{
    qwtMenu = new QMenu(this);
    qwtMenu->setStyleSheet(QStringLiteral("QMenu::item{width: 270px; }"));
    mainColorAction = qwtMenu->addAction(tr("Цвет графика основного канала"));
    connect(mainColorAction, &QAction::triggered, this, [this] {
        const QColor colour = QColorDialog::getColor(qwt->getChColor(-1, kMainChannel));
        if (colour.isValid())
            qwt->setChColor(colour, -1, kMainChannel);
    });
    // The swatch is redrawn at each opening, since the main channel or its colour may have changed
    // in between.
    connect(qwtMenu, &QMenu::aboutToShow, this, [this] {
        mainColorAction->setIcon(QIcon(colourSwatch(qwt->getChColor(-1, kMainChannel))));
    });
    ui->setQwtBtn->setMenu(qwtMenu);
}

// Fills the caller's menu and a new submenu of qwtMenu with the same steps, then hands the
// caller's menu back so that the call can be used in place. buildScaleYMenu works the same way.
QMenu *MainWindow::buildScaleXMenu(QMenu *menu)
{
    fillStepMenus(
        this, qwtMenu->addMenu(tr("Масштаб по X")), menu, qwt->getScaleTableX(),
        [this](int row) { qwt->setChScaleX(uchar(row), -1, kMainChannel); },
        [this] { return qwt->getChScaleX(); });
    return menu;
}

QMenu *MainWindow::buildScaleYMenu(QMenu *menu)
{
    fillStepMenus(
        this, qwtMenu->addMenu(tr("Масштаб по Y")), menu, qwt->getScaleTableY(),
        [this](int row) { qwt->setChScaleY(uchar(row), -1, kMainChannel); },
        [this] { return qwt->getChScaleY(); });
    return menu;
}

void MainWindow::buildModeButtons()
{
    connect(ui->modeBtn, &QPushButton::clicked, this, &MainWindow::toggleMode);
    connect(ui->modeXBtn, &QPushButton::clicked, this, &MainWindow::cycleModeX);
}

// Each submenu keeps its enumerator or number in the entry's data, so one triggered handler per
// submenu casts it back, and the same number finds the entry to tick on opening.
void MainWindow::buildModeMenus()
{
    QMenu *mode = qwtMenu->addMenu(tr("Режим масштабирования"));
    addChoice(mode, tr("Авто"), QwtTAV::Auto);
    addChoice(mode, tr("Слежение"), QwtTAV::Tracking);
    connect(mode, &QMenu::triggered, this, [this](QAction *action) {
        qwt->setChMode(QwtTAV::TmcMode(action->data().toInt()), -1, kMainChannel);
    });
    // Zoom, Shift and Measure have no entry here, so in those modes nothing is ticked.
    connect(mode, &QMenu::aboutToShow, this, [this, mode] { tickByData(mode, qwt->getChMode()); });

    QMenu *modeX = qwtMenu->addMenu(tr("Размерность шкалы по оси X"));
    addChoice(modeX, tr("Секунды"), QwtTAV::Seconds);
    addChoice(modeX, tr("Относительное время"), QwtTAV::Relative);
    addChoice(modeX, tr("Абсолютное время"), QwtTAV::Absolute);
    connect(modeX, &QMenu::triggered, this, [this](QAction *action) {
        qwt->setChModeX(QwtTAV::TmcModeX(action->data().toInt()), -1, kMainChannel);
    });
    connect(modeX, &QMenu::aboutToShow, this,
            [this, modeX] { tickByData(modeX, qwt->getChModeX(-1, kMainChannel)); });

    // 0 values and average, 1 values only, 2 average only.
    QMenu *shown = qwtMenu->addMenu(tr("Показывать на графике"));
    addChoice(shown, tr("Значения и скользящее среднее"), 0);
    addChoice(shown, tr("Только значения"), 1);
    addChoice(shown, tr("Только скользящее среднее"), 2);
    connect(shown, &QMenu::triggered, this, [this](QAction *action) {
        const int d = action->data().toInt();
        if (d < 0 || d > 2)
            return;
        // Two independent flags are set from one number: 0 gives both, 1 turns the average off, 2
        // turns the values off. The opening handler below makes the reverse step and must keep the
        // same numbering.
        qwt->setMeasShow(d != 2, -1);
        qwt->setAverShow(d != 1, -1);
    });
    connect(shown, &QMenu::aboutToShow, this, [this, shown] {
        // Cleared first because the branch with neither flag set returns early and would otherwise
        // leave the tick of the last opening.
        tickByData(shown, -1);
        const QwtTAV::_dev *dev = qwt->getDev(qwt->getMainDev());
        // Without a main instrument the first entry is ticked.
        int d = 0;
        if (dev) {
            if (dev->measShow && dev->averShow)
                d = 0;
            else if (dev->measShow)
                d = 1;
            else if (dev->averShow)
                d = 2;
            else
                return;
        }
        tickByData(shown, d);
    });
}

// Tracking goes to Auto. Any other mode goes to Tracking if a step is chosen on either axis, and
// to Auto if not. With scaleX 3 and scaleY 0, presses alternate between Auto and Tracking; with
// both at 0, Auto stays Auto and Zoom becomes Auto.
void MainWindow::toggleMode()
{
    const int key = qwt->getMainDev();
    const QwtTAV::_dev *dev = qwt->getDev(key);
    // The fallback to channel 0 below relies on there being at least one channel.
    if (!dev || dev->channels.isEmpty())
        return;
    // The stored main channel may lie beyond the present number of channels, so channel 0 stands
    // in for it: with mainCh 5 and four channels, channel 0 is switched.
    const uchar ch = dev->mainCh < dev->channels.size() ? dev->mainCh : 0;
    const QwtTAV::_ch &c = dev->channels.at(ch);
    int mode = c.mode;
    if (c.mode == QwtTAV::Tracking)
        mode = QwtTAV::Auto;
    else if (c.scaleX != 0 || c.scaleY != 0)
        mode = QwtTAV::Tracking;
    else if (c.mode != QwtTAV::Auto)
        mode = QwtTAV::Auto;
    qwt->setChMode(QwtTAV::TmcMode(mode), key, ch);
}

// Acts on the main channel only, with the same fallback to channel 0 as toggleMode. A format
// outside the three is left unchanged.
void MainWindow::cycleModeX()
{
    const int key = qwt->getMainDev();
    const QwtTAV::_dev *dev = qwt->getDev(key);
    if (!dev || dev->channels.isEmpty())
        return;
    const uchar ch = dev->mainCh < dev->channels.size() ? dev->mainCh : 0;
    // Seconds, absolute time, relative time, and seconds again.
    switch (dev->channels.at(ch).modeX) {
    case QwtTAV::Seconds:
        qwt->setChModeX(QwtTAV::Absolute, key, ch);
        break;
    case QwtTAV::Absolute:
        qwt->setChModeX(QwtTAV::Relative, key, ch);
        break;
    case QwtTAV::Relative:
        qwt->setChModeX(QwtTAV::Seconds, key, ch);
        break;
    default:
        break;
    }
}

// The three buttons behave as an exclusive group that may also be empty. The pressed one has
// already changed its own state through the click, so only the other two are released. With Zoom
// on, pressing the scroll button sets Shift and releases Zoom; pressing it again sets Tracking and
// leaves all three up.
void MainWindow::setModeButtons(int mode, bool checked)
{
    // Leaving a mode by its button returns to tracking; setChecked runs none of the slots.
    qwt->setChMode(QwtTAV::TmcMode(checked ? mode : QwtTAV::Tracking), -1, kMainChannel);
    if (mode != QwtTAV::Zoom)
        ui->qwtZoomBtn->setChecked(false);
    if (mode != QwtTAV::Shift)
        ui->qwtScrollBtn->setChecked(false);
    if (mode != QwtTAV::Measure)
        ui->qwtMeasBtn->setChecked(false);
}

void MainWindow::on_qwtZoomBtn_clicked(bool checked)
{
    setModeButtons(QwtTAV::Zoom, checked);
}

void MainWindow::on_qwtScrollBtn_clicked(bool checked)
{
    setModeButtons(QwtTAV::Shift, checked);
}

void MainWindow::on_qwtMeasBtn_clicked(bool checked)
{
    setModeButtons(QwtTAV::Measure, checked);
}

// The limit alarm belongs to the main instrument: the tick is read with index -1 when the menu
// opens, and a choice goes through setTrackMode.
void MainWindow::buildTrackMenu()
{
    trackMenu = new QMenu(this);
    addChoice(trackMenu, tr("Выкл."), QwtTAV::LimitsOff);
    trackMenu->addSeparator();
    addChoice(trackMenu, tr("Диапазон"), QwtTAV::LimitsBoth);
    addChoice(trackMenu, tr("Верхний предел"), QwtTAV::LimitsUpper);
    addChoice(trackMenu, tr("Нижний предел"), QwtTAV::LimitsLower);
    connect(trackMenu, &QMenu::aboutToShow, this,
            [this] { tickByData(trackMenu, qwt->getModeTrack(-1)); });
    connect(trackMenu, &QMenu::triggered, this,
            [this](QAction *action) { setTrackMode(action->data().toInt()); });
    ui->trackBtn->setMenu(trackMenu);
}

void MainWindow::buildClearMenu()
{
    clearMenu = new QMenu(this);
    connect(clearMenu, &QMenu::aboutToShow, this, &MainWindow::fillClearMenu);
    ui->clearBtn->setMenu(clearMenu);
}

// Rebuilt at each opening, because the entries capture plot indexes that change as instruments
// join and leave.
void MainWindow::fillClearMenu()
{
    clearMenu->clear();
    QAction *all = clearMenu->addAction(tr("Все приборы"));
    // The value -1 means all instruments, here and in clearPlot.
    all->setData(-1);
    connect(all, &QAction::triggered, this, [this] { clearPlot(-1); });
    clearMenu->addSeparator();
    const QList<int> keys = devList->keys();
    for (int key : keys) {
        const tavList::_tav *t = devList->getTavByIndex(key);
        if (!t)
            continue;
        const QString name =
            t->options->getDevTypeStr(true) + QStringLiteral(" № ") + t->options->getDevNumberStr();
        QAction *entry = clearMenu->addAction(name);
        const int q = t->qwtIndex;
        entry->setData(q);
        // Without a plot entry there is nothing to clear; its -1 must not read as every one.
        entry->setEnabled(q >= 0);
        if (q >= 0)
            connect(entry, &QAction::triggered, this, [this, q] { clearPlot(q); });
    }
}

// Asks once, whether for one instrument or for all. Each cleared plot entry starts a new
// measurement at the current time, and its recording time is restarted with it, the same pair of
// steps readMeasFile takes.
void MainWindow::clearPlot(int qwtIndex)
{
    // No is the default button, so pressing Enter by habit keeps the points.
    if (QMessageBox::warning(this, windowTitle(), tr("Очистить график?"),
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
        return;
    if (qwtIndex >= 0) {
        qwt->prepareMeas(qwtIndex, QDateTime::currentDateTime());
        restartRecordTime(qwtIndex);
        return;
    }
    const QList<int> keys = qwt->getDevKeys();
    for (int key : keys) {
        qwt->prepareMeas(key, QDateTime::currentDateTime());
        restartRecordTime(key);
    }
}

void MainWindow::on_toolButton_clicked()
{
    // The dialog reports its directory when no file was chosen, and the file reader's last table
    // otherwise: neither is a picture to offer. Looked at before the filter is set, since in save
    // mode the dialog gives the selection the filter's suffix.
    const QStringList chosen = fileDialog->selectedFiles();
    const QFileInfo last(chosen.isEmpty() ? QString() : chosen.first());
    // The suffix is compared without regard to case. After graph.PNG the dialog keeps that
    // selection; after data.csv it is offered a name made from the main instrument.
    const bool picture = !chosen.isEmpty() && !last.isDir() &&
                         last.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;

    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setWindowTitle(tr("Сохранить график в файл"));
    fileDialog->setNameFilter(QStringLiteral("PNG (*.png *.PNG);; * (*.*)"));
    fileDialog->setDefaultSuffix(QStringLiteral("png"));
    // With no main instrument there is nothing to build a name from, and the selection is left
    // alone.
    if (!picture && devList->getTavByIndex(mainIndex))
        fileDialog->selectFile(proposedFileName());
    if (fileDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = fileDialog->selectedFiles();
    if (files.isEmpty())
        return;

    // Brings the curves and axes up to date first, so the picture holds the newest points. It has
    // the size of the plot on the screen.
    qwt->replot();
    QPixmap pixmap(qwt->size());
    QPainter painter(&pixmap);
    QwtPlotRenderer renderer;
    renderer.render(qwt, &painter, QRectF(pixmap.rect()));
    // The painter must let go of the pixmap before it is saved.
    painter.end();
    // The format is fixed, so a name typed with another suffix still receives PNG data.
    if (!pixmap.save(files.first(), "PNG"))
        QMessageBox::warning(this, windowTitle(),
                             tr("Не удалось сохранить график в файл %1").arg(files.first()));
}
