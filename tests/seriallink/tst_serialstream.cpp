// The worker's port and measurement text stream against the instrument simulator.
#include "tavprotocol.h"
#include "tavsimulator.h"
#include "testcommon.h"
#include "workerdriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using testcommon::waitForSignal;

namespace {

// One emission of measured() in plain fields. Tests compare value with ==, which works because the
// tokens they compare print their numbers exactly.
struct reading
{
    int ch;
    double value;
    char dim;
};

// Unpacks every recorded measured() emission in order, so entry i of the list is emission i of the
// spy; tokens() indexes by that. The signal carries the value first and the channel second, hence
// argument 1 before argument 0.
QList<reading> readingsOf(const QSignalSpy &spy)
{
    QList<reading> list;
    for (const QList<QVariant> &args : spy)
        list << reading{args.at(1).value<uchar>(), args.at(0).toDouble(), args.at(2).value<char>()};
    return list;
}

} // namespace

class tst_serialstream : public QObject
{
    Q_OBJECT

private slots:
    void readingsOfEveryChannel();
    void tokens_data();
    void tokens();
    void statusToken();
    void silenceReopensOnce();
    void failedReopenEndsWorker();
    void openFailure_data();
    void openFailure();
    void closedPortGivesOneError();
    void silenceAfterPartialToken();

    void cleanupTestCase();

private:
    // Raised once per row of tokens(), so no two rows share a closing value and leftovers of an
    // earlier row cannot be taken for the current one.
    int sentinel = 0;
    // Created by the first row of tokens() and kept for the later ones, together with tokenWorker;
    // released in cleanupTestCase().
    std::unique_ptr<tavSimulator> tokenSim;
    std::unique_ptr<workerDriver> tokenWorker;
};

// The worker goes first: its destructor stops the thread while the simulator still exists, so the
// worker does not see its line vanish.
void tst_serialstream::cleanupTestCase()
{
    tokenWorker.reset();
    tokenSim.reset();
}

void tst_serialstream::readingsOfEveryChannel()
{
    QStringList tokens;
    QList<reading> expected;
    for (int ch = 1; ch <= 16; ++ch) {
        // Multiples of 0.125 are exact both as doubles and with three decimals, so the text
        // converts back to the same number. Channel 1 sends "1:-10.125B", channel 2 "2:20.250C"
        // and channel 3 "3:-30.375A".
        const double value = (ch % 2 ? -1 : 1) * ch * 10.125;
        const char dim = "ABC"[ch % 3];
        tokens << QStringLiteral("%1:%2%3").arg(ch).arg(value, 0, 'f', 3).arg(QChar(dim));
        expected << reading{ch, value, dim};
    }
    tavSimulator sim;
    QVERIFY(sim.start({"--type", "65", "--stream-ms", "100", "--stream=" + tokens.join(' ')}));
    workerDriver w(sim.portName());
    QSignalSpy meas(&w, &workerDriver::measured);
    QSignalSpy source(&w, &workerDriver::source);
    w.start();
    // Two sweeps of 16 readings, so every channel is covered even if reception begins in the
    // middle of a sweep.
    QVERIFY(waitForSignal(meas, 32));

    const QList<reading> got = readingsOf(meas);
    // Each expected reading is searched for instead of compared by position, because the first one
    // received may belong to any channel.
    for (const reading &e : expected) {
        bool found = false;
        for (const reading &r : got)
            found = found || (r.ch == e.ch && r.value == e.value && r.dim == e.dim);
        QVERIFY2(found, qPrintable(QStringLiteral("channel %1").arg(e.ch)));
    }
    for (const reading &r : got)
        QVERIFY(r.ch >= 1 && r.ch <= 16);
    QVERIFY(source.count() >= 32);
    // The raw text of a token keeps the blank that ended it.
    QCOMPARE(source.first().at(0).toByteArray().right(1), QByteArray(" "));
    // The port was opened once, at 9600 8N1 without flow control.
    QCOMPARE(sim.events("open"), QStringList{"open 9600/9600 8N1 flow=none"});
}

