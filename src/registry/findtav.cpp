/*
 * Searches the serial ports for instruments: a scan opens the usable ports and queues an identity
 * read and a reference read on them, and the replies build entries in a private scan list. An
 * instrument the main list accepts leaves the search at once; once the last pending port is done,
 * the dialog either closes or shows a final table where types and numbers can be completed before
 * connecting. Link and database are shared with the main list, so the reply and error handlers
 * filter by device index first. Device removals can let other slots run, so code that goes on
 * afterwards saves runId beforehand and stops if it changed. Closing the dialog leads to cleanUp,
 * which releases whatever the search still holds.
 */
#include "findtav.h"
#include "tavpropkeys.h"

#include "ui_findtav.h"

#include "qlabelclick.h"
#include "tavblocks.h"
#include "tavserialport.h"
#include "tavserialportcatalogue.h"
#include "tavsql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QToolButton>
#include <QVariant>

#include <memory>

namespace {

constexpr int kDialogWidth = 600;
constexpr int kDialogHeight = 230;
constexpr int kPortColumnWidth = 100;
constexpr int kNumberColumnWidth = 100;
constexpr int kHeaderIconPx = 24;

// Row 0 of the table holds the headings, so instruments start at row 1; in the final table row r
// belongs to rowKeys[r - 1].
enum column : int { colPort = 0, colType = 1, colNumber = 2, colConnect = 3 };

constexpr ushort kIdentReadSize = tav::kIdentRev3Size; // a rev.4 reply is lengthened by the link
constexpr ushort kRefReadSize = tav::kRefBlockSize;
// The limit itself still counts as a read error: devError ignores 200 and drops the port on 201.
constexpr ushort kLastReadErrorCode = 200; // codes above: port failures and failed writes
// Largest value a ushort holds, which keeps the cast in typedNumber lossless.
constexpr int kMaxSerialNumber = 65535;

// Dynamic property of the progress bar holding the number of opened ports. The bar's own range
// stays 0 to 0 until the first port is done, so the real maximum waits here for finishPort.
const char kMaxProperty[] = "max";
const char kConnectPicture[] = ":/resource/images/connect.png";

// Encoders hand out new arrays; each is released when the call using it returns.
using block = std::unique_ptr<QByteArray>;

// The search's reads retry quickly: a port without an instrument must not hold the search long.
tavSerialPortQueryItem searchRead(uchar address, ushort size)
{
    return shownBlockRead(address, size, tavQueryQuickRetry);
}

// Clearing only the edit flag leaves the cell enabled and selectable. The caller passes the item
// to the table, which then owns it.
QTableWidgetItem *centredItem(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

bool isTypeOfChoice(uint type)
{
    // Types whose references do not tell them apart: the user chooses among them.
    return type == tav::kTypeK6 || type == tav::kTypeK6D || type == tav::kTypeK6DRev4;
}

// The number the user typed: false with *number 0 when nothing was typed ("--" or empty); false
// with *refused set for anything that is not a serial number (1 to 65535).
bool typedNumber(const QString &cellText, ushort *number, bool *refused)
{
    *number = 0;
    *refused = false;
    const QString text = cellText.trimmed();
    if (text.isEmpty() || text == QLatin1String("--"))
        return false;
    // "--" counts as nothing typed, whereas "0", "12a" and "70000" are refused: the first and last
    // fail the range, the middle one fails the conversion.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1 || value > kMaxSerialNumber) {
        *refused = true;
        return false;
    }
    *number = ushort(value);
    return true;
}

// Finds the device row of a connected instrument or adds it, so that the instrument is
// recognised by its references next time. The result is the row id, or -1.
int findOrAddDevice(tavSql *sql, const optionsTAV8 *o)
{
    // Without a database the answer is -1, the same as for no row; callers treat an id below 1 as
    // unknown.
    if (!sql)
        return -1;
    const block ref(o->getRefData(true));
    return sql->findOrAddDev(ref.get(), o->devType, o->devNumber, o->getDevName(true));
}

} // namespace

