// The channel tab of the configuration dialog: rows, column menus for one channel or all of them,
// the custom unit entry and the individual characteristics.

#include "devconfchannels.h"
#include "featconfui.h"
#include "featuretav8.h"
#include "mlineedit.h"
#include "optionstav8.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

QString cell(const QTableWidget *t, int r, int c)
{
    const QTableWidgetItem *item = t->item(r, c);
    return item ? item->text() : QStringLiteral("<none>");
}

// Skips actions that open a submenu: data that was not set reads as 0 through toInt() and would
// match a search for 0. The result is null when no action matches, so callers that trigger it
// directly must pass a value the menu holds.
QAction *actionWithData(QMenu *menu, int data)
{
    for (QAction *a : menu->actions()) {
        if (a->menu() == nullptr && a->data().toInt() == data)
            return a;
    }
    return nullptr;
}

} // namespace

class tst_devconfchannels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void headerMeansAllChannels();
    void offChannelGreyColumnZeroBlack();
    void compensationColumn_data();
    void compensationColumn();
    void typeNoneHasEmptyTables();
    void allChannelsRefreshOnce();
    void unitMenuShowsCustomText();
    void customUnitEntry_data();
    void customUnitEntry();
    void listsDisabledUpTo33_data();
    void listsDisabledUpTo33();
    void lineEditSignals();

private:
    void bind(uint type);

    // Parent of both tables, which it deletes; their raw pointers are valid only from init() to
    // cleanup().
    std::unique_ptr<QWidget> dialog;
    QTableWidget *chTable = nullptr;
    QTableWidget *featTable = nullptr;
    devConfChannels *channels = nullptr;
    std::unique_ptr<optionsTAV8> image;
};

// Runs before each test and each data row, so no case sees tables or an image that another one
// changed. In the connection, channels is the context object, so Qt drops the link when either end
// is destroyed.
void tst_devconfchannels::init()
{
    dialog = std::make_unique<QWidget>();
    chTable = new QTableWidget(1, devConfChannels::colCount, dialog.get());
    featTable = new QTableWidget(0, 2, dialog.get());
    channels = new devConfChannels(dialog.get(), chTable, featTable, nullptr);
    image = std::make_unique<optionsTAV8>();
    // The dialog's refresh: every channel change of the bound image refreshes the rows.
    connect(image.get(), &optionsTAV8::onChChange, channels, [this] { channels->refreshRows(); });
}

void tst_devconfchannels::cleanup()
{
    // The dialog goes first, while the image handed over through setImage() still exists.
    dialog.reset();
    image.reset();
}

// The type is set before the image is handed over, because the rows and menu entries that
// rebuild() makes depend on it: type 0 leaves both tables empty.
void tst_devconfchannels::bind(uint type)
{
    image->setDevType(type);
    channels->setImage(image.get());
    channels->rebuild();
    channels->refreshRows();
}

void tst_devconfchannels::headerMeansAllChannels()
{
    bind(33);
    QMenu *unit = channels->columnMenu(devConfChannels::colUnit);
    // Row -1 stands for the header. The press must come before the trigger, since it decides which
    // channels the chosen action applies to.
    channels->cellPressed(-1, devConfChannels::colUnit);
    actionWithData(unit, optionsTAV8::measTemp)->trigger();
    for (uchar ch = 0; ch < 8; ++ch)
        QCOMPARE(image->getCh(ch).measType, optionsTAV8::measTemp);
    QCOMPARE(cell(chTable, 7, 1), QStringLiteral("°С"));

    // A row press acts on that channel alone.
    channels->cellPressed(3, devConfChannels::colUnit);
    actionWithData(unit, optionsTAV8::measVolt)->trigger();
    // Channel 3 must now hold measVolt, while 0 to 2 and 4 to 7 keep the measTemp given through
    // the header.
    for (uchar ch = 0; ch < 8; ++ch)
        QCOMPARE(image->getCh(ch).measType,
                 ch == 3 ? optionsTAV8::measVolt : optionsTAV8::measTemp);
    QCOMPARE(cell(chTable, 3, 1), QStringLiteral("мВ"));

    // Choosing a characteristic here changes only the characteristic.
    channels->cellPressed(3, devConfChannels::colFeature);
    // The entry with data 2 must store 2 as the channel's feature and leave the measVolt chosen
    // above in place.
    actionWithData(channels->columnMenu(devConfChannels::colFeature), 2)->trigger();
    QCOMPARE(int(image->getCh(3).feature), 2);
    QCOMPARE(image->getCh(3).measType, optionsTAV8::measVolt);
}

