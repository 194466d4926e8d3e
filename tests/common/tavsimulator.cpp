/*
 * Runs the simulator script as a child process and steers it with lines of text: a command goes to
 * its standard input and an answer starting with OK or ERR comes back on its standard output.
 * start() has to succeed first; the setters and memory() then go through command(), which fails
 * when the process is not running. The traffic and events are read from the log file the simulator
 * writes, so log() and the methods built on it do not need a running process.
 */
#include "tavsimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <atomic>

namespace {

// Shared by all simulators of the process, so a second one, or one started again, gets a new
// number.
std::atomic<int> simulatorCount{0};

QString pythonPath()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace

tavSimulator::tavSimulator()
{
    // Errors of the script appear in the test's own error output, and standard output stays free
    // for the answers that readLine() parses.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

tavSimulator::~tavSimulator()
{
    stop();
}

QString tavSimulator::simulatorPath()
{
    // An unset and an empty variable both select the path compiled in.
    const QString path = qEnvironmentVariable("TAV8_SIMULATOR");
    return path.isEmpty() ? QStringLiteral(TAV8_SIMULATOR_DEFAULT) : path;
}

// True means that the script has reported READY and that its link exists. A simulator already
// running gives false and is left as it is. timeoutMs applies to the process start and then anew
// to each line awaited.
bool tavSimulator::start(const QStringList &options, int timeoutMs)
{
    if (isStarted() || !dir.isValid() || simulatorPath().isEmpty())
        return false;
    // The port library locks a port by the base name of its path: keep names unique per process.
    const int n = simulatorCount++;
    link =
        dir.filePath(QStringLiteral("tavsim-%1-%2").arg(QCoreApplication::applicationPid()).arg(n));
    logFile = dir.filePath(QStringLiteral("tavsim-%1.log").arg(n));
    QStringList args{simulatorPath(), QStringLiteral("--link"), link, QStringLiteral("--log"),
                     logFile};
    args << options;
    process.start(pythonPath(), args);
    if (!process.waitForStarted(timeoutMs))
        return false;
    QString line;
    while (readLine(&line, timeoutMs)) {
        // Lines printed before READY are skipped.
        if (line.startsWith(QLatin1String("READY")))
            return QFileInfo::exists(link);
    }
    // Reached on a timeout or when the script has ended early; a process still running is not left
    // behind.
    stop();
    return false;
}

void tavSimulator::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks first, by command and by end of input, and kills only after three seconds, so the
    // script can normally finish by itself.
    process.write("quit\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

bool tavSimulator::isStarted() const
{
    return process.state() == QProcess::Running;
}

// Waits for a complete line, so a partly received one is never returned. On failure *line is
// unchanged. A line already buffered is still delivered after the process has ended, because
// canReadLine() is tested first.
bool tavSimulator::readLine(QString *line, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine()) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || process.state() != QProcess::Running)
            return false;
        // Waits in slices of at most 100 ms, so the end of the process is noticed early. A limit
        // of 250 ms gives slices of up to 100, 100 and about 50.
        process.waitForReadyRead(qMin(left, 100));
    }
    *line = QString::fromUtf8(process.readLine()).trimmed();
    return true;
}

// Lines that start with neither OK nor ERR are skipped. The reply is set for an ERR answer too, so
// the caller can read the reason, but not on a timeout.
bool tavSimulator::command(const QString &line, QString *reply, int timeoutMs)
{
    if (!isStarted())
        return false;
    process.write(line.toUtf8() + '\n');
    process.waitForBytesWritten(timeoutMs);
    QString answer;
    while (readLine(&answer, timeoutMs)) {
        if (answer.startsWith(QLatin1String("OK")) || answer.startsWith(QLatin1String("ERR"))) {
            if (reply)
                *reply = answer;
            return answer.startsWith(QLatin1String("OK"));
        }
    }
    return false;
}

QString tavSimulator::quoted(const QString &word)
{
    QString w = word;
    // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    w.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + w + QLatin1Char('\'');
}

