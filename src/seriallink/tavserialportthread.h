#ifndef TAVSERIALPORTTHREAD_H
#define TAVSERIALPORTTHREAD_H

#include "tavprotocol.h"
#include "tavserialportdataitem.h"
#include "tavserialportqueryitem.h"
#include "tavstreamparser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>

class QTimer;

// The worker behind one opened serial port. It lives in the thread it represents (the
// constructor moves it there, so every slot runs in that thread), owns the port, parses the
// instrument's measurement text stream and runs the block transfers, one at a time. Every call from
// outside carries a device index; the worker acts only on its own.
class tavSerialPortThread : public QThread
{
    Q_OBJECT

public:
    tavSerialPortThread(const QString &portName, int devIndex, int baud = tavProtocol::kDefaultBaud,
                        char devType = 0,
                        uchar measTimeoutSec = tavProtocol::kDefaultSilenceTimeoutSec,
                        QObject *parent = nullptr);
    ~tavSerialPortThread() override;

    QString getPortName() const { return portName; }
    int getDevIndex() const { return devIndex; }

    // Safe from any thread: transfers in progress end quietly and the event loop quits.
    void stop();

    // Whether a request has a defined exchange at all; others are refused at once.
    static bool isRunnable(const tavSerialPortQueryItem &query);
    static bool isRunnable(const tavSerialPortDataItem &data);

    bool reConnect();
    int readByteWait(char *buf, int n, int timeoutMs);
    void clearIOBuf();

signals:
    // Everything one read of the stream completed, in order: one queued hand-over per read
    // instead of one per token. The per-token signals below carry the same for direct listeners.
    void readyTokens(QVector<tavStreamParser::token> tokens);
    void readySource(QByteArray buf);
    void readyMeas(double meas, uchar ch, char dim);
    void readyStatus(QStringList lStr);
    void setProgress(int progress, int maxProgress, uchar address);
    void readyQuery(QByteArray buf, uchar address);
    // The receiver owns buf.
    void readyQuery(QByteArray *buf, uchar address);
    void onSendQueryError(ushort code, tavSerialPortQueryItem query);
    void onSendDataError(ushort code, tavSerialPortDataItem data);
    void onError(ushort code);
    void onDevError(ushort code);
    void doneSend();
    void onMeasTimeout(bool isConnect);

public slots:
    void sendQuery(int devIndex, tavSerialPortQueryItem query);
    void sendData(int devIndex, tavSerialPortDataItem data);
    void setDevType(int devIndex, char devType);
    void setMeasTimeout(int devIndex, uchar sec);
    void setDelayTime(int devIndex, ushort init = tavProtocol::kDefaultDelayInitMs,
                      ushort queue = tavProtocol::kDefaultDelayQueueMs,
                      ushort attempt = tavProtocol::kDefaultDelayAttemptMs);
    void blockStatusEvent(int devIndex, bool b);
    void rm();

protected:
    void run() override;

private slots:
    void readyRead();
    void sendNextData();
    void sendNextDataSync();
    void sendNextDataWord();
    void sendNextQuery();
    void sendNextQueryRec();
    void sendNextQueryData();
    void sendNextQueryWord();
    uchar initConnect(uchar address);
    uchar initConnectSync(uchar address);
    uchar initConnectWord(uchar address);
    void onTimerReconnect();
    void onSilenceTimer();
    void onPortError(QSerialPort::SerialPortError error);

private:
    // How a transfer attempt ended.
    enum class attemptResult { done, failed, stopped };

    bool waitWritten(int timeoutMs);
    bool waitData(int timeoutMs);
    void pause(int ms);
    bool writeBytes(const char *bytes, int n);
    bool writeByte(uchar b);
    bool syncHandshake(uchar address, ushort *code);
    ushort writeWord(const char *w);

    // What tells a read from a write on their shared path: the slot's request, attempt count,
    // timer and error signal, and the rules where the two kinds differ.
    template <typename Item> struct requestKind;

    // The slot holds a real request and the worker is running.
    template <typename Item> bool holds() const;
    template <typename Item> void accept(int devIndex, const Item &item);
    // Runs the slot's request once, by its kind of exchange.
    template <typename Item> void runTransfer();
    template <typename Item> void showProgress(int progress, int maxProgress, uchar address);
    // The opening steps of a transfer: its start is shown and the handshake run; false when
    // the attempt has ended there and been finished.
    template <typename Item> bool openTransfer(bool sync);
    bool wordHandshake(uchar address, ushort *code);
    template <typename Item>
    void finish(attemptResult result, ushort code, std::unique_ptr<QByteArray> reply = nullptr);
    template <typename Item> void failedForGood(ushort code);
    // How an attempt ends that cannot go on: failed, or stopped when the worker is stopping.
    attemptResult endOfAttempt() const;
    void startSilenceTimer();
    void stopSilenceTimer();
    // Bytes came in: the silence counts from now, without restarting the timer each time.
    void noteBytes();
    int silenceMs() const;
    int jobDelayMs() const;
    int randomPartMs() const;
    // After a failed attempt of a read or a write: counts it in *attempt and starts timer for
    // the retry; false when the request has used up its retries (or may have none).
    bool retryAfterFailure(uchar *attempt, QTimer *timer, bool noRetry, bool quick);
    void scheduleRetry(QTimer *timer, int attempt);

    QSerialPort *port = nullptr;
    int baud;
    int devIndex;
    char devType;
    uchar queryAttempt = 0;
    uchar dataAttempt = 0;
    uchar measTimeoutSec;
    ushort delayInit = tavProtocol::kDefaultDelayInitMs;
    ushort delayQueue = tavProtocol::kDefaultDelayQueueMs;
    ushort delayAttempt = tavProtocol::kDefaultDelayAttemptMs;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    tavSerialPortQueryItem query;
    tavSerialPortDataItem data;
    QTimer *timer = nullptr; // the line's silence; see onSilenceTimer
    QElapsedTimer lastBytes; // since the last bytes of the text stream
    tavStreamParser stream;
    QString portName;

    QTimer *queryTimer = nullptr; // job and retry delays of the read slot
    QTimer *dataTimer = nullptr;  // job and retry delays of the write slot
    bool inTransfer = false;      // transfer bytes must never reach the text parser
    bool portFailed = false;      // a fatal port error is acted on once
};

Q_DECLARE_METATYPE(tavStreamParser::token)

#endif // TAVSERIALPORTTHREAD_H
