// Not a test: the recording process that tst_measrecordkill kills at random moments.
//
// Usage: tav8_measrecordchild <file> <first time>
// Streams eight channels sweep after sweep, one second apart from <first time> on, records a row
// per sweep through measRecorder and prints "<row> <time>" (or "<row> -" for a row without a
// time) on stdout once each row is written. Values follow kValue below, so the killer can check
// every row it finds in the file.

#include "measrecorder.h"
#include "meassource.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kChannels = 8;
constexpr int kMaxSweeps = 40000; // then the process only waits for its end
constexpr useconds_t kReadingPauseUs = 50;

double kValue(double time, int ch)
{
    return time * 0.001 + ch * 10 + 0.12345;
}

// The newest reading of each channel: all the recorder looks at besides the counts.
class streamSource : public measSource
{
public:
    int chCount() const override { return kChannels; }
    QDateTime startDateTime() const override { return QDateTime(QDate(2024, 3, 5), QTime(0, 0)); }
    QString chDim(int) const override { return QStringLiteral("°С"); }
    int pointCount(int ch) const override { return counts[ch]; }
    double time(int ch, int) const override { return times[ch]; }
    double value(int ch, int) const override { return values[ch]; }
    bool error(int) const override { return false; }

    void add(int ch, double t)
    {
        ++counts[ch];
        times[ch] = t;
        values[ch] = kValue(t, ch);
    }

private:
    int counts[kChannels] = {};
    double times[kChannels] = {};
    double values[kChannels] = {};
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const double first = std::atof(argv[2]);
    streamSource src;
    measRecorder recorder;
    if (!recorder.start(file, measFormat()))
        return 3;
    int preCh = 0;
    for (int s = 0; s < kMaxSweeps; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            if (c <= preCh && recorder.writeRow(src) == measRecorder::Written) {
                if (src.pointCount(0) == 0)
                    std::printf("%d -\n", recorder.rowCount());
                else
                    std::printf("%d %.0f\n", recorder.rowCount(), recorder.lastRowTime());
                std::fflush(stdout);
            }
            preCh = c;
            src.add(c, first + s);
            usleep(kReadingPauseUs);
        }
    }
    for (;;)
        pause();
}
