// A reading's way through the window: the instrument's reading ends the sweep's record row and
// goes to the plot; the plot's verdict on the point (stored, refused, beyond a limit line) is
// shown in the instrument's and the channel's table rows and the large displays.

#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include "qlabelclick.h"
#include "qwtmeassource.h"
#include "qwttav.h"
#include "recmeas.h"
#include "tavlist.h"
#include "tavsound.h"

#include <QDateTime>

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

void MainWindow::recCurrentMeas(int index)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (!t || t->qwtIndex < 0)
        return;
    const qwtMeasSource src(qwt, t->qwtIndex);
    // A new start or fewer points than at the last row: the plot data started again, however
    // that happened, and the old row time must not hold the next row back. While the restarted
    // data have no points yet, the recorder holds the row back itself.
    sweepState &s = sweeps[index];
    int points = 0;
    for (int c = 0; c < src.chCount(); ++c)
        points += src.pointCount(c);
    const QDateTime start = src.startDateTime();
    if (points > 0) {
        if (s.restarted || start != s.start || points < s.points) {
            if (measRecorder *rec = recMeas->recorderFor(index))
                rec->restartTime();
        }
        s.restarted = false;
        s.start = start;
        s.points = points;
    }
    recMeas->writeRow(index, src);
}

void MainWindow::restartRecordTime(int qwtIndex)
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;
    // Taken up by the next row, once the new data have points.
    sweeps[t->tavIndex].restarted = true;
}

void MainWindow::restartPlotData(int qwtIndex)
{
    // A file's start lies anywhere in the past (or the future): live points counted from it
    // would get times far off or be refused as negative.
    if (readBackPlots.removeAll(qwtIndex) > 0)
        qwt->prepareMeas(qwtIndex, QDateTime::currentDateTime());
    else
        qwt->clear(qwtIndex);
    restartRecordTime(qwtIndex);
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