// mainList has to be set before the body runs, because link() and database() both go through it.
findTav::findTav(QWidget *parent, tavList *mainList)
    : QDialog(parent), ui(new Ui::findTav), mainList(mainList),
      typeNames(optionsTAV8::getTypeList(false))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setFixedSize(kDialogWidth, kDialogHeight);

    // Created without a parent and put into the grid only when there is a text to show, so the
    // destructor deletes it explicitly.
    statusLabel = new QLabel;
    statusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->hide();

    QTableWidget *table = ui->newDevTable;
    table->setRowCount(2);
    table->setColumnWidth(colPort, kPortColumnWidth);
    table->horizontalHeader()->setSectionResizeMode(colType, QHeaderView::Stretch);
    table->setColumnWidth(colNumber, kNumberColumnWidth);
    buildHeaderRow();

    // Built on the main list's link and database, so a device index means the same in both lists
    // and an entry can move across without its port being reopened.
    scanList = new tavList(link(), database());

    connect(this, &QDialog::finished, this, &findTav::cleanUp);
}

findTav::~findTav()
{
    // The scan list's removals wait in nested event loops: nothing may reach this dialog then.
    disconnectLink();
    disconnect(this, &QDialog::finished, this, &findTav::cleanUp);
    delete statusLabel;
    delete scanList;
    delete ui;
}

TAVSerialPort *findTav::link() const
{
    return mainList->getPort();
}

// Users of the result test it for null and go on with a row id of -1 or without the stored
// setting.
tavSql *findTav::database() const
{
    return mainList->getSql();
}

