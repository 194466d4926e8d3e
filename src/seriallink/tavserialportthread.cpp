/*
 * Runs one serial port in its own thread, holding at most one read and one write request beside a
 * stream of measurement text. An accepted request sits in its slot until a timer starts the
 * transfer, which blocks the thread through handshake and data and ends in finish(): reported,
 * retried by the same timer, or left in place when stopping. Reads and writes share this path
 * through requestKind. Outside transfers readyRead() feeds the parser, and a silence timer reopens
 * a line gone quiet. The waits poll the running flag, so clearing it cuts a transfer short.
 */
#include "tavserialportthread.h"

#include "serialrequesttypes.h"

#include <QRandomGenerator>
#include <QTimer>

#include <cstring>

using namespace tavProtocol;

namespace {

// Marks the worker as inside a transfer for the guard's lifetime.
class transferScope
{
public:
    // The waits inside a transfer make the port emit readyRead; with the flag set that slot
    // returns at once and leaves the reply bytes to the transfer. The destructor clears the flag
    // on every way out.
    explicit transferScope(bool &flag) : flag(flag) { flag = true; }
    ~transferScope() { flag = false; }
    transferScope(const transferScope &) = delete;
    transferScope &operator=(const transferScope &) = delete;

private:
    bool &flag;
};

// Waits in short steps until done() holds; false on the time-out or once the worker stops.
template <typename Done, typename Wait>
bool pollUntil(const std::atomic<bool> &running, int timeoutMs, Done done, Wait wait)
{
    // The condition is tested before the time-out, so data already present succeeds even with a
    // time-out of 0. Steps are counted, not measured: with a step of 10 ms, say, a limit of 25
    // gives three waits, at 0, 10 and 20.
    for (int waited = 0; !done(); waited += kPollStepMs) {
        if (waited >= timeoutMs || !running)
            return false;
        wait(kPollStepMs);
    }
    return true;
}

// The second retry waits this many attempt delays, after reopening the port.
constexpr int kReopenRetryDelays = 2;

// The first word of a rev.4 instrument's identity; its third byte varies.
bool isRev4IdentityWord(const char *w)
{
    for (int i = 0; i < kWordBytes; ++i) {
        if (i != kRev4IdentityFreeByte && uchar(w[i]) != kRev4IdentityWord[i])
            return false;
    }
    return true;
}

} // namespace

template <> struct tavSerialPortThread::requestKind<tavSerialPortQueryItem>
{
    // Member pointers name the slot, retry counter, timer and failure signal of a kind, so
    // accept(), finish() and the retry code are written once for both.
    static constexpr auto current = &tavSerialPortThread::query;
    static constexpr auto attempt = &tavSerialPortThread::queryAttempt;
    static constexpr auto timer = &tavSerialPortThread::queryTimer;
    static constexpr auto failed = &tavSerialPortThread::onSendQueryError;
    static bool holdsBytes(const tavSerialPortQueryItem &q) { return q.size != 0; }
    static auto transferOf(const tavSerialPortQueryItem &q)
    {
        if (q.rec)
            return &tavSerialPortThread::sendNextQueryRec;
        return q.word ? &tavSerialPortThread::sendNextQueryWord
                      : &tavSerialPortThread::sendNextQueryData;
    }
    // The retry modes apply to block reads; recorder and word reads always take the schedule.
    static bool isBlockRead(const tavSerialPortQueryItem &q) { return !q.rec && !q.word; }
    static bool noRetry(const tavSerialPortQueryItem &q)
    {
        return isBlockRead(q) && tavQueryHas(q.qMode, tavQueryNoRetry);
    }
    static bool quickRetry(const tavSerialPortQueryItem &q)
    {
        return isBlockRead(q) && tavQueryHas(q.qMode, tavQueryQuickRetry);
    }
    // A read that may come back empty ends with an empty reply instead of an error.
    static bool answersEmpty(const tavSerialPortQueryItem &q)
    {
        // Consulted once the retries are used up or ruled out, so an empty reply can mean that the
        // read failed for good or, for a recorder, that it held no records.
        return !q.word && tavQueryHas(q.qMode, tavQueryEmptyReply);
    }
    static void reportDone(tavSerialPortThread *w, const tavSerialPortQueryItem &q,
                           std::unique_ptr<QByteArray> reply)
    {
        // release() hands the buffer over as a raw pointer: whoever receives the signal has to
        // delete it.
        emit w->readyQuery(reply.release(), q.address);
    }
};

