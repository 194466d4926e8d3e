/*
 * Builds the main window form on bare windows with setupUi() and checks the result against tables
 * of expected objects, texts, icons, margins and stretches. Qt Test runs the private slots of the
 * test class in declared order, and a slot named with a _data suffix feeds its rows to the slot of
 * the same name without it. Every test makes its own window, so no state passes between them
 * except the resources registered by initTestCase(). The slot tests use two helper windows, one
 * whose slots match the form and one whose slot does not. The last three tests load the
 * stylesheet, show real windows and measure fonts, sizes and pixels, so they need a display
 * platform that can expose a window.
 */
#include "appresources.h"
#include "ui_mainwindow.h"
#include "warningguard.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QtTest>

// A window with the by-name slots of the application's main window; each press is recorded.
class SlotWindow : public QMainWindow
{
    Q_OBJECT

public:
    // One entry per slot call, in call order. slotsConnectByName() compares the whole list, so a
    // missing connection, a doubled one or a wrong order all show up.
    QStringList calls;

private slots:
    // The names follow on_<object>_<signal>, the pattern connectSlotsByName() looks up through the
    // meta-object. Renaming an object in the form or a slot here breaks the link at run time, not
    // at compile time.
    void on_exitBtm_clicked() { calls << QStringLiteral("exitBtm"); }
    void on_wideViewBtn_clicked() { calls << QStringLiteral("wideViewBtn"); }
    void on_findDevBtn_clicked() { calls << QStringLiteral("findDevBtn"); }
    void on_chTable_cellPressed(int row, int column) { cell("chTable pressed", row, column); }
    void on_devTable_cellPressed(int row, int column) { cell("devTable pressed", row, column); }
    void on_chTable_cellEntered(int row, int column) { cell("chTable entered", row, column); }
    void on_devTable_cellEntered(int row, int column) { cell("devTable entered", row, column); }
    void on_toolButton_clicked() { calls << QStringLiteral("toolButton"); }
    void on_toolButton_2_clicked() { calls << QStringLiteral("toolButton_2"); }
    void on_toolButton_3_clicked() { calls << QStringLiteral("toolButton_3"); }
    // Takes the bool of clicked(bool) so that the new checked state is recorded too; the slots
    // without an argument record the press alone.
    void on_qwtZoomBtn_clicked(bool checked) { toggled("qwtZoomBtn", checked); }
    void on_qwtScrollBtn_clicked(bool checked) { toggled("qwtScrollBtn", checked); }
    void on_qwtMeasBtn_clicked(bool checked) { toggled("qwtMeasBtn", checked); }
    void on_recBtn_clicked() { calls << QStringLiteral("recBtn"); }

private:
    // Writes the table and event, then row and column: cell("chTable pressed", 0, 6) gives
    // "chTable pressed 0,6". The expected list in slotsConnectByName() depends on this exact
    // format.
    void cell(const char *what, int row, int column)
    {
        calls << QStringLiteral("%1 %2,%3").arg(QLatin1String(what)).arg(row).arg(column);
    }
    // Appends the state after a space, so a press that checks qwtZoomBtn is stored as "qwtZoomBtn
    // on".
    void toggled(const char *what, bool checked)
    {
        calls << QStringLiteral("%1 %2").arg(QLatin1String(what), checked ? "on" : "off");
    }
};

// A slot whose object the form does not have: the warning the guard must catch.
class OrphanSlotWindow : public QMainWindow
{
    Q_OBJECT

private slots:
    // The form's button is called exitBtm, so no object answers to exitButton and setupUi() makes
    // Qt warn. Giving the form an object named exitButton would defeat guardSeesAnOrphanSlot().
    void on_exitButton_clicked() {}
};

// Qt Test calls every private slot as a test or as a data function. A helper such as stylesheet()
// must therefore stay outside the slots section, or it could be taken for a test.
class tst_mainwindowform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void objects_data();
    void objects();
    void buttons_data();
    void buttons();
    void tables_data();
    void tables();
    void layouts_data();
    void layouts();
    void spacers();
    void slotsConnectByName();
    void guardSeesAnOrphanSlot();
    void stylesheetApplies();
    void checkedMenuEntryShowsByItsBackground();
    void dialogButtonHeights();

