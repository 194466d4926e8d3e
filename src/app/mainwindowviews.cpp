// The instruments in the plot, the tables and large displays, the reading and alarm display and
// the stored plot settings: the receivers of the list's and the plot's signals.

#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include "findtav.h"
#include "qlabelclick.h"
#include "qwttav.h"
#include "tavlist.h"
#include "tavpropkeys.h"
#include "tavsound.h"
#include "tavsql.h"

#include <QBrush>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QProgressBar>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

constexpr int kProgressWidth = 50;
constexpr int kMaxPlotEntries = 255;
constexpr uint kCyclicMeasMode = 2;

// The large unit shrinks with its length, but never below a size a font rule can carry.
constexpr int kUnitFontPt = 32;
constexpr int kUnitFontBasePt = 30;
constexpr int kUnitFontMinPt = 8;

const char kTavIndexProperty[] = "tavIndex";

QString unitFontRule(const QString &unit)
{
    int pt = kUnitFontPt;
    if (unit.length() > 2)
        pt = qMax(kUnitFontMinPt, kUnitFontBasePt - unit.length());
    return QStringLiteral("font: %1pt;").arg(pt);
}

// Grows or cuts the table to rows lines; every cell of a new line gets a centred item.
void resizeRows(QTableWidget *table, int rows)
{
    const int old = table->rowCount();
    if (old > rows) {
        table->setRowCount(rows);
        return;
    }
    if (old == rows)
        return;
    table->setRowCount(rows);
    for (int r = old; r < rows; ++r) {
        for (int c = 0; c < kTableColumns && c < table->columnCount(); ++c)
            table->setItem(r, c, newCentredItem());
    }
}

QCheckBox *rowCheckBox(QTableWidget *table, int row)
{
    QWidget *w = table->cellWidget(row, kColShow);
    return w ? w->findChild<QCheckBox *>() : nullptr;
}

} // namespace

int MainWindow::devRow(int tavIndex) const
{
    const int pos = devList->keys().indexOf(tavIndex);
    return pos < 0 ? -1 : pos + 1;
}

bool MainWindow::isMainQwt(int qwtIndex) const
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    return t && t->tavIndex == mainIndex;
}

void MainWindow::setUnitDisplay(const QString &unit)
{
    lcdMeasDim->setText(unit);
    lcdMeasDim->setStyleSheet(unitFontRule(unit));
}