// The headings are cell widgets in row 0. Later code shrinks the table to one row instead of
// clearing it, which keeps them and the click connection of the last one.
void findTav::buildHeaderRow()
{
    QTableWidget *table = ui->newDevTable;
    const QStringList texts{tr("Порт"), tr("Имя/тип прибора"), tr("№ прибора")};
    for (int col = 0; col < texts.size(); ++col) {
        auto *label = new QLabel(texts.at(col));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        table->setCellWidget(0, col, label);
    }
    selectAllLabel = new QLabelClick;
    selectAllLabel->setPixmap(
        QPixmap(QString::fromLatin1(kConnectPicture))
            .scaled(kHeaderIconPx, kHeaderIconPx, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    selectAllLabel->setCursor(Qt::PointingHandCursor);
    selectAllLabel->setAlignment(Qt::AlignCenter);
    selectAllLabel->setAutoFillBackground(true);
    table->setCellWidget(0, colConnect, selectAllLabel);
    connect(selectAllLabel, &QLabelClick::clicked, this, &findTav::selectAll);
}

// ---- starting a search ----

void findTav::find(bool autoConnect, uint type, ushort number)
{
    if (inCleanUp) {
        // The finishing search still closes its devices; this one starts once it is done.
        deferredFind = {autoConnect, type, number};
        findAfterCleanUp = true;
        return;
    }
    this->autoConnect = autoConnect;
    findType = type;
    findNumber = number;
    ui->skipNoneCB->setEnabled(true);
    if (tavSql *sql = database())
        ui->skipNoneCB->setChecked(
            sql->getAppProperty(QString::fromLatin1(tavKeys::kFindSkipUnknown)).toBool());
    // Both values must be given for a reconnect; a type or a number alone leaves the check box to
    // the user.
    if (type != 0 && number != 0) {
        // A reconnect keeps only the instrument asked for and leaves the stored choice alone.
        const QSignalBlocker blocker(ui->skipNoneCB);
        ui->skipNoneCB->setChecked(true);
        ui->skipNoneCB->setEnabled(false);
    }
    // The link is connected before the scan queues its reads, so that no reply can come in
    // unheard.
    connectLink();
    runScan();
    show();
}

void findTav::connectLink()
{
    // Unique connections: a second find while a search runs must not deliver a reply twice.
    TAVSerialPort *port = link();
    connect(port, QOverload<int, QByteArray *, uchar>::of(&TAVSerialPort::readyDevReply), this,
            &findTav::queryDataReady, Qt::UniqueConnection);
    connect(port, &TAVSerialPort::onDevQueryError, this, &findTav::queryError,
            Qt::UniqueConnection);
    connect(port, QOverload<int, ushort>::of(&TAVSerialPort::onDevError), this, &findTav::devError,
            Qt::UniqueConnection);
}

// The signal signatures must match those in connectLink, otherwise a connection would outlive the
// search.
void findTav::disconnectLink()
{
    TAVSerialPort *port = link();
    disconnect(port, QOverload<int, QByteArray *, uchar>::of(&TAVSerialPort::readyDevReply), this,
               &findTav::queryDataReady);
    disconnect(port, &TAVSerialPort::onDevQueryError, this, &findTav::queryError);
    disconnect(port, QOverload<int, ushort>::of(&TAVSerialPort::onDevError), this,
               &findTav::devError);
}

// Keeps scans from overlapping. A nested call only sets rescan and returns; scanPorts notices the
// flag after its removals and gives up early, and the loop then starts a fresh pass.
void findTav::runScan()
{
    if (inRunScan) {
        // Asked again from inside a device removal of this very call: it starts over when done.
        rescan = true;
        return;
    }
    inRunScan = true;
    do {
        rescan = false;
        scanPorts();
    } while (rescan);
    inRunScan = false;
}

void findTav::scanPorts()
{
    // The new id tells calls further up the stack, which saved the old one, that their rows and
    // entries are gone.
    const quint64 run = ++runId;
    searching = false;
    searchDevs.clear();
    pendingDevs.clear();
    shownDevs.clear();
    rowKeys.clear();
    portsOpened = 0;
    portsDone = 0;

    // Works on a copy of the keys, since the removals change the list.
    const QList<int> keys = scanList->keys();
    for (int key : keys)
        scanList->rmByIndex(key);
    // With false only the main list's devices stay open, so ports held by the previous search can
    // be opened anew below.
    releaseUnusedDevices(false);
    // The removals may have let the dialog finish, which changes runId, or let another scan be
    // asked for, which sets rescan. In both cases this pass is out of date.
    if (run != runId || rescan)
        return;

    QTableWidget *table = ui->newDevTable;
    table->setEnabled(false);
    table->setRowCount(1);

    const QList<tavSerialPortCatalogue::portInfo> ports =
        tavSerialPortCatalogue::current().availablePorts();
    if (ports.isEmpty()) {
        enterNoPorts();
        return;
    }
    ui->connectBtn->setEnabled(false);
    ui->scanBtn->setEnabled(false);
    showProgress();

    TAVSerialPort *port = link();
    for (const tavSerialPortCatalogue::portInfo &info : ports) {
        if (info.isNull || info.busy)
            continue;
        const int dev = port->addDev(info.portName);
        // A port that gives no device index is not counted, so the search does not wait for it.
        if (dev < 0)
            continue;
        // searchDevs remembers what this run opened until the run ends; pendingDevs shrinks as
        // ports finish and guards the count.
        searchDevs.insert(dev);
        pendingDevs.insert(dev);
        // The order matters: the reference read goes last, and its reply or its failure is what
        // closes the port's account. The identity reply alone leaves the port pending unless the
        // main list takes the instrument.
        port->sendDevQuery(dev, searchRead(tav::kReadIdent, kIdentReadSize));
        port->sendDevQuery(dev, searchRead(tav::kReadRef, kRefReadSize));
        ++portsOpened;
    }

    QProgressBar *bar = ui->progressBar;
    // A range of 0 to 0 makes the bar a busy indicator, since nothing is known about progress yet.
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->setProperty(kMaxProperty, quint16(portsOpened));
    if (portsOpened == 0) {
        enterNoPorts();
        return;
    }
    // Set last, because the handlers ignore everything while it is false: no port can be counted
    // against a portsOpened that is still growing.
    searching = true;
}

// Leaves the scan button as the way to try again. searching is still false here, so late replies
// are ignored.
void findTav::enterNoPorts()
{
    ui->newDevTable->setEnabled(false);
    ui->newDevTable->setRowCount(1);
    ui->connectBtn->setEnabled(false);
    ui->scanBtn->setEnabled(true);
    showStatus(tr("Нет доступных портов"));
}

// The label and the progress bar share one grid cell, so one is hidden whenever the other is
// shown. Adding a widget the layout already holds moves it rather than duplicating it.
void findTav::showStatus(const QString &text)
{
    ui->gridLayout->addWidget(statusLabel, 0, 1);
    ui->progressBar->hide();
    statusLabel->setText(text);
    statusLabel->show();
}

void findTav::showProgress()
{
    ui->gridLayout->addWidget(ui->progressBar, 0, 1);
    statusLabel->hide();
    ui->progressBar->show();
}

// ---- replies ----

void findTav::queryDataReady(int devIndex, QByteArray *buf, uchar address)
{
    // Replies of the main list's devices are the main list's; those of devices this search did
    // not open are leftovers that the finish closes.
    if (!searching || mainList->isDevIndex(devIndex) || !searchDevs.contains(devIndex) ||
        removingDevs.contains(devIndex))
        return;
    // Only the identity and the references were asked for, so a reply for another address rules
    // the port out.
    if (address != tav::kReadIdent && address != tav::kReadRef) {
        dropPort(devIndex);
        return;
    }

    // Both replies of a port fill the same entry; whichever comes first creates it.
    tavList::_tav *t = scanList->getTavByDevIndex(devIndex);
    if (!t)
        t = scanList->newTav(devIndex, false);
    if (!t) {
        dropPort(devIndex);
        return;
    }
    optionsTAV8 *o = t->options;

    // This is the last reply expected from the port, so the paths below lead to finishPort,
    // directly for an unknown instrument and through addFoundRow for a known one. Type and number
    // may come from the identity reply or from the lookup by references.
    if (address == tav::kReadRef) {
        if (o->setData(buf, address) && !o->identified)
            lookUpByReferences(t);
        if (o->devType == 0 || o->devNumber == 0) {
            finishPort(devIndex); // stays in the search as unknown
            return;
        }
        addFoundRow(t, false);
        return;
    }

    if (o->setData(buf, address)) {
        if (o->devType == 0 || o->devNumber == 0)
            return; // the reference reply finishes the port
        tavSql *sql = database();
        t->dbId = sql ? sql->addDev(o->devType, o->devNumber, o->getDevName(true)) : -1;
        // The link learns the protocol code before addFoundRow may hand the device to the main
        // list.
        link()->setDevType(devIndex, tavList::protocolCode(o->devType));
        addFoundRow(t, true);
        return;
    }
    // Even when setData returns false, an entry that already has a type and a number is shown;
    // otherwise the port waits for its reference reply.
    if (o->devType != 0 && o->devNumber != 0)
        addFoundRow(t, true);
}

// Fills type and number from the database row that matches the references. Only an id of 1 or more
// counts as a match; otherwise the entry keeps the values it had.
void findTav::lookUpByReferences(tavList::_tav *t)
{
    optionsTAV8 *o = t->options;
    tavSql *sql = database();
    const block ref(o->getRefData(true));
    uint type = 0;
    uint number = 0;
    t->dbId = sql ? sql->findDev(ref.get(), &type, &number) : -1;
    if (t->dbId >= 1) {
        o->setDevType(type);
        o->setDevNumber(ushort(number));
    }
}

// Can run twice for one port. If the main list declines an instrument after its identity reply,
// the first call adds the row and leaves the port pending; the reference reply then comes back
// here, finds the device in shownDevs and only finishes the port.
void findTav::addFoundRow(tavList::_tav *t, bool fromIdentity)
{
    const int devIndex = t->devIndex;
    if (shownDevs.contains(devIndex)) {
        // The reference reply of an instrument already shown: its port is done now.
        finishPort(devIndex);
        return;
    }
    shownDevs.insert(devIndex);
    insertSearchRow(t);

    const ushort number = t->options->devNumber;
    // With findNumber 0 all found instruments are offered to the main list. With findNumber 120,
    // an instrument numbered 77 gets a row but stays in the search.
    if (findNumber == 0 || findNumber == number) {
        const quint64 run = runId;
        const bool taken = handOver(t);
        if (run != runId)
            return; // the dialog finished while the main list took the instrument
        if (taken) {
            finishPort(devIndex);
            // finishPort may already have completed the search and closed the dialog, which
            // changes runId; accepting again is then left out.
            if (findNumber != 0 && findNumber == number && run == runId)
                accept();
            return;
        }
    }
    // Not taken: counted once its reference reply is in, so that the image is complete.
    if (!fromIdentity)
        finishPort(devIndex);
}

// New rows go in right below the headings, so the latest find is on top. The checked, disabled box
// is for display only; allQueryCopmlite later replaces these rows with editable ones.
void findTav::insertSearchRow(const tavList::_tav *t)
{
    QTableWidget *table = ui->newDevTable;
    const optionsTAV8 *o = t->options;
    table->insertRow(1);
    table->setItem(1, colPort, centredItem(link()->getPortName(t->devIndex), false));
    table->setItem(1, colType, centredItem(o->getDevName(false), false));
    table->setItem(1, colNumber, centredItem(o->getDevNumberStr(), false));
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto *box = new QCheckBox;
    box->setChecked(true);
    box->setEnabled(false);
    layout->addWidget(box);
    table->setCellWidget(1, colConnect, cell);
}

// Offers a scan entry to the main list; true when the main list took the instrument. The entry
// then leaves the search; when the main list merged it into an instrument it already listed, the
// entry belongs to no one and is deleted here without closing its device.
bool findTav::handOver(tavList::_tav *t)
{
    // Saved before the call because addTav can change tavIndex to the key used in the main list,
    // while the scan list still knows the entry by its old key.
    const int scanKey = t->tavIndex;
    const quint64 run = runId;
    const bool taken = mainList->addTav(t);
    // If the dialog finished during addTav, cleanUp has already dealt with the entry, so t must
    // not be touched here.
    if (run != runId || !taken)
        return taken;
    // If the main list holds a different object under the entry's key, the instrument was merged
    // into that one.
    const bool merged = mainList->getTavByIndex(t->tavIndex) != t;
    scanList->detachByIndex(scanKey);
    if (merged)
        delete t;
    return true;
}

// Counts a port once: remove() returns false for a device no longer pending, so repeated calls
// have no effect. With three ports opened, the first call sets the bar to 1 of 3 and the third
// ends the search. That can close the dialog, so callers with more to do compare runId afterwards.
void findTav::finishPort(int devIndex)
{
    if (!searching || !pendingDevs.remove(devIndex))
        return;
    ++portsDone;
    QProgressBar *bar = ui->progressBar;
    bar->setRange(0, bar->property(kMaxProperty).toInt());
    bar->setValue(portsDone);
    if (portsDone >= portsOpened)
        allQueryCopmlite();
}

void findTav::dropPort(int devIndex)
{
    // The port is done with: its device goes, and so does an entry made for it, which could
    // otherwise be connected to a device that no longer exists.
    const quint64 run = runId;
    if (tavList::_tav *t = scanList->getTavByDevIndex(devIndex)) {
        // While the device is marked, queryDataReady ignores its replies and releaseDevice does
        // not try to close it a second time.
        removingDevs.insert(devIndex);
        scanList->rmByIndex(t->tavIndex);
        removingDevs.remove(devIndex);
    } else {
        releaseDevice(devIndex);
    }
    // A finish or a new scan during the removal has reset the counters, so this port no longer
    // belongs to them.
    if (run == runId)
        finishPort(devIndex);
}

// Does nothing for a device that is already gone or is just being removed, so callers need not
// check first.
void findTav::releaseDevice(int devIndex)
{
    TAVSerialPort *port = link();
    if (removingDevs.contains(devIndex) || !port->devThreads.contains(devIndex))
        return;
    removingDevs.insert(devIndex);
    port->rmDev(devIndex);
    removingDevs.remove(devIndex);
}

// Closes devices that no list needs. keepScanDevices is true after a search, when the listed
// instruments still wait for the user, and false before a scan and at the finish. The keys are
// copied because the removals change the map.
void findTav::releaseUnusedDevices(bool keepScanDevices)
{
    const QList<int> devs = link()->devThreads.keys();
    for (int dev : devs) {
        if (mainList->isDevIndex(dev) || (keepScanDevices && scanList->isDevIndex(dev)))
            continue;
        releaseDevice(dev);
    }
}

// A failed reference read drops the port together with an entry its identity reply may already
// have made.
void findTav::queryError(int devIndex, ushort code, tavSerialPortQueryItem query)
{
    Q_UNUSED(code)
    if (!searching || mainList->isDevIndex(devIndex) || !searchDevs.contains(devIndex))
        return;
    // A failed identity read changes nothing: the reference read still follows.
    if (query.address == tav::kReadRef)
        dropPort(devIndex);
}

// Codes up to the limit concern single reads and are left to queryError.
void findTav::devError(int devIndex, ushort code)
{
    if (code <= kLastReadErrorCode || !searching || mainList->isDevIndex(devIndex) ||
        !searchDevs.contains(devIndex))
        return;
    dropPort(devIndex);
}

// ---- completion and the final table ----

void findTav::allQueryCopmlite()
{
    if (!searching)
        return;
    // Cleared first, so that completion runs once and later replies and errors are ignored.
    searching = false;
    // With unknown instruments skipped there is nothing to ask the user; the entries left over are
    // released by cleanUp.
    if (ui->skipNoneCB->isChecked()) {
        accept();
        return;
    }
    ui->scanBtn->setEnabled(true);
    showStatus(tr("Найдено приборов: ") + QString::number(scanList->count()));

    const quint64 run = runId;
    releaseUnusedDevices(true);
    if (run != runId)
        return;
    if (scanList->count() == 0) {
        accept();
        return;
    }

    // fillFinalRow only ever clears this flag. It starts false in a reconnect, where foundWanted
    // alone decides about connecting automatically.
    bool allKnown = findType == 0 || findNumber == 0;
    bool foundWanted = false;
    QTableWidget *table = ui->newDevTable;
    table->setEnabled(true);
    ui->connectBtn->setEnabled(true);
    rowKeys = scanList->keys();
    // Shrinking to the headings first throws away the search rows with their widgets, so the final
    // rows start empty.
    table->setRowCount(1);
    table->setRowCount(rowKeys.size() + 1);
    for (int i = 0; i < rowKeys.size(); ++i)
        fillFinalRow(i + 1, scanList->getTavByIndex(rowKeys.at(i)), &allKnown, &foundWanted);

    if (autoConnect && (foundWanted || allKnown))
        on_connectBtn_clicked();
}

void findTav::fillFinalRow(int row, tavList::_tav *t, bool *allKnown, bool *foundWanted)
{
    QTableWidget *table = ui->newDevTable;
    optionsTAV8 *o = t->options;
    tavSql *sql = database();

    // Comes before the cells are built, because the lookup by references can still supply the type
    // and number they show.
    if (o->identified) {
        t->dbId = sql ? sql->findDev(o->devType, o->devNumber) : -1;
    } else {
        lookUpByReferences(t);
    }

    table->setItem(row, colPort, centredItem(link()->getPortName(t->devIndex), false));

    auto *combo = new QComboBox;
    // An unknown type offers all names. A type the references cannot settle, without identity or
    // database row, offers a short choice that starts at none. Otherwise the list has one fixed
    // entry. The first two need the user, so they rule out connecting automatically when no
    // particular instrument was asked for.
    if (o->devType == 0) {
        for (auto it = typeNames.cbegin(); it != typeNames.cend(); ++it)
            combo->addItem(it.value(), it.key());
        *allKnown = false;
    } else if (isTypeOfChoice(o->devType) && !o->identified && t->dbId < 1) {
        for (uint code : {tav::kTypeNone, tav::kTypeK6, tav::kTypeK6D})
            combo->addItem(typeNames.value(code), code);
        *allKnown = false;
    } else {
        combo->addItem(optionsTAV8::getTypeList(true).value(o->devType), o->devType);
    }
    table->setCellWidget(row, colType, combo);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, row](int index) { onTypeChosen(row, index); });

    QTableWidgetItem *number = centredItem(o->getDevNumberStr(), true);
    table->setItem(row, colNumber, number);
    if (o->devNumber == 0)
        *allKnown = false;

    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto *box = new QCheckBox;
    // Set before stateChanged is connected, so the initial state does not run onBoxChanged.
    box->setChecked(o->devType != 0);
    box->setEnabled(o->devType != 0);
    layout->addWidget(box);
    table->setCellWidget(row, colConnect, cell);
    connect(box, &QCheckBox::stateChanged, this,
            [this, row](int state) { onBoxChanged(row, state); });

    combo->setCurrentIndex(0);

    // The user types the number of a newer instrument, or of one whose number is unknown.
    const bool typed =
        tav::isRev4Type(o->devType) || (!o->identified && o->devType != 0 && o->devNumber == 0);
    if (!typed)
        number->setFlags(number->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled));

    // In a reconnect the other instruments are unchecked. A box that was checked passes through
    // onBoxChanged, which also locks it and its number cell.
    if (findType != 0 && findNumber != 0) {
        if (findType == o->devType && findNumber == o->devNumber)
            *foundWanted = true;
        else
            box->setChecked(false);
    }
}