bool tavSimulator::setOptions(const QStringList &options)
{
    QStringList words;
    for (const QString &o : options)
        words << quoted(o);
    return command(QStringLiteral("opt ") + words.join(QLatin1Char(' ')));
}

bool tavSimulator::clearFaults()
{
    return command(QStringLiteral("clear"));
}

bool tavSimulator::setSilent(bool on)
{
    return command(on ? QStringLiteral("silent on") : QStringLiteral("silent off"));
}

bool tavSimulator::setStreaming(bool on)
{
    return command(on ? QStringLiteral("stream on") : QStringLiteral("stream off"));
}

bool tavSimulator::closePort()
{
    return command(QStringLiteral("close"));
}

// Expects the answer to have DUMP as its second word and the hex digits as its fourth. An answer
// of just three words means no bytes, so an empty result stands for an empty block as well as for
// a failure.
QByteArray tavSimulator::memory(const QString &block)
{
    QString reply;
    if (!command(QStringLiteral("dump ") + block, &reply))
        return QByteArray();
    const QStringList parts = reply.split(QLatin1Char(' '));
    if (parts.size() < 3 || parts.at(1) != QLatin1String("DUMP"))
        return QByteArray();
    return parts.size() > 3 ? QByteArray::fromHex(parts.at(3).toLatin1()) : QByteArray();
}

QByteArray tavSimulator::memory(int address)
{
    return memory(QString::number(address));
}

bool tavSimulator::setMemory(int address, const QByteArray &bytes)
{
    // Address 16 with the bytes 01 ff is sent as "load 16 01ff".
    return command(
        QStringLiteral("load %1 %2").arg(address).arg(QString::fromLatin1(bytes.toHex())));
}

// Reads the whole file anew on each call. A line holds a time, a kind and the rest, separated by
// spaces: "0.52 RX 01 0a" gives time 0.52, kind RX and the two bytes 01 0a. For EV the rest is
// kept as text.
QList<tavSimulator::logEntry> tavSimulator::log() const
{
    QList<logEntry> entries;
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        const int first = line.indexOf(' ');
        const int second = line.indexOf(' ', first + 1);
        if (first < 0)
            continue;
        logEntry e;
        e.time = line.left(first).toDouble();
        // Without a second space the kind runs to the end of the line, which is what a length of
        // -1 means to mid(), and the rest is empty.
        e.kind = QString::fromLatin1(line.mid(first + 1, second < 0 ? -1 : second - first - 1));
        const QByteArray rest = second < 0 ? QByteArray() : line.mid(second + 1);
        if (e.kind == QLatin1String("EV"))
            e.text = QString::fromUtf8(rest);
        else
            e.bytes = QByteArray::fromHex(QByteArray(rest).replace(' ', ""));
        entries << e;
    }
    return entries;
}

QStringList tavSimulator::events(const QString &prefix) const
{
    QStringList texts;
    const QList<logEntry> entries = log();
    for (const logEntry &e : entries) {
        if (e.kind == QLatin1String("EV") && e.text.startsWith(prefix))
            texts << e.text;
    }
    return texts;
}

int tavSimulator::countEvents(const QString &prefix) const
{
    return events(prefix).size();
}

// Joins the RX entries in log order; where one ended and the next began is lost, so use log() when
// that matters.
QByteArray tavSimulator::received() const
{
    QByteArray bytes;
    const QList<logEntry> entries = log();
    for (const logEntry &e : entries) {
        if (e.kind == QLatin1String("RX"))
            bytes += e.bytes;
    }
    return bytes;
}

QByteArray tavSimulator::sent() const
{
    QByteArray bytes;
    const QList<logEntry> entries = log();
    for (const logEntry &e : entries) {
        if (e.kind == QLatin1String("TX"))
            bytes += e.bytes;
    }
    return bytes;
}

// count is the total since the log began, not the number of new events. To wait for one more, pass
// countEvents() plus 1, taken before the action.
bool tavSimulator::waitForEvent(const QString &prefix, int count, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    while (countEvents(prefix) < count) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Keeps the event loop running, so timers and port notifications of the code under test go
        // on during the wait.
        QTest::qWait(20);
    }
    return true;
}