template <> struct tavSerialPortThread::requestKind<tavSerialPortDataItem>
{
    static constexpr auto current = &tavSerialPortThread::data;
    static constexpr auto attempt = &tavSerialPortThread::dataAttempt;
    static constexpr auto timer = &tavSerialPortThread::dataTimer;
    static constexpr auto failed = &tavSerialPortThread::onSendDataError;
    static bool holdsBytes(const tavSerialPortDataItem &d) { return !d.buf.isEmpty(); }
    static auto transferOf(const tavSerialPortDataItem &d)
    {
        return d.word ? &tavSerialPortThread::sendNextDataWord
                      : &tavSerialPortThread::sendNextDataSync;
    }
    // Writes know no retry modes: every failed write takes the schedule.
    static bool noRetry(const tavSerialPortDataItem &) { return false; }
    static bool quickRetry(const tavSerialPortDataItem &) { return false; }
    static bool answersEmpty(const tavSerialPortDataItem &) { return false; }
    static void reportDone(tavSerialPortThread *w, const tavSerialPortDataItem &,
                           std::unique_ptr<QByteArray>)
    {
        emit w->doneSend();
    }
};

tavSerialPortThread::tavSerialPortThread(const QString &portName, int devIndex, int baud,
                                         char devType, uchar measTimeoutSec, QObject *parent)
    : QThread(parent), baud(baud), devIndex(devIndex), devType(devType),
      measTimeoutSec(measTimeoutSec), portName(portName)
{
    registerSerialRequestTypes();
    qRegisterMetaType<QByteArray *>("QByteArray*");
    qRegisterMetaType<QVector<tavStreamParser::token>>("QVector<tavStreamParser::token>");
    // The worker is its own thread object; living there, its slots and timers run in it.
    moveToThread(this);
}

tavSerialPortThread::~tavSerialPortThread() = default;

void tavSerialPortThread::stop()
{
    // stopRequested goes first: run() sets running to true and then looks at this flag, so a stop
    // that falls before or between those steps still leaves running false.
    stopRequested = true;
    running = false;
    quit();
}

bool tavSerialPortThread::isRunnable(const tavSerialPortQueryItem &query)
{
    if (query.address == kNoRequest || query.size == 0)
        return false;
    if (query.rec || query.word)
        return true;
    // The block read copies whole words into a buffer of this size, so a size with a remainder
    // would make it write past the end.
    return query.size % kWordBytes == 0;
}

bool tavSerialPortThread::isRunnable(const tavSerialPortDataItem &data)
{
    if (data.address == kNoRequest || data.buf.isEmpty())
        return false;
    if (data.word)
        return data.buf.size() >= kWordBytes;
    return data.buf.size() % kWordBytes == 0;
}

void tavSerialPortThread::run()
{
    // Created here and not in the constructor, because the port must belong to the thread that
    // uses it.
    port = new QSerialPort();
    port->setPortName(portName);
    if (reConnect()) {
        running = true;
        if (stopRequested)
            running = false;

        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(silenceMs());
        connect(timer, &QTimer::timeout, this, &tavSerialPortThread::onSilenceTimer);
        queryTimer = new QTimer(this);
        queryTimer->setSingleShot(true);
        connect(queryTimer, &QTimer::timeout, this, &tavSerialPortThread::sendNextQuery);
        dataTimer = new QTimer(this);
        dataTimer->setSingleShot(true);
        connect(dataTimer, &QTimer::timeout, this, &tavSerialPortThread::sendNextData);
        // lastBytes has not been started yet, so a line that never sends anything is treated as
        // silent after one full interval.
        timer->start();

        exec();

        delete dataTimer;
        dataTimer = nullptr;
        delete queryTimer;
        queryTimer = nullptr;
        delete timer;
        timer = nullptr;
    }
    port->close();
    delete port;
    port = nullptr;
}

