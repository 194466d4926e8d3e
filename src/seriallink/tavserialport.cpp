/*
 * Queues read and write requests for several serial instruments and passes on what their worker
 * threads report. Each device index has a worker, a read queue and a write queue; a queue's head
 * goes to the worker by signal and stays queued until its reply, completion or error returns. The
 * head is then removed, receivers are told, and continueDev hands over the next request, writes
 * first. A receiver may remove the device during any of these signals, so sequences of them run
 * through runWhileAlive, which stops once the device is gone.
 */
#include "tavserialport.h"

#include "serialrequesttypes.h"
#include "tavserialportcatalogue.h"
#include "tavserialportthread.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

using namespace tavProtocol;

// Largest number of pending requests since the queues were last empty; 0 means no progress is
// being shown. Being static, it is shared by all managers in the process.
int TAVSerialPort::progMax = 0;

namespace {

constexpr ushort kReadCodeOffset = 100;
constexpr ushort kWriteCodeOffset = 200;
const char *const kUnknownError = "Unknown error";

// The word flag is left at its default; sendDevWord sets it afterwards.
tavSerialPortDataItem dataOf(const QByteArray &buf, uchar address, bool showPr, tavQueryMode qMode)
{
    tavSerialPortDataItem data;
    data.address = address;
    data.buf = buf;
    data.qMode = qMode;
    data.showPr = showPr;
    return data;
}

} // namespace

// Describes reads to the queue templates below: pointers to members name the queues and signals,
// so queueing, handing over and failure handling are written once for both kinds. Both
// specialisations must stand before the first template use that needs them.
template <> struct TAVSerialPort::requestKind<tavSerialPortQueryItem>
{
    static constexpr ushort codeOffset = kReadCodeOffset;
    static constexpr auto queues = &TAVSerialPort::queryQueue;
    static constexpr auto handed = &TAVSerialPort::queryHanded;
    static constexpr auto ready = &TAVSerialPort::readyDevQuery;
    static constexpr auto failed = &TAVSerialPort::onDevQueryError;
    static constexpr auto result = &TAVSerialPort::resultDevQuery;
    static constexpr auto allDone = &TAVSerialPort::isReadAllQuery;
    static constexpr auto allDoneSignal = &TAVSerialPort::allDevQueryComplite;
    // A read waits behind the device's writes, and the overall progress counts it at once.
    static constexpr bool waitsBehindWrites = true;
    // A failed read reports its result once no read is left; the device goes on with
    // whatever waits.
    static constexpr bool resultWhileMore = false;
    // A repeated read asks for the same bytes, whatever its mode.
    static bool sameRequest(const tavSerialPortQueryItem &a, const tavSerialPortQueryItem &b)
    {
        return a.address == b.address && a.size == b.size;
    }
};

template <> struct TAVSerialPort::requestKind<tavSerialPortDataItem>
{
    static constexpr ushort codeOffset = kWriteCodeOffset;
    static constexpr auto queues = &TAVSerialPort::dataQueue;
    static constexpr auto handed = &TAVSerialPort::dataHanded;
    static constexpr auto ready = &TAVSerialPort::readyDevData;
    static constexpr auto failed = &TAVSerialPort::onDevDataError;
    static constexpr auto result = &TAVSerialPort::resultDevData;
    static constexpr auto allDone = &TAVSerialPort::isSendAllData;
    static constexpr auto allDoneSignal = &TAVSerialPort::allDevDataSend;
    static constexpr bool waitsBehindWrites = false;
    // A failed write reports its result while other writes wait, and goes on with them.
    static constexpr bool resultWhileMore = true;
    // A repeated write stores the same bytes, whatever its mode.
    static bool sameRequest(const tavSerialPortDataItem &a, const tavSerialPortDataItem &b)
    {
        return a.address == b.address && a.buf == b.buf;
    }
};

TAVSerialPort::TAVSerialPort(QObject *parent) : QObject(parent)
{
    // Workers signal from their own threads, and a queued connection can only carry argument types
    // known to the meta-type system.
    registerSerialRequestTypes();
    qRegisterMetaType<QByteArray *>("QByteArray*");
}

