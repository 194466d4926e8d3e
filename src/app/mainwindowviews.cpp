// The instrument and channel tables with the large displays: full rebuilds, progress bars, the
// failure box and the marks that follow the plot's main instrument and view state.

#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include "qlabelclick.h"
#include "qwttav.h"
#include "tavlist.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>

namespace {

constexpr int kProgressWidth = 50;

// The large unit shrinks with its length, but never below a size a font rule can carry.
constexpr int kUnitFontPt = 32;
constexpr int kUnitFontBasePt = 30;
constexpr int kUnitFontMinPt = 8;

// Ties a row's check box to its instrument. Rows are reused when the list changes, so the index is
// kept on the box and read at the moment of the click.
const char kTavIndexProperty[] = "tavIndex";

// One or two characters get 32 pt. From three on the size is 30 minus the length: 3 characters
// give 27 pt, 10 give 20 pt, and from 22 on it stays at 8 pt.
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
        // The table deletes the items and cell widgets of the rows cut off, so pointers to them
        // must not be kept.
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
    // The cell widget is a holder that centres the box, so the box is searched for among its
    // children. A row without a cell widget gives null.
    QWidget *w = table->cellWidget(row, kColShow);
    return w ? w->findChild<QCheckBox *>() : nullptr;
}

} // namespace

// Rows follow the order of devList->keys(), as updUI fills them, with row 0 left out: the first
// key is in row 1, the third in row 3. An unknown instrument gives -1. After a list change the
// number fits the table only once updUI has run.
int MainWindow::devRow(int tavIndex) const
{
    const int pos = devList->keys().indexOf(tavIndex);
    return pos < 0 ? -1 : pos + 1;
}

// Compares with the window's mainIndex, not with the plot's own main instrument; a plot index
// without a list entry is not main.
bool MainWindow::isMainQwt(int qwtIndex) const
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    return t && t->tavIndex == mainIndex;
}

void MainWindow::setUnitDisplay(const QString &unit)
{
    lcdMeasDim->setText(unit);
    // A new style sheet re-polishes the label: only a different rule is set.
    const QString rule = unitFontRule(unit);
    if (lcdMeasDim->styleSheet() != rule)
        lcdMeasDim->setStyleSheet(rule);
}