void MainWindow::updUI()
{
    QTableWidget *devTable = ui->devTable;
    const QList<int> keys = devList->keys();
    const int n = keys.size();

    if (devTable->rowCount() > n + 1) {
        devTable->setRowCount(n + 1);
        for (int r = 1; r < devTable->rowCount(); ++r) {
            if (auto *bar = qobject_cast<QProgressBar *>(devTable->cellWidget(r, kColMarker)))
                bar->hide();
        }
    } else if (devTable->rowCount() < n + 1) {
        const int old = devTable->rowCount();
        resizeRows(devTable, n + 1);
        for (int r = old; r < n + 1; ++r) {
            auto *holder = new QWidget;
            auto *layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *box = new QCheckBox;
            layout->addWidget(box);
            layout->setAlignment(Qt::AlignCenter);
            connect(
                box, &QCheckBox::stateChanged, this,
                [this, box](int state) {
                    const tavList::_tav *t =
                        devList->getTavByIndex(box->property(kTavIndexProperty).toInt());
                    if (t && t->qwtIndex >= 0)
                        qwt->setDevShow(state == Qt::Checked, t->qwtIndex);
                },
                Qt::DirectConnection);
            devTable->setCellWidget(r, kColShow, holder);
        }
    }

    for (int i = 0; i < n; ++i) {
        const int r = i + 1;
        const tavList::_tav *t = devList->getTavByIndex(keys.at(i));
        if (!t)
            continue;
        const QBrush brush(t->devIndex >= 0 ? Qt::black : Qt::lightGray, Qt::SolidPattern);
        const bool isMain = t->tavIndex == mainIndex;
        setCell(devTable, r, kColMarker, isMain ? QStringLiteral("<") : QString());
        const QBrush marker = isMain ? QBrush(mainRowColor, Qt::SolidPattern) : QBrush();
        setCellBackground(devTable, r, kColShow, marker);
        setCellBackground(devTable, r, kColMarker, marker);

        const int q = t->qwtIndex;
        const QwtTAV::_dev *d = q >= 0 ? qwt->getDev(q) : nullptr;
        if (QCheckBox *box = rowCheckBox(devTable, r)) {
            box->setProperty(kTavIndexProperty, t->tavIndex);
            box->setChecked(d && d->show);
        }

        QString value = QStringLiteral("--");
        QString dim = QStringLiteral("-");
        QString channel = QStringLiteral("-");
        if (d) {
            value = qwt->getChMeasStr(q, kMainChannel);
            const int mainCh = qwt->getChMain(q);
            if (qwt->getChMeasCount(q, kMainChannel, true) > 0)
                dim = qwt->getChDim(q, kMainChannel);
            else if (mainCh >= 0)
                dim = t->options->getChMeasTypeName(uchar(mainCh));
            if (mainCh >= 0)
                channel = QString::number(mainCh + 1);
        }
        const QString texts[] = {t->options->getDevName(false), t->options->getDevNumberStr(),
                                 value, dim, channel};
        for (int c = kDevColName; c <= kDevColCh; ++c) {
            setCell(devTable, r, c, texts[c - kDevColName]);
            setCellBrush(devTable, r, c, brush);
        }
    }

    const tavList::_tav *m = devList->getTavByIndex(mainIndex);
    if (!m) {
        ui->chTable->setRowCount(1);
        return;
    }
    const int q = m->qwtIndex;
    devTable->selectRow(devRow(mainIndex));
    ui->lcdGroupBox->setTitle(m->options->getDevTypeStr(true) + QStringLiteral(" № ") +
                              m->options->getDevNumberStr());
    if (q >= 0) {
        lcdMeas->setText(qwt->getChMeasStr(q, kMainChannel));
        lcdAver->setText(qwt->getChAverStr(q, kMainChannel));
        setUnitDisplay(qwt->getChDim(q, kMainChannel));
    }
    ui->recBtn->setChecked(m->recording);
    updChannelRows(mainIndex);
}

void MainWindow::updChannelRows(int tavIndex)
{
    const tavList::_tav *m = devList->getTavByIndex(tavIndex);
    if (!m)
        return;
    QTableWidget *chTable = ui->chTable;
    const int q = m->qwtIndex;
    const int c = q >= 0 ? qwt->getChCount(q) : 0;
    resizeRows(chTable, c + 1);
    const optionsTAV8 *o = m->options;
    const int mainCh = q >= 0 ? qwt->getChMain(q) : -1;

    for (int ch = 0; ch < c; ++ch) {
        const int r = ch + 1;
        const uchar uch = uchar(ch);
        const bool on = ch < o->getDevChCount() && o->channels.value(ch).onOff == optionsTAV8::chOn;
        const bool grey = !on && o->devType != 0 && m->processed;
        const QBrush brush(grey ? Qt::lightGray : Qt::black, Qt::SolidPattern);

        if (QTableWidgetItem *item = cellItem(chTable, r, kColShow)) {
            item->setText(QString::number(ch + 1));
            item->setData(Qt::DecorationRole,
                          channelSwatch(qwt->getChShow(q, uch), qwt->getChColor(q, uch)));
            item->setForeground(brush);
            item->setBackground(QBrush());
        }
        setCell(chTable, r, kChColValue, qwt->getChMeasStr(q, uch));
        setCell(chTable, r, kChColDim,
                qwt->getChMeasCount(q, uch, true) > 0 ? qwt->getChDim(q, uch)
                                                      : o->getChMeasTypeName(uch));
        setCell(chTable, r, kChColDX, qwt->getChDXStr(q, uch));
        setCell(chTable, r, kChColDY, qwt->getChDYStr(q, uch));

        uchar refCh = kMainChannel;
        int refIndex = -1;
        qwt->getChDiff(&refCh, &refIndex, q, uch);
        QString diffText = QStringLiteral("-");
        QString tip = tr("Измерение разности выключено");
        if (refCh != kMainChannel && refIndex >= 0) {
            diffText = QString::number(refCh + 1);
            const tavList::_tav *ref = devList->getTavByQwtIndex(refIndex);
            const QString name = ref ? ref->options->getDevTypeStr(true) : QString();
            const QString number = ref ? ref->options->getDevNumberStr() : QString();
            tip = tr("Разность с ") + name + QStringLiteral(" №") + number + QStringLiteral(", ") +
                  tr("канал №") + QString::number(refCh + 1);
        }
        setCell(chTable, r, kChColDiff, diffText);
        if (QTableWidgetItem *item = cellItem(chTable, r, kChColDiff))
            item->setToolTip(tip);
        for (int col = kChColValue; col <= kChColDiff; ++col)
            setCellBrush(chTable, r, col, brush);

        if (ch == mainCh) {
            setCell(chTable, r, kColMarker, QStringLiteral("<"));
            setCellBackground(chTable, r, kColShow, QBrush(mainRowColor, Qt::SolidPattern));
            setCellBackground(chTable, r, kColMarker, QBrush(mainRowColor, Qt::SolidPattern));
        } else {
            setCell(chTable, r, kColMarker, QString());
            setCellBackground(chTable, r, kColMarker, QBrush());
        }
    }
}

