/*
 * Builds the popup through which one channel of an instrument is changed, and fills it from the
 * instrument's options object. The constructor lays out the rows once; show() then binds an
 * instrument and a channel, and refresh() copies the channel's state into the widgets. Edits go
 * straight into the options object through its setters, while sending is a separate step, the
 * onChApply signal. Hiding the menu drops the options pointer but keeps the index and channel,
 * from which target() can find the instrument again for a sub-menu entry that acts late.
 */
#include "confchmenu.h"

#include "featconfui.h"
#include "featuretav8.h"
#include "measunit.h"
#include "menuchoice.h"
#include "qlabelclick.h"
#include "tavlist.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>
#include <QWidgetAction>

namespace {

constexpr int kUnitEntries = 4;
// Position of the custom unit, the last of the kUnitEntries entries: buildForm() adds the three
// fixed units at 0 to 2 first, and refresh() rewrites the text at this position.
constexpr int kCustomEntry = 3;
const QSize kOnOffSize(55, 25);
constexpr int kOnOffMinHeight = 25;
const QSize kApplyIconSize(24, 24);
// Instruments up to this type code have no characteristic lists of their own.
constexpr uint kLastTypeWithoutLists = 33;

// A QMenu shows only actions, so a row of widgets has to be carried by a QWidgetAction. The action
// takes ownership of the widget and is itself a child of the menu, so both go with the menu. Rows
// appear in the order of the calls.
QWidgetAction *wrap(QMenu *menu, QWidget *w)
{
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(w);
    menu->addAction(action);
    return action;
}

QToolButton *toolButton(QWidget *parent, const QString &icon)
{
    auto *b = new QToolButton(parent);
    b->setIcon(QIcon(icon));
    b->setAutoRaise(true);
    return b;
}

QLabelClick *panelLabel(QWidget *parent)
{
    auto *l = new QLabelClick(parent);
    l->setFrameShape(QFrame::StyledPanel);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

} // namespace

// The build order is the order of the rows on screen. Nothing is bound yet: until show() runs,
// options is null and the edit handlers return early.
confChMenu::confChMenu(QWidget *parent, tavList *list) : QMenu(parent), list(list)
{
    buildTitle();
    buildForm();
    buildApplyRow();
    // Only the pointer is dropped here. tavIndex, chIndex and pos stay, because target() and
    // editFeature() still need them after the menu has closed.
    connect(this, &QMenu::aboutToHide, this, [this] { options = nullptr; });
}

confChMenu::~confChMenu() = default;

void confChMenu::buildTitle()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    title = new QLabelClick(row);
    title->setObjectName(QStringLiteral("chMenuTitle"));
    closeBtn = toolButton(row, QStringLiteral(":/resource/images/close.png"));
    closeBtn->setObjectName(QStringLiteral("chMenuCloseBtn"));
    closeBtn->setToolTip(tr("Закрыть"));
    connect(closeBtn, &QToolButton::clicked, this, &QMenu::hide);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(closeBtn);
    wrap(this, row);
    addSeparator();
}