bool tavSerialPortThread::reConnect()
{
    if (portName.isEmpty()) {
        emit onError(kErrNoPortName);
        return false;
    }
    port->close();
    // Without this each reopening would add another pair of connections, and the slots would run
    // several times per signal. It also means that a failed open reaches onError once, as
    // kErrOpenFailed, and not through onPortError() as well.
    QObject::disconnect(port, nullptr, nullptr, nullptr);
    port->clearError();
    if (!port->open(QIODevice::ReadWrite)) {
        emit onError(kErrOpenFailed);
        return false;
    }
    port->setBaudRate(baud, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    connect(port, &QSerialPort::readyRead, this, &tavSerialPortThread::readyRead);
    connect(port, &QSerialPort::errorOccurred, this, &tavSerialPortThread::onPortError);
    return true;
}

void tavSerialPortThread::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    // The short waits of a transfer time out as a matter of course, and such a time-out arrives
    // here as an error.
    if (error == QSerialPort::UnknownError || error == QSerialPort::TimeoutError) {
        port->clearError();
        return;
    }
    // A vanished line makes the port repeat its error endlessly: only the first one counts.
    if (portFailed)
        return;
    portFailed = true;
    QObject::disconnect(port, &QSerialPort::errorOccurred, this, &tavSerialPortThread::onPortError);
    // The library's error number is subtracted from the base, so ResourceError, number 9, is
    // reported as kPortErrorBase - 9. The line is then given up: the event loop ends and run()
    // closes the port.
    emit onError(ushort(kPortErrorBase - int(error)));
    running = false;
    quit();
}

// ---- settings slots ----

void tavSerialPortThread::setDevType(int devIndex, char devType)
{
    if (devIndex != this->devIndex)
        return;
    this->devType = devType;
}

void tavSerialPortThread::setMeasTimeout(int devIndex, uchar sec)
{
    if (devIndex != this->devIndex)
        return;
    // An inactive timer stays inactive: accept() stops it for a pending request, and finish() or
    // failedForGood() starts it again with the new interval.
    const bool wasActive = timer && timer->isActive();
    stopSilenceTimer();
    measTimeoutSec = sec;
    if (timer) {
        timer->setInterval(silenceMs());
        if (wasActive)
            startSilenceTimer();
    }
}

void tavSerialPortThread::setDelayTime(int devIndex, ushort init, ushort queue, ushort attempt)
{
    if (devIndex != this->devIndex)
        return;
    // init bounds the waits for an echo or for written bytes, queue delays a newly accepted
    // request, attempt spaces the retries. A delay already running is not changed.
    delayInit = init;
    delayQueue = queue;
    delayAttempt = attempt;
}

void tavSerialPortThread::blockStatusEvent(int devIndex, bool b)
{
    if (devIndex != this->devIndex || !port)
        return;
    // Silences readyRead as well as errors, so the text stream stops too, while transfers go on,
    // since they read the port directly.
    port->blockSignals(b);
}

void tavSerialPortThread::rm()
{
    stop();
}

// ---- measurement text stream ----

void tavSerialPortThread::readyRead()
{
    // Bytes of a transfer are read by the transfer itself.
    if (inTransfer)
        return;
    // The silence counts from the last bytes, whole tokens or not: a line that falls silent in
    // the middle of a token is silent all the same.
    noteBytes();
    QVector<tavStreamParser::token> tokens;
    // The bytes are taken from the port even while stopping; with no token list to fill, nothing
    // is emitted.
    if (!stream.feed(port->readAll(), running ? &tokens : nullptr))
        return;
    if (!tokens.isEmpty())
        emit readyTokens(tokens);
    for (const tavStreamParser::token &t : qAsConst(tokens)) {
        emit readySource(t.source);
        if (t.kind == tavStreamParser::tokenKind::status)
            emit readyStatus(t.status);
        else if (t.kind == tavStreamParser::tokenKind::reading)
            emit readyMeas(t.value, t.ch, t.dim);
    }
}

