#ifndef TAVSERIALPORT_H
#define TAVSERIALPORT_H

#include "tavprotocol.h"
#include "tavserialportdataitem.h"
#include "tavserialportqueryitem.h"
#include "tavstreamparser.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QStringList>
#include <QVector>

class QEventLoop;
class tavSerialPortThread;

// The serial link manager: one worker thread per opened port, named by its devIndex, with a
// read queue and a write queue per device. It hands the head of each queue to the worker,
// relays what comes back with the devIndex and numbers every failure (110-140 reads, 210-240
// writes, 242-254 port errors). GUI thread only.
class TAVSerialPort : public QObject
{
    Q_OBJECT

public:
    // A read reply held while its device is blocked. The bytes are held by value, so emptying
    // the queue (as the registry may do) releases them.
    struct devDataReply
    {
        uchar address = tavProtocol::kNoRequest;
        QByteArray buf;
    };

    static constexpr int kMaxDevices = 255;
    static constexpr int kStopWaitMs = 5000; // longest wait for a worker to end

    explicit TAVSerialPort(QObject *parent = nullptr);
    ~TAVSerialPort() override;

    int addDev(QString portName, char devType = 0, int baud = tavProtocol::kDefaultBaud,
               uchar measTimeout = tavProtocol::kDefaultSilenceTimeoutSec);
    // Stops the device's worker and waits for its end, at most kStopWaitMs, in a nested event
    // loop: other slots run meanwhile. A second call for a device that is already being
    // removed returns at once.
    void rmDev(int devIndex);
    void setDevType(int devIndex, char devType);
    QString getPortName(int devIndex);
    bool isEmptyQueryQueue(int devIndex);
    bool isSendAllData();
    bool isReadAllQuery();

    QHash<int, tavSerialPortThread *> devThreads;
    QHash<int, QString> errMsg;
    QHash<int, QQueue<tavSerialPortQueryItem>> queryQueue;
    QHash<int, QQueue<tavSerialPortDataItem>> dataQueue;
    QHash<int, QQueue<devDataReply>> heldReplies;
    QVector<int> blockedDevs;
    QHash<int, QEventLoop *> waitLoops;
    static int progMax;

public slots:
    void sendDevQuery(int devIndex, uchar address, ushort size, bool showPr = false,
                      tavQueryMode qMode = tavQueryNormal);
    void sendDevQuery(int devIndex, tavSerialPortQueryItem query);
    void sendRecQuery(int devIndex, uchar address, ushort size, bool showPr = false,
                      tavQueryMode qMode = tavQueryNormal);
    void sendRecQuery(int devIndex, tavSerialPortQueryItem query);
    void sendWordQuery(int devIndex, uchar address, bool showPr = false,
                       tavQueryMode qMode = tavQueryNormal);
    void sendWordQuery(int devIndex, tavSerialPortQueryItem query);
    void sendDevData(int devIndex, tavSerialPortDataItem data);
    void sendDevData(int devIndex, QByteArray *buf, uchar address, bool showPr = false,
                     tavQueryMode qMode = tavQueryNormal);
    void sendDevData(int devIndex, QByteArray buf, uchar address, bool showPr = false,
                     tavQueryMode qMode = tavQueryNormal);
    void sendDevWord(int devIndex, tavSerialPortDataItem data);
    void sendDevWord(int devIndex, QByteArray *buf, uchar address, bool showPr = false,
                     tavQueryMode qMode = tavQueryNormal);
    void sendDevWord(int devIndex, QByteArray buf, uchar address, bool showPr = false,
                     tavQueryMode qMode = tavQueryNormal);
    void blockEventDev(int devIndex, bool b);
    void blockEventAll(bool b);

signals:
    void readyDevSource(int devIndex, QByteArray buf);
    void readyDevMeas(int devIndex, double meas, uchar ch, char dim);
    void readyDevStatus(int devIndex, QStringList lStr);
    // The buffer is valid during the call only; the manager releases it.
    void readyDevReply(int devIndex, QByteArray *buf, uchar address);
    void readyDevReply(int devIndex, QByteArray buf, uchar address);
    void resultDevQuery(int devIndex, bool ok);
    void allDevQueryComplite();
    void resultDevData(int devIndex, bool ok);
    void allDevDataSend();
    void readyDevQuery(int devIndex, tavSerialPortQueryItem query);
    void readyDevData(int devIndex, tavSerialPortDataItem data);
    void setProgress(int devIndex, int progress, int maxProgress, uchar address);
    void setProgress(int progress, int maxProgress);
    void blockStatusEvent(int devIndex, bool b);
    void onDevError(int devIndex);
    void onDevError(int devIndex, ushort code);
    void onDevError(int devIndex, ushort code, QString msg);
    void onDevQueryError(int devIndex, ushort code, tavSerialPortQueryItem query);
    void onDevDataError(int devIndex, ushort code, tavSerialPortDataItem data);
    void doneSend(int devIndex);
    void doneSendDevData(int devIndex, tavSerialPortDataItem data);
    void onSetDevType(int devIndex, char devType);
    void onSetMeasTimeout(int devIndex, uchar sec);
    void onSetDelayTime(int devIndex, ushort init = tavProtocol::kDefaultDelayInitMs,
                        ushort queue = tavProtocol::kDefaultDelayQueueMs,
                        ushort attempt = tavProtocol::kDefaultDelayAttemptMs);
    void onMeasTimeOut(int devIndex, bool isConnect);
    void stopEvent();
    void startEvent();
    void blockEvent(bool b);
    void blockEvent(int devIndex, bool b);
    void blockStatusEvent(bool b);

private slots:
    void readDevReply(QByteArray *buf, uchar address);
    void purgeDevSerialPortThread();
    void setDevProgress(int progress, int maxProgress, uchar address);
    void onError(ushort code);
    void onSendQueryError(ushort code, tavSerialPortQueryItem query);
    void onSendDataError(ushort code, tavSerialPortDataItem data);
    void emitErrorEvent(int devIndex, ushort code);
    void doneDevSend();
    void devMeasTimeout(bool isConnect);

private:
    // Names one device for the life of its worker; numbers are reused, these never are.
    using devToken = quint64;