void tst_devconfchannels::offChannelGreyColumnZeroBlack()
{
    bind(33);
    channels->cellPressed(2, devConfChannels::colOnOff);
    actionWithData(channels->columnMenu(devConfChannels::colOnOff), 0)->trigger();
    QCOMPARE(image->getCh(2).onOff, optionsTAV8::chOff);
    QCOMPARE(cell(chTable, 2, 0), QStringLiteral("-"));
    QCOMPARE(chTable->item(2, 0)->foreground().color(), QColor(Qt::black));
    // Starts at 1 because column 0 keeps its black text even when the channel is off. Channel 1,
    // which is still on, serves as the comparison below.
    for (int c = 1; c < devConfChannels::colCount; ++c)
        QCOMPARE(chTable->item(2, c)->foreground().color(), QColor(Qt::lightGray));
    QCOMPARE(cell(chTable, 1, 0), QStringLiteral("Вкл."));
    QCOMPARE(chTable->item(1, 1)->foreground().color(), QColor(Qt::black));
}

// A kind of -1 leaves the type of the own characteristic alone. In these rows the cell applies
// only with mode 2, a type above 33, and either the thermocouple list or an own characteristic
// kept as a table. For example, mode 2 with type 34 and featureInd is still not shown when the
// kind is featureITS90.
void tst_devconfchannels::compensationColumn_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shown");
    // Copied to int because the columns are declared as int and QTest checks the type of each
    // value put into a row.
    const int tc = optionsTAV8::featureTC;
    const int ind = optionsTAV8::featureInd;
    const int rt = optionsTAV8::featureRT;
    const int table = featureTAV8::featureTable;
    const int its = featureTAV8::featureITS90;
    QTest::newRow("all, 34, thermocouple list") << 2u << 34u << tc << -1 << true;
    QTest::newRow("all, rev.4, own table") << 2u << 0x0950AA0Fu << ind << table << true;
    QTest::newRow("all, 34, own ITS-90") << 2u << 34u << ind << its << false;
    QTest::newRow("all, 34, resistance list") << 2u << 34u << rt << -1 << false;
    QTest::newRow("all, 34, none") << 2u << 34u << int(optionsTAV8::featureNone) << -1 << false;
    QTest::newRow("mode 1, 34, thermocouple list") << 1u << 34u << tc << -1 << false;
    QTest::newRow("mode 0, 34, own table") << 0u << 34u << ind << table << false;
    QTest::newRow("all, 33, thermocouple list") << 2u << 33u << tc << -1 << false;
}

void tst_devconfchannels::compensationColumn()
{
    QFETCH(uint, mode);
    QFETCH(uint, type);
    QFETCH(int, source);
    QFETCH(int, kind);
    QFETCH(bool, shown);
    image->setDevType(type);
    image->devCompensTP = mode; // as a decoded block may hold it, whatever the type allows
    // Characteristic 1 is the one channel 5 is pointed at just below, so its kind decides the
    // outcome when the source is featureInd.
    if (kind >= 0)
        image->getFeature(1)->indType = featureTAV8::_featureIndType(kind);
    image->setChFeature(5, optionsTAV8::_chFeatureType(source), 1);
    bind(type);
    QTableWidgetItem *item = chTable->item(5, devConfChannels::colCompens);
    // The expected name is taken from the image, so this checks that the cell shows the image's
    // text, not how that text reads.
    QCOMPARE(item->text(), shown ? image->getChFeatureCompesTPName(5) : QStringLiteral("-"));
    QCOMPARE(bool(item->flags() & Qt::ItemIsEnabled), shown);

    // A press on a cell that does not apply opens nothing.
    QMenu *menu = channels->columnMenu(devConfChannels::colCompens);
    channels->cellPressed(5, devConfChannels::colCompens);
    QCOMPARE(menu->isVisible(), shown);
    // Closes a menu that the press opened, so that no popup is left behind for the next row.
    menu->hide();
}

