/*
 * Wraps one serial worker thread for tests, so that they can send it requests and watch its
 * replies with QSignalSpy. Requests leave as signals connected to the worker's slots. Replies come
 * back through the worker's signals, most of them are noted as text in history, and they are
 * emitted again as signals of the driver; readings, raw text and status go through without a note.
 * The driver owns the worker: construct it, attach the spies, call start(), and let finish() or
 * the destructor stop the thread. Replies arrive only while the driver's thread processes events.
 */
#ifndef WORKERDRIVER_H
#define WORKERDRIVER_H

#include "tavserialportthread.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>

#include <memory>

// Drives one worker the way its manager does: requests and settings go out as queued signals
// carrying the device index, and every reply buffer is taken over, copied and released.
class workerDriver : public QObject
{
    Q_OBJECT

public:
    // Makes all connections before the thread can start, so not even an early report such as a
    // failed opening is lost.
    explicit workerDriver(const QString &portName, int devIndex = 0)
        : devIndex(devIndex), worker(new tavSerialPortThread(portName, devIndex))
    {
        connect(this, &workerDriver::readyDevQuery, worker.get(), &tavSerialPortThread::sendQuery);
        connect(this, &workerDriver::readyDevData, worker.get(), &tavSerialPortThread::sendData);
        connect(this, &workerDriver::blockStatusEvent, worker.get(),
                &tavSerialPortThread::blockStatusEvent);
        connect(this, &workerDriver::onSetDevType, worker.get(), &tavSerialPortThread::setDevType);
        connect(this, &workerDriver::onSetMeasTimeout, worker.get(),
                &tavSerialPortThread::setMeasTimeout);
        connect(this, &workerDriver::onSetDelayTime, worker.get(),
                &tavSerialPortThread::setDelayTime);
        // readyQuery is overloaded, so the variant with buffer and address has to be picked
        // explicitly.
        connect(worker.get(), qOverload<QByteArray *, uchar>(&tavSerialPortThread::readyQuery),
                this, [this](QByteArray *buf, uchar address) {
                    // The worker gives the buffer away with this signal. It is freed when the
                    // lambda returns, and reply() carries its own QByteArray, so spies may keep
                    // theirs.
                    std::unique_ptr<QByteArray> owned(buf);
                    note(QStringLiteral("reply %1 %2").arg(address).arg(owned->size()));
                    emit reply(*owned, address);
                });
        tavSerialPortThread *w = worker.get();
        connect(w, &tavSerialPortThread::readyMeas, this, &workerDriver::measured);
        connect(w, &tavSerialPortThread::readySource, this, &workerDriver::source);
        connect(w, &tavSerialPortThread::readyStatus, this, &workerDriver::status);
        // Here and in the other handlers the note comes before the signal, so history already
        // holds the event when a spy sees it.
        connect(w, &tavSerialPortThread::setProgress, this, [this](int p, int max, uchar address) {
            note(QStringLiteral("progress %1 %2 %3").arg(p).arg(max).arg(address));
            emit progress(p, max, address);
        });
        connect(w, &tavSerialPortThread::onSendQueryError, this,
                [this](ushort code, tavSerialPortQueryItem q) {
                    note(QStringLiteral("queryError %1").arg(code));
                    emit queryError(code, q);
                });
        connect(w, &tavSerialPortThread::onSendDataError, this,
                [this](ushort code, tavSerialPortDataItem d) {
                    // Only the code goes into history; the failed request itself travels with the
                    // signal.
                    note(QStringLiteral("dataError %1").arg(code));
                    emit dataError(code, d);
                });
        connect(w, &tavSerialPortThread::onError, this, [this](ushort code) {
            note(QStringLiteral("portError %1").arg(code));
            emit portError(code);
        });
        connect(w, &tavSerialPortThread::doneSend, this, [this]() {
            note(QStringLiteral("done"));
            emit done();
        });
        connect(w, &tavSerialPortThread::onMeasTimeout, this, [this](bool isConnect) {
            // Written as 0 or 1, so a failed reopening reads "measTimeout 0".
            note(QStringLiteral("measTimeout %1").arg(int(isConnect)));
            emit measTimeout(isConnect);
        });
        // The thread's own end signal, noted like the rest so that tests can check that nothing is
        // reported after it.
        connect(w, &QThread::finished, this, [this]() {
            note(QStringLiteral("finished"));
            emit finished();
        });
    }