QComboBox *findTav::rowCombo(int row) const
{
    return qobject_cast<QComboBox *>(ui->newDevTable->cellWidget(row, colType));
}

// The box sits inside a plain widget that centres it, so it is looked up as a child. A row without
// that widget gives null.
QCheckBox *findTav::rowBox(int row) const
{
    QWidget *cell = ui->newDevTable->cellWidget(row, colConnect);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

QTableWidgetItem *findTav::rowNumber(int row) const
{
    return ui->newDevTable->item(row, colNumber);
}

// Row 1 maps to rowKeys[0]. The headings and rows past the end give null, so callers have to test
// the result.
tavList::_tav *findTav::rowEntry(int row) const
{
    if (row < 1 || row > rowKeys.size())
        return nullptr;
    return scanList->getTavByIndex(rowKeys.at(row - 1));
}

void findTav::onTypeChosen(int row, int index)
{
    QComboBox *combo = rowCombo(row);
    QCheckBox *box = rowBox(row);
    QTableWidgetItem *number = rowNumber(row);
    if (!combo || !box || !number)
        return;
    // Type code 0 means nothing is chosen: the row cannot be connected until another type is
    // picked. Picking one unlocks the box and the number but does not check the box.
    if (combo->itemData(index).toUInt() == 0) {
        box->setChecked(false);
        box->setEnabled(false);
        number->setFlags(number->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled));
    } else {
        box->setEnabled(true);
        number->setFlags(number->flags() | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    }
}

void findTav::onBoxChanged(int row, int state)
{
    QCheckBox *box = rowBox(row);
    QTableWidgetItem *number = rowNumber(row);
    if (!box || !number)
        return;
    // Unchecking locks the row; choosing a type in onTypeChosen unlocks it again.
    if (state != Qt::Checked) {
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        box->setEnabled(false);
        return;
    }
    const tavList::_tav *t = rowEntry(row);
    // The number of an instrument that identified itself is not opened for editing here.
    if (t && !t->options->identified)
        number->setFlags(number->flags() | Qt::ItemIsEditable);
    const QComboBox *combo = rowCombo(row);
    if (combo && combo->currentIndex() > 0)
        box->setEnabled(true);
}

// The first row decides for all: if it is checked, the rest are unchecked with it. setChecked also
// works on disabled boxes, so a row of unknown type can become checked; connectRow passes it over
// as long as its type is 0.
void findTav::selectAll()
{
    QTableWidget *table = ui->newDevTable;
    QCheckBox *first = rowBox(1);
    if (!first)
        return;
    const bool state = !first->isChecked();
    for (int row = 1; row < table->rowCount(); ++row) {
        if (QCheckBox *box = rowBox(row))
            box->setChecked(state);
    }
}

// Lets a click beside the box toggle it too, but only while the box is enabled.
void findTav::on_newDevTable_cellClicked(int row, int column)
{
    if (column != colConnect || row < 1)
        return;
    QCheckBox *box = rowBox(row);
    if (box && box->isEnabled())
        box->toggle();
}

// ---- connecting ----

bool findTav::mainListHolds(const optionsTAV8 *o) const
{
    // An instrument with no number or an unlisted type cannot be matched, so it counts as not
    // held.
    if (o->devNumber == 0 || !optionsTAV8::getTypeList(true).contains(o->devType))
        return false;
    const QList<int> keys = mainList->keys();
    for (int key : keys) {
        const tavList::_tav *e = mainList->getTavByIndex(key);
        if (e && e->options->devType == o->devType && e->options->devNumber == o->devNumber)
            return true;
    }
    return false;
}

// Whether connecting the row takes its number from the number cell.
bool findTav::numberCellRead(int row, const tavList::_tav *t) const
{
    const optionsTAV8 *o = t->options;
    // These cases must agree with connectRow, or a number could be used there without having been
    // checked. A rev.4 instrument takes the cell only while it has no number of its own; the
    // others take it once a type is chosen.
    if (tav::isRev4Type(o->devType))
        return o->devNumber == 0;
    const QComboBox *combo = rowCombo(row);
    return combo && combo->currentData().toUInt() != 0;
}

// Every typed number is checked before anything is connected, so that a refused entry leaves
// the search as it was and the user can correct it.
bool findTav::checkTypedNumbers()
{
    for (int row = 1; row <= rowKeys.size(); ++row) {
        const tavList::_tav *t = rowEntry(row);
        const QCheckBox *box = rowBox(row);
        const QTableWidgetItem *cell = rowNumber(row);
        if (!t || !box || !cell || !box->isChecked() || mainListHolds(t->options) ||
            !numberCellRead(row, t))
            continue;
        ushort number = 0;
        bool refused = false;
        typedNumber(cell->text(), &number, &refused);
        // An empty cell is not refused; a row whose number stays 0 is simply not connected.
        if (!refused)
            continue;
        auto *message = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                        tr("Номер прибора на порту %1 указан неверно: \"%2\".\n"
                                           "Номер прибора - целое число от 1 до 65535.")
                                            .arg(link()->getPortName(t->devIndex), cell->text()),
                                        QMessageBox::Ok, this);
        // open() returns at once, so the message has to delete itself when it is closed.
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->open();
        return false;
    }
    return true;
}