void tst_devconfchannels::typeNoneHasEmptyTables()
{
    bind(0);
    QCOMPARE(chTable->rowCount(), 0);
    QCOMPARE(featTable->rowCount(), 0);
    // The menu holds one entry per channel plus two lists, so with no channels 0 + 2 entries
    // remain.
    const QList<QAction *> feature = channels->columnMenu(devConfChannels::colFeature)->actions();
    QCOMPARE(feature.size(), 2); // only the two list entries
    QVERIFY(feature.at(0)->menu() && feature.at(1)->menu());
    QCOMPARE(channels->columnMenu(devConfChannels::colCompens)->actions().size(), 1);
}

void tst_devconfchannels::allChannelsRefreshOnce()
{
    bind(0x0960AA0F);
    QSignalSpy refreshed(channels, &devConfChannels::rowsRefreshed);
    channels->cellPressed(-1, devConfChannels::colCurrent);
    actionWithData(channels->columnMenu(devConfChannels::colCurrent), 1)->trigger();
    // init() refreshes the rows on every onChChange, so a choice for all sixteen channels must not
    // signal each channel separately: one refresh per channel would count 16 here.
    QCOMPARE(refreshed.count(), 1);
    for (uchar ch = 0; ch < 16; ++ch)
        QCOMPARE(int(image->getCh(ch).current), 1);

    // Cleared so that the next count covers the single-channel choice alone, which must refresh
    // the rows exactly once as well.
    refreshed.clear();
    channels->cellPressed(9, devConfChannels::colCurrent);
    actionWithData(channels->columnMenu(devConfChannels::colCurrent), 0)->trigger();
    QCOMPARE(refreshed.count(), 1);
}

void tst_devconfchannels::unitMenuShowsCustomText()
{
    bind(33);
    image->setChMeasType(4, optionsTAV8::measTempCust, QStringLiteral("мм"));
    // Channel 5 gets a custom text and then a standard unit with an empty text. Its entry field
    // must therefore open blank, showing neither its own former text nor the one just shown for
    // channel 4.
    image->setChMeasType(5, optionsTAV8::measTempCust, QStringLiteral("гр"));
    image->setChMeasType(5, optionsTAV8::measVolt, QString());
    QMenu *unit = channels->columnMenu(devConfChannels::colUnit);

    channels->cellPressed(4, devConfChannels::colUnit);
    QCOMPARE(channels->unitEdit()->text(), QStringLiteral("мм"));
    // The last action stands for the custom unit, so it is checked for channel 4 and must lose the
    // mark when channel 5 is pressed.
    QVERIFY(unit->actions().last()->isChecked());
    unit->hide();

    channels->cellPressed(5, devConfChannels::colUnit);
    QCOMPARE(channels->unitEdit()->text(), QString());
    QVERIFY(actionWithData(unit, optionsTAV8::measVolt)->isChecked());
    QVERIFY(!unit->actions().last()->isChecked());
    unit->hide();

    // The header stands for no single channel, so the field is blank and no unit is checked,
    // although channel 4 has a custom one.
    channels->cellPressed(-1, devConfChannels::colUnit);
    QCOMPARE(channels->unitEdit()->text(), QString());
    for (QAction *a : unit->actions())
        QVERIFY(!a->isChecked());
    unit->hide();
}