// Every worker is told to stop first, so that all of them end within one bounded wait.
TAVSerialPort::~TAVSerialPort()
{
    // Cuts all connections from this object's signals, so nothing emitted during the teardown
    // reaches a receiver. The workers' signals to this object stay connected, because rmDev
    // depends on their finished signal.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    const QDeadlineTimer deadline(kStopWaitMs);
    for (tavSerialPortThread *w : qAsConst(devThreads)) {
        stoppingWorkers.insert(w);
        w->stop();
    }
    // The keys are copied because purgeDevSerialPortThread removes entries while rmDev waits. A
    // device purged during an earlier wait is no longer found, and rmDev returns for it at once.
    const QList<int> devs = devThreads.keys();
    for (int dev : devs)
        rmDev(dev);
    // A worker that has not ended yet is waited for within what is left of the bound.
    const QList<tavSerialPortThread *> left = devThreads.values();
    for (tavSerialPortThread *w : left) {
        // Without this a finished signal could still call the purge slot for a worker deleted
        // here.
        QObject::disconnect(w, nullptr, this, nullptr);
        // A worker still running after the wait is left undeleted, since destroying a running
        // QThread ends the program.
        if (w->wait(deadline))
            delete w;
    }
}

// ---- devices ----

int TAVSerialPort::addDev(QString portName, char devType, int baud, uchar measTimeout)
{
    // Returns -1 when the device limit is reached or the port is unknown, null or busy.
    if (devThreads.size() >= kMaxDevices)
        return -1;
    tavSerialPortCatalogue::portInfo info;
    if (!tavSerialPortCatalogue::current().find(portName, &info) || info.isNull || info.busy)
        return -1;
    // Takes the lowest free index: with devices 0 and 2 present the new one becomes 1. Indexes are
    // therefore reused after a removal.
    int devIndex = 0;
    while (devThreads.contains(devIndex))
        ++devIndex;

    auto *worker = new tavSerialPortThread(portName, devIndex, baud, devType, measTimeout);
    devThreads.insert(devIndex, worker);
    // The token is new for every device, so code that remembers it can tell this device from an
    // earlier one that had the same index.
    devTokens.insert(devIndex, ++lastToken);
    // Connected before the start, so that no early signal of the worker is lost.
    connectWorker(worker);
    // The worker has moved itself into the thread it represents.
    worker->start(QThread::TimeCriticalPriority);
    return devIndex;
}

// Worker and manager live in different threads, so these connections deliver through the event
// loop of the receiving side. The manager's request signals go to every worker, which is why they
// carry the device index.
void TAVSerialPort::connectWorker(tavSerialPortThread *w)
{
    connect(w, &tavSerialPortThread::setProgress, this, &TAVSerialPort::setDevProgress);
    // The worker is bound here: looking it up as the sender takes a lock for every delivery.
    connect(w, &tavSerialPortThread::readyTokens, this,
            [this, w](const QVector<tavStreamParser::token> &tokens) { readDevTokens(w, tokens); });
    connect(w, qOverload<QByteArray *, uchar>(&tavSerialPortThread::readyQuery), this,
            &TAVSerialPort::readDevReply);
    connect(w, &tavSerialPortThread::onSendQueryError, this, &TAVSerialPort::onSendQueryError);
    connect(w, &tavSerialPortThread::onSendDataError, this, &TAVSerialPort::onSendDataError);
    connect(w, &tavSerialPortThread::doneSend, this, &TAVSerialPort::doneDevSend);
    connect(w, &tavSerialPortThread::onError, this, &TAVSerialPort::onError);
    // This slot is where a worker is normally deleted and its index freed; rmDev only asks for the
    // stop and waits.
    connect(w, &QThread::finished, this, &TAVSerialPort::purgeDevSerialPortThread);
    connect(w, &tavSerialPortThread::onMeasTimeout, this, &TAVSerialPort::devMeasTimeout);
    connect(this, &TAVSerialPort::readyDevQuery, w, &tavSerialPortThread::sendQuery);
    connect(this, &TAVSerialPort::readyDevData, w, &tavSerialPortThread::sendData);
    connect(this, qOverload<int, bool>(&TAVSerialPort::blockStatusEvent), w,
            &tavSerialPortThread::blockStatusEvent);
    connect(this, &TAVSerialPort::onSetDevType, w, &tavSerialPortThread::setDevType);
    connect(this, &TAVSerialPort::onSetMeasTimeout, w, &tavSerialPortThread::setMeasTimeout);
    connect(this, &TAVSerialPort::onSetDelayTime, w, &tavSerialPortThread::setDelayTime);
}