void findTav::on_connectBtn_clicked()
{
    if (scanList->count() == 0) {
        accept();
        return;
    }
    if (!checkTypedNumbers())
        return;
    // connectRow can let the dialog finish through handOver, after which rowKeys is empty and the
    // entries are gone.
    const quint64 run = runId;
    for (int row = 1; row <= rowKeys.size(); ++row) {
        tavList::_tav *t = rowEntry(row);
        if (t)
            connectRow(row, t);
        if (run != runId)
            return; // the dialog finished meanwhile
    }
    // Rows that were not connected are still in the scan list and are released by cleanUp.
    accept();
}

void findTav::connectRow(int row, tavList::_tav *t)
{
    optionsTAV8 *o = t->options;
    const QCheckBox *box = rowBox(row);
    const QTableWidgetItem *cell = rowNumber(row);
    if (mainListHolds(o) || !box || !box->isChecked() || !cell)
        return;

    TAVSerialPort *port = link();
    ushort number = 0;
    bool refused = false;
    // The type of a rev.4 instrument is not taken from the combo box; only a missing number is set
    // and written to the device. setDevNumber comes first because the data to send is built from
    // the options.
    if (tav::isRev4Type(o->devType)) {
        if (o->devNumber == 0 && typedNumber(cell->text(), &number, &refused)) {
            o->setDevNumber(number);
            const block sn(o->getSNData());
            port->sendDevData(t->devIndex, sn.get(), optionsTAV8::txSN, false, tavQueryNormal);
        }
    } else {
        const QComboBox *combo = rowCombo(row);
        o->setDevType(combo ? combo->currentData().toUInt() : 0);
        if (typedNumber(cell->text(), &number, &refused))
            o->setDevNumber(number);
        // Only an instrument that identified itself gets its identity written back, and only when
        // both type and number are known.
        if (o->identified && o->devType != 0 && o->devNumber != 0) {
            const block ident(o->getIdentData());
            port->sendDevData(t->devIndex, ident.get(), optionsTAV8::txIdent, false,
                              tavQueryNormal);
        }
    }
    // A half-known instrument stays in the scan list, and its device is closed at the finish.
    if (o->devType == 0 || o->devNumber == 0)
        return;
    // The database row is settled before the entry changes hands, so the main list receives it
    // with its id.
    if (t->dbId < 1)
        t->dbId = findOrAddDevice(database(), o);
    handOver(t);
}

