// The instrument popup menu on an instrument list of its own: the refresh by type and connection,
// the header lists and what picking writes, the buttons, and that showing never writes.

#include "appresources.h"
#include "confmenu.h"
#include "mainwindowrig.h"
#include "qlabelclick.h"
#include "tavblocks.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsql.h"
#include "testserialports.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// What the menu stands on: a window, a database in a temporary directory, a serial link that
// opens no port and the instrument list on both.
struct menuRig
{
    // The initialisers run in the order the members are declared, not the order written here, so
    // the directory exists before the database file is placed in it and the window exists before
    // the menu is built on it.
    menuRig()
        : sql(std::make_unique<tavSql>(dir.path() + QStringLiteral("/tav8.db"), nullptr)),
          port(std::make_unique<TAVSerialPort>()),
          list(std::make_unique<tavList>(port.get(), sql.get())),
          menu(std::make_unique<confMenu>(&window, list.get()))
    {
        // Brings instrument changes back to the menu. Tests that write a field and then look at
        // the lists depend on this path, and so does the check that a hidden menu ignores such a
        // change.
        QObject::connect(list.get(), &tavList::onDevChange, menu.get(), &confMenu::onDevChange);
    }
    // Takes the rig down from the user to what it uses: the menu works on the list, and the list
    // was built on the link and the database. Keep this order when adding a member.
    ~menuRig()
    {
        menu.reset();
        list.reset();
        port.reset();
        sql.reset();
    }

    // An entry without a port; devIndex >= 0 makes it look connected (no worker is started).
    tavList::_tav *add(uint type, ushort number = 0, int devIndex = -1)
    {
        // The entry is created without a device. Type and number are set while it is still
        // disconnected, and zero skips the setter, so the entry keeps what newTav gave it.
        tavList::_tav *t = list->newTav(-1, true);
        if (number)
            t->options->setDevNumber(number);
        if (type)
            t->options->setDevType(type);
        // Written straight into the entry, so the link knows nothing of this index. Tests that
        // fake a connection this way set it back to -1 before the rig is destroyed.
        t->devIndex = devIndex;
        return t;
    }

    // Both the object name and the widget type must match. Otherwise findChild returns null, and
    // the callers use the result without testing it.
    template <typename T> T *w(const char *name) const
    {
        return menu->findChild<T *>(QLatin1String(name));
    }
    QComboBox *box(const char *name) const { return w<QComboBox>(name); }
    QToolButton *button(const char *name) const { return w<QToolButton>(name); }
    // The position is arbitrary. The result matters: it is false when the list holds no entry for
    // the index, and then nothing is shown.
    bool open(int index) { return menu->open(index, QPoint(100, 100)); }

    QTemporaryDir dir;
    QWidget window;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    std::unique_ptr<confMenu> menu;
};

// QIcon has no comparison of its own, so two icons are compared as the pixels they draw at one
// fixed size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// A combo box has no query for a single entry, so the flag is read from its item model. A model of
// another kind counts as disabled, which fails a test expecting an enabled entry.
bool entryEnabled(QComboBox *box, int row)
{
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    return model && model->item(row)->isEnabled();
}

QStringList entryTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Takes over the array that getData() hands out by pointer, so it is freed here. A null pointer
// becomes a readable marker that shows up in the failure message instead of being dereferenced.
QByteArray bytes(std::unique_ptr<QByteArray> data)
{
    return data ? *data : QByteArray("<none>");
}

} // namespace

// Apart from initTestCase, each test builds its own menuRig, so no database, list or menu state
// passes from one test to the next. The slots ending in _data supply the rows for the test of the
// same name.
class tst_confmenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutOfTheMenu();
    void refreshByType_data();
    void refreshByType();
    void connectionState_data();
    void connectionState();
    void pickingWritesOnlyAChange_data();
    void pickingWritesOnlyAChange();
    void showingNeverWrites();
    void hiddenMenuIgnoresRefresh();
    void removedElsewhereClosesTheMenu();
    void buttonsCloseTheMenu_data();
    void buttonsCloseTheMenu();
    void applySendsTheMainChannel_data();
    void applySendsTheMainChannel();
    void applyStoresTheBoundSnapshot();
    void connectOfDisconnected();
    void removeRefusedWhileReadingBack();
    void recorderAsksBeforeReplacingPoints_data();
    void recorderAsksBeforeReplacingPoints();
};

