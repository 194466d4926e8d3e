// Devices of the serial link manager: the port catalogue, numbering, port errors, removal
// with its bounded wait, held replies and the destructor, against the simulator.
#include "linkrecords.h"
#include "signalrecorder.h"
#include "tavprotocol.h"
#include "tavserialport.h"
#include "tavserialportthread.h"
#include "tavsimulator.h"
#include "testcommon.h"
#include "testserialports.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QtTest>

namespace {

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Entries from `from` on of the signals about one of the devices.
QStringList linesOf(const signalRecorder &log, int from, const QList<int> &devs)
{
    QStringList kept;
    for (const signalRecorder::entry &e : log.entries.mid(from)) {
        if (e.signal.parameterNames().value(0) == "devIndex" &&
            devs.contains(e.arguments.at(0).toInt()))
            kept << e.text;
    }
    return kept;
}

// The bytes of each reply handed over by pointer, in order.
QList<QByteArray> repliesOf(const signalRecorder &log)
{
    QList<QByteArray> replies;
    for (const QVariantList &args : log.argumentsOf("readyDevReply(int,QByteArray*,uchar)"))
        replies << args.at(1).toByteArray();
    return replies;
}

} // namespace

class tst_serialportdevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void catalogueAndNumbering();
    void atMost255Devices();
    void portErrorInThreeForms();
    void removalInsideErrorReceiver();
    void heldReplies_data();
    void heldReplies();
    void destructorWithBusyDevices();
};

void tst_serialportdevices::initTestCase()
{
    recordReplies();
}

void tst_serialportdevices::catalogueAndNumbering()
{
    tavSimulator a, b, unlisted, busy;
    QVERIFY(a.start({"--stream-ms", "0"}));
    QVERIFY(b.start({"--stream-ms", "0"}));
    QVERIFY(unlisted.start({"--stream-ms", "0"}));
    QVERIFY(busy.start({"--stream-ms", "0"}));
    testSerialPorts ports;
    QCOMPARE(&tavSerialPortCatalogue::current(), &ports);
    ports.add(a);
    ports.add(b);
    ports.add(busy, true);
    ports.addNull(QDir::temp().filePath("tav8-null-port"));
    QVERIFY(ports.find(a.portName()));
    QVERIFY(!ports.find(unlisted.portName()));

    TAVSerialPort link;
    QCOMPARE(link.addDev(a.portName()), 0);
    QCOMPARE(link.addDev(b.portName()), 1);
    QCOMPARE(link.addDev(unlisted.portName()), -1); // exists, but the catalogue doesn't know it
    QCOMPARE(link.addDev(busy.portName()), -1);
    QCOMPARE(link.addDev(QDir::temp().filePath("tav8-null-port")), -1);
    QCOMPARE(link.addDev(QString()), -1);
    QCOMPARE(link.devThreads.size(), 2);
    QCOMPARE(link.getPortName(0), a.portName());
    QCOMPARE(link.getPortName(1), b.portName());
    QCOMPARE(link.getPortName(2), QString("-"));
    QVERIFY(link.isEmptyQueryQueue(0));
    QVERIFY(!link.isEmptyQueryQueue(2));
    QVERIFY(a.waitForEvent("open"));
    QVERIFY(b.waitForEvent("open"));
    QCOMPARE(unlisted.countEvents("open"), 0);
    QCOMPARE(busy.countEvents("open"), 0);

    link.rmDev(0);
    QCOMPARE(link.devThreads.keys(), QList<int>{1});
    QCOMPARE(link.addDev(a.portName()), 0);
    QVERIFY(a.waitForEvent("open", 2));
}

// 255 devices at once, not 256; a purged device frees its number.
void tst_serialportdevices::atMost255Devices()
{
    testSerialPorts ports;
    const QString missing = QDir::temp().filePath("tav8-missing-port");
    ports.add(missing);
    TAVSerialPort link;
    signalRecorder log(&link);
    for (int i = 0; i < 255; ++i)
        QCOMPARE(link.addDev(missing), i);
    QCOMPARE(link.addDev(missing), -1);
    // None of them can open its port: each reports 252 and is purged.
    QElapsedTimer clock;
    clock.start();
    while (!link.devThreads.isEmpty() && clock.elapsed() < 20000)
        QTest::qWait(20);
    QVERIFY(link.devThreads.isEmpty());
    const QList<QVariantList> errors = log.argumentsOf("onDevError(int,ushort)");
    QCOMPARE(errors.size(), 255);
    QStringList codesOf7;
    for (const QVariantList &args : errors) {
        if (args.at(0).toInt() == 7)
            codesOf7 << args.at(1).toString();
    }
    QCOMPARE(codesOf7, QStringList{"252"});
    QCOMPARE(link.addDev(missing), 0);
}