// Creates the widgets and their connections but no channel data. The current and resistor lists
// stay empty and unconnected until refreshList() fills them for the bound instrument's type.
void confChMenu::buildForm()
{
    auto *form = new QWidget(this);
    auto *layout = new QFormLayout(form);

    onOffLabel = new QLabelClick(form);
    onOffLabel->setObjectName(QStringLiteral("chMenuOnOff"));
    onOffLabel->setMinimumHeight(kOnOffMinHeight);
    onOffLabel->setCursor(Qt::PointingHandCursor);
    // The channel frame carries the instrument's header bytes as the image holds them.
    onOffLabel->setToolTip(tr("Включение и выключение канала сразу отправляется в прибор; "
                              "неприменённые изменения общих настроек прибора уйдут вместе с "
                              "ним"));
    setOnOffPicture(false);
    connect(onOffLabel, &QLabelClick::clicked, this, &confChMenu::onOffClicked);

    unitList = new QComboBox(form);
    unitList->setObjectName(QStringLiteral("chMenuUnit"));
    unitList->setMaxCount(kUnitEntries);
    // Without this, pressing Enter in the editable custom entry could insert the typed text as a
    // further item. The text is meant to reach the channel through unitTyped() alone.
    unitList->setInsertPolicy(QComboBox::NoInsert);
    for (const auto type : {optionsTAV8::measResist, optionsTAV8::measTemp, optionsTAV8::measVolt})
        unitList->addItem(optionsTAV8::getChMeasTypeName(type), int(type));
    // The custom unit starts with an empty text; refresh() replaces it with the channel's own. The
    // item data carries the measurement type, so the handlers look at the type and not at the
    // position.
    unitList->addItem(QString(), int(optionsTAV8::measTempCust));
    // Connected after the items are added, so that filling the list does not call the handler.
    connect(unitList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &confChMenu::unitChosen);
    connect(unitList, &QComboBox::editTextChanged, this, &confChMenu::unitTyped);
    unitHint = new QLabel(measUnit::refusalHint(), form);
    unitHint->setObjectName(QStringLiteral("chMenuUnitHint"));
    unitHint->setWordWrap(true);
    unitHint->setStyleSheet(QStringLiteral("color: red;"));
    unitHint->hide();

    currentList = new QComboBox(form);
    currentList->setObjectName(QStringLiteral("chMenuCurrent"));
    resistList = new QComboBox(form);
    resistList->setObjectName(QStringLiteral("chMenuResist"));

    buildSubMenus();

    featureLabel = panelLabel(form);
    featureLabel->setObjectName(QStringLiteral("chMenuFeature"));
    connect(featureLabel, &QLabelClick::clicked, this,
            [this] { popupBeside(featureMenu, featureLabel); });
    auto *featureRow = new QHBoxLayout;
    featureRow->addWidget(featureLabel, 1);
    editBtn = new QToolButton(form);
    editBtn->setObjectName(QStringLiteral("chMenuEditBtn"));
    editBtn->setIcon(QIcon(QStringLiteral(":/resource/images/settings_32.png")));
    editBtn->setStyleSheet(QStringLiteral("width: 24px; height: 24px;"));
    editBtn->setToolTip(tr("Настройки градуировки"));
    editBtn->setCheckable(true);
    connect(editBtn, &QToolButton::clicked, this, [this] { popupBeside(editMenu, editBtn); });
    featureRow->addWidget(editBtn);

    editor = new featconfui(this, list->getSql());

    compensLabel = panelLabel(form);
    compensLabel->setObjectName(QStringLiteral("chMenuCompens"));
    connect(compensLabel, &QLabelClick::clicked, this,
            [this] { popupBeside(compensMenu, compensLabel); });

    layout->addRow(tr("Канал"), onOffLabel);
    layout->addRow(tr("Размерность"), unitList);
    layout->addRow(unitHint);
    layout->addRow(tr("Ток"), currentList);
    layout->addRow(tr("Опор. сопротивление"), resistList);
    layout->addRow(tr("Стат. характеристика"), featureRow);
    layout->addRow(tr("Компенсация ТП"), compensLabel);
    wrap(this, form);
    addSeparator();
}

// Creates the sub-menus once, empty. refreshFeatureMenus() clears and refills them for the bound
// instrument, while the connections made here belong to the menus and survive that.
void confChMenu::buildSubMenus()
{
    featureMenu = new QMenu(this);
    featureMenu->setObjectName(QStringLiteral("chMenuFeatureMenu"));
    editMenu = new QMenu(this);
    editMenu->setObjectName(QStringLiteral("chMenuEditMenu"));
    featureRTMenu = new QMenu(tr("НСХ ТС"), this);
    featureTCMenu = new QMenu(tr("НСХ ТП"), this);
    compensMenu = new QMenu(this);
    compensMenu->setObjectName(QStringLiteral("chMenuCompensMenu"));
    compensRTMenu = new QMenu(tr("НСХ ТС"), this);
    // setChecked() has no effect on an action that is not checkable, and updateChecks() marks
    // these sub-menus' own entries in their parent menu when the channel's characteristic comes
    // from them.
    for (QMenu *m : {featureRTMenu, featureTCMenu, compensRTMenu})
        m->menuAction()->setCheckable(true);
    // The marks are worked out when a menu opens, not when it is filled, so they follow changes
    // made since the last refresh.
    for (QMenu *m : {featureMenu, featureRTMenu, featureTCMenu, compensMenu, compensRTMenu})
        connect(m, &QMenu::aboutToShow, this, &confChMenu::updateChecks);
    // A click has already toggled the checkable button. Tying its state to the menu's showing and
    // hiding keeps it pressed exactly while the menu is open.
    connect(editMenu, &QMenu::aboutToShow, this, [this] {
        editBtn->setChecked(true);
        updateChecks();
    });
    connect(editMenu, &QMenu::aboutToHide, this, [this] { editBtn->setChecked(false); });
    // One connection on the menu serves all its entries. editFeature() reads the characteristic's
    // number from the action's data, so refilling the menu needs no new connection.
    connect(editMenu, &QMenu::triggered, this, &confChMenu::editFeature);
}

