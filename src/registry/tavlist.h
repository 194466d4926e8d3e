#ifndef TAVLIST_H
#define TAVLIST_H

#include "optionstav8.h"
#include "tavquerymode.h"
#include "tavserialportdataitem.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class QEventLoop;
class QTimer;
class TAVSerialPort;
class tavSql;

// The list of instruments in use. Each entry (one instrument, connected, disconnected or offline)
// lives under its tavIndex and owns its instrument image and its write timer. The list relays
// live readings and recorder contents, reads an instrument's configuration into its image, ties
// it to its database rows and schedules the writes its image asks for.
class tavList : public QObject
{
    Q_OBJECT
public:
    // One instrument. Deleting an entry deletes its image and its write timer.
    struct _tav
    {
        _tav();
        ~_tav();
        _tav(const _tav &) = delete;
        _tav &operator=(const _tav &) = delete;

        int tavIndex = -1;
        int devIndex = -1;    // device of the serial link; -1 = none (offline or disconnected)
        int dbId = 0;         // device row; 0 = not looked up yet, -1 = not found or deleted
        int snapshotId = 0;   // stored configuration that matches the instrument; 0 = none
        int qwtIndex = -1;    // plot index; -1 = none
        quint8 mainCh = 0;    // the plot's main channel as the main window last saw it
        optionsTAV8 *options; // owned
        QString portName;
        QString ustFile;
        bool processed = true; // readings are relayed only while set
        bool clearPlotPending = false;
        bool recording = false;
        QString recFile;
        QString recSeparator = QStringLiteral(";");
        qint8 recDecimals = 4;
        QString recDecimalPoint;
        quint8 recPeriod = 0; // minutes between rows
        int recRow = 0;
        QVector<optionsTAV8::tx_code> pendingTx; // each code once, in the order first requested
        QTimer *writeTimer;                      // owned; single shot, kWriteDelayMs
        // Addresses of blocks handed to the link and not yet confirmed by the instrument.
        QVector<uchar> unconfirmedTx;
        // A configuration read asked for while writes were waiting; it runs once they are
        // confirmed, so that no reply is decoded over values not yet written.
        bool readAfterWrite = false;
        bool readIdentAfterWrite = false;
        // Configuration blocks decoded since the configuration was last asked for (blockRead*).
        quint8 blocksRead = 0;
    };

    static constexpr int kWriteDelayMs = 5000;
    static constexpr int kMaxNewEntries = 254; // newTav refuses a 255th entry
    static constexpr int kMaxEntries = 255;    // addTav refuses a 256th entry
    static constexpr uchar kDevErrorCode = 200;
    // Longest wait for the instruments to confirm the writes sent at once on removal or exit.
    static constexpr int kFlushWaitMs = 10000;

    tavList(TAVSerialPort *port, tavSql *sql);
    ~tavList() override;

    // Entry management.
    _tav *newTav(int devIndex, bool connectAll);
    bool addTav(_tav *entry);
    void disConnByIndex(int tavIndex);
    void rmByIndex(int tavIndex);
    void detachByIndex(int tavIndex);
    void detachByDevIndex(int devIndex);
    void setProccesed(int tavIndex, bool processed, bool clearPlot);
    // Queues the configuration reads. With writes waiting, those are sent first and the reads
    // follow once the instrument has confirmed them.
    void getOptFromTav(int tavIndex);

    // Applied changes not yet confirmed by the instrument: waiting for the write timer (kept
    // while the instrument is disconnected, sent when it is connected again) or in transfer.
    bool hasPendingWrites(int tavIndex) const;
    QList<int> pendingWriteKeys() const;
    // Sends every waiting write of the connected entries now and waits, at most waitMs, for
    // their confirmation. Returns the keys whose changes are still not confirmed.
    QList<int> flushPendingWrites(int waitMs);
    bool isFlushing() const { return flushLoop != nullptr; }