void tst_serialstream::tokens_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("ch"); // 0: no reading
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("dim");

    QTest::newRow("negative") << QByteArray("3:-12.5B") << 3 << -12.5 << "B";
    QTest::newRow("channel 255, exponent") << QByteArray("255:1e2C") << 255 << 100.0 << "C";
    QTest::newRow("zero") << QByteArray("1:0A") << 1 << 0.0 << "A";
    QTest::newRow("leading zeros") << QByteArray("007:+2.25A") << 7 << 2.25 << "A";
    QTest::newRow("channel 0") << QByteArray("0:1.0A") << 0 << 0.0 << "";
    QTest::newRow("channel not a number") << QByteArray("x:1.0A") << 0 << 0.0 << "";
    QTest::newRow("empty value") << QByteArray("3:A") << 0 << 0.0 << "";
    QTest::newRow("comma") << QByteArray("3:1,5A") << 0 << 0.0 << "";
    QTest::newRow("no unit") << QByteArray("3:12.5") << 0 << 0.0 << "";
    QTest::newRow("unit D") << QByteArray("3:5.0D") << 0 << 0.0 << "";
    // Only the last byte can be the unit, which leaves "1.0A" as the value, and that is no number.
    QTest::newRow("two units") << QByteArray("3:1.0AB") << 0 << 0.0 << "";
    QTest::newRow("channel 256") << QByteArray("256:1.0A") << 0 << 0.0 << "";
    // Cut to eight bits, 264 would become 264 - 256 = 8, a valid channel; the range has to be
    // checked before narrowing.
    QTest::newRow("channel 264 does not wrap") << QByteArray("264:1.0B") << 0 << 0.0 << "";
    QTest::newRow("two colons") << QByteArray("7:8:1.5A") << 0 << 0.0 << "";
    QTest::newRow("no channel") << QByteArray(":5.0A") << 0 << 0.0 << "";
    QTest::newRow("signed channel") << QByteArray("-3:1.0A") << 0 << 0.0 << "";
    QTest::newRow("nan") << QByteArray("3:nanB") << 0 << 0.0 << "";
    QTest::newRow("inf") << QByteArray("3:infB") << 0 << 0.0 << "";
    // The number is beyond the range of a double and would convert to infinity.
    QTest::newRow("overflow") << QByteArray("3:1e999A") << 0 << 0.0 << "";
    // Without its unit the value is "0x10", which the C library's strtod would accept as 16.
    QTest::newRow("hex") << QByteArray("3:0x10A") << 0 << 0.0 << "";
    QTest::newRow("no colon") << QByteArray("12.5A") << 0 << 0.0 << "";
    QTest::newRow("5000 bytes without a space") << QByteArray(5000, 'x') << 0 << 0.0 << "";
}

// Each sweep is "<token> 9:<n>.5A": the readings between two sentinels of the same n are the
// token's own.
void tst_serialstream::tokens()
{
    QFETCH(QByteArray, token);
    QFETCH(int, ch);
    QFETCH(double, value);
    QFETCH(QString, dim);

    // One instrument serves every row.
    if (!tokenSim) {
        tokenSim = std::make_unique<tavSimulator>();
        // Until a row sets its own stream only the sentinel 9:0.5A is sent. The first row already
        // uses 1.5, so this start value matches no row.
        QVERIFY(tokenSim->start({"--stream-ms", "60", "--stream=9:0.5A"}));
        tokenWorker = std::make_unique<workerDriver>(tokenSim->portName());
        tokenWorker->start();
    }
    tavSimulator *sim = tokenSim.get();
    workerDriver *w = tokenWorker.get();
    ++sentinel;
    const double mark = sentinel + 0.5;
    // Both spies exist before the stream is changed, so the first sweep with the new token cannot
    // slip past them.
    QSignalSpy meas(w, &workerDriver::measured);
    QSignalSpy source(w, &workerDriver::source);
    // The first row sends "3:-12.5B 9:1.5A" over and over. Sweeps of the previous row may still
    // arrive, but they end in a different sentinel value.
    QVERIFY(sim->setOptions(
        {"--stream=" + QString::fromLatin1(token) + QStringLiteral(" 9:%1A").arg(mark)}));
    // Positions in meas of this row's sentinels, computed afresh on each call because the spy
    // keeps growing.
    auto marks = [&] {
        QList<int> at;
        for (int i = 0; i < meas.count(); ++i) {
            if (meas.at(i).at(1).value<uchar>() == 9 && meas.at(i).at(0).toDouble() == mark)
                at << i;
        }
        return at;
    };
    QElapsedTimer clock;
    clock.start();
    // Returns to the check after each new reading or after 100 ms, and gives up after 5 s; the
    // size check below then fails the row.
    while (marks().size() < 2 && clock.elapsed() < 5000)
        meas.wait(100);
    const QList<int> at = marks();
    QVERIFY(at.size() >= 2);

    // With readings 9:1.5, 3:-12.5, 9:1.5 the sentinels are at 0 and 2, and only entry 1 is the
    // token's own. What came before the first sentinel is ignored, as it may stem from the
    // previous stream.
    QList<reading> own;
    for (int i = at.at(0) + 1; i < at.at(1); ++i)
        own << readingsOf(meas).at(i);
    // A rejected token must leave nothing between the sentinels; an accepted one gives exactly one
    // reading, not one per fragment.
    if (ch == 0) {
        QCOMPARE(own.size(), 0);
    } else {
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().ch, ch);
        QCOMPARE(own.first().value, value);
        QCOMPARE(QString(QChar(own.first().dim)), dim);
    }
    // A token that is no reading is still passed on as raw text with its blank. The 5000-byte row
    // is left out of this check.
    if (token.size() < 100) {
        bool raw = false;
        for (const QList<QVariant> &args : source)
            raw = raw || args.at(0).toByteArray() == token + ' ';
        QVERIFY(raw);
    }
}