void confChMenu::buildApplyRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    applyBtn = new QToolButton(row);
    applyBtn->setObjectName(QStringLiteral("chMenuApplyBtn"));
    applyBtn->setIcon(QIcon(QStringLiteral(":/resource/images/apply_b.png")));
    applyBtn->setIconSize(kApplyIconSize);
    connect(applyBtn, &QToolButton::clicked, this, &confChMenu::applyClicked);
    layout->addStretch();
    layout->addWidget(applyBtn);
    wrap(this, row);
}

// Does nothing when the index names no instrument or the channel is out of range: with 8 channels,
// ch may be 0 to 7. The title counts from 1, so ch 0 is shown as number 1. The binding must be set
// before refresh(), which uses options unchecked, and the widgets are filled before popup() so
// that the menu opens with its final contents.
void confChMenu::show(int index, QPoint at, uchar ch)
{
    const tavList::_tav *t = list->getTavByIndex(index);
    if (!t || ch >= t->options->getDevChCount())
        return;
    tavIndex = index;
    pos = at;
    chIndex = ch;
    options = t->options;
    title->setText(tr("Канал № ") + QString::number(ch + 1));
    refresh();
    popup(pos);
}

// The channel argument is ignored: a change reported for another channel of the same instrument
// refreshes the menu too. The bound() test is needed because refresh() dereferences options.
void confChMenu::onChChange(int index, uchar)
{
    if (index != tavIndex || !bound())
        return;
    refresh();
}

// options is a QPointer, so it turns null by itself when the instrument object is deleted. The
// channel is compared with the count on each call, not just when the menu opens.
bool confChMenu::bound() const
{
    return options && chIndex < options->getDevChCount();
}

// Gives 0 when nothing is bound. The callers that send to the instrument treat 0 as no type and
// send nothing.
uint confChMenu::typeCode() const
{
    return options ? options->devType : 0;
}

// Copies the channel's state into the widgets; the caller makes sure that the menu is bound. It
// runs both on opening and on a reported change, so it must not alter the channel by itself.
void confChMenu::refresh()
{
    const optionsTAV8::_ch c = options->getCh(chIndex);
    refreshList(currentList, optionsTAV8::getDevCurrentList(typeCode()), c.current, false);
    refreshList(resistList, optionsTAV8::getDevResistList(typeCode()), c.resist, true);
    setOnOffPicture(c.onOff == optionsTAV8::chOn);

    // Must come before the selection below, which may lead to unitChosen() and make the entry
    // editable. The text is set only when it differs, because changing the current entry's text
    // also resets the line being edited.
    const QString custom = options->getChDimCust(chIndex);
    if (unitList->itemText(kCustomEntry) != custom)
        unitList->setItemText(kCustomEntry, custom);
    // The signals are not blocked here. If the entry changes, unitChosen() runs, switches the list
    // between editable and fixed, and hands the setter the type and text just read from the
    // channel.
    const int entry = unitList->findData(int(c.measType));
    if (entry >= 0)
        unitList->setCurrentIndex(entry);
    unitHint->hide();

    refreshFeatureMenus();
    refreshCompensLabel(c);
    // The limit itself is excluded: type 33 has the three sub-menus disabled, type 34 has them
    // enabled. The instrument's own characteristics stay available in both cases.
    const bool lists = typeCode() > kLastTypeWithoutLists;
    featureRTMenu->setEnabled(lists);
    featureTCMenu->setEnabled(lists);
    compensRTMenu->setEnabled(lists);
    featureLabel->setText(options->getChFeatureName(chIndex));
}