// Waits in a nested event loop until the worker has been purged or kStopWaitMs has passed. Other
// events keep running meanwhile, so receivers may call the manager again; the entry in waitLoops
// turns away a second removal of the same device. After a timeout the device stays registered as
// stopping until its finished signal arrives.
void TAVSerialPort::rmDev(int devIndex)
{
    if (!devThreads.contains(devIndex) || waitLoops.contains(devIndex))
        return;
    // Removing a device can empty the last queue. The states are compared before and after, so the
    // all-done signals are sent only if the removal itself changed them from false to true.
    const bool readAllBefore = isReadAllQuery();
    const bool sendAllBefore = isSendAllData();
    tavSerialPortThread *w = devThreads.value(devIndex);
    if (w) {
        auto *loop = new QEventLoop(this);
        // The loop must be registered before the stop, because the purge slot looks it up there to
        // end the wait.
        waitLoops.insert(devIndex, loop);
        // The loop is the timer's context object, so deleting the loop also cancels a timer that
        // has not fired.
        QTimer::singleShot(kStopWaitMs, loop, &QEventLoop::quit);
        // From here on nothing the worker still reports reaches the receivers.
        stoppingWorkers.insert(w);
        w->stop();
        loop->exec();
        waitLoops.remove(devIndex);
        delete loop;
    }
    if (!readAllBefore && isReadAllQuery())
        emit allDevQueryComplite();
    if (!sendAllBefore && isSendAllData())
        emit allDevDataSend();
}

// Drops everything kept for the device whose thread has finished, whether rmDev asked for it or
// the worker ended by itself.
void TAVSerialPort::purgeDevSerialPortThread()
{
    auto *w = static_cast<tavSerialPortThread *>(sender());
    const int devIndex = devThreads.key(w, -1);
    if (devIndex < 0)
        return;
    QObject::disconnect(w, nullptr, nullptr, nullptr);
    queryQueue.remove(devIndex);
    dataQueue.remove(devIndex);
    queryHanded.remove(devIndex);
    dataHanded.remove(devIndex);
    heldReplies[devIndex].clear();
    blockedDevs.removeOne(devIndex);
    // The finished signal is sent shortly before the thread has fully ended, so the wait is needed
    // before the delete.
    w->wait();
    delete w;
    // Only the pointer value is used here. If it stayed in the set, a later worker allocated at
    // the same address would be taken for a stopping one.
    stoppingWorkers.remove(w);
    devThreads.remove(devIndex);
    devTokens.remove(devIndex);
    if (QEventLoop *loop = waitLoops.value(devIndex))
        loop->quit();
    // Last: a receiver of the progress may act on the manager again.
    onExchangeProg();
}

void TAVSerialPort::setDevType(int devIndex, char devType)
{
    if (devThreads.contains(devIndex))
        emit onSetDevType(devIndex, devType);
}

QString TAVSerialPort::getPortName(int devIndex)
{
    tavSerialPortThread *w = devThreads.value(devIndex);
    return w ? w->getPortName() : QStringLiteral("-");
}

// Also false for an unknown device. Replies held back by a block are not counted, unlike in
// isReadAllQuery.
bool TAVSerialPort::isEmptyQueryQueue(int devIndex)
{
    return devThreads.contains(devIndex) && queryQueue.value(devIndex).isEmpty();
}

// A write in flight is still the head of its queue, so it counts as unsent. With no devices the
// answer is true.
bool TAVSerialPort::isSendAllData()
{
    for (auto it = devThreads.cbegin(); it != devThreads.cend(); ++it) {
        if (!dataQueue.value(it.key()).isEmpty())
            return false;
    }
    return true;
}

// A reply held back by a block counts as unread, since no receiver has had it yet.
bool TAVSerialPort::isReadAllQuery()
{
    for (auto it = devThreads.cbegin(); it != devThreads.cend(); ++it) {
        if (!queryQueue.value(it.key()).isEmpty() || !heldReplies.value(it.key()).isEmpty())
            return false;
    }
    return true;
}