void tst_confmenu::initTestCase()
{
    initAppResources();
    // Under the name the signal gives its argument, so that the spy keeps its value.
    qRegisterMetaType<QMap<quint8, QVector<optionsTAV8::_recItem>>>(
        "QMap<quint8,QVector<optionsTAV8::_recItem> >");
}

void tst_confmenu::layoutOfTheMenu()
{
    menuRig r;
    // Title, separator, form, separator, buttons.
    const QList<QAction *> actions = r.menu->actions();
    // Counting the actions fixes the layout as a whole: an added or lost action fails here before
    // the separator positions are looked at.
    QCOMPARE(actions.size(), 5);
    QVERIFY(actions.at(1)->isSeparator() && actions.at(3)->isSeparator());
    QCOMPARE(entryTexts(r.box("roundCB")), (QStringList{"0.1", "0.01", "0.001"}));
    QCOMPARE(entryTexts(r.box("measTimeCB")),
             (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    QCOMPARE(entryTexts(r.box("compensCB")), (QStringList{"Нет", "Да", "Все"}));
    QCOMPARE(entryTexts(r.box("reversCB")), (QStringList{"Нет", "Да"}));
    QCOMPARE(entryTexts(r.box("zakorotkaCB")), (QStringList{"Да", "Нет"}));
    QCOMPARE(r.box("modeCB")->count(), 3);
    QList<int> data;
    // Collects the entry data of five lists into one row of 3 + 2 + 2 + 3 + 9 = 19 numbers, in the
    // order of the names. The compensation list is not part of it.
    for (const char *name : {"roundCB", "reversCB", "zakorotkaCB", "modeCB", "measTimeCB"}) {
        QComboBox *b = r.box(name);
        for (int i = 0; i < b->count(); ++i)
            data << b->itemData(i).toInt();
    }
    // Rounding and reverse carry 16 and 32, the bits as they stand in the field, so a pick needs
    // no shift. Measuring time carries one less than its text: entry "1" holds 0 and entry "9"
    // holds 8.
    QCOMPARE(data, (QList<int>{0, 16, 32, 0, 16, 0, 1, 0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    QStringList tips;
    for (const char *name :
         {"closeBtn", "rmBtn", "recBtn", "readBtn", "startBtn", "setupBtn", "applyBtn"})
        tips << r.button(name)->toolTip();
    QCOMPARE(tips, (QStringList{"Закрыть", "Удалить прибор", "Считать самописец",
                                "Считать настройки из прибора", "Старт/стоп", "Все настройки",
                                "Применить настройки"}));
    QVERIFY(r.button("startBtn")->isCheckable());
    // A menu that has not been opened is bound to nothing: the index is -1 and the entry pointer
    // is null.
    QCOMPARE(r.menu->tavIndex, -1);
    QVERIFY(!r.menu->entry);
    // Nothing opens for an index the list does not hold.
    QVERIFY(!r.open(3));
    QVERIFY(!r.menu->isVisible());
}

void tst_confmenu::refreshByType_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("shortCircuit");
    QTest::addColumn<bool>("shortEnabled");
    QTest::addColumn<bool>("allEnabled");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("readEnabled");

    // What one instrument type should show. The modern flag stands for two results at once: the
    // short circuit list is enabled, and so is the last compensation entry.
    struct row
    {
        uint type;
        bool modern;
        QString ch0, ch1; // short circuit "Да", "Нет"
        QString name;
    };
    // For the older types the compensation channel is 7 whatever the short circuit says. For the
    // modern ones it depends on it: type 34 gives channel 7 with value 0 and channel 8 with value
    // 1, and type 65 gives 15 and 16.
    const row rows[] = {
        {0, false, "Канал 7", "Канал 7", "-- № --"},
        {1, false, "Канал 7", "Канал 7", "ТАВ 8.К2 № 0042"},
        {33, false, "Канал 7", "Канал 7", "ТАВ 8.К6 № 0042"},
        {34, true, "Канал 7", "Канал 8", "ТАВ 8.К6Д № 0042"},
        {65, true, "Канал 15", "Канал 16", "ТАВ 8.К6Д2 № 0042"},
        {0x0960AA0F, true, "Канал 15", "Канал 16", "ТАВ 8.К6Д2 rev.4 № 0042"},
    };
    for (const row &r : rows) {
        // Both short circuit values are tried on the older types too, although their list is
        // disabled, to show that a stored 1 does not move their channel name.
        for (uint s : {0u, 1u}) {
            QTest::addRow("type %u, short circuit %u", r.type, s)
                << r.type << s << r.modern << r.modern << (s == 0 ? r.ch0 : r.ch1)
                << (r.type == 0 ? QStringLiteral("-- № --") : r.name) << (r.type != 0);
        }
    }
}

void tst_confmenu::refreshByType()
{
    QFETCH(uint, type);
    QFETCH(uint, shortCircuit);
    QFETCH(bool, shortEnabled);
    QFETCH(bool, allEnabled);
    QFETCH(QString, channel);
    QFETCH(QString, title);
    QFETCH(bool, readEnabled);
    menuRig r;
    // Number 42 must appear padded as "0042" in the title. Type 0 gets no number. Index 5 makes
    // the entry look connected, so whether the read buttons are enabled depends on the type alone.
    tavList::_tav *t = r.add(type, type ? 42 : 0, 5);
    // As a decoded block leaves it, whatever the model allows.
    t->options->devZakorotka = shortCircuit;
    QVERIFY(r.open(t->tavIndex));

    QCOMPARE(r.w<QLabelClick>("titleLabel")->text(), title);
    QCOMPARE(r.w<QLineEdit>("portEdit")->text(), QStringLiteral("-"));
    QCOMPARE(r.box("zakorotkaCB")->isEnabled(), shortEnabled);
    QVERIFY(r.box("compensCB")->isEnabled());
    // Row 2 is the "Все" entry. The list itself stays enabled for every type in the table, so the
    // restriction has to show on this one row.
    QCOMPARE(entryEnabled(r.box("compensCB"), 2), allEnabled);
    QCOMPARE(r.box("compensCB")->itemText(0), QStringLiteral("Нет"));
    QCOMPARE(r.box("compensCB")->itemText(1), channel);
    QCOMPARE(r.box("compensCB")->itemText(2), QStringLiteral("Все"));
    QCOMPARE(r.button("readBtn")->isEnabled(), readEnabled);
    QCOMPARE(r.button("recBtn")->isEnabled(), readEnabled);
    QVERIFY(r.button("startBtn")->isEnabled());
    // The stored value is selected even where the list is disabled, so the older types show it as
    // well.
    QCOMPARE(r.box("zakorotkaCB")->currentData().toUInt(), shortCircuit);

    // The channel name follows a change of the short circuit while the menu is open.
    if (shortEnabled) {
        // In this list the index equals the data, so the expression picks the other value. For
        // type 34 starting at 0 this selects 1, and the channel text has to go from 7 to 8.
        r.box("zakorotkaCB")->setCurrentIndex(shortCircuit == 0 ? 1 : 0);
        QVERIFY(r.box("compensCB")->itemText(1) != channel);
    }
    t->devIndex = -1;
}

void tst_confmenu::connectionState_data()
{
    // The rows combine type zero or not with connected or not. Reading needs both a connection and
    // a known type, while start/stop needs just the connection.
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("processed");
    QTest::addColumn<bool>("readsEnabled");
    QTest::addColumn<bool>("startEnabled");
    QTest::newRow("connected, type 0") << 0u << true << true << false << true;
    QTest::newRow("connected, type 33, stopped") << 33u << true << false << true << true;
    // Start/stop is disabled here but must still appear pressed, because its checked state follows
    // the entry's flag and not the connection.
    QTest::newRow("disconnected, type 33") << 33u << false << true << false << false;
    QTest::newRow("disconnected, type 0") << 0u << false << false << false << false;
}

void tst_confmenu::connectionState()
{
    QFETCH(uint, type);
    QFETCH(bool, connected);
    QFETCH(bool, processed);
    QFETCH(bool, readsEnabled);
    QFETCH(bool, startEnabled);
    menuRig r;
    tavList::_tav *t = r.add(type, 7, connected ? 9 : -1);
    t->processed = processed;
    QVERIFY(r.open(t->tavIndex));
    QToolButton *conn = r.button("connBtn");
    const char *icon =
        connected ? ":/resource/images/disconnect.png" : ":/resource/images/connect.png";
    // Icon and tooltip describe what a press will do, not the present state: a connected
    // instrument shows the disconnect picture.
    QCOMPARE(iconImage(conn->icon()), iconImage(QIcon(QLatin1String(icon))));
    QCOMPARE(conn->toolTip(),
             connected ? QStringLiteral("Отключить прибор") : QStringLiteral("Подключить прибор"));
    QCOMPARE(r.button("recBtn")->isEnabled(), readsEnabled);
    QCOMPARE(r.button("readBtn")->isEnabled(), readsEnabled);
    QCOMPARE(r.button("startBtn")->isEnabled(), startEnabled);
    QCOMPARE(r.button("startBtn")->isChecked(), processed);
    t->devIndex = -1;
}

void tst_confmenu::pickingWritesOnlyAChange_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("pick");
    // The expected number is the field's content, not the row picked: row 1 of the rounding list
    // gives 0x10. A pick has to differ from what a fresh entry of type 34 holds, which the test
    // checks before picking.
    QTest::addColumn<int>("expected"); // the field after picking another entry
    QTest::newRow("rounding") << "roundCB" << 1 << 0x10;
    QTest::newRow("measuring time") << "measTimeCB" << 8 << 8;
    QTest::newRow("mode") << "modeCB" << 0 << 0;
    QTest::newRow("compensation") << "compensCB" << 2 << 2;
    QTest::newRow("reverse") << "reversCB" << 1 << 0x10;
    QTest::newRow("short circuit") << "zakorotkaCB" << 0 << 0;
}

void tst_confmenu::pickingWritesOnlyAChange()
{
    QFETCH(QString, box);
    QFETCH(int, pick);
    QFETCH(int, expected);
    menuRig r;
    // Type 34 is used because the older types have the short circuit list and the last
    // compensation entry disabled.
    tavList::_tav *t = r.add(34, 5);
    optionsTAV8 *o = t->options;
    // The map is rebuilt on every call, so the lambda gives the field's present value and can be
    // used both before and after a pick. A name missing from the map would read as 0.
    auto field = [&]() -> int {
        const QMap<QString, int> f{
            {"roundCB", int(o->devMeasRound)}, {"measTimeCB", int(o->measTime)},
            {"modeCB", int(o->devMeasMode)},   {"compensCB", int(o->devCompensTP)},
            {"reversCB", int(o->devChRevers)}, {"zakorotkaCB", int(o->devZakorotka)}};
        return f.value(box);
    };
    QVERIFY(r.open(t->tavIndex));
    QComboBox *b = r.box(qPrintable(box));
    const std::unique_ptr<QByteArray> before(o->getData());
    // The spy starts after the menu is open, so it counts what picking does and nothing else.
    QSignalSpy changes(o, &optionsTAV8::onDevChange);

    // The stored entry again: nothing.
    const int stored = b->currentIndex();
    QCOMPARE(b->itemData(stored).toInt(), field());
    // The signal is emitted by hand because setCurrentIndex() with the current index emits
    // nothing, and the slot would not be reached.
    emit b->currentIndexChanged(stored);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(bytes(std::unique_ptr<QByteArray>(o->getData())), *before);

    // Another entry: written once, announced once.
    QVERIFY(pick != stored);
    b->setCurrentIndex(pick);
    QCOMPARE(field(), expected);
    QCOMPARE(changes.count(), 1);
    // The write comes back to the menu as a refresh, which must leave the picked entry selected.
    QCOMPARE(b->currentIndex(), pick);
}

void tst_confmenu::showingNeverWrites()
{
    menuRig r;
    tavList::_tav *t = r.add(34, 5, 3);
    optionsTAV8 *o = t->options;
    // A block whose header holds what no list offers: measuring time 9, mode 3, rounding 0x30,
    // compensation 3, reverse 0x20, short circuit 5.
    QByteArray block = bytes(std::unique_ptr<QByteArray>(o->getData()));
    // Each header byte holds two settings. In 0x93 the upper half is the measuring time, stored
    // shifted down as 9. In 0x25 the upper half is reverse, kept in place as 0x20, and the lower
    // half is short circuit 5.
    block[0] = char(0x93);
    block[1] = char(0x33);
    block[2] = char(0x25);
    QVERIFY(o->setData(block, tav::kReadDevice));
    QCOMPARE(int(o->measTime), 9);
    const QByteArray before = bytes(std::unique_ptr<QByteArray>(o->getData()));
    // The header must come back out of getData() as it went in. Otherwise the comparison after
    // showing the menu could not tell a write by the menu from a change made while decoding.
    QCOMPARE(before.left(3), block.left(3));
    QSignalSpy changes(o, &optionsTAV8::onDevChange);

    // The second round opens a menu whose lists were already filled by the first, so refreshing
    // over an existing extra entry is covered as well.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(r.open(t->tavIndex));
        QTRY_VERIFY(r.menu->isVisible());
        r.menu->hide();
    }
    QCOMPARE(changes.count(), 0);
    QCOMPARE(bytes(std::unique_ptr<QByteArray>(o->getData())), before);

    // Each list shows the value as it is, as an entry of its own.
    QVERIFY(r.open(t->tavIndex));
    // The text gives the field in decimal without shifting: rounding 0x30 appears as 48 and
    // reverse 0x20 as 32.
    QCOMPARE(r.box("measTimeCB")->currentText(), QStringLiteral("Код 9"));
    QCOMPARE(r.box("modeCB")->currentText(), QStringLiteral("Код 3"));
    QCOMPARE(r.box("roundCB")->currentText(), QStringLiteral("Код 48"));
    QCOMPARE(r.box("compensCB")->currentText(), QStringLiteral("Код 3"));
    QCOMPARE(r.box("reversCB")->currentText(), QStringLiteral("Код 32"));
    QCOMPARE(r.box("zakorotkaCB")->currentText(), QStringLiteral("Код 5"));
    // Nine regular entries plus the one for the value 9.
    QCOMPARE(r.box("measTimeCB")->count(), 10);

    // Picking that entry changes nothing; picking a listed one writes it and the extra entry goes.
    QComboBox *time = r.box("measTimeCB");
    emit time->currentIndexChanged(time->currentIndex());
    QCOMPARE(changes.count(), 0);
    // Row 2 holds the value 2 and the text "3". Once it is stored no extra entry is needed, so the
    // count falls from 10 to 9 and the selection must survive the removal.
    time->setCurrentIndex(2);
    QCOMPARE(int(o->measTime), 2);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(time->count(), 9);
    QCOMPARE(time->currentText(), QStringLiteral("3"));
    r.menu->hide();
    t->devIndex = -1;
}

void tst_confmenu::hiddenMenuIgnoresRefresh()
{
    menuRig r;
    tavList::_tav *t = r.add(33, 12);
    QVERIFY(r.open(t->tavIndex));
    QTRY_VERIFY(r.menu->isVisible());
    r.menu->hide();
    // Hiding clears the entry pointer but keeps the index. A refresh therefore cannot go by a
    // matching index alone; it has to check that the menu is still bound.
    QVERIFY(!r.menu->entry);
    QCOMPARE(r.menu->tavIndex, t->tavIndex);
    const QString title = r.w<QLabelClick>("titleLabel")->text();
    const int time = r.box("measTimeCB")->currentIndex();
    t->options->setDevMeasTime(6); // relayed as tavList::onDevChange for the last bound index
    // The number is part of the title and the time is one of the lists, so the two setters cover
    // both kinds of content a refresh would touch.
    t->options->setDevNumber(99);
    QCOMPARE(r.box("measTimeCB")->currentIndex(), time);
    QCOMPARE(r.w<QLabelClick>("titleLabel")->text(), title);
    // A list edit while unbound writes nothing either.
    r.box("measTimeCB")->setCurrentIndex(1);
    QCOMPARE(int(t->options->measTime), 6);
}

void tst_confmenu::removedElsewhereClosesTheMenu()
{
    menuRig r;
    tavList::_tav *other = r.add(33, 1);
    tavList::_tav *t = r.add(33, 2);
    // Copied while the entry exists, because t must not be used once the list has removed it.
    const int index = t->tavIndex;
    QVERIFY(r.open(index));
    QTRY_VERIFY(r.menu->isVisible());
    // Another instrument going changes nothing.
    r.list->rmByIndex(other->tavIndex);
    QVERIFY(r.menu->isVisible());
    QCOMPARE(r.menu->entry, r.list->getTavByIndex(index));
    r.list->rmByIndex(index);
    QVERIFY(!r.menu->isVisible());
    QVERIFY(!r.menu->entry);
    // The lists of the hidden menu write nowhere.
    r.box("measTimeCB")->setCurrentIndex(3);
}

void tst_confmenu::buttonsCloseTheMenu_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("close") << "closeBtn" << false;
    // Reading the settings is the one action that leaves the menu open and bound; the other seven
    // hide it.
    QTest::newRow("read settings") << "readBtn" << true;
    QTest::newRow("start/stop") << "startBtn" << false;
    QTest::newRow("all settings") << "setupBtn" << false;
    QTest::newRow("apply") << "applyBtn" << false;
    QTest::newRow("read recorder") << "recBtn" << false;
    QTest::newRow("connect") << "connBtn" << false;
    QTest::newRow("remove") << "rmBtn" << false;
}

void tst_confmenu::buttonsCloseTheMenu()
{
    QFETCH(QString, button);
    QFETCH(bool, staysOpen);
    menuRig r;
    // Connected to a device the link does not have: requests for it are dropped.
    tavList::_tav *t = r.add(33, 0, 200);
    // Index and flag are copied before the click, since the remove button deletes the entry they
    // come from.
    const int index = t->tavIndex;
    const bool processed = t->processed;
    QSignalSpy setup(r.menu.get(), &confMenu::neadShowSetup);
    QVERIFY(r.open(index));
    QTRY_VERIFY(r.menu->isVisible());
    r.button(qPrintable(button))->click();
    QCOMPARE(r.menu->isVisible(), staysOpen);
    // Visibility and binding go together: a menu that closed must have dropped its entry too.
    QCOMPARE(r.menu->entry != nullptr, staysOpen);
    if (button == QLatin1String("setupBtn")) {
        QCOMPARE(setup.count(), 1);
        QCOMPARE(setup.at(0).at(0).toInt(), index);
    } else {
        QCOMPARE(setup.count(), 0);
    }
    if (button == QLatin1String("startBtn"))
        QCOMPARE(r.list->getTavByIndex(index)->processed, !processed);
    if (button == QLatin1String("rmBtn"))
        QVERIFY(!r.list->getTavByIndex(index));
    // The entry is looked up afresh because the remove row has none left. In the other rows the
    // made-up device index is cleared before the rig is destroyed.
    if (tavList::_tav *left = r.list->getTavByIndex(index))
        left->devIndex = -1;
}

void tst_confmenu::applySendsTheMainChannel_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("mainCh");
    QTest::addColumn<int>("sent"); // -1: nothing
    QTest::newRow("type 0") << 0u << 0 << -1;
    QTest::newRow("type 33, channel 3") << 33u << 3 << 3;
    // Channels count from 0, so an instrument of 8 channels accepts 0 to 7 and channel 8 is
    // refused. Type 65 has 16, which makes 15 its last valid channel.
    QTest::newRow("type 33, channel 8 of 8") << 33u << 8 << -1;
    QTest::newRow("type 65, channel 15") << 65u << 15 << 15;
}

