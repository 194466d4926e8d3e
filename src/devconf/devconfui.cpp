/*
 * Edits the in-memory options image of one bound instrument. show() binds an entry and fills the
 * fields, the field slots write picked values back into the image, and the apply buttons raise the
 * image's apply signals; reads are queued on the port or asked of the list. Slots first call
 * image(), which gives null once the entry has left the list, and they call it again after a modal
 * box. Channel rows and the snapshot box are delegated to helpers that show() and unbind() keep on
 * the same entry. Tables are parsed completely before the image changes.
 */
#include "devconfui.h"
#include "tavpropkeys.h"
#include "ui_devconfui.h"

#include "devconfchannels.h"
#include "devconfsnapshots.h"
#include "featconfui.h"

#include "bfloat.h"
#include "cp1251.h"
#include "qwttav.h"
#include "tavblocks.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVariant>

#include <array>
#include <cmath>

namespace {

const char kUstSuffix[] = "ust";
const char kUstExtension[] = ".ust";
const char kNumberSeparator[] = " № ";

// Marks an item that only shows a value the image holds outside the combo's own list.
constexpr int kOutOfListRole = Qt::UserRole + 1;

// Items of the cold-junction combo: "Нет", "Да" (its text follows the type), "Все".
constexpr int kCompensAllItem = 2;
// The tab of the zero offsets, shown for the newer revision and in the service mode.
constexpr int kShiftTab = 3;

// Indexes into compensTexts, so the order here must match the order in which the constructor fills
// that list.
enum compensText { txtNo, txtYes, txtCh7, txtCh8, txtCh15, txtCh16, txtAll };

constexpr int kRefRows = 4; // R1 to R4; the row after them is Uref
constexpr int kUrefRow = 4;
constexpr int kUrefDecimals = 3;
constexpr int kT0Decimals = 2;
constexpr int kGeneralDigits = 6;
constexpr int kShiftDecimals = 6;
constexpr int kUShiftBaseDecimals = 5;
constexpr int kUShiftDecimals = 7;
// With the 16 channel offsets and the 4 resistor offsets these make up the 37 texts that
// shiftTexts() collects.
constexpr int kUShiftCount = 17;
constexpr int kShiftTexts = 37;
constexpr int kUChannels = 8; // "> U <" works on the 8-channel rev.4 model only

// Position k (1 to 17) of each cell of the table of offsets by current and range; 0 is a dead cell.
constexpr int kUShiftCells[3][9] = {
    {1, 4, 0, 0, 0, 11, 0, 0, 0}, {2, 5, 6, 8, 0, 12, 13, 15, 0}, {3, 0, 7, 9, 10, 0, 14, 16, 17}};

// Decimals of the value column per resistor, by type.
std::array<int, kRefRows> refDecimals(uint type)
{
    switch (type) {
    case tav::kTypeK2:
    case tav::kTypeK4:
        return {4, 3, 4, 4};
    case tav::kTypeK6:
    case tav::kTypeK6D:
    case tav::kTypeK6D2:
    case tav::kTypeK6DRev4:
    case tav::kTypeK6D2Rev4:
        return {4, 4, 3, 4};
    case tav::kTypeK9:
    case tav::kTypeK9Rev4:
        return {6, 5, 4, 5};
    default:
        return {4, 4, 4, 4};
    }
}

// Rows from this count on are shown as disabled dashes by fillRefTable(). Types other than the two
// named here use all four.
int liveRefRows(uint type)
{
    if (type == tav::kTypeK2)
        return 1;
    if (type == tav::kTypeK4)
        return 2;
    return kRefRows;
}

QString fixedText(float value, int decimals)
{
    return QString::number(double(value), 'f', decimals);
}

QString generalText(float value)
{
    return QString::number(double(value), 'g', kGeneralDigits);
}

// Reuses the cell's item when there is one and creates it otherwise. Only the enabled bit is
// changed, so an item keeps its other flags, such as being editable.
void setCell(QTableWidget *table, int row, int col, const QString &text, bool enabled = true)
{
    QTableWidgetItem *item = table->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, col, item);
    }
    item->setText(text);
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                           : item->flags() & ~Qt::ItemIsEnabled);
}

QString cellText(const QTableWidget *table, int row, int col)
{
    const QTableWidgetItem *item = table->item(row, col);
    return item ? item->text() : QString();
}

// A cell without an item counts as disabled.
bool cellEnabled(const QTableWidget *table, int row, int col)
{
    const QTableWidgetItem *item = table->item(row, col);
    return item && (item->flags() & Qt::ItemIsEnabled);
}

// A typed number: "" and "-" are 0; a text that is not a finite number is refused.
bool parseValue(const QString &text, float *value)
{
    bool ok = false;
    const float v = bFloat::str2Float(text, &ok);
    // The caller's variable is left untouched on failure, so a refused text cannot half-change a
    // value.
    if (!ok)
        return false;
    *value = v;
    return true;
}

bool isSixteenChannelType(uint type)
{
    return type == tav::kTypeK6D2 || type == tav::kTypeK6D2Rev4;
}

void setItemEnabled(QComboBox *combo, int index, bool enabled)
{
    // Single items can be disabled only through the standard item model; with another model, or an
    // index it does not have, nothing happens.
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    if (model && model->item(index))
        model->item(index)->setEnabled(enabled);
}

// Gives every cell an empty item, replacing and deleting any item it had. The row and column
// counts must be set before this call.
void fillEmptyItems(QTableWidget *table)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c)
            table->setItem(r, c, new QTableWidgetItem(QString()));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void setHeaders(QTableWidget *table, const QStringList &columns, const QStringList &rows = {})
{
    table->setColumnCount(columns.size());
    table->setHorizontalHeaderLabels(columns);
    // With no row labels given, the table keeps the row count it already has.
    if (!rows.isEmpty()) {
        table->setRowCount(rows.size());
        table->setVerticalHeaderLabels(rows);
    }
    fillEmptyItems(table);
}

// A file name built from the instrument's name must stay a plain name in the chosen directory.
QString plainFileName(QString name)
{
    // Path separators and control characters become underscores: "a/b" turns into "a_b", so the
    // name cannot point into another directory.
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // No run of two dots survives: "a...b" becomes "a_.b".
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("_"));
    return name;
}

} // namespace