    // Every report of the worker in the order it arrived, readings and raw text left out.
    QStringList history;

    // The thread has to end before the worker is destroyed, since deleting a running QThread
    // aborts the program.
    ~workerDriver() override { finish(); }

    void start() { worker->start(QThread::TimeCriticalPriority); }

    // Stops the worker and waits for its thread; true when it ended in time.
    bool finish(int timeoutMs = 5000)
    {
        if (!worker)
            return true;
        // The stop request must precede the wait, or the wait would run into its time limit. The
        // worker object is kept, so finish() may be called again, as the destructor does after a
        // test has called it.
        worker->stop();
        const bool ended = worker->wait(timeoutMs);
        // Replies still on their way are taken over (and released) here.
        QCoreApplication::sendPostedEvents(this);
        return ended;
    }

    // Returns without waiting for the outcome, which arrives later as reply() or queryError().
    void read(uchar address, ushort size, tavQueryMode mode = tavQueryNormal, bool rec = false,
              bool word = false, bool showPr = true)
    {
        tavSerialPortQueryItem q;
        q.address = address;
        q.size = size;
        q.qMode = mode;
        q.rec = rec;
        q.word = word;
        q.showPr = showPr;
        emit readyDevQuery(devIndex, q);
    }

    // Counterpart of read(): success arrives as done(), failure as dataError() with the request
    // attached.
    void write(uchar address, const QByteArray &bytes, bool word = false, bool showPr = true)
    {
        tavSerialPortDataItem d;
        d.address = address;
        d.buf = bytes;
        d.word = word;
        d.showPr = showPr;
        emit readyDevData(devIndex, d);
    }

    // Short protocol delays: handshake waits, job delay and retry base, in ms.
    void shortDelays(ushort init = 300, ushort queue = 0, ushort attempt = 0)
    {
        emit onSetDelayTime(devIndex, init, queue, attempt);
    }

    // Direct access for calls that have no signal here. Ownership stays with the driver, so the
    // pointer must not be deleted or kept beyond it.
    tavSerialPortThread *operator->() const { return worker.get(); }
    tavSerialPortThread *get() const { return worker.get(); }

    // Public because tests emit the settings signals themselves and have to pass the index along.
    const int devIndex;

signals:
    // The first six signals lead to the worker and may be emitted by tests directly; those from
    // reply() on are emitted by the driver when the worker reports something.
    void readyDevQuery(int devIndex, tavSerialPortQueryItem query);
    void readyDevData(int devIndex, tavSerialPortDataItem data);
    void blockStatusEvent(int devIndex, bool b);
    void onSetDevType(int devIndex, char devType);
    void onSetMeasTimeout(int devIndex, uchar sec);
    void onSetDelayTime(int devIndex, ushort init, ushort queue, ushort attempt);
    void reply(QByteArray buf, uchar address);
    void measured(double meas, uchar ch, char dim);
    void source(QByteArray buf);
    void status(QStringList lStr);
    void progress(int progress, int maxProgress, uchar address);
    void queryError(ushort code, tavSerialPortQueryItem query);
    void dataError(ushort code, tavSerialPortDataItem data);
    void portError(ushort code);
    void done();
    void measTimeout(bool isConnect);
    void finished();

private:
    void note(const QString &event) { history << event; }

    // Created without a QObject parent, so this pointer is its only owner and it is deleted once.
    std::unique_ptr<tavSerialPortThread> worker;
};

#endif // WORKERDRIVER_H
