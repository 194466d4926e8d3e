/*
 * Shows the image's channels in a table and turns menu choices back into setter calls on that
 * image. cellPressed stores the row on the column's menu and pops it up, updateChecks marks the
 * current choice as the menu opens, and a triggered item goes through forChannels, which reads the
 * stored row to find its target. The menus are therefore shared by all rows and hold no channel
 * data beyond that number. rebuild fills the lists that depend on the device, while the on/off and
 * unit menus are filled once in the constructor. refreshRows draws the rows from the image.
 */
#include "devconfchannels.h"

#include "featconfui.h"
#include "featuretav8.h"
#include "measunit.h"
#include "mlineedit.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QToolTip>
#include <QWidgetAction>

namespace {

// Dynamic property that holds the row a menu was opened for, or -1 for the header.
const char kChProperty[] = "ch";
constexpr int kAllChannels = -1;
constexpr int kNarrowColumns = 4;          // columns 0 to 3 have a fixed width
constexpr int kNarrowWidth = 100;          // pixels, as built
constexpr int kNarrowRefreshWidth = 75;    // pixels, after each row refresh
constexpr int kWideRefreshWidth = 200;     // pixels, columns 4 and 5 after each row refresh
constexpr uint kLastTypeWithoutLists = 33; // types up to this have no characteristic lists
constexpr uint kCompensAll = 2;            // cold-junction mode "Все"

// Value 1 gives the second text; 0 and values past the end of the list give a dash.
QString onOffText(quint8 value, const QStringList &texts)
{
    return value > 0 && value < texts.size() ? texts.at(value) : QStringLiteral("-");
}

} // namespace

devConfChannels::devConfChannels(QWidget *dialog, QTableWidget *chTable, QTableWidget *featTable,
                                 featconfui *editor)
    : QObject(dialog), dialog(dialog), chTable(chTable), featTable(featTable), editor(editor)
{
    chTable->setHorizontalHeaderLabels({tr("Вкл/выкл"), tr("Размерн."), tr("Ток"), tr("Опр.сопр."),
                                        tr("Стат.хар"), tr("Хар.комп.")});
    QHeaderView *header = chTable->horizontalHeader();
    for (int c = 0; c < colCount; ++c) {
        if (c < kNarrowColumns) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            chTable->setColumnWidth(c, kNarrowWidth);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    chTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A header click takes the same path as a cell click, with -1 in place of the row.
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { cellPressed(kAllChannels, section); });

    featTable->horizontalHeader()->show();
    featTable->setHorizontalHeaderLabels({tr("Описание градуировки"), tr("Тип градуировки")});
    featTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    featTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // Each menu has a Qt parent, the dialog or another menu, which deletes it; the destructor has
    // nothing to free.
    featureMenu = newMenu(dialog);
    featureRTMenu = newMenu(featureMenu, tr("НСХ ТС"));
    featureTCMenu = newMenu(featureMenu, tr("НСХ ТП"));
    compensMenu = newMenu(dialog);
    compensRTMenu = newMenu(dialog, tr("НСХ ТС"));
    onOffMenu = newMenu(dialog);
    unitMenu = newMenu(dialog);
    currentMenu = newMenu(dialog);
    resistMenu = newMenu(dialog);

    const QStringList onOff{tr("Выкл."), tr("Вкл.")};
    // These entries don't depend on the device, so rebuild leaves this menu and the unit menu
    // alone. The index doubles as the enum value passed to the setter.
    for (int v = 0; v < onOff.size(); ++v) {
        addItem(onOffMenu, onOffMenu, onOff.at(v), v, [this](optionsTAV8 *o, uchar ch, int v) {
            o->setChOnOff(ch, optionsTAV8::_chOnOff(v));
            onOffMenu->hide();
        });
    }
    for (const auto type :
         {optionsTAV8::measResist, optionsTAV8::measTemp, optionsTAV8::measVolt}) {
        addItem(unitMenu, unitMenu, optionsTAV8::getChMeasTypeName(type), int(type),
                [](optionsTAV8 *o, uchar ch, int v) {
                    // The text argument is for the custom unit; the fixed units pass an empty one.
                    o->setChMeasType(ch, optionsTAV8::_chMeasType(v), QString());
                });
    }
    customAction = new QWidgetAction(dialog);
    customAction->setText(QStringLiteral(":"));
    customAction->setCheckable(true);
    // Carrying the enum value like the ordinary items lets updateChecks compare this entry in the
    // same way.
    customAction->setData(int(optionsTAV8::measTempCust));
    customEdit = new mLineEdit(unitMenu);
    customEdit->setObjectName(QStringLiteral("chUnitEdit"));
    // The action takes ownership of the edit field from here on.
    customAction->setDefaultWidget(customEdit);
    unitMenu->addAction(customAction);
    // The custom entry doesn't go through addItem: clicking into the field selects the unit, and
    // finishing the edit stores its text.
    connect(customEdit, &mLineEdit::clicked, this, &devConfChannels::customPressed);
    connect(customEdit, &QLineEdit::editingFinished, this, &devConfChannels::customFinished);
}

