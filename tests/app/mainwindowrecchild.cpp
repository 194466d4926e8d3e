// Not a test: the application process that tst_mainwindow_reckill kills at random moments.
//
// Usage: tav8_mainwindowrecchild <port> <file>
// Runs the main window, connects the simulated instrument on <port> by hand, records its
// readings into <file> through the recording dialog and prints "REC" once recording is on;
// then it runs until it is killed.

#include "mainwindow.h"
#include "mainwindowrig.h"
#include "qwttav.h"
#include "recmeas.h"
#include "tavlist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cstdio>

class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow &window) : w(window) {}
    tavList *list() const { return w.devList; }
    QwtTAV *plot() const { return w.qwt; }
    recmeas *rec() const { return w.recMeas; }

private:
    MainWindow &w;
};

namespace {

constexpr int kConnectTimeoutMs = 15000;

int fail(const char *why)
{
    std::printf("ERR %s\n", why);
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return fail("usage");
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);

    appHome home;
    if (!home.setProperties({{QStringLiteral("autoconnect"), false}}))
        return fail("database");
    testPorts ports;
    ports.set({port});

    MainWindow w;
    mainWindowProbe p(w);
    auto *addDev = w.findChild<QPushButton *>(QStringLiteral("addDevBtn"));
    if (!addDev || !addDev->menu())
        return fail("menu");
    emit addDev->menu()->aboutToShow();
    const QList<QAction *> actions = addDev->menu()->actions();
    QAction *portAction = nullptr;
    for (QAction *a : actions) {
        if (a->text() == port)
            portAction = a;
    }
    if (!portAction)
        return fail("port not listed");
    portAction->trigger();

    QElapsedTimer wait;
    wait.start();
    tavList::_tav *t = nullptr;
    while (!t && wait.elapsed() < kConnectTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QList<int> keys = p.list()->keys();
        for (int key : keys) {
            tavList::_tav *e = p.list()->getTavByIndex(key);
            if (e && e->devIndex >= 0)
                t = e;
        }
    }
    if (!t)
        return fail("not connected");
    if (t->qwtIndex < 0)
        t->qwtIndex = p.plot()->addDev(0);

    if (!p.rec()->bind(t->tavIndex))
        return fail("bind");
    p.rec()->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(file);
    p.rec()->findChild<QAbstractButton *>(QStringLiteral("saveBtn"))->click();
    if (!t->recording)
        return fail("recording");
    std::printf("REC\n");
    std::fflush(stdout);
    return app.exec();
}
