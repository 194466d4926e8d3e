/*
 * Builds the popup for the settings common to a whole instrument and for commands on it, such as
 * connecting, reading and removing. open() binds the menu to a list entry, onDevChange() copies
 * the entry's values into the widgets, and edit() writes a user's choice back through the setters.
 * The binding is a raw pointer to the entry, so it is cleared when the menu hides and compared
 * with the list before use. Most commands copy the index, dismiss the menu and look the entry up
 * again, because it may vanish while they run.
 */
#include "confmenu.h"

#include "appresources.h"
#include "optionstav8.h"
#include "qlabelclick.h"
#include "tavblocks.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

namespace {

// Marks the entry that shows a stored value the list does not offer.
constexpr int kRawValueRole = Qt::UserRole + 1;

// Indexes into the text list.
enum { textNo, textYes, textCh7, textCh8, textCh15, textCh16, textAll };

// Entries of the compensation list.
enum { compensEntryNo, compensEntryChannel, compensEntryAll };

// 32768 bytes, which fits an unsigned 16-bit size but not a signed one.
constexpr ushort kRecorderBytes = 0x8000;

// Decides whether the compensation entry names channel 15 or 16 instead of 7 or 8.
bool sixteenChannels(uint type)
{
    return type == tav::kTypeK6D2 || type == tav::kTypeK6D2Rev4;
}

QString devTitle(const optionsTAV8 *o)
{
    return o->getDevTypeStr(true) + QStringLiteral(" № ") + o->getDevNumberStr();
}

} // namespace

// Resources come first, since the builders load icons from them, and texts must be filled before
// buildForm() reads it. The strings stand in the order of the text enum, so a new one has to be
// added at the same place in both.
confMenu::confMenu(QWidget *parent, tavList *list) : QMenu(parent), list(list)
{
    initAppResources();
    texts << tr("Нет") << tr("Да") << tr("Канал 7") << tr("Канал 8") << tr("Канал 15")
          << tr("Канал 16") << tr("Все");

    titleAction = new QWidgetAction(this);
    titleAction->setDefaultWidget(buildTitle());
    addAction(titleAction);
    addSeparator();

    formAction = new QWidgetAction(this);
    formAction->setDefaultWidget(buildForm());
    addAction(formAction);

    addSeparator();
    buttonAction = new QWidgetAction(this);
    buttonAction->setDefaultWidget(buildButtons());
    addAction(buttonAction);

    // Covers each way of closing, including a click outside the menu, so that no handler keeps
    // using the entry afterwards.
    connect(this, &QMenu::aboutToHide, this, &confMenu::unbind);
    // An instrument that leaves the list while its menu is open takes the menu with it.
    connect(list, &tavList::onRmTav, this, [this](int index, int) {
        if (entry && index == tavIndex)
            dismiss();
    });
}

confMenu::~confMenu() = default;

QWidget *confMenu::buildTitle()
{
    auto *w = new QWidget(this);
    auto *layout = new QHBoxLayout(w);
    title = new QLabelClick(w);
    title->setObjectName(QStringLiteral("titleLabel"));
    layout->addWidget(title);
    layout->addStretch();
    closeBtn = new QToolButton(w);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    closeBtn->setIcon(QIcon(QStringLiteral(":/resource/images/close.png")));
    closeBtn->setToolTip(tr("Закрыть"));
    closeBtn->setAutoRaise(true);
    connect(closeBtn, &QToolButton::clicked, this, &confMenu::dismiss);
    layout->addWidget(closeBtn);
    return w;
}

// Makes a list whose items carry the stored value as data, so neither showValue() nor edit()
// depends on positions. The name becomes the object name.
QComboBox *confMenu::addList(const char *name, const QList<QPair<QString, int>> &entries)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    for (const QPair<QString, int> &e : entries)
        box->addItem(e.first, e.second);
    // Connected after the items are in, so filling the list does not call edit(). The list itself
    // is passed along, and edit() picks the setter by comparing it with the members.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, box](int i) { edit(box, i); });
    return box;
}

