// Reading a measurement file of 1,000,000 rows of 8 channels back into the main window's plot:
// the whole time, and the longest the window went without handling its events meanwhile. Then
// the reading handler's cost for a reading that writes a record row, and for one that does not.
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_readback

#include "mainwindow.h"
#include "measreader.h"
#include "meastable.h"
#include "qwttav.h"
#include "recmeas.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "testserialports.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow &window) : w(window) {}
    void readFile(const QString &file) { w.readMeasFile(file); }
    int points(int ch) const
    {
        return w.qwt->getChMeasCount(w.devList->getQWTIndex(w.mainIndex), uchar(ch), false);
    }

    // Mean microseconds of the reading handler per reading, for the first channel of each sweep
    // (a record row each) and for the others, with recording into file.
    void recordCost(const QString &file, int sweeps, int *rows, double *rowUs, double *otherUs)
    {
        tavList::_tav *t = w.devList->newTav(7, true);
        if (t->qwtIndex < 0)
            t->qwtIndex = w.qwt->addDev(0);
        t->recording = true;
        t->recFile = file;
        QElapsedTimer clock;
        qint64 rowNs = 0;
        qint64 otherNs = 0;
        for (int s = 0; s < sweeps; ++s) {
            for (int ch = 1; ch <= kChannels; ++ch) {
                clock.start();
                emit w.port->readyDevMeas(7, 20.0 + ch, uchar(ch), 'C');
                (ch == 1 ? rowNs : otherNs) += clock.nsecsElapsed();
            }
        }
        *rows = t->recRow;
        *rowUs = rowNs / 1000.0 / sweeps;
        *otherUs = otherNs / 1000.0 / sweeps / (kChannels - 1);
    }

    static constexpr int kChannels = 8;

private:
    MainWindow &w;
};

namespace {

constexpr int kRows = 1000000;
constexpr int kChannels = 8;
constexpr int kTickMs = 5;

bool writeTable(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = "\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56;\r\n\r\nN;t;";
    QByteArray units = " ;[c];";
    for (int c = 0; c < kChannels; ++c) {
        bytes += "ch" + QByteArray::number(c + 1) + ';';
        units += "[\xb0\xd1];";
    }
    bytes += "\r\n" + units + "\r\n";
    for (int r = 0; r < kRows; ++r) {
        bytes += QByteArray::number(r + 1) + ';' + QByteArray::number(r) + ';';
        for (int c = 0; c < kChannels; ++c)
            bytes += QByteArray::number(20.0 + c + r * 1e-4, 'f', 4) + ';';
        bytes += "\r\n";
    }
    return f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.csv"));
    if (!writeTable(file))
        return 1;

    // The file alone, parsed into a table: the part of the read-back that is not the plot's.
    {
        QElapsedTimer parse;
        parse.start();
        measTable table;
        measReader reader;
        const bool read = reader.readFile(file, &table) == measReader::Read;
        std::printf("parse of the file alone: %lld ms (%s)\n",
                    static_cast<long long>(parse.elapsed()), read ? "read" : "refused");
    }

    testSerialPorts ports; // the window's port search finds no port, and never the machine's own
    MainWindow w;
    w.resize(1200, 800);
    w.show();
    mainWindowProbe p(w);

    QElapsedTimer gap;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, gap.restart()); });
    QElapsedTimer total;
    QTimer::singleShot(0, [&] {
        gap.start();
        tick.start(kTickMs);
        total.start();
        p.readFile(file);
        const qint64 ms = total.elapsed();
        tick.stop();
        std::printf("read back %d rows x %d channels: %lld ms (target <= 2000 ms), "
                    "points in channel 8: %d, longest time without events: %lld ms\n",
                    kRows, kChannels, static_cast<long long>(ms), p.points(kChannels - 1),
                    static_cast<long long>(longestGap));
        double rowUs = 0;
        double otherUs = 0;
        int rows = 0;
        p.recordCost(dir.filePath(QStringLiteral("rec.csv")), 5000, &rows, &rowUs, &otherUs);
        std::printf(
            "reading handler with recording on: %.1f us for a reading that writes a "
            "row, %.1f us for one that does not (%d rows in 5000 sweeps; a sweep within the "
            "millisecond of the last row writes none)\n",
            rowUs, otherUs, rows);
        app.quit();
    });
    return app.exec();
}