private:
    static QString stylesheet();
};

// Runs once before the tests. The icons and the stylesheet are read from ":/resource/..." paths,
// so the resources have to be registered before any form is built.
void tst_mainwindowform::initTestCase()
{
    initAppResources();
}

// Returns the application's stylesheet, or an empty string if the resource cannot be opened. Only
// stylesheetApplies() checks for the empty case; the other callers would go on with an unstyled
// window and fail at their colour or height checks.
QString tst_mainwindowform::stylesheet()
{
    QFile file(QStringLiteral(":/resource/tav8.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Latin-1 turns each byte into one character, so a UTF-8 letter outside ASCII in the
    // stylesheet would arrive as several characters.
    return QString::fromLatin1(file.readAll());
}

// Checks what setupUi() sets on the window itself. The window is not shown, so the size is the one
// the form asks for, before a window manager can alter it.
void tst_mainwindowform::window()
{
    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w.size(), QSize(1280, 800));
    QCOMPARE(w.windowTitle(), QStringLiteral("ТАВ-8"));
    QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(w.centralWidget(), ui.centralWidget);

    // A window that already has a name keeps it.
    QMainWindow named;
    // The name has to be set before setupUi(), which fills it in only when it is empty.
    named.setObjectName(QStringLiteral("other"));
    Ui_MainWindow ui2;
    ui2.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("other"));
}

// Each row gives an object's name, its exact class and its parent widget. The parent is the owning
// widget, not the layout that places the object: addDevBtn sits in gridLayout, yet its parent is
// devListGroupBox.
void tst_mainwindowform::objects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("parent");

    const char *rows[][3] = {
        {"centralWidget", "QWidget", "MainWindow"},
        {"widget", "QWidget", "centralWidget"},
        {"lcdGroupBox", "QGroupBox", "widget"},
        {"frameMainLCDMeas", "QFrame", "lcdGroupBox"},
        {"frameMainLCDAver", "QFrame", "lcdGroupBox"},
        {"chTable", "QTableWidget", "lcdGroupBox"},
        {"devListGroupBox", "QGroupBox", "widget"},
        {"devTable", "QTableWidget", "devListGroupBox"},
        {"addDevBtn", "QPushButton", "devListGroupBox"},
        {"findDevBtn", "QPushButton", "devListGroupBox"},
        {"mainBtnFrame", "QFrame", "widget"},
        {"exitBtm", "QPushButton", "mainBtnFrame"},
        {"settingsBtn", "QPushButton", "mainBtnFrame"},
        {"qwtFrame", "QFrame", "centralWidget"},
        {"qwtWidget", "QWidget", "qwtFrame"},
        {"qwtMeasBtn", "QToolButton", "qwtWidget"},
        {"qwtZoomBtn", "QToolButton", "qwtWidget"},
        {"qwtScrollBtn", "QToolButton", "qwtWidget"},
        {"trackBtn", "QToolButton", "qwtWidget"},
        {"recBtn", "QToolButton", "qwtWidget"},
        {"clearBtn", "QToolButton", "qwtWidget"},
        {"toolButton", "QToolButton", "qwtWidget"},
        {"toolButton_2", "QToolButton", "qwtWidget"},
        {"toolButton_3", "QToolButton", "qwtWidget"},
        {"qwtWidgetBtn", "QWidget", "qwtFrame"},
        {"wideViewBtn", "QToolButton", "qwtWidgetBtn"},
        {"qwtSettFrame", "QFrame", "qwtWidgetBtn"},
        {"setQwtBtn", "QPushButton", "qwtSettFrame"},
        {"dXBtn", "QPushButton", "qwtSettFrame"},
        {"dYBtn", "QPushButton", "qwtSettFrame"},
        {"modeXBtn", "QPushButton", "qwtSettFrame"},
        {"modeBtn", "QPushButton", "qwtSettFrame"},
    };
    // The object name serves both as the row's tag and as its first value, so a failure report
    // names the object at once.
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1])
                            << QString::fromLatin1(r[2]);
}