// Valid only inside a slot called by a worker's signal, because it relies on sender().
int TAVSerialPort::devOfSender() const
{
    return devOfWorker(static_cast<tavSerialPortThread *>(sender()));
}

// Returns -1 for a stopping worker, so signals it had already queued are ignored. The pointer is
// compared and never dereferenced, so it may belong to a worker already deleted.
int TAVSerialPort::devOfWorker(tavSerialPortThread *w) const
{
    if (stoppingWorkers.contains(w))
        return -1;
    return devThreads.key(w, -1);
}

// The index alone is not enough: if a receiver removes device 0 and adds another, index 0 exists
// again but under a different token, and the result is false.
bool TAVSerialPort::alive(int devIndex, devToken token) const
{
    const tavSerialPortThread *w = devThreads.value(devIndex);
    return w && tokenOf(devIndex) == token && !stoppingWorkers.contains(w);
}

// Runs the steps from left to right and checks the device after each one; the first failed check
// skips the rest and gives false. The token is read before the first step, so a replacement under
// the same index also ends the run. After false the caller must not touch the device's queues.
template <typename... Steps> bool TAVSerialPort::runWhileAlive(int devIndex, Steps &&...steps)
{
    const devToken token = tokenOf(devIndex);
    return (... && (steps(), alive(devIndex, token)));
}

// ---- queueing ----

void TAVSerialPort::sendDevQuery(int devIndex, uchar address, ushort size, bool showPr,
                                 tavQueryMode qMode)
{
    sendDevQuery(devIndex, queryItemOf(address, size, showPr, qMode));
}

void TAVSerialPort::sendDevQuery(int devIndex, tavSerialPortQueryItem query)
{
    queueRequest(devIndex, query);
}

void TAVSerialPort::sendRecQuery(int devIndex, uchar address, ushort size, bool showPr,
                                 tavQueryMode qMode)
{
    sendRecQuery(devIndex, queryItemOf(address, size, showPr, qMode));
}

void TAVSerialPort::sendRecQuery(int devIndex, tavSerialPortQueryItem query)
{
    query.rec = true;
    sendDevQuery(devIndex, query);
}

void TAVSerialPort::sendWordQuery(int devIndex, uchar address, bool showPr, tavQueryMode qMode)
{
    sendWordQuery(devIndex, queryItemOf(address, 0, showPr, qMode));
}

void TAVSerialPort::sendWordQuery(int devIndex, tavSerialPortQueryItem query)
{
    // A word read is one word long whatever size the caller set.
    query.size = kWordBytes;
    query.word = true;
    sendDevQuery(devIndex, query);
}

void TAVSerialPort::sendDevData(int devIndex, tavSerialPortDataItem data)
{
    queueRequest(devIndex, data);
}

void TAVSerialPort::sendDevData(int devIndex, QByteArray *buf, uchar address, bool showPr,
                                tavQueryMode qMode)
{
    // A null pointer is treated as an empty buffer. The bytes are taken over by value, so the
    // caller keeps ownership of its own buffer.
    sendDevData(devIndex, buf ? *buf : QByteArray(), address, showPr, qMode);
}

void TAVSerialPort::sendDevData(int devIndex, QByteArray buf, uchar address, bool showPr,
                                tavQueryMode qMode)
{
    sendDevData(devIndex, dataOf(buf, address, showPr, qMode));
}

void TAVSerialPort::sendDevWord(int devIndex, tavSerialPortDataItem data)
{
    data.word = true;
    sendDevData(devIndex, data);
}

void TAVSerialPort::sendDevWord(int devIndex, QByteArray *buf, uchar address, bool showPr,
                                tavQueryMode qMode)
{
    sendDevWord(devIndex, buf ? *buf : QByteArray(), address, showPr, qMode);
}

void TAVSerialPort::sendDevWord(int devIndex, QByteArray buf, uchar address, bool showPr,
                                tavQueryMode qMode)
{
    sendDevWord(devIndex, dataOf(buf, address, showPr, qMode));
}

