// The characteristic editor: the run contract of show(), the table per kind, validation at Apply,
// kind changes, the name, the fixed-point button and opening without any change.

#include "editorrig.h"
#include "warningguard.h"

#include <QHeaderView>
#include <QSignalSpy>

#include <cmath>

// Drives the characteristic editor as a user would and checks what reaches the caller's
// featureTAV8. A typical test fills a characteristic with makeFeature, hands it to EditorRig::run
// and edits cells, name or kind in the lambda while the editor is open; Apply or Cancel then ends
// the run with result 1 or 0. Afterwards the test compares the encoded block, the decoded fields
// or the number of onChange signals. Message boxes and dialogs block the click that opens them, so
// their answers are armed beforehand through dialogdriver.
Q_DECLARE_METATYPE(featureTAV8::_featureIndType)

namespace {

// Index k holds the coefficient of r to the power k. The last entry is not zero, so a lost or
// shifted tenth cell shows up in the comparisons.
const QStringList kPolynom = {"1.5", "2", "-3e-05", "0", "0", "0", "0", "0", "0", "0.25"};
const QStringList kCvd = {"100", "0.0039083", "-5.775e-07", "-4.183e-12", "-200", "850"};
// Nine values for a grid of ten cells: cell (0, 4) is a placeholder, so the value "4" at index 4
// belongs to cell (1, 0).
const QStringList kIts = {"25.5", "1", "2", "3", "4", "5", "6", "7", "8"};

// Flat list of temperature and voltage in turn: "100", "0.5000", "200", "1.0000" up to "1000",
// "5.0000". The temperatures must rise, because the editor refuses a temperature below the one
// before it.
QStringList tenPairs()
{
    QStringList v;
    for (int k = 1; k <= 10; ++k)
        v << QString::number(100 * k) << QString::number(0.5 * k, 'f', 4);
    return v;
}

// IEC 60751 resistance of a Pt100 at t °C.
double pt100(double t)
{
    const double a = 3.9083e-3, b = -5.775e-7, c = -4.183e-12;
    double r = 100.0 * (1 + a * t + b * t * t);
    // The C term applies below zero only: at t = -100 it lowers 60.3395 to about 60.2558 Ohm. The
    // fit test samples 0 to 850 °C and so stays on the quadratic part.
    if (t < 0)
        r += 100.0 * c * (t - 100) * t * t * t;
    return r;
}

// Horner's scheme from ratio[9] down to ratio[0]. With the leading coefficients 1, 2, 3 and the
// rest 0, r = 2 gives 3, then 3 * 2 + 2 = 8, then 8 * 2 + 1 = 17. The sum is kept in double, so
// the result reflects the precision of the stored floats and not that of the evaluation.
double polynomial(const featureTAV8 &f, double r)
{
    double t = 0;
    for (int k = 9; k >= 0; --k)
        t = t * r + double(f.ratio[size_t(k)].value);
    return t;
}

} // namespace

// The class has no fields: each slot builds its own editor and characteristics, so the tests do
// not depend on their order. Qt Test runs a slot once per row of the slot with the same name and
// the suffix _data.
class tst_featconfui : public QObject
{
    Q_OBJECT

private slots:
    void constructionHasNoBrokenForm();
    void cancelKeepsCallersBlock();
    void applyCopiesTheWorkingCopy();
    void layoutPerKind_data();
    void layoutPerKind();
    void packingPerKind_data();
    void packingPerKind();
    void applyRefusesWhatIsNotANumber_data();
    void applyRefusesWhatIsNotANumber();
    void applyCommitsTheOpenCellEditor();
    void openingChangesNothing_data();
    void openingChangesNothing();
    void tableKeepsPairsTheModelKept();
    void kindChangeDropsFormerValues();
    void nameIsTrimmedAndLimited();
    void pt100FitFollowsTheStandard();
    void fixedPointsFillFromStartColumn_data();
    void fixedPointsFillFromStartColumn();
    void removedTargetIsNeverWritten();
    void withoutDatabaseNothingIsEdited();
};

