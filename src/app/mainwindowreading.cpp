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

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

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

// ---- the plot's verdict on a point, shown once per frame ----

void MainWindow::buildFrameTimer()
{
    frameTimer = new QTimer(this);
    frameTimer->setSingleShot(true);
    connect(frameTimer, &QTimer::timeout, this, &MainWindow::showFramePoints);

    paintTimer = new QTimer(this);
    paintTimer->setSingleShot(true);
    connect(paintTimer, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
}

bool MainWindow::event(QEvent *event)
{
    // A repaint asked for too soon after the last one is done once the paint frame is over;
    // the paints asked for meanwhile are all done by that one.
    if (event->type() == QEvent::UpdateRequest && frameMs > 0) {
        if (paintClock.isValid() && paintClock.elapsed() < kPaintFrameMs) {
            if (!paintTimer->isActive())
                paintTimer->start(int(kPaintFrameMs - paintClock.elapsed()));
            return true;
        }
        paintClock.start();
    }
    return QMainWindow::event(event);
}

void MainWindow::qwtAddPoint(int qwtIndex, uchar ch)
{
    queuePoint(qwtIndex, ch, framePoint::Stored);
}

void MainWindow::qwtErrorAddPoint(int qwtIndex, uchar ch)
{
    queuePoint(qwtIndex, ch, framePoint::Refused);
}

void MainWindow::qwtPointTrackOff(int qwtIndex, uchar ch)
{
    if (!devList->getTavByQwtIndex(qwtIndex))
        return;
    // The mark of a violation rides on the stored point it follows; the alarm sounds at once.
    if (frameMs > 0 && !framePoints.isEmpty()) {
        framePoint &last = framePoints.last();
        if (last.qwtIndex == qwtIndex && last.ch == ch && last.kind == framePoint::Stored) {
            last.beyond = true;
            alarmSound->play();
            return;
        }
    }
    queuePoint(qwtIndex, ch, framePoint::Beyond);
    alarmSound->play();
}

void MainWindow::queuePoint(int qwtIndex, uchar ch, framePoint::kinds kind)
{
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t)
        return;
    framePoint p;
    p.tavIndex = t->tavIndex;
    p.qwtIndex = qwtIndex;
    p.ch = ch;
    p.kind = kind;
    p.main = t->tavIndex == mainIndex;
    if (p.main && kind == framePoint::Stored && int(ch) == qwt->getChMain(qwtIndex)) {
        // A later refused point must not take the value off the large displays.
        frameDisplays.meas = qwt->getChMeasStr(qwtIndex, ch);
        frameDisplays.aver = qwt->getChAverStr(qwtIndex, ch);
        frameDisplays.dim = qwt->getChDim(qwtIndex, ch);
        p.displays = true;
    }
    if (frameMs <= 0) {
        showPoint(p, true, true, true);
        return;
    }
    framePoints.append(p);
    if (!frameTimer->isActive())
        frameTimer->start(frameMs);
}

void MainWindow::showFramePoints()
{
    frameTimer->stop();
    if (framePoints.isEmpty())
        return;
    const QVector<framePoint> points = std::exchange(framePoints, {});
    // A point's row writes are left out when a later point of the same row rewrites them all.
    // A frame holds a few rows' points: a short list searched through costs less than a set.
    QVector<std::pair<bool, bool>> parts(points.size());
    QVarLengthArray<int, 64> devRowsTaken;
    QVarLengthArray<int, 64> chRowsTaken;
    const auto taken = [](const QVarLengthArray<int, 64> &keys, int key) {
        return std::find(keys.cbegin(), keys.cend(), key) != keys.cend();
    };
    for (int i = points.size() - 1; i >= 0; --i) {
        const framePoint &p = points.at(i);
        const int chKey = p.tavIndex * 256 + p.ch;
        const bool devRowPart = !taken(devRowsTaken, p.tavIndex);
        const bool chRowPart = !taken(chRowsTaken, chKey);
        parts[i] = {devRowPart, chRowPart};
        if (p.kind != framePoint::Beyond) {
            if (devRowPart)
                devRowsTaken.append(p.tavIndex);
            if (chRowPart)
                chRowsTaken.append(chKey);
        }
    }
    // Only the frame's newest point of the main instrument ends with the newest-reading tint:
    // the channel rows before it go untinted at once instead of tinted and cleared again, so
    // that no cell changes back and forth and repaints for nothing.
    int newest = -1;
    for (int i = points.size() - 1; i >= 0 && newest < 0; --i) {
        const framePoint &p = points.at(i);
        if (p.kind != framePoint::Beyond && p.main && p.tavIndex == mainIndex)
            newest = i;
    }
    for (int i = 0; i < points.size(); ++i)
        showPoint(points.at(i), parts.at(i).first, parts.at(i).second, i == newest);
}

void MainWindow::showPoint(const framePoint &p, bool devRowPart, bool chRowPart, bool newest)
{
    const tavList::_tav *t = devList->getTavByIndex(p.tavIndex);
    if (!t || t->qwtIndex != p.qwtIndex)
        return;
    // The channel table shows the main instrument only: a point of another one, or one taken
    // before the main instrument changed, has its rows rebuilt by that change.
    const bool main = p.main && p.tavIndex == mainIndex;
    switch (p.kind) {
    case framePoint::Stored:
        if (devRowPart)
            showStoredDevRow(p.tavIndex, p.qwtIndex, p.ch);
        if (main) {
            if (p.displays)
                showDisplays();
            showStoredChRow(p.qwtIndex, p.ch, chRowPart, newest);
        }
        if (p.beyond)
            showBeyond(p, devRowPart, main, chRowPart);
        break;
    case framePoint::Refused:
        if (main)
            showRefusedChRow(p.ch, chRowPart, newest);
        if (devRowPart)
            showRefusedDevRow(p.tavIndex, p.ch);
        break;
    case framePoint::Beyond:
        showBeyond(p, devRowPart, main, chRowPart);
        break;
    }
}