// A repeat of a waiting request is dropped; one equal to the head only is queued, since the
// head may be in flight already.
template <typename Item> void TAVSerialPort::queueRequest(int devIndex, const Item &item)
{
    using kind = requestKind<Item>;
    if (!devThreads.contains(devIndex))
        return;
    // Tested before anything is announced, so a refused request leaves the block status and
    // progress unchanged.
    if (!tavSerialPortThread::isRunnable(item)) {
        refuse(devIndex, item);
        return;
    }
    if (!runWhileAlive(
            devIndex, [&] { emit blockStatusEvent(devIndex, true); },
            [&] {
                if (kind::waitsBehindWrites)
                    onExchangeProg();
            }))
        return;
    // Looked up only after the signals above, since their receivers may have changed the queues.
    QQueue<Item> &queue = (this->*kind::queues)[devIndex];
    // The read is not handed over now; continueDev does that when no write is left.
    if (kind::waitsBehindWrites && !dataQueue.value(devIndex).isEmpty()) {
        queue.enqueue(item);
        return;
    }
    bool repeated = false;
    // The search starts behind the head. With A and B queued, another B is dropped, while another
    // A is appended and gives A, B, A.
    for (int i = 1; i < queue.size() && !repeated; ++i)
        repeated = kind::sameRequest(queue.at(i), item);
    if (!repeated)
        queue.enqueue(item);
    // A size of 1 means the new item is itself the head, so nothing else would trigger its
    // handover. Longer queues move on when the answer to their head comes in.
    if (queue.size() == 1)
        handHead<Item>(devIndex);
}

// A request with no defined exchange is never queued: it is reported at once as a failed
// transfer, and the queues stay as they are.
template <typename Item> void TAVSerialPort::refuse(int devIndex, const Item &item)
{
    using kind = requestKind<Item>;
    // The exchange code 30 becomes 130 for a read and 230 for a write.
    const ushort code = ushort(kErrExchange + kind::codeOffset);
    if (runWhileAlive(devIndex, [&] { emit(this->*kind::failed)(devIndex, code, item); }))
        emitErrorEvent(devIndex, code);
}

// While a device is blocked its replies are held and its stream tokens are dropped. Each blocking
// call adds an entry and each release takes one away, so two blocks need two releases.
void TAVSerialPort::blockEventDev(int devIndex, bool b)
{
    if (!devThreads.contains(devIndex))
        return;
    if (b) {
        blockedDevs.append(devIndex);
        return;
    }
    if (!blockedDevs.contains(devIndex))
        return;
    // Each reply leaves the queue before it is delivered, so a receiver that removes the
    // device or empties the queue cannot release it twice.
    while (!heldReplies.value(devIndex).isEmpty()) {
        devDataReply reply = heldReplies[devIndex].dequeue();
        if (!runWhileAlive(
                devIndex,
                [&] { emit readyDevReply(devIndex, QByteArray(reply.buf), reply.address); },
                [&] { emit readyDevReply(devIndex, &reply.buf, reply.address); }))
            return;
    }
    // The block is lifted only after the held replies are out. A reply that arrives during the
    // release is therefore still appended to the held ones and keeps its place in the order.
    if (runWhileAlive(devIndex, [&] {
            if (isReadAllQuery())
                emit allDevQueryComplite();
        }))
        blockedDevs.removeOne(devIndex);
}

void TAVSerialPort::blockEventAll(bool b)
{
    // Works on a copy of the keys, because receivers of released replies may remove devices.
    const QList<int> devs = devThreads.keys();
    for (int dev : devs)
        blockEventDev(dev, b);
}

// ---- what comes back from the workers ----

// Writes go first.
void TAVSerialPort::continueDev(int devIndex)
{
    // Status false is sent only when both queues are empty; it is the counterpart of the true sent
    // by queueRequest.
    if (!dataQueue.value(devIndex).isEmpty())
        hand<tavSerialPortDataItem>(devIndex);
    else if (!queryQueue.value(devIndex).isEmpty())
        hand<tavSerialPortQueryItem>(devIndex);
    else
        emit blockStatusEvent(devIndex, false);
}

template <typename Item> void TAVSerialPort::hand(int devIndex)
{
    using kind = requestKind<Item>;
    // The head may already be with the worker: queueRequest hands over a first write at once, even
    // during a read. When that read ends, continueDev comes here for the same write, and this
    // check keeps it from being sent twice.
    if ((this->*kind::handed).contains(devIndex) || (this->*kind::queues).value(devIndex).isEmpty())
        return;
    handHead<Item>(devIndex);
}