void tavSerialPortThread::onTimerReconnect()
{
    if (reConnect()) {
        // The silence timer is single-shot and not restarted here, so one silence is reported
        // once; the next bytes or the end of a request start it again.
        emit onMeasTimeout(true);
        return;
    }
    emit onMeasTimeout(false);
    quit();
}

int tavSerialPortThread::silenceMs() const
{
    return int(measTimeoutSec) * 1000;
}

void tavSerialPortThread::startSilenceTimer()
{
    lastBytes.start();
    if (timer)
        timer->start(silenceMs());
}

// A streaming line brings bytes several times a second; restarting the timer for each costs
// more than the reading itself. The timer runs on, and when it ends early for the last bytes
// it is started again for the rest of the silence.
void tavSerialPortThread::noteBytes()
{
    lastBytes.start();
    if (timer && !timer->isActive())
        timer->start(silenceMs());
}

void tavSerialPortThread::onSilenceTimer()
{
    // With a silence of 10 s and the last bytes 7 s ago, left is 10000 - 7000 = 3000 and the timer
    // runs 3 s more. An invalid clock means that no bytes have been noted since the start, so the
    // silence is complete.
    const qint64 left = lastBytes.isValid() ? silenceMs() - lastBytes.elapsed() : 0;
    if (left > 0) {
        timer->start(int(left));
        return;
    }
    onTimerReconnect();
}

void tavSerialPortThread::stopSilenceTimer()
{
    if (timer)
        timer->stop();
}

// ---- accepting requests ----

int tavSerialPortThread::randomPartMs() const
{
    return int(QRandomGenerator::global()->bounded(kDelayRandomMs));
}

int tavSerialPortThread::jobDelayMs() const
{
    return int(delayQueue) + kDelayFixedMs + randomPartMs();
}

void tavSerialPortThread::sendQuery(int devIndex, tavSerialPortQueryItem query)
{
    accept(devIndex, query);
}

void tavSerialPortThread::sendData(int devIndex, tavSerialPortDataItem data)
{
    accept(devIndex, data);
}

// The slot takes one request at a time; it runs after the job delay.
template <typename Item> void tavSerialPortThread::accept(int devIndex, const Item &item)
{
    using kind = requestKind<Item>;
    // A request for a busy slot is dropped without a report; the sender must wait for the result
    // of the one before. Reads and writes have separate slots, so one of each can be pending.
    if (devIndex != this->devIndex || !running || (this->*kind::current).address != kNoRequest)
        return;
    // A request with no defined exchange would hold the slot for ever.
    if (!isRunnable(item)) {
        emit(this->*kind::failed)(kErrExchange, item);
        return;
    }
    stopSilenceTimer();
    this->*kind::current = item;
    this->*kind::attempt = 0;
    (this->*kind::timer)->start(jobDelayMs());
}

template <typename Item> bool tavSerialPortThread::holds() const
{
    using kind = requestKind<Item>;
    const Item &current = this->*kind::current;
    return kind::holdsBytes(current) && running && current.address != kNoRequest;
}

void tavSerialPortThread::sendNextQuery()
{
    runTransfer<tavSerialPortQueryItem>();
}

void tavSerialPortThread::sendNextData()
{
    runTransfer<tavSerialPortDataItem>();
}

template <typename Item> void tavSerialPortThread::runTransfer()
{
    using kind = requestKind<Item>;
    if (!holds<Item>())
        return;
    transferScope scope(inTransfer);
    (this->*kind::transferOf(this->*kind::current))();
}

// ---- waiting and clearing ----

