// The channel popup menu on a real instrument list: what each entry changes in the image, what
// it sends, and what it refuses.

#include "confchmenu.h"
#include "dialogdriver.h"
#include "featconfui.h"
#include "mainwindowrig.h"
#include "qlabelclick.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Sends text to a widget one character at a time, as a keyboard would (Cyrillic included).
void type(QWidget *w, const QString &text)
{
    // The key code is the same for every character; the line edit takes the text carried by the
    // event. Each character is handled before the next is sent, so the menu sees every
    // intermediate text, unlike with setText().
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Each test function, and each data row of it, runs between init() and cleanup(), so it starts
// with a new home, list and menu. A test adds an instrument with addEntry(), opens the menu on one
// of its channels with open(), works the menu's widgets and then looks at the channel data and at
// the signals of the instrument's options.
class tst_confchmenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onOffSendsAtOnce_data();
    void onOffSendsAtOnce();
    void unitWaitsForApply();
    void customUnitText_data();
    void customUnitText();
    void customEntryWithoutTextKeepsTheUnit();
    void characteristicSetsDegrees();
    void compensationLabel_data();
    void compensationLabel();
    void listsByType_data();
    void listsByType();
    void channelOutOfRangeDoesNothing();
    void changeOfAnotherChannelRefreshes();
    void entriesActAfterTheMenuHid();
    void editorCancelReopensTheChannel();
    void editorApplySendsTheDeviceBlockOnce_data();
    void editorApplySendsTheDeviceBlockOnce();

private:
    optionsTAV8 *addEntry(uint type);
    // This and the next four look the widget up by object name on each call. They give null if the
    // name isn't there, and the tests use the result unchecked.
    QComboBox *unit() const { return menu->findChild<QComboBox *>("chMenuUnit"); }
    QLabelClick *onOff() const { return menu->findChild<QLabelClick *>("chMenuOnOff"); }
    QLabelClick *compens() const { return menu->findChild<QLabelClick *>("chMenuCompens"); }
    QToolButton *applyBtn() const { return menu->findChild<QToolButton *>("chMenuApplyBtn"); }
    QMenu *featureMenu() const { return menu->findChild<QMenu *>("chMenuFeatureMenu"); }
    // Any position will do, as no test looks at where the menu appears.
    void open(int tavIndex, uchar ch) { menu->show(tavIndex, QPoint(100, 100), ch); }

    // The members are declared in the order in which init() builds them, so the ones that others
    // point to come first.
    std::unique_ptr<appHome> home;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    std::unique_ptr<QWidget> parent;
    // Owned by the parent widget, so it must never be deleted here.
    confChMenu *menu = nullptr;
    // Index of the entry added last. A second addEntry() in a test moves it to the new entry.
    int index = -1;
};

// The order is fixed by what each step needs: the database path comes from the home, the list
// takes the port and the database, and the menu takes the parent and the list.
void tst_confchmenu::init()
{
    home = std::make_unique<appHome>();
    QVERIFY(home->isValid());
    QVERIFY(home->setProperties({}));
    sql = std::make_unique<tavSql>(home->dbPath(), nullptr);
    port = std::make_unique<TAVSerialPort>();
    list = std::make_unique<tavList>(port.get(), sql.get());
    parent = std::make_unique<QWidget>();
    menu = new confChMenu(parent.get(), list.get());
    // The tests make this connection themselves. The refresh after a change of another channel
    // comes in through it.
    connect(list.get(), &tavList::onChChange, menu, &confChMenu::onChChange);
}

// Takes things down in the reverse order. Resetting the parent deletes the menu, hence the null
// right after it, and the list goes before the port and the database whose plain pointers it was
// given.
void tst_confchmenu::cleanup()
{
    parent.reset();
    menu = nullptr;
    list.reset();
    port.reset();
    sql.reset();
    home.reset();
}

// Returns the options of the new entry and leaves its index in the member that open() is called
// with. Null means that the list made no entry; the index then keeps its old value.
optionsTAV8 *tst_confchmenu::addEntry(uint type)
{
    tavList::_tav *t = list->newTav(-1, true);
    if (!t)
        return nullptr;
    // The type decides how many channels there are and which lists the menu offers, so it is set
    // before the menu is opened.
    t->options->setDevType(type);
    index = t->tavIndex;
    return t->options;
}

void tst_confchmenu::onOffSendsAtOnce_data()
{
    QTest::addColumn<uint>("type");
    QTest::newRow("8 channels") << 33u;
    QTest::newRow("16 channels, new revision") << 0x0960AA0Fu;
}

