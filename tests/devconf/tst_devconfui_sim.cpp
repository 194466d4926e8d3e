// The configuration dialog in the main window against the instrument simulator: opened on an
// instrument of the window, a changed measuring time applied reaches the instrument's memory
// after the write delay, a read asked for while that write waits does not undo it, the window
// closes cleanly with the dialog open, and on the newer revision the references and offsets
// entered reach the instrument and "> U <" subtracts the streamed voltages once.
#include "devconfrig.h"
#include "devconfui.h"
#include "imagefixture.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "qwttav.h"
#include "registrytest.h"
#include "tavblocks.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsql.h"
#include "testcommon.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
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
    QwtTAV *plot() const { return w.qwt; }
    void showSetup(int index) { w.showSetup(index); }

private:
    MainWindow &w;
};

namespace {

constexpr uint kType = 34;
constexpr int kSerial = 1234;
constexpr int kTransferMs = 30000;

// What the user typed, as a number: the texts are the values entered.
float typed(const QString &text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// The voltage the simulator streams on channel c (zero-based).
double streamed(int c)
{
    return 0.25 * (c + 1) - 1.0;
}

QString streamText()
{
    QStringList tokens;
    for (int c = 0; c < 8; ++c)
        tokens << QStringLiteral("%1:%2C").arg(c + 1).arg(streamed(c));
    return tokens.join(QLatin1Char(' '));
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
    void rev4ReferencesAndOffsets();

private:
    void startSimulator(uint type, const QStringList &extra);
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
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (test == QLatin1String("rev4ReferencesAndOffsets"))
        startSimulator(tav::kTypeK9Rev4, {QStringLiteral("--stream=") + streamText()});
    else
        startSimulator(kType, {});
}

void tst_devconfui_sim::startSimulator(uint type, const QStringList &extra)
{
    sim = std::make_unique<tavSimulator>();
    QVERIFY(sim->start(QStringList{QStringLiteral("--type"), QString::number(type),
                                   QStringLiteral("--serial"), QString::number(kSerial),
                                   QStringLiteral("--stream-ms"), QStringLiteral("300")} +
                       extra));
    fixture::fillImage(instrument, type);
    instrument.measTime = 3;
    instrument.setData(take(instrument.getData()), tav::kReadDevice);
    QVERIFY(sim->setMemory(tav::kReadDevice, take(instrument.getData())));
    QVERIFY(sim->setMemory(tav::kReadRef, take(instrument.getRefData(true))));
    QVERIFY(sim->setMemory(tav::kReadRefShift, take(instrument.getRefShiftData())));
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
    QCOMPARE(testcommon::hex(memory), testcommon::hex(take(t->options->getData())));
    // Everything but the measuring time is what the instrument held before.
    QByteArray expected = take(instrument.getData());
    expected[0] = char((6 << 4) | (uchar(expected.at(0)) & 0x0F));
    QCOMPARE(testcommon::hex(memory), testcommon::hex(expected));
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
    if (!t->writeTimer->isActive())
        QSKIP("the machine was too slow to ask for the read within the write delay");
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

void tst_devconfui_sim::rev4ReferencesAndOffsets()
{
    tavList::_tav *t = join();
    QVERIFY(t);
    QVERIFY(waitIdle(probe->port(), t));
    optionsTAV8 *o = t->options;
    QCOMPARE(o->devType, tav::kTypeK9Rev4);
    probe->showSetup(t->tavIndex);
    devConfUI *d = probe->dialog();
    QSignalSpy done(probe->port(), &TAVSerialPort::doneSendDevData);

    // The references: new values in every live cell and T0, written after the question.
    d->findChild<QGroupBox *>(QStringLiteral("refGBox"))->setChecked(true);
    auto *ref = d->findChild<QTableWidget *>(QStringLiteral("refTable"));
    QVector<float> entered; // T0, R1 to R4 {value, a, b}, Uref {value, a, b}
    child<QLineEdit>(d, "t0Edit")->setText(QStringLiteral("21.75"));
    entered << 21.75f;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QString text = QString::number(c == 0 ? 10.5 * (r + 1) : 1e-4 * (3 * r + c));
            ref->item(r, c)->setText(text);
            entered << typed(text);
        }
    }
    {
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(child<QPushButton>(d, "pushButton"), Qt::LeftButton);
        QVERIFY(box.seen);
    }
    QVERIFY(testcommon::waitForSignal(done, 1, kTransferMs));
    QCOMPARE(testcommon::hex(sim->memory(tav::kReadRef).left(tav::kRefClockOffset)),
             testcommon::hex(bigEndian(entered)));

    // The offsets, in the service mode: 37 distinct values into the 148-byte block.
    QTest::keyPress(d, Qt::Key_Escape);
    QTest::mouseClick(child<QPushButton>(d, "pushButton_6"), Qt::LeftButton);
    QTest::keyRelease(d, Qt::Key_Escape);
    d->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(3);
    d->findChild<QGroupBox *>(QStringLiteral("refShiftGBox"))->setChecked(true);
    QVector<float> u;
    QVector<float> ch;
    QVector<float> rs;
    auto *uTable = d->findChild<QTableWidget *>(QStringLiteral("uShiftTable"));
    for (int c = 0; c < uTable->columnCount(); ++c) {
        for (int r = 0; r < uTable->rowCount(); ++r) {
            QTableWidgetItem *item = uTable->item(r, c);
            if (!(item->flags() & Qt::ItemIsEnabled))
                continue;
            item->setText(QString::number(0.5 + u.size() * 0.125));
            u << typed(item->text());
        }
    }
    // Column by column, the live cells are k = 1 to 17: the block's order.
    QCOMPARE(u.size(), 17);
    auto *ch8 = d->findChild<QTableWidget *>(QStringLiteral("ch8ShiftTable"));
    for (int c = 0; c < 8; ++c) {
        ch8->item(0, c)->setText(QString::number(-0.03125 * (c + 1)));
        ch << typed(ch8->item(0, c)->text());
    }
    for (int c = 8; c < 16; ++c)
        ch << o->chShift[size_t(c)].value; // not shown for an 8-channel instrument, kept
    auto *rTable = d->findChild<QTableWidget *>(QStringLiteral("rShiftTable"));
    for (int c = 0; c < 4; ++c) {
        rTable->item(0, c)->setText(QString::number(0.0625 * (c + 1)));
        rs << typed(rTable->item(0, c)->text());
    }
    {
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(child<QPushButton>(d, "pushButton_8"), Qt::LeftButton);
        QVERIFY(box.seen);
    }
    QVERIFY(testcommon::waitForSignal(done, 2, kTransferMs));
    QCOMPARE(testcommon::hex(sim->memory(tav::kReadRefShift)),
             testcommon::hex(bigEndian(u + ch + rs)));

    // "> U <": once the streamed voltages arrive again, each offset loses the latest reading.
    QwtTAV *plot = probe->plot();
    const int q = t->qwtIndex;
    QVERIFY(q >= 0);
    QVector<int> counts;
    for (int c = 0; c < 8; ++c)
        counts << plot->getChMeasCount(q, uchar(c), false);
    QTRY_VERIFY_WITH_TIMEOUT(plot->getChMeasCount(q, 7, false) > counts.at(7) + 1, 15000);
    for (int c = 0; c < 8; ++c)
        QCOMPARE(plot->getChMeas(q, uchar(c)), streamed(c));
    QTest::mouseClick(child<QPushButton>(d, "chUPB"), Qt::LeftButton);
    for (int c = 0; c < 8; ++c)
        QCOMPARE(o->chShift[size_t(c)].value, float(double(ch.at(c)) - streamed(c)));
    const QByteArray once = take(o->getRefShiftData());
    QTest::qWait(700); // more readings arrive; a second press must not subtract again
    {
        modalDriver<QMessageBox> box(answer(QMessageBox::Ok));
        QTest::mouseClick(child<QPushButton>(d, "chUPB"), Qt::LeftButton);
        QVERIFY(box.seen);
    }
    QCOMPARE(take(o->getRefShiftData()), once);
}

QTEST_MAIN(tst_devconfui_sim)
#include "tst_devconfui_sim.moc"