void tst_mainwindowform::objects()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, parent);

    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    // The search goes through all levels below the window. Asking for the full list rather than
    // the first hit makes a duplicate name fail as well as a missing one.
    const QList<QWidget *> found = w.findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    // className() gives the object's own class, so a subclass of the expected type fails here
    // where a cast would accept it. The size check above returns on failure, so first() is not
    // reached with an empty list.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), type);
    QCOMPARE(found.first()->parentWidget()->objectName(), parent);
}

// Two values steer the checks in buttons(): an iconSize of -1 leaves the icon size untested, and
// an empty icon path means the button must have no icon. The two are independent: wideViewBtn has
// no picture but must still have a 32-pixel icon size.
void tst_mainwindowform::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<bool>("checkable");

    // In the rows below, + binds tighter than <<, so img + "zoom.png" is joined to
    // ":/resource/images/zoom.png" before it goes in as one column.
    const QString img = QStringLiteral(":/resource/images/");
    QTest::newRow("addDevBtn") << "addDevBtn"
                               << ""
                               << "Ручное подключение" << img + "add_dev.png" << 32 << false;
    QTest::newRow("findDevBtn") << "findDevBtn"
                                << "Поиск приборов"
                                << "Поиск подключенных приборов" << img + "find3.png" << 24
                                << false;
    QTest::newRow("exitBtm") << "exitBtm"
                             << "Выход"
                             << "Выход из программы" << img + "close.png" << 32 << false;
    QTest::newRow("settingsBtn") << "settingsBtn"
                                 << ""
                                 << "Настройки программы" << img + "settings_32.png" << 32 << false;
    QTest::newRow("qwtMeasBtn") << "qwtMeasBtn"
                                << "..."
                                << "Режим измерения" << img + "meas.png" << 32 << true;
    QTest::newRow("qwtZoomBtn") << "qwtZoomBtn"
                                << ""
                                << "Режим увеличения" << img + "zoom.png" << 32 << true;
    QTest::newRow("qwtScrollBtn") << "qwtScrollBtn"
                                  << "..."
                                  << "Режим сдвига" << img + "scroll.png" << 32 << true;
    QTest::newRow("trackBtn") << "trackBtn"
                              << ""
                              << "Сигнализаци по пределам" << img + "diapazon.png" << 32 << true;
    QTest::newRow("recBtn") << "recBtn"
                            << ""
                            << "Запись в файл" << img + "rec2.png" << 32 << true;
    QTest::newRow("clearBtn") << "clearBtn"
                              << ""
                              << "Очистить график" << img + "line_graph_clean.png" << 32 << false;
    QTest::newRow("toolButton") << "toolButton"
                                << "..."
                                << "Сохранить график в файл" << img + "line_graph_save.png" << 32
                                << false;
    QTest::newRow("toolButton_2") << "toolButton_2"
                                  << ""
                                  << "Сохранить результаты в таблицу CSV"
                                  << img + "line_table_save.png" << 32 << false;
    QTest::newRow("toolButton_3") << "toolButton_3"
                                  << ""
                                  << "Считать сохранённые результаты" << img + "line_table_load.png"
                                  << 32 << false;
    QTest::newRow("wideViewBtn") << "wideViewBtn"
                                 << ""
                                 << "Переключение графика на всё окно"
                                 << "" << 32 << false;
    // These tooltips are stored in the form as rich text, and toolTip() returns the markup
    // unchanged, so the expected value needs the same wrapper around the words.
    const QString html = QStringLiteral("<html><head/><body><p>%1</p></body></html>");
    QTest::newRow("setQwtBtn") << "setQwtBtn"
                               << "☰" << html.arg("Настройки графика") << "" << -1 << false;
    QTest::newRow("dXBtn") << "dXBtn"
                           << "" << html.arg("Масштаб по оси X") << "" << -1 << false;
    QTest::newRow("dYBtn") << "dYBtn"
                           << "" << html.arg("Масштаб по оси Y") << "" << -1 << false;
    QTest::newRow("modeXBtn") << "modeXBtn"
                              << "" << html.arg("Представление времени по оси X") << "" << -1
                              << false;
    QTest::newRow("modeBtn") << "modeBtn"
                             << "" << html.arg("Переключение автослежения/автомасштабирования")
                             << "" << -1 << false;
}