devConfUI::devConfUI(QWidget *parent, tavList *list, QwtTAV *plot)
    : QDialog(parent), ui(new Ui_devConfUI), list(list), qwt(plot)
{
    // Must be set before buildCombos(), which fills both type combos from it.
    typeList = optionsTAV8::getTypeList(true);
    ui->setupUi(this);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(kDialogWidth, kDialogHeight);
    // The dialog filters its own events, which lets eventFilter() see Escape and Enter before
    // QDialog acts on them.
    installEventFilter(this);
    ui->dbStatusLabel->hide();
    // The tables take the width the device group leaves, so that their numbers fit.
    ui->horizontalLayout_5->setStretch(1, 1);

    buildFileDialog();
    // Filled in the order of the compensText enum and before buildCombos(), which takes three of
    // these texts.
    compensTexts = QStringList{tr("Нет"),      tr("Да"),       tr("Канал 7"), tr("Канал 8"),
                               tr("Канал 15"), tr("Канал 16"), tr("Все")};
    onOffTexts = QStringList{tr("Выкл."), tr("Вкл.")};
    buildCombos();
    // The editor has to exist before buildChannelMenus(), which hands it to the channel helper.
    buildFeatureEditor();
    buildChannelMenus();
    // finished() follows both accepting and rejecting, so either way of closing ends in unbind().
    connect(this, &QDialog::finished, this, &devConfUI::unbind);
    ui->pgBar->hide();
    buildTables();
}

devConfUI::~devConfUI()
{
    // The file dialog is also a child of this dialog; deleting it here takes it off the child
    // list, so it is not deleted a second time.
    delete fileDialog;
    delete ui;
}

void devConfUI::buildFileDialog()
{
    fileDialog = new QFileDialog(this, tr("Загрузка градуировки из файла"), QString(),
                                 QStringLiteral("UST (*.ust *.UST);; All (*.*)"));
    // Qt's own dialog is used on each platform.
    fileDialog->setOption(QFileDialog::DontUseNativeDialog);
    fileDialog->setDefaultSuffix(QLatin1String(kUstSuffix));
    fileDialog->setDirectory(QDir::homePath());
    // Without a database the dialog starts in the home directory and the chosen directory is not
    // remembered.
    if (!list || !list->getSql())
        return;
    tavSql *sql = list->getSql();
    const QVariant stored = sql->getAppProperty(QLatin1String(tavKeys::kUstDir));
    if (stored.isValid())
        fileDialog->setDirectory(stored.toString());
    // The directory of each chosen file is stored as an application property and used the next
    // time the dialog is built.
    connect(fileDialog, &QFileDialog::fileSelected, this, [this, sql](const QString &file) {
        const QString dir = QFileInfo(file).absolutePath();
        sql->setAppProperty(QLatin1String(tavKeys::kUstDir), dir);
        fileDialog->setDirectory(dir);
    });
}

void devConfUI::buildCombos()
{
    // The type code travels as item data, and lookups go by that data, so the order of the items
    // carries no meaning.
    for (auto it = typeList.cbegin(); it != typeList.cend(); ++it) {
        ui->devTypeCB->addItem(it.value(), QVariant(it.key()));
        ui->dbTypeCB->addItem(it.value(), QVariant(it.key()));
    }
    // The item data are the codes the image holds, not the shown numbers: picking "0.01" passes
    // 0x10 to the image.
    ui->devMeasRoundCB->addItem(QStringLiteral("0.1"), 0x00);
    ui->devMeasRoundCB->addItem(QStringLiteral("0.01"), 0x10);
    ui->devMeasRoundCB->addItem(QStringLiteral("0.001"), 0x20);
    // The shown number is one more than the stored code: code 0 reads "1" and code 8 reads "9".
    // refreshDeviceFields() passes the same offset of 1 for values outside this range.
    for (int code = 0; code <= 8; ++code)
        ui->devMeasTimeCB->addItem(QString::number(code + 1), code);
    ui->devMeasModeCB->addItem(QIcon(QStringLiteral(":/resource/images/single_ch.png")), QString(),
                               0);
    ui->devMeasModeCB->addItem(QIcon(QStringLiteral(":/resource/images/singleShow_ch.png")),
                               QString(), 1);
    ui->devMeasModeCB->addItem(QIcon(QStringLiteral(":/resource/images/cyclic_ch.png")), QString(),
                               2);
    // The text of the second item is only a start value; refreshCompensTexts() replaces it with
    // the channel that fits the type.
    ui->devCompensTPCB->addItem(compensTexts.at(txtNo), 0);
    ui->devCompensTPCB->addItem(compensTexts.at(txtYes), 1);
    ui->devCompensTPCB->addItem(compensTexts.at(txtAll), 2);
    ui->devChReversCB->addItem(tr("Нет"), 0x00);
    ui->devChReversCB->addItem(tr("Да"), 0x10);
    ui->devZakorotkaCB->addItem(tr("Да"), optionsTAV8::zakorotkaOn);
    ui->devZakorotkaCB->addItem(tr("Нет"), optionsTAV8::zakorotkaOff);
}

void devConfUI::buildFeatureEditor()
{
    editor = new featconfui(this, list ? list->getSql() : nullptr);
}

void devConfUI::buildChannelMenus()
{
    // The helper is created even without a list, because show(), unbind() and the slots use it;
    // snapshots stays null in that case, and its users test for that.
    channels = new devConfChannels(this, ui->chTable, ui->featTable, editor);
    // Every refill of the rows ends in the snapshot look-up, once for a change of all channels.
    connect(channels, &devConfChannels::rowsRefreshed, this, &devConfUI::findSnapShot);
    if (!list)
        return;
    // The braces fill the widgets struct by position, so this order must follow its members:
    // status, save, add, remove, removeDevice, info, search, find.
    snapshots = new devConfSnapshots(this, list,
                                     {ui->dbStatusLabel, ui->saveDBBtn, ui->addDBBtn, ui->rmDBBtn,
                                      ui->rmDevBtn, ui->infoText, ui->dbSearchEdit, ui->dbFindCB});
    // Once the instrument's row is deleted, the whole device page is refreshed, which also
    // disables the delete button through dbId.
    connect(snapshots, &devConfSnapshots::deviceRemoved, this, &devConfUI::onDevChange);
}