void tst_featconfui::constructionHasNoBrokenForm()
{
    // Has to be declared before the rig, so that warnings printed while the form is being built
    // fall into its lifetime.
    WarningGuard guard;
    EditorRig rig;
    QVERIFY2(guard.matching(WarningGuard::brokenUiFragments()).isEmpty(),
             qPrintable(guard.messages().join('\n')));
    QCOMPARE(rig.editor->windowTitle(), QString("Ввод статической характеристики"));
    QCOMPARE(rig.kind()->count(), 4);
    // The order of the entries matters, not just their texts: the other tests pass the kind's enum
    // value directly as the combo box index.
    for (int k = 0; k < 4; ++k)
        QCOMPARE(rig.kind()->itemText(k), featureTAV8::getFeatureTypeStr().at(k));
    QCOMPARE(rig.name()->maxLength(), 39);
    QVERIFY(rig.w<QLabel>("dbStatusLabel")->isHidden());
    QVERIFY(!rig.w<QToolButton>("saveDBBtn")->isEnabled());
    QVERIFY(!rig.w<QToolButton>("rmDBBtn")->isEnabled());
    QVERIFY(rig.w<QToolButton>("addDBBtn")->isEnabled());
    QVERIFY(!rig.w<QTextEdit>("infoText")->isEnabled());
    QCOMPARE(rig.w<QSpinBox>("reperTPSpin")->minimum(), 1);
    QCOMPARE(rig.w<QSpinBox>("reperTPSpin")->maximum(), 11);
    QVERIFY(!rig.apply()->icon().isNull());
    QVERIFY(!rig.w<QToolButton>("saveDBBtn")->icon().isNull());
}

// Changes a cell, the name and the kind before cancelling, since each takes its own way into the
// working copy and none may reach the caller.
void tst_featconfui::cancelKeepsCallersBlock()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPolynom);
    const QByteArray before = blockOf(caller);
    // Attached after makeFeature, so that signals from filling the characteristic are not counted.
    QSignalSpy changes(&caller, &featureTAV8::onChange);

    const int result = rig.run(&caller, [&]() {
        rig.type(0, 0, "7");
        rig.name()->setText("other");
        rig.kind()->setCurrentIndex(featureTAV8::featureITS90);
        rig.cancel()->click();
    });
    QCOMPARE(result, 0);
    QCOMPARE(blockOf(caller), before);
    QCOMPARE(changes.count(), 0);

    // Escape ends a run the same way.
    QCOMPARE(rig.run(&caller, [&]() { QTest::keyClick(rig.editor.get(), Qt::Key_Escape); }), 0);
    QCOMPARE(blockOf(caller), before);
}

