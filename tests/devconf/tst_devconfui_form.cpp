// The configuration form: its widget tree with object names and classes, its exact texts, the
// page it leaves selected, and the 30 slots it connects by name, all without a single warning.
#include "appresources.h"
#include "devconfui.h"
#include "ui_devconfui.h"

#include <QLayout>
#include <QMetaMethod>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

// Builds the form with setupUi() on a slotRecorder and compares it with literal tables: a class
// per object name, a text per property, a slot per signal. Table-driven rows build a new recorder
// each time, so nothing carries over from row to row. kSlots serves two tests: one invokes the
// signals and reads the recorder's log, the other compares the list with the meta-object of
// devConfUI. Qt matches slots to widgets by name at run time, so a mismatch shows up as a warning,
// not as a compile error; initTestCase() therefore insists on fatal warnings.
struct slotOfForm
{
    // Object name of the sender, looked up with findChild(); it must also be the middle part of
    // the slot's name, or Qt does not connect the two.
    const char *object;
    // indexOfSignal() gets this text unchanged, so a const QString & parameter has to be written
    // QString and no blank may follow a comma.
    const char *signal; // normalised signature
    // Doubles as the row's tag and as the exact text the recorder logs, so the literals in
    // slotRecorder have to agree with it character by character.
    const char *slot;
};

// Every slot the form connects by name, in the dialog's slot order.
const slotOfForm kSlots[] = {
    {"pushButton_5", "clicked()", "on_pushButton_5_clicked()"},
    {"featTable", "cellDoubleClicked(int,int)", "on_featTable_cellDoubleClicked(int,int)"},
    {"devGetConfBtn", "clicked()", "on_devGetConfBtn_clicked()"},
    {"pushButton", "clicked()", "on_pushButton_clicked()"},
    {"chTable", "cellPressed(int,int)", "on_chTable_cellPressed(int,int)"},
    {"chTable", "cellEntered(int,int)", "on_chTable_cellEntered(int,int)"},
    {"devNumEdit", "editingFinished()", "on_devNumEdit_editingFinished()"},
    {"devTypeCB", "currentIndexChanged(int)", "on_devTypeCB_currentIndexChanged(int)"},
    {"devMeasRoundCB", "currentIndexChanged(int)", "on_devMeasRoundCB_currentIndexChanged(int)"},
    {"devMeasTimeCB", "currentIndexChanged(int)", "on_devMeasTimeCB_currentIndexChanged(int)"},
    {"devMeasModeCB", "currentIndexChanged(int)", "on_devMeasModeCB_currentIndexChanged(int)"},
    {"devCompensTPCB", "currentIndexChanged(int)", "on_devCompensTPCB_currentIndexChanged(int)"},
    {"devChReversCB", "currentIndexChanged(int)", "on_devChReversCB_currentIndexChanged(int)"},
    {"devZakorotkaCB", "currentIndexChanged(int)", "on_devZakorotkaCB_currentIndexChanged(int)"},
    {"pushButton_2", "clicked()", "on_pushButton_2_clicked()"},
    {"t0Edit", "editingFinished()", "on_t0Edit_editingFinished()"},
    {"rmDevBtn", "clicked()", "on_rmDevBtn_clicked()"},
    {"pushButton_3", "clicked()", "on_pushButton_3_clicked()"},
    {"pushButton_4", "clicked()", "on_pushButton_4_clicked()"},
    {"rmDBBtn", "clicked()", "on_rmDBBtn_clicked()"},
    {"dbSearchEdit", "textChanged(QString)", "on_dbSearchEdit_textChanged(QString)"},
    {"addDBBtn", "clicked()", "on_addDBBtn_clicked()"},
    {"saveDBBtn", "clicked()", "on_saveDBBtn_clicked()"},
    {"dbFindCB", "currentIndexChanged(int)", "on_dbFindCB_currentIndexChanged(int)"},
    {"dbFindCB", "activated(int)", "on_dbFindCB_activated(int)"},
    {"pushButton_7", "clicked()", "on_pushButton_7_clicked()"},
    {"pushButton_8", "clicked()", "on_pushButton_8_clicked()"},
    {"devNameEdit", "editingFinished()", "on_devNameEdit_editingFinished()"},
    {"chUPB", "clicked()", "on_chUPB_clicked()"},
    {"pushButton_6", "released()", "on_pushButton_6_released()"},
};

} // namespace

