#ifndef TAVSIMULATOR_H
#define TAVSIMULATOR_H

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the instrument simulator (tests/simulator/tavsim.py, found through TAV8_SIMULATOR) on a
// pseudo-terminal of its own and talks to it: its port name, its commands (faults, memory dump,
// closing the port) and its log of every byte and protocol event.
class tavSimulator
{
public:
    struct logEntry
    {
        double time = 0;  // seconds since the simulator started
        QString kind;     // "RX" (from the host), "TX" (to the host) or "EV" (an event)
        QByteArray bytes; // RX and TX
        QString text;     // EV
    };

    tavSimulator();
    ~tavSimulator();
    tavSimulator(const tavSimulator &) = delete;
    tavSimulator &operator=(const tavSimulator &) = delete;

    // Starts the simulator with extra command-line options (see tavsim.py --help) and waits
    // until its port exists. Options taking text that may begin with '-' use the form
    // "--stream=TEXT".
    bool start(const QStringList &options = {}, int timeoutMs = 10000);
    void stop();
    bool isStarted() const;

    // The port to open: a symlink to the simulator's pseudo-terminal, unique to this process.
    QString portName() const { return link; }
    QString logPath() const { return logFile; }

    // One command line (see tavsim.py); true when it was answered with OK.
    bool command(const QString &line, QString *reply = nullptr, int timeoutMs = 5000);
    // "opt" with each option quoted, e.g. {"--nak", "2:3"}.
    bool setOptions(const QStringList &options);
    bool clearFaults();
    bool setSilent(bool on);
    bool setStreaming(bool on);
    bool closePort();
    // A memory block by its read address (or "clock"); empty on failure.
    QByteArray memory(const QString &block);
    QByteArray memory(int address);
    bool setMemory(int address, const QByteArray &bytes);

    QList<logEntry> log() const;
    // Texts of the events that start with prefix, in order.
    QStringList events(const QString &prefix = QString()) const;
    int countEvents(const QString &prefix) const;
    // Every byte the host sent, and every byte the simulator sent, in order.
    QByteArray received() const;
    QByteArray sent() const;
    // Waits, processing Qt events, until at least count events start with prefix.
    bool waitForEvent(const QString &prefix, int count = 1, int timeoutMs = 10000) const;

    static QString simulatorPath();

private:
    bool readLine(QString *line, int timeoutMs);
    static QString quoted(const QString &word);

    QProcess process;
    QTemporaryDir dir;
    QString link;
    QString logFile;
};

#endif // TAVSIMULATOR_H