void tst_mainwindowform::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, icon);
    QFETCH(int, iconSize);
    QFETCH(bool, checkable);

    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    // QAbstractButton is the common base of QPushButton and QToolButton, so one test body serves
    // both kinds.
    auto *button = w.findChild<QAbstractButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->isCheckable(), checkable);
    // Holds for the checkable buttons too: no mode is switched on by the form itself.
    QVERIFY(!button->isChecked());
    if (iconSize > 0)
        QCOMPARE(button->iconSize(), QSize(iconSize, iconSize));
    if (icon.isEmpty()) {
        // Ends the row here, since there is no picture to load and compare.
        QVERIFY(button->icon().isNull());
        return;
    }
    // The button shows exactly the picture of that resource.
    // Compared premultiplied, the form pixmaps are kept in.
    const auto format = QImage::Format_ARGB32_Premultiplied;
    // A path that cannot be loaded gives a null image. The check after it stops the test there, so
    // that two null images cannot pass as equal.
    const QImage expected = QImage(icon).convertToFormat(format);
    QVERIFY(!expected.isNull());
    // The pixmap is requested at the picture's own size to avoid scaling, which would change
    // pixels. Both sides are converted to one format because QImage also compares the format.
    const QImage shown = button->icon().pixmap(expected.size()).toImage().convertToFormat(format);
    QCOMPARE(shown, expected);
}

// Seven header texts per table, one for each column, with "" where the header is blank.
// leftAligned acts as a flag: tables() only asks whether it is above zero, and applies the answer
// to columns 1 and 2 alike.
void tst_mainwindowform::tables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("leftAligned");

    QTest::newRow("chTable") << "chTable"
                             << QStringList{"", "Результат", "Разм.", "ΔX", "ΔY", "", ""} << 0;
    QTest::newRow("devTable") << "devTable"
                              << QStringList{"", "Тип", "№", "Результат", "Разм.", "", ""} << 2;
}