// A dialog with the form's 30 slots that records which one ran, to see each signal reach it.
class slotRecorder : public QDialog
{
    Q_OBJECT
public:
    // Both members exist before this body runs, so a slot that fires while setupUi() is still
    // working can append to the log. Being private does not keep the slots from being connected,
    // because Qt calls them through the meta-object.
    slotRecorder() { ui.setupUi(this); }
    // Holds plain pointers to widgets that the dialog owns as children, so they are valid for as
    // long as the recorder lives.
    Ui_devConfUI ui;
    // Signatures in the order the slots ran. A signal connected twice would leave its slot here
    // twice, which the comparison with a one-element list catches.
    QStringList called;

private slots:
    void on_pushButton_5_clicked() { called << QStringLiteral("on_pushButton_5_clicked()"); }
    // The unnamed parameters have to stay: they are part of the signature by which Qt finds the
    // matching signal.
    void on_featTable_cellDoubleClicked(int, int)
    {
        called << QStringLiteral("on_featTable_cellDoubleClicked(int,int)");
    }
    void on_devGetConfBtn_clicked() { called << QStringLiteral("on_devGetConfBtn_clicked()"); }
    void on_pushButton_clicked() { called << QStringLiteral("on_pushButton_clicked()"); }
    void on_chTable_cellPressed(int, int)
    {
        called << QStringLiteral("on_chTable_cellPressed(int,int)");
    }
    void on_chTable_cellEntered(int, int)
    {
        called << QStringLiteral("on_chTable_cellEntered(int,int)");
    }
    void on_devNumEdit_editingFinished()
    {
        called << QStringLiteral("on_devNumEdit_editingFinished()");
    }
    // The int in the signature picks the signal: some Qt versions also have a currentIndexChanged
    // that carries the item text.
    void on_devTypeCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devTypeCB_currentIndexChanged(int)");
    }
    void on_devMeasRoundCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devMeasRoundCB_currentIndexChanged(int)");
    }
    void on_devMeasTimeCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devMeasTimeCB_currentIndexChanged(int)");
    }
    void on_devMeasModeCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devMeasModeCB_currentIndexChanged(int)");
    }
    void on_devCompensTPCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devCompensTPCB_currentIndexChanged(int)");
    }
    void on_devChReversCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devChReversCB_currentIndexChanged(int)");
    }
    void on_devZakorotkaCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_devZakorotkaCB_currentIndexChanged(int)");
    }
    void on_pushButton_2_clicked() { called << QStringLiteral("on_pushButton_2_clicked()"); }
    void on_t0Edit_editingFinished() { called << QStringLiteral("on_t0Edit_editingFinished()"); }
    void on_rmDevBtn_clicked() { called << QStringLiteral("on_rmDevBtn_clicked()"); }
    void on_pushButton_3_clicked() { called << QStringLiteral("on_pushButton_3_clicked()"); }
    void on_pushButton_4_clicked() { called << QStringLiteral("on_pushButton_4_clicked()"); }
    void on_rmDBBtn_clicked() { called << QStringLiteral("on_rmDBBtn_clicked()"); }
    // Taking the QString by value still matches a signal that passes const QString &, since both
    // normalise to QString.
    void on_dbSearchEdit_textChanged(QString)
    {
        called << QStringLiteral("on_dbSearchEdit_textChanged(QString)");
    }
    void on_addDBBtn_clicked() { called << QStringLiteral("on_addDBBtn_clicked()"); }
    void on_saveDBBtn_clicked() { called << QStringLiteral("on_saveDBBtn_clicked()"); }
    void on_dbFindCB_currentIndexChanged(int)
    {
        called << QStringLiteral("on_dbFindCB_currentIndexChanged(int)");
    }
    // The second slot on dbFindCB. Invoking currentIndexChanged(int) directly must not bring this
    // one into the log, nor the other way round.
    void on_dbFindCB_activated(int) { called << QStringLiteral("on_dbFindCB_activated(int)"); }
    void on_pushButton_7_clicked() { called << QStringLiteral("on_pushButton_7_clicked()"); }
    void on_pushButton_8_clicked() { called << QStringLiteral("on_pushButton_8_clicked()"); }
    void on_devNameEdit_editingFinished()
    {
        called << QStringLiteral("on_devNameEdit_editingFinished()");
    }
    void on_chUPB_clicked() { called << QStringLiteral("on_chUPB_clicked()"); }
    // Tied to released(), unlike the other buttons in kSlots; invoking clicked() on this button
    // would log nothing.
    void on_pushButton_6_released() { called << QStringLiteral("on_pushButton_6_released()"); }
};

