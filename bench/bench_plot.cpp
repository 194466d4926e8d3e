// Live plot figures: cost of one point as the series grows, full replot time of a 16-channel
// instrument, memory per stored point and the difference rebuild. Prints one table per figure.
//
// Run: build-bench/bench/bench_plot [--quick]   (offscreen unless QT_QPA_PLATFORM is set)

#include "qwttav.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QVector>
#include <qwt_plot_canvas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

namespace {

const QString kUnit = QStringLiteral("°C");
constexpr int kMeasuredPoints = 2000; // points timed per round
constexpr int kRounds = 15;

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double minimum(const QVector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// Lowest and middle figure of repeated rounds: the lowest is the cost itself, the middle shows
// what other work on the machine added.
struct Figure
{
    double low;
    double mid;
};

Figure figure(const QVector<double> &rounds)
{
    return Figure{minimum(rounds), median(rounds)};
}

double value(int ch, double t)
{
    return 20.0 + 0.2 * ch + 0.1 * std::sin(t * 0.001 + ch) + 0.01 * std::sin(t * 1.7);
}

// One main instrument with two channels; channel 0 is the main channel and, with diff, the
// difference of channel 1.
struct IntakeSetup
{
    QwtTAV plot;
    bool diff;
    int t = 0;

    explicit IntakeSetup(bool withDiff) : diff(withDiff)
    {
        plot.addDev(2);
        if (diff)
            plot.setChDiff(1, 0, 0, 0);
    }
    void step()
    {
        if (diff)
            plot.addPoint(value(1, t), t, kUnit, 0, 1);
        plot.addPoint(value(0, t), t, kUnit, 0, 0);
        ++t;
    }
};

// Microseconds per main-channel point of one round on a series that holds its points.
double intakeRound(IntakeSetup &s, bool clockTime)
{
    QElapsedTimer timer;
    qint64 ns = 0;
    for (int i = 0; i < kMeasuredPoints; ++i) {
        if (s.diff)
            s.plot.addPoint(value(1, s.t), s.t, kUnit, 0, 1);
        timer.start();
        if (clockTime)
            s.plot.addPoint(value(0, s.t), kUnit, 0, 0);
        else
            s.plot.addPoint(value(0, s.t), s.t, kUnit, 0, 0);
        ns += timer.nsecsElapsed();
        ++s.t;
    }
    return double(ns) / kMeasuredPoints / 1000.0;
}

std::unique_ptr<IntakeSetup> filled(int n, bool diff, const std::function<void(QwtTAV &)> &prepare)
{
    auto s = std::make_unique<IntakeSetup>(diff);
    if (prepare)
        prepare(s->plot);
    while (s->t < n)
        s->step();
    return s;
}

// Cost per point at 1e3 points and at `big` points. The rounds of both sizes alternate, so
// that other work on the machine weighs on both alike; a small series is made anew for every
// round to stay at its size.
QPair<Figure, Figure> intakeCost(int big, bool diff, bool clockTime,
                                 const std::function<void(QwtTAV &)> &prepare = nullptr)
{
    QVector<double> small, large;
    std::unique_ptr<IntakeSetup> bigSetup = filled(big, diff, prepare);
    for (int r = 0; r < kRounds; ++r) {
        std::unique_ptr<IntakeSetup> smallSetup = filled(1000, diff, prepare);
        small << intakeRound(*smallSetup, clockTime);
        large << intakeRound(*bigSetup, clockTime);
    }
    return qMakePair(figure(small), figure(large));
}

void intakeTable(bool quick)
{
    const int big = quick ? 100000 : 1000000;
    std::printf("\nCost of one point in us, lowest (middle) of %d rounds of %d points; curve and "
                "axis update, no painting\n",
                kRounds, kMeasuredPoints);
    std::printf("%-44s %15s %15s %7s\n", "case", "at 1e3", big == 1000000 ? "at 1e6" : "at 1e5",
                "ratio");
    struct Case
    {
        const char *name;
        bool diff;
        bool clock;
        std::function<void(QwtTAV &)> prepare;
    };
    const QVector<Case> cases = {
        {"automatic axes", false, false, nullptr},
        {"automatic axes, difference channel", true, false, nullptr},
        {"automatic axes, clock time (live road)", false, true, nullptr},
        {"fixed 1 h per division (moving window)", false, false,
         [](QwtTAV &p) { p.setChScaleX(13, -1, 255); }},
        {"fixed 1 h per division, difference channel", true, false,
         [](QwtTAV &p) { p.setChScaleX(13, -1, 255); }},
    };
    intakeCost(10000, false, false); // warms caches and the allocator before the first figure
    for (const Case &c : cases) {
        const QPair<Figure, Figure> f = intakeCost(big, c.diff, c.clock, c.prepare);
        const Figure small = f.first;
        const Figure large = f.second;
        std::printf("%-44s %6.2f (%6.2f) %6.2f (%6.2f) %7.2f\n", c.name, small.low, small.mid,
                    large.low, large.mid, large.low / small.low);
        std::fflush(stdout);
    }
}

struct Memory
{
    double held;   // bytes per point held by the series
    double growth; // bytes per point the heap grew by while filling
};

// One channel filled with n points whose times come from timeOf.
Memory memoryPerPoint(int n, const std::function<double(int)> &timeOf)
{
    QwtTAV plot;
    plot.addDev(1);
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    for (int t = 0; t < n; ++t)
        plot.addPoint(value(0, t), timeOf(t), kUnit, 0, 0);
    const size_t after = mallinfo2().uordblks;
    const QwtTAV::_ch &c = plot.getDev(0)->channels.at(0);
    const qint64 held = c.values.capacityBytes() + c.aver.capacityBytes() +
                        c.times.capacityBytes() + c.dims.capacityBytes();
    return Memory{double(held) / n, double(after - before) / n};
}

void memoryTable(bool quick)
{
    const int n = quick ? 100000 : 1000000;
    std::printf("\nMemory per stored point at %d points (value, time, average, unit), bytes\n", n);
    std::printf("%-40s %20s %26s\n", "times", "held by the series", "heap growth while filling");
    struct Case
    {
        const char *name;
        std::function<double(int)> timeOf;
    };
    const QVector<Case> cases = {
        {"whole seconds", [](int t) { return double(t); }},
        // As the live intake makes them: milliseconds of a clock, 0.7 s apart with jitter.
        {"millisecond clock", [](int t) { return double(qint64(t) * 700 + t % 7) / 1000.0; }},
        {"no whole milliseconds (thirds of a s)", [](int t) { return t / 3.0; }},
    };
    for (const Case &c : cases) {
        const Memory m = memoryPerPoint(n, c.timeOf);
        std::printf("%-40s %20.2f %26.2f\n", c.name, m.held, m.growth);
    }
}

// With stepBack, the times of the second half of every series lie that many seconds back, as
// after a clock correction.
void fill16(QwtTAV &plot, int n, double stepBack = 0.0)
{
    for (int t = 0; t < n; ++t) {
        const double time = t < n / 2 ? t : t - stepBack;
        for (int ch = 0; ch < 16; ++ch) {
            // Channel 0 spans the others so that every curve lies inside the fitted axes.
            const double v = ch == 0 ? 21.5 + 2.0 * std::sin(t * 6.283 / n)
                                     : 20.0 + 0.2 * ch + 0.05 * std::sin(t * 0.01 * ch) +
                                           0.02 * std::sin(t * 1.3);
            plot.addPoint(v, time, kUnit, 0, uchar(ch));
        }
    }
}

void replotTable(bool quick)
{
    std::printf("\nFull replot of one instrument, 16 channels shown, 1200x800, in ms, lowest "
                "(middle) of 7\n");
    std::printf("%-12s %-10s %17s %17s\n", "points/ch", "times", "canvas", "whole plot");
    QVector<int> sizes = {10000, 100000, 1000000};
    if (quick)
        sizes = {10000, 100000};
    for (int n : sizes) {
        for (double stepBack : {0.0, 1.5}) {
            QwtTAV plot;
            plot.resize(1200, 800);
            plot.addDev(16);
            fill16(plot, n, stepBack);
            plot.show();
            QCoreApplication::processEvents();
            QVector<double> canvas, whole;
            for (int i = 0; i < 7; ++i) {
                QElapsedTimer timer;
                timer.start();
                plot.replot();
                plot.canvas()->repaint();
                canvas << timer.nsecsElapsed() / 1e6;
                timer.start();
                plot.replot();
                const QPixmap pixmap = plot.grab();
                whole << timer.nsecsElapsed() / 1e6;
                Q_UNUSED(pixmap)
            }
            const Figure c = figure(canvas), w = figure(whole);
            std::printf("%-12d %-10s %8.1f (%6.1f) %8.1f (%6.1f)\n", n,
                        stepBack > 0.0 ? "1.5 s back" : "in order", c.low, c.mid, w.low, w.mid);
            std::fflush(stdout);
        }
    }
}

// Repaint of the canvas after one new point (the live case) and of a small region (what the
// cursor tracker's overlay asks for): as built, without the style sheet, without the canvas's
// own backing store.
void canvasTable(bool quick)
{
    std::printf("\nCanvas repaint, 8 channels shown, 1200x800, in ms, lowest (middle) of 21\n");
    std::printf("%-10s %-22s %17s %17s\n", "points/ch", "canvas", "after a point",
                "tracker region");
    QVector<int> sizes = {1000, 100000};
    if (quick)
        sizes = {1000};
    enum Variant { AsBuilt, NoStyleSheet, NoBackingStore };
    const char *names[] = {"as built", "frame, no style sheet", "no backing store"};
    for (int n : sizes) {
        for (Variant variant : {AsBuilt, NoStyleSheet, NoBackingStore}) {
            QwtTAV plot;
            plot.resize(1200, 800);
            plot.addDev(8);
            auto *canvas = qobject_cast<QwtPlotCanvas *>(plot.canvas());
            if (variant == NoStyleSheet) {
                canvas->setStyleSheet(QString());
                canvas->setFrameStyle(QFrame::NoFrame);
                canvas->setLineWidth(0);
            }
            if (variant == NoBackingStore)
                canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
            for (int t = 0; t < n; ++t)
                for (int ch = 0; ch < 8; ++ch)
                    plot.addPoint(value(ch, t), t, kUnit, 0, uchar(ch));
            plot.show();
            QCoreApplication::processEvents();
            QVector<double> full, region;
            int t = n;
            for (int i = 0; i < 21; ++i) {
                for (int ch = 0; ch < 8; ++ch)
                    plot.addPoint(value(ch, t), t, kUnit, 0, uchar(ch));
                ++t;
                QElapsedTimer timer;
                timer.start();
                plot.replot();
                canvas->repaint();
                full << timer.nsecsElapsed() / 1e6;
                timer.start();
                canvas->repaint(QRect(500, 300, 120, 24));
                region << timer.nsecsElapsed() / 1e6;
            }
            const Figure f = figure(full), r = figure(region);
            std::printf("%-10d %-22s %8.2f (%6.2f) %8.2f (%6.2f)\n", n, names[variant], f.low,
                        f.mid, r.low, r.mid);
            std::fflush(stdout);
        }
    }
}

void rebuildTable(bool quick)
{
    std::printf("\nDifference rebuild (setChDiff) over both series (ms)\n");
    std::printf("%-12s %12s\n", "points", "rebuild");
    QVector<int> sizes = {100000, 1000000};
    if (quick)
        sizes = {10000, 100000};
    for (int n : sizes) {
        QwtTAV plot;
        plot.addDev(2);
        for (int t = 0; t < n; ++t) {
            plot.addPoint(value(1, t * 0.5), t * 0.5, kUnit, 0, 1); // reference twice as fast
            if (t % 2 == 0)
                plot.addPoint(value(0, t * 0.5), t * 0.5, kUnit, 0, 0);
        }
        QElapsedTimer timer;
        timer.start();
        plot.setChDiff(1, 0, 0, 0);
        std::printf("%-12d %12.1f\n", n, timer.nsecsElapsed() / 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    std::printf("tav8 live plot benchmark%s\n", quick ? " (quick)" : "");
    intakeTable(quick);
    memoryTable(quick);
    rebuildTable(quick);
    canvasTable(quick);
    replotTable(quick);
    return 0;
}