devConfChannels::~devConfChannels() = default;

QMenu *devConfChannels::newMenu(QWidget *parent, const QString &title)
{
    auto *menu = new QMenu(title, parent);
    // Checks are set each time a menu opens, because the channel and the image may have changed
    // since the last time.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateChecks(menu); });
    return menu;
}

QAction *devConfChannels::addItem(QMenu *menu, const QMenu *owner, const QString &text, int data,
                                  const std::function<void(optionsTAV8 *, uchar, int)> &apply)
{
    QAction *a = menu->addAction(text);
    a->setCheckable(true);
    a->setData(data);
    // The channel is looked up when the item is triggered, not when it is made, so one item serves
    // every row. The captures are copies, since the arguments are gone by then.
    connect(a, &QAction::triggered, this, [this, owner, data, apply] {
        forChannels(owner, [&](optionsTAV8 *o, uchar ch) { apply(o, ch, data); });
    });
    return a;
}

void devConfChannels::fillList(QMenu *menu, const QMenu *owner, const QStringList &names,
                               const std::function<void(optionsTAV8 *, uchar, int)> &apply)
{
    // The position in the list is the number handed to the setter, so names must keep the order of
    // the device's indices.
    for (int i = 0; i < names.size(); ++i)
        addItem(menu, owner, names.at(i), i, apply);
}

QMenu *devConfChannels::columnMenu(int column) const
{
    switch (column) {
    case colOnOff:
        return onOffMenu;
    case colUnit:
        return unitMenu;
    case colCurrent:
        return currentMenu;
    case colResist:
        return resistMenu;
    case colFeature:
        return featureMenu;
    case colCompens:
        return compensMenu;
    default:
        return nullptr;
    }
}

int devConfChannels::menuCh(const QMenu *menu)
{
    const QVariant ch = menu->property(kChProperty);
    // A menu that was never opened has no property and counts as "all channels". For that reason a
    // submenu's items must name the column menu as owner.
    return ch.isValid() ? ch.toInt() : kAllChannels;
}

void devConfChannels::forChannels(const QMenu *owner,
                                  const std::function<void(optionsTAV8 *, uchar)> &apply)
{
    // A guarded copy: the loop below stays with one image even if setImage is called meanwhile,
    // and stops if that image is deleted.
    const QPointer<optionsTAV8> o = options;
    if (!o)
        return;
    const int ch = menuCh(owner);
    if (ch >= 0) {
        // A row that the image no longer has is ignored rather than widened to all channels.
        if (ch < o->getDevChCount())
            apply(o, uchar(ch));
        return;
    }
    // Every setter announces its channel; the table and the snapshot look-up follow once.
    batching = true;
    // While batching is set, refreshRows only notes that it was asked. With eight channels, eight
    // announcements lead to one redraw, and none at all to no redraw.
    refreshWanted = false;
    for (int c = 0; o && c < o->getDevChCount(); ++c)
        apply(o, uchar(c));
    // Must be cleared before refreshRows is called, or that call would only set the flag again.
    batching = false;
    if (refreshWanted)
        refreshRows();
}

