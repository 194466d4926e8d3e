#include "tavlist.h"
#include "tavpropkeys.h"

#include "tavblocks.h"
#include "tavserialport.h"
#include "tavserialportqueryitem.h"
#include "tavsql.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace {

// Encoders hand out new arrays; the registry releases each one when the call using it returns.
using block = std::unique_ptr<QByteArray>;

bool hasCustomUnit(const optionsTAV8 *o, uchar ch)
{
    return ch < o->getDevChCount() && o->getCh(ch).measType == optionsTAV8::measTempCust &&
           !o->getChDimCust(ch).isEmpty();
}

// Blocks of the configuration: a reply of one of them decodes into the image's settings.
bool isConfigBlock(uchar address)
{
    return address == tav::kReadDevice || address == tav::kReadRef ||
           address == tav::kReadRefShift || address == tav::kReadIdent;
}

} // namespace

tavList::_tav::_tav() : options(new optionsTAV8(nullptr)), writeTimer(new QTimer)
{
    writeTimer->setSingleShot(true);
    writeTimer->setInterval(kWriteDelayMs);
}

tavList::_tav::~_tav()
{
    delete writeTimer;
    delete options;
}

tavList::tavList(TAVSerialPort *port, tavSql *sql) : QObject(nullptr), port(port), sql(sql)
{
    connect(this, &tavList::sendDevData, this,
            [this](int devIndex, QByteArray *buf, uchar address, tavQueryMode mode) {
                this->port->sendDevData(devIndex, buf, address, true, mode);
            });
}

tavList::~tavList()
{
    // Removing a device waits in a nested event loop; nothing of the list may be reachable then.
    disconnectPort();
    while (!entries.isEmpty()) {
        const QList<_tav *> all = entries.values();
        entries.clear();
        for (_tav *t : all) {
            unwire(t);
            t->writeTimer->stop();
        }
        for (_tav *t : all) {
            releaseDevice(t);
            delete t;
        }
    }
    disconnect(this, nullptr, nullptr, nullptr);
}

char tavList::protocolCode(uint type)
{
    return char(tav::modelByte(type));
}

int tavList::nextKey() const
{
    int last = entries.isEmpty() ? -1 : entries.lastKey();
    for (int k : removing)
        last = qMax(last, k);
    return last + 1;
}

bool tavList::isListed(const _tav *t) const
{
    return t && entries.value(t->tavIndex) == t;
}

tavList::_tav *tavList::newTav(int devIndex, bool connectAll)
{
    if (entries.size() >= kMaxNewEntries) {
        emit onAddTav(-1, false);
        return nullptr;
    }
    auto *t = new _tav;
    t->tavIndex = nextKey();
    t->devIndex = devIndex;
    t->processed = devIndex >= 0;
    t->portName = port->getPortName(devIndex);
    entries.insert(t->tavIndex, t);
    if (connectAll)
        setSignal(t);
    else
        connectProtocolCode(t);
    emit onAddTav(t->tavIndex, false);
    return t;
}

tavList::_tav *tavList::findListed(const _tav *entry) const
{
    const optionsTAV8 *o = entry->options;
    if (o->devNumber == 0 || !optionsTAV8::getTypeList(true).contains(o->devType))
        return nullptr;
    for (_tav *e : entries) {
        if (e != entry && e->options->devType == o->devType &&
            e->options->devNumber == o->devNumber)
            return e;
    }
    return nullptr;
}

bool tavList::addTav(_tav *entry)
{
    if (!entry)
        return false;
    if (_tav *e = findListed(entry)) {
        mergeInto(e, entry);
        return true;
    }
    if (entries.size() >= kMaxEntries)
        return false;
    entry->tavIndex = nextKey();
    entries.insert(entry->tavIndex, entry);
    setSignal(entry);
    queueConfigReads(entry, false);
    emit onAddTav(entry->tavIndex, true);
    return true;
}