void tst_featconfui::applyCopiesTheWorkingCopy()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPolynom);
    QSignalSpy changes(&caller, &featureTAV8::onChange);
    QByteArray working;

    const int result = rig.run(&caller, [&]() {
        // Cell (1, 4) is coefficient 1 * 5 + 4 = 9. The text has outer spaces and a decimal comma:
        // the spaces go, the comma stays in the stored text, and the value becomes 0.5.
        rig.type(1, 4, " 0,5 ");
        QCOMPARE(rig.cell(1, 4), QString("0,5")); // the rebuild shows the text as stored
        // Built separately from the editor, with coefficients 0 to 8 as before and "0,5" as the
        // tenth. Comparing whole blocks therefore also catches a change in a field that was not
        // edited.
        featureTAV8 expected;
        makeFeature(&expected, featureTAV8::featurePolynom, "poly",
                    QStringList(kPolynom.mid(0, 9)) << "0,5");
        working = blockOf(expected);
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    // One Apply gives exactly one onChange, however many edits came before it.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(blockOf(caller), working);
    QCOMPARE(caller.ratio[9].value, 0.5f);
}

void tst_featconfui::layoutPerKind_data()
{
    // The enum can be a column type, and be read back with QFETCH, because of the
    // Q_DECLARE_METATYPE at the top.
    QTest::addColumn<featureTAV8::_featureIndType>("kind");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("rowHeaders");
    QTest::addColumn<QStringList>("columnHeaders");
    QTest::addColumn<QStringList>("cells"); // row by row

    QTest::newRow("polynomial") << featureTAV8::featurePolynom << kPolynom << 2 << 5
                                << QStringList{"C0..C4", "C5..C9"} << QStringList() << kPolynom;
    QTest::newRow("cvd") << featureTAV8::featureCVD << kCvd << 1 << 6 << QStringList()
                         << QStringList{"R0", "A", "B", "C", "Tmin", "Tmax"} << kCvd;
    QTest::newRow("its90") << featureTAV8::featureITS90 << kIts << 2 << 5
                           << QStringList{"Rтт, M, b, c1", "A, B, C, D, W(660.323)"}
                           << QStringList()
                           << QStringList{"25.5", "1", "2", "3", "-", "4", "5", "6", "7", "8"};
    // One column per pair. 56 pairs take up the 112 ratio entries 0 to 111, temperature first.
    QStringList headers;
    for (int c = 1; c <= 56; ++c)
        headers << QString::number(c);
    // A table opened from its block shows the decoded texts: 0.1 °C and 0.0001 mV.
    QStringList cells;
    // Column 2, for instance, shows "300.0" over "1.5000"; from the eleventh column on both rows
    // are empty.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 56; ++c)
            cells << (c >= 10 ? QString()
                              : QString::number(r == 0 ? 100.0 * (c + 1) : 0.5 * (c + 1), 'f',
                                                r == 0 ? 1 : 4));
    const QStringList pairs = tenPairs();
    QTest::newRow("table") << featureTAV8::featureTable << pairs << 2 << 56
                           << QStringList{"T, °С", "ТЭДС, мВ"} << headers << cells;
}

void tst_featconfui::layoutPerKind()
{
    QFETCH(featureTAV8::_featureIndType, kind);
    QFETCH(QStringList, values);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QStringList, rowHeaders);
    QFETCH(QStringList, columnHeaders);
    QFETCH(QStringList, cells);

    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, kind, "shown", values);
    // The checks sit inside the run because the table shows the caller's characteristic while the
    // editor is open. Cancel ends the run without writing anything back.
    rig.run(&caller, [&]() {
        QTableWidget *t = rig.table();
        QCOMPARE(rig.kind()->currentIndex(), int(kind));
        QCOMPARE(rig.name()->text(), QString("shown"));
        QCOMPARE(t->rowCount(), rows);
        QCOMPARE(t->columnCount(), columns);
        // An empty header list in the data row means that the header is hidden. isVisibleTo asks
        // for the state relative to the editor, so it does not depend on the window itself being
        // on screen.
        QCOMPARE(t->verticalHeader()->isVisibleTo(rig.editor.get()), !rowHeaders.isEmpty());
        QCOMPARE(t->horizontalHeader()->isVisibleTo(rig.editor.get()), !columnHeaders.isEmpty());
        for (int r = 0; r < rowHeaders.size(); ++r)
            QCOMPARE(t->verticalHeaderItem(r)->text(), rowHeaders.at(r));
        for (int c = 0; c < columnHeaders.size(); ++c)
            QCOMPARE(t->horizontalHeaderItem(c)->text(), columnHeaders.at(c));
        QStringList shown;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                shown << rig.cell(r, c);
        QCOMPARE(shown, cells);
        const bool table = kind == featureTAV8::featureTable;
        QCOMPARE(t->horizontalScrollBarPolicy(),
                 table ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QCOMPARE(rig.w<QWidget>("reperTPFrame")->isEnabled(), table);
        if (table) {
            // Seven columns share the width left beside the row header, less one pixel each. With
            // a width of 777 and a header of 77 that is 700 / 7 - 1 = 99. The division is in
            // integers, so the test has to round the same way as the editor.
            const int width = (t->width() - t->verticalHeader()->sizeHint().width()) / 7 - 1;
            QCOMPARE(t->columnWidth(0), width);
        }
        if (kind == featureTAV8::featureITS90) {
            // The gap between the two ITS-90 rows must refuse input, as no coefficient belongs to
            // it.
            QVERIFY(!(t->item(0, 4)->flags() & Qt::ItemIsEnabled));
            QVERIFY(!(t->item(0, 4)->flags() & Qt::ItemIsEditable));
        }
        rig.cancel()->click();
    });
}