int tavSerialPortThread::readByteWait(char *buf, int n, int timeoutMs)
{
    // Gives what has arrived when the time runs out, so a result below n is the caller's sign of
    // failure; those bytes are consumed all the same. A read error counts as nothing received.
    int waited = 0;
    while (port->bytesAvailable() < n && waited < timeoutMs && running) {
        port->waitForReadyRead(kPollStepMs);
        waited += kPollStepMs;
    }
    const qint64 got = port->read(buf, n);
    return got < 0 ? 0 : int(got);
}

bool tavSerialPortThread::waitWritten(int timeoutMs)
{
    return pollUntil(
        running, timeoutMs, [this] { return port->bytesToWrite() <= 0; },
        [this](int ms) { port->waitForBytesWritten(ms); });
}

bool tavSerialPortThread::waitData(int timeoutMs)
{
    return pollUntil(
        running, timeoutMs, [this] { return port->bytesAvailable() != 0; },
        [this](int ms) { port->waitForReadyRead(ms); });
}

void tavSerialPortThread::pause(int ms)
{
    for (int waited = 0; waited < ms && running; waited += kPollStepMs)
        QThread::msleep(kPollStepMs);
}

bool tavSerialPortThread::writeBytes(const char *bytes, int n)
{
    port->write(bytes, n);
    return waitWritten(delayInit);
}

bool tavSerialPortThread::writeByte(uchar b)
{
    const char c = char(b);
    return writeBytes(&c, 1);
}

// Pending output is sent, not dropped: the last bytes of a transfer (a word confirmation, the
// abort byte) must reach the instrument even when the transfer ends right after them.
void tavSerialPortThread::clearIOBuf()
{
    if (!port || !port->isOpen())
        return;
    if (port->bytesToWrite() > 0) {
        port->flush();
        waitWritten(delayInit);
    }
    while (port->bytesAvailable() > 0)
        port->readAll();
    port->clear(QSerialPort::Input);
}

// ---- handshakes ----

uchar tavSerialPortThread::initConnect(uchar address)
{
    if (!port || !port->isOpen() || !running)
        return kErrNotOpen;
    bool echoed = false;
    for (int t = 0; t < kAddressTries && !echoed; ++t) {
        clearIOBuf();
        writeByte(address);
        waitData(delayInit);
        if (!running)
            return kErrNotOpen;
        // Exactly one byte may come back. More than one means that other bytes are mixed in, so
        // the buffers are cleared and the address is sent again, up to kAddressTries times in all.
        if (port->bytesAvailable() != 1)
            continue;
        char c = 0;
        echoed = port->getChar(&c) && uchar(c) == address && running;
    }
    if (!echoed)
        return kErrAddressEcho;
    writeByte(kAck);
    return 0;
}

uchar tavSerialPortThread::initConnectSync(uchar address)
{
    const uchar r = initConnect(address);
    if (r != 0)
        return r;
    // 0 here means only that there is no error to report; callers test running to tell a stop from
    // a finished handshake.
    if (!running)
        return 0;
    char answer[kWordBytes];
    waitData(delayInit);
    int n = readByteWait(answer, kWordBytes, delayInit);
    // The first answer is judged with rereads at 0, so at most kReadyRereads + 1 reads are made. A
    // wrong answer is cleared away and the next awaited; the address is not sent again.
    for (int rereads = 0;; ++rereads) {
        if (n == kWordBytes && std::memcmp(answer, kReadyAnswer, kWordBytes) == 0)
            return 0;
        if (rereads == kReadyRereads)
            return kErrReadyAnswer;
        if (!running)
            return 0;
        clearIOBuf();
        n = readByteWait(answer, kWordBytes, kDataReadTimeoutMs);
    }
}

uchar tavSerialPortThread::initConnectWord(uchar address)
{
    return initConnect(address);
}

// The synchronising handshake followed by the device-type byte; false when the attempt
// cannot go on (code set) or the worker is stopping.
bool tavSerialPortThread::syncHandshake(uchar address, ushort *code)
{
    *code = initConnectSync(address);
    if (!running || *code != 0)
        return false;
    writeByte(uchar(devType));
    return running;
}