void tst_confchmenu::onOffSendsAtOnce()
{
    QFETCH(uint, type);
    optionsTAV8 *o = addEntry(type);
    QVERIFY(o);
    // Both signals write into one list, which shows their order as well as their number. Two
    // separate spies would show only the number.
    QStringList order;
    connect(o, &optionsTAV8::onChChange, this,
            [&order](uchar ch) { order << QStringLiteral("change %1").arg(ch); });
    connect(o, &optionsTAV8::onChApply, this,
            [&order](uchar ch) { order << QStringLiteral("apply %1").arg(ch); });
    // Only a change from this value is checked later, so the test doesn't depend on the state in
    // which a new channel starts.
    const auto before = o->getCh(3).onOff;

    open(index, 3);
    QVERIFY(menu->isVisible());
    // Emits the label's signal directly, so the test needs no mouse position.
    emit onOff()->clicked();

    QCOMPARE(order, QStringList({"change 3", "apply 3"}));
    QVERIFY(o->getCh(3).onOff != before);
    QVERIFY(!menu->isVisible());
}

// The counterpart of the on/off entry: choosing a unit changes the image at once but sends nothing
// until the apply button is pressed, which also closes the menu.
void tst_confchmenu::unitWaitsForApply()
{
    optionsTAV8 *o = addEntry(33);
    QSignalSpy applied(o, &optionsTAV8::onChApply);
    open(index, 1);
    // The entry is found by its data, not its position, so the order of units in the box may
    // change freely.
    unit()->setCurrentIndex(unit()->findData(int(optionsTAV8::measVolt)));
    QCOMPARE(o->getCh(1).measType, optionsTAV8::measVolt);
    QCOMPARE(applied.count(), 0);

    applyBtn()->click();
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied.at(0).at(0).value<uchar>(), uchar(1));
    QVERIFY(!menu->isVisible());
}

// Gives the input, the text expected in the image, whether the hint about a refused character
// shows, and whether the input arrives in one piece or key by key.
void tst_confchmenu::customUnitText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("pasted");
    // Blanks at both ends don't count towards the limit: the 12 letters left after trimming are
    // cut to the first 10, and no hint appears.
    QTest::newRow("blanks around, cut to ten") << "  abcdefghijkl "
                                               << "abcdefghij" << false << false;
    QTest::newRow("cyrillic") << "мм"
                              << "мм" << false << false;
    // Typed key by key, the first letter is stored before the semicolon arrives. The semicolon
    // brings up the hint, and the letter after it is no longer stored.
    QTest::newRow("semicolon") << "г;л"
                               << "г" << true << false;
    QTest::newRow("comma") << "1,5"
                           << "1" << true << false;
    QTest::newRow("colon") << "a:b"
                           << "a" << true << false;
    QTest::newRow("blank inside") << "м м"
                                  << "м" << true << false;
    // A tab reaches a line edit only by pasting.
    QTest::newRow("pasted tab") << "a\tb"
                                << "" << true << true;
    // Pasted text arrives whole, so no usable part was stored before the bad character was seen
    // and the stored text stays empty. The same characters typed one by one would have left "a".
    QTest::newRow("pasted line end") << "a\nb"
                                     << "" << true << true;
    QTest::newRow("pasted text") << " Па "
                                 << "Па" << false << true;
}

void tst_confchmenu::customUnitText()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    QFETCH(bool, pasted);
    optionsTAV8 *o = addEntry(33);
    parent->show();
    open(index, 2);
    unit()->setCurrentIndex(unit()->findData(int(optionsTAV8::measTempCust)));
    QVERIFY(unit()->isEditable());
    QLineEdit *edit = unit()->lineEdit();
    // Clears what the box put into its editor, so that the stored text comes from this row alone.
    edit->clear();
    if (pasted)
        edit->setText(typed);
    else
        type(edit, typed);

    // A refused character stores nothing from there on: the text before it stays the unit.
    QCOMPARE(o->getChDimCust(2), stored);
    // Until a usable text is there the channel keeps its unit.
    QCOMPARE(o->getCh(2).measType == optionsTAV8::measTempCust, !stored.isEmpty());
    // Asks whether the hint would show if the menu did, so the answer doesn't depend on the menu
    // being on screen.
    QCOMPARE(menu->findChild<QLabel *>("chMenuUnitHint")->isVisibleTo(menu), refused);
    // Typing must not add entries: an editable combo box can otherwise grow by each text entered.
    QCOMPARE(unit()->count(), 4);
}