// Qt Test runs the private slots in declaration order and calls a function with the suffix _data
// first, to fill the rows of its namesake. There are no fixture members; the tests build the forms
// they need.
class tst_devconfui_form : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void objectClasses_data();
    void objectClasses();
    void texts_data();
    void texts();
    void slotsConnectByName_data();
    void slotsConnectByName();
    void dialogHasEverySlot();
    void initialStates();
    void tablesAndLayouts();
    void objectNameKept();
};

// Runs before the other tests; if a check fails here, Qt Test skips them, so the form is not
// examined under weaker conditions.
void tst_devconfui_form::initTestCase()
{
    initAppResources();
    // With this variable in force a qWarning() ends the process, which turns a slot that finds no
    // widget into a failure. Nothing here sets it, so it has to come from the environment the test
    // is started in.
    QVERIFY(qEnvironmentVariableIsSet("QT_FATAL_WARNINGS"));
}

// Layouts are listed beside widgets because they are QObjects with names too. A widget renamed or
// exchanged in the form needs its row here changed as well.
void tst_devconfui_form::objectClasses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    const char *const table[][2] = {
        {"verticalLayout_4", "QVBoxLayout"},
        {"horizontalLayout_5", "QHBoxLayout"},
        {"verticalLayout_6", "QVBoxLayout"},
        {"groupBox", "QGroupBox"},
        {"formLayout_2", "QFormLayout"},
        {"label_11", "QLabel"},
        {"devNameEdit", "QLineEdit"},
        {"label_9", "QLabel"},
        {"devPortEdit", "QLineEdit"},
        {"label", "QLabel"},
        {"devNumEdit", "QLineEdit"},
        {"label_2", "QLabel"},
        {"devTypeCB", "QComboBox"},
        {"label_3", "QLabel"},
        {"devMeasRoundCB", "QComboBox"},
        {"label_4", "QLabel"},
        {"devMeasTimeCB", "QComboBox"},
        {"label_5", "QLabel"},
        {"devMeasModeCB", "QComboBox"},
        {"label_6", "QLabel"},
        {"devCompensTPCB", "QComboBox"},
        {"label_7", "QLabel"},
        {"devChReversCB", "QComboBox"},
        {"label_8", "QLabel"},
        {"devZakorotkaCB", "QComboBox"},
        {"dbBox", "QGroupBox"},
        {"verticalLayout_7", "QVBoxLayout"},
        {"horizontalLayout_6", "QHBoxLayout"},
        {"dbStatusLabel", "QLabel"},
        {"saveDBBtn", "QToolButton"},
        {"addDBBtn", "QToolButton"},
        {"horizontalLayout_7", "QHBoxLayout"},
        {"dbSearchEdit", "QLineEdit"},
        {"dbTypeCB", "QComboBox"},
        {"dbFindCB", "QComboBox"},
        {"infoText", "QPlainTextEdit"},
        {"horizontalLayout_8", "QHBoxLayout"},
        {"rmDBBtn", "QToolButton"},
        {"tabWidget", "QTabWidget"},
        {"tab", "QWidget"},
        {"verticalLayout_2", "QVBoxLayout"},
        {"chTable", "QTableWidget"},
        {"tab_2", "QWidget"},
        {"verticalLayout_3", "QVBoxLayout"},
        {"featTable", "QTableWidget"},
        {"tab_3", "QWidget"},
        {"verticalLayout", "QVBoxLayout"},
        {"refGBox", "QGroupBox"},
        {"verticalLayout_5", "QVBoxLayout"},
        {"horizontalLayout_2", "QHBoxLayout"},
        {"label_10", "QLabel"},
        {"t0Edit", "QLineEdit"},
        {"refTable", "QTableWidget"},
        {"horizontalLayout_3", "QHBoxLayout"},
        {"pushButton_2", "QPushButton"},
        {"pushButton", "QPushButton"},
        {"horizontalLayout_4", "QHBoxLayout"},
        {"rmDevBtn", "QToolButton"},
        {"tab_4", "QWidget"},
        {"verticalLayout_8", "QVBoxLayout"},
        {"refShiftGBox", "QGroupBox"},
        {"verticalLayout_12", "QVBoxLayout"},
        {"label_12", "QLabel"},
        {"rShiftTable", "QTableWidget"},
        {"label_13", "QLabel"},
        {"ch8ShiftTable", "QTableWidget"},
        {"ch16ShiftTable", "QTableWidget"},
        {"horizontalLayout_9", "QHBoxLayout"},
        {"pushButton_7", "QPushButton"},
        {"chUPB", "QPushButton"},
        {"pushButton_8", "QPushButton"},
        {"uShiftGBox", "QGroupBox"},
        {"verticalLayout_10", "QVBoxLayout"},
        {"uShiftTable", "QTableWidget"},
        {"gridLayout", "QGridLayout"},
        {"pushButton_3", "QPushButton"},
        {"pushButton_4", "QPushButton"},
        {"pgBar", "QProgressBar"},
        {"devGetConfBtn", "QPushButton"},
        {"pushButton_5", "QPushButton"},
        {"pushButton_6", "QPushButton"},
    };
    // The object name serves as the tag, so a failure reports the widget at once. Latin-1 is
    // enough, as names and classes are plain ASCII.
    for (const auto &row : table)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void tst_devconfui_form::objectClasses()
{
    QFETCH(QString, name);
    QFETCH(QString, cls);
    slotRecorder d;
    // The search is recursive and asks for QObject, not QWidget, so that it also reaches layouts
    // nested in other layouts. Exactly one hit is required, because with duplicates a lookup by
    // name would depend on the order of the children.
    const QList<QObject *> found = d.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // className() gives the object's exact class. A subclass of QTableWidget under the name
    // chTable would fail here, although a qobject_cast to QTableWidget would accept it.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), cls);
}