// A vanished line: one port error, in its three forms, and the device goes away.
void tst_serialportdevices::portErrorInThreeForms()
{
    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "30"}));
    testSerialPorts ports;
    ports.add(sim);
    TAVSerialPort link;
    signalRecorder log(&link);
    QCOMPARE(link.addDev(sim.portName()), 0);
    QVERIFY(log.waitFor("readyDevMeas(0,"));
    QVERIFY(sim.closePort());
    QElapsedTimer clock;
    clock.start();
    while (!link.devThreads.isEmpty() && clock.elapsed() < 5000)
        QTest::qWait(20);
    QVERIFY(link.devThreads.isEmpty());
    QTest::qWait(200);
    // Which fatal error the port library names for a vanished far end depends on where its read
    // was when the line went (a read error, or a resource error under load): either is the line
    // lost, and whichever came first is the one reported, once, in its three forms.
    const QList<QVariantList> errors = log.argumentsOf("onDevError(int,ushort)");
    QCOMPARE(errors.size(), 1);
    const QString code = errors.first().at(1).toString();
    const int readError = tavProtocol::kPortErrorBase - int(QSerialPort::ReadError);
    const int resourceError = tavProtocol::kPortErrorBase - int(QSerialPort::ResourceError);
    QVERIFY2(code.toInt() == readError || code.toInt() == resourceError, qPrintable(code));
    // The queues are not touched; the purge recomputes the overall progress.
    QCOMPARE(log.of({"onDevError", "blockStatusEvent", "setProgress"}),
             QStringList({"onDevError(0," + code + ",Unknown error)", "onDevError(0," + code + ")",
                          "onDevError(0)", "setProgress(0,0)"}));
}

// The registry removes a device from inside its error receiver, while another device is in
// the middle of a long transfer: both removals end within the bound, and nothing is heard of
// either device afterwards.
void tst_serialportdevices::removalInsideErrorReceiver()
{
    tavSimulator busy, silent;
    QVERIFY(busy.start({"--stream-ms", "0", "--no-confirm", "5:99"}));
    QVERIFY(silent.start({"--stream-ms", "0", "--silent"}));
    testSerialPorts ports;
    ports.add(busy);
    ports.add(silent);
    TAVSerialPort link;
    QCOMPARE(link.addDev(busy.portName()), 0);
    QCOMPARE(link.addDev(silent.portName()), 1);
    emit link.onSetDelayTime(0, 2000, 0, 3000); // confirmation waits of 2 s
    emit link.onSetDelayTime(1, 100, 0, 0);
    signalRecorder log(&link);

    qint64 removeOwn = -1;
    qint64 removeOther = -1;
    int removedAt = -1;
    connect(&link, qOverload<int, ushort>(&TAVSerialPort::onDevError), this, [&](int dev, ushort) {
        if (dev != 1 || removedAt >= 0)
            return;
        QElapsedTimer clock;
        clock.start();
        link.rmDev(1);
        removeOwn = clock.restart();
        link.rmDev(0);
        removeOther = clock.elapsed();
        removedAt = log.log.size();
    });

    link.sendDevData(0, QByteArray(3976, 'x'), 0, true);
    QVERIFY(busy.waitForEvent("confirmation withheld"));
    link.sendDevQuery(1, readOf(3, 72, tavQueryNoRetry));
    QVERIFY(log.waitFor("onDevError(1,110)", 10000));
    QVERIFY(removedAt >= 0);
    QVERIFY2(removeOwn < 1000, qPrintable(QString::number(removeOwn)));
    QVERIFY2(removeOther < 1000, qPrintable(QString::number(removeOther)));
    QVERIFY(link.devThreads.isEmpty());
    QTest::qWait(1500);
    QCOMPARE(linesOf(log, removedAt, {0, 1}), QStringList());
    // The rest of the failed read's report stopped with the removal.
    QCOMPARE(linesOf(log, 0, {1}).last(), QString("onDevError(1,110)"));
    QVERIFY(link.queryQueue.isEmpty());
    QVERIFY(link.dataQueue.isEmpty());
}

