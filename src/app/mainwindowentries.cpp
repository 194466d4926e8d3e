// Instruments joining, changing and leaving the list: their plot entries, the main instrument
// and its hand-over, and the search started for an instrument.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "findtav.h"
#include "qwttav.h"
#include "tavlist.h"
#include "tavpropkeys.h"
#include "tavsql.h"

namespace {

constexpr int kMaxPlotEntries = 255;

} // namespace

void MainWindow::tavAdded(int index, bool adopted)
{
    showFramePoints();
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
    showFramePoints();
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

void MainWindow::tavFind(int index)
{
    const tavList::_tav *t = devList->getTavByIndex(index);
    if (t)
        findDev->find(true, t->options->devType, t->options->devNumber);
}

void MainWindow::setTrackMode(int mode)
{
    qwt->setModeTrack(QwtTAV::TmcTrackingMode(mode));
}