// The property name is kept as a QByteArray because QObject::property() takes a const char *.
void tst_devconfui_form::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");
    // Compared character by character, including trailing blanks such as the one after "Смещения
    // <U>". Rows with "" demand that no text is set; QString treats null and empty as equal, so
    // either passes.
    const char *const table[][3] = {
        {"groupBox", "title", "Настройки прибора"},
        {"label_11", "text", "Имя прибора"},
        {"devNameEdit", "placeholderText", "Имя прибора"},
        {"label_9", "text", "Порт"},
        {"devPortEdit", "placeholderText", "Порт связи"},
        {"label", "text", "Номер прибора"},
        {"devNumEdit", "placeholderText", "Номер прибора"},
        {"label_2", "text", "Тип прибора"},
        {"label_3", "text", "Округление температуры, °С"},
        {"label_4", "text", "Время измерений"},
        {"label_5", "text", "Режим"},
        {"label_6", "text", "Компенсация холодного спая ТП"},
        {"label_7", "text", "Реверс каналов"},
        {"label_8", "text", "Закоротка"},
        {"dbBox", "title", "БД настроек приборов"},
        {"dbStatusLabel", "text", "[!]"},
        {"dbStatusLabel", "toolTip", "Настройка изменена, но не сохранена"},
        {"dbStatusLabel", "styleSheet", "color: orange;\nfont-weight: bold;"},
        {"saveDBBtn", "toolTip", "Сохранить кофигурацию"},
        {"saveDBBtn", "text", ""},
        {"addDBBtn", "toolTip", "Сохранить конфигурацию как новую"},
        {"addDBBtn", "text", ""},
        {"dbSearchEdit", "toolTip", "Поиск в БД"},
        {"rmDBBtn", "toolTip", "Удалить конфигурацию"},
        {"rmDBBtn", "text", ""},
        {"refGBox", "title", "ВНИМАНИЕ! Изменение опор может привести к поломке прибора!"},
        {"label_10", "text", "T0:"},
        {"pushButton_2", "text", "Считать"},
        {"pushButton_2", "toolTip", "Считать опоры из прибора"},
        {"pushButton", "text", "Загрузить"},
        {"pushButton", "toolTip", "Загрузить опоры в прибор"},
        {"rmDevBtn", "toolTip", "Удалить всю информацию о приборе из БД"},
        {"rmDevBtn", "text", ""},
        {"refShiftGBox", "title", "ВНИМАНИЕ! Изменение опор может привести к поломке прибора!"},
        {"label_12", "text", "Смещение <0> сопротивления по опорным резисторам "},
        {"label_13", "text", "Смещение <0> напряжения по каналам"},
        {"pushButton_7", "text", "Считать"},
        {"pushButton_7", "toolTip", "Считать опоры из прибора"},
        {"chUPB", "text", "> U <"},
        {"pushButton_8", "text", "Загрузить"},
        {"pushButton_8", "toolTip", "Загрузить опоры в прибор"},
        {"uShiftGBox", "title", "Смещения <U> "},
        {"pushButton_3", "text", "Загрузить"},
        {"pushButton_3", "toolTip", "Загрузить настройки из файла"},
        {"pushButton_4", "text", "Сохранить"},
        {"pushButton_4", "toolTip", "Сохранить настройки в файл"},
        {"devGetConfBtn", "text", "Считать"},
        {"devGetConfBtn", "toolTip", "Считать настройи прибора"},
        {"pushButton_5", "text", "Применить"},
        {"pushButton_5", "toolTip", "Применить настройки"},
        {"pushButton_6", "text", "Закрыть"},
        {"pushButton_6", "toolTip", "Закрыть настройки"},
    };
    for (const auto &row : table) {
        // The tag joins object and property, for example "dbStatusLabel.toolTip", because one
        // object may have several rows. The third column goes through fromUtf8(), as the texts are
        // Cyrillic; Latin-1 would garble them.
        QTest::addRow("%s.%s", row[0], row[1])
            << QString::fromLatin1(row[0]) << QByteArray(row[1]) << QString::fromUtf8(row[2]);
    }
}