template <typename Item> void TAVSerialPort::handHead(int devIndex)
{
    using kind = requestKind<Item>;
    (this->*kind::handed).insert(devIndex);
    // The worker gets a copy of the head; the item itself leaves the queue in takeHead or
    // dropFailed.
    emit(this->*kind::ready)(devIndex, (this->*kind::queues).value(devIndex).head());
}

template <typename Item> Item TAVSerialPort::takeHead(int devIndex)
{
    using kind = requestKind<Item>;
    (this->*kind::handed).remove(devIndex);
    // The handed mark is cleared even if the queue is empty, in which case a default-built item is
    // returned.
    QQueue<Item> &queue = (this->*kind::queues)[devIndex];
    return queue.isEmpty() ? Item() : queue.dequeue();
}

// A read's tokens, relayed one by one as their own signals would be: each is checked again,
// since a receiver may block or remove the device in between.
void TAVSerialPort::readDevTokens(tavSerialPortThread *w,
                                  const QVector<tavStreamParser::token> &tokens)
{
    for (const tavStreamParser::token &t : qAsConst(tokens)) {
        const int devIndex = devOfWorker(w);
        if (devIndex < 0)
            return;
        // Tokens of a blocked device are skipped, not stored, and the loop goes on in case a
        // receiver lifts the block.
        if (blockedDevs.contains(devIndex))
            continue;
        // Sent for every token that gets this far, including those that are neither a status nor a
        // reading.
        emit readyDevSource(devIndex, t.source);
        if (devOfWorker(w) != devIndex || blockedDevs.contains(devIndex))
            continue;
        if (t.kind == tavStreamParser::tokenKind::status)
            emit readyDevStatus(devIndex, t.status);
        else if (t.kind == tavStreamParser::tokenKind::reading)
            emit readyDevMeas(devIndex, t.value, t.ch, t.dim);
    }
}

// The manager owns every reply buffer from here on and releases it on every path.
void TAVSerialPort::readDevReply(QByteArray *buf, uchar address)
{
    // Takes ownership before the first return, so the buffer is also freed when the reply comes
    // from a stopping worker.
    std::unique_ptr<QByteArray> reply(buf);
    const int devIndex = devOfSender();
    if (devIndex < 0)
        return;
    // The answered read leaves the queue before any signal, so receivers that ask about the queue
    // no longer see it.
    takeHead<tavSerialPortQueryItem>(devIndex);
    if (!runWhileAlive(devIndex, [&] { onExchangeProg(); }))
        return;

    // Holding a reply does not stop the exchange: continueDev below still hands over the next
    // request.
    if (blockedDevs.contains(devIndex)) {
        devDataReply held;
        held.address = address;
        held.buf = std::move(*reply);
        heldReplies[devIndex].enqueue(held);
    } else if (!runWhileAlive(
                   devIndex, [&] { emit readyDevReply(devIndex, reply.get(), address); },
                   [&] { emit readyDevReply(devIndex, QByteArray(*reply), address); },
                   [&] {
                       if (queryQueue.value(devIndex).isEmpty())
                           emit resultDevQuery(devIndex, true);
                   },
                   [&] {
                       if (isReadAllQuery())
                           emit allDevQueryComplite();
                   })) {
        return;
    }
    // A receiver may have queued a read into the empty queue, which hands it over directly. The
    // handed mark then keeps this call from sending it again.
    continueDev(devIndex);
}

void TAVSerialPort::setDevProgress(int progress, int maxProgress, uchar address)
{
    const int devIndex = devOfSender();
    if (devIndex >= 0)
        emit setProgress(devIndex, progress, maxProgress, address);
}

// These codes are passed on without the read or write offset.
void TAVSerialPort::onError(ushort code)
{
    const int devIndex = devOfSender();
    if (devIndex >= 0)
        emitErrorEvent(devIndex, code);
}