bool tavSerialPortThread::wordHandshake(uchar address, ushort *code)
{
    *code = initConnectWord(address);
    return running && *code == 0;
}

template <typename Item> bool tavSerialPortThread::openTransfer(bool sync)
{
    const uchar a = (this->*requestKind<Item>::current).address;
    showProgress<Item>(kProgressBusy, 0, a);
    ushort code = 0;
    if (sync ? syncHandshake(a, &code) : wordHandshake(a, &code))
        return true;
    // The attempt is closed here, perhaps with a retry timed or the slot already emptied, so after
    // a false result the caller may only return.
    finish<Item>(endOfAttempt(), code);
    return false;
}

tavSerialPortThread::attemptResult tavSerialPortThread::endOfAttempt() const
{
    // Stopping outranks failing: a transfer broken off by a stop must not be retried or reported
    // as an error.
    return running ? attemptResult::failed : attemptResult::stopped;
}

// ---- progress ----

template <typename Item>
void tavSerialPortThread::showProgress(int progress, int maxProgress, uchar address)
{
    if ((this->*requestKind<Item>::current).showPr)
        emit setProgress(progress, maxProgress, address);
}

// ---- reads ----

void tavSerialPortThread::sendNextQueryData()
{
    using item = tavSerialPortQueryItem;
    // Each word is read, sent back, and stored only after the instrument acknowledges that echo. A
    // word that fails leaves pos alone, so its next try lands at the same offset.
    const uchar a = query.address;
    auto reply = std::make_unique<QByteArray>(int(query.size), '\0');
    int total = query.size;
    if (!openTransfer<item>(true))
        return;
    showProgress<item>(0, total, a);

    // Only this one request may return more than was asked for, since the length of the identity
    // depends on its first word.
    const bool mayGrow = a == kIdentityReadAddress && query.size == kIdentityRequestBytes;
    int pos = 0;
    int fails = 0;
    // The limit is the buffer's own size and not query.size, so the extra bytes appended for a
    // rev.4 identity are read by the same loop.
    while (pos < reply->size()) {
        if (fails == kMaxWordFails) {
            finish<item>(attemptResult::failed, kErrExchange);
            return;
        }
        if (!running)
            break;
        char w[kWordBytes];
        std::memset(w, kFillerByte, sizeof w);
        const int n = readByteWait(w, kWordBytes, kDataReadTimeoutMs);
        writeBytes(w, kWordBytes);
        if (!running)
            break;
        if (n < kWordBytes) {
            clearIOBuf();
            ++fails;
            continue;
        }
        bool seen = false;
        for (int look = 0; look < kAckLooks && running; ++look) {
            if (port->bytesAvailable() > 0) {
                seen = true;
                break;
            }
            port->waitForReadyRead(kPollStepMs);
        }
        if (!running)
            break;
        char ack = 0;
        if (!seen || !port->getChar(&ack) || uchar(ack) != kAck) {
            clearIOBuf();
            ++fails;
            continue;
        }
        // Tested only for the first word, so the buffer grows once at most. data() is fetched
        // afterwards because append() may move the bytes.
        if (pos == 0 && mayGrow && isRev4IdentityWord(w)) {
            reply->append(QByteArray(kRev4IdentityExtraBytes, '\0'));
            total += kRev4IdentityExtraBytes;
        }
        std::memcpy(reply->data() + pos, w, kWordBytes);
        pos += kWordBytes;
        fails = 0;
        showProgress<item>(pos, total, a);
    }
    finish<item>(running ? attemptResult::done : attemptResult::stopped, 0, std::move(reply));
}

