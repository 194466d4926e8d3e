// The channel popup menu of the real window on a simulated instrument: what it writes into the
// instrument's memory, the custom unit's database property, and a recording with that unit.

#include "confchmenu.h"
#include "mainwindow.h"
#include "mainwindowrig.h"
#include "measreader.h"
#include "meastable.h"
#include "qlabelclick.h"
#include "qwttav.h"
#include "recmeas.h"
#include "tavblocks.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsql.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class mainWindowProbe
{
public:
    explicit mainWindowProbe(MainWindow &window) : w(window) {}
    tavList *list() const { return w.devList; }
    TAVSerialPort *port() const { return w.port; }
    recmeas *rec() const { return w.recMeas; }
    QwtTAV *plot() const { return w.qwt; }
    confChMenu *chMenu() const { return w.chMenu; }

private:
    MainWindow &w;
};

namespace {

constexpr int kTransferMs = 30000;
constexpr ushort kSerial = 1234;

QByteArray take(QByteArray *bytes)
{
    const std::unique_ptr<QByteArray> owned(bytes);
    return owned ? *owned : QByteArray();
}

void type(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// One value of the database, read with the sqlite3 shell rather than the code under test.
QString shellValue(const QString &db, const QString &sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {db, sql});
    if (!shell.waitForFinished(20000) || shell.exitCode() != 0)
        return QStringLiteral("<error>");
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Presses the settings column of the channel table for a channel, as the user does.
void pressSettings(MainWindow &w, uchar ch)
{
    QVERIFY(
        QMetaObject::invokeMethod(&w, "on_chTable_cellPressed", Q_ARG(int, ch + 1), Q_ARG(int, 6)));
}

} // namespace

class tst_confchmenu_sim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onOffWritesOneChannelFrame();
    void customUnitPropertyAndRecording();

private:
    // A window on a running simulator with its instrument listed and its configuration read.
    tavList::_tav *connectInstrument(mainWindowProbe &p, tavSimulator &sim);
};

void tst_confchmenu_sim::initTestCase()
{
    QVERIFY2(!tavSimulator::simulatorPath().isEmpty(), "no simulator");
}

tavList::_tav *tst_confchmenu_sim::connectInstrument(mainWindowProbe &p, tavSimulator &sim)
{
    const int devIndex = p.port()->addDev(sim.portName());
    if (devIndex < 0)
        return nullptr;
    emit p.port()->onSetDelayTime(devIndex, 300, 0, 300);
    tavList::_tav *t = p.list()->newTav(devIndex, true);
    if (!t)
        return nullptr;
    t->options->setData(sim.memory(tav::kReadIdent), tav::kReadIdent);
    t->dbId = p.list()->getSql()->addDev(t->options->devType, t->options->devNumber,
                                         t->options->getDevName(true));
    if (!waitFor([&p] { return p.port()->isReadAllQuery(); }, kTransferMs))
        return nullptr;
    return t;
}

void tst_confchmenu_sim::onOffWritesOneChannelFrame()
{
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--type"), QStringLiteral("33"), QStringLiteral("--serial"),
                       QString::number(kSerial)}));
    testPorts ports;
    ports.set({sim.portName()});
    appHome home;
    MainWindow w;
    mainWindowProbe p(w);
    tavList::_tav *t = connectInstrument(p, sim);
    QVERIFY(t);
    QCOMPARE(t->tavIndex, 0);
    optionsTAV8 *o = t->options;
    const bool wasOn = o->getCh(3).onOff == optionsTAV8::chOn;
    const QByteArray before = sim.memory(tav::kReadDevice);

    pressSettings(w, 3);
    confChMenu *menu = p.chMenu();
    QVERIFY(menu->isVisible());
    QCOMPARE(int(menu->boundChannel()), 3);
    emit menu->findChild<QLabelClick *>(QStringLiteral("chMenuOnOff"))->clicked();

    QVERIFY(sim.waitForEvent(QStringLiteral("stored 04"), 1, kTransferMs));
    // One frame, at once, and the instrument's channel bytes are the image's.
    QVERIFY(waitFor([&p] { return p.port()->isReadAllQuery(); }, kTransferMs));
    QCOMPARE(sim.countEvents(QStringLiteral("stored 04")), 1);
    QVERIFY(!t->writeTimer->isActive());
    QVERIFY((o->getCh(3).onOff == optionsTAV8::chOn) != wasOn);
    // The frame carries the header and channel 3; the other channels' bytes stay as they were.
    const QByteArray data = take(o->getData());
    const QByteArray memory = sim.memory(tav::kReadDevice);
    QCOMPARE(memory.left(4).toHex(), data.left(4).toHex());
    QCOMPARE(memory.mid(4 + 4 * 3, 4).toHex(), data.mid(4 + 4 * 3, 4).toHex());
    QCOMPARE(memory.left(4 + 4 * 3).mid(4).toHex(), before.left(4 + 4 * 3).mid(4).toHex());
    QCOMPARE(memory.mid(4 + 4 * 4).toHex(), before.mid(4 + 4 * 4).toHex());
}