// The second column is the text expected in the image. "  abcdefghijkl " trims to twelve letters
// and is then cut to the first ten, "abcdefghij". An empty value means that nothing was stored and
// the channel must keep its unit.
void tst_devconfchannels::customUnitEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("cut to ten after trimming") << "  abcdefghijkl "
                                               << "abcdefghij";
    QTest::newRow("semicolon refused") << "г;л"
                                       << "";
    QTest::newRow("tab refused") << "a\tb"
                                 << "";
    QTest::newRow("blank inside refused") << "a b"
                                          << "";
    QTest::newRow("empty keeps the unit") << "   "
                                          << "";
}

void tst_devconfchannels::customUnitEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    bind(33);
    // Starts from measVolt without a custom text, so a refused entry can be told from an accepted
    // one by the unit as well as by the text.
    image->setChMeasType(6, optionsTAV8::measVolt, QString());
    channels->cellPressed(6, devConfChannels::colUnit);
    mLineEdit *edit = channels->unitEdit();
    emit edit->clicked();
    // A channel without a custom text keeps its unit until one is entered.
    QCOMPARE(image->getCh(6).measType, optionsTAV8::measVolt);
    edit->setText(typed);
    // setText() does not raise editingFinished(), so the test emits it to make the entry take
    // effect.
    emit edit->editingFinished();
    QCOMPARE(image->getChDimCust(6), stored);
    QCOMPARE(image->getCh(6).measType,
             stored.isEmpty() ? optionsTAV8::measVolt : optionsTAV8::measTempCust);
    channels->columnMenu(devConfChannels::colUnit)->hide();
}

// The boundary lies between 33 and 34, and the rows test both sides of it.
void tst_devconfchannels::listsDisabledUpTo33_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("1") << 1u << false;
    QTest::newRow("17") << 17u << false;
    QTest::newRow("33") << 33u << false;
    QTest::newRow("34") << 34u << true;
    QTest::newRow("0x0970AA0F") << 0x0970AA0Fu << true;
}

void tst_devconfchannels::listsDisabledUpTo33()
{
    QFETCH(uint, type);
    QFETCH(bool, enabled);
    bind(type);
    const QList<QAction *> feature = channels->columnMenu(devConfChannels::colFeature)->actions();
    // The entries for the channels' own characteristics come first and the two lists last: with N
    // channels the lists sit at N and N + 1.
    QCOMPARE(feature.size(), image->getDevChCount() + 2);
    QCOMPARE(feature.at(feature.size() - 2)->menu()->isEnabled(), enabled);
    QCOMPARE(feature.last()->menu()->isEnabled(), enabled);
    QCOMPARE(
        channels->columnMenu(devConfChannels::colCompens)->actions().last()->menu()->isEnabled(),
        enabled);
    QCOMPARE(featTable->rowCount(), image->getDevChCount());
    // The name is looked up by indType, so the order of getFeatureTypeStr() has to follow the
    // values of that enum.
    QCOMPARE(cell(featTable, 0, 1),
             featureTAV8::getFeatureTypeStr().at(image->getFeature(0)->indType));
}

void tst_devconfchannels::lineEditSignals()
{
    mLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.setCursorPosition(1);
    QSignalSpy clicked(&edit, &mLineEdit::clicked);
    QSignalSpy enter(&edit, &mLineEdit::enterPress);
    // A plain QLineEdit moves its cursor to where a click lands; here it must stay at 1.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(edit.cursorPosition(), 1); // the press places no cursor
    QTest::keyClick(&edit, Qt::Key_Return);
    // Return and the keypad's Enter are different Qt keys, so each is pressed once, giving a count
    // of two.
    QTest::keyClick(&edit, Qt::Key_Enter);
    QCOMPARE(enter.count(), 2);
    // The letter goes in at cursor position 1 and turns "abc" into "axbc", so neither the click
    // nor the two Enter keys moved the cursor or changed the text.
    QTest::keyClick(&edit, Qt::Key_X);
    QCOMPARE(enter.count(), 2);
    QCOMPARE(edit.text(), QStringLiteral("axbc"));
}

// Supplies the application object that the widgets need. The moc include that follows is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_devconfchannels)
#include "tst_devconfchannels.moc"