void tst_confchmenu::customEntryWithoutTextKeepsTheUnit()
{
    optionsTAV8 *o = addEntry(33);
    o->setChMeasType(4, optionsTAV8::measVolt, QString());
    // Created after the unit was set to volts, so that change isn't counted and zero below means
    // that choosing the custom entry changed nothing.
    QSignalSpy changed(o, &optionsTAV8::onChChange);
    open(index, 4);
    unit()->setCurrentIndex(unit()->findData(int(optionsTAV8::measTempCust)));
    QCOMPARE(o->getCh(4).measType, optionsTAV8::measVolt);
    QCOMPARE(changed.count(), 0);

    // A custom text typed later makes it the unit; switching away keeps the text in the image.
    type(unit()->lineEdit(), QStringLiteral("мм"));
    QCOMPARE(o->getCh(4).measType, optionsTAV8::measTempCust);
    QCOMPARE(o->getChDimCust(4), QStringLiteral("мм"));
    unit()->setCurrentIndex(unit()->findData(int(optionsTAV8::measResist)));
    QCOMPARE(o->getCh(4).measType, optionsTAV8::measResist);
    QCOMPARE(o->getChDimCust(4), QStringLiteral("мм"));
    // The fourth entry, index 3, keeps showing the custom text after another unit was chosen, so
    // the user can return to it.
    QCOMPARE(unit()->itemText(3), QStringLiteral("мм"));
}

// Choosing a characteristic has to set three things together: its source, its number and the unit.
// The channel starts in volts so that the switch to degrees can be seen.
void tst_confchmenu::characteristicSetsDegrees()
{
    optionsTAV8 *o = addEntry(0x0960AA0F);
    o->setChMeasType(0, optionsTAV8::measVolt, QString());
    open(index, 0);
    QMenu *m = featureMenu();
    QList<QAction *> actions = m->actions();
    // One entry for each of the instrument's 16 own characteristics, then two entries with
    // submenus.
    QCOMPARE(actions.size(), 16 + 2);
    actions.at(5)->trigger();
    QCOMPARE(o->getCh(0).featureType, optionsTAV8::featureInd);
    QCOMPARE(int(o->getCh(0).feature), 5);
    QCOMPARE(o->getCh(0).measType, optionsTAV8::measTemp);

    // Back to volts, or the unit check below would pass on what the first choice left behind.
    o->setChMeasType(0, optionsTAV8::measVolt, QString());
    QMenu *tc = m->actions().last()->menu();
    QVERIFY(tc && !tc->actions().isEmpty());
    tc->actions().at(1)->trigger();
    QCOMPARE(o->getCh(0).featureType, optionsTAV8::featureTC);
    QCOMPARE(int(o->getCh(0).feature), 1);
    QCOMPARE(o->getCh(0).measType, optionsTAV8::measTemp);

    // The check marks follow the channel: the thermocouple list's entry is the last one.
    emit m->aboutToShow();
    // Fetched again after aboutToShow, so the check marks are read from the entries the menu has
    // at that moment.
    actions = m->actions();
    for (int i = 0; i < actions.size(); ++i)
        QCOMPARE(actions.at(i)->isChecked(), i == actions.size() - 1);
}

// The kind is that of the instrument's own characteristic and is -1 where the source isn't one.
// Among own characteristics only the table kind allows compensation.
void tst_confchmenu::compensationLabel_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("thermocouple list") << int(optionsTAV8::featureTC) << -1 << true;
    QTest::newRow("own table") << int(optionsTAV8::featureInd) << int(featureTAV8::featureTable)
                               << true;
    QTest::newRow("own ITS-90") << int(optionsTAV8::featureInd) << int(featureTAV8::featureITS90)
                                << false;
    QTest::newRow("own polynomial")
        << int(optionsTAV8::featureInd) << int(featureTAV8::featurePolynom) << false;
    QTest::newRow("resistance list") << int(optionsTAV8::featureRT) << -1 << false;
    QTest::newRow("none") << int(optionsTAV8::featureNone) << -1 << false;
}

void tst_confchmenu::compensationLabel()
{
    QFETCH(int, source);
    QFETCH(int, kind);
    QFETCH(bool, enabled);
    optionsTAV8 *o = addEntry(34);
    // Skipped for -1, which isn't a value of the enumeration. The kind goes to characteristic 2,
    // the same one that the channel is given on the next line.
    if (kind >= 0)
        o->getFeature(2)->indType = featureTAV8::_featureIndType(kind);
    o->setChFeature(6, optionsTAV8::_chFeatureType(source), 2);
    open(index, 6);
    // A disabled label shows a dash instead of a name left from an earlier channel or
    // characteristic.
    QCOMPARE(compens()->isEnabled(), enabled);
    if (enabled)
        QCOMPARE(compens()->text(), o->getChFeatureCompesTPName(6));
    else
        QCOMPARE(compens()->text(), QStringLiteral("-"));
}