void tavSerialPortThread::sendNextQueryRec()
{
    using item = tavSerialPortQueryItem;
    const uchar a = query.address;
    // An upper limit, not a length: the recorder may end earlier. Records are kept whole, so the
    // reply can pass it; with records of 8 bytes, say, and a limit of 20, reading stops at 24.
    const int most = query.size;
    auto reply = std::make_unique<QByteArray>();
    if (!openTransfer<item>(true))
        return;
    showProgress<item>(0, most, a);

    while (running && reply->size() < most) {
        char record[kRecordBytes];
        const int n = readByteWait(record, kRecordBytes, kDataReadTimeoutMs);
        if (!running)
            break;
        // Records are not acknowledged one by one, so a short one cannot be asked for again; the
        // attempt fails and a retry starts over with an empty reply.
        if (n < kRecordBytes) {
            port->clear(QSerialPort::Input);
            port->clear(QSerialPort::Output);
            finish<item>(attemptResult::failed, kErrExchange);
            return;
        }
        // The end record is not stored; if it comes first, the read is done with an empty reply.
        if (uchar(record[0]) == kRecorderEnd)
            break;
        reply->append(record, kRecordBytes);
        showProgress<item>(reply->size(), most, a);
    }
    finish<item>(running ? attemptResult::done : attemptResult::stopped, 0, std::move(reply));
}

void tavSerialPortThread::sendNextQueryWord()
{
    using item = tavSerialPortQueryItem;
    if (!openTransfer<item>(false))
        return;
    char w[kWordBytes];
    const int n = readByteWait(w, kWordBytes, kDataReadTimeoutMs);
    if (!running || n < kWordBytes) {
        finish<item>(endOfAttempt(), kErrExchange);
        return;
    }
    finish<item>(attemptResult::done, 0, std::make_unique<QByteArray>(w, kWordBytes));
}

// A stopped attempt ends quietly and leaves the request in its slot; a done one empties the
// slot; a failed one is retried on the schedule or reported for good.
template <typename Item>
void tavSerialPortThread::finish(attemptResult result, ushort code,
                                 std::unique_ptr<QByteArray> reply)
{
    using kind = requestKind<Item>;
    Item &current = this->*kind::current;
    const uchar a = current.address;
    if (result == attemptResult::stopped) {
        showProgress<Item>(0, 0, a);
        clearIOBuf();
        return;
    }
    showProgress<Item>(kProgressBusy, 0, a);
    if (result == attemptResult::done) {
        // Copied because the slot is emptied before the report, which still needs the address and
        // showPr.
        const Item done = current;
        current = Item();
        this->*kind::attempt = 0;
        kind::reportDone(this, done, std::move(reply));
        if (done.showPr)
            emit setProgress(0, 0, kNoRequest);
        startSilenceTimer();
        clearIOBuf();
        return;
    }

    clearIOBuf();
    // False means no further try: the request is reported and its slot freed. True leaves it in
    // the slot.
    if (!retryAfterFailure(&(this->*kind::attempt), this->*kind::timer, kind::noRetry(current),
                           kind::quickRetry(current)))
        failedForGood<Item>(code);
}

bool tavSerialPortThread::retryAfterFailure(uchar *attempt, QTimer *timer, bool noRetry, bool quick)
{
    ++*attempt;
    if (*attempt > kMaxRetries || noRetry)
        return false;
    // A quick retry uses up kQuickRetryCost counts instead of one and never reopens the port. With
    // a cost of 2 and a limit of 3, say, the counter runs 0, 2, 4 and the third failure is final.
    if (quick) {
        *attempt = uchar(*attempt - 1 + kQuickRetryCost);
        timer->start(kDelayFixedMs + randomPartMs());
        return true;
    }
    scheduleRetry(timer, *attempt);
    return true;
}

// The first and third retries wait the attempt delay; the second reopens the port first and waits
// twice as long.
void tavSerialPortThread::scheduleRetry(QTimer *timer, int attempt)
{
    if (attempt % 2 == 1) {
        timer->start(int(delayAttempt) + kDelayFixedMs + randomPartMs());
        return;
    }
    // A failed reopening has been reported as a port error; the schedule ends here.
    if (!reConnect())
        return;
    timer->start(kReopenRetryDelays * int(delayAttempt) + kDelayFixedMs + randomPartMs());
}

