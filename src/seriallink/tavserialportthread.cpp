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
    explicit transferScope(bool &flag) : flag(flag) { flag = true; }
    ~transferScope() { flag = false; }
    transferScope(const transferScope &) = delete;
    transferScope &operator=(const transferScope &) = delete;

private:
    bool &flag;
};

} // namespace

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
    port = new QSerialPort();
    port->setPortName(portName);
    if (reConnect()) {
        running = true;
        if (stopRequested)
            running = false;

        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(int(measTimeoutSec) * 1000);
        connect(timer, &QTimer::timeout, this, &tavSerialPortThread::onTimerReconnect);
        queryTimer = new QTimer(this);
        queryTimer->setSingleShot(true);
        connect(queryTimer, &QTimer::timeout, this, &tavSerialPortThread::sendNextQuery);
        dataTimer = new QTimer(this);
        dataTimer->setSingleShot(true);
        connect(dataTimer, &QTimer::timeout, this, &tavSerialPortThread::sendNextData);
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
    if (error == QSerialPort::UnknownError || error == QSerialPort::TimeoutError) {
        port->clearError();
        return;
    }
    // A vanished line makes the port repeat its error endlessly: only the first one counts.
    if (portFailed)
        return;
    portFailed = true;
    QObject::disconnect(port, &QSerialPort::errorOccurred, this, &tavSerialPortThread::onPortError);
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
    const bool wasActive = timer && timer->isActive();
    stopSilenceTimer();
    measTimeoutSec = sec;
    if (timer) {
        timer->setInterval(int(sec) * 1000);
        if (wasActive)
            timer->start();
    }
}

void tavSerialPortThread::setDelayTime(int devIndex, ushort init, ushort queue, ushort attempt)
{
    if (devIndex != this->devIndex)
        return;
    delayInit = init;
    delayQueue = queue;
    delayAttempt = attempt;
}

void tavSerialPortThread::blockStatusEvent(int devIndex, bool b)
{
    if (devIndex != this->devIndex || !port)
        return;
    port->blockSignals(b);
}

void tavSerialPortThread::rm()
{
    stopRequested = true;
    running = false;
    quit();
}

// ---- measurement text stream ----

void tavSerialPortThread::readyRead()
{
    // Bytes of a transfer are read by the transfer itself.
    if (inTransfer)
        return;
    // The silence counts from the last bytes, whole tokens or not: a line that falls silent in
    // the middle of a token is silent all the same.
    startSilenceTimer();
    QVector<tavStreamParser::token> tokens;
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
        emit onMeasTimeout(true);
        return;
    }
    emit onMeasTimeout(false);
    quit();
}

void tavSerialPortThread::startSilenceTimer()
{
    if (timer)
        timer->start(int(measTimeoutSec) * 1000);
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
    if (devIndex != this->devIndex || !running || this->query.address != kNoRequest)
        return;
    // A request with no defined exchange would hold the slot for ever.
    if (!isRunnable(query)) {
        emit onSendQueryError(kErrExchange, query);
        return;
    }
    stopSilenceTimer();
    this->query = query;
    queryAttempt = 0;
    queryTimer->start(jobDelayMs());
}

void tavSerialPortThread::sendData(int devIndex, tavSerialPortDataItem data)
{
    if (devIndex != this->devIndex || !running || this->data.address != kNoRequest)
        return;
    if (!isRunnable(data)) {
        emit onSendDataError(kErrExchange, data);
        return;
    }
    stopSilenceTimer();
    this->data = data;
    dataAttempt = 0;
    dataTimer->start(jobDelayMs());
}

void tavSerialPortThread::sendNextQuery()
{
    if (query.size == 0 || !running || query.address == kNoRequest)
        return;
    if (query.rec)
        sendNextQueryRec();
    else if (query.word)
        sendNextQueryWord();
    else
        sendNextQueryData();
}

void tavSerialPortThread::sendNextData()
{
    if (data.buf.isEmpty() || !running || data.address == kNoRequest)
        return;
    if (data.word)
        sendNextDataWord();
    else
        sendNextDataSync();
}

// ---- waiting and clearing ----

int tavSerialPortThread::readByteWait(char *buf, int n, int timeoutMs)
{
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
    int waited = 0;
    while (port->bytesToWrite() > 0) {
        if (waited >= timeoutMs || !running)
            return false;
        port->waitForBytesWritten(kPollStepMs);
        waited += kPollStepMs;
    }
    return true;
}