void MainWindow::showProgress(int devIndex, int progress, int maxProgress, uchar address)
{
    Q_UNUSED(address)
    const tavList::_tav *t = devList->getTavByDevIndex(devIndex);
    if (!t)
        return;
    const int r = devRow(t->tavIndex);
    if (r < 1 || r >= ui->devTable->rowCount())
        return;
    auto *bar = qobject_cast<QProgressBar *>(ui->devTable->cellWidget(r, kColMarker));
    if (!bar) {
        bar = new QProgressBar(this);
        bar->setFixedWidth(kProgressWidth);
        ui->devTable->setCellWidget(r, kColMarker, bar);
    }
    if (progress == -1) {
        bar->setRange(0, maxProgress);
        bar->setValue(-1);
        bar->show();
    } else if (progress == 0 && maxProgress == 0) {
        ui->devTable->removeCellWidget(r, kColMarker);
        if (t->tavIndex == mainIndex) {
            setCellBackground(ui->devTable, r, kColMarker, QBrush(mainRowColor, Qt::SolidPattern));
            setCell(ui->devTable, r, kColMarker, QStringLiteral("<"));
        }
    } else {
        bar->setRange(0, maxProgress);
        bar->setValue(progress);
        bar->show();
    }
}

void MainWindow::tavAdded(int index, bool adopted)
{
    Q_UNUSED(adopted)
    if (index < 0)
        return;
    tavList::_tav *t = devList->getTavByIndex(index);
    if (!t)
        return;
    const int n = t->options->getDevChCount();
    if (qwt->getDevKeys().size() < kMaxPlotEntries) {
        // The plot entry is complete before the list entry learns its index, so the settings
        // handlers find nothing to store until applySqlProperty has read them.
        const int k = qwt->addDev(uchar(n));
        t = devList->getTavByIndex(index);
        if (t && k >= 0) {
            t->qwtIndex = k;
            qwt->setChCount(uchar(n), k);
        }
    }
    if (devList->count() == 1)
        mainIndex = index;
    applySqlProperty(index);
    updUI();
}

void MainWindow::tavRemoved(int index, int qwtIndex)
{
    if (qwtIndex >= 0 && qwt->getDev(qwtIndex))
        qwt->rmDev(qwtIndex);
    const QList<int> keys = devList->keys();
    if (!keys.isEmpty()) {
        if (index == mainIndex) {
            mainIndex = keys.last();
            qwt->setDevMain(devList->getQWTIndex(mainIndex));
            const int dbId = devList->getDBIndex(mainIndex);
            if (dbId > 0)
                sql->setAppProperty(QLatin1String(tavKeys::kMainDeviceId), dbId);
        }
        updUI();
        return;
    }
    mainIndex = -1;
    qwt->setDevMain(-1);
    ui->lcdGroupBox->setTitle(QStringLiteral("-"));
    updUI();
}

void MainWindow::resizePlotChannels(int index)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (t && t->options->devType != 0 && t->qwtIndex >= 0)
        qwt->setChCount(uchar(t->options->getDevChCount()), t->qwtIndex);
}