// The line may stay in use after a failed request, so silence is watched again.
template <typename Item> void tavSerialPortThread::failedForGood(ushort code)
{
    using kind = requestKind<Item>;
    const Item failed = this->*kind::current;
    // Must come before the slot is emptied, as showPr is read from it.
    showProgress<Item>(0, 0, failed.address);
    if (kind::answersEmpty(failed))
        emit readyQuery(new QByteArray(), failed.address);
    else
        emit(this->*kind::failed)(code, failed);
    this->*kind::current = Item();
    startSilenceTimer();
    clearIOBuf();
}

// ---- writes ----

void tavSerialPortThread::sendNextDataSync()
{
    using item = tavSerialPortDataItem;
    const uchar a = data.address;
    const QByteArray block = data.buf;
    if (!openTransfer<item>(true))
        return;
    pause(kWritePauseMs);
    if (!running) {
        finish<item>(attemptResult::stopped, 0);
        return;
    }
    showProgress<item>(0, block.size(), a);

    // A word that cannot be stored fails the whole attempt, and a retry sends the block again from
    // offset 0. isRunnable() has made sure that the last word is complete.
    for (int off = 0; off < block.size() && running; off += kWordBytes) {
        const ushort wordCode = writeWord(block.constData() + off);
        if (wordCode != 0) {
            finish<item>(attemptResult::failed, wordCode);
            return;
        }
        if (running)
            showProgress<item>(off + kWordBytes, block.size(), a);
    }
    finish<item>(running ? attemptResult::done : attemptResult::stopped, 0);
}

// One word of a block write, resent until the instrument has echoed and confirmed it; 0 when
// stored (or the worker is stopping), the attempt's error code after too many failures.
ushort tavSerialPortThread::writeWord(const char *w)
{
    for (int fails = 0; running;) {
        // Leftover bytes would shift the echo and make a good word look wrong.
        port->clear(QSerialPort::Input);
        writeBytes(w, kWordBytes);
        char echo[kWordBytes];
        const int n = readByteWait(echo, kWordBytes, kDataReadTimeoutMs);
        if (!running)
            break;
        if (n == kWordBytes && std::memcmp(echo, w, kWordBytes) == 0) {
            writeByte(kAck);
            // The word counts as stored only once the instrument has confirmed it.
            char confirmation = 0;
            // A correct echo without this byte is not enough: the word is sent again, and that
            // counts as a failure.
            const bool confirmed = waitData(delayInit) && port->getChar(&confirmation);
            if (confirmed || !running)
                break;
        }
        ++fails;
        port->clear(QSerialPort::AllDirections);
        // The number of failures so far is sent to the instrument, 1 after the first and so on; at
        // kMaxWordFails kAbort follows it.
        writeByte(uchar(fails));
        pause(kWritePauseMs);
        if (running && fails == kMaxWordFails) {
            writeByte(kAbort);
            return kErrExchange;
        }
    }
    return 0;
}

void tavSerialPortThread::sendNextDataWord()
{
    using item = tavSerialPortDataItem;
    const QByteArray w = data.buf.left(kWordBytes);
    if (!openTransfer<item>(false))
        return;
    writeBytes(w.constData(), kWordBytes);
    char echo[kWordBytes];
    const int n = readByteWait(echo, kWordBytes, kDataReadTimeoutMs);
    if (!running) {
        finish<item>(attemptResult::stopped, 0);
        return;
    }
    // A wrong echo ends the attempt before the confirmation is sent; the word is not repeated
    // within the attempt as in a block write.
    if (n != kWordBytes || std::memcmp(echo, w.constData(), kWordBytes) != 0) {
        port->clear(QSerialPort::AllDirections);
        finish<item>(attemptResult::failed, kErrExchange);
        return;
    }
    // Tells the instrument that its echo was right; finish() then flushes what is still pending
    // before it clears the input.
    writeBytes(reinterpret_cast<const char *>(kWordWriteConfirm), kWordBytes);
    finish<item>(running ? attemptResult::done : attemptResult::stopped, 0);
}
