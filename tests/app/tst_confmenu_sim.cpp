// The instrument popup menu in the real window against the instrument simulator, reached
// through the test port catalogue: apply writes the header, the recorder fills the plot, start
// and stop gate the readings, a reconnect keeps the instrument's model, and start resumes live
// readings after a file was read back.

#include "appidentity.h"
#include "confmenu.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "qwttav.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "testserialports.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>

// The window's own objects, as its handlers reach them.
class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow *window) : w(window) {}
    tavList *list() const { return w->devList; }
    QwtTAV *plot() const { return w->qwt; }
    TAVSerialPort *port() const { return w->port; }
    confMenu *devMenu() const { return w->devMenu; }
    QMenu *addDevMenu() const { return w->addDevMenu; }
    void readFile(const QString &file) const { w->readMeasFile(file); }

    // Opens the instrument menu as a press in its row's settings column does.
    confMenu *openMenu(int index) const
    {
        emit w->ui->devTable->cellPressed(w->devRow(index), w->ui->devTable->columnCount() - 1);
        return w->devMenu->entry ? w->devMenu : nullptr;
    }

private:
    MainWindow *w;
};

namespace {

constexpr int kWaitMs = 20000;

template <typename T> T *item(confMenu *menu, const char *name)
{
    return menu->findChild<T *>(QLatin1String(name));
}

int points(QwtTAV *plot, int q, int ch = -1)
{
    int n = 0;
    for (int c = 0; c < plot->getChCount(q); ++c) {
        if (ch < 0 || c == ch)
            n += plot->getChMeasCount(q, uchar(c), false);
    }
    return n;
}

QVector<double> values(QwtTAV *plot, int q, int ch)
{
    QVector<double> v;
    const QwtTAV::_dev *dev = plot->getDev(q);
    if (!dev || ch >= dev->channels.size())
        return v;
    const auto &series = dev->channels.at(ch).values;
    for (int i = 0; i < series.size(); ++i)
        v << series.at(i);
    return v;
}

} // namespace

class tst_confmenu_sim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void applyWritesTheChosenHeader();
    void recorderFillsThePlot();
    void stopHoldsReadingsBack();
    void reconnectKeepsTheModel();
    void startResumesAfterReadBack();
    void menuPicture();

private:
    // A window with the simulator's port in the catalogue, connected through the manual
    // connection menu, with short transfer delays; returns the entry's list index.
    int connectSim(const QStringList &options, uint type);
    testSerialPorts ports;
    tavSimulator sim;
    std::unique_ptr<appHome> home;
    std::unique_ptr<MainWindow> w;
};

void tst_confmenu_sim::initTestCase()
{
    setAppIdentity();
}

void tst_confmenu_sim::cleanup()
{
    w.reset();
    home.reset();
    sim.stop();
    ports.clear();
}

int tst_confmenu_sim::connectSim(const QStringList &options, uint type)
{
    if (!sim.start(options))
        return -1;
    ports.add(sim);
    home = std::make_unique<appHome>();
    if (!home->setProperties({{QStringLiteral("autoconnect"), false}}))
        return -1;
    w = std::make_unique<MainWindow>();
    w->resize(1200, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return -1;
    mainWindowProbe p(w.get());
    QMenu *menu = p.addDevMenu();
    emit menu->aboutToShow();
    QAction *entry = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == sim.portName())
            entry = a;
    }
    if (!entry)
        return -1;
    entry->trigger();
    tavList::_tav *t = p.list()->getTavByIndex(p.list()->keys().last());
    if (!t || t->devIndex < 0)
        return -1;
    p.port()->onSetDelayTime(t->devIndex, 10, 10, 10);
    // The model, as a settings file or the configuration dialog would give it.
    t->options->setDevType(type);
    return t->tavIndex;
}