void devConfUI::buildTables()
{
    ui->featTable->horizontalHeader()->show();
    setHeaders(ui->refTable, {tr("Значение"), QStringLiteral("a"), QStringLiteral("b")},
               {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3"),
                QStringLiteral("R4"), QStringLiteral("Uref")});
    setHeaders(ui->rShiftTable, {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3"),
                                 QStringLiteral("R4")});
    QStringList lower;
    QStringList upper;
    // The two tables carry channels 1 to 8 and 9 to 16, so column c of the second one is channel
    // offset c + 8.
    for (int ch = 1; ch <= 8; ++ch) {
        lower << QString::number(ch);
        upper << QString::number(ch + 8);
    }
    setHeaders(ui->ch8ShiftTable, lower);
    setHeaders(ui->ch16ShiftTable, upper);
    // Three rows by nine columns, the same shape as kUShiftCells, which maps each cell to its
    // offset.
    setHeaders(ui->uShiftTable,
               {QStringLiteral("mV/0"), QStringLiteral("100"), QStringLiteral("300"),
                QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("-100"),
                QStringLiteral("-300"), QStringLiteral("-600"), QStringLiteral("-1200")},
               {QStringLiteral("156"), QStringLiteral("625"), QStringLiteral("1250")});
}

// ---- binding ----

optionsTAV8 *devConfUI::image() const
{
    // The remembered pointer is only compared with what the list holds at the index now, and is
    // followed only when they agree. An entry that was removed, or moved to another index,
    // therefore gives null instead of a stale pointer.
    if (!list || !tav || list->getTavByIndex(tavIndex) != tav)
        return nullptr;
    return tav->options;
}

// Change notices carry an entry index; this drops those about other instruments and those that
// come while nothing is bound.
bool devConfUI::isBound(int index) const
{
    return index == tavIndex && image() != nullptr;
}

// Binds the dialog to an entry and opens it. An index without an entry changes nothing, so an
// earlier binding stays. The helpers receive the new image before the refresh calls, because these
// already work through them.
void devConfUI::show(int index)
{
    if (!list)
        return;
    tavList::_tav *t = list->getTavByIndex(index);
    if (!t)
        return;
    tav = t;
    tavIndex = index;
    channels->setImage(t->options);
    if (snapshots)
        snapshots->bind(index);
    // Marks left from an earlier instrument would otherwise make Apply ask for an identity nobody
    // typed here.
    escHeld = false;
    identEdited = false;
    numberEdited = false;

    ui->tabWidget->setCurrentIndex(0);
    ui->pgBar->hide();
    // open() returns at once, so the filling below runs while the dialog is already visible.
    open();

    onDevChange(index);
    onRefChange(index);
    // Opening shows the offsets without counting as a change of them: a subtraction made
    // before stays the one allowed until the next write or read.
    if (t->options->getDevRev() != 0) {
        // The first time an image is shown its reading counts are taken as the base for "> U <";
        // later openings keep the state that is there.
        if (!shiftStates.contains(t->options))
            markShiftChanged(t->options);
        fillShiftTables(t->options);
    }
    // The unique connection keeps a second show() without a close in between from delivering each
    // progress step twice.
    if (TAVSerialPort *port = list->getPort())
        connect(port, QOverload<int, int, int, uchar>::of(&TAVSerialPort::setProgress), this,
                &devConfUI::showProgress, Qt::UniqueConnection);
    // Both controls belong to the service mode, which does not carry over to the next opening.
    ui->uShiftGBox->hide();
    ui->chUPB->hide();
}

void devConfUI::showProgress(int devIndex, int progress, int maxProgress, uchar)
{
    // The port reports progress by device index for whichever instrument it is serving, so other
    // instruments are skipped.
    if (!image() || devIndex != tav->devIndex)
        return;
    ui->pgBar->show();
    // A report of 0 of 0 ends the transfer and hides the bar. It must be caught before setRange(),
    // where a range of 0 to 0 would show a busy indicator.
    if (progress == 0 && maxProgress == 0) {
        ui->pgBar->hide();
        return;
    }
    ui->pgBar->setRange(0, maxProgress);
    ui->pgBar->setValue(progress);
}

// Runs on closing. With tav cleared, image() gives null, so late signals and slots do nothing,
// although tavIndex keeps its old value.
void devConfUI::unbind()
{
    ui->refGBox->setChecked(false);
    ui->refShiftGBox->setChecked(false);
    // Drops every connection from the port to this dialog, and show() makes the progress one
    // again.
    if (list && list->getPort())
        disconnect(list->getPort(), nullptr, this, nullptr);
    tav = nullptr;
    channels->setImage(nullptr);
    if (snapshots)
        snapshots->bind(-1);
    escHeld = false;
}

// ---- refresh ----

void devConfUI::onDevChange(int index)
{
    if (!isBound(index))
        return;
    optionsTAV8 *o = tav->options;
    setWindowTitle(tr("Настройки прибора ") + o->getDevTypeStr(true) +
                   QString::fromUtf8(kNumberSeparator) + o->getDevNumberStr());
    refreshDeviceFields(o);
    // The menus are rebuilt for the possibly new type before the rows are refreshed from them.
    fillFeatureTable();
    rebuildChannelMenus();
    onChChange(index);
    findSnapShot();
}