// Refills a list and selects the channel's stored position. A position past the end, such as 5 in
// a list of 3, shows no entry and leaves the stored value as it is.
void confChMenu::refreshList(QComboBox *combo, const QStringList &items, int current, bool resist)
{
    // Cuts the handler off first, since clear() and addItems() change the current index and would
    // write those passing positions into the channel. It also keeps handlers from piling up, as
    // each refresh connects a new one below.
    combo->disconnect(this);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(current < items.size() ? current : -1);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, combo, resist](int i) {
                // An index of -1 means that no entry is selected. Cast to uchar it would become
                // 255, so it must not reach the setters.
                if (!bound() || combo->count() == 0 || i < 0)
                    return;
                if (resist)
                    options->setChResist(chIndex, uchar(i));
                else
                    options->setChCurrent(chIndex, uchar(i));
            });
}

// Rebuilds the entries from the instrument's name lists. An entry's number is its position in its
// own list, so number 2 can stand for an own, an RT or a TC characteristic; the source type
// captured by each handler tells them apart.
void confChMenu::refreshFeatureMenus()
{
    // Clearing deletes the old entries together with their connections. The actions of the
    // sub-menus belong to the sub-menus themselves, so they outlive this and are added again
    // below.
    for (QMenu *m :
         {featureMenu, compensMenu, editMenu, featureRTMenu, featureTCMenu, compensRTMenu})
        m->clear();

    const auto addFeature = [this](QMenu *menu, const QString &text,
                                   optionsTAV8::_chFeatureType type, int i) {
        connect(addChoice(menu, text, i), &QAction::triggered, this,
                [this, type, i] { chooseFeature(type, uchar(i)); });
    };
    const auto addCompens = [this](QMenu *menu, const QString &text,
                                   optionsTAV8::_chFeatureTypeCompensTP type, int i) {
        connect(addChoice(menu, text, i), &QAction::triggered, this,
                [this, type, i] { chooseCompens(type, uchar(i)); });
    };
    const QStringList own = options->getFeatureInfStrList();
    for (int i = 0; i < own.size(); ++i) {
        addFeature(featureMenu, own.at(i), optionsTAV8::featureInd, i);
        // No handler is connected here, since the triggered signal of editMenu already covers its
        // entries.
        addChoice(editMenu, own.at(i), i);
        addCompens(compensMenu, own.at(i), optionsTAV8::compensInd, i);
    }
    for (int i = 0; i < options->rtNames.size(); ++i) {
        addFeature(featureRTMenu, options->rtNames.at(i), optionsTAV8::featureRT, i);
        addCompens(compensRTMenu, options->rtNames.at(i), optionsTAV8::compensRT, i);
    }
    // The order is relied on: updateChecks() expects the RT sub-menu second to last and the TC
    // sub-menu last in featureMenu, and the RT sub-menu last in compensMenu. Entries added after
    // them would shift the marks.
    featureMenu->addMenu(featureRTMenu);
    compensMenu->addMenu(compensRTMenu);
    for (int i = 0; i < options->tcNames.size(); ++i)
        addFeature(featureTCMenu, options->tcNames.at(i), optionsTAV8::featureTC, i);
    featureMenu->addMenu(featureTCMenu);
}

// Compensation applies to thermocouples only. A channel counts as one if it uses a TC
// characteristic, or an own characteristic of the table type. An own number at or above the
// channel count is not looked up and counts as no thermocouple; the label then shows a dash and is
// disabled.
void confChMenu::refreshCompensLabel(const optionsTAV8::_ch &c)
{
    bool thermocouple = c.featureType == optionsTAV8::featureTC;
    if (c.featureType == optionsTAV8::featureInd) {
        const featureTAV8 *f =
            c.feature < options->getDevChCount() ? options->getFeature(c.feature) : nullptr;
        thermocouple = f && f->indType == featureTAV8::featureTable;
    }
    compensLabel->setEnabled(thermocouple);
    compensLabel->setText(thermocouple ? options->getChFeatureCompesTPName(chIndex)
                                       : QStringLiteral("-"));
}