void tst_featconfui::packingPerKind_data()
{
    QTest::addColumn<featureTAV8::_featureIndType>("kind");
    QTest::addColumn<QStringList>("cells"); // "r,c=text" edits, in order
    QTest::addColumn<QStringList>("strings");
    QTest::addColumn<QVector<float>>("values"); // leading entries of ratio

    // Cell (r, c) goes to index 5 * r + c, so "1,0" is entry 5 and "1,4" entry 9. Cells left
    // untouched give an empty text and the value 0.
    QTest::newRow("polynomial row 0 then row 1")
        << featureTAV8::featurePolynom << QStringList{"0,0=1", "0,4=5", "1,0=6", "1,4=10"}
        << QStringList{"1", "", "", "", "5", "6", "", "", "", "10"}
        << QVector<float>{1, 0, 0, 0, 5, 6, 0, 0, 0, 10};
    // No values are listed, because for this kind ratio holds the fitted polynomial and not the
    // six typed numbers. pt100FitFollowsTheStandard checks the fit.
    QTest::newRow("cvd six cells")
        << featureTAV8::featureCVD << QStringList{"0,0=100", "0,1=0.0039083", "0,4=0", "0,5=850"}
        << QStringList{"100", "0.0039083", "", "", "0", "850"} << QVector<float>();
    // Behind the placeholder the index is one less than the cell's position: "1,0" is entry 4 and
    // "1,4" entry 8.
    QTest::newRow("its90 skips the placeholder")
        << featureTAV8::featureITS90 << QStringList{"0,0=1", "0,3=4", "1,0=5", "1,4=9"}
        << QStringList{"1", "", "", "4", "5", "", "", "", "9"}
        << QVector<float>{1, 0, 0, 4, 5, 0, 0, 0, 9};
    // Column c fills ratio[2c] and ratio[2c + 1]. The values listed after the third pair repeat
    // 200 and 1.441, since unused places are padded with the last pair.
    QTest::newRow("table column by column")
        << featureTAV8::featureTable
        << QStringList{"0,0=0", "1,0=0", "0,1=100", "1,1=0.645", "0,2=200", "1,2=1.441"}
        << QStringList{"0", "0", "100", "0.645", "200", "1.441"}
        << QVector<float>{0, 0, 100, 0.645f, 200, 1.441f, 200, 1.441f};
    // Column 2 is left empty, so the pair 300, 2.323 typed into column 3 is dropped and the
    // padding at ratio[4] starts again with 100.
    QTest::newRow("table ends at the first empty temperature")
        << featureTAV8::featureTable
        << QStringList{"0,0=0", "1,0=0", "0,1=100", "1,1=0.645", "0,3=300", "1,3=2.323"}
        << QStringList{"0", "0", "100", "0.645"} << QVector<float>{0, 0, 100, 0.645f, 100};
}

