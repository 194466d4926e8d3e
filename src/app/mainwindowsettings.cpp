// The stored plot settings of each instrument: written when the plot reports a change, restored
// when an instrument joins or its plot creates a channel, with its custom unit texts.

#include "mainwindow.h"

#include "qwttav.h"
#include "tavlist.h"
#include "tavpropkeys.h"
#include "tavsql.h"

namespace {

// While devMeasMode holds this value, a changed main channel is stored but not sent to the
// instrument.
constexpr uint kCyclicMeasMode = 2;

} // namespace

// The plot knows an instrument by its plot index, the database by its dbId, and the list
// translates between the two. A plot index without a list entry stores nothing.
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
    // The choice is stored in every case, even when the conditions below keep it from being sent.
    sql->setDevProperty(t->dbId, QLatin1String(tavKeys::kChMain), int(mainCh));
    optionsTAV8 *o = t->options;
    // Decided before t->mainCh is overwritten, because the comparison afterwards would find no
    // change. The channel must also exist on the instrument: with 4 channels, 3 is the last index
    // sent.
    const bool send = mainCh != t->mainCh && o->devMeasMode != kCyclicMeasMode && o->devType != 0 &&
                      int(mainCh) < o->getDevChCount();
    // Updated before the signal goes out, so a handler that comes back here with the same channel
    // finds it equal and does not send it again.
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
    // name() gives the text form #rrggbb without the alpha part, which setNamedColor reads back on
    // restoring.
    storeDevProperty(qwtIndex, tavKeys::chPlotKey(ch, tavKeys::kChColor), color.name());
    // The channel swatches are drawn from the plot's colours during a rebuild, so a new colour
    // needs one.
    updUI();
}

void MainWindow::qwtChModeXChanged(int qwtIndex, uchar ch, int mode)
{
    storeDevProperty(qwtIndex, tavKeys::chPlotKey(ch, tavKeys::kChModeX), mode);
}

// Applies only the keys present in p; a setting that was never stored leaves the plot's own value
// for the channel alone.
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
    // The stored main channel can be set only once it exists: a stored 2 waits through channels 0
    // and 1 and is set when channel 2 is created.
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
        // Custom unit texts go into the instrument's options, not the plot, so they are restored
        // even without a plot entry. An empty text leaves the channel's measurement type as it is.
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
        // Covers the channels the plot has by now; qwtAddCh restores those created later.
        for (int n = 0; n < qwt->getChCount(q); ++n)
            applyChannelProperties(p, q, uchar(n));
    }

    // Looked up again instead of trusting the pointer across the plot calls; an entry that has
    // gone by now ends the restore here.
    t = devList->getTavByIndex(tavIndex);
    if (!t || t->dbId < 0)
        return;
    if (t->dbId == sql->getAppProperty(QLatin1String(tavKeys::kMainDeviceId)).toInt()) {
        if (t->qwtIndex >= 0)
            qwt->setDevMain(t->qwtIndex);
        // The instrument becomes the window's main one even without a plot entry; only the plot
        // call needs the index.
        mainIndex = tavIndex;
    }
}