    // Lookups.
    _tav *getTavByIndex(int tavIndex) const;
    _tav *getTavByDevIndex(int devIndex) const;
    _tav *getTavByQwtIndex(int qwtIndex) const;
    int getIndexByDev(int devIndex) const;
    bool isDevIndex(int devIndex) const;
    int getQWTIndex(int tavIndex) const;
    int getDBIndex(int tavIndex) const;

    // The serial link and the database the list works on (the search builds its own list on them).
    TAVSerialPort *getPort() const { return port; }
    tavSql *getSql() const { return sql; }

    // Keys in ascending order.
    QList<int> keys() const { return entries.keys(); }
    int count() const { return entries.size(); }

    // Device-type byte of the serial protocol for a type code.
    static char protocolCode(uint type);

signals:
    void onAddTav(int tavIndex, bool adopted);
    // A block for the port. The bytes belong to the emitter and are valid during the emission.
    void sendDevData(int devIndex, QByteArray *buf, uchar address,
                     tavQueryMode mode = tavQueryNormal);
    void onDevChange(int tavIndex);
    void onRefChange(int tavIndex);
    void onRefShiftChange(int tavIndex);
    void onIdentChange(int tavIndex);
    void onChChange(int tavIndex, uchar ch);
    void onRmTav(int tavIndex, int qwtIndex);
    void onChange();
    void onReadMeas(int index, double meas, uchar ch, QString dim);
    void onReadRec(int index, QMap<quint8, QVector<optionsTAV8::_recItem>> items, QDateTime start);
    void doFindTav(int index);
    void onDevError(int index, uchar code, QString msg);
    void doClearQwt(int qwtIndex);
    // A removed entry's applied changes never reached its instrument; name as getDevName(true).
    void onWriteLost(int tavIndex, QString name);

private slots:
    void applyDevQuery(int devIndex, QByteArray *buf, uchar address);
    void onDoneSendDevData(int devIndex, tavSerialPortDataItem data);
    void onReadyDevMeas(int devIndex, double meas, uchar ch, char dim);
    void sendTavData(int index, optionsTAV8::tx_code tx_code);

private:
    enum : quint8 { blockReadRef = 1, blockReadDev = 2, blockReadShift = 4 };

    int nextKey() const;
    bool isListed(const _tav *t) const;
    _tav *findListed(const _tav *entry) const;
    void setSignal(_tav *t);
    void connectProtocolCode(_tav *t);
    void unwire(_tav *t);
    void connectPort();
    void disconnectPort();
    void releaseDevice(_tav *t);
    void mergeInto(_tav *e, _tav *entry);
    void queueConfigReads(_tav *t, bool withIdentity);
    void onPortDevError(int devIndex, ushort code);
    void matchSnapshot(_tav *t);
    void lookUpDevice(_tav *t);
    void flushTav(_tav *t, tavQueryMode mode = tavQueryNormal);
    bool deviceAlive(const _tav *t) const;
    bool writesWaiting(const _tav *t) const;
    void sendWrite(_tav *t, QByteArray *buf, uchar address, tavQueryMode mode);
    void returnUnconfirmed(_tav *t);
    void writesSettled(_tav *t);
    void waitForWrites(const QList<int> &keys, int waitMs);
    void checkFlushDone();
    QByteArray *buildBlock(const _tav *t, optionsTAV8::tx_code code) const;

    // Receivers of one entry's image.
    void imageIdentApply(_tav *t);
    void imageSNApply(_tav *t);
    void imageDevApply(_tav *t);
    void imageChApply(_tav *t, uchar ch);
    void imageChChange(_tav *t, uchar ch);
    void imageDevChange(_tav *t);
    void imageIdentChange(_tav *t);
    void imageChErrorData(_tav *t);

    TAVSerialPort *port;
    tavSql *sql;
    QMap<int, _tav *> entries;
    // Keys of entries that rmByIndex has taken out but not yet finished with; not reused meanwhile.
    QSet<int> removing;
    bool portWired = false;
    // The nested wait of flushPendingWrites or rmByIndex and the keys it waits for.
    QEventLoop *flushLoop = nullptr;
    QList<int> flushKeys;
};

#endif // TAVLIST_H