void tst_confmenu::applySendsTheMainChannel()
{
    QFETCH(uint, type);
    QFETCH(int, mainCh);
    QFETCH(int, sent);
    menuRig r;
    tavList::_tav *t = r.add(type, 11);
    t->mainCh = quint8(mainCh);
    // The request is observed on the instrument's options, so the test needs no connection: the
    // entry is created with device index -1.
    QSignalSpy applied(t->options, &optionsTAV8::onChApply);
    QVERIFY(r.open(t->tavIndex));
    r.button("applyBtn")->click();
    QCOMPARE(applied.count(), sent < 0 ? 0 : 1);
    if (sent >= 0)
        QCOMPARE(applied.at(0).at(0).toInt(), sent);
}

void tst_confmenu::applyStoresTheBoundSnapshot()
{
    menuRig r;
    tavList::_tav *t = r.add(0, 0);
    optionsTAV8 *o = t->options;
    // Type 0: the snapshot is stored, nothing is sent.
    const int dbId = r.sql->addDev(33, 77, QString());
    QVERIFY(dbId > 0);
    // The copies are owned here and lent to the database calls. Both snapshots are stored with the
    // same bytes, so until the apply they differ just in name and id.
    const std::unique_ptr<QByteArray> oldData(o->getData());
    const std::unique_ptr<QByteArray> oldRef(o->getRefAllData());
    const int factory = r.sql->setSnapShot(dbId, oldData.get(), oldRef.get(), "завод", 0);
    QVERIFY(factory > 0);
    const int user = r.sql->setSnapShot(dbId, oldData.get(), oldRef.get(), "моя", 0);
    QVERIFY(user > 0 && user != factory);
    t->dbId = dbId;
    t->snapshotId = user;
    // Makes the image differ from the stored bytes. Finding a snapshot with the new contents later
    // proves that the apply wrote them.
    o->devMeasMode = 1;
    QSignalSpy applied(o, &optionsTAV8::onChApply);
    QVERIFY(r.open(t->tavIndex));
    r.button("applyBtn")->click();
    QCOMPARE(applied.count(), 0);
    const std::unique_ptr<QByteArray> data(o->getData());
    const std::unique_ptr<QByteArray> ref(o->getRefAllData());
    // The search goes by contents. One hit, with the user snapshot's id, shows that it was updated
    // in place, that no new one was added and that the factory one kept its old bytes.
    const QVector<tavSql::tavSqlItem> found = r.sql->findSnapShot(data.get(), ref.get(), dbId);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).id, user);
    QCOMPARE(r.sql->getSnapShotInfo(user), QStringLiteral("моя"));
    QCOMPARE(t->snapshotId, user);

    // Without a bound snapshot nothing is stored.
    t->snapshotId = 0;
    // Gives a third image, equal to neither stored snapshot, so an empty search result means that
    // nothing was written.
    o->devMeasMode = 0;
    QVERIFY(r.open(t->tavIndex));
    r.button("applyBtn")->click();
    const std::unique_ptr<QByteArray> data0(o->getData());
    QVERIFY(r.sql->findSnapShot(data0.get(), ref.get(), dbId).isEmpty());
}