void devConfUI::refreshDeviceFields(optionsTAV8 *o)
{
    // Putting the fields on the image's values must not write anything back into it.
    const QSignalBlocker blockType(ui->devTypeCB);
    const QSignalBlocker blockRound(ui->devMeasRoundCB);
    const QSignalBlocker blockTime(ui->devMeasTimeCB);
    const QSignalBlocker blockMode(ui->devMeasModeCB);
    const QSignalBlocker blockCompens(ui->devCompensTPCB);
    const QSignalBlocker blockRevers(ui->devChReversCB);
    const QSignalBlocker blockZakorotka(ui->devZakorotkaCB);

    const uint type = o->devType;
    // A revision other than 0 turns on the name field and the offsets tab.
    const bool rev4 = o->getDevRev() != 0;
    ui->refGBox->setEnabled(type != tav::kTypeNone);
    ui->refShiftGBox->setEnabled(type != tav::kTypeNone);
    ui->dbTypeCB->setEnabled(type == tav::kTypeNone);
    showValue(ui->dbTypeCB, type);

    ui->devNameEdit->setText(o->getDevName(true));
    ui->devNameEdit->setEnabled(rev4);
    ui->tabWidget->setTabVisible(kShiftTab, rev4);
    ui->ch16ShiftTable->setVisible(type == tav::kTypeK6D2Rev4);
    ui->devPortEdit->setText(list->getPort() ? list->getPort()->getPortName(tav->devIndex)
                                             : QString());
    ui->devNumEdit->setText(o->getDevNumberStr());
    ui->devNumEdit->setReadOnly(true);

    showValue(ui->devTypeCB, type);
    // The type can be picked only while the instrument is neither identified nor known to the
    // database; the service mode lifts this.
    ui->devTypeCB->setEnabled(!o->identified && tav->dbId < 1);
    showValue(ui->devMeasRoundCB, o->devMeasRound);
    showValue(ui->devZakorotkaCB, o->devZakorotka);
    showValue(ui->devMeasTimeCB, o->measTime, 1);
    showValue(ui->devMeasModeCB, o->devMeasMode);
    showValue(ui->devCompensTPCB, o->devCompensTP);
    showValue(ui->devChReversCB, o->devChRevers);

    // Relies on the numeric order of the type codes: those above the limit have the short circuit
    // setting. Lower ones other than "none" lose that field and the "all" item, and with no type
    // there is nothing to read from.
    if (type > tav::kTypeLastWithoutShortCircuit) {
        ui->devGetConfBtn->setEnabled(true);
        ui->devCompensTPCB->setEnabled(true);
        ui->devZakorotkaCB->setEnabled(true);
        setItemEnabled(ui->devCompensTPCB, kCompensAllItem, true);
    } else if (type != tav::kTypeNone) {
        ui->devGetConfBtn->setEnabled(true);
        ui->devZakorotkaCB->setEnabled(false);
        setItemEnabled(ui->devCompensTPCB, kCompensAllItem, false);
    } else {
        ui->devGetConfBtn->setEnabled(false);
    }
    ui->rmDevBtn->setEnabled(tav->dbId >= 1);
    refreshCompensTexts(o);
}

void devConfUI::refreshCompensTexts(const optionsTAV8 *o)
{
    const uint type = o->devType;
    // When the short circuit is on, the named channel is one lower: 15 instead of 16 on the
    // sixteen-channel types, 7 instead of 8 on the other types that have the setting. Types
    // without it show channel 7.
    const bool shorted = o->devZakorotka == optionsTAV8::zakorotkaOn;
    int text = txtCh7;
    if (type > tav::kTypeLastWithoutShortCircuit) {
        if (isSixteenChannelType(type))
            text = shorted ? txtCh15 : txtCh16;
        else
            text = shorted ? txtCh7 : txtCh8;
    }
    ui->devCompensTPCB->setItemText(1, compensTexts.at(text));
}

// Selects the item whose data equals the value. A value the combo does not offer is shown through
// a temporary item, so the field neither hides it nor shows a neighbour in its place.
void devConfUI::showValue(QComboBox *combo, uint value, int shownOffset)
{
    // Temporary items of earlier calls go first. The loop runs backwards because a removal shifts
    // the items after it.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemData(i, kOutOfListRole).toBool())
            combo->removeItem(i);
    }
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toUInt() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // A measuring time code of 12 with offset 1 reads "13 (?)", while the item data stays 12.
    // Adding in 64 bits keeps the largest unsigned value from wrapping.
    combo->addItem(QStringLiteral("%1 (?)").arg(qint64(value) + shownOffset), QVariant(value));
    combo->setItemData(combo->count() - 1, true, kOutOfListRole);
    combo->setCurrentIndex(combo->count() - 1);
}

bool devConfUI::pickedValue(const QComboBox *combo, int index, uint *value)
{
    // Qt reports index -1 when a combo has no current item; the caller's value is then left alone.
    if (index < 0 || index >= combo->count())
        return false;
    *value = combo->itemData(index).toUInt();
    return true;
}

void devConfUI::onRefChange(int index)
{
    if (!isBound(index))
        return;
    // The snapshot look-up follows because the reference data is part of what it compares.
    fillRefTable(tav->options);
    findSnapShot();
}

void devConfUI::fillRefTable(const optionsTAV8 *o)
{
    const int live = liveRefRows(o->devType);
    const std::array<int, kRefRows> decimals = refDecimals(o->devType);
    for (int r = 0; r < kRefRows; ++r) {
        // Value, a and b go to columns 0 to 2, the same layout setRef() reads back.
        const optionsTAV8::_refValue &ref = o->refR.at(size_t(r));
        if (r < live) {
            setCell(ui->refTable, r, 0, fixedText(ref.value.value, decimals.at(size_t(r))));
            setCell(ui->refTable, r, 1, generalText(ref.a.value));
            setCell(ui->refTable, r, 2, generalText(ref.b.value));
        } else {
            for (int c = 0; c < 3; ++c)
                setCell(ui->refTable, r, c, QStringLiteral("-"), false);
        }
    }
    setCell(ui->refTable, kUrefRow, 0, fixedText(o->refU.value.value, kUrefDecimals));
    setCell(ui->refTable, kUrefRow, 1, generalText(o->refU.a.value));
    setCell(ui->refTable, kUrefRow, 2, generalText(o->refU.b.value));
    ui->t0Edit->setText(fixedText(o->t0.value, kT0Decimals));
}

void devConfUI::onRefShiftChange(int index)
{
    if (!isBound(index) || tav->options->getDevRev() == 0)
        return;
    // The offsets the instrument holds changed (read, or a configuration put into the image):
    // "> U <" may subtract once more, from readings that arrive from now on.
    markShiftChanged(tav->options);
    fillShiftTables(tav->options);
}