void tst_confmenu_sim::applyWritesTheChosenHeader()
{
    const int index = connectSim({QStringLiteral("--stream-ms"), QStringLiteral("0")}, 33);
    QVERIFY(index >= 0);
    mainWindowProbe p(w.get());
    tavList::_tav *t = p.list()->getTavByIndex(index);
    const QByteArray stored = sim.memory(2);
    QCOMPARE(stored.size(), 3976);

    // Read the settings: the header the instrument holds reaches the image as it is, values
    // outside the lists included (its mode is 3, its compensation 10).
    confMenu *menu = p.openMenu(index);
    QVERIFY(menu);
    item<QToolButton>(menu, "readBtn")->click();
    QVERIFY(menu->isVisible());
    QVERIFY(sim.waitForEvent(QStringLiteral("read done 02"), 1, kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(int(t->options->devMeasMode), stored.at(0) & 0x0F, kWaitMs);
    QCOMPARE(int(t->options->devCompensTP), stored.at(1) & 0x0F);
    QCOMPARE(item<QComboBox>(menu, "modeCB")->currentText(), QStringLiteral("Код 3"));
    menu->hide();

    // Choose measuring time 5 and rounding 0.01, then apply.
    menu = p.openMenu(index);
    QVERIFY(menu);
    item<QComboBox>(menu, "measTimeCB")->setCurrentIndex(4);
    item<QComboBox>(menu, "roundCB")->setCurrentIndex(1);
    item<QToolButton>(menu, "applyBtn")->click();
    QVERIFY(!menu->isVisible());
    QVERIFY(sim.waitForEvent(QStringLiteral("stored 04 12"), 1, kWaitMs));

    // One frame, and its header holds the choices beside what was left alone.
    const QByteArray now = sim.memory(2);
    QCOMPARE(int(uchar(now.at(0))), (4 << 4) | (stored.at(0) & 0x0F));
    QCOMPARE(int(uchar(now.at(1))), 0x10 | (stored.at(1) & 0x0F));
    QCOMPARE(now.at(2), stored.at(2));
    const std::unique_ptr<QByteArray> frame(t->options->getChFrameData(0));
    QCOMPARE(now.mid(4, 4), frame->mid(8, 4));
    QCOMPARE(now.mid(8), stored.mid(8));
    // A read queued afterwards goes out after anything else that was queued.
    menu = p.openMenu(index);
    item<QToolButton>(menu, "readBtn")->click();
    QVERIFY(sim.waitForEvent(QStringLiteral("read done 02"), 2, kWaitMs));
    QCOMPARE(sim.countEvents(QStringLiteral("stored 04")), 1);
    QCOMPARE(sim.countEvents(QStringLiteral("stored")), 1);
}

void tst_confmenu_sim::recorderFillsThePlot()
{
    const int index = connectSim({QStringLiteral("--stream-ms"), QStringLiteral("50")}, 33);
    QVERIFY(index >= 0);
    mainWindowProbe p(w.get());
    const int q = p.list()->getQWTIndex(index);
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q) >= 3, kWaitMs);
    QVERIFY(sim.setStreaming(false));

    // The plot has live points: the question comes first.
    boxAnswer yes{QMessageBox::Yes};
    confMenu *menu = p.openMenu(index);
    QVERIFY(menu);
    item<QToolButton>(menu, "recBtn")->click();
    QVERIFY(yes.answered);
    QCOMPARE(yes.text, QStringLiteral("Очистить график?"));
    QVERIFY(sim.waitForEvent(QStringLiteral("recorder done"), 1, kWaitMs));
    // The recorder holds two readings of channel 1 and two of channel 2.
    QTRY_COMPARE_WITH_TIMEOUT(values(p.plot(), q, 1), (QVector<double>{100.25, -1.5}), kWaitMs);
    QCOMPARE(values(p.plot(), q, 0), (QVector<double>{20.5, 20.75}));
    QCOMPARE(points(p.plot(), q), 4);
}

void tst_confmenu_sim::stopHoldsReadingsBack()
{
    const int index = connectSim({QStringLiteral("--stream-ms"), QStringLiteral("50")}, 33);
    QVERIFY(index >= 0);
    mainWindowProbe p(w.get());
    const int q = p.list()->getQWTIndex(index);
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q) >= 3, kWaitMs);

    confMenu *menu = p.openMenu(index);
    QToolButton *start = item<QToolButton>(menu, "startBtn");
    QVERIFY(start->isChecked());
    start->click();
    QVERIFY(!p.list()->getTavByIndex(index)->processed);
    const int held = points(p.plot(), q);
    // Several sweeps reach the link meanwhile; none reaches the plot.
    QSignalSpy readings(p.port(), &TAVSerialPort::readyDevMeas);
    QTRY_VERIFY_WITH_TIMEOUT(readings.count() >= 24, kWaitMs);
    QCOMPARE(points(p.plot(), q), held);

    menu = p.openMenu(index);
    start = item<QToolButton>(menu, "startBtn");
    QVERIFY(!start->isChecked());
    start->click();
    QVERIFY(p.list()->getTavByIndex(index)->processed);
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q) > held, kWaitMs);
}