// Gives the type, the number of its own characteristics and whether the built-in lists can be
// used. Types 33 and 34 have eight each and differ in the lists alone.
void tst_confchmenu::listsByType_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("own");
    QTest::addColumn<bool>("lists");
    QTest::newRow("1") << 1u << 8 << false;
    QTest::newRow("33") << 33u << 8 << false;
    QTest::newRow("34") << 34u << 8 << true;
    QTest::newRow("65") << 65u << 16 << true;
    QTest::newRow("0x0960AA0F") << 0x0960AA0Fu << 16 << true;
}

void tst_confchmenu::listsByType()
{
    QFETCH(uint, type);
    QFETCH(int, own);
    QFETCH(bool, lists);
    addEntry(type);
    open(index, 0);
    const QList<QAction *> actions = featureMenu()->actions();
    // Unusable lists stay in the menu as disabled entries, so the count is the same with and
    // without them: 8 + 2 = 10 for types 33 and 34 alike.
    QCOMPARE(actions.size(), own + 2);
    QCOMPARE(actions.at(own)->menu()->isEnabled(), lists);
    QCOMPARE(actions.at(own + 1)->menu()->isEnabled(), lists);
    // The edit menu has no list entries, only the instrument's own characteristics can be edited.
    // The compensation menu below has one list besides them.
    QCOMPARE(menu->findChild<QMenu *>("chMenuEditMenu")->actions().size(), own);
    const QList<QAction *> compensation = menu->findChild<QMenu *>("chMenuCompensMenu")->actions();
    QCOMPARE(compensation.size(), own + 1);
    QCOMPARE(compensation.last()->menu()->isEnabled(), lists);
}

void tst_confchmenu::channelOutOfRangeDoesNothing()
{
    optionsTAV8 *o = addEntry(33);
    // The first channel number past the end: with eight channels the valid ones are 0 to 7, and
    // this asks for 8.
    open(index, uchar(o->getDevChCount()));
    QVERIFY(!menu->isVisible());
    // -1 stands for a menu bound to no instrument, so the refused call left no half-made binding.
    QCOMPARE(menu->boundIndex(), -1);
    // The list holds a single entry at this point, so the next index belongs to none.
    open(index + 1, 0);
    QVERIFY(!menu->isVisible());

    // An instrument of no type has no channels: nothing opens, nothing is sent.
    optionsTAV8 *none = addEntry(0);
    QSignalSpy sent(none, &optionsTAV8::onChApply);
    // The index now means the entry without a type, because addEntry() has just moved it. Even
    // channel 0 is out of range there.
    open(index, 0);
    QVERIFY(!menu->isVisible());
    QCOMPARE(sent.count(), 0);
}

void tst_confchmenu::changeOfAnotherChannelRefreshes()
{
    optionsTAV8 *o = addEntry(33);
    open(index, 1);
    QCOMPARE(unit()->currentData().toInt(), int(o->getCh(1).measType));
    // The channel's own state changed from elsewhere (another view), announced for channel 5.
    o->channels[1].measType = optionsTAV8::measVolt;
    // Writing the field directly, as above, emits nothing. This call supplies the signal, and
    // although it names channel 5 the menu has to reread channel 1, the one it shows.
    o->setChOnOff(5, optionsTAV8::chOff);
    QCOMPARE(unit()->currentData().toInt(), int(optionsTAV8::measVolt));

    // Once hidden, a refresh changes nothing.
    menu->hide();
    o->channels[1].measType = optionsTAV8::measResist;
    o->setChOnOff(5, optionsTAV8::chOn);
    // The box still shows volts while the image already says resistance: the signal arrived, but a
    // hidden menu ignores it.
    QCOMPARE(unit()->currentData().toInt(), int(optionsTAV8::measVolt));
}

void tst_confchmenu::entriesActAfterTheMenuHid()
{
    // Qt hides every open menu before it runs the chosen entry's handler.
    optionsTAV8 *o = addEntry(34);
    open(index, 3);
    QMenu *compensation = menu->findChild<QMenu *>("chMenuCompensMenu");
    menu->hide();
    // The menu is hidden by now, so the entry works only if hiding kept the instrument and channel
    // it was opened for. Entry 4 must reach channel 3 as compensation characteristic 4.
    compensation->actions().at(4)->trigger();
    QCOMPARE(o->getCh(3).featureTypeCompensTP, optionsTAV8::compensInd);
    QCOMPARE(int(o->getCh(3).featureCompesTP), 4);
    featureMenu()->actions().at(2)->trigger();
    QCOMPARE(int(o->getCh(3).feature), 2);
}