void tavList::mergeInto(_tav *e, _tav *entry)
{
    const int key = e->tavIndex;
    const int oldDev = e->devIndex;
    const int dev = entry->devIndex;
    // What is in transfer to the replaced device is sent again to the new one.
    if (oldDev != dev)
        returnUnconfirmed(e);
    e->devIndex = dev;
    if (port->devThreads.contains(dev)) {
        // Whatever the search still had queued for this port is not for the listed instrument.
        const bool readAll = port->isReadAllQuery();
        port->queryQueue[dev].clear();
        if (!readAll)
            emit port->allDevQueryComplite();
        const bool sendAll = port->isSendAllData();
        port->dataQueue[dev].clear();
        if (!sendAll)
            emit port->allDevDataSend();
        port->heldReplies[dev].clear();
    }
    getOptFromTav(key);
    // The device the entry held before is replaced; left open it would keep its port busy.
    if (oldDev >= 0 && oldDev != dev && !isDevIndex(oldDev))
        port->rmDev(oldDev);
    emit onChange();
}

void tavList::releaseDevice(_tav *t)
{
    // The entry drops its device before the wait, so that whatever runs during the wait (a
    // second removal, a device error, a flush) finds it disconnected.
    const int dev = t->devIndex;
    t->devIndex = -1;
    // Writes in transfer go with the device: they wait again for the instrument's return.
    returnUnconfirmed(t);
    checkFlushDone();
    if (dev >= 0)
        port->rmDev(dev);
}

void tavList::disConnByIndex(int tavIndex)
{
    _tav *t = entries.value(tavIndex);
    if (!t)
        return;
    releaseDevice(t); // t may be gone once this returns
    emit onChange();
}

void tavList::rmByIndex(int tavIndex)
{
    _tav *t = entries.value(tavIndex);
    if (!t)
        return;
    // Applied changes go out before the device is closed, within a bounded wait.
    if (!flushLoop && writesWaiting(t) && deviceAlive(t)) {
        flushNow(t);
        waitForWrites({tavIndex}, kFlushWaitMs);
        if (entries.value(tavIndex) != t) // removed or replaced during the wait
            return;
    }
    // Out of the map first: nothing that runs during the device's removal can reach the entry.
    entries.remove(tavIndex);
    removing.insert(tavIndex);
    unwire(t);
    t->writeTimer->stop();
    releaseDevice(t);
    const bool lost = writesWaiting(t);
    const QString name = t->options->getDevName(true);
    emit onChange();
    const int qwtIndex = t->qwtIndex;
    delete t;
    removing.remove(tavIndex);
    emit onRmTav(tavIndex, qwtIndex);
    if (entries.isEmpty())
        disconnectPort();
    if (lost)
        emit onWriteLost(tavIndex, name);
}

void tavList::detachByIndex(int tavIndex)
{
    _tav *t = entries.take(tavIndex);
    if (!t)
        return;
    unwire(t);
    if (entries.isEmpty()) {
        disconnectPort();
        disconnect(this, nullptr, nullptr, nullptr);
    }
}

void tavList::detachByDevIndex(int devIndex)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it.value()->devIndex == devIndex) {
            entries.erase(it);
            return;
        }
    }
}

void tavList::setProccesed(int tavIndex, bool processed, bool clearPlot)
{
    _tav *t = entries.value(tavIndex);
    if (!t || t->processed == processed)
        return;
    t->processed = processed;
    if (!processed) {
        t->clearPlotPending = clearPlot;
        emit onChange();
        return;
    }
    if (t->clearPlotPending)
        emit doClearQwt(t->qwtIndex);
    t->clearPlotPending = false;
    emit onChange();
}

tavList::_tav *tavList::getTavByIndex(int tavIndex) const
{
    return entries.value(tavIndex);
}

tavList::_tav *tavList::getTavByDevIndex(int devIndex) const
{
    for (_tav *t : entries) {
        if (t->devIndex == devIndex)
            return t;
    }
    return nullptr;
}