// Reads the value through the property system, so titles, tool tips, placeholders and style sheets
// share one path with no cast to the widget's class.
void tst_devconfui_form::texts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);
    slotRecorder d;
    // findChild() returns null for an unknown name; the QVERIFY below ends the row before the
    // pointer is used.
    QObject *o = d.findChild<QObject *>(name);
    QVERIFY(o);
    QCOMPARE(o->property(property.constData()).toString(), text);
}

// Tagged by slot and not by object, since chTable and dbFindCB each occur twice with different
// signals.
void tst_devconfui_form::slotsConnectByName_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("slot");
    for (const slotOfForm &s : kSlots) {
        QTest::newRow(s.slot) << QString::fromLatin1(s.object) << QByteArray(s.signal)
                              << QString::fromLatin1(s.slot);
    }
}

// Invokes the signal through the meta-object instead of imitating the user. This works for
// disabled widgets such as saveDBBtn, and for combo boxes without looking at their items, where a
// simulated click or selection might do nothing.
void tst_devconfui_form::slotsConnectByName()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, signal);
    QFETCH(QString, slot);
    slotRecorder d;
    // Drops whatever setupUi() may have triggered, so that the final comparison sees this one
    // signal alone.
    d.called.clear();
    QObject *sender = d.findChild<QObject *>(object);
    QVERIFY(sender);
    // The index is absolute and covers inherited signals: clicked() is declared in
    // QAbstractButton, not in QPushButton. method() takes the same kind of index, so it can be
    // passed on as it is.
    const int at = sender->metaObject()->indexOfSignal(signal.constData());
    QVERIFY2(at >= 0, signal.constData());
    const QMetaMethod m = sender->metaObject()->method(at);
    // Arguments of the signal's own types; their values do not matter here.
    int a = 0;
    // Needed for the three table signals that carry a row and a column: cellDoubleClicked,
    // cellPressed and cellEntered.
    int b = 0;
    QString text;
    bool ok = false;
    // The count is tested first because parameterType(0) has a meaning only if there is a
    // parameter. Thus "clicked()" resolves to the variant without the optional bool and takes the
    // first branch, textChanged the second, activated(int) the third and cellPressed(int,int) the
    // last.
    if (m.parameterCount() == 0)
        ok = m.invoke(sender, Qt::DirectConnection);
    else if (m.parameterType(0) == QMetaType::QString)
        ok = m.invoke(sender, Qt::DirectConnection, Q_ARG(QString, text));
    else if (m.parameterCount() == 1)
        ok = m.invoke(sender, Qt::DirectConnection, Q_ARG(int, a));
    else
        ok = m.invoke(sender, Qt::DirectConnection, Q_ARG(int, a), Q_ARG(int, b));
    // invoke() returns false if the arguments do not fit the signature, so a new signal type in
    // kSlots that needs another branch fails here and not by an empty log.
    QVERIFY(ok);
    // The connections are direct, so the log is complete once invoke() returns. Equality with one
    // entry proves that the slot ran, ran once, and that no other slot ran with it.
    QCOMPARE(d.called, QStringList{slot});
}