// Removes a failed request and reports it; false means the device went away during the signals.
// The all-done signal at the end says that nothing is left, not that everything succeeded.
template <typename Item> bool TAVSerialPort::dropFailed(int devIndex, ushort code, const Item &item)
{
    using kind = requestKind<Item>;
    (this->*kind::handed).remove(devIndex);
    // A normal request takes the rest of its queue with it; the other modes only themselves.
    QQueue<Item> &queue = (this->*kind::queues)[devIndex];
    // The mode of the failed item decides. With three requests queued, a normal one that fails
    // empties the queue, while another mode leaves the two behind it.
    if (item.qMode == tavQueryNormal)
        queue.clear();
    else if (!queue.isEmpty())
        queue.dequeue();
    return runWhileAlive(
        devIndex, [&] { onExchangeProg(); },
        [&] { emit(this->*kind::failed)(devIndex, code, item); },
        [&] { emitErrorEvent(devIndex, code); },
        [&] {
            if ((this->*kind::allDone)())
                emit(this->*kind::allDoneSignal)();
        });
}

template <typename Item> void TAVSerialPort::requestFailed(ushort code, const Item &item)
{
    using kind = requestKind<Item>;
    const int devIndex = devOfSender();
    if (devIndex < 0 || !dropFailed(devIndex, ushort(code + kind::codeOffset), item))
        return;
    // Read after the signals of dropFailed, because their receivers may have queued new requests.
    const bool more = !(this->*kind::queues).value(devIndex).isEmpty();
    if (!runWhileAlive(devIndex, [&] {
            // For a read the failure result is sent when no read is left; for a write it is sent
            // while other writes still wait.
            if (more == kind::resultWhileMore)
                emit(this->*kind::result)(devIndex, false);
        }))
        return;
    if (more && kind::resultWhileMore)
        hand<Item>(devIndex);
    else
        continueDev(devIndex);
}

void TAVSerialPort::onSendQueryError(ushort code, tavSerialPortQueryItem query)
{
    requestFailed(code, query);
}

void TAVSerialPort::onSendDataError(ushort code, tavSerialPortDataItem data)
{
    requestFailed(code, data);
}

// Sends the same error through three overloads, from most to least detail, and stops if a receiver
// removes the device. A code without a text in errMsg gets the fallback text.
void TAVSerialPort::emitErrorEvent(int devIndex, ushort code)
{
    if (!devThreads.contains(devIndex))
        return;
    const QString msg = errMsg.value(code, QString::fromLatin1(kUnknownError));
    runWhileAlive(
        devIndex, [&] { emit onDevError(devIndex, code, msg); },
        [&] { emit onDevError(devIndex, code); }, [&] { emit onDevError(devIndex); });
}

void TAVSerialPort::doneDevSend()
{
    const int devIndex = devOfSender();
    // A completion that finds no queued write has nothing to report and is ignored.
    if (devIndex < 0 || dataQueue.value(devIndex).isEmpty())
        return;
    const tavSerialPortDataItem done = takeHead<tavSerialPortDataItem>(devIndex);
    runWhileAlive(
        devIndex, [&] { onExchangeProg(); }, [&] { emit doneSendDevData(devIndex, done); },
        [&] {
            // Noted before continueDev, whose signals may lead a receiver to queue new writes;
            // doneSend refers to the queue as it was here.
            const bool more = !dataQueue.value(devIndex).isEmpty();
            continueDev(devIndex);
            if (!more)
                emit doneSend(devIndex);
        },
        [&] {
            if (isSendAllData())
                emit allDevDataSend();
        });
}

void TAVSerialPort::devMeasTimeout(bool isConnect)
{
    const int devIndex = devOfSender();
    if (devIndex >= 0)
        emit onMeasTimeOut(devIndex, isConnect);
}

// Derives overall progress from how far the number of pending requests has fallen below its peak.
// With progMax 3 and 2 pending it reports 1 of 3; at 0 pending it reports 0 of 0 and starts
// afresh.
void TAVSerialPort::onExchangeProg()
{
    int pending = 0;
    for (auto it = devThreads.cbegin(); it != devThreads.cend(); ++it)
        pending += queryQueue.value(it.key()).size() + dataQueue.value(it.key()).size();
    if (pending < progMax) {
        if (pending >= 1) {
            emit setProgress(progMax - pending, progMax);
        } else {
            // Reset before the signal, so that a receiver which queues new requests starts a new
            // count.
            progMax = 0;
            emit setProgress(0, 0);
        }
        return;
    }
    // A peak that grows later is only stored; its new maximum is reported with the next fall in
    // pending requests.
    const bool fresh = progMax == 0;
    progMax = pending;
    if (fresh)
        emit setProgress(0, pending);
}