void devConfChannels::rebuild()
{
    const optionsTAV8 *o = options;
    const QStringList own = o ? o->getFeatureInfStrList() : QStringList();
    const QStringList kinds = featureTAV8::getFeatureTypeStr();
    featTable->setRowCount(own.size());
    for (int i = 0; i < own.size(); ++i) {
        // The kind is checked against the list of names below, so an unknown one shows a dash
        // instead of reading past the end.
        const uint kind = o->getFeature(uchar(i))->indType;
        featTable->setItem(i, 0, new QTableWidgetItem(own.at(i)));
        featTable->setItem(
            i, 1,
            new QTableWidgetItem(kind < uint(kinds.size()) ? kinds.at(kind) : QStringLiteral("-")));
    }

    // Without clearing, each rebuild would append a second set of items. The submenus themselves
    // survive, as their menu actions belong to them and not to the parent menu, and are attached
    // again below.
    for (QMenu *m : {featureMenu, compensMenu, featureRTMenu, featureTCMenu, compensRTMenu,
                     currentMenu, resistMenu})
        m->clear();
    fillList(featureMenu, featureMenu, own, [](optionsTAV8 *o, uchar ch, int v) {
        o->setChFeature(ch, optionsTAV8::featureInd, uchar(v));
    });
    fillList(compensMenu, compensMenu, own, [](optionsTAV8 *o, uchar ch, int v) {
        o->setChFeatureCompesTP(ch, optionsTAV8::compensInd, uchar(v));
    });
    const QStringList rt = o ? o->rtNames : QStringList();
    const QStringList tc = o ? o->tcNames : QStringList();
    // The owner is featureMenu, because cellPressed stores the channel only there; with the
    // submenu as owner the choice would go to every channel.
    fillList(featureRTMenu, featureMenu, rt, [](optionsTAV8 *o, uchar ch, int v) {
        o->setChFeature(ch, optionsTAV8::featureRT, uchar(v));
    });
    fillList(compensRTMenu, compensMenu, rt, [](optionsTAV8 *o, uchar ch, int v) {
        o->setChFeatureCompesTP(ch, optionsTAV8::compensRT, uchar(v));
    });
    // The submenus are added after the individual characteristics, resistance thermometers before
    // thermocouples. updateChecks finds them by counting from the end, so this order must not
    // change.
    featureMenu->addMenu(featureRTMenu)->setCheckable(true);
    compensMenu->addMenu(compensRTMenu)->setCheckable(true);
    fillList(featureTCMenu, featureMenu, tc, [](optionsTAV8 *o, uchar ch, int v) {
        o->setChFeature(ch, optionsTAV8::featureTC, uchar(v));
    });
    featureMenu->addMenu(featureTCMenu)->setCheckable(true);

    // Without an image the type is 0, which also disables the submenus.
    const uint type = o ? o->devType : 0;
    const bool lists = type > kLastTypeWithoutLists;
    for (QMenu *m : {featureRTMenu, featureTCMenu, compensRTMenu})
        m->setEnabled(lists);
    fillList(currentMenu, currentMenu, optionsTAV8::getDevCurrentList(type),
             [](optionsTAV8 *o, uchar ch, int v) { o->setChCurrent(ch, uchar(v)); });
    fillList(resistMenu, resistMenu, optionsTAV8::getDevResistList(type),
             [](optionsTAV8 *o, uchar ch, int v) { o->setChResist(ch, uchar(v)); });
}

// Decides whether a channel has a compensation characteristic to show and choose. It needs an
// image; refreshRows calls it only for existing channels, which implies one.
bool devConfChannels::compensApplies(const optionsTAV8::_ch &c) const
{
    // Both conditions concern the whole device: the mode must be "Все" and the type above 33.
    if (options->devCompensTP != kCompensAll || options->devType <= kLastTypeWithoutLists)
        return false;
    if (c.featureType == optionsTAV8::featureTC)
        return true;
    if (c.featureType != optionsTAV8::featureInd)
        return false;
    // An individual characteristic counts only if it is a thermocouple table; the other kinds need
    // no cold-junction compensation.
    const featureTAV8 *f = options->getFeature(c.feature);
    return f && f->indType == featureTAV8::featureTable;
}