void tst_mainwindowform::tables()
{
    QFETCH(QString, name);
    QFETCH(QStringList, headers);
    QFETCH(int, leftAligned);

    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    auto *t = w.findChild<QTableWidget *>(name);
    QVERIFY(t);
    const bool ch = name == QLatin1String("chTable");

    QCOMPARE(t->columnCount(), 7);
    QCOMPARE(t->rowCount(), 1);
    for (int c = 0; c < 7; ++c) {
        QTableWidgetItem *item = t->horizontalHeaderItem(c);
        // A column without a header item counts as blank, since a null QString equals an empty
        // one. Columns 1 and 2 have text in both tables, so a missing item fails here and returns
        // before the item is dereferenced below.
        QCOMPARE(item ? item->text() : QString(), headers.at(c));
        if (c == 1 || c == 2) {
            const int align = Qt::AlignLeading | Qt::AlignVCenter;
            // Works in both directions: devTable's two headers must have exactly this alignment,
            // and chTable's must not have it.
            QCOMPARE(item->textAlignment() == align, leftAligned > 0);
        }
    }
    // isHidden() reports an explicit hide. The window is never shown in this test, so isVisible()
    // would be false for any header and prove nothing.
    QVERIFY(t->horizontalHeader()->isHidden());
    QVERIFY(t->verticalHeader()->isHidden());
    QCOMPARE(t->focusPolicy(), Qt::NoFocus);
    QVERIFY(t->hasMouseTracking());
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(t->sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
    QVERIFY(!t->alternatingRowColors());
    QCOMPARE(t->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(t->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(t->minimumWidth(), 491);
    QCOMPARE(t->horizontalHeader()->minimumSectionSize(), 32);
    QCOMPARE(t->horizontalHeader()->defaultSectionSize(), 100);
    QVERIFY(!t->horizontalHeader()->highlightSections());
    QVERIFY(!t->horizontalHeader()->isSortIndicatorShown());
    QVERIFY(!t->horizontalHeader()->stretchLastSection());

    // The two tables differ from here on. devTable is compared with a fresh QTableWidget, so its
    // expected frame is whatever Qt gives by default; QWIDGETSIZE_MAX likewise means that chTable
    // has no height limit.
    QCOMPARE(t->frameShape(), ch ? QFrame::StyledPanel : QTableWidget().frameShape());
    QCOMPARE(t->maximumHeight(), ch ? QWIDGETSIZE_MAX : 124);
    QCOMPARE(t->hasAutoScroll(), ch);
    if (ch) {
        QVERIFY(!t->verticalHeader()->highlightSections());
        QVERIFY(!t->verticalHeader()->stretchLastSection());
    } else {
        // family() returns the family that was asked for, not the font found on the machine, so
        // the check does not depend on installed fonts.
        QCOMPARE(t->font().family(), QStringLiteral("Sans Serif"));
        QVERIFY(!t->showDropIndicator());
        QCOMPARE(t->verticalHeader()->minimumSectionSize(), 30);
    }
}

// Margins are listed as left, top, right, bottom. stretchedItem is the index of the one item with
// stretch 1, or -1 when no item has any.
void tst_mainwindowform::layouts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("spacing");
    // -1: the style's default margin
    QTest::addColumn<QVector<int>>("margins");
    QTest::addColumn<int>("stretchedItem");

    QTest::newRow("horizontalLayout") << "horizontalLayout"
                                      << "QHBoxLayout" << 6 << QVector<int>{5, 5, 5, 5} << 1;
    QTest::newRow("verticalLayout_3") << "verticalLayout_3"
                                      << "QVBoxLayout" << 6 << QVector<int>{0, 0, 0, 0} << 0;
    QTest::newRow("verticalLayout_5") << "verticalLayout_5"
                                      << "QVBoxLayout" << 6 << QVector<int>{5, 5, 5, 0} << 3;
    QTest::newRow("horizontalLayout_4") << "horizontalLayout_4"
                                        << "QHBoxLayout" << 6 << QVector<int>{9, 0, 9, 0} << -1;
    QTest::newRow("horizontalLayout_6") << "horizontalLayout_6"
                                        << "QHBoxLayout" << 6 << QVector<int>{-1, 0, -1, 0} << -1;
    QTest::newRow("verticalLayout_4") << "verticalLayout_4"
                                      << "QVBoxLayout" << 6 << QVector<int>{5, 5, 5, 0} << -1;
    QTest::newRow("gridLayout") << "gridLayout"
                                << "QGridLayout" << 6 << QVector<int>{-1, 0, -1, -1} << -1;
    QTest::newRow("horizontalLayout_5") << "horizontalLayout_5"
                                        << "QHBoxLayout" << 6 << QVector<int>{7, 5, 7, 5} << -1;
    QTest::newRow("verticalLayout_7") << "verticalLayout_7"
                                      << "QVBoxLayout" << 6 << QVector<int>{-1, 5, -1, 5} << 0;
    QTest::newRow("horizontalLayout_7") << "horizontalLayout_7"
                                        << "QHBoxLayout" << 6 << QVector<int>{0, 0, 0, 0} << -1;
    QTest::newRow("verticalLayout") << "verticalLayout"
                                    << "QVBoxLayout" << 6 << QVector<int>{-1, -1, -1, -1} << -1;
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2"
                                        << "QHBoxLayout" << 6 << QVector<int>{0, 0, 0, 0} << -1;
    QTest::newRow("horizontalLayout_3") << "horizontalLayout_3"
                                        << "QHBoxLayout" << 0 << QVector<int>{0, 0, 0, 0} << -1;
}

void tst_mainwindowform::layouts()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(int, spacing);
    QFETCH(QVector<int>, margins);
    QFETCH(int, stretchedItem);

    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    auto *layout = w.findChild<QLayout *>(name);
    QVERIFY(layout);
    QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), type);
    // For the grid this covers both directions: QGridLayout::spacing() returns a value only if its
    // horizontal and vertical spacing are equal, and -1 otherwise.
    QCOMPARE(layout->spacing(), spacing);

    // Margins left to the style come out as the style's value for that widget kind.
    int left, top, right, bottom;
    layout->getContentsMargins(&left, &top, &right, &bottom);
    const int got[4] = {left, top, right, bottom};
    // Sides given as -1 are passed over because their value depends on the style. For
    // horizontalLayout_6, with {-1, 0, -1, 0}, only top and bottom are compared, both with 0.
    for (int i = 0; i < 4; ++i) {
        if (margins.at(i) >= 0)
            QCOMPARE(got[i], margins.at(i));
    }
    // Only box layouts have a stretch per item, so the cast skips this for gridLayout. All items
    // are visited: verticalLayout_5 expects 1 at index 3, which spacers() shows to be its spacer,
    // and 0 at every other index.
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        for (int i = 0; i < box->count(); ++i)
            QCOMPARE(box->stretch(i), i == stretchedItem ? 1 : 0);
    }
    if (name == QLatin1String("verticalLayout_3"))
        QCOMPARE(layout->sizeConstraint(), QLayout::SetMaximumSize);
}