void MainWindow::tavIdentChanged(int index)
{
    resizePlotChannels(index);
    applySqlProperty(index);
    updUI();
}

void MainWindow::tavDevChanged(int index)
{
    resizePlotChannels(index);
    updUI();
}

void MainWindow::tavChChanged(int index, uchar ch)
{
    Q_UNUSED(ch)
    if (index == mainIndex)
        updUI();
}

void MainWindow::tavReadMeas(int index, double meas, uchar ch, const QString &dim)
{
    // An instrument without a plot entry is never addressed: -1 would mean the main instrument.
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (!t || t->qwtIndex < 0)
        return;
    sweepState &s = sweeps[index];
    // The row holds the sweep that has just ended, so it goes out before the new reading.
    if (ch <= s.preCh && t->recording)
        recCurrentMeas(index);
    s.preCh = ch;
    qwt->addPoint(meas, dim, t->qwtIndex, ch);
}

void MainWindow::tavReadRec(int index, const QMap<quint8, QVector<optionsTAV8::_recItem>> &items,
                            const QDateTime &start)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    const int q = devList->getQWTIndex(index);
    if (!t || q < 0)
        return;

    // Live points of a connected instrument are stamped by this computer's clock from the
    // plot's start. When the instrument's clock runs ahead, its start would put them before the
    // recorded ones or below zero (refused): the origin moves back so that the newest recorded
    // reading is not later than now.
    QDateTime origin = start;
    if (t->devIndex >= 0) {
        double last = 0.0;
        for (const QVector<optionsTAV8::_recItem> &readings : items) {
            for (const optionsTAV8::_recItem &r : readings)
                last = qMax(last, double(r.time));
        }
        const QDateTime latest = origin.addMSecs(qint64(last * 1000.0));
        const QDateTime now = QDateTime::currentDateTime();
        if (!origin.isValid() || latest > now)
            origin = now.addMSecs(-qint64(last * 1000.0));
    }

    qwt->prepareMeas(q, origin);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        for (const optionsTAV8::_recItem &r : it.value()) {
            if (devList->getQWTIndex(index) != q)
                return; // the instrument left while a handler ran
            qwt->addPoint(double(r.value), double(r.time), r.unit, q, it.key());
        }
    }
}

void MainWindow::tavFind(int index)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (t)
        findDev->find(true, t->options->devType, t->options->devNumber);
}

void MainWindow::tavDevError(int index, uchar code, const QString &msg)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (!t)
        return;
    const int r = devRow(index);
    if (r >= 1 && r < ui->devTable->rowCount()) {
        ui->devTable->removeCellWidget(r, kColMarker);
        QTableWidgetItem *item = newCentredItem();
        if (index == mainIndex) {
            item->setBackground(QBrush(mainRowColor, Qt::SolidPattern));
            item->setText(QStringLiteral("<"));
        }
        ui->devTable->setItem(r, kColMarker, item);
    }
    const QString text = tr("ОШИБКА №") + QString::number(code) + QStringLiteral("\n") +
                         tr("Неисправность прибора ") + t->options->getDevTypeStr(true) +
                         QStringLiteral(" № ") + t->options->getDevNumberStr() +
                         QStringLiteral("\n") + msg;
    QMessageBox::warning(this, tr("Неисправность прибора"), text, QMessageBox::Ok);
}

void MainWindow::clearNewestTint()
{
    QTableWidget *chTable = ui->chTable;
    for (int r = 1; r < chTable->rowCount(); ++r) {
        for (int col = kChColValue; col <= kChColDiff; ++col) {
            QTableWidgetItem *item = chTable->item(r, col);
            if (item && item->background().color() != QColor(Qt::yellow))
                item->setBackground(QBrush());
        }
    }
}