void devConfChannels::refreshRows()
{
    // Called from within a forChannels loop: leave the redraw to the end of the loop.
    if (batching) {
        refreshWanted = true;
        return;
    }
    const optionsTAV8 *o = options;
    const int count = o ? o->getDevChCount() : 0;
    chTable->setRowCount(count);
    for (int c = 0; c < colCount; ++c)
        chTable->setColumnWidth(c, c < kNarrowColumns ? kNarrowRefreshWidth : kWideRefreshWidth);
    const QStringList onOff{tr("Выкл."), tr("Вкл.")};
    const QStringList resists = o ? optionsTAV8::getDevResistList(o->devType) : QStringList();
    for (int r = 0; r < count; ++r) {
        const uchar ch = uchar(r);
        const optionsTAV8::_ch c = o->getCh(ch);
        // Rows of switched-off channels are grey, except for the on/off cell, which stays black
        // below.
        const QColor colour =
            c.onOff == optionsTAV8::chOff ? QColor(Qt::lightGray) : QColor(Qt::black);
        const bool compens = compensApplies(c);
        const QString texts[colCount] = {
            onOffText(c.onOff, onOff),
            o->getChMeasTypeName(ch),
            o->getChCurrentStr(ch),
            c.resist < o->getDevResistCount() && c.resist < resists.size() ? resists.at(c.resist)
                                                                           : QStringLiteral("-"),
            o->getChFeatureName(ch),
            compens ? o->getChFeatureCompesTPName(ch) : QStringLiteral("-")};
        for (int col = 0; col < colCount; ++col) {
            // The table takes ownership of the new item and deletes the one it replaces.
            auto *item = new QTableWidgetItem(texts[col]);
            item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(col == colOnOff ? QColor(Qt::black) : colour);
            // This flag is more than looks: cellPressed reads it and opens no menu on such a cell.
            if (col == colCompens && !compens)
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            chTable->setItem(r, col, item);
        }
    }
    // Emitted last, so that receivers find every row already filled; a call put off by batching
    // doesn't emit it.
    emit rowsRefreshed();
}

void devConfChannels::cellPressed(int row, int column)
{
    QMenu *menu = columnMenu(column);
    if (!menu)
        return;
    // The header has no item to test, so the menu for all channels opens even if some cells of the
    // column are disabled.
    if (row >= 0) {
        const QTableWidgetItem *item = chTable->item(row, column);
        if (item && !(item->flags() & Qt::ItemIsEnabled))
            return;
    }
    // The menu opens at the right edge of the column, level with the top of the row, or at the top
    // of the table for the header.
    const int y = row >= 0 ? chTable->rowViewportPosition(row) : 0;
    // Must come before popup, which triggers updateChecks through aboutToShow; otherwise the
    // checks would be those of the previous row.
    menu->setProperty(kChProperty, row);
    customEdit->setProperty(kChProperty, menuCh(unitMenu));
    const int x = chTable->columnViewportPosition(column) + chTable->columnWidth(column);
    menu->popup(chTable->mapToGlobal(QPoint(x, y)));
}

void devConfChannels::cellEntered(int, int column)
{
    chTable->setCursor(column == colFeature || column == colCompens ? Qt::PointingHandCursor
                                                                    : Qt::ArrowCursor);
}

void devConfChannels::featDoubleClicked(int row, int)
{
    if (!options || !editor || row < 0 || row >= options->getDevChCount())
        return;
    editor->show(options->getFeature(uchar(row)));
}