// Creates one row per setting. The lists start at their first entries, which mean nothing until
// onDevChange() shows the instrument's values.
QWidget *confMenu::buildForm()
{
    auto *w = new QWidget(this);
    auto *form = new QFormLayout(w);

    portEdit = new QLineEdit(w);
    portEdit->setObjectName(QStringLiteral("portEdit"));
    portEdit->setReadOnly(true);

    // The data are the codes handed to the setter, not positions: the third entry, 0.001, stands
    // for 0x20.
    roundCB = addList("roundCB", {{QStringLiteral("0.1"), 0x00},
                                  {QStringLiteral("0.01"), 0x10},
                                  {QStringLiteral("0.001"), 0x20}});
    QList<QPair<QString, int>> times;
    // The stored value is one less than the number shown: 0 appears as 1 and 8 as 9.
    for (int v = 0; v <= 8; ++v)
        times << qMakePair(QString::number(v + 1), v);
    measTimeCB = addList("measTimeCB", times);
    // The modes have no text and are told apart by the icons set below.
    modeCB = addList("modeCB", {{QString(), 0}, {QString(), 1}, {QString(), 2}});
    modeCB->setItemIcon(0, QIcon(QStringLiteral(":/resource/images/single_ch.png")));
    modeCB->setItemIcon(1, QIcon(QStringLiteral(":/resource/images/singleShow_ch.png")));
    modeCB->setItemIcon(2, QIcon(QStringLiteral(":/resource/images/cyclic_ch.png")));
    // The text of the middle entry is only a start value; showTypeRules() replaces it with the
    // name of a channel.
    compensCB = addList("compensCB",
                        {{texts.at(textNo), 0}, {texts.at(textYes), 1}, {texts.at(textAll), 2}});
    reversCB = addList("reversCB", {{texts.at(textNo), 0x00}, {texts.at(textYes), 0x10}});
    zakorotkaCB = addList("zakorotkaCB", {{texts.at(textYes), optionsTAV8::zakorotkaOn},
                                          {texts.at(textNo), optionsTAV8::zakorotkaOff}});

    form->addRow(tr("Порт"), portEdit);
    form->addRow(tr("Округление температуры, °С"), roundCB);
    form->addRow(tr("Время измерений"), measTimeCB);
    form->addRow(tr("Режим"), modeCB);
    form->addRow(tr("Компенсация холодного спая ТП"), compensCB);
    form->addRow(tr("Реверс каналов"), reversCB);
    form->addRow(tr("Закоротка"), zakorotkaCB);
    return w;
}

QToolButton *confMenu::addButton(const char *name, const char *icon, const QString &tip)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon(QLatin1String(icon)));
    b->setToolTip(tip);
    return b;
}

// Creates the command buttons in one row, in three groups.
QWidget *confMenu::buildButtons()
{
    auto *w = new QWidget(this);
    auto *layout = new QHBoxLayout(w);
    rmBtn = addButton("rmBtn", ":/resource/images/rm_dev.png", tr("Удалить прибор"));
    connBtn =
        addButton("connBtn", ":/resource/images/disconnect.png", tr("Отключить/подключить прибор"));
    recBtn = addButton("recBtn", ":/resource/images/play_dev.png", tr("Считать самописец"));
    readBtn =
        addButton("readBtn", ":/resource/images/download.png", tr("Считать настройки из прибора"));
    startBtn = addButton("startBtn", ":/resource/images/play_pause.png", tr("Старт/стоп"));
    // Makes clicked() pass the new state to startStop(). onDevChange() first sets the button from
    // the entry's processed flag, so a click asks for the opposite of the present state.
    startBtn->setCheckable(true);
    setupBtn = addButton("setupBtn", ":/resource/images/settings_32.png", tr("Все настройки"));
    applyBtn = addButton("applyBtn", ":/resource/images/apply_b.png", tr("Применить настройки"));

    connect(rmBtn, &QToolButton::clicked, this, &confMenu::removeDev);
    connect(connBtn, &QToolButton::clicked, this, &confMenu::toggleConnection);
    connect(recBtn, &QToolButton::clicked, this, &confMenu::readRecorder);
    connect(readBtn, &QToolButton::clicked, this, &confMenu::readSettings);
    connect(startBtn, &QToolButton::clicked, this, &confMenu::startStop);
    connect(setupBtn, &QToolButton::clicked, this, &confMenu::showSetup);
    connect(applyBtn, &QToolButton::clicked, this, &confMenu::apply);

    // Counts the buttons placed so far. A stretch follows the second and the fifth, which gives
    // groups of two, three and two.
    int n = 0;
    for (QToolButton *b : {rmBtn, connBtn, recBtn, readBtn, startBtn, setupBtn, applyBtn}) {
        layout->addWidget(b);
        ++n;
        if (n == 2 || n == 5)
            layout->addStretch();
    }
    return w;
}