void devConfUI::markShiftChanged(const optionsTAV8 *o)
{
    // Takes the present reading count of each channel as the base: on_chUPB_clicked() accepts a
    // channel only when its count differs from it. The plot index comes from the bound entry, so
    // the image passed in must be the bound one. Without a plot the counts are 0.
    shiftState &s = shiftStates[o];
    s.subtracted = false;
    s.counts.clear();
    const int q = tav->qwtIndex;
    for (int c = 0; c < kUChannels; ++c)
        s.counts << (qwt && q >= 0 ? qwt->getChMeasCount(q, uchar(c), false) : 0);
}

void devConfUI::fillShiftTables(const optionsTAV8 *o)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 9; ++c) {
            // Cell numbers start at 1 and the array at 0: row 1, column 2 holds 6 and so shows
            // uShift[5].
            const int k = kUShiftCells[r][c];
            if (k == 0) {
                QTableWidgetItem *item = ui->uShiftTable->item(r, c);
                // Dead cells must end up disabled, since shiftTexts() tells them from live ones by
                // that flag alone.
                if (item)
                    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
                continue;
            }
            setCell(ui->uShiftTable, r, c,
                    fixedText(o->uShift.at(size_t(k - 1)).value,
                              c == 0 ? kUShiftBaseDecimals : kUShiftDecimals));
        }
    }
    // Both channel tables are filled for every type, even when the second is hidden, because
    // shiftTexts() reads all 16 back.
    for (int c = 0; c < 8; ++c) {
        setCell(ui->ch8ShiftTable, 0, c, fixedText(o->chShift.at(size_t(c)).value, kShiftDecimals));
        setCell(ui->ch16ShiftTable, 0, c,
                fixedText(o->chShift.at(size_t(c + 8)).value, kShiftDecimals));
    }
    for (int c = 0; c < kRefRows; ++c)
        setCell(ui->rShiftTable, 0, c, fixedText(o->rShift.at(size_t(c)).value, kShiftDecimals));
}

void devConfUI::onChChange(int index, uchar)
{
    onChChange(index);
}

void devConfUI::onChChange(int index)
{
    if (!isBound(index))
        return;
    // The refresh ends in rowsRefreshed(), which brings the snapshot box up to date as well.
    channels->refreshRows();
}

void devConfUI::fillFeatureTable()
{
    // The characteristic table and the channel menus' lists are rebuilt together.
}

void devConfUI::rebuildChannelMenus()
{
    channels->rebuild();
}

void devConfUI::findSnapShot()
{
    // The helper keeps its own index, so this test on tav stops look-ups while the dialog is
    // unbound.
    if (snapshots && tav)
        snapshots->findSnapShot();
}

// Moves the reference table and T0 from the fields into the image; nothing is sent here. Returns
// false after a warning when a text is not a number, and the image then keeps all its old values.
bool devConfUI::setRef()
{
    optionsTAV8 *o = image();
    if (!o)
        return false;
    // Every text is parsed before the image is touched: all of them, or nothing.
    std::array<float, 3 * kRefRows> staged{};
    std::array<float, 3> uref{};
    float t0 = 0;
    bool ok = parseValue(ui->t0Edit->text(), &t0);
    // The staged values start at zero and rows past this count are skipped, so the dashes shown in
    // them are never parsed.
    const int resistors = o->getDevResistCount();
    for (int r = 0; ok && r < kRefRows; ++r) {
        if (r >= resistors)
            continue; // a resistor the type lacks is stored as zeros
        for (int c = 0; ok && c < 3; ++c)
            ok = parseValue(cellText(ui->refTable, r, c), &staged.at(size_t(3 * r + c)));
    }
    for (int c = 0; ok && c < 3; ++c)
        ok = parseValue(cellText(ui->refTable, kUrefRow, c), &uref.at(size_t(c)));
    if (ok) {
        for (int r = 0; r < kRefRows; ++r) {
            o->refR.at(size_t(r)).value.value = staged.at(size_t(3 * r));
            o->refR.at(size_t(r)).a.value = staged.at(size_t(3 * r + 1));
            o->refR.at(size_t(r)).b.value = staged.at(size_t(3 * r + 2));
        }
        o->refU.value.value = uref.at(0);
        o->refU.a.value = uref.at(1);
        o->refU.b.value = uref.at(2);
        o->t0.value = t0;
    }
    // Raised on failure too, when the image still holds the old values, and before the warning box
    // appears.
    emit o->onRefChange();
    if (!ok)
        showRefWarning();
    return ok;
}

void devConfUI::showRefWarning()
{
    QMessageBox::warning(this, tr("Ошибка ввода опор"),
                         tr("Не верные коэффициенты!\nПроверьте введённые значения и повторите "
                            "попытку."),
                         QMessageBox::Ok);
}