void MainWindow::qwtAddPoint(int qwtIndex, uchar ch)
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;
    const QString value = qwt->getChMeasStr(qwtIndex, ch);
    const QString dim = qwt->getChDim(qwtIndex, ch);
    const QBrush black(Qt::black, Qt::SolidPattern);

    const int r = devRow(t->tavIndex);
    const QString texts[] = {value, dim, QString::number(ch + 1)};
    for (int col = kDevColValue; col <= kDevColCh; ++col) {
        setCell(ui->devTable, r, col, texts[col - kDevColValue]);
        setCellBackground(ui->devTable, r, col, QBrush());
        setCellBrush(ui->devTable, r, col, black);
    }
    if (t->tavIndex != mainIndex)
        return;

    if (int(ch) == qwt->getChMain(qwtIndex)) {
        lcdMeas->setText(value);
        lcdAver->setText(qwt->getChAverStr(qwtIndex, ch));
        setUnitDisplay(dim);
    }
    clearNewestTint();
    if (ui->chTable->rowCount() <= ch + 1)
        updUI();
    t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;

    const optionsTAV8 *o = t->options;
    const bool off =
        int(ch) >= o->getDevChCount() || o->channels.value(ch).onOff != optionsTAV8::chOn;
    const QBrush brush(o->devType != 0 && off ? Qt::lightGray : Qt::black, Qt::SolidPattern);
    const int row = ch + 1;
    setCell(ui->chTable, row, kChColValue, value);
    setCell(ui->chTable, row, kChColDim, dim);
    setCell(ui->chTable, row, kChColDX, qwt->getChDXStr(qwtIndex, ch));
    setCell(ui->chTable, row, kChColDY, qwt->getChDYStr(qwtIndex, ch));
    for (int col = kChColValue; col <= kChColDiff; ++col) {
        setCellBackground(ui->chTable, row, col, QBrush(lastRowColor, Qt::SolidPattern));
        setCellBrush(ui->chTable, row, col, brush);
    }
}

void MainWindow::qwtPointTrackOff(int qwtIndex, uchar ch)
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;
    const QBrush red(Qt::red, Qt::SolidPattern);
    const int r = devRow(t->tavIndex);
    const QString texts[] = {qwt->getChMeasStr(qwtIndex, ch), qwt->getChDim(qwtIndex, ch),
                             QString::number(ch + 1) + QStringLiteral(" (!)")};
    for (int col = kDevColValue; col <= kDevColCh; ++col) {
        setCell(ui->devTable, r, col, texts[col - kDevColValue]);
        setCellBrush(ui->devTable, r, col, red);
    }
    if (t->tavIndex == mainIndex) {
        if (ui->chTable->rowCount() <= ch + 1)
            updUI();
        for (int col = kChColValue; col <= kChColDiff; ++col)
            setCellBrush(ui->chTable, ch + 1, col, red);
    }
    alarmSound->play();
}

void MainWindow::qwtErrorAddPoint(int qwtIndex, uchar ch)
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;
    const QBrush yellow(Qt::yellow, Qt::SolidPattern);
    const QBrush black(Qt::black, Qt::SolidPattern);
    const int index = t->tavIndex;
    if (index == mainIndex) {
        clearNewestTint();
        if (ui->chTable->rowCount() <= ch + 1)
            updUI();
        const int row = ch + 1;
        setCell(ui->chTable, row, kChColValue, QStringLiteral("--"));
        for (int col = kChColDim; col <= kChColDY; ++col)
            setCell(ui->chTable, row, col, QStringLiteral("-"));
        for (int col = kChColValue; col <= kChColDiff; ++col) {
            setCellBackground(ui->chTable, row, col, yellow);
            setCellBrush(ui->chTable, row, col, black);
        }
    }
    const int r = devRow(index);
    const QString texts[] = {QStringLiteral("--"), QStringLiteral("-"), QString::number(ch + 1)};
    for (int col = kDevColValue; col <= kDevColCh; ++col) {
        setCell(ui->devTable, r, col, texts[col - kDevColValue]);
        setCellBackground(ui->devTable, r, col, yellow);
        setCellBrush(ui->devTable, r, col, black);
    }
}

void MainWindow::storeDevProperty(int qwtIndex, const QString &key, const QVariant &value)
{
    if (const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex))
        sql->setDevProperty(t->dbId, key, value);
}