tavList::_tav *tavList::getTavByQwtIndex(int qwtIndex) const
{
    for (_tav *t : entries) {
        if (t->qwtIndex == qwtIndex)
            return t;
    }
    return nullptr;
}

int tavList::getIndexByDev(int devIndex) const
{
    const _tav *t = getTavByDevIndex(devIndex);
    return t ? t->tavIndex : -1;
}

bool tavList::isDevIndex(int devIndex) const
{
    return getTavByDevIndex(devIndex) != nullptr;
}

int tavList::getQWTIndex(int tavIndex) const
{
    const _tav *t = entries.value(tavIndex);
    return t ? t->qwtIndex : -1;
}

int tavList::getDBIndex(int tavIndex) const
{
    const _tav *t = entries.value(tavIndex);
    return t ? t->dbId : -1;
}

// ---- wiring ----

void tavList::connectPort()
{
    if (portWired)
        return;
    portWired = true;
    connect(port, QOverload<int, QByteArray *, uchar>::of(&TAVSerialPort::readyDevReply), this,
            &tavList::applyDevQuery);
    connect(port, &TAVSerialPort::doneSendDevData, this, &tavList::onDoneSendDevData);
    connect(port, &TAVSerialPort::readyDevMeas, this, &tavList::onReadyDevMeas);
    connect(port, QOverload<int, ushort>::of(&TAVSerialPort::onDevError), this,
            &tavList::onPortDevError);
}

void tavList::disconnectPort()
{
    portWired = false;
    disconnect(port, nullptr, this, nullptr);
}

void tavList::connectProtocolCode(_tav *t)
{
    optionsTAV8 *o = t->options;
    auto update = [this, t] { port->setDevType(t->devIndex, protocolCode(t->options->devType)); };
    connect(o, &optionsTAV8::onDevChange, this, update);
    connect(o, &optionsTAV8::onIdentChange, this, update);
}

void tavList::unwire(_tav *t)
{
    disconnect(t->options, nullptr, this, nullptr);
    disconnect(t->writeTimer, nullptr, this, nullptr);
}

void tavList::setSignal(_tav *t)
{
    connect(t->writeTimer, &QTimer::timeout, this, [this, t] { flushTav(t); });
    connectPort();

    optionsTAV8 *o = t->options;
    connect(o, &optionsTAV8::onChChange, this, [this, t](uchar ch) { imageChChange(t, ch); });
    connect(o, &optionsTAV8::onChApply, this, [this, t](uchar ch) { imageChApply(t, ch); });
    connect(o, &optionsTAV8::onIdentApply, this, [this, t] { imageIdentApply(t); });
    connect(o, &optionsTAV8::onSNApply, this, [this, t] { imageSNApply(t); });
    connect(o, &optionsTAV8::onDevApply, this, [this, t] { imageDevApply(t); });
    connect(o, &optionsTAV8::onRefApply, this,
            [this, t] { sendTavData(t->tavIndex, optionsTAV8::txRef); });
    connect(o, &optionsTAV8::onRefShiftApply, this, [this, t] {
        if (tav::isRev4Type(t->options->devType))
            sendTavData(t->tavIndex, optionsTAV8::txRefShift);
    });
    connect(o, &optionsTAV8::onDevChange, this, [this, t] { imageDevChange(t); });
    connect(o, &optionsTAV8::onIdentChange, this, [this, t] { imageIdentChange(t); });
    connect(o, &optionsTAV8::onRefChange, this, [this, t] { emit onRefChange(t->tavIndex); });
    connect(o, &optionsTAV8::onRefShiftChange, this,
            [this, t] { emit onRefShiftChange(t->tavIndex); });
    connect(o, &optionsTAV8::onChErrorData, this, [this, t] { imageChErrorData(t); });
    connect(o, &optionsTAV8::onRecData, this,
            [this, t](QMap<quint8, QVector<optionsTAV8::_recItem>> items, QDateTime start) {
                emit onReadRec(t->tavIndex, items, start);
            });
}