// Marks the entries that match the channel's current choice. It goes through target() and not
// bound(), so it also works once the main menu has hidden.
void confChMenu::updateChecks()
{
    const optionsTAV8 *o = target();
    if (!o)
        return;
    const optionsTAV8::_ch c = o->getCh(chIndex);
    // The action of a sub-menu carries no number, and its empty data reads as 0. Without this test
    // it would be marked whenever own characteristic 0 is chosen.
    const auto own = [](const QAction *a) { return a->menu() == nullptr; };

    const QList<QAction *> feature = featureMenu->actions();
    const int n = feature.size();
    for (int i = 0; i < n; ++i) {
        QAction *a = feature.at(i);
        // With 8 own characteristics n is 10: entries 0 to 7 are matched by number, entry 8 is the
        // RT sub-menu and entry 9 the TC one. Just the source type decides for the last two.
        const bool checked = (c.featureType == optionsTAV8::featureInd && own(a) &&
                              a->data().toInt() == c.feature) ||
                             (c.featureType == optionsTAV8::featureRT && i == n - 2) ||
                             (c.featureType == optionsTAV8::featureTC && i == n - 1);
        a->setChecked(checked);
    }
    for (QAction *a : featureRTMenu->actions())
        a->setChecked(c.featureType == optionsTAV8::featureRT && a->data().toInt() == c.feature);
    for (QAction *a : featureTCMenu->actions())
        a->setChecked(c.featureType == optionsTAV8::featureTC && a->data().toInt() == c.feature);

    const QList<QAction *> compens = compensMenu->actions();
    const int m = compens.size();
    for (int i = 0; i < m; ++i) {
        QAction *a = compens.at(i);
        // The same scheme with a single sub-menu at the end, so its position is m - 1.
        const bool checked = (c.featureTypeCompensTP == optionsTAV8::compensInd && own(a) &&
                              a->data().toInt() == c.featureCompesTP) ||
                             (c.featureTypeCompensTP == optionsTAV8::compensRT && i == m - 1);
        a->setChecked(checked);
    }
    for (QAction *a : compensRTMenu->actions())
        a->setChecked(c.featureTypeCompensTP == optionsTAV8::compensRT &&
                      a->data().toInt() == c.featureCompesTP);
    for (QAction *a : editMenu->actions())
        a->setChecked(c.featureType == optionsTAV8::featureInd && a->data().toInt() == c.feature);
}