void tst_confmenu::connectOfDisconnected()
{
    menuRig r;
    QSignalSpy finds(r.list.get(), &tavList::doFindTav);
    QSignalSpy changes(r.list.get(), &tavList::onChange);

    // Known type and number: a search for it, the stored port is not opened.
    tavList::_tav *known = r.add(33, 1234);
    known->portName = QStringLiteral("/nonexistent/tty-known");
    QVERIFY(r.open(known->tavIndex));
    r.button("connBtn")->click();
    QCOMPARE(finds.count(), 1);
    QCOMPARE(finds.at(0).at(0).toInt(), known->tavIndex);
    QCOMPARE(known->devIndex, -1);

    // No number, and a port the catalogue lacks or no port at all: still disconnected.
    for (const QString &name : {QStringLiteral("/nonexistent/tty-gone"), QString()}) {
        // Number 0 rules out the search, which leaves the port name as the way to connect. The
        // unchanged count of searches after the loop confirms that path.
        tavList::_tav *offline = r.add(33, 0);
        offline->portName = name;
        // Creating the entry may already have been announced, so the count starts again here. The
        // failed attempt itself must give exactly one change.
        changes.clear();
        QVERIFY(r.open(offline->tavIndex));
        r.button("connBtn")->click();
        QCOMPARE(offline->devIndex, -1);
        QCOMPARE(changes.count(), 1);
    }
    QCOMPARE(finds.count(), 1);
    // No device was added to the link by any of the three attempts.
    QVERIFY(r.port->devThreads.isEmpty());
}