// ---- readings and device errors ----

void tavList::onReadyDevMeas(int devIndex, double meas, uchar ch, char dim)
{
    _tav *t = getTavByDevIndex(devIndex);
    if (!t)
        return;
    // Writes kept while the instrument was away go out once it streams again.
    if (!t->pendingTx.isEmpty() && !t->writeTimer->isActive() && deviceAlive(t))
        t->writeTimer->start();
    if (t->qwtIndex < 0 || !t->processed || !t->pendingTx.isEmpty())
        return;
    const uchar ch0 = uchar(ch - 1); // the stream counts channels from 1
    const optionsTAV8 *o = t->options;
    const optionsTAV8::_ch c = o->getCh(ch0);
    const bool custom = ch0 < o->getDevChCount() && c.measType == optionsTAV8::measTempCust &&
                        c.onOff == optionsTAV8::chOn;
    emit onReadMeas(t->tavIndex, meas, ch0, custom ? c.dimCust : optionsTAV8::getDim(dim));
}

void tavList::onPortDevError(int devIndex, ushort code)
{
    const int index = getIndexByDev(devIndex);
    if (index < 0)
        return;
    entries.value(index)->options->blockSignals(false);
    disConnByIndex(index);
    emit onDevError(index, kDevErrorCode, tr("Обрыв связи [код %1]").arg(code));
}

// ---- configuration reads ----

void tavList::getOptFromTav(int tavIndex)
{
    _tav *t = entries.value(tavIndex);
    if (!t || t->options->devType == tav::kTypeNone)
        return;
    // The instrument's memory is read only once it holds what was applied.
    if (!t->pendingTx.isEmpty() && t->devIndex >= 0) {
        t->writeTimer->stop();
        flushTav(t);
        if (!isListed(t))
            return;
    }
    if (!t->unconfirmedTx.isEmpty()) {
        t->readAfterWrite = true;
        t->readIdentAfterWrite = true;
        return;
    }
    queueConfigReads(t, true);
}

void tavList::queueConfigReads(_tav *t, bool withIdentity)
{
    const optionsTAV8 *o = t->options;
    const int dev = t->devIndex;
    t->blocksRead = 0;
    if (withIdentity) {
        // An instrument not identified yet may not answer: an empty reply instead of an error.
        const tavQueryMode mode = o->identified ? tavQueryNormal : tavQueryEmptyReply;
        port->sendDevQuery(dev, shownBlockRead(tav::kReadIdent, tav::kIdentRev3Size, mode));
    }
    port->sendDevQuery(dev, shownBlockRead(tav::kReadRef, tav::kRefBlockSize, tavQueryNormal));
    port->sendDevQuery(
        dev, shownBlockRead(tav::kReadDevice, ushort(o->getDevDataSize()), tavQueryNormal));
    if (tav::isRev4Type(o->devType))
        port->sendDevQuery(
            dev, shownBlockRead(tav::kReadRefShift, tav::kRefShiftBlockSize, tavQueryNormal));
}

void tavList::applyDevQuery(int devIndex, QByteArray *buf, uchar address)
{
    _tav *t = getTavByDevIndex(devIndex);
    if (!t || !buf)
        return;
    if (isConfigBlock(address) && writesWaiting(t)) {
        // The reply holds the values from before the waiting writes; it is read again after
        // them.
        t->readAfterWrite = true;
        t->readIdentAfterWrite = t->readIdentAfterWrite || address == tav::kReadIdent;
        if (!t->pendingTx.isEmpty() && !t->writeTimer->isActive() && deviceAlive(t))
            t->writeTimer->start();
        return;
    }
    const bool decoded = t->options->setData(buf, address);
    if (!isListed(t)) // a receiver of the image's signals removed the entry
        return;
    switch (address) {
    case tav::kReadDevice:
        if (!decoded)
            return;
        t->blocksRead |= blockReadDev;
        matchSnapshot(t);
        return;
    case tav::kReadRefShift:
        // The decoder reports false for this block even when it stored it.
        if (buf->size() != tav::kRefShiftBlockSize)
            return;
        t->blocksRead |= blockReadShift;
        if (tav::isRev4Type(t->options->devType))
            matchSnapshot(t);
        return;
    case tav::kReadRef:
        if (decoded)
            t->blocksRead |= blockReadRef;
        if (t->dbId == 0) {
            lookUpDevice(t);
        } else if (decoded && t->dbId > 0) {
            // The row keeps the references it is looked up by when identification fails.
            const block refData(t->options->getRefAllData());
            sql->setDevRefData(t->dbId, refData.get());
        }
        return;
    default:
        return;
    }
}

