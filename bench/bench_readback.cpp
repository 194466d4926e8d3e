// Reading a measurement file of 100,000 rows of 8 channels back into the main window's plot:
// the whole time, and the longest the window went without handling its events meanwhile.
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_readback

#include "mainwindow.h"
#include "qwttav.h"
#include "tavlist.h"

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

private:
    MainWindow &w;
};

namespace {

constexpr int kRows = 100000;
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
        std::printf("read back %d rows x %d channels: %lld ms (target <= 5000 ms), "
                    "points in channel 8: %d, longest time without events: %lld ms\n",
                    kRows, kChannels, static_cast<long long>(ms), p.points(kChannels - 1),
                    static_cast<long long>(longestGap));
        app.quit();
    });
    return app.exec();
}