void tst_confmenu::removeRefusedWhileReadingBack()
{
    menuRig r;
    tavList::_tav *t = r.add(33, 3);
    const int index = t->tavIndex;
    bool reading = true;
    // The predicate captures the flag by reference, so the test can end the reading back without
    // installing a new one. The button takes up the new state at the next open.
    r.menu->setReadingBack([&](int i) { return reading && i == index; });
    QVERIFY(r.open(index));
    QVERIFY(!r.button("rmBtn")->isEnabled());
    // Even when pressed by other means: the entry stays.
    QMetaObject::invokeMethod(r.button("rmBtn"), "clicked", Q_ARG(bool, false));
    QVERIFY(r.list->getTavByIndex(index));

    reading = false;
    QSignalSpy removed(r.list.get(), &tavList::onRmTav);
    // The menu is unbound before the list deletes the entry: a refresh in between finds nothing.
    connect(r.list.get(), &tavList::onRmTav, r.menu.get(), [&] { QVERIFY(!r.menu->entry); });
    QVERIFY(r.open(index));
    QVERIFY(r.button("rmBtn")->isEnabled());
    r.button("rmBtn")->click();
    QCOMPARE(removed.count(), 1);
    QVERIFY(!r.list->getTavByIndex(index));
    QVERIFY(!r.menu->isVisible());
}

