// Reading a measurement file back into the plot.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "measreader.h"
#include "meastable.h"
#include "qwttav.h"
#include "tavlist.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QToolButton>

#include <cmath>
#include <vector>

namespace {

// While a file's points go to the plot, events run this often, so the window stays usable; the
// plot, whose repaint grows with its points, shows the progress only this often.
constexpr qint64 kReadBackEventsMs = 40;
constexpr qint64 kReadBackPaintMs = 1000;
constexpr int kReadBackBatchRows = 4096; // rows handed to the plot at once
constexpr int kReadBackClockRows = 64;   // rows between two looks at the clock

// The plot holds all the channel records it will get for a table of chCount columns: as many,
// or as many as the instrument declares.
bool channelsComplete(const QwtTAV *qwt, int qwtIndex, int chCount)
{
    const QwtTAV::_dev *dev = qwt->getDev(qwtIndex);
    return !dev || dev->declaredChCount != 0 || dev->channels.size() >= chCount;
}

} // namespace

void MainWindow::readMeasFile(const QString &fileName)
{
    if (readingBack)
        return;
    readingBack = true;
    ui->toolButton_3->setEnabled(false);

    // The whole file is read and checked first: nothing of the live data changes for a file
    // that is not a measurement table.
    measTable table;
    measReader reader;
    reader.setProgress([](qint64, qint64) { QCoreApplication::processEvents(); });
    QString why;
    const measReader::Result result = reader.readFile(fileName, &table, &why);

    tavList::_tav *t = nullptr;
    if (result == measReader::Read) {
        if (devList->keys().isEmpty()) {
            t = devList->newTav(-1, true);
            if (t) {
                mainIndex = t->tavIndex;
                qwt->setDevMain(t->qwtIndex);
            }
        } else {
            t = devList->getTavByIndex(mainIndex);
        }
    }
    if (t && t->qwtIndex >= 0) {
        const int index = t->tavIndex;
        const int q = t->qwtIndex;
        readBackIndex = index;
        devList->setProccesed(index, false, true);
        qwt->prepareMeas(q, table.start);
        if (!readBackPlots.contains(q))
            readBackPlots.append(q);
        restartRecordTime(q);

        QElapsedTimer tick;
        QElapsedTimer paint;
        tick.start();
        paint.start();
        qwt->setUpdatesEnabled(false);
        bool quiet = false;
        // Rows go to the plot in batches, one axis refit each, between two event turns.
        const QVector<QString> dims = table.dims.toVector();
        const int chCount = table.chCount();
        const int batchPoints = kReadBackBatchRows * chCount;
        std::vector<QwtTAV::TPoint> batch(static_cast<size_t>(batchPoints));
        int taken = 0;
        for (int r = 0; r < table.rowCount(); ++r) {
            const double time = table.times.at(r);
            const double *row = table.values.constData() + qint64(r) * chCount;
            for (int c = 0; c < chCount; ++c) {
                if (!std::isnan(row[c])) // NaN: the row has no value for the column
                    batch[size_t(taken++)] = QwtTAV::TPoint{row[c], time, uchar(c)};
            }
            const bool last = r + 1 == table.rowCount();
            // The clock is read every few rows only: each read costs as much as a row.
            if (!last && taken + chCount <= batchPoints && quiet &&
                (r % kReadBackClockRows != 0 || tick.elapsed() < kReadBackEventsMs))
                continue;
            qwt->addPoints(batch.data(), taken, dims, q);
            taken = 0;
            // Once every channel record exists, the per-point signals only redo the tables
            // row by row; the view refresh at the end shows the final values.
            if (!quiet && channelsComplete(qwt, q, table.chCount())) {
                quiet = true;
                qwt->blockSignals(true);
            }
            if (tick.elapsed() >= kReadBackEventsMs) {
                const bool show = paint.elapsed() >= kReadBackPaintMs;
                if (show) {
                    qwt->setUpdatesEnabled(true);
                    paint.restart();
                }
                qwt->blockSignals(false);
                QCoreApplication::processEvents();
                qwt->blockSignals(quiet);
                if (show)
                    qwt->setUpdatesEnabled(false);
                tick.restart();
                // The entry is kept while the read runs; should it still be gone, stop here.
                const tavList::_tav *now = devList->getTavByIndex(index);
                if (!now || now->qwtIndex != q)
                    break;
            }
        }
        qwt->blockSignals(false);
        qwt->setUpdatesEnabled(true);
        qwt->replot();
    }

    readBackIndex = -1;
    readingBack = false;
    ui->toolButton_3->setEnabled(true);
    if (result != measReader::Read)
        QMessageBox::warning(this, windowTitle(),
                             tr("Файл не прочитан: %1").arg(why.isEmpty() ? fileName : why));
    updUI();
}