// The title of the reference group serves as the question text.
bool devConfUI::confirmRefWrite()
{
    const QMessageBox::StandardButton answer =
        QMessageBox::warning(this, tr("Изменение опор"), ui->refGBox->title(),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    return answer == QMessageBox::Ok;
}

// Queues a read of one block for the bound instrument and returns without waiting for the reply.
void devConfUI::readBlock(uchar address, ushort size)
{
    if (!image() || !list->getPort())
        return;
    // A reply decoded now would overwrite applied values that have not reached the instrument.
    if (list->hasPendingWrites(tavIndex)) {
        QMessageBox::warning(this, windowTitle(),
                             tr("Изменения ещё не записаны в прибор. Считайте блок после записи."));
        return;
    }
    tavSerialPortQueryItem query;
    query.address = address;
    query.size = size;
    query.showPr = true;
    query.qMode = tavQueryNormal;
    list->getPort()->sendDevQuery(tav->devIndex, query);
}

// Collects the texts column by column, which is the order of the numbers in kUShiftCells: column 0
// gives 1, 2, 3, column 1 gives 4 and 5, and the last gives 17. The channel offsets and the
// resistor offsets follow.
bool devConfUI::shiftTexts(QStringList *texts) const
{
    texts->clear();
    for (int c = 0; c < ui->uShiftTable->columnCount(); ++c) {
        for (int r = 0; r < ui->uShiftTable->rowCount(); ++r) {
            if (cellEnabled(ui->uShiftTable, r, c))
                *texts << cellText(ui->uShiftTable, r, c);
        }
    }
    for (int c = 0; c < 8; ++c)
        *texts << cellText(ui->ch8ShiftTable, 0, c);
    for (int c = 0; c < 8; ++c)
        *texts << cellText(ui->ch16ShiftTable, 0, c);
    for (int c = 0; c < kRefRows; ++c)
        *texts << cellText(ui->rShiftTable, 0, c);
    // 17 + 8 + 8 + 4 makes 37. If the dead cells were not yet disabled, all 27 cells would count
    // and the total of 47 would be refused.
    return texts->size() == kShiftTexts;
}

// ---- device fields ----

void devConfUI::setIdentityDeferred(uint type, bool setType, ushort number)
{
    optionsTAV8 *o = tav->options;
    // The image raises the identity write at once for an identified instrument; while it
    // believes it is not identified it only marks the identity pending, which Apply sends.
    const bool identified = o->identified;
    bool changed = false;
    {
        // The setters' own signals are held back while the flag is false, so no listener sees the
        // instrument as unidentified; the signals are raised below, after it is restored.
        const QSignalBlocker quiet(o);
        o->identified = false;
        if (setType && type != o->devType) {
            o->setDevType(type);
            // The setter may not take the type, so the image is asked whether it really changed.
            changed = o->devType == type;
        }
        if (!setType && number != o->devNumber) {
            o->setDevNumber(number);
            changed = true;
        }
        o->identified = identified;
    }
    if (!changed)
        return;
    emit o->onIdentChange();
    emit o->onDevChange();
    // The reference rows and their decimals depend on the type, so a new type also calls for a
    // reference refresh.
    if (setType)
        emit o->onRefChange();
}

void devConfUI::on_devTypeCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint type = 0;
    // Picking the type the image already has is not an edit and must not mark the identity as
    // changed.
    if (!o || !pickedValue(ui->devTypeCB, index, &type) || type == o->devType)
        return;
    if (o->identified) {
        identEdited = true;
        setIdentityDeferred(type, true, 0);
    } else {
        o->setDevType(type);
    }
}

void devConfUI::on_devMeasRoundCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint value = 0;
    if (o && pickedValue(ui->devMeasRoundCB, index, &value))
        o->setDevMeasRound(value);
}

void devConfUI::on_devMeasTimeCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint value = 0;
    // The image takes this value as one byte, so a larger one is refused instead of being cut.
    if (o && pickedValue(ui->devMeasTimeCB, index, &value) && value <= 0xFF)
        o->setDevMeasTime(uchar(value));
}

void devConfUI::on_devMeasModeCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint value = 0;
    if (o && pickedValue(ui->devMeasModeCB, index, &value))
        o->setDevMeasMode(value);
}

void devConfUI::on_devCompensTPCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint value = 0;
    if (o && pickedValue(ui->devCompensTPCB, index, &value))
        o->setDevCompensTP(value);
}

void devConfUI::on_devChReversCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint value = 0;
    if (o && pickedValue(ui->devChReversCB, index, &value))
        o->setDevChRevers(value);
}

void devConfUI::on_devZakorotkaCB_currentIndexChanged(int index)
{
    optionsTAV8 *o = image();
    uint value = 0;
    if (!o || !pickedValue(ui->devZakorotkaCB, index, &value))
        return;
    // Only the two known codes are cast to the enum; a temporary "(?)" item with another value
    // changes nothing.
    if (value == optionsTAV8::zakorotkaOn || value == optionsTAV8::zakorotkaOff)
        o->setDevZakorotka(optionsTAV8::_devZakorotka(value));
}

void devConfUI::on_devNumEdit_editingFinished()
{
    optionsTAV8 *o = image();
    if (!o)
        return;
    const QString text = ui->devNumEdit->text().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    // Text that is not a whole number is ignored without a message; a number out of range gets one
    // below.
    if (!ok)
        return;
    if (number < 1 || number > kMaxSerialNumber) {
        // The field shows the stored number again before the box takes the focus away.
        ui->devNumEdit->setText(o->getDevNumberStr());
        QMessageBox::warning(this, tr("Номер прибора"),
                             tr("Номер прибора указан неверно: \"%1\".\n"
                                "Номер прибора - целое число от 1 до 65535.")
                                 .arg(text),
                             QMessageBox::Ok);
        return;
    }
    // Leaving the field without a new number must not make the identity count as edited.
    if (ushort(number) == o->devNumber)
        return;
    // Apply raises the serial number signal only when this is set.
    numberEdited = true;
    if (o->identified) {
        identEdited = true;
        setIdentityDeferred(0, false, ushort(number));
    } else {
        o->setDevNumber(ushort(number));
    }
}

void devConfUI::on_devNameEdit_editingFinished()
{
    optionsTAV8 *o = image();
    if (!o)
        return;
    QString text = ui->devNameEdit->text().trimmed();
    // The field may be showing the composed "type № number" text; stored as a name, it would no
    // longer follow the type and number.
    if (text == o->getDevTypeStr(true) + QString::fromUtf8(kNumberSeparator) + o->getDevNumberStr())
        return;
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        ui->devNameEdit->setText(o->getDevName(true));
        QMessageBox::warning(this, tr("Имя прибора"),
                             tr("Имя прибора не может содержать перевод строки."), QMessageBox::Ok);
        return;
    }
    // The instrument keeps only as many name bytes as its identity block holds.
    while (cp1251::encode(text).size() > tav::kIdentRev4NameSize)
        text.chop(1);
    // Cutting to the byte limit can leave a space at the end, so the text is trimmed once more
    // before the comparison.
    text = text.trimmed();
    if (text == o->devName) {
        ui->devNameEdit->setText(o->getDevName(true));
        return;
    }
    o->devName = text;
    ui->devNameEdit->setText(text);
    // Marked for every revision, while the change signal is raised only for those with a revision
    // other than 0.
    o->identPending = true;
    if (o->getDevRev() != 0)
        emit o->onIdentChange();
    emit o->onDevChange();
}

// ---- apply and read ----