void MainWindow::updUI()
{
    // Queued points are written first, so that none of them overwrites the rebuilt cells later.
    // showFramePoints empties the queue before it shows a point, so the updUI call made from a
    // point's row finds nothing queued and does not recurse.
    showFramePoints();
    QTableWidget *devTable = ui->devTable;
    const QList<int> keys = devList->keys();
    const int n = keys.size();

    if (devTable->rowCount() > n + 1) {
        devTable->setRowCount(n + 1);
        // After a removal a remaining row may stand for another instrument, whose progress the old
        // bar does not show. A hidden bar is reused and shown again by the next progress report.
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
            // One connection serves the box for its whole life: the handler looks the instrument
            // up by the box's property, so a row that changes hands needs no reconnecting.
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
        // Grey marks an instrument that is in the list but has no device index at present.
        const QBrush brush(t->devIndex >= 0 ? Qt::black : Qt::lightGray, Qt::SolidPattern);
        const bool isMain = t->tavIndex == mainIndex;
        setCell(devTable, r, kColMarker, isMain ? QStringLiteral("<") : QString());
        const QBrush marker = isMain ? QBrush(mainRowColor, Qt::SolidPattern) : QBrush();
        setCellBackground(devTable, r, kColShow, marker);
        setCellBackground(devTable, r, kColMarker, marker);

        const int q = t->qwtIndex;
        const QwtTAV::_dev *d = q >= 0 ? qwt->getDev(q) : nullptr;
        if (QCheckBox *box = rowCheckBox(devTable, r)) {
            // Must come before setChecked: that emits stateChanged at once when the state differs,
            // and with the old index the handler would show or hide the row's previous instrument.
            box->setProperty(kTavIndexProperty, t->tavIndex);
            box->setChecked(d && d->show);
        }

        QString value = QStringLiteral("--");
        QString dim = QStringLiteral("-");
        QString channel = QStringLiteral("-");
        if (d) {
            value = qwt->getChMeasStr(q, kMainChannel);
            const int mainCh = qwt->getChMain(q);
            // The unit comes from the plot once it counts measurements; until then the name of the
            // measurement type set for the main channel stands in. With neither, the dash stays.
            if (qwt->getChMeasCount(q, kMainChannel, true) > 0)
                dim = qwt->getChDim(q, kMainChannel);
            else if (mainCh >= 0)
                dim = t->options->getChMeasTypeName(uchar(mainCh));
            if (mainCh >= 0)
                channel = QString::number(mainCh + 1);
        }
        // The order must match the columns from kDevColName to kDevColCh, since the loop picks
        // each text by its distance from the first column.
        const QString texts[] = {t->options->getDevName(false), t->options->getDevNumberStr(),
                                 value, dim, channel};
        for (int c = kDevColName; c <= kDevColCh; ++c) {
            setCell(devTable, r, c, texts[c - kDevColName]);
            setCellBrush(devTable, r, c, brush);
        }
    }

    const tavList::_tav *m = devList->getTavByIndex(mainIndex);
    // Without a main instrument there are no channels to list: the table is cut down to row 0.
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
    // Without a plot entry the count is 0, so the table shrinks to row 0 and the loop below does
    // not run, which keeps q = -1 away from the plot calls in it.
    const int c = q >= 0 ? qwt->getChCount(q) : 0;
    resizeRows(chTable, c + 1);
    const optionsTAV8 *o = m->options;
    const int mainCh = q >= 0 ? qwt->getChMain(q) : -1;

    for (int ch = 0; ch < c; ++ch) {
        const int r = ch + 1;
        const uchar uch = uchar(ch);
        // The plot can hold more channels than the instrument reports; those beyond its count are
        // treated as off.
        const bool on = ch < o->getDevChCount() && o->channels.value(ch).onOff == optionsTAV8::chOn;
        // An off channel is greyed only when the instrument has a type and has been processed;
        // before that its rows stay black.
        const bool grey = !on && o->devType != 0 && m->processed;
        const QBrush brush(grey ? Qt::lightGray : Qt::black, Qt::SolidPattern);

        if (QTableWidgetItem *item = cellItem(chTable, r, kColShow)) {
            item->setText(QString::number(ch + 1));
            item->setData(Qt::DecorationRole,
                          channelSwatch(qwt->getChShow(q, uch), qwt->getChColor(q, uch)));
            item->setForeground(brush);
            // Clears the mark of a former main channel in this column; the row of the present one
            // is coloured again further down.
            item->setBackground(QBrush());
        }
        setCell(chTable, r, kChColValue, qwt->getChMeasStr(q, uch));
        setCell(chTable, r, kChColDim,
                qwt->getChMeasCount(q, uch, true) > 0 ? qwt->getChDim(q, uch)
                                                      : o->getChMeasTypeName(uch));
        setCell(chTable, r, kChColDX, qwt->getChDXStr(q, uch));
        setCell(chTable, r, kChColDY, qwt->getChDYStr(q, uch));

        // Both start at values that mean no reference, and the text and tooltip change only if
        // getChDiff leaves a real channel and a valid plot index in them.
        uchar refCh = kMainChannel;
        int refIndex = -1;
        qwt->getChDiff(&refCh, &refIndex, q, uch);
        QString diffText = QStringLiteral("-");
        QString tip = tr("Измерение разности выключено");
        if (refCh != kMainChannel && refIndex >= 0) {
            diffText = QString::number(refCh + 1);
            // The reference channel may belong to another instrument, so it is looked up by its
            // own plot index. If that has no list entry, its name and number stay blank in the
            // tooltip.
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

        // Channel numbers start at 0, so a main channel of -1 matches no row.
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

// Shows a progress report as a bar laid over the marker cell of the instrument's row. The bar is
// made at the first report and reused until a report of 0 out of 0 ends it.
void MainWindow::showProgress(int devIndex, int progress, int maxProgress, uchar address)
{
    showFramePoints();
    Q_UNUSED(address)
    const tavList::_tav *t = devList->getTavByDevIndex(devIndex);
    if (!t)
        return;
    const int r = devRow(t->tavIndex);
    // The list may hold an instrument the table has no row for yet, and devRow gives -1 for an
    // unknown one. Row 0 belongs to no instrument.
    if (r < 1 || r >= ui->devTable->rowCount())
        return;
    auto *bar = qobject_cast<QProgressBar *>(ui->devTable->cellWidget(r, kColMarker));
    if (!bar) {
        bar = new QProgressBar(this);
        bar->setFixedWidth(kProgressWidth);
        // The table takes ownership of the bar, so removeCellWidget later disposes of it too.
        ui->devTable->setCellWidget(r, kColMarker, bar);
    }
    if (progress == -1) {
        bar->setRange(0, maxProgress);
        bar->setValue(-1);
        // The bar may be a reused one that updUI has hidden, so it is shown explicitly.
        bar->show();
    } else if (progress == 0 && maxProgress == 0) {
        // 0 out of 0 means finished. It has to be caught before the general case, where a range of
        // 0 to 0 would turn the bar into Qt's endless busy indicator. The main instrument's cell
        // then gets its mark back.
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

void MainWindow::tavDevError(int index, uchar code, const QString &msg)
{
    showFramePoints();
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (!t)
        return;
    const int r = devRow(index);
    if (r >= 1 && r < ui->devTable->rowCount()) {
        // A bar still standing in the cell is taken away here, without waiting for a closing 0 out
        // of 0 report.
        ui->devTable->removeCellWidget(r, kColMarker);
        QTableWidgetItem *item = newCentredItem();
        if (index == mainIndex) {
            item->setBackground(QBrush(mainRowColor, Qt::SolidPattern));
            item->setText(QStringLiteral("<"));
        }
        // setItem deletes the cell's former item and takes ownership of the new one, so the new
        // item starts without old text or colour and gets the mark only for the main instrument.
        ui->devTable->setItem(r, kColMarker, item);
    }
    const QString text = tr("ОШИБКА №") + QString::number(code) + QStringLiteral("\n") +
                         tr("Неисправность прибора ") + t->options->getDevTypeStr(true) +
                         QStringLiteral(" № ") + t->options->getDevNumberStr() +
                         QStringLiteral("\n") + msg;
    // The box runs its own event loop until it is closed, and the list may change meanwhile. The
    // row and the text are therefore finished beforehand, and t is not used afterwards.
    QMessageBox::warning(this, tr("Неисправность прибора"), text, QMessageBox::Ok);
}

void MainWindow::qwtDevChanged(int qwtIndex)
{
    // Has to precede the clearing below: points still queued would otherwise tint their rows again
    // afterwards.
    showFramePoints();
    if (!isMainQwt(qwtIndex))
        return;
    QTableWidget *chTable = ui->chTable;
    // Clears the value columns of every channel row, including the yellow of refused points, which
    // clearNewestTint keeps. The number and marker columns lie outside the loop and keep their
    // main-channel colour.
    for (int r = 1; r < chTable->rowCount(); ++r) {
        for (int col = kChColValue; col <= kChColDiff; ++col) {
            if (QTableWidgetItem *item = chTable->item(r, col))
                item->setBackground(QBrush());
        }
    }
}

void MainWindow::qwtChanged(int qwtIndex)
{
    showFramePoints();
    if (!isMainQwt(qwtIndex))
        return;
    // Grey text on a large display tells that showing its quantity is switched off in the plot.
    lcdMeas->setStyleSheet(qwt->getMeasShow(qwtIndex) ? QStringLiteral("color: #215767;")
                                                      : QStringLiteral("color: gray;"));
    lcdAver->setStyleSheet(qwt->getAverShow(qwtIndex) ? QStringLiteral("color: #215767;")
                                                      : QStringLiteral("color: gray;"));
    ui->dXBtn->setText(QStringLiteral("X: ") + qwt->getScaleXLabel());
    ui->dYBtn->setText(QStringLiteral("Y: ") + qwt->getScaleYLabel());
    ui->modeXBtn->setText(qwt->getChModeXLabel());
    ui->modeBtn->setText(qwt->getChModeLabel());

    // All three are released first, so that at most one ends up checked; a mode without a button
    // here leaves them all released.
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
    // The main channel's row must already exist: main channel 2 sits in row 3 and needs at least 4
    // rows. A table that has not grown that far is left alone.
    if (mainCh >= 0 && chTable->rowCount() > mainCh + 1) {
        for (int r = 1; r < chTable->rowCount(); ++r) {
            // The former main channel is not known here, so the mark is cleared from every row and
            // then set on one.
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
    // The button is checked for every tracking mode other than LimitsOff.
    ui->trackBtn->setChecked(qwt->getModeTrack(qwtIndex) != QwtTAV::LimitsOff);
}
