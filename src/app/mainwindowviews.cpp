// The instruments in the plot, the tables and large displays, the reading and alarm display and
// the stored plot settings: the receivers of the list's and the plot's signals.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "findtav.h"
#include "qwttav.h"
#include "tavlist.h"

void MainWindow::updUI() {}

void MainWindow::applySqlProperty(int tavIndex)
{
    Q_UNUSED(tavIndex)
}

void MainWindow::showProgress(int devIndex, int progress, int maxProgress, uchar address)
{
    Q_UNUSED(devIndex)
    Q_UNUSED(progress)
    Q_UNUSED(maxProgress)
    Q_UNUSED(address)
}

void MainWindow::tavAdded(int index, bool adopted)
{
    Q_UNUSED(index)
    Q_UNUSED(adopted)
}

void MainWindow::tavRemoved(int index, int qwtIndex)
{
    Q_UNUSED(index)
    Q_UNUSED(qwtIndex)
}

void MainWindow::tavIdentChanged(int index)
{
    Q_UNUSED(index)
}

void MainWindow::tavDevChanged(int index)
{
    Q_UNUSED(index)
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
    Q_UNUSED(index)
    Q_UNUSED(items)
    Q_UNUSED(start)
}

void MainWindow::tavFind(int index)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (t)
        findDev->find(true, t->options->devType, t->options->devNumber);
}

void MainWindow::tavDevError(int index, uchar code, const QString &msg)
{
    Q_UNUSED(index)
    Q_UNUSED(code)
    Q_UNUSED(msg)
}

void MainWindow::qwtAddPoint(int qwtIndex, uchar ch)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
}

void MainWindow::qwtPointTrackOff(int qwtIndex, uchar ch)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
}

void MainWindow::qwtErrorAddPoint(int qwtIndex, uchar ch)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
}

void MainWindow::qwtChMainChanged(int qwtIndex, uchar mainCh)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(mainCh)
}

void MainWindow::qwtMeasShowChanged(int qwtIndex, bool show)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(show)
}

void MainWindow::qwtAverShowChanged(int qwtIndex, bool show)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(show)
}

void MainWindow::qwtChScaleXChanged(int qwtIndex, uchar ch, uchar scale)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
    Q_UNUSED(scale)
}

void MainWindow::qwtChScaleYChanged(int qwtIndex, uchar ch, uchar scale)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
    Q_UNUSED(scale)
}

void MainWindow::qwtChColorChanged(int qwtIndex, uchar ch, const QColor &color)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
    Q_UNUSED(color)
    updUI();
}

void MainWindow::qwtChModeXChanged(int qwtIndex, uchar ch, int mode)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
    Q_UNUSED(mode)
}

void MainWindow::qwtDevChanged(int qwtIndex)
{
    Q_UNUSED(qwtIndex)
}

void MainWindow::qwtChanged(int qwtIndex)
{
    Q_UNUSED(qwtIndex)
}

void MainWindow::qwtAddCh(int qwtIndex, uchar ch)
{
    Q_UNUSED(qwtIndex)
    Q_UNUSED(ch)
}

void MainWindow::setTrackMode(int mode)
{
    qwt->setModeTrack(QwtTAV::TmcTrackingMode(mode));
}