// Checks the spacers and the item order by position, since a spacer is no QObject and cannot be
// found by name. Inserting or moving an item in one of these layouts shifts the indexes used here.
void tst_mainwindowform::spacers()
{
    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);

    // An absent item and an item that is no spacer both end as a null pointer and fail the first
    // check. The macros return from the lambda only, so after a failure the remaining calls still
    // run and report.
    auto check = [](QLayoutItem *item, QSize hint, QSizePolicy::Policy h, QSizePolicy::Policy v) {
        QSpacerItem *s = item ? item->spacerItem() : nullptr;
        QVERIFY(s);
        QCOMPARE(s->sizeHint(), hint);
        QCOMPARE(s->sizePolicy().horizontalPolicy(), h);
        QCOMPARE(s->sizePolicy().verticalPolicy(), v);
    };
    const auto min = QSizePolicy::Minimum;
    const auto exp = QSizePolicy::Expanding;
    // A vertical spacer has a hint of 20 by 40 and expands downwards; a horizontal one is 40 by 20
    // and expands sideways.
    check(ui.verticalLayout_5->itemAt(3), QSize(20, 40), min, exp);
    check(ui.gridLayout->itemAtPosition(0, 1), QSize(40, 20), exp, min);
    check(ui.horizontalLayout_5->itemAt(1), QSize(40, 20), exp, min);
    check(ui.verticalLayout->itemAt(6), QSize(20, 40), min, exp);
    check(ui.horizontalLayout_2->itemAt(1), QSize(40, 20), exp, min);
    check(ui.horizontalLayout_2->itemAt(3), QSize(40, 20), exp, min);
    // Unlike items 1 and 3 of the same row, this one expands in neither direction.
    check(ui.horizontalLayout_2->itemAt(4), QSize(40, 20), min, min);

    // The tool column and the order of the button row.
    QCOMPARE(ui.verticalLayout->count(), 10);
    // With the spacer at index 6, the column has six places above it and three below. Indexes 0, 5
    // and 9 pin the ends of these groups; the buttons between them are not checked.
    QCOMPARE(ui.verticalLayout->itemAt(0)->widget(), ui.qwtMeasBtn);
    QCOMPARE(ui.verticalLayout->itemAt(5)->widget(), ui.clearBtn);
    QCOMPARE(ui.verticalLayout->itemAt(9)->widget(), ui.toolButton_3);
    QCOMPARE(ui.horizontalLayout_7->count(), 1);
    QCOMPARE(ui.horizontalLayout_7->itemAt(0)->layout(), ui.verticalLayout);
    QCOMPARE(ui.horizontalLayout_2->itemAt(0)->widget(), ui.wideViewBtn);
    QCOMPARE(ui.horizontalLayout_2->itemAt(2)->widget(), ui.qwtSettFrame);
    QCOMPARE(ui.gridLayout->itemAtPosition(0, 0)->widget(), ui.addDevBtn);
    QCOMPARE(ui.gridLayout->itemAtPosition(0, 2)->widget(), ui.findDevBtn);
}