    // What tells a read from a write on their shared path: the queue, the set of handed heads,
    // the signals, the error code offset and the rules where the two kinds differ.
    template <typename Item> struct requestKind;

    void connectWorker(tavSerialPortThread *worker);
    int devOfSender() const;
    // The device a worker runs, -1 once it is being stopped or gone.
    int devOfWorker(tavSerialPortThread *w) const;
    void readDevTokens(tavSerialPortThread *w, const QVector<tavStreamParser::token> &tokens);
    devToken tokenOf(int devIndex) const { return devTokens.value(devIndex, 0); }
    // Still the same device, not being removed: receivers may have removed it meanwhile.
    bool alive(int devIndex, devToken token) const;
    // Runs the steps in turn while the device stays alive after each; false once a receiver of
    // a step's signals has removed it (the steps after that one do not run).
    template <typename... Steps> bool runWhileAlive(int devIndex, Steps &&...steps);
    void continueDev(int devIndex);

    // The paths that reads and writes share.
    template <typename Item> void queueRequest(int devIndex, const Item &item);
    // Hands the head over unless the worker already holds it.
    template <typename Item> void hand(int devIndex);
    template <typename Item> void handHead(int devIndex);
    template <typename Item> void refuse(int devIndex, const Item &item);
    // The worker has finished the head: it leaves its queue.
    template <typename Item> Item takeHead(int devIndex);
    template <typename Item> void requestFailed(ushort code, const Item &item);
    // A request failed for good: it leaves its queue and its failure is reported; false when a
    // receiver removed the device meanwhile.
    template <typename Item> bool dropFailed(int devIndex, ushort code, const Item &item);
    void onExchangeProg();

    QHash<int, devToken> devTokens;
    devToken lastToken = 0;
    QSet<const tavSerialPortThread *> stoppingWorkers; // their reports are dropped
    // Devices whose worker holds a read (write) of theirs: a head is handed over once, since a
    // worker that has finished it would take it again and run it twice.
    QSet<int> queryHanded;
    QSet<int> dataHanded;
};

#endif // TAVSERIALPORT_H