void MainWindow::qwtChMainChanged(int qwtIndex, uchar mainCh)
{
    tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    // An entry without channels has no main channel yet; storing its 0 would lose the stored one.
    if (!t || qwt->getChCount(qwtIndex) == 0)
        return;
    sql->setDevProperty(t->dbId, QLatin1String(tavKeys::kChMain), int(mainCh));
    optionsTAV8 *o = t->options;
    const bool send = mainCh != t->mainCh && o->devMeasMode != kCyclicMeasMode && o->devType != 0 &&
                      int(mainCh) < o->getDevChCount();
    t->mainCh = mainCh;
    if (send)
        emit o->onChApply(mainCh);
}

void MainWindow::qwtMeasShowChanged(int qwtIndex, bool show)
{
    storeDevProperty(qwtIndex, QLatin1String(tavKeys::kMeasShow), int(show));
}

void MainWindow::qwtAverShowChanged(int qwtIndex, bool show)
{
    storeDevProperty(qwtIndex, QLatin1String(tavKeys::kAverShow), int(show));
}

void MainWindow::qwtChScaleXChanged(int qwtIndex, uchar ch, uchar scale)
{
    storeDevProperty(qwtIndex, tavKeys::chPlotKey(ch, tavKeys::kChScaleX), int(scale));
}

void MainWindow::qwtChScaleYChanged(int qwtIndex, uchar ch, uchar scale)
{
    storeDevProperty(qwtIndex, tavKeys::chPlotKey(ch, tavKeys::kChScaleY), int(scale));
}

void MainWindow::qwtChColorChanged(int qwtIndex, uchar ch, const QColor &color)
{
    storeDevProperty(qwtIndex, tavKeys::chPlotKey(ch, tavKeys::kChColor), color.name());
    updUI();
}

void MainWindow::qwtChModeXChanged(int qwtIndex, uchar ch, int mode)
{
    storeDevProperty(qwtIndex, tavKeys::chPlotKey(ch, tavKeys::kChModeX), mode);
}

void MainWindow::qwtDevChanged(int qwtIndex)
{
    if (!isMainQwt(qwtIndex))
        return;
    QTableWidget *chTable = ui->chTable;
    for (int r = 1; r < chTable->rowCount(); ++r) {
        for (int col = kChColValue; col <= kChColDiff; ++col) {
            if (QTableWidgetItem *item = chTable->item(r, col))
                item->setBackground(QBrush());
        }
    }
}

void MainWindow::qwtChanged(int qwtIndex)
{
    if (!isMainQwt(qwtIndex))
        return;
    lcdMeas->setStyleSheet(qwt->getMeasShow(qwtIndex) ? QStringLiteral("color: #215767;")
                                                      : QStringLiteral("color: gray;"));
    lcdAver->setStyleSheet(qwt->getAverShow(qwtIndex) ? QStringLiteral("color: #215767;")
                                                      : QStringLiteral("color: gray;"));
    ui->dXBtn->setText(QStringLiteral("X: ") + qwt->getScaleXLabel());
    ui->dYBtn->setText(QStringLiteral("Y: ") + qwt->getScaleYLabel());
    ui->modeXBtn->setText(qwt->getChModeXLabel());
    ui->modeBtn->setText(qwt->getChModeLabel());

    ui->qwtZoomBtn->setChecked(false);
    ui->qwtScrollBtn->setChecked(false);
    ui->qwtMeasBtn->setChecked(false);
    switch (qwt->getChMode()) {
    case QwtTAV::Zoom:
        ui->qwtZoomBtn->setChecked(true);
        break;
    case QwtTAV::Measure:
        ui->qwtMeasBtn->setChecked(true);
        break;
    case QwtTAV::Shift:
        ui->qwtScrollBtn->setChecked(true);
        break;
    default:
        break;
    }

    const int mainCh = qwt->getChMain(qwtIndex);
    QTableWidget *chTable = ui->chTable;
    if (mainCh >= 0 && chTable->rowCount() > mainCh + 1) {
        for (int r = 1; r < chTable->rowCount(); ++r) {
            setCellBackground(chTable, r, kColShow, QBrush());
            setCellBackground(chTable, r, kColMarker, QBrush());
            setCell(chTable, r, kChColValue, qwt->getChMeasStr(qwtIndex, uchar(r - 1)));
            setCell(chTable, r, kChColDY, qwt->getChDYStr(qwtIndex, uchar(r - 1)));
        }
        setCellBackground(chTable, mainCh + 1, kColShow, QBrush(mainRowColor, Qt::SolidPattern));
        setCellBackground(chTable, mainCh + 1, kColMarker, QBrush(mainRowColor, Qt::SolidPattern));
    }
    if (const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex))
        setCell(ui->devTable, devRow(t->tavIndex), kDevColValue,
                qwt->getChMeasStr(qwtIndex, kMainChannel));
    ui->trackBtn->setChecked(qwt->getModeTrack(qwtIndex) != QwtTAV::LimitsOff);
}