void tst_serialportdevices::heldReplies_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("device released") << "release";
    QTest::newRow("queue emptied by the registry") << "clear";
    QTest::newRow("device removed") << "remove";
    QTest::newRow("manager destroyed") << "destroy";
}

// A blocked device's replies are held, and released exactly once on every path.
void tst_serialportdevices::heldReplies()
{
    QFETCH(QString, release);
    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "0"}));
    testSerialPorts ports;
    ports.add(sim);
    auto link = std::make_unique<TAVSerialPort>();
    QCOMPARE(link->addDev(sim.portName()), 0);
    emit link->onSetDelayTime(0, 300, 0, 0);
    signalRecorder log(link.get());
    link->blockEventDev(0, true);
    link->blockEventDev(0, true);
    link->sendDevQuery(0, readOf(3, 72));
    link->sendDevQuery(0, readOf(0x33, 8));
    QVERIFY(log.waitFor("blockStatusEvent(0,0)", 10000));
    QCOMPARE(link->heldReplies.value(0).size(), 2);
    const QStringList completions{"allDevQueryComplite", "allDevDataSend"};
    QCOMPARE(log.of(QStringList{"readyDevReply", "resultDevQuery", "resultDevData"} + completions),
             QStringList());

    if (release == "release") {
        link->blockEventDev(0, false);
        QCOMPARE(log.of(QStringList{"readyDevReply"} + completions),
                 QStringList({"readyDevReply(0,buf=72,3)", "readyDevReply(0,*buf=72,3)",
                              "readyDevReply(0,buf=8,51)", "readyDevReply(0,*buf=8,51)",
                              "allDevQueryComplite"}));
        QCOMPARE(repliesOf(log), QList<QByteArray>({sim.memory(3), sim.memory(0x33)}));
        QVERIFY(link->heldReplies.value(0).isEmpty());
        QCOMPARE(link->blockedDevs, QVector<int>{0}); // blocked twice: still blocked once
        link->blockEventDev(0, false);
        QVERIFY(link->blockedDevs.isEmpty());
        QCOMPARE(log.of("readyDevReply").size(), 4);
    } else if (release == "clear") {
        link->heldReplies[0].clear();
        QVERIFY(link->isReadAllQuery());
    } else if (release == "remove") {
        link->rmDev(0);
        QVERIFY(link->heldReplies.value(0).isEmpty());
        QCOMPARE(log.of("readyDevReply"), QStringList());
        QCOMPARE(log.of(completions), QStringList{"allDevQueryComplite"});
    } else {
        link.reset();
        QCOMPARE(log.of("readyDevReply"), QStringList());
    }
}

// Deleting the manager while two devices are in long transfers ends both workers within the
// bound and leaves no thread behind.
void tst_serialportdevices::destructorWithBusyDevices()
{
    tavSimulator a, b;
    QVERIFY(a.start({"--stream-ms", "0", "--no-confirm", "5:99"}));
    QVERIFY(b.start({"--type", "65", "--stream-ms", "0", "--nak", "500:9"}));
    testSerialPorts ports;
    ports.add(a);
    ports.add(b);
    const int threadsBefore = threadCount();
    auto link = std::make_unique<TAVSerialPort>();
    QCOMPARE(link->addDev(a.portName()), 0);
    QCOMPARE(link->addDev(b.portName()), 1);
    emit link->onSetDelayTime(0, 2000, 0, 3000);
    emit link->onSetDelayTime(1, 2000, 0, 3000);
    link->sendDevData(0, QByteArray(3976, 'x'), 0, true);
    link->sendDevQuery(1, readOf(2, 7944));
    link->sendDevQuery(1, readOf(3, 72));
    QVERIFY(a.waitForEvent("confirmation withheld"));
    QVERIFY(b.waitForEvent("nak 500"));
    QCOMPARE(threadCount(), threadsBefore + 2);

    QElapsedTimer clock;
    clock.start();
    link.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The system thread goes a moment after its QThread has finished.
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 2000);
    QCOMPARE(TAVSerialPort::progMax, 0);
}

QTEST_GUILESS_MAIN(tst_serialportdevices)
#include "tst_serialportdevices.moc"