void tst_serialstream::statusToken()
{
    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "60", "--stream=3:#1##2B 9:1.5A"}));
    workerDriver w(sim.portName());
    QSignalSpy status(&w, &workerDriver::status);
    QSignalSpy meas(&w, &workerDriver::measured);
    w.start();
    QVERIFY(waitForSignal(status, 2));
    // The empty field between the two adjacent number signs is dropped, so "#1##2" gives two
    // entries and not three.
    QCOMPARE(status.first().at(0).toStringList(), QStringList({"1", "2"}));
    // The status token starts with channel 3 but must not show up as a reading; only the
    // sentinel's channel 9 may.
    for (const reading &r : readingsOf(meas))
        QCOMPARE(r.ch, 9);
}

void tst_serialstream::silenceReopensOnce()
{
    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "50"}));
    workerDriver w(sim.portName());
    QSignalSpy meas(&w, &workerDriver::measured);
    QSignalSpy timeout(&w, &workerDriver::measTimeout);
    w.start();
    QVERIFY(waitForSignal(meas, 8));
    emit w.onSetMeasTimeout(w.devIndex, 1);
    // The spy counts from the start of the test, so this asks for 8 more readings, received after
    // the new time-out was requested.
    QVERIFY(waitForSignal(meas, 16));
    // A line that goes on streaming is never taken for silent: 50 sweeps of 50 ms outlast the
    // time-out two and a half times.
    QVERIFY(waitForSignal(meas, 16 + 8 * 50, 30000));
    QCOMPARE(timeout.count(), 0);

    QVERIFY(sim.setStreaming(false));
    QTest::qWait(100); // the last sweep on its way
    QElapsedTimer silence;
    silence.start();
    QVERIFY(waitForSignal(timeout, 1, 5000));
    // The clock starts at least 100 ms after streaming stopped, so a time-out of 1 s can show as
    // about 900 ms here. The limit of 800 leaves room for jitter while still catching an early
    // report.
    QVERIFY2(silence.elapsed() >= 800, qPrintable(QString::number(silence.elapsed())));
    // True reports that the port was opened again; failedReopenEndsWorker() shows the false case.
    QCOMPARE(timeout.first().at(0).toBool(), true);
    QVERIFY(sim.waitForEvent("open", 2));

    // Still silent: no further reopening.
    QTest::qWait(2500);
    QCOMPARE(timeout.count(), 1);
    QCOMPARE(sim.countEvents("open"), 2);

    // Data flows again on the reopened port, and a new silence is watched again.
    meas.clear();
    QVERIFY(sim.setStreaming(true));
    QVERIFY(waitForSignal(meas, 8));
    QVERIFY(sim.setStreaming(false));
    QVERIFY(waitForSignal(timeout, 2, 5000));
    QVERIFY(sim.waitForEvent("open", 3));
}

void tst_serialstream::failedReopenEndsWorker()
{
    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "0"}));
    workerDriver w(sim.portName());
    QSignalSpy finished(&w, &workerDriver::finished);
    w.start();
    // The line may only vanish after the first opening; otherwise the worker would fail at start,
    // as in openFailure(), and never reach the time-out.
    QVERIFY(sim.waitForEvent("open"));
    // Blocked port signals: the vanished line is only found by the silence time-out.
    emit w.blockStatusEvent(w.devIndex, true);
    emit w.onSetMeasTimeout(w.devIndex, 1);
    QVERIFY(sim.closePort());
    QVERIFY(waitForSignal(finished, 1, 5000));
    // The order matters: the failed opening reports its port error first, then the time-out with 0
    // for not reopened, and then the thread ends.
    QCOMPARE(w.history, QStringList({"portError 252", "measTimeout 0", "finished"}));
}