void tst_featconfui::packingPerKind()
{
    QFETCH(featureTAV8::_featureIndType, kind);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, strings);
    QFETCH(QVector<float>, values);

    EditorRig rig;
    featureTAV8 caller; // the default characteristic: ITS-90, all values 0
    const int result = rig.run(&caller, [&]() {
        // For the ITS-90 row this is already the current index, so the combo box reports no change
        // and the edits go into the characteristic as it was opened.
        rig.kind()->setCurrentIndex(int(kind));
        for (const QString &edit : cells) {
            // Splits "1,4=10" into row 1, column 4 and text "10". The text is all that follows the
            // equals sign, so it may itself contain a comma.
            const int r = edit.section(',', 0, 0).toInt();
            const int c = edit.section(',', 1).section('=', 0, 0).toInt();
            rig.type(r, c, edit.section('=', 1));
        }
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(int(caller.indType), int(kind));
    if (kind == featureTAV8::featureTable) {
        // The table's strings are rebuilt from its pairs when the block is decoded.
        QStringList decoded;
        // Turns the typed pairs into the decoded form, for example "100", "0.645" into "100.0",
        // "0.6450". The comparison below covers the whole list, so a surplus pair fails as well.
        for (int i = 0; i < strings.size(); i += 2)
            decoded << QString::number(bFloat::str2Float(strings.at(i)), 'f', 1)
                    << QString::number(bFloat::str2Float(strings.at(i + 1)), 'f', 4);
        QCOMPARE(caller.ratioStr, decoded);
    } else {
        // The block has room for ten strings; the entries after the kind's own are empty.
        QCOMPARE(caller.ratioStr.mid(0, strings.size()), strings);
        for (const QString &rest : caller.ratioStr.mid(strings.size()))
            QCOMPARE(rest, QString());
    }
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(caller.ratio[size_t(i)].value, values.at(i));
}

void tst_featconfui::applyRefusesWhatIsNotANumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("unit") << "10.5 мВ" << false;
    QTest::newRow("letters") << "abc" << false;
    // Needs a row of its own, because number parsers commonly take this word for a valid value.
    QTest::newRow("nan") << "nan" << false;
    QTest::newRow("comma") << "10,5" << true;
    QTest::newRow("spaces") << "  10.5 " << true;
    // A lone minus, the same text that marks the ITS-90 gap, passes as an empty value and is
    // stored as 0.
    QTest::newRow("minus") << "-" << true;
}

void tst_featconfui::applyRefusesWhatIsNotANumber()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPolynom);
    const QByteArray before = blockOf(caller);

    dialogdriver::Seen seen;
    bool openAfterWarning = false;
    const int result = rig.run(&caller, [&]() {
        rig.type(0, 1, text);
        if (accepted) {
            rig.apply()->click();
            return;
        }
        QCOMPARE(rig.cell(0, 1), text); // a refused edit keeps the typed text
        // Must be armed before the click, which does not return while the warning is open. The
        // callback notes that the editor survived the warning and then cancels, as a refused Apply
        // leaves the run going.
        dialogdriver::answerNextBox(&seen, QMessageBox::Ok, [&]() {
            openAfterWarning = rig.editor->isVisible();
            rig.cancel()->click();
        });
        rig.apply()->click();
    });
    if (accepted) {
        QCOMPARE(result, 1);
        QCOMPARE(caller.ratio[1].value, text == "-" ? 0.0f : 10.5f);
        return;
    }
    // The 0 comes from the Cancel in the callback; the refused Apply on its own gives no result.
    QCOMPARE(result, 0);
    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.title, QString("Ошибка ввода градуировки"));
    QCOMPARE(seen.text, QString("Не верная градуировка!\nПроверьте введённые значения."));
    QVERIFY(openAfterWarning);
    QCOMPARE(blockOf(caller), before);
}

void tst_featconfui::applyCommitsTheOpenCellEditor()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPolynom);
    dialogdriver::Seen seen;
    const int result = rig.run(&caller, [&]() {
        // focusWidget() below finds the cell's line edit only if this window is the active one.
        rig.editor->activateWindow();
        QTableWidget *t = rig.table();
        t->setFocus();
        t->setCurrentCell(0, 2);
        t->editItem(t->item(0, 2));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText("10.5 мВ");
        // The text still sits in the open cell editor when Apply is pressed.
        dialogdriver::answerNextBox(&seen, QMessageBox::Ok, [&]() { rig.cancel()->click(); });
        // click() does not move the keyboard focus as a mouse press can, so the open cell editor
        // is not closed by losing it. Apply has to commit the text itself; otherwise the old valid
        // value would be applied with result 1 and no warning.
        rig.apply()->click();
    });
    QCOMPARE(result, 0);
    QVERIFY(seen.shown);
}

void tst_featconfui::openingChangesNothing_data()
{
    QTest::addColumn<featureTAV8::_featureIndType>("kind");
    // 100.37 is shown as "100.4" and 0.64512 as "0.6451". If Apply packed the shown texts again,
    // the stored floats would change although nobody typed anything.
    QTest::addColumn<QStringList>("values");
    // Values that the decoded texts of a table (0.1 °C, 0.0001 mV) cannot carry.
    QTest::newRow("table") << featureTAV8::featureTable
                           << QStringList{"0.25",    "0.00013", "100.37",
                                          "0.64512", "200.06",  "1.44149"};
    QTest::newRow("cvd") << featureTAV8::featureCVD << kCvd;
    QTest::newRow("polynomial") << featureTAV8::featurePolynom << kPolynom;
}