// Returns false and leaves an earlier binding untouched if the index names no entry.
bool confMenu::open(int index, const QPoint &at)
{
    tavList::_tav *t = list->getTavByIndex(index);
    if (!t)
        return false;
    tavIndex = index;
    pos = at;
    // Must be set before onDevChange(), which does nothing while entry is null.
    entry = t;
    title->setText(devTitle(t->options));
    onDevChange(index);
    popup(pos);
    return true;
}

// Clears the pointer but not tavIndex. The handlers test entry, so a null there is enough to stop
// them.
void confMenu::unbind()
{
    entry = nullptr;
}

// Called first by the commands that close the menu. They copy tavIndex before it, as the menu may
// be opened for another instrument while a command is still running.
void confMenu::dismiss()
{
    hide();
    // Also when the menu was never shown: nothing may act on the entry after a command.
    unbind();
}

// Selects the entry whose data equals the value. For 0x30 in the rounding list there is none, so
// an entry with the number 48 is added at the end; if 0x10 is shown later, entry 1 is selected and
// the added one is removed.
void confMenu::showValue(QComboBox *box, int value)
{
    // Showing never writes: the handlers stay quiet, and a stored value that the list does not
    // offer is shown as an entry of its own instead of leaving the list at no entry (which a
    // handler would read as 0).
    const QSignalBlocker quiet(box);
    // Position of the entry added for an unlisted value, or -1. It is skipped in the search, so it
    // never counts as a regular match.
    int raw = -1;
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i, kRawValueRole).toBool())
            raw = i;
        else if (found < 0 && box->itemData(i).toInt() == value)
            found = i;
    }
    if (found >= 0) {
        // Selected before the removal, so the list never loses its current entry. The added entry
        // is always last, so removing it does not shift the others.
        box->setCurrentIndex(found);
        if (raw >= 0)
            box->removeItem(raw);
        return;
    }
    const QString text = tr("Код %1").arg(value);
    // A list holds at most one added entry; a further unlisted value reuses it with a new text and
    // new data.
    if (raw < 0) {
        box->addItem(text, value);
        raw = box->count() - 1;
        box->setItemData(raw, true, kRawValueRole);
    } else {
        box->setItemText(raw, text);
        box->setItemData(raw, value);
    }
    box->setCurrentIndex(raw);
}

// Adapts the lists to the model. The same menu serves different instruments in turn, so what one
// branch disables the other has to enable again.
void confMenu::showTypeRules(const optionsTAV8 *o)
{
    const uint type = o->devType;
    // QComboBox cannot disable a single entry itself, so this goes through the item of its
    // standard model. If the cast fails, the entry stays selectable.
    auto *model = qobject_cast<QStandardItemModel *>(compensCB->model());
    QStandardItem *all = model ? model->item(compensEntryAll) : nullptr;
    // Not the final state: showConnection(), which onDevChange() calls later, also requires a
    // connection.
    readBtn->setEnabled(type != tav::kTypeNone);
    compensCB->setEnabled(true);
    // An instrument without a type is shown as the older models are: no short circuit.
    if (type <= tav::kTypeLastWithoutShortCircuit) {
        zakorotkaCB->setEnabled(false);
        compensCB->setItemText(compensEntryChannel, texts.at(textCh7));
        if (all)
            all->setEnabled(false);
        return;
    }
    zakorotkaCB->setEnabled(true);
    if (all)
        all->setEnabled(true);
    // The name depends on two things. With the short circuit on, the entry names channel 7, or 15
    // on a sixteen-channel model; with it off, 8 or 16.
    const bool shorted = o->devZakorotka == optionsTAV8::zakorotkaOn;
    const bool sixteen = sixteenChannels(type);
    int name = shorted ? textCh7 : textCh8;
    if (sixteen)
        name = shorted ? textCh15 : textCh16;
    compensCB->setItemText(compensEntryChannel, texts.at(name));
}