void tst_confmenu_sim::reconnectKeepsTheModel()
{
    const int index = connectSim({QStringLiteral("--type"), QStringLiteral("0x0960AA0F"),
                                  QStringLiteral("--serial"), QStringLiteral("0"),
                                  QStringLiteral("--stream-ms"), QStringLiteral("50")},
                                 0x0960AA0F);
    QVERIFY(index >= 0);
    mainWindowProbe p(w.get());
    tavList::_tav *t = p.list()->getTavByIndex(index);
    const int q = t->qwtIndex;
    QCOMPARE(p.plot()->getChCount(q), 16);
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q, 15) >= 1, kWaitMs);

    // Disconnect.
    confMenu *menu = p.openMenu(index);
    item<QToolButton>(menu, "connBtn")->click();
    QCOMPARE(t->devIndex, -1);
    const int before = points(p.plot(), q, 15);

    // Connect again: no number, so the stored port is opened, for the instrument's model.
    menu = p.openMenu(index);
    QCOMPARE(item<QToolButton>(menu, "connBtn")->toolTip(), QStringLiteral("Подключить прибор"));
    item<QToolButton>(menu, "connBtn")->click();
    QVERIFY(t->devIndex >= 0);
    QCOMPARE(p.port()->getPortName(t->devIndex), sim.portName());
    p.port()->onSetDelayTime(t->devIndex, 10, 10, 10);
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q, 15) > before, kWaitMs);
    QCOMPARE(p.plot()->getChCount(q), 16);

    // The first transfer after the reconnect names the 16-channel model.
    const int typed = sim.countEvents(QStringLiteral("devtype"));
    menu = p.openMenu(index);
    item<QToolButton>(menu, "applyBtn")->click();
    QVERIFY(sim.waitForEvent(QStringLiteral("devtype"), typed + 1, kWaitMs));
    QCOMPARE(sim.events(QStringLiteral("devtype")).value(typed), QStringLiteral("devtype 04"));
}

void tst_confmenu_sim::startResumesAfterReadBack()
{
    const int index = connectSim({QStringLiteral("--stream-ms"), QStringLiteral("50")}, 33);
    QVERIFY(index >= 0);
    mainWindowProbe p(w.get());
    const int q = p.list()->getQWTIndex(index);
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q) >= 3, kWaitMs);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.csv"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xc4\xe0\xf2\xe0: 05.03.2024 12:34:56;\r\n\r\n"
                "N;t;a;b;\r\n ;[c];[V];[V];\r\n"
                "1;0;1.5;2.5;\r\n2;10;1.75;2.75;\r\n");
    }
    p.readFile(file);
    QVERIFY(!p.list()->getTavByIndex(index)->processed);
    QCOMPARE(points(p.plot(), q), 4);
    QSignalSpy readings(p.port(), &TAVSerialPort::readyDevMeas);
    QTRY_VERIFY_WITH_TIMEOUT(readings.count() >= 16, kWaitMs);
    QCOMPARE(points(p.plot(), q), 4);

    // Start in the menu: the file's points go and live readings come, timed from now.
    confMenu *menu = p.openMenu(index);
    QToolButton *start = item<QToolButton>(menu, "startBtn");
    QVERIFY(start->isEnabled());
    QVERIFY(!start->isChecked());
    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(points(p.plot(), q, 0) >= 2, kWaitMs);
    QVERIFY(p.plot()->getStartDateTime(q).secsTo(QDateTime::currentDateTime()) < 60);
    QVERIFY(p.plot()->getChTime(q, 0, -1, false) >= 0.0);
    QVERIFY(p.plot()->getChTime(q, 0, -1, false) < 60.0);
}

// What a person sees: the open menu over the window, saved as a picture into the directory that
// TAV8_CONFMENU_SCREENSHOT names (scripts/screenshot.sh runs this under a virtual display).
void tst_confmenu_sim::menuPicture()
{
    const QString out = QString::fromLocal8Bit(qgetenv("TAV8_CONFMENU_SCREENSHOT"));
    if (out.isEmpty())
        QSKIP("TAV8_CONFMENU_SCREENSHOT names no directory");
    const int index = connectSim({QStringLiteral("--type"), QStringLiteral("0x0960AA0F"),
                                  QStringLiteral("--stream-ms"), QStringLiteral("200")},
                                 0x0960AA0F);
    QVERIFY(index >= 0);
    mainWindowProbe p(w.get());
    w->showMaximized();
    const int offline = p.list()->newTav(-1, true)->tavIndex;
    QTest::qWait(1500);
    struct shot
    {
        int index;
        const char *file;
    };
    for (const shot &s :
         {shot{index, "confmenu_connected.png"}, shot{offline, "confmenu_offline.png"}}) {
        confMenu *menu = p.openMenu(s.index);
        QVERIFY(menu);
        QTest::qWait(600);
        QScreen *screen = w->windowHandle()->screen();
        const QRect area = menu->geometry().adjusted(-300, -40, 40, 40);
        QVERIFY(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(QDir(out).filePath(QLatin1String(s.file))));
        menu->hide();
    }
}

QTEST_MAIN(tst_confmenu_sim)
#include "tst_confmenu_sim.moc"