void MainWindow::applyChannelProperties(const QMap<QString, QVariant> &p, int q, uchar ch)
{
    const QString dX = tavKeys::chPlotKey(ch, tavKeys::kChScaleX);
    if (p.contains(dX))
        qwt->setChScaleX(uchar(p.value(dX).toInt()), q, ch);
    const QString dY = tavKeys::chPlotKey(ch, tavKeys::kChScaleY);
    if (p.contains(dY))
        qwt->setChScaleY(uchar(p.value(dY).toInt()), q, ch);
    const QString color = tavKeys::chPlotKey(ch, tavKeys::kChColor);
    if (p.contains(color)) {
        QColor c;
        c.setNamedColor(p.value(color).toString());
        qwt->setChColor(c, q, ch);
    }
    const QString modeX = tavKeys::chPlotKey(ch, tavKeys::kChModeX);
    if (p.contains(modeX))
        qwt->setChModeX(QwtTAV::TmcModeX(p.value(modeX).toInt()), q, ch);
}

void MainWindow::applyShowProperties(const QMap<QString, QVariant> &p, int q)
{
    const QString meas = QLatin1String(tavKeys::kMeasShow);
    if (p.contains(meas))
        qwt->setMeasShow(p.value(meas).toBool(), q);
    const QString aver = QLatin1String(tavKeys::kAverShow);
    if (p.contains(aver))
        qwt->setAverShow(p.value(aver).toBool(), q);
}

void MainWindow::qwtAddCh(int qwtIndex, uchar ch)
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;
    const QMap<QString, QVariant> p = sql->getDevProperty(t->dbId);
    const QString mainKey = QLatin1String(tavKeys::kChMain);
    if (p.contains(mainKey) && qwt->getMainDev() == qwtIndex &&
        uchar(p.value(mainKey).toInt()) == ch)
        qwt->setChMain(ch, qwtIndex);
    applyShowProperties(p, qwtIndex);
    applyChannelProperties(p, qwtIndex, ch);
}

void MainWindow::applySqlProperty(int tavIndex)
{
    tavList::_tav *t = devList->getTavByIndex(tavIndex);
    if (!t)
        return;
    const int dbId = t->dbId;
    if (t->options->devType != 0 && dbId >= 1 && sql->db.isOpen()) {
        for (int n = 0; n < t->options->getDevChCount(); ++n) {
            const QString text = sql->getDevPropertyValue(dbId, tavKeys::chDimKey(n)).toString();
            if (!text.isEmpty())
                t->options->setChMeasType(uchar(n), optionsTAV8::measTempCust, text);
        }
    }

    const int q = t->qwtIndex;
    if (q >= 0) {
        const QMap<QString, QVariant> p = sql->getDevProperty(dbId);
        const QString mainKey = QLatin1String(tavKeys::kChMain);
        if (p.contains(mainKey))
            qwt->setChMain(uchar(p.value(mainKey).toInt()), q);
        applyShowProperties(p, q);
        for (int n = 0; n < qwt->getChCount(q); ++n)
            applyChannelProperties(p, q, uchar(n));
    }

    t = devList->getTavByIndex(tavIndex);
    if (!t || t->dbId < 0)
        return;
    if (t->dbId == sql->getAppProperty(QLatin1String(tavKeys::kMainDeviceId)).toInt()) {
        if (t->qwtIndex >= 0)
            qwt->setDevMain(t->qwtIndex);
        mainIndex = tavIndex;
    }
}

void MainWindow::setTrackMode(int mode)
{
    qwt->setModeTrack(QwtTAV::TmcTrackingMode(mode));
}