bool devConfUI::confirmIdentityWrite()
{
    // "No" is the default button, so pressing Enter does not start the write.
    const optionsTAV8 *o = tav->options;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Изменение типа и номера прибора"),
                              tr("В прибор будут записаны тип \"%1\" и номер %2.\n"
                                 "Неверные тип или номер нарушат работу прибора. Записать?")
                                  .arg(o->getDevTypeStr(true), o->getDevNumberStr()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Applies the image in two steps: first a pending identity, then the device settings. Refusing the
// identity holds back the first step only.
void devConfUI::on_pushButton_5_clicked()
{
    optionsTAV8 *o = image();
    if (!o || o->devType == tav::kTypeNone)
        return;
    if (o->identPending) {
        // A type or number typed in the service mode goes to the instrument only when confirmed;
        // refused, it stays pending.
        if (!(identEdited && o->identified) || confirmIdentityWrite()) {
            // The confirmation box runs its own event loop, in which the entry can leave the list,
            // so the image is checked again before it is used.
            if (!image())
                return;
            o->identPending = false;
            // The serial number signal goes out before the identity signal, and only if a number
            // was typed for an identified instrument with a revision other than 0.
            if (numberEdited && o->identified && o->getDevRev() != 0)
                emit o->onSNApply();
            emit o->onIdentApply();
            identEdited = false;
            numberEdited = false;
        }
    }
    // Checked once more because the signals above may have run slots that changed the list.
    if (image())
        emit o->onDevApply();
}

void devConfUI::on_devGetConfBtn_clicked()
{
    if (image())
        list->getOptFromTav(tavIndex);
}

// ---- settings files ----

QString devConfUI::proposedUstName(bool forSave) const
{
    const optionsTAV8 *o = tav->options;
    QString name = o->getDevName(true);
    // Saving adds the number, so that files of instruments sharing a name do not collide; for
    // opening, the plain name is proposed.
    if (forSave && o->getDevRev() != 0)
        name += QStringLiteral("_N") + o->getDevNumberStr();
    return plainFileName(name) + QLatin1String(kUstExtension);
}

QString devConfUI::chooseUstFile(bool forSave)
{
    fileDialog->setAcceptMode(forSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fileDialog->setFileMode(forSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    fileDialog->setWindowTitle(forSave ? tr("Сохранение настроек в файл")
                                       : tr("Загрузка настроек из файла"));
    // The name is kept per entry, so a file chosen once is proposed again for both loading and
    // saving.
    if (tav->ustFile.isEmpty())
        tav->ustFile = proposedUstName(forSave);
    fileDialog->selectFile(tav->ustFile);
    if (fileDialog->exec() != QDialog::Accepted || fileDialog->selectedFiles().isEmpty())
        return QString();
    // The entry may have left the list while the file dialog was open.
    if (!image())
        return QString();
    // With no name typed the dialog reports its directory: nothing was chosen.
    const QString file = fileDialog->selectedFiles().first();
    if (QFileInfo(file).isDir())
        return QString();
    tav->ustFile = file;
    return file;
}

void devConfUI::on_pushButton_3_clicked()
{
    optionsTAV8 *o = image();
    if (!o)
        return;
    const QString file = chooseUstFile(false);
    if (file.isEmpty())
        return;
    // The image is loaded directly; what follows only finds out which message explains a failure.
    if (o->loadFromFile(file))
        return;

    // A file that loads into an image of no type but names another model is not damaged.
    optionsTAV8 probe;
    // The second attempt uses a separate image, so nothing of the other model's file reaches the
    // bound one.
    if (o->devType != tav::kTypeNone && probe.loadFromFile(file) && probe.devType != o->devType) {
        QMessageBox::warning(this, tr("Ошибка чтения файла настроек"),
                             tr("Файл настроек относится к прибору другой модели (%1), а не к %2."
                                "\nНастройки не загружены.")
                                 .arg(probe.getDevTypeStr(true), o->getDevTypeStr(true)),
                             QMessageBox::Ok);
        return;
    }
    QMessageBox::warning(this, tr("Ошибка чтения файла настроек"),
                         tr("Не удалось прочитать настройки из файла!\nВозможно файл повреждён, "
                            "не доступен для чтения или имеет не верный тип."),
                         QMessageBox::Ok);
}

void devConfUI::on_pushButton_4_clicked()
{
    optionsTAV8 *o = image();
    if (!o)
        return;
    const QString file = chooseUstFile(true);
    if (file.isEmpty())
        return;
    const QString portName =
        list->getPort() ? list->getPort()->getPortName(tav->devIndex) : QString();
    // The port name goes into the call as well, and is empty when there is no port.
    if (o->saveToFile(file, portName))
        return;
    QMessageBox::warning(this, tr("Ошибка записи настроек в файл"),
                         tr("Не удалось записать настройки в файл!\nВозможно файл занят другим "
                            "приложением или не доступен для записи."),
                         QMessageBox::Ok);
}

// ---- keys, closing and the service mode ----

bool devConfUI::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Auto-repeat is skipped because a held key sends repeated presses and releases, which
        // would make the flag flicker.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            escHeld = event->type() == QEvent::KeyPress;
        // Neither Escape nor Enter may close the dialog or press a button.
        return true;
    }
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
    case QEvent::Hide:
        // A release of Escape that goes to another window never reaches the dialog.
        escHeld = false;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// A plain release closes the dialog; a release while Escape is held opens the service mode
// instead.
void devConfUI::on_pushButton_6_released()
{
    if (!escHeld) {
        reject();
        return;
    }
    enterServiceMode();
}

void devConfUI::enterServiceMode()
{
    // Lifts the locks for this opening only: the next show() sets the fields again from the image
    // and hides the two extra controls.
    ui->devTypeCB->setEnabled(true);
    ui->devNumEdit->setReadOnly(false);
    ui->tabWidget->setTabVisible(kShiftTab, true);
    ui->uShiftGBox->show();
    ui->chUPB->show();
}

// ---- the channel, characteristic, reference and snapshot slots ----

void devConfUI::on_featTable_cellDoubleClicked(int row, int column)
{
    if (image())
        channels->featDoubleClicked(row, column);
}

void devConfUI::on_pushButton_clicked()
{
    if (!image() || !confirmRefWrite())
        return;
    // Fetched again because the entry may have gone while the confirmation was open.
    optionsTAV8 *o = image();
    if (!o || !setRef())
        return;
    // With no type the values stay in the image and no write is raised.
    if (o->devType != tav::kTypeNone)
        emit o->onRefApply();
}

void devConfUI::on_chTable_cellPressed(int row, int column)
{
    if (image())
        channels->cellPressed(row, column);
}

void devConfUI::on_chTable_cellEntered(int row, int column)
{
    channels->cellEntered(row, column);
}

void devConfUI::on_pushButton_2_clicked()
{
    readBlock(tav::kReadRef, tav::kRefBlockSize);
}

void devConfUI::on_t0Edit_editingFinished()
{
    // Leaving the T0 field takes over the whole reference table into the image too, but writes
    // nothing to the instrument.
    setRef();
}

void devConfUI::on_rmDevBtn_clicked()
{
    if (snapshots && image())
        snapshots->removeDevice();
}

void devConfUI::on_rmDBBtn_clicked()
{
    if (snapshots && image())
        snapshots->removeSnapshot();
}

void devConfUI::on_dbSearchEdit_textChanged(QString arg1)
{
    // Called for each typed change; the helper decides whether the text is long enough to search
    // for, and an empty text restores the normal view.
    if (snapshots && image())
        snapshots->search(arg1);
}

void devConfUI::on_addDBBtn_clicked()
{
    if (snapshots && image())
        snapshots->saveNew();
}

void devConfUI::on_saveDBBtn_clicked()
{
    if (snapshots && image())
        snapshots->saveOver();
}

void devConfUI::on_dbFindCB_currentIndexChanged(int index)
{
    if (snapshots && image())
        snapshots->load(index);
}

// Unlike the index change, this also arrives when the user picks the item that is already current,
// so the same snapshot can be loaded again.
void devConfUI::on_dbFindCB_activated(int index)
{
    if (snapshots && image())
        snapshots->load(index);
}

void devConfUI::on_pushButton_7_clicked()
{
    const optionsTAV8 *o = image();
    // Only images with a revision other than 0 ask for the offsets block.
    if (o && o->getDevRev() != 0)
        readBlock(tav::kReadRefShift, tav::kRefShiftBlockSize);
}

void devConfUI::on_pushButton_8_clicked()
{
    if (!image() || !confirmRefWrite())
        return;
    optionsTAV8 *o = image();
    if (!o)
        return;
    // All 37 texts are parsed first; the image changes only when every one is a number.
    QStringList texts;
    std::array<float, kShiftTexts> v{};
    // A wrong number of texts ends here as well, so the loop never indexes past the list.
    bool ok = shiftTexts(&texts);
    for (int i = 0; ok && i < kShiftTexts; ++i)
        ok = parseValue(texts.at(i), &v.at(size_t(i)));
    if (!ok) {
        showRefWarning();
        return;
    }
    // The array follows the order of shiftTexts(): 0 to 16 are the offsets by current and range,
    // 17 to 32 the channels, 33 to 36 the resistors.
    for (int k = 0; k < kUShiftCount; ++k)
        o->uShift.at(size_t(k)).value = v.at(size_t(k));
    for (int c = 0; c < 16; ++c)
        o->chShift.at(size_t(c)).value = v.at(size_t(kUShiftCount + c));
    for (int r = 0; r < kRefRows; ++r)
        o->rShift.at(size_t(r)).value = v.at(size_t(kUShiftCount + 16 + r));
    if (o->devType == tav::kTypeNone)
        return;
    // New offsets make the old readings useless for "> U <", so the counts are taken anew and one
    // more subtraction is allowed.
    markShiftChanged(o);
    emit o->onRefShiftApply();
}

// Makes the present voltages the new zero by subtracting them from the channel offsets. It changes
// the image and the table only; writing them to the instrument is a separate step.
void devConfUI::on_chUPB_clicked()
{
    optionsTAV8 *o = image();
    if (!o || o->devType != tav::kTypeK9Rev4 || !qwt)
        return;
    const int q = tav->qwtIndex;
    // The plot's channels must line up one to one with the image's eight, or a reading would be
    // taken from the wrong offset.
    if (q < 0 || qwt->getChCount(q) != o->getDevChCount() || o->getDevChCount() != kUChannels)
        return;
    if (!shiftStates.contains(o))
        markShiftChanged(o);
    shiftState &s = shiftStates[o];
    // The readings must be voltages taken since the offsets last changed, and they are
    // subtracted once: a second press would take the same offset away again.
    const QString volt = optionsTAV8::getChMeasTypeName(optionsTAV8::measVolt);
    QStringList refused;
    for (int c = 0; c < kUChannels; ++c) {
        const int count = qwt->getChMeasCount(q, uchar(c), false);
        // A channel is refused when it shows another quantity, has no reading, or has the same
        // count as at the last change: with a base of 40, a count of 40 is refused and 41
        // accepted. Channels are named from 1.
        if (qwt->getChDim(q, uchar(c)) != volt || count == 0 || count == s.counts.value(c))
            refused << QString::number(c + 1);
    }
    // One refused channel stops all eight, so the offsets are never corrected in part.
    if (s.subtracted || !refused.isEmpty()) {
        QMessageBox::warning(
            this, tr("Смещение <0>"),
            s.subtracted ? tr("Показания уже вычтены из смещений.\nЗапишите или считайте "
                              "смещения, прежде чем вычитать снова.")
                         : tr("Нет новых показаний в мВ по каналам: %1.\nСмещения не изменены.")
                               .arg(refused.join(QStringLiteral(", "))),
            QMessageBox::Ok);
        return;
    }
    for (int c = 0; c < kUChannels; ++c) {
        // An offset of 0.5 with a reading of 0.125 becomes 0.375. The difference is taken in
        // double and rounded to float once.
        const double now = double(o->chShift.at(size_t(c)).value) - qwt->getChMeas(q, uchar(c));
        o->chShift.at(size_t(c)).value = float(now);
    }
    // Blocks a second press until markShiftChanged() runs again after a write or a read.
    s.subtracted = true;
    fillShiftTables(o);
}