void devConfChannels::updateChecks(QMenu *menu)
{
    // Submenus have no channel of their own, so they take that of the column menu they hang from.
    const QMenu *owner = menu == featureRTMenu || menu == featureTCMenu ? featureMenu
                         : menu == compensRTMenu                        ? compensMenu
                                                                        : menu;
    const int ch = menuCh(owner);
    const QList<QAction *> actions = menu->actions();
    if (menu == unitMenu)
        customEdit->setProperty(kChProperty, ch);
    // For all channels there is no single current value, so nothing is checked and the custom text
    // is emptied.
    if (!options || ch < 0 || ch >= options->getDevChCount()) {
        for (QAction *a : actions)
            a->setChecked(false);
        if (menu == unitMenu)
            customEdit->clear();
        return;
    }
    const optionsTAV8::_ch c = options->getCh(uchar(ch));
    const int n = actions.size();
    for (int i = 0; i < n; ++i) {
        QAction *a = actions.at(i);
        const int data = a->data().toInt();
        // An entry that opens a submenu has no data, and toInt turns that into 0. Without this
        // test it would be checked along with individual characteristic 0.
        const bool own = a->menu() == nullptr;
        bool checked = false;
        if (menu == onOffMenu)
            checked = data == c.onOff;
        else if (menu == unitMenu)
            checked = data == c.measType;
        else if (menu == currentMenu)
            checked = data == c.current;
        else if (menu == resistMenu)
            checked = data == c.resist;
        else if (menu == featureMenu)
            checked = (c.featureType == optionsTAV8::featureInd && own && data == c.feature) ||
                      (c.featureType == optionsTAV8::featureRT && i == n - 2) ||
                      (c.featureType == optionsTAV8::featureTC && i == n - 1);
        else if (menu == featureRTMenu)
            checked = c.featureType == optionsTAV8::featureRT && data == c.feature;
        else if (menu == featureTCMenu)
            checked = c.featureType == optionsTAV8::featureTC && data == c.feature;
        else if (menu == compensMenu)
            checked = (c.featureTypeCompensTP == optionsTAV8::compensInd && own &&
                       data == c.featureCompesTP) ||
                      (c.featureTypeCompensTP == optionsTAV8::compensRT && i == n - 1);
        else if (menu == compensRTMenu)
            checked = c.featureTypeCompensTP == optionsTAV8::compensRT && data == c.featureCompesTP;
        // Set on every action, true or false, because the menu still shows the checks of the
        // channel it was last opened for. Submenu entries are matched by position: with eight
        // individual characteristics featureMenu has n = 10, so resistance thermometers are at 8
        // and thermocouples at 9, while in compensMenu n = 9 and the one submenu is at 8.
        a->setChecked(checked);
    }
    if (menu == unitMenu) {
        // A channel with a fixed unit gets an empty field, so a text left from another channel
        // can't be taken for its own.
        customEdit->setText(
            c.measType == optionsTAV8::measTempCust ? options->getChDimCust(uchar(ch)) : QString());
    }
}

void devConfChannels::customPressed()
{
    // The actions are in no exclusive group, so the old check has to be removed by hand before the
    // custom one is set.
    for (QAction *a : unitMenu->actions())
        a->setChecked(false);
    customAction->setChecked(true);
    unitMenu->setActiveAction(customAction);
    // A custom unit without its text would label the readings with nothing: a channel that has
    // no text yet keeps its unit until one is typed.
    forChannels(unitMenu, [](optionsTAV8 *o, uchar ch) {
        // With all channels selected this is decided for each one: those with a stored text switch
        // to it, the others keep their unit.
        if (!o->getChDimCust(ch).isEmpty())
            o->setChMeasType(ch, optionsTAV8::measTempCust, QString());
    });
}

void devConfChannels::customFinished()
{
    const QString text = customEdit->text().trimmed();
    // A refused text stays in the field for correction and nothing is written; the hint appears
    // below the field and remains as its tooltip.
    if (!measUnit::isAllowed(text)) {
        customEdit->setToolTip(measUnit::refusalHint());
        QToolTip::showText(customEdit->mapToGlobal(QPoint(0, customEdit->height())),
                           measUnit::refusalHint(), customEdit);
        return;
    }
    // Cleared before the test for an empty text, so that emptying the field also removes an old
    // refusal hint.
    customEdit->setToolTip(QString());
    if (text.isEmpty())
        return;
    // The channel comes from unitMenu's property, which stays set after the menu closes, so an
    // edit that ends by losing focus still finds its row.
    forChannels(unitMenu, [&text](optionsTAV8 *o, uchar ch) {
        // A channel already on the custom unit only needs the new text; any other gets unit and
        // text in one call, so it never has the custom unit without a label.
        if (o->getCh(ch).measType == optionsTAV8::measTempCust)
            o->setChDimCust(ch, text);
        else
            o->setChMeasType(ch, optionsTAV8::measTempCust, text);
    });
}