void confChMenu::setOnOffPicture(bool on)
{
    const QPixmap picture(on ? QStringLiteral(":/resource/images/on.png")
                             : QStringLiteral(":/resource/images/off.png"));
    onOffLabel->setPixmap(
        picture.scaled(kOnOffSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Flips the state in the options object first and then asks for the channel to be sent, so that
// the frame holds the new state. Without a type the state still changes but nothing is sent.
void confChMenu::onOffClicked()
{
    if (bound()) {
        const bool on = options->getCh(chIndex).onOff == optionsTAV8::chOn;
        options->setChOnOff(chIndex, on ? optionsTAV8::chOff : optionsTAV8::chOn);
        if (typeCode() != 0)
            emit options->onChApply(chIndex);
    }
    // Comes last, because hiding clears options through aboutToHide.
    hide();
}

// The edits are already in the options object, so this only requests the sending. For an
// instrument without a type it just closes the menu.
void confChMenu::applyClicked()
{
    if (bound() && typeCode() != 0)
        emit options->onChApply(chIndex);
    hide();
}

// Runs on a user's choice and also from refresh(). Fixed units are written at once; the custom
// unit is written only if the channel already has a text for it, otherwise unitTyped() finishes
// the choice.
void confChMenu::unitChosen(int i)
{
    if (!bound() || i < 0)
        return;
    const auto type = optionsTAV8::_chMeasType(unitList->itemData(i).toInt());
    const bool custom = type == optionsTAV8::measTempCust;
    unitList->setEditable(custom);
    // The line edit exists only while the list is editable, so the completer and the focus can be
    // set only after setEditable(true).
    if (custom) {
        unitList->setInsertPolicy(QComboBox::NoInsert);
        // Completing from the entry's own text would rewrite what is being typed.
        unitList->setCompleter(nullptr);
        // A custom unit without its text would label the readings with nothing: the channel
        // keeps its unit until a text is typed.
        if (options->getChDimCust(chIndex).isEmpty()) {
            unitList->lineEdit()->setFocus();
            return;
        }
    }
    // The channel's own text keeps the setter from announcing a change of the text alone.
    options->setChMeasType(chIndex, type, options->getChDimCust(chIndex));
}

// Called on each change of the edited text. A refused text shows the hint and an empty one is
// ignored; in both cases the channel keeps its last accepted unit.
void confChMenu::unitTyped(const QString &text)
{
    // The edit line's text can also change while a fixed unit is current; that must not become a
    // custom unit.
    if (!bound() || unitList->currentData().toInt() != int(optionsTAV8::measTempCust))
        return;
    const QString t = text.trimmed();
    if (!measUnit::isAllowed(t)) {
        unitHint->show();
        return;
    }
    unitHint->hide();
    if (t.isEmpty())
        return;
    // A channel that is already custom gets just the new text. Otherwise this is the first
    // accepted text after the custom entry was picked, and type and text are set together, so the
    // channel is never custom without a text.
    if (options->getCh(chIndex).measType == optionsTAV8::measTempCust)
        options->setChDimCust(chIndex, t);
    else
        options->setChMeasType(chIndex, optionsTAV8::measTempCust, t);
}

// Returns null if the instrument has left the list or lacks the channel, so callers must test the
// result.
optionsTAV8 *confChMenu::target() const
{
    // A sub-menu's entry may act after the menu itself has hidden and dropped its binding; it
    // then acts on the instrument and channel the menu was last opened for.
    optionsTAV8 *o = options.data();
    if (!o) {
        const tavList::_tav *t = list->getTavByIndex(tavIndex);
        o = t ? t->options : nullptr;
    }
    return o && chIndex < o->getDevChCount() ? o : nullptr;
}

// A characteristic yields a temperature, so the channel's type is set to measTemp as well,
// replacing a resistance, voltage or custom unit.
void confChMenu::chooseFeature(optionsTAV8::_chFeatureType source, uchar index)
{
    if (optionsTAV8 *o = target()) {
        o->setChFeature(chIndex, source, index);
        o->setChMeasType(chIndex, optionsTAV8::measTemp, QString());
    }
}

// Unlike chooseFeature(), this leaves the channel's unit alone.
void confChMenu::chooseCompens(optionsTAV8::_chFeatureTypeCompensTP source, uchar index)
{
    if (optionsTAV8 *o = target())
        o->setChFeatureCompesTP(chIndex, source, index);
}

// Runs the editor on one of the instrument's own characteristics. If the editor returns 1, the
// channel is switched to that characteristic and to temperature.
void confChMenu::editFeature(QAction *action)
{
    // Taken as local copies before the editor runs: the menu may be bound to something else
    // meanwhile, and the result must go to the instrument and channel the edit began with.
    const QPointer<optionsTAV8> o = target();
    const int index = tavIndex;
    const uchar ch = chIndex;
    const QPoint at = pos;
    const uchar i = uchar(action->data().toInt());
    featureTAV8 *feature = o ? o->getFeature(i) : nullptr;
    if (!feature)
        return;
    // The instrument may leave the list while the editor runs; the guard keeps it from being
    // written then.
    if (editor->show(feature) == 1 && o && ch < o->getDevChCount()) {
        o->setChFeature(ch, optionsTAV8::featureInd, i);
        o->setChMeasType(ch, optionsTAV8::measTemp, QString());
        o->triggerDevChange();
    }
    // Opens the menu again at its old place whatever the editor returned. If the instrument or
    // channel is gone, show() does nothing.
    show(index, at, ch);
}

// Opens at the widget's top right corner: for a label 120 wide at screen position (300, 200) the
// menu appears at (420, 200).
void confChMenu::popupBeside(QMenu *menu, QWidget *w)
{
    menu->popup(w->mapToGlobal(QPoint(w->width(), 0)));
}
