// Measurement table figures: export of a week of 16-channel data at one reading per second,
// reading back 100,000 rows of 8 channels, and the cost of one recorded row and of forcing it
// to the disk.
//
// Run: build-bench/bench/bench_measfile [directory for the files, default: a temporary one]

#include "measexport.h"
#include "measreader.h"
#include "measrecorder.h"
#include "meassource.h"
#include "meassync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWeekSeconds = 7 * 24 * 3600;
constexpr int kRounds = 3;
constexpr int kSyncRounds = 20;

// Taking the vector by value lets the sort leave the caller's order alone. An even count gives the
// upper of the two middle values: 20 entries yield index 10, the 11th smallest. The vector must
// not be empty, since at(0) would then be out of range.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// An instrument that read every channel once a second, one channel after the other.
measVectorSource stream(int channels, int sweeps)
{
    // The fixed seed gives the same readings in each run, so figures from different runs compare
    // like with like.
    QRandomGenerator random(42);
    measVectorSource src;
    src.start = QDateTime(QDate(2024, 3, 4), QTime(0, 0, 0));
    for (int c = 0; c < channels; ++c) {
        measChannel ch;
        // Channels 3, 7, 11 and 15 are in ohms, so the table mixes units.
        ch.dim = c % 4 == 3 ? QStringLiteral("Ω") : QStringLiteral("°С");
        ch.times.reserve(sweeps);
        ch.values.reserve(sweeps);
        double v = 20.0 + c;
        for (int s = 0; s < sweeps; ++s) {
            // A random walk with steps of at most 0.005 either way, so neighbouring readings
            // differ slightly, as slow measurements do.
            v += (random.generateDouble() - 0.5) * 0.01;
            // Channel c lags the sweep by c * 0.06 s. With 16 channels the last one reads at s +
            // 0.90, still ahead of the next sweep at s + 1.
            ch.times << s + c * 0.06;
            ch.values << v;
        }
        src.channels << ch;
    }
    return src;
}

void exportWeek(const QString &dir)
{
    // Built once, before any clock starts, so the export figure leaves out the cost of generating
    // 16 x 604,800 readings.
    const measVectorSource src = stream(16, kWeekSeconds);
    const QString file = dir + QStringLiteral("/week.csv");
    QVector<double> seconds;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        const measExport::Result result = measExport::save(file, src, measFormat());
        seconds << clock.nsecsElapsed() / 1e9;
        if (result != measExport::Saved)
            std::printf("export failed: %d\n", int(result));
    }
    std::printf("export, 16 channels x %d readings (a week at 1/s): %.2f s median of %d "
                "(%.1f MB file)\n",
                kWeekSeconds, median(seconds), kRounds, QFile(file).size() / 1e6);
    QFile::remove(file);
}

void readBack(const QString &dir)
{
    const int rows = 100000;
    const QString file = dir + QStringLiteral("/read.csv");
    measExport::save(file, stream(8, rows), measFormat());
    QVector<double> seconds;
    int read = 0;
    for (int r = 0; r < kRounds; ++r) {
        // Each round fills a new table, made before the clock starts, so no round profits from
        // storage an earlier one allocated.
        measTable table;
        QElapsedTimer clock;
        clock.start();
        measReader().readFile(file, &table);
        seconds << clock.nsecsElapsed() / 1e9;
        // Printed next to the requested row count, so a short read shows in the output.
        read = table.rowCount();
    }
    std::printf("read back, %d rows x 8 channels: %.3f s median of %d (%d rows read, %.1f MB)\n",
                rows, median(seconds), kRounds, read, QFile(file).size() / 1e6);
    QFile::remove(file);
}

void recordRows(const QString &dir)
{
    const measVectorSource src = stream(16, 100000);
    const QString file = dir + QStringLiteral("/rec.csv");
    const int rows = 5000;
    measRecorder recorder;
    recorder.start(file, measFormat());
    QVector<double> micros;
    for (int r = 0; r < rows; ++r) {
        recorder.restartTime(); // every call writes a row
        QElapsedTimer clock;
        clock.start();
        recorder.writeRow(src);
        micros << clock.nsecsElapsed() / 1e3;
    }
    // Sorting turns positions into percentiles: of 5000 rows, index 2500 is the median, index 4950
    // the 99th percentile and the last entry the maximum.
    std::sort(micros.begin(), micros.end());
    std::printf("recorded row, 16 channels: median %.1f us, 99th percentile %.1f us, "
                "max %.1f us over %d rows\n",
                micros.at(rows / 2), micros.at(rows * 99 / 100), micros.last(), rows);

    // The rows' way to the disk: one sync of the file per second in measSync's own thread,
    // whatever the number of rows; a row itself only notes its file.
    QVector<double> syncMillis;
    for (int r = 0; r < kSyncRounds; ++r) {
        recorder.restartTime();
        // A new row goes in before each sync, outside the timed span, so that the sync has fresh
        // data to force out.
        recorder.writeRow(src);
        QElapsedTimer clock;
        clock.start();
        measSync::syncPath(QFile::encodeName(file), false);
        syncMillis << clock.nsecsElapsed() / 1e6;
    }
    std::printf("sync of the record file after a row (once a second, off the reading path): "
                "median %.2f ms, max %.2f ms over %d rounds\n",
                median(syncMillis), *std::max_element(syncMillis.begin(), syncMillis.end()),
                kSyncRounds);
    QElapsedTimer noteClock;
    noteClock.start();
    // One call is too short to time alone, so the whole loop is timed and divided by the number of
    // rows.
    for (int r = 0; r < rows; ++r)
        measSync::instance().written(file, false);
    std::printf("noting a row for the sync: %.3f us\n", noteClock.nsecsElapsed() / 1e3 / rows);

    measFormat slow;
    slow.period = 1;
    recorder.start(file, slow);
    // This untimed call takes the first row of the new recording, leaving the timed calls to
    // measure sweeps that fall within the period.
    recorder.writeRow(src);
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < rows; ++r)
        recorder.writeRow(src);
    std::printf("sweep within the period (no row): %.2f us\n", clock.nsecsElapsed() / 1e3 / rows);
    QFile::remove(file);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // The temporary directory is deleted with temp at the end of main. A directory given by the
    // caller stays, and each benchmark removes its own file from it.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    exportWeek(dir);
    readBack(dir);
    recordRows(dir);
    return 0;
}