void tst_mainwindowform::slotsConnectByName()
{
    // The guard must exist before setupUi(), because the by-name connection happens inside that
    // call and its warnings come at that moment.
    WarningGuard guard;
    SlotWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    QCOMPARE(guard.matching(WarningGuard::brokenUiFragments()), QStringList());

    ui.exitBtm->click();
    ui.wideViewBtn->click();
    ui.findDevBtn->click();
    // The signals are emitted directly, without mouse events, so the cells need not exist: the
    // form's tables have one row, yet row 3 can be reported. The numbers differ so that swapped
    // arguments or tables would be noticed.
    emit ui.chTable->cellPressed(0, 6);
    emit ui.devTable->cellPressed(1, 2);
    emit ui.chTable->cellEntered(3, 0);
    emit ui.devTable->cellEntered(0, 5);
    ui.toolButton->click();
    ui.toolButton_2->click();
    ui.toolButton_3->click();
    ui.qwtZoomBtn->click();
    ui.qwtScrollBtn->click();
    // Pressed twice on purpose: the first click checks the button and the second unchecks it,
    // giving "on" and then "off". This also shows that the form does not make the button
    // exclusive, as such a button would stay checked.
    ui.qwtMeasBtn->click();
    ui.qwtMeasBtn->click();
    ui.recBtn->click();
    QCOMPARE(w.calls,
             (QStringList{"exitBtm", "wideViewBtn", "findDevBtn", "chTable pressed 0,6",
                          "devTable pressed 1,2", "chTable entered 3,0", "devTable entered 0,5",
                          "toolButton", "toolButton_2", "toolButton_3", "qwtZoomBtn on",
                          "qwtScrollBtn on", "qwtMeasBtn on", "qwtMeasBtn off", "recBtn"}));

    // exitBtm is no default button: Enter in the window does not press it.
    QVERIFY(!ui.exitBtm->isDefault());
    QVERIFY(!ui.exitBtm->isFlat());
    QCOMPARE(ui.exitBtm->cursor().shape(), Qt::PointingHandCursor);
}

void tst_mainwindowform::guardSeesAnOrphanSlot()
{
    WarningGuard guard;
    // Names the warning in advance, which keeps it out of the log. The test also fails if the
    // message does not arrive with exactly this text.
    QTest::ignoreMessage(QtWarningMsg, "QMetaObject::connectSlotsByName: No matching signal for "
                                       "on_exitButton_clicked()");
    OrphanSlotWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    // Proves that the guard can see this kind of warning; without it, the empty lists expected in
    // the other tests would mean little.
    QCOMPARE(guard.matching(WarningGuard::brokenUiFragments()).size(), 1);
}

void tst_mainwindowform::stylesheetApplies()
{
    WarningGuard guard;
    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    const QString css = stylesheet();
    QVERIFY(!css.isEmpty());

    // What the window adds later: the large value and its unit, a combo box in a dialog.
    auto *value = new QLabel(QStringLiteral("--"), ui.frameMainLCDMeas);
    auto *unit = new QLabel(QStringLiteral("°C"), ui.frameMainLCDMeas);
    // A widget's own stylesheet takes precedence over one inherited from its window, which is what
    // the 32-point check below relies on.
    unit->setStyleSheet(QStringLiteral("font: 32pt;"));
    ui.horizontalLayout_4->addWidget(value);
    ui.horizontalLayout_4->addWidget(unit);
    // The combo and spin boxes get a parent but no place in a layout. They are made before show()
    // so that they are shown and styled together with the window.
    auto *combo = new QComboBox(ui.devListGroupBox);
    auto *spin = new QSpinBox(ui.devListGroupBox);
    w.setStyleSheet(css);
    w.show();
    // Fonts from the stylesheet and the final geometry are settled when the window is shown.
    // Measuring earlier would read the form's values or sizes not yet laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();

    QCOMPARE(guard.matching(WarningGuard::brokenUiFragments()), QStringList());

    // Tool buttons get 24-pixel icons, over the form's 32, except in the plot's button row.
    QCOMPARE(ui.qwtMeasBtn->iconSize(), QSize(24, 24));
    QCOMPARE(ui.toolButton_3->iconSize(), QSize(24, 24));
    QCOMPARE(ui.wideViewBtn->iconSize(), QSize(32, 32));

    // The large display: 38-point text in its own colour; the unit keeps its own 32 points.
    QCOMPARE(value->font().pointSize(), 38);
    QCOMPARE(value->palette().color(QPalette::WindowText), QColor(0x21, 0x57, 0x67));
    QCOMPARE(unit->font().pointSize(), 32);
    // The frame is light blue inside its grey border.
    const QImage frame = ui.frameMainLCDMeas->grab().toImage();
    QCOMPARE(QColor(frame.pixel(3, frame.height() / 2)), QColor(173, 216, 230));
    QCOMPARE(QColor(frame.pixel(0, frame.height() / 2)), QColor(128, 128, 128)); // CSS "gray"

    // Push buttons of the left panel are 35 high; settingsBtn is narrower than the exit button.
    QVERIFY(ui.exitBtm->height() >= 35);
    QVERIFY(ui.settingsBtn->width() < ui.exitBtm->width());
    QVERIFY(ui.findDevBtn->width() >= 145);
    QVERIFY(ui.setQwtBtn->width() >= 120);
    // The size hint is used since no layout sizes these two boxes, so their actual width would say
    // nothing about the stylesheet.
    QVERIFY(combo->minimumSizeHint().width() >= 180);
    QVERIFY(spin->minimumSizeHint().width() >= 60);
    // The unit is tested along with the number: pixelSize() is -1 for a font set in points, and
    // pointSize() is -1 for one set in pixels.
    QCOMPARE(ui.lcdGroupBox->font().pixelSize(), 15);
    QCOMPARE(ui.chTable->font().pointSize(), 10);
}