void tavList::matchSnapshot(_tav *t)
{
    if (t->dbId <= 0)
        return;
    // A snapshot holds the device block and the reference data (with the shifts on rev.4), so
    // it is compared and stored only once all of them have been read.
    quint8 needed = blockReadRef | blockReadDev;
    if (tav::isRev4Type(t->options->devType))
        needed |= blockReadShift;
    if ((t->blocksRead & needed) != needed)
        return;
    const block data(t->options->getData());
    const block refData(t->options->getRefAllData());
    const QVector<tavSql::tavSqlItem> found = sql->findSnapShot(data.get(), refData.get(), t->dbId);
    if (!found.isEmpty()) {
        t->snapshotId = found.first().id;
        return;
    }
    if (sql->getSnapShotCount(t->dbId) == 0 && port->isEmptyQueryQueue(t->devIndex))
        sql->setSnapShot(t->dbId, data.get(), refData.get(), tr("Заводская настройка"), 0);
}

void tavList::lookUpDevice(_tav *t)
{
    optionsTAV8 *o = t->options;
    if (o->identified) {
        t->dbId = sql->findDev(o->devType, o->devNumber);
        return;
    }
    uint type = o->devType;
    uint number = o->devNumber;
    const block refData(o->getRefAllData());
    t->dbId = sql->findDev(refData.get(), &type, &number);
    if (t->dbId == 0)
        return;
    // Without a row type and number stay the image's own; setDevNumber then announces the
    // identity again, which registers an instrument whose type and number are known.
    o->setDevType(type);
    o->setDevNumber(ushort(number));
}

void tavList::onDoneSendDevData(int devIndex, tavSerialPortDataItem data)
{
    _tav *t = getTavByDevIndex(devIndex);
    if (!t)
        return;
    const int at = t->unconfirmedTx.indexOf(data.address);
    if (at >= 0) {
        t->unconfirmedTx.remove(at);
        if (!writesWaiting(t)) {
            writesSettled(t);
            if (!isListed(t))
                return;
        }
    }
    checkFlushDone();
    if (data.address != optionsTAV8::txRef || t->dbId <= 0)
        return;
    const optionsTAV8 *o = t->options;
    const block refData(o->getRefAllData());
    if (o->devType == 0 || o->devNumber == 0) {
        uint type = 0;
        uint number = 0;
        sql->findDev(refData.get(), &type, &number);
        if (type == o->devType && number == o->devNumber)
            return;
    }
    sql->updRefData(t->dbId, refData.get(), o->devType, o->devNumber, o->getDevName(true));
}

// ---- writes ----

void tavList::sendTavData(int index, optionsTAV8::tx_code tx_code)
{
    _tav *t = entries.value(index);
    if (!t)
        return;
    if (!t->pendingTx.contains(tx_code))
        t->pendingTx.append(tx_code);
    t->writeTimer->start(); // every request restarts the wait
}