// A negative devIndex means that the entry has no open port. Reading the recorder or the settings
// needs both a connection and a known type, while start and stop need only the connection.
void confMenu::showConnection(const tavList::_tav *t)
{
    const bool connected = t->devIndex >= 0;
    const bool typed = t->options->devType != tav::kTypeNone;
    if (connected) {
        connBtn->setIcon(QIcon(QStringLiteral(":/resource/images/disconnect.png")));
        connBtn->setToolTip(tr("Отключить прибор"));
    } else {
        connBtn->setIcon(QIcon(QStringLiteral(":/resource/images/connect.png")));
        connBtn->setToolTip(tr("Подключить прибор"));
    }
    recBtn->setEnabled(connected && typed);
    readBtn->setEnabled(connected && typed);
    startBtn->setEnabled(connected);
}

// Reloads the widgets from the entry. Called by open() and meant for change reports as well, so an
// index other than the bound one is ignored.
void confMenu::onDevChange(int index)
{
    if (index != tavIndex || !entry)
        return;
    tavList::_tav *t = list->getTavByIndex(index);
    // Compares the pointers without following entry: if another instrument now stands at this
    // index, the old entry may already be deleted.
    if (!t || t != entry)
        return;
    const optionsTAV8 *o = t->options;
    title->setText(devTitle(o));
    portEdit->setText(list->getPort()->getPortName(t->devIndex));

    // showValue() blocks the lists' signals, so loading these values does not write them back
    // through edit().
    showValue(roundCB, int(o->devMeasRound));
    showValue(zakorotkaCB, int(o->devZakorotka));
    showValue(measTimeCB, int(o->measTime));
    showValue(modeCB, int(o->devMeasMode));
    showValue(compensCB, int(o->devCompensTP));
    showValue(reversCB, int(o->devChRevers));

    // After the values, since the compensation entry's name is derived from the model and the
    // short circuit state.
    showTypeRules(o);
    {
        // Keeps loading the state from looking like a user's action to anything connected to the
        // button.
        const QSignalBlocker quiet(startBtn);
        startBtn->setChecked(t->processed);
    }
    showConnection(t);
    // readingBack is optional; when it is not set, removal is allowed.
    rmBtn->setEnabled(!(readingBack && readingBack(index)));
}

// Writes a chosen value into the instrument's options. The lookup in the list comes before entry
// is followed, so a stale pointer is never dereferenced. An index of -1, which a list reports when
// it has no entry, is dropped.
void confMenu::edit(QComboBox *box, int i)
{
    if (!entry || i < 0 || list->getTavByIndex(tavIndex) != entry)
        return;
    optionsTAV8 *o = entry->options;
    const int value = box->itemData(i).toInt();
    // The setters refuse what the header cannot hold and stay quiet for an unchanged value;
    // each change is announced once, by the setter itself.
    if (box == roundCB)
        o->setDevMeasRound(uint(value));
    else if (box == measTimeCB)
        o->setDevMeasTime(uchar(value));
    else if (box == modeCB)
        o->setDevMeasMode(uint(value));
    else if (box == compensCB)
        o->setDevCompensTP(uint(value));
    else if (box == reversCB)
        o->setDevChRevers(uint(value));
    else if (box == zakorotkaCB)
        o->setDevZakorotka(optionsTAV8::_devZakorotka(value));
}

// Looks the index up again after dismissing, since hiding runs other handlers, and repeats the
// check for a running read because the button's state may be out of date by now.
void confMenu::removeDev()
{
    const int index = tavIndex;
    // The removal waits for the port in a nested event loop: the menu must be hidden and
    // unbound first, so that nothing reaches the entry being deleted.
    dismiss();
    if (!list->getTavByIndex(index))
        return;
    // A file being read into the instrument's plot entry keeps the entry; the refresh has
    // disabled the button meanwhile.
    if (readingBack && readingBack(index))
        return;
    list->rmByIndex(index);
}

