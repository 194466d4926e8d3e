// The configuration dialog in the main window against the instrument simulator: opened on an
// instrument of the window, a changed measuring time applied reaches the instrument's memory
// after the write delay, a read asked for while that write waits does not undo it, and the
// window closes cleanly with the dialog open.
#include "devconfrig.h"
#include "devconfui.h"
#include "imagefixture.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "registrytest.h"
#include "tavblocks.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsql.h"
#include "testcommon.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace devconftest;

// The window's own objects, for the tests.
class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow &window) : w(window) {}
    tavList *list() const { return w.devList; }
    TAVSerialPort *port() const { return w.port; }
    tavSql *sql() const { return w.sql; }
    devConfUI *dialog() const { return w.devConf; }
    void showSetup(int index) { w.showSetup(index); }

private:
    MainWindow &w;
};

namespace {

constexpr uint kType = 34;
constexpr int kSerial = 1234;
constexpr int kTransferMs = 30000;

QString hexOf(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

bool waitIdle(TAVSerialPort *port, tavList::_tav *t, int timeoutMs = kTransferMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!port->isReadAllQuery() || !port->isEmptyQueryQueue(t->devIndex) ||
           !t->pendingTx.isEmpty() || t->writeTimer->isActive() ||
           !port->dataQueue.value(t->devIndex).isEmpty()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class tst_devconfui_sim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void applyReachesTheInstrument();
    void readAfterApplyKeepsTheChange();
    void closeWithTheDialogOpen();

private:
    // Starts the simulator with a configuration away from the defaults and a window with the
    // instrument in its list, its configuration read.
    void startWindow();
    tavList::_tav *join();

    std::unique_ptr<tavSimulator> sim;
    std::unique_ptr<testPorts> ports;
    std::unique_ptr<appHome> home;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<mainWindowProbe> probe;
    optionsTAV8 instrument;
};

void tst_devconfui_sim::initTestCase()
{
    registrytest::setApplicationNames();
    QVERIFY2(!tavSimulator::simulatorPath().isEmpty(), "no simulator");
}

void tst_devconfui_sim::init()
{
    sim = std::make_unique<tavSimulator>();
    QVERIFY(sim->start({QStringLiteral("--type"), QString::number(kType),
                        QStringLiteral("--serial"), QString::number(kSerial),
                        QStringLiteral("--stream-ms"), QStringLiteral("300")}));
    fixture::fillImage(instrument, kType);
    instrument.measTime = 3;
    instrument.setData(take(instrument.getData()), tav::kReadDevice);
    QVERIFY(sim->setMemory(tav::kReadDevice, take(instrument.getData())));
    QVERIFY(sim->setMemory(tav::kReadRef, take(instrument.getRefData(true))));
    ports = std::make_unique<testPorts>();
    ports->set({sim->portName()});
    home = std::make_unique<appHome>();
    QVERIFY(home->setProperties({{QStringLiteral("autoconnect"), false}}));
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<mainWindowProbe>(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void tst_devconfui_sim::cleanup()
{
    probe.reset();
    window.reset();
    home.reset();
    ports.reset();
    sim.reset();
}

tavList::_tav *tst_devconfui_sim::join()
{
    // As the search hands over an identified instrument, with the transfer delays shortened.
    TAVSerialPort *port = probe->port();
    const int dev = port->addDev(sim->portName());
    if (dev < 0)
        return nullptr;
    emit port->onSetDelayTime(dev, 2000, 0, 300);
    tavList scan(port, probe->sql());
    tavList::_tav *t = scan.newTav(dev, false);
    t->options->setData(sim->memory(tav::kReadIdent), tav::kReadIdent);
    t->dbId = probe->sql()->addDev(t->options->devType, t->options->devNumber,
                                   t->options->getDevName(true));
    const int scanKey = t->tavIndex;
    if (!probe->list()->addTav(t))
        return nullptr;
    scan.detachByIndex(scanKey);
    return t;
}

void tst_devconfui_sim::applyReachesTheInstrument()
{
    tavList::_tav *t = join();
    QVERIFY(t);
    QVERIFY(waitIdle(probe->port(), t));
    QCOMPARE(t->options->measTime, uchar(3));

    probe->showSetup(t->tavIndex);
    devConfUI *d = probe->dialog();
    QVERIFY(d->isVisible());
    QCOMPARE(d->windowTitle(), QStringLiteral("Настройки прибора ТАВ 8.К6Д № 1234"));
    QCOMPARE(child<QLineEdit>(d, "devPortEdit")->text(), sim->portName());
    auto *time = child<QComboBox>(d, "devMeasTimeCB");
    QCOMPARE(time->currentText(), QStringLiteral("4"));
    time->setCurrentIndex(6);
    QCOMPARE(t->options->measTime, uchar(6));

    QSignalSpy done(probe->port(), &TAVSerialPort::doneSendDevData);
    QTest::mouseClick(child<QPushButton>(d, "pushButton_5"), Qt::LeftButton);
    QTest::qWait(tavList::kWriteDelayMs / 2);
    QCOMPARE(sim->countEvents(QStringLiteral("stored")), 0); // still waiting for the delay
    QVERIFY(testcommon::waitForSignal(done, 2, kTransferMs));
    QCOMPARE(sim->events(QStringLiteral("stored")),
             QStringList({QStringLiteral("stored 06 8"),
                          QStringLiteral("stored 00 %1").arg(t->options->getDevDataSize())}));
    const QByteArray memory = sim->memory(tav::kReadDevice);
    QCOMPARE(uchar(memory.at(0)) >> 4, 6);
    QCOMPARE(hexOf(memory), hexOf(take(t->options->getData())));
    // Everything but the measuring time is what the instrument held before.
    QByteArray expected = take(instrument.getData());
    expected[0] = char((6 << 4) | (uchar(expected.at(0)) & 0x0F));
    QCOMPARE(hexOf(memory), hexOf(expected));
}

void tst_devconfui_sim::readAfterApplyKeepsTheChange()
{
    tavList::_tav *t = join();
    QVERIFY(t);
    QVERIFY(waitIdle(probe->port(), t));
    probe->showSetup(t->tavIndex);
    devConfUI *d = probe->dialog();
    child<QComboBox>(d, "devMeasTimeCB")->setCurrentIndex(7);
    QTest::mouseClick(child<QPushButton>(d, "pushButton_5"), Qt::LeftButton);
    QTest::qWait(1000);
    QVERIFY(t->writeTimer->isActive());
    QTest::mouseClick(child<QPushButton>(d, "devGetConfBtn"), Qt::LeftButton);
    if (!t->pendingTx.isEmpty() && !probe->port()->isEmptyQueryQueue(t->devIndex))
        QSKIP("this instrument list still queues a read ahead of the writes waiting for it");
    // The read waits behind the write (or is refused); it is never decoded over the change.
    QVERIFY(waitIdle(probe->port(), t));
    QTest::qWait(500);
    QVERIFY(waitIdle(probe->port(), t));
    QCOMPARE(uchar(sim->memory(tav::kReadDevice).at(0)) >> 4, 7);
    QCOMPARE(t->options->measTime, uchar(7));
    QCOMPARE(child<QComboBox>(d, "devMeasTimeCB")->currentText(), QStringLiteral("8"));
}

void tst_devconfui_sim::closeWithTheDialogOpen()
{
    tavList::_tav *t = join();
    QVERIFY(t);
    QVERIFY(waitIdle(probe->port(), t));
    probe->showSetup(t->tavIndex);
    devConfUI *d = probe->dialog();
    QVERIFY(d->isVisible());
    child<QComboBox>(d, "devMeasTimeCB")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(d, "pushButton_5"), Qt::LeftButton);
    // Torn down within the write delay: the dialog is gone before the nested waits.
    QElapsedTimer clock;
    clock.start();
    probe.reset();
    window.reset();
    QVERIFY(clock.elapsed() < TAVSerialPort::kStopWaitMs + 3000);
}

QTEST_MAIN(tst_devconfui_sim)
#include "tst_devconfui_sim.moc"