void tst_mainwindowform::checkedMenuEntryShowsByItsBackground()
{
    WarningGuard guard;
    QMainWindow w;
    Ui_MainWindow ui;
    ui.setupUi(&w);
    w.setStyleSheet(stylesheet());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The menu gets the stylesheet through its parent. It is declared after the window so that it
    // is destroyed first; otherwise the window would try to delete a child that lives on the
    // stack.
    QMenu menu(&w);
    QAction *on = menu.addAction(QStringLiteral("Диапазон"));
    on->setCheckable(true);
    on->setChecked(true);
    QAction *off = menu.addAction(QStringLiteral("Выкл."));
    off->setCheckable(true);
    // popup() returns at once, whereas exec() would block until the menu closes and the checks
    // below would not run in time.
    menu.popup(w.mapToGlobal(QPoint(100, 100)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(guard.matching(WarningGuard::brokenUiFragments()), QStringList());

    const QImage shot = menu.grab().toImage();
    const QRect onRect = menu.actionGeometry(on);
    const QRect offRect = menu.actionGeometry(off);
    // Left of the text, where a check indicator would be drawn.
    const QPoint probe(onRect.left() + 5, onRect.center().y());
    QCOMPARE(QColor(shot.pixel(probe)), QColor(173, 216, 230));
    QCOMPARE(QColor(shot.pixel(offRect.left() + 5, offRect.center().y())), QColor(Qt::white));
    QVERIFY(onRect.width() >= 190);
    QCOMPARE(menu.font().pixelSize(), 13);
    menu.close();
}

void tst_mainwindowform::dialogButtonHeights()
{
    // The configuration dialog's buttons are 35 high, those of Qt's own file dialog inside it
    // and of a plain dialog 25.
    WarningGuard guard;
    // Never shown: it only carries the stylesheet down to the dialogs. Parents are declared before
    // their children here, so each child is destroyed first and no parent deletes a stack object.
    QWidget top;
    top.setStyleSheet(stylesheet());
    QDialog conf(&top);
    // The object name is what sets this dialog apart from the plain one, so the taller buttons
    // depend on it.
    conf.setObjectName(QStringLiteral("devConfUI"));
    auto *own = new QPushButton(QStringLiteral("Применить"), &conf);
    QFileDialog files(&conf);
    // A native dialog has no Qt widgets inside, so there would be no button box to find. The
    // option has to be set before the dialog is shown.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QDialog plain(&top);
    auto *other = new QPushButton(QStringLiteral("OK"), &plain);
    conf.show();
    files.show();
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&files));
    QCOMPARE(guard.matching(WarningGuard::brokenUiFragments()), QStringList());

    auto *box = files.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QVERIFY(!box->buttons().isEmpty());
    const int fileButton = box->buttons().first()->sizeHint().height();
    // Only the difference of 10 is tested, which is 35 minus 25; the two heights themselves are
    // not. Size hints are compared because the buttons made here are in no layout.
    QCOMPARE(own->sizeHint().height() - fileButton, 10);
    QCOMPARE(other->sizeHint().height(), fileButton);
}

// Creates the application object and runs the tests. The .moc include after it is required because
// the Q_OBJECT classes are defined in this .cpp, and it must follow their definitions.
QTEST_MAIN(tst_mainwindowform)
#include "tst_mainwindowform.moc"