// Three cases: a connected entry is disconnected; an unconnected one with a known type and number
// is searched for through doFindTav; any other is opened directly on its stored port.
void confMenu::toggleConnection()
{
    const int index = tavIndex;
    dismiss();
    tavList::_tav *t = list->getTavByIndex(index);
    if (!t)
        return;
    if (t->devIndex >= 0) {
        list->disConnByIndex(index);
        return;
    }
    const optionsTAV8 *o = t->options;
    if (o->devType != tav::kTypeNone && o->devNumber != 0) {
        emit list->doFindTav(index);
        return;
    }
    // Opened for the instrument's own model, so that its first readings are parsed right.
    const int devIndex = list->getPort()->addDev(t->portName, tavList::protocolCode(o->devType));
    // Looked up again after the port call, as the entry may have gone. In that case a device just
    // opened has no owner and is removed from the port. If opening fails, the negative index is
    // stored and the entry stays unconnected.
    t = list->getTavByIndex(index);
    if (t)
        t->devIndex = devIndex;
    else if (devIndex >= 0)
        list->getPort()->rmDev(devIndex);
    emit list->onChange();
}

// Asks before replacing plotted points, with No as the default answer; without the hasPoints
// callback it goes on unasked.
void confMenu::readRecorder()
{
    const int index = tavIndex;
    dismiss();
    if (!list->getTavByIndex(index))
        return;
    // The recorder's points replace the instrument's plot data, which may not be saved yet.
    if (hasPoints && hasPoints(index)) {
        QWidget *w = parentWidget();
        if (QMessageBox::warning(w, w ? w->windowTitle() : QString(), tr("Очистить график?"),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // The question box runs its own event loop, in which the instrument may be removed or
    // disconnected, so entry and connection are checked only now.
    const tavList::_tav *t = list->getTavByIndex(index);
    if (!t || t->devIndex < 0)
        return;
    tavSerialPortQueryItem query;
    query.address = tav::kReadRecorder;
    query.size = kRecorderBytes;
    query.showPr = true;
    query.qMode = tavQueryNormal;
    query.rec = true;
    query.word = false;
    list->getPort()->sendDevQuery(t->devIndex, query);
}

void confMenu::readSettings()
{
    // The menu stays open and shows the values as the replies are decoded.
    list->getOptFromTav(tavIndex);
}

// The checked argument is the button's state after the click, that is, the state wanted.
void confMenu::startStop(bool checked)
{
    const int index = tavIndex;
    dismiss();
    list->setProccesed(index, checked, false);
}

// Only the index is passed on, and the menu is already closed and unbound when the receiver runs.
void confMenu::showSetup()
{
    const int index = tavIndex;
    dismiss();
    emit neadShowSetup(index);
}

// Stores the settings in the database if the entry has a snapshot, then asks for them to be sent.
// Storing needs no type, but sending does.
void confMenu::apply()
{
    const int index = tavIndex;
    dismiss();
    tavList::_tav *t = list->getTavByIndex(index);
    if (!t)
        return;
    optionsTAV8 *o = t->options;
    if (t->snapshotId > 0) {
        tavSql *sql = list->getSql();
        // The caller owns both returned arrays; the unique pointers free them once setSnapShot()
        // is done.
        const std::unique_ptr<QByteArray> data(o->getData());
        const std::unique_ptr<QByteArray> refData(o->getRefAllData());
        // Read from the existing snapshot so that its description is kept when the data is stored
        // again.
        const QString info = sql->getSnapShotInfo(t->snapshotId);
        // Storing over the factory snapshot makes a new one: the entry then names that one.
        const int id = sql->setSnapShot(t->dbId, data.get(), refData.get(), info, t->snapshotId);
        // A result of 0 or less leaves the entry with its former snapshot.
        if (id > 0)
            t->snapshotId = id;
    }
    // The request goes out through the entry's main channel, provided that its number is below the
    // channel count.
    if (o->devType != tav::kTypeNone && t->mainCh < o->getDevChCount())
        emit o->onChApply(t->mainCh);
}