void tst_confchmenu_sim::customUnitPropertyAndRecording()
{
    tavSimulator sim;
    QVERIFY(
        sim.start({QStringLiteral("--type"), QStringLiteral("33"), QStringLiteral("--serial"),
                   QString::number(kSerial), QStringLiteral("--stream-ms"), QStringLiteral("50")}));
    testPorts ports;
    ports.set({sim.portName()});
    appHome home;
    QTemporaryDir out;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    mainWindowProbe p(w);
    tavList::_tav *t = connectInstrument(p, sim);
    QVERIFY(t);
    QVERIFY(t->dbId > 0);
    const QString property = QStringLiteral("SELECT device_property_val FROM device_property WHERE "
                                            "device_id = %1 AND device_property_key = 'ch_2-dim';")
                                 .arg(t->dbId);

    pressSettings(w, 2);
    confChMenu *menu = p.chMenu();
    QVERIFY(menu->isVisible());
    auto *unit = menu->findChild<QComboBox *>(QStringLiteral("chMenuUnit"));
    unit->setCurrentIndex(unit->findData(int(optionsTAV8::measTempCust)));
    QVERIFY(unit->isEditable());
    type(unit->lineEdit(), QStringLiteral("мм"));
    menu->hide();
    QCOMPARE(t->options->getChDimCust(2), QStringLiteral("мм"));
    QCOMPARE(shellValue(home.dbPath(), property), QStringLiteral("мм"));

    // A recording of a few sweeps carries the unit under its channel and reads back whole. It
    // starts once readings with the new unit are plotted, so that the head knows every unit.
    const int q = t->qwtIndex;
    const int plotted = p.plot()->getChMeasCount(q, 2, false);
    QVERIFY(
        waitFor([&] { return p.plot()->getChMeasCount(q, 7, false) > plotted + 1; }, kTransferMs));
    QCOMPARE(p.plot()->getChDim(q, 2), QStringLiteral("мм"));
    const QString file = out.filePath(QStringLiteral("mm.csv"));
    QVERIFY(p.rec()->bind(t->tavIndex));
    p.rec()->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(file);
    p.rec()->findChild<QAbstractButton *>(QStringLiteral("saveBtn"))->click();
    QVERIFY(t->recording);
    measTable table;
    QVERIFY(waitFor(
        [&] {
            return measReader().readFile(file, &table) == measReader::Read &&
                   table.rowCount() >= 10;
        },
        kTransferMs));
    p.rec()->findChild<QAbstractButton *>(QStringLiteral("saveBtn"))->click();
    QVERIFY(!t->recording);
    QCOMPARE(measReader().readFile(file, &table), measReader::Read);
    QVERIFY(table.chCount() >= 3);
    QCOMPARE(table.dims.at(2), QStringLiteral("мм"));
    QVERIFY(table.dims.at(1) != QStringLiteral("мм"));
    // The simulator streams channel c as c * 1.25 - 3: channel 3 (index 2) reads 0.75.
    QVERIFY(table.pointCount(2) > 0);
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.hasValue(r, 2))
            QCOMPARE(table.value(r, 2), 0.75);
    }

    // Back to "Ω": the image keeps the text, the database forgets it.
    pressSettings(w, 2);
    const QByteArray shot = qgetenv("TAV8_CHMENU_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(menu->grab().save(QString::fromLocal8Bit(shot)));
    }
    unit->setCurrentIndex(unit->findData(int(optionsTAV8::measResist)));
    QCOMPARE(t->options->getCh(2).measType, optionsTAV8::measResist);
    QCOMPARE(shellValue(home.dbPath(), property), QString());
}

QTEST_MAIN(tst_confchmenu_sim)
#include "tst_confchmenu_sim.moc"