bool tavSerialPortThread::waitData(int timeoutMs)
{
    int waited = 0;
    while (port->bytesAvailable() == 0) {
        if (waited >= timeoutMs || !running)
            return false;
        port->waitForReadyRead(kPollStepMs);
        waited += kPollStepMs;
    }
    return true;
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
    if (!running)
        return 0;
    char answer[kWordBytes];
    waitData(delayInit);
    int n = readByteWait(answer, kWordBytes, delayInit);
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

// ---- progress ----

void tavSerialPortThread::queryProgress(int progress, int maxProgress, uchar address)
{
    if (query.showPr)
        emit setProgress(progress, maxProgress, address);
}

void tavSerialPortThread::dataProgress(int progress, int maxProgress, uchar address)
{
    if (data.showPr)
        emit setProgress(progress, maxProgress, address);
}

// ---- reads ----

void tavSerialPortThread::sendNextQueryData()
{
    if (query.size == 0 || !running || query.address == kNoRequest)
        return;
    transferScope scope(inTransfer);
    const uchar a = query.address;
    auto reply = std::make_unique<QByteArray>(int(query.size), '\0');
    int total = query.size;
    queryProgress(-1, 0, a);

    ushort code = 0;
    if (!syncHandshake(a, &code)) {
        finishQuery(running ? attemptResult::failed : attemptResult::stopped, code, nullptr);
        return;
    }
    queryProgress(0, total, a);

    const bool mayGrow = a == kIdentityReadAddress && query.size == kIdentityRequestBytes;
    int pos = 0;
    int fails = 0;
    while (pos < reply->size()) {
        if (fails == kMaxWordFails) {
            finishQuery(attemptResult::failed, kErrExchange, nullptr);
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
        if (pos == 0 && mayGrow && uchar(w[0]) == 0x0F && uchar(w[1]) == 0xAA &&
            uchar(w[3]) == 0x09) {
            reply->append(QByteArray(kRev4IdentityExtraBytes, '\0'));
            total += kRev4IdentityExtraBytes;
        }
        std::memcpy(reply->data() + pos, w, kWordBytes);
        pos += kWordBytes;
        fails = 0;
        queryProgress(pos, total, a);
    }
    finishQuery(running ? attemptResult::done : attemptResult::stopped, 0, std::move(reply));
}

void tavSerialPortThread::sendNextQueryRec()
{
    if (query.size == 0 || !running || query.address == kNoRequest)
        return;
    transferScope scope(inTransfer);
    const uchar a = query.address;
    const int most = query.size;
    auto reply = std::make_unique<QByteArray>();
    queryProgress(-1, 0, a);

    ushort code = 0;
    if (!syncHandshake(a, &code)) {
        finishQuery(running ? attemptResult::failed : attemptResult::stopped, code, nullptr);
        return;
    }
    queryProgress(0, most, a);

    while (running && reply->size() < most) {
        char record[kRecordBytes];
        const int n = readByteWait(record, kRecordBytes, kDataReadTimeoutMs);
        if (!running)
            break;
        if (n < kRecordBytes) {
            port->clear(QSerialPort::Input);
            port->clear(QSerialPort::Output);
            finishQuery(attemptResult::failed, kErrExchange, nullptr);
            return;
        }
        if (uchar(record[0]) == kRecorderEnd)
            break;
        reply->append(record, kRecordBytes);
        queryProgress(reply->size(), most, a);
    }
    finishQuery(running ? attemptResult::done : attemptResult::stopped, 0, std::move(reply));
}

void tavSerialPortThread::sendNextQueryWord()
{
    if (query.size == 0 || !running || query.address == kNoRequest)
        return;
    transferScope scope(inTransfer);
    const uchar a = query.address;
    queryProgress(-1, 0, a);

    const ushort code = initConnectWord(a);
    if (!running || code != 0) {
        finishQuery(running ? attemptResult::failed : attemptResult::stopped, code, nullptr);
        return;
    }
    char w[kWordBytes];
    const int n = readByteWait(w, kWordBytes, kDataReadTimeoutMs);
    if (!running || n < kWordBytes) {
        finishQuery(running ? attemptResult::failed : attemptResult::stopped, kErrExchange,
                    nullptr);
        return;
    }
    finishQuery(attemptResult::done, 0, std::make_unique<QByteArray>(w, kWordBytes));
}

void tavSerialPortThread::finishQuery(attemptResult result, ushort code,
                                      std::unique_ptr<QByteArray> reply)
{
    const uchar a = query.address;
    if (result == attemptResult::stopped) {
        queryProgress(0, 0, a);
        clearIOBuf();
        return;
    }
    queryProgress(-1, 0, a);
    if (result == attemptResult::done) {
        const bool showPr = query.showPr;
        emit readyQuery(reply.release(), a);
        query = tavSerialPortQueryItem();
        queryAttempt = 0;
        if (showPr)
            emit setProgress(0, 0, kNoRequest);
        startSilenceTimer();
        clearIOBuf();
        return;
    }

    clearIOBuf();
    // The retry modes apply to block reads; recorder and word reads always take the schedule.
    const bool blockRead = !query.rec && !query.word;
    const bool noRetry = blockRead && tavQueryHas(query.qMode, tavQueryNoRetry);
    const bool quick = blockRead && tavQueryHas(query.qMode, tavQueryQuickRetry);
    if (!retryAfterFailure(&queryAttempt, queryTimer, noRetry, quick))
        queryFailedForGood(code);
}

bool tavSerialPortThread::retryAfterFailure(uchar *attempt, QTimer *timer, bool noRetry, bool quick)
{
    ++*attempt;
    if (*attempt > kMaxRetries || noRetry)
        return false;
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
    timer->start(2 * int(delayAttempt) + kDelayFixedMs + randomPartMs());
}

void tavSerialPortThread::queryFailedForGood(ushort code)
{
    const tavSerialPortQueryItem failed = query;
    queryProgress(0, 0, failed.address);
    const bool mayBeEmpty = !failed.word && tavQueryHas(failed.qMode, tavQueryEmptyReply);
    if (mayBeEmpty)
        emit readyQuery(new QByteArray(), failed.address);
    else
        emit onSendQueryError(code, failed);
    query = tavSerialPortQueryItem();
    startSilenceTimer();
    clearIOBuf();
}

// ---- writes ----

void tavSerialPortThread::sendNextDataSync()
{
    if (data.buf.isEmpty() || !running || data.address == kNoRequest)
        return;
    transferScope scope(inTransfer);
    const uchar a = data.address;
    const QByteArray block = data.buf;
    dataProgress(-1, 0, a);

    ushort code = 0;
    if (!syncHandshake(a, &code)) {
        finishData(running ? attemptResult::failed : attemptResult::stopped, code);
        return;
    }
    pause(kWritePauseMs);
    if (!running) {
        finishData(attemptResult::stopped, 0);
        return;
    }
    dataProgress(0, block.size(), a);

    for (int off = 0; off < block.size() && running; off += kWordBytes) {
        const ushort wordCode = writeWord(block.constData() + off);
        if (wordCode != 0) {
            finishData(attemptResult::failed, wordCode);
            return;
        }
        if (running)
            dataProgress(off + kWordBytes, block.size(), a);
    }
    finishData(running ? attemptResult::done : attemptResult::stopped, 0);
}

// One word of a block write, resent until the instrument has echoed and confirmed it; 0 when
// stored (or the worker is stopping), the attempt's error code after too many failures.
ushort tavSerialPortThread::writeWord(const char *w)
{
    for (int fails = 0; running;) {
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
            const bool confirmed = waitData(delayInit) && port->getChar(&confirmation);
            if (confirmed || !running)
                break;
        }
        ++fails;
        port->clear(QSerialPort::AllDirections);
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
    if (data.buf.isEmpty() || !running || data.address == kNoRequest)
        return;
    transferScope scope(inTransfer);
    const uchar a = data.address;
    const QByteArray w = data.buf.left(kWordBytes);
    dataProgress(-1, 0, a);

    const ushort code = initConnectWord(a);
    if (!running || code != 0) {
        finishData(running ? attemptResult::failed : attemptResult::stopped, code);
        return;
    }
    writeBytes(w.constData(), kWordBytes);
    char echo[kWordBytes];
    const int n = readByteWait(echo, kWordBytes, kDataReadTimeoutMs);
    if (!running) {
        finishData(attemptResult::stopped, 0);
        return;
    }
    if (n != kWordBytes || std::memcmp(echo, w.constData(), kWordBytes) != 0) {
        port->clear(QSerialPort::AllDirections);
        finishData(attemptResult::failed, kErrExchange);
        return;
    }
    writeBytes(reinterpret_cast<const char *>(kWordWriteConfirm), kWordBytes);
    finishData(running ? attemptResult::done : attemptResult::stopped, 0);
}

void tavSerialPortThread::finishData(attemptResult result, ushort code)
{
    const uchar a = data.address;
    if (result == attemptResult::stopped) {
        dataProgress(0, 0, a);
        clearIOBuf();
        return;
    }
    dataProgress(-1, 0, a);
    if (result == attemptResult::done) {
        const bool showPr = data.showPr;
        data = tavSerialPortDataItem();
        emit doneSend();
        dataAttempt = 0;
        if (showPr)
            emit setProgress(0, 0, kNoRequest);
        startSilenceTimer();
        clearIOBuf();
        return;
    }

    clearIOBuf();
    // Writes know no retry modes: every failed write takes the schedule.
    if (!retryAfterFailure(&dataAttempt, dataTimer, false, false))
        dataFailedForGood(code);
}

void tavSerialPortThread::dataFailedForGood(ushort code)
{
    const tavSerialPortDataItem failed = data;
    dataProgress(0, 0, failed.address);
    emit onSendDataError(code, failed);
    data = tavSerialPortDataItem();
    // The line may stay in use after a failed write, so silence is watched again.
    startSilenceTimer();
    clearIOBuf();
}