// Rejecting also emits finished, so cancelling goes through the same cleanUp as accepting.
void findTav::on_cancelBtn_clicked()
{
    reject();
}

// The type and number of the last find still apply to the repeated scan.
void findTav::on_scanBtn_clicked()
{
    runScan();
}

void findTav::on_skipNoneCB_toggled(bool checked)
{
    if (tavSql *sql = database())
        sql->setAppProperty(QString::fromLatin1(tavKeys::kFindSkipUnknown), checked);
}

// ---- finish ----

void findTav::cleanUp()
{
    // Removals wait in nested event loops, so a second finish can arrive here while the first is
    // still at work.
    if (inCleanUp)
        return;
    inCleanUp = true;
    // Makes the calls that were interrupted by this finish return without touching entries.
    ++runId;
    searching = false;
    disconnectLink();
    findNumber = 0;

    const QList<int> keys = scanList->keys();
    for (int key : keys) {
        tavList::_tav *t = scanList->getTavByIndex(key);
        if (!t)
            continue;
        // Happens when the dialog finishes inside addTav, before handOver could detach the entry:
        // both lists hold it, and removing it here would destroy the main list's instrument.
        if (mainList->getTavByIndex(t->tavIndex) == t) {
            scanList->detachByIndex(key); // the main list's now
        } else {
            if (mainList->isDevIndex(t->devIndex))
                t->devIndex = -1; // a listed instrument uses this device: keep it open
            const int dev = t->devIndex;
            removingDevs.insert(dev);
            scanList->rmByIndex(key);
            removingDevs.remove(dev);
        }
    }
    // Closes the devices that never got an entry, such as ports that have not answered.
    releaseUnusedDevices(false);
    searchDevs.clear();
    pendingDevs.clear();
    shownDevs.clear();
    rowKeys.clear();
    // Cleared before the deferred search starts, otherwise find would only defer itself again.
    inCleanUp = false;

    if (findAfterCleanUp) {
        // Reset before the call, so that a finish during the new search does not start it once
        // more.
        findAfterCleanUp = false;
        find(deferredFind.autoConnect, deferredFind.type, deferredFind.number);
    }
}