void MainWindow::showDisplays()
{
    lcdMeas->setText(frameDisplays.meas);
    lcdAver->setText(frameDisplays.aver);
    setUnitDisplay(frameDisplays.dim);
}

void MainWindow::showStoredDevRow(int tavIndex, int qwtIndex, uchar ch)
{
    const QBrush black(Qt::black, Qt::SolidPattern);
    const int r = devRow(tavIndex);
    const QString texts[] = {qwt->getChMeasStr(qwtIndex, ch), qwt->getChDim(qwtIndex, ch),
                             QString::number(ch + 1)};
    for (int col = kDevColValue; col <= kDevColCh; ++col) {
        setCell(ui->devTable, r, col, texts[col - kDevColValue]);
        setCellBackground(ui->devTable, r, col, QBrush());
        setCellBrush(ui->devTable, r, col, black);
    }
}

void MainWindow::showStoredChRow(int qwtIndex, uchar ch, bool write, bool newest)
{
    if (write && newest)
        clearNewestTint(ch + 1);
    if (ui->chTable->rowCount() <= ch + 1)
        updUI();
    const tavList::_tav *t = devList->getTavByQwtIndex(qwtIndex);
    if (!t || !write)
        return;

    const optionsTAV8 *o = t->options;
    const bool off =
        int(ch) >= o->getDevChCount() || o->channels.value(ch).onOff != optionsTAV8::chOn;
    const QBrush brush(o->devType != 0 && off ? Qt::lightGray : Qt::black, Qt::SolidPattern);
    const QBrush background = newest ? QBrush(lastRowColor, Qt::SolidPattern) : QBrush();
    const int row = ch + 1;
    setCell(ui->chTable, row, kChColValue, qwt->getChMeasStr(qwtIndex, ch));
    setCell(ui->chTable, row, kChColDim, qwt->getChDim(qwtIndex, ch));
    setCell(ui->chTable, row, kChColDX, qwt->getChDXStr(qwtIndex, ch));
    setCell(ui->chTable, row, kChColDY, qwt->getChDYStr(qwtIndex, ch));
    for (int col = kChColValue; col <= kChColDiff; ++col) {
        setCellBackground(ui->chTable, row, col, background);
        setCellBrush(ui->chTable, row, col, brush);
    }
}

void MainWindow::clearNewestTint(int keptRow)
{
    QTableWidget *chTable = ui->chTable;
    for (int r = 1; r < chTable->rowCount(); ++r) {
        if (r == keptRow)
            continue;
        for (int col = kChColValue; col <= kChColDiff; ++col) {
            QTableWidgetItem *item = chTable->item(r, col);
            if (item && item->background().color() != QColor(Qt::yellow) &&
                item->background() != QBrush())
                item->setBackground(QBrush());
        }
    }
}

void MainWindow::showRefusedChRow(uchar ch, bool write, bool newest)
{
    if (write && newest)
        clearNewestTint(ch + 1);
    if (ui->chTable->rowCount() <= ch + 1)
        updUI();
    if (!write)
        return;
    const QBrush yellow(Qt::yellow, Qt::SolidPattern);
    const QBrush black(Qt::black, Qt::SolidPattern);
    const int row = ch + 1;
    setCell(ui->chTable, row, kChColValue, QStringLiteral("--"));
    for (int col = kChColDim; col <= kChColDY; ++col)
        setCell(ui->chTable, row, col, QStringLiteral("-"));
    for (int col = kChColValue; col <= kChColDiff; ++col) {
        setCellBackground(ui->chTable, row, col, yellow);
        setCellBrush(ui->chTable, row, col, black);
    }
}

void MainWindow::showRefusedDevRow(int tavIndex, uchar ch)
{
    const QBrush yellow(Qt::yellow, Qt::SolidPattern);
    const QBrush black(Qt::black, Qt::SolidPattern);
    const int r = devRow(tavIndex);
    const QString texts[] = {QStringLiteral("--"), QStringLiteral("-"), QString::number(ch + 1)};
    for (int col = kDevColValue; col <= kDevColCh; ++col) {
        setCell(ui->devTable, r, col, texts[col - kDevColValue]);
        setCellBackground(ui->devTable, r, col, yellow);
        setCellBrush(ui->devTable, r, col, black);
    }
}

void MainWindow::showBeyond(const framePoint &p, bool devRowPart, bool main, bool chRowPart)
{
    const int qwtIndex = p.qwtIndex;
    const uchar ch = p.ch;
    const QBrush red(Qt::red, Qt::SolidPattern);
    if (devRowPart) {
        const int r = devRow(p.tavIndex);
        const QString texts[] = {qwt->getChMeasStr(qwtIndex, ch), qwt->getChDim(qwtIndex, ch),
                                 QString::number(ch + 1) + QStringLiteral(" (!)")};
        for (int col = kDevColValue; col <= kDevColCh; ++col) {
            setCell(ui->devTable, r, col, texts[col - kDevColValue]);
            setCellBrush(ui->devTable, r, col, red);
        }
    }
    if (main) {
        if (ui->chTable->rowCount() <= ch + 1)
            updUI();
        for (int col = kChColValue; chRowPart && col <= kChColDiff; ++col)
            setCellBrush(ui->chTable, ch + 1, col, red);
    }
}