QByteArray *tavList::buildBlock(const _tav *t, optionsTAV8::tx_code code) const
{
    const optionsTAV8 *o = t->options;
    switch (code) {
    case optionsTAV8::txDev:
        return o->getData();
    case optionsTAV8::txRef:
        return o->getRefData(false);
    case optionsTAV8::txClock:
        return o->identified ? optionsTAV8::getClockData(QDateTime::currentDateTime()) : nullptr;
    case optionsTAV8::txRefShift:
        return tav::isRev4Type(o->devType) ? o->getRefShiftData() : nullptr;
    case optionsTAV8::txIdent:
        return o->identified ? o->getIdentData() : nullptr;
    case optionsTAV8::txSN:
        return tav::isRev4Type(o->devType) ? o->getSNData() : nullptr;
    }
    return nullptr;
}

void tavList::flushTav(_tav *t)
{
    // Without a device the codes are kept: they are sent when the instrument is back.
    if (t->pendingTx.isEmpty() || t->devIndex < 0)
        return;
    emit onChange();
    if (!isListed(t)) // a receiver of onChange removed the entry
        return;
    const QVector<optionsTAV8::tx_code> codes = t->pendingTx;
    t->pendingTx.clear();
    for (int i = 0; i < codes.size(); ++i) {
        if (t->devIndex < 0) {
            // A refused write disconnected the instrument: the rest waits for its return.
            for (int k = i; k < codes.size(); ++k) {
                if (!t->pendingTx.contains(codes.at(k)))
                    t->pendingTx.append(codes.at(k));
            }
            return;
        }
        const block data(buildBlock(t, codes.at(i)));
        if (!data)
            continue;
        sendWrite(t, data.get(), uchar(codes.at(i)), tavQueryNormal);
        if (!isListed(t))
            return;
    }
}

void tavList::flushNow(_tav *t)
{
    t->writeTimer->stop();
    // The device is closed right after: the job delay that spaces its transfers is not waited.
    emit port->onSetDelayTime(t->devIndex, tavProtocol::kDefaultDelayInitMs, 0,
                              tavProtocol::kDefaultDelayAttemptMs);
    flushTav(t);
}

bool tavList::deviceAlive(const _tav *t) const
{
    return t->devIndex >= 0 && port->devThreads.contains(t->devIndex);
}

bool tavList::writesWaiting(const _tav *t) const
{
    return !t->pendingTx.isEmpty() || !t->unconfirmedTx.isEmpty();
}

void tavList::sendWrite(_tav *t, QByteArray *buf, uchar address, tavQueryMode mode)
{
    // Only a device of the link confirms a write; to any other the block goes nowhere. Listed
    // before the emission: a refusal reports at once.
    if (deviceAlive(t))
        t->unconfirmedTx.append(address);
    emit sendDevData(t->devIndex, buf, address, mode);
}

void tavList::returnUnconfirmed(_tav *t)
{
    for (uchar address : qAsConst(t->unconfirmedTx)) {
        // A channel frame is carried again by the whole device block.
        const auto code =
            address == tav::kWriteChannel ? optionsTAV8::txDev : optionsTAV8::tx_code(address);
        if (!t->pendingTx.contains(code))
            t->pendingTx.append(code);
    }
    t->unconfirmedTx.clear();
    t->readAfterWrite = false;
    t->readIdentAfterWrite = false;
}

void tavList::writesSettled(_tav *t)
{
    if (!t->readAfterWrite)
        return;
    const bool withIdentity = t->readIdentAfterWrite;
    t->readAfterWrite = false;
    t->readIdentAfterWrite = false;
    queueConfigReads(t, withIdentity);
}

bool tavList::hasPendingWrites(int tavIndex) const
{
    const _tav *t = entries.value(tavIndex);
    return t && writesWaiting(t);
}

QList<int> tavList::pendingWriteKeys() const
{
    QList<int> out;
    for (const _tav *t : entries) {
        if (writesWaiting(t))
            out << t->tavIndex;
    }
    return out;
}