void tst_featconfui::openingChangesNothing()
{
    QFETCH(featureTAV8::_featureIndType, kind);
    QFETCH(QStringList, values);
    EditorRig rig;

    // The previous run leaves another kind selected.
    featureTAV8 other;
    // With the rows above this is an ITS-90 characteristic, so opening the next one has to move
    // the combo box. That move must not count as a kind change by the user, which would empty the
    // values.
    makeFeature(&other,
                kind == featureTAV8::featureITS90 ? featureTAV8::featurePolynom
                                                  : featureTAV8::featureITS90,
                "other", kIts.mid(0, kind == featureTAV8::featureITS90 ? 10 : 9));
    rig.run(&other, [&]() { rig.cancel()->click(); });

    featureTAV8 caller;
    makeFeature(&caller, kind, "read from an instrument", values);
    // Coefficients that its texts do not give exactly (fitted or typed elsewhere).
    caller.ratio[0].value += 1e-3f;
    // As it comes back from the instrument: decoded from its block.
    featureTAV8 decoded;
    decoded.setData(blockOf(caller));
    const QByteArray before = blockOf(decoded);
    QSignalSpy changes(&decoded, &featureTAV8::onChange);

    const int result = rig.run(&decoded, [&]() {
        QCOMPARE(rig.kind()->currentIndex(), int(kind));
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    // Apply reports a change even when the block stays the same byte for byte.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(testcommon::hex(blockOf(decoded)), testcommon::hex(before));

    // A new name alone keeps the values as they are held.
    const int renamed = rig.run(&decoded, [&]() {
        rig.name()->setText("renamed");
        // setText does not emit editingFinished, so the signal is sent by hand to hand over the
        // new name.
        emit rig.name()->editingFinished();
        rig.apply()->click();
    });
    QCOMPARE(renamed, 1);
    QCOMPARE(decoded.name, QString("renamed"));
    // Compared with caller, which still carries the added 0.001, over the full length of ratio.
    for (int i = 0; i < featureTAV8::kRatioCount; ++i)
        QCOMPARE(decoded.ratio[size_t(i)].value, caller.ratio[size_t(i)].value);
}

// Follows one table through a refused edit, its correction and a shortening. Apply then has to
// write the five pairs that the working copy still holds.
void tst_featconfui::tableKeepsPairsTheModelKept()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featureTable, "tc", tenPairs());
    const int result = rig.run(&caller, [&]() {
        // The second temperature below the first: refused, the cells keep the typed text.
        rig.type(0, 1, "-5");
        QCOMPARE(rig.cell(0, 1), QString("-5"));
        rig.type(0, 1, "200");
        QCOMPARE(rig.cell(0, 1), QString("200"));
        // Emptying a temperature ends the table: the columns after it are emptied.
        rig.type(0, 5, "");
        QCOMPARE(rig.cell(0, 5), QString());
        QCOMPARE(rig.cell(0, 6), QString());
        QCOMPARE(rig.cell(1, 9), QString());
        // This column was not edited and keeps its decoded text, while the retyped 200 above stays
        // as it was typed.
        QCOMPARE(rig.cell(0, 4), QString("500.0"));
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(caller.ratioStr.size(), 10);
    // Entry 8 is the temperature of the fifth pair, 2 * 4. The five pairs left give the ten texts
    // checked above.
    QCOMPARE(caller.ratio[8].value, 500.0f);
    QCOMPARE(caller.ratio[111].value, 2.5f); // padded with the last kept pair
}

void tst_featconfui::kindChangeDropsFormerValues()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featureITS90, "its", kIts);
    const int result = rig.run(&caller, [&]() {
        // Switching away and back must not bring the old numbers back: the 25.5 in the first cell
        // is gone after the first change, and only the placeholder returns.
        rig.kind()->setCurrentIndex(featureTAV8::featurePolynom);
        QCOMPARE(rig.cell(0, 0), QString());
        rig.kind()->setCurrentIndex(featureTAV8::featureITS90);
        QCOMPARE(rig.cell(0, 0), QString());
        QCOMPARE(rig.cell(0, 4), QString("-"));
        // An empty thermocouple table keeps the working copy as it is.
        rig.kind()->setCurrentIndex(featureTAV8::featureTable);
        rig.kind()->setCurrentIndex(featureTAV8::featureITS90);
        QCOMPARE(rig.cell(1, 4), QString());
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(int(caller.indType), int(featureTAV8::featureITS90));
    // Nine empty texts, one for each ITS-90 coefficient. A null string and an empty one compare as
    // equal here.
    QCOMPARE(caller.ratioStr, QStringList(QVector<QString>(9).toList()));
    QCOMPARE(caller.ratio[0].value, 0.0f);
}

void tst_featconfui::nameIsTrimmedAndLimited()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPolynom);
    const int result = rig.run(&caller, [&]() {
        rig.name()->setText("  Термопара № 5  ");
        emit rig.name()->editingFinished();
        rig.type(0, 0, "2"); // a value edit after the name edit keeps the name
        // Trimming affects the name handed over and not the field, which keeps the spaces as typed
        // until Apply.
        QCOMPARE(rig.name()->text(), QString("  Термопара № 5  "));
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(caller.name, QString("Термопара № 5"));
    // The field cuts 50 letters to 39. Cyrillic letters show that the limit counts characters and
    // not UTF-8 bytes.
    rig.name()->setText(QString(50, QChar(u'щ')));
    QCOMPARE(rig.name()->text().size(), 39);
}

void tst_featconfui::pt100FitFollowsTheStandard()
{
    EditorRig rig;
    featureTAV8 caller;
    const int result = rig.run(&caller, [&]() {
        rig.kind()->setCurrentIndex(featureTAV8::featureCVD);
        const QStringList texts{"100", "3.9083e-3", "-5.775e-7", "-4.183e-12", "0", "850"};
        for (int c = 0; c < texts.size(); ++c)
            rig.type(0, c, texts.at(c));
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(int(caller.indType), int(featureTAV8::featureCVD));
    // The texts stay as typed, exponents included, although ratio now holds fitted coefficients.
    QCOMPARE(caller.ratioStr.mid(0, 6),
             (QStringList{"100", "3.9083e-3", "-5.775e-7", "-4.183e-12", "0", "850"}));
    double worst = 0;
    // Goes there and back at 171 temperatures: pt100 gives the resistance, and the fitted
    // polynomial must return the temperature within 0.001 °C. For t = 100 the resistance is
    // 138.5055 Ohm.
    for (int t = 0; t <= 850; t += 5)
        worst = std::max(worst, std::fabs(polynomial(caller, pt100(t)) - t));
    QVERIFY2(worst <= 1e-3, qPrintable(QString("worst %1 °C").arg(worst)));
}

void tst_featconfui::fixedPointsFillFromStartColumn_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("withLowPairs");
    QTest::addColumn<int>("pairs"); // pairs of the applied table; 0: the caller unchanged
    // Ten fixed points are written to columns 11 to 20, directly behind the existing ten pairs,
    // which makes 20.
    QTest::newRow("start 11 after ten pairs") << 11 << true << 20;
    QTest::newRow("start 1 on an empty table") << 1 << false << 10;
    // Columns 1 and 2 stay empty, and the first empty temperature ends a table, so none of the ten
    // pairs counts.
    QTest::newRow("start 3 on an empty table") << 3 << false << 0;
}

void tst_featconfui::fixedPointsFillFromStartColumn()
{
    QFETCH(int, start);
    QFETCH(bool, withLowPairs);
    QFETCH(int, pairs);
    EditorRig rig;
    featureTAV8 caller;
    if (withLowPairs) {
        QStringList low;
        // Ends at 100 °C and 0.5 mV, below the first fixed point of 300 °C and 2.3199 mV, so the
        // joined table still rises.
        for (int k = 1; k <= 10; ++k)
            low << QString::number(10 * k) << QString::number(0.05 * k, 'f', 4);
        makeFeature(&caller, featureTAV8::featureTable, "tc", low);
    }
    caller.setData(blockOf(caller)); // as an instrument's characteristic: decoded from a block
    const QByteArray before = blockOf(caller);

    auto *reper = rig.editor->findChild<QDialog *>("tpReperUI");
    QVERIFY(reper);
    const int result = rig.run(&caller, [&]() {
        rig.kind()->setCurrentIndex(featureTAV8::featureTable);
        rig.w<QSpinBox>("reperTPSpin")->setValue(start);
        // Armed before reperTPBtn is clicked, because that click blocks until the dialog closes.
        dialogdriver::whenModal(reper, [&]() {
            reper->findChild<QLineEdit *>("lineEdit")->setText("3.447");
            reper->findChild<QLineEdit *>("lineEdit_2")->setText("5.860");
            reper->findChild<QLineEdit *>("lineEdit_3")->setText("10.575");
            reper->findChild<QPushButton *>("pushButton_2")->click();
        });
        rig.w<QPushButton>("reperTPBtn")->click();
        if (pairs > 0) {
            // The start column counts from 1 and cells from 0. Start 11 fills cells 10 to 19, with
            // 1200 in cell start + 8 = 19, and cell 20 must be empty.
            QCOMPARE(rig.cell(0, start - 1), QString("300"));
            QCOMPARE(rig.cell(1, start - 1), QString("2.3199"));
            QCOMPARE(rig.cell(0, start + 8), QString("1200"));
            QCOMPARE(rig.cell(1, start + 8), QString("11.9513"));
            QCOMPARE(rig.cell(0, start + 9), QString());
        }
        if (withLowPairs)
            QCOMPARE(rig.cell(0, 9), QString("100.0"));
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    if (pairs == 0) {
        // The written pairs lie behind an empty column: they never reach the working copy.
        QCOMPARE(blockOf(caller), before);
        return;
    }
    QCOMPARE(caller.ratioStr.size(), 2 * pairs);
    // For 20 pairs this is entry 20, the first temperature behind the old pairs; for 10 pairs it
    // is entry 0. The next line takes the voltage of the last pair, entry 39 or 19.
    QCOMPARE(caller.ratio[size_t(2 * (pairs - 10))].value, 300.0f);
    QCOMPARE(caller.ratio[size_t(2 * pairs - 1)].value, 11.9513f);
}

void tst_featconfui::removedTargetIsNeverWritten()
{
    EditorRig rig;
    // Allocated with new so that the test can destroy it in the middle of the run; the lambda
    // deletes it, and nothing may use the pointer afterwards.
    auto *caller = new featureTAV8;
    makeFeature(caller, featureTAV8::featurePolynom, "poly", kPolynom);
    dialogdriver::Seen seen;
    const int result = rig.run(caller, [&]() {
        rig.type(0, 0, "3");
        delete caller; // its instrument was removed meanwhile
        // No callback with a Cancel is needed: after the message the editor closes by itself with
        // result 0.
        dialogdriver::answerNextBox(&seen, QMessageBox::Ok);
        rig.apply()->click();
    });
    QCOMPARE(result, 0);
    QVERIFY(seen.shown);
    QVERIFY(!rig.editor->isVisible());
}

void tst_featconfui::withoutDatabaseNothingIsEdited()
{
    initAppResources();
    // Built without the rig, since the rig's editor has a database. The second argument is the
    // place where a tavSql would go.
    featconfui editor(nullptr, nullptr);
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPolynom);
    const QByteArray before = blockOf(caller);
    // Set up before show(), which returns only when the editor closes; the second button in the
    // lambda closes it.
    dialogdriver::whenModal(&editor, [&]() {
        editor.findChild<QPushButton *>("pushButton")->click(); // Apply does nothing
        QVERIFY(editor.isVisible());
        editor.findChild<QPushButton *>("pushButton_2")->click();
    });
    QCOMPARE(editor.show(&caller), 0);
    QCOMPARE(blockOf(caller), before);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_featconfui)
#include "tst_featconfui.moc"