void tst_confmenu::recorderAsksBeforeReplacingPoints_data()
{
    QTest::addColumn<bool>("points");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("queued");
    // Without points there is nothing to lose, so the request goes out with no question and the
    // answer column is unused.
    QTest::newRow("no points") << false << int(QMessageBox::NoButton) << false << true;
    QTest::newRow("points, Yes") << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("points, No") << true << int(QMessageBox::No) << true << false;
    // Escape arrives as Cancel although the box offers just Yes and No. Anything other than Yes
    // has to keep the points.
    QTest::newRow("points, Escape") << true << int(QMessageBox::Cancel) << true << false;
}

void tst_confmenu::recorderAsksBeforeReplacingPoints()
{
    QFETCH(bool, points);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, queued);
    // Declared before the rig so that it is destroyed after it: the link is closed while the
    // simulator still runs.
    tavSimulator sim;
    QVERIFY(sim.start({QStringLiteral("--stream-ms"), QStringLiteral("0")}));
    testSerialPorts ports;
    // The simulated port is registered before addDev() looks for it by name.
    ports.add(sim);
    menuRig r;
    const int devIndex = r.port->addDev(sim.portName());
    QVERIFY(devIndex >= 0);
    r.port->onSetDelayTime(devIndex, 10, 10, 10);
    tavList::_tav *t = r.list->newTav(devIndex, true);
    // Set by hand because the test does not identify the instrument, and with type 0 the recorder
    // button would be disabled.
    t->options->setDevType(33);
    r.menu->setHasPoints([&](int) { return points; });
    QSignalSpy recorded(r.list.get(), &tavList::onReadRec);

    // Must exist before the click, which brings up the question and returns once it has been
    // answered.
    boxAnswer box{QMessageBox::StandardButton(answer)};
    QVERIFY(r.open(t->tavIndex));
    r.button("recBtn")->click();
    QCOMPARE(box.answered, asked);
    if (asked) {
        QCOMPARE(box.text, QStringLiteral("Очистить график?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    if (queued) {
        QVERIFY(recorded.wait(15000));
        QCOMPARE(recorded.count(), 1);
        // The second argument carries the points by channel. It can be taken out of the spy thanks
        // to the type registration in initTestCase.
        const auto items =
            recorded.at(0).at(1).value<QMap<quint8, QVector<optionsTAV8::_recItem>>>();
        QCOMPARE(items.size(), 2);
    } else {
        // A read queued after it goes out first: nothing was asked of the recorder.
        QVERIFY(r.open(t->tavIndex));
        // Shows an absence without waiting for a timeout. Requests go out in order, so once the
        // settings read appears in the simulator's log, a recorder request queued by the earlier
        // click would be there too. The menu is reopened first because the recorder button closed
        // it.
        r.button("readBtn")->click();
        QVERIFY(sim.waitForEvent(QStringLiteral("address 33"), 1, 15000));
        QCOMPARE(sim.countEvents(QStringLiteral("address 05")), 0);
        QCOMPARE(recorded.count(), 0);
    }
}

QTEST_MAIN(tst_confmenu)
#include "tst_confmenu.moc"
