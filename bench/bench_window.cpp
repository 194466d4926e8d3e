// The whole window over N simulated instruments (type 33, eight channels, one sweep per period):
// the process's CPU time as a share of one core and per reading, for 1 and 8 instruments at
// 80 readings/s each and at ten times that rate. Run it under a real X server for the screen's
// share, e.g.
//   xvfb-run -a -s "-screen 0 1200x800x24" build-bench/bench/bench_window [seconds [N ms]]

#include "appidentity.h"
#include "mainwindow.h"
#include "qwttav.h"
#include "tavsimulator.h"
#include "tavsql.h"
#include "testserialports.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWarmUpMs = 3000;
constexpr int kStartTimeoutMs = 30000;
constexpr int kReadingsPerSweep = 8; // channels of type 33

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct figures
{
    double cpuPercent = 0;
    double usPerReading = 0;
    double readingsPerSec = 0;
    bool ok = false;
};

// Simulators of type 33 streaming a sweep each sweepMs, started, used and stopped in a thread
// with its own event loop.
struct simulatorThread
{
    QThread thread;
    QObject context;
    std::vector<std::unique_ptr<tavSimulator>> sims;

    simulatorThread()
    {
        context.moveToThread(&thread);
        thread.start();
    }
    ~simulatorThread()
    {
        QMetaObject::invokeMethod(
            &context, [this] { sims.clear(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    bool start(int instruments, int sweepMs)
    {
        bool ok = true;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                for (int i = 0; i < instruments && ok; ++i) {
                    auto sim = std::make_unique<tavSimulator>();
                    ok = sim->start({QStringLiteral("--type"), QStringLiteral("33"),
                                     QStringLiteral("--serial"), QString::number(101 + i),
                                     QStringLiteral("--stream-ms"), QString::number(sweepMs)});
                    sims.push_back(std::move(sim));
                }
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
};

// Connects a port as the add-instrument menu of the window does.
bool connectThroughMenu(MainWindow &w, const QString &portName)
{
    auto *button = w.findChild<QPushButton *>(QStringLiteral("addDevBtn"));
    QMenu *menu = button ? button->menu() : nullptr;
    if (!menu)
        return false;
    emit menu->aboutToShow();
    for (QAction *action : menu->actions()) {
        if (action->text() == portName) {
            action->trigger();
            return true;
        }
    }
    return false;
}

figures run(int instruments, int sweepMs, int seconds)
{
    figures f;
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    {
        tavSql::prepareFile(tavSql::defaultFileName());
        tavSql sql(tavSql::defaultFileName(), nullptr);
        sql.setAppProperty(QStringLiteral("autoconnect"), false);
    }

    // The simulators' processes live in a thread of their own: their pipes and process
    // watches would otherwise be polled by the window's event loop at every wake-up, a cost
    // the application never has.
    simulatorThread simulators;
    testSerialPorts ports;
    if (!simulators.start(instruments, sweepMs)) {
        std::fprintf(stderr, "simulator did not start\n");
        return f;
    }
    const std::vector<std::unique_ptr<tavSimulator>> &sims = simulators.sims;
    for (const auto &sim : sims)
        ports.add(*sim);

    auto w = std::make_unique<MainWindow>();
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) {
        std::fprintf(stderr, "the window was not shown\n");
        return f;
    }
    auto *plot = w->findChild<QwtTAV *>();
    if (!plot) {
        std::fprintf(stderr, "no plot in the window\n");
        return f;
    }
    qint64 readings = 0;
    QObject::connect(plot, &QwtTAV::onAddPoint, plot, [&readings] { ++readings; });
    QObject::connect(plot, &QwtTAV::onErrorAddPoint, plot, [&readings] { ++readings; });

    for (const auto &sim : sims) {
        if (!connectThroughMenu(*w, sim->portName())) {
            std::fprintf(stderr, "port %s not in the add menu\n", qPrintable(sim->portName()));
            return f;
        }
    }
    // Every instrument streams before the measurement starts.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartTimeoutMs) {
        int streaming = 0;
        for (int q : plot->getDevKeys())
            streaming += plot->getChMeasCount(q, 0, false) > 2;
        if (streaming >= instruments)
            break;
        QTest::qWait(50);
    }
    QTest::qWait(kWarmUpMs);

    const qint64 startReadings = readings;
    const double startCpu = cpuSeconds();
    clock.restart();
    // The application's own loop, which sleeps until something happens (QTest::qWait would
    // poll every few milliseconds).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - startCpu;
    const qint64 n = readings - startReadings;

    f.cpuPercent = 100.0 * cpu / wall;
    f.readingsPerSec = n / wall;
    f.usPerReading = n > 0 ? cpu * 1e6 / double(n) : 0.0;
    f.ok = n > 0;
    w.reset();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    setAppIdentity();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;

    std::printf("instruments  readings/s each  measured readings/s  CPU %% of a core  CPU us "
                "per reading\n");
    struct load
    {
        int instruments;
        int sweepMs;
    };
    std::vector<load> loads = {{1, 100}, {8, 100}, {1, 10}, {8, 10}};
    // One load alone, e.g. for a profiler: [seconds instruments sweep-ms]
    if (argc > 3)
        loads = {
            {QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt()}};
    for (const load &l : loads) {
        const figures f = run(l.instruments, l.sweepMs, seconds);
        if (!f.ok) {
            std::printf("%11d  %15d  failed to stream\n", l.instruments,
                        kReadingsPerSweep * 1000 / l.sweepMs);
            continue;
        }
        std::printf("%11d  %15d  %19.0f  %16.2f  %20.1f\n", l.instruments,
                    kReadingsPerSweep * 1000 / l.sweepMs, f.readingsPerSec, f.cpuPercent,
                    f.usPerReading);
        std::fflush(stdout);
    }
    return 0;
}