void tst_confchmenu::editorCancelReopensTheChannel()
{
    optionsTAV8 *o = addEntry(33);
    QSignalSpy applied(o, &optionsTAV8::onDevApply);
    // getData() hands over a heap object. The temporary unique_ptr frees it at the end of the
    // statement, after its bytes were copied.
    const QByteArray before = *std::unique_ptr<QByteArray>(o->getData());
    open(index, 5);
    QMenu *edit = menu->findChild<QMenu *>("chMenuEditMenu");
    featconfui *editor = menu->getEditor();
    bool ran = false;
    // Set up before the entry is triggered, because the trigger opens a modal dialog and returns
    // only when that is closed.
    dialogdriver::whenModal(editor, [&] {
        ran = true;
        editor->findChild<QPushButton *>("pushButton_2")->click();
    });
    edit->actions().at(2)->trigger();
    // Without this check the test would also pass if the editor never opened, as nothing would
    // have changed then either.
    QVERIFY(ran);
    QCOMPARE(applied.count(), 0);
    QCOMPARE(*std::unique_ptr<QByteArray>(o->getData()), before);
    // The edit entry closes the menu, so being visible again with the same instrument and channel
    // means that it was reopened after the cancel.
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->boundIndex(), index);
    QCOMPARE(int(menu->boundChannel()), 5);
}

void tst_confchmenu::editorApplySendsTheDeviceBlockOnce_data()
{
    QTest::addColumn<bool>("identityPending");
    QTest::newRow("identity written before") << false;
    QTest::newRow("identity pending") << true;
}

// Applying in the editor has to store the edited characteristic, assign it to the channel and send
// the device block once. If the instrument's identity is still unwritten, that goes out first.
void tst_confchmenu::editorApplySendsTheDeviceBlockOnce()
{
    QFETCH(bool, identityPending);
    optionsTAV8 *o = addEntry(33);
    QStringList polynom;
    // Ten coefficients as text, all "0" except number 1, which is "2.5". They give the editor a
    // valid polynomial to open with.
    for (int i = 0; i < 10; ++i)
        polynom << QString::number(i == 1 ? 2.5 : 0.0);
    QVERIFY(
        o->getFeature(2)->setFeature(featureTAV8::featurePolynom, QStringLiteral("poly"), polynom));
    // Volts beforehand, so that degrees at the end can only come from the apply.
    o->setChMeasType(5, optionsTAV8::measVolt, QString());
    o->identPending = identityPending;
    QStringList order;
    connect(o, &optionsTAV8::onIdentApply, this, [&order] { order << QStringLiteral("ident"); });
    connect(o, &optionsTAV8::onDevApply, this, [&order] { order << QStringLiteral("device"); });
    open(index, 5);
    featconfui *editor = menu->getEditor();
    // Registered before the trigger, as the editor blocks while it is open. The new name is typed
    // first and the button then applies and closes.
    dialogdriver::whenModal(editor, [&] {
        editor->findChild<QLineEdit *>("featName")->setText(QStringLiteral("edited"));
        editor->findChild<QPushButton *>("pushButton")->click();
    });
    // The menu hides before its entry runs: the apply must still reach the instrument.
    QMenu *edit = menu->findChild<QMenu *>("chMenuEditMenu");
    menu->hide();
    edit->actions().at(2)->trigger();

    // The comparison covers the whole list, so a second device block or an identity sent after it
    // would fail as well.
    QCOMPARE(order, identityPending ? QStringList({"ident", "device"}) : QStringList({"device"}));
    QVERIFY(!o->identPending);
    QCOMPARE(o->getFeature(2)->name, QStringLiteral("edited"));
    // The channel was never given characteristic 2 in this test. Editing it from the channel's
    // menu is what assigns it.
    QCOMPARE(o->getCh(5).featureType, optionsTAV8::featureInd);
    QCOMPARE(int(o->getCh(5).feature), 2);
    QCOMPARE(o->getCh(5).measType, optionsTAV8::measTemp);
    QVERIFY(menu->isVisible());
}

// Creates the QApplication that widgets and menus need before any test runs. The include below
// brings in the meta-object code for the class, which has to be compiled here because the class is
// declared in a source file.
QTEST_MAIN(tst_confchmenu)
#include "tst_confchmenu.moc"