void tst_devconfui_form::dialogHasEverySlot()
{
    // The dialog itself declares each slot, so that its own setupUi connects all 30.
    const QMetaObject &mo = devConfUI::staticMetaObject;
    // Balance of the two lists: the first loop adds one per kSlots entry, the second takes one off
    // per on_ method of the class. With 30 entries and 31 such methods the result would be -1, so
    // a slot missing from kSlots is noticed too.
    int bySlotName = 0;
    for (const slotOfForm &s : kSlots) {
        // Searches base classes as well and returns -1 if the signature is unknown; the message
        // then names the slot.
        const int at = mo.indexOfSlot(QMetaObject::normalizedSignature(s.slot).constData());
        QVERIFY2(at >= 0, s.slot);
        // Pins the slots as private: they are there for connections by name, not for calls from
        // other classes.
        QCOMPARE(mo.method(at).access(), QMetaMethod::Private);
        ++bySlotName;
    }
    // Starting at methodOffset() leaves out methods inherited from QDialog and its bases. A slot
    // with a default argument would count twice, since moc lists the shorter form as a method of
    // its own.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QByteArray name = mo.method(i).name();
        if (name.startsWith("on_"))
            --bySlotName;
    }
    QCOMPARE(bySlotName, 0);
    // Three null arguments are enough to construct the dialog. Here the real slots meet the real
    // widget names, which the recorder alone could not prove.
    devConfUI dialog(nullptr, nullptr, nullptr); // any warning aborts here
    QCOMPARE(dialog.objectName(), QStringLiteral("devConfUI"));
}