void tst_serialstream::openFailure_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<int>("code");
    // With the base of 255 used in closedPortGivesOneError(), 252 matches QSerialPort::OpenError
    // (3) and the 254 below DeviceNotFoundError (1).
    QTest::newRow("no such port") << QDir::temp().filePath("tav8-no-such-port") << 252;
    QTest::newRow("empty name") << QString() << 254;
}

void tst_serialstream::openFailure()
{
    QFETCH(QString, portName);
    QFETCH(int, code);
    workerDriver w(portName);
    QSignalSpy finished(&w, &workerDriver::finished);
    w.start();
    QVERIFY(waitForSignal(finished));
    // A port that cannot be opened at start ends the worker after a single error, without a retry
    // or a time-out report.
    QCOMPARE(w.history, QStringList({QStringLiteral("portError %1").arg(code), "finished"}));
}

void tst_serialstream::closedPortGivesOneError()
{
    tavSimulator sim;
    QVERIFY(sim.start({"--stream-ms", "30"}));
    workerDriver w(sim.portName());
    QSignalSpy meas(&w, &workerDriver::measured);
    QSignalSpy finished(&w, &workerDriver::finished);
    w.start();
    QVERIFY(waitForSignal(meas, 8));
    QVERIFY(sim.closePort());
    QVERIFY(waitForSignal(finished, 1, 5000));
    // Leaves time for a repeated error to arrive; it would make the history longer than the two
    // entries checked below.
    QTest::qWait(300);
    // One port error, however often the port repeats it: a read error (255 - 8), or a resource
    // error (255 - 9) when the port library's read was elsewhere as the line went.
    const QString readError =
        QStringLiteral("portError %1").arg(tavProtocol::kPortErrorBase - QSerialPort::ReadError);
    const QString resourceError =
        QStringLiteral("portError %1")
            .arg(tavProtocol::kPortErrorBase - QSerialPort::ResourceError);
    QCOMPARE(w.history.size(), 2);
    QVERIFY2(w.history.first() == readError || w.history.first() == resourceError,
             qPrintable(w.history.first()));
    QCOMPARE(w.history.last(), QStringLiteral("finished"));
    // The thread has already ended, so waiting for it succeeds at once; stopping an ended worker
    // is allowed.
    QVERIFY(w.finish(100));
}

namespace {

// The far end of a pseudo-terminal written by the test itself, for byte streams the simulator
// never sends.
struct rawLine
{
    // Owned by this object, and -1 when the terminal could not be set up, which the test checks
    // before using the line. O_NOCTTY keeps it from becoming the controlling terminal of the test
    // process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    rawLine()
    {
        // The other end can be opened only after both calls succeed. On failure the descriptor is
        // closed here and set to -1, so the destructor does not close it again.
        if (master >= 0 && (grantpt(master) != 0 || unlockpt(master) != 0)) {
            ::close(master);
            master = -1;
        }
    }
    ~rawLine()
    {
        if (master >= 0)
            ::close(master);
    }
    QString portName() const { return QString::fromLocal8Bit(ptsname(master)); }
    // True only when one write took all bytes; a short write and an error (-1) both compare
    // unequal.
    bool send(const QByteArray &bytes) const
    {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
};

} // namespace

// A line that falls silent in the middle of a token is found silent too: the time-out counts
// from the last bytes that came, whole tokens or not.
void tst_serialstream::silenceAfterPartialToken()
{
    // Declared before the worker and so destroyed after it: the line stays open until the thread
    // has stopped.
    rawLine line;
    QVERIFY(line.master >= 0);
    workerDriver w(line.portName());
    QSignalSpy meas(&w, &workerDriver::measured);
    QSignalSpy timeout(&w, &workerDriver::measTimeout);
    w.start();
    // Whole tokens until the worker has opened the line and read one.
    for (int i = 0; i < 100 && meas.isEmpty(); ++i) {
        QVERIFY(line.send("1:2.5A "));
        meas.wait(100);
    }
    QVERIFY(!meas.isEmpty());
    emit w.onSetMeasTimeout(w.devIndex, 1);
    QTest::qWait(100); // the new time-out is in place before the last bytes

    // No blank follows, so these bytes complete no token and give no reading, yet they must
    // restart the silence count.
    QVERIFY(line.send("2:3.7"));
    QVERIFY(waitForSignal(timeout, 1, 10000));
    QCOMPARE(timeout.first().at(0).toBool(), true);
}

QTEST_GUILESS_MAIN(tst_serialstream)
#include "tst_serialstream.moc"