QList<int> tavList::flushPendingWrites(int waitMs)
{
    if (flushLoop)
        return pendingWriteKeys();
    QList<int> waiting;
    const QList<int> all = entries.keys();
    for (int key : all) {
        _tav *t = entries.value(key);
        if (!t)
            continue;
        if (!t->pendingTx.isEmpty() && deviceAlive(t))
            flushNow(t);
        if (entries.value(key) == t && writesWaiting(t))
            waiting << key;
    }
    waitForWrites(waiting, waitMs);
    return pendingWriteKeys();
}

void tavList::waitForWrites(const QList<int> &keys, int waitMs)
{
    if (flushLoop || keys.isEmpty())
        return;
    QEventLoop loop;
    flushLoop = &loop;
    flushKeys = keys;
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    checkFlushDone();
    if (flushLoop)
        loop.exec();
    flushLoop = nullptr;
    flushKeys.clear();
}

void tavList::checkFlushDone()
{
    if (!flushLoop)
        return;
    for (int key : qAsConst(flushKeys)) {
        const _tav *t = entries.value(key);
        // A disconnected entry keeps its writes; nothing more can come for it.
        if (t && deviceAlive(t) && !t->unconfirmedTx.isEmpty())
            return;
    }
    flushLoop->quit();
    flushLoop = nullptr;
}

// ---- receivers of an entry's image ----

void tavList::imageIdentApply(_tav *t)
{
    const optionsTAV8 *o = t->options;
    if (o->devNumber == 0 || o->devType == 0)
        return;
    if (o->identified) {
        sendTavData(t->tavIndex, optionsTAV8::txIdent);
    } else if (t->dbId > 0) {
        // Not confirmed by the instrument: the identity is only remembered in the database.
        const block refData(o->getRefAllData());
        sql->updRefData(t->dbId, refData.get(), o->devType, o->devNumber, o->getDevName(true));
    }
}

void tavList::imageSNApply(_tav *t)
{
    const optionsTAV8 *o = t->options;
    if (o->devNumber != 0 && o->devType != 0 && tav::isRev4Type(o->devType))
        sendTavData(t->tavIndex, optionsTAV8::txSN);
}

void tavList::imageDevApply(_tav *t)
{
    if (t->options->identified)
        sendTavData(t->tavIndex, optionsTAV8::txClock);
    sendTavData(t->tavIndex, optionsTAV8::txDev);
}

void tavList::imageChApply(_tav *t, uchar ch)
{
    const optionsTAV8 *o = t->options;
    if (ch < o->getDevChCount()) {
        const block frame(o->getChFrameData(ch));
        sendWrite(t, frame.get(), tav::kWriteChannel, tavQueryNormal);
        if (!isListed(t))
            return;
    }
    if (t->dbId > 0 && !hasCustomUnit(t->options, ch))
        sql->setDevProperty(t->dbId, tavKeys::chDimKey(ch), QVariant());
}

void tavList::imageChChange(_tav *t, uchar ch)
{
    emit onChChange(t->tavIndex, ch);
    const optionsTAV8 *o = t->options;
    if (t->dbId > 0 && hasCustomUnit(o, ch))
        sql->setDevProperty(t->dbId, tavKeys::chDimKey(ch), o->getChDimCust(ch));
    else
        sql->setDevProperty(t->dbId, tavKeys::chDimKey(ch), QVariant());
}

void tavList::imageDevChange(_tav *t)
{
    port->setDevType(t->devIndex, protocolCode(t->options->devType));
    emit onDevChange(t->tavIndex);
}

void tavList::imageIdentChange(_tav *t)
{
    const optionsTAV8 *o = t->options;
    port->setDevType(t->devIndex, protocolCode(o->devType));
    if (o->devType != 0 && o->devNumber != 0)
        t->dbId = sql->addDev(o->devType, o->devNumber, o->getDevName(true));
    emit onIdentChange(t->tavIndex);
}

void tavList::imageChErrorData(_tav *t)
{
    const int dev = t->devIndex;
    if (port->dataQueue.contains(dev) && port->dataQueue.value(dev).isEmpty() &&
        port->isEmptyQueryQueue(dev))
        getOptFromTav(t->tavIndex);
}