void tst_devconfui_form::initialStates()
{
    // The dialog is never shown, so the checks ask for isEnabled() and isHidden(); isVisible()
    // would be false for its widgets whatever the form says.
    slotRecorder d;
    Ui_devConfUI &ui = d.ui;
    // Counted from zero, so this is the last of the four pages, the one titled "Смещение <0>".
    QCOMPARE(ui.tabWidget->currentIndex(), 3);
    QCOMPARE(ui.tabWidget->count(), 4);
    // Fixes the page order as well as the titles; code that selects a page by number depends on
    // it.
    const QStringList tabs{"Каналы", "Индивидуальные градуировки", "Опоры", "Смещение <0>"};
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(ui.tabWidget->tabText(i), tabs.at(i));
    QVERIFY(!ui.tabWidget->tabBarAutoHide());
    QCOMPARE(d.size(), QSize(1200, 700));
    QVERIFY(d.isModal());
    // The title is left unset; a null and an empty QString compare equal here.
    QCOMPARE(d.windowTitle(), QString());
    QVERIFY(!ui.saveDBBtn->isEnabled());
    QVERIFY(!ui.rmDBBtn->isEnabled());
    QVERIFY(!ui.infoText->isEnabled());
    QVERIFY(ui.addDBBtn->isEnabled());
    QVERIFY(ui.devNameEdit->isEnabled());
    // Read-only is not the same as disabled: the field takes no typing but its text can still be
    // selected and copied.
    QVERIFY(ui.devPortEdit->isReadOnly());
    for (QGroupBox *box : {ui.refGBox, ui.refShiftGBox}) {
        QVERIFY(box->isCheckable());
        QVERIFY(!box->isChecked());
    }
    // An unchecked group disables its contents; the offsets by current lie outside it.
    QVERIFY(!ui.refTable->isEnabled());
    QVERIFY(!ui.t0Edit->isEnabled());
    QVERIFY(!ui.pushButton->isEnabled());
    QVERIFY(!ui.rShiftTable->isEnabled());
    QVERIFY(!ui.chUPB->isEnabled());
    QVERIFY(ui.uShiftTable->isEnabled());
    // With this policy a right click raises no context menu and reaches the group box as an
    // ordinary mouse event.
    QCOMPARE(ui.refGBox->contextMenuPolicy(), Qt::PreventContextMenu);
    QCOMPARE(ui.dbStatusLabel->font().pointSize(), 14);
    QVERIFY(ui.dbStatusLabel->font().bold());
    QCOMPARE(ui.pgBar->value(), 24);
    QCOMPARE(ui.saveDBBtn->iconSize(), QSize(32, 32));
    QCOMPARE(ui.pushButton_5->iconSize(), QSize(24, 24));
    // Checks that an icon was assigned, not which picture it shows.
    QVERIFY(!ui.pushButton_5->icon().isNull());
    QVERIFY(!ui.rmDevBtn->icon().isNull());
    QCOMPARE(ui.dbSearchEdit->minimumWidth(), 180);
    QCOMPARE(ui.dbTypeCB->minimumWidth(), 180);
    QCOMPARE(ui.infoText->maximumHeight(), 60);
    // Column 2 of the bottom row holds pgBar, so the stretch lets the progress bar take up the
    // spare width between the buttons.
    QCOMPARE(ui.gridLayout->columnStretch(2), 1);
    // The cast gives null for another layout class, so the group has to keep a vertical layout.
    QCOMPARE(qobject_cast<QVBoxLayout *>(ui.refShiftGBox->layout())->spacing(), 20);
}

void tst_devconfui_form::tablesAndLayouts()
{
    slotRecorder d;
    Ui_devConfUI &ui = d.ui;
    // One row of expectations, so that seven tables go through the same checks in a single loop.
    struct shape
    {
        QTableWidget *table;
        int rows;
        int cols;
    };
    // The sizes are tied to the data: 16 channel offsets are split into two rows of 8, four
    // resistors get one column each, and uShiftTable has 3 x 9 = 27 cells, more than it has values
    // to show.
    const shape shapes[] = {{ui.chTable, 1, 6},       {ui.featTable, 1, 2},
                            {ui.refTable, 5, 3},      {ui.rShiftTable, 1, 4},
                            {ui.ch8ShiftTable, 1, 8}, {ui.ch16ShiftTable, 1, 8},
                            {ui.uShiftTable, 3, 9}};
    for (const shape &s : shapes) {
        QCOMPARE(s.table->rowCount(), s.rows);
        QCOMPARE(s.table->columnCount(), s.cols);
        QCOMPARE(s.table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(s.table->sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
    }
    // Without mouse tracking a table reports cellEntered only while a button is held down, so
    // on_chTable_cellEntered() would miss plain hovering.
    QVERIFY(ui.chTable->hasMouseTracking());
    QCOMPARE(ui.chTable->focusPolicy(), Qt::NoFocus);
    // Neither editing nor selection is possible in chTable, yet presses still arrive as
    // cellPressed, which is the signal its slot is connected to.
    QCOMPARE(ui.chTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(ui.chTable->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(ui.chTable->horizontalHeader()->stretchLastSection());
    // Applies to the columns before the last one, since the last is stretched to fill the rest.
    QCOMPARE(ui.chTable->horizontalHeader()->defaultSectionSize(), 100);
    QCOMPARE(ui.featTable->horizontalHeaderItem(0)->text(), QStringLiteral("Описание градуировки"));
    QCOMPARE(ui.featTable->horizontalHeaderItem(1)->text(), QStringLiteral("Тип градуировки"));
    // isHidden() reports the explicit flag and so works without showing the dialog. The header
    // still carries the two texts checked above.
    QVERIFY(ui.featTable->horizontalHeader()->isHidden());
    QVERIFY(ui.rShiftTable->verticalHeader()->isHidden());
    QCOMPARE(ui.rShiftTable->focusPolicy(), Qt::WheelFocus);
    QCOMPARE(ui.rShiftTable->maximumHeight(), 55);
    QCOMPARE(ui.uShiftTable->minimumHeight(), 114);
    QVERIFY(!ui.uShiftTable->isCornerButtonEnabled());
    // Only asks that some way of editing is on; which triggers these are is left open.
    QVERIFY(ui.refTable->editTriggers() != QAbstractItemView::NoEditTriggers);

    // The nesting: the device group above the database box, left of the tabs.
    QCOMPARE(ui.verticalLayout_6->indexOf(ui.groupBox), 0);
    QCOMPARE(ui.verticalLayout_6->indexOf(ui.dbBox), 1);
    // Stretch 1 hands spare height to the device group in preference to the database box.
    QCOMPARE(ui.verticalLayout_6->stretch(0), 1);
    QCOMPARE(ui.horizontalLayout_5->indexOf(ui.tabWidget), 1);
    // Layouts are not widgets, so the parent is the tab page itself, however deeply the group is
    // nested in layouts.
    QCOMPARE(ui.refGBox->parentWidget(), ui.tab_3);
    QCOMPARE(ui.uShiftGBox->parentWidget(), ui.tab_4);
    // The position in this list is the grid column, so pgBar is expected in column 2; inserting a
    // button shifts those after it.
    const QList<QWidget *> bottom{ui.pushButton_3,  ui.pushButton_4, ui.pgBar,
                                  ui.devGetConfBtn, ui.pushButton_5, ui.pushButton_6};
    for (int col = 0; col < bottom.size(); ++col)
        QCOMPARE(ui.gridLayout->itemAtPosition(0, col)->widget(), bottom.at(col));
}

void tst_devconfui_form::objectNameKept()
{
    QDialog named;
    // Has to come before setupUi(): the form supplies its own name only where none is set, and the
    // second dialog shows that case. Both are plain QDialogs without on_ slots, so connecting by
    // name has nothing to do.
    named.setObjectName(QStringLiteral("ownName"));
    Ui_devConfUI ui;
    ui.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("ownName"));
    QDialog unnamed;
    // A separate object, because a second setupUi() on the first would overwrite its widget
    // pointers.
    Ui_devConfUI ui2;
    ui2.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QStringLiteral("devConfUI"));
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because classes with Q_OBJECT are defined in this .cpp and not in a header.
QTEST_MAIN(tst_devconfui_form)
#include "tst_devconfui_form.moc"
