// The editor's library box on a private database, checked with the sqlite3 shell: linking,
// the changed marker, search, load, save, save as new, delete and their failures.

#include "editorrig.h"
#include "registrytest.h"

namespace {

// Ten different values, so a test can tell which cell it changed: cell (0, 0) starts as "1" and
// cell (0, 2) as "3". The edits below rely on this when they undo a change by typing the old
// number back.
const QStringList kPoly = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// The widgets of the library box as plain pointers. Nothing here deletes them, so a Box may be
// copied and dropped freely, but it must not be used after the editor's widgets are gone; the
// tests take one inside the callback of rig.run.
struct Box
{
    QComboBox *combo;
    QLineEdit *search;
    QTextEdit *info;
    QLabel *marker;
    QToolButton *save;
    QToolButton *add;
    QToolButton *remove;
};

Box box(EditorRig &rig)
{
    // The initialiser follows the member order of Box. The last three members share one type, so
    // swapping two of them would still compile and a test would then click the wrong button.
    return {rig.w<QComboBox>("dbFindCB"),    rig.w<QLineEdit>("searchEdit"),
            rig.w<QTextEdit>("infoText"),    rig.w<QLabel>("dbStatusLabel"),
            rig.w<QToolButton>("saveDBBtn"), rig.w<QToolButton>("addDBBtn"),
            rig.w<QToolButton>("rmDBBtn")};
}

QStringList entries(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Puts a record into the library past the editor, so that it exists before the editor opens.
// getData hands over a heap block, which the unique_ptr frees after the insert. The result is the
// record's id, which the tests expect to be 1 or more and to find again as the item data of the
// combo entry.
int store(EditorRig &rig, const featureTAV8 &f, const QString &info)
{
    std::unique_ptr<QByteArray> block(f.getData());
    return rig.sql->addFeature(block.get(), f.name, info);
}

// Reads the database through a second program, so a check doesn't depend on what the editor
// believes it wrote. Rows are joined with ';' and the columns within a row come separated by '|',
// so an expected text without ';' also says that there is one row.
QString shell(EditorRig &rig, const QString &sql)
{
    return registrytest::shell(rig.dbPath(), sql).join(';');
}

// The three statuses as the box shows them.
enum Status { NotStored, Unchanged, Changed };

// Checks the whole box against one status, since its widgets have to change together. The marker
// and Save follow Changed alone, Delete needs a linked record, and Save as new and the description
// stay usable in all three statuses.
void checkStatus(EditorRig &rig, Status status)
{
    const Box b = box(rig);
    // isVisibleTo asks whether the marker would show if the editor did, so the result doesn't
    // depend on the window really being on screen.
    QCOMPARE(b.marker->isVisibleTo(rig.editor.get()), status == Changed);
    QCOMPARE(b.save->isEnabled(), status == Changed);
    QCOMPARE(b.remove->isEnabled(), status != NotStored);
    QVERIFY(b.add->isEnabled());
    QVERIFY(b.info->isEnabled());
    QCOMPARE(b.info->placeholderText(), status == NotStored
                                            ? QString("Градуировка НЕ сохранена в БД")
                                            : QString("Градуировка сохранена в БД"));
    // Outside a search the combo holds a single entry that tells the status. Its item data is the
    // linked record's id; 0 is free to mean "no record" because stored ids start at 1.
    if (status == NotStored) {
        QCOMPARE(entries(b.combo), QStringList{"Новая градуировка"});
        QCOMPARE(b.combo->itemData(0).toInt(), 0);
    } else {
        QCOMPARE(b.combo->count(), 1);
        QVERIFY(b.combo->itemData(0).toInt() >= 1);
    }
}

} // namespace

class tst_featconfuiLibrary : public QObject
{
    Q_OBJECT

private slots:
    void linkedOnOpen();
    void markerFollowsTheBlock();
    void search_data();
    void search();
    void chooseFoundRecord();
    void descriptionSurvivesEdits();
    void saveAsNewFromNotStored();
    void saveAsNewOfStoredBlockLinksTheNewRecord();
    void reloadOfLinkedRecordAsks();
    void failedSaveAndDeleteAreReported();
    void deleteAsks();
};

// The editor receives just the caller's block and no id, so the link shown on opening has to come
// from finding the equal block in the library.
void tst_featconfuiLibrary::linkedOnOpen()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "Платина 100", kPoly);
    const int id = store(rig, caller, "поверка 2026");
    QVERIFY(id >= 1);
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        checkStatus(rig, Unchanged);
        // The entry goes on with the record's date, which differs from run to run, so just the
        // part before it is compared.
        QVERIFY(b.combo->itemText(0).startsWith("Платина 100 от "));
        QCOMPARE(b.combo->itemData(0).toInt(), id);
        QCOMPARE(b.info->toPlainText(), QString("поверка 2026"));
        rig.cancel()->click();
    });
}

// Walks one record through value edit, undo, rename and save. The status has to come from
// comparing the block with the record and not from a flag set by the first edit, or the undo would
// leave the marker on.
void tst_featconfuiLibrary::markerFollowsTheBlock()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    store(rig, caller, "");
    rig.run(&caller, [&]() {
        checkStatus(rig, Unchanged);
        rig.type(0, 2, "3.5");
        checkStatus(rig, Changed);
        rig.type(0, 2, "3"); // undone: the block equals the record's again
        checkStatus(rig, Unchanged);
        // setText doesn't emit editingFinished, which a user causes by leaving the field or
        // pressing Enter, so the test emits it to have the new name taken over.
        rig.name()->setText("renamed");
        emit rig.name()->editingFinished();
        checkStatus(rig, Changed);
        // Saved: unchanged again, and the record holds the new block.
        box(rig).save->click();
        checkStatus(rig, Unchanged);
        rig.cancel()->click();
    });
    // A rename has to reach both name columns; if the search column kept "poly", the record would
    // still be found under its old name.
    QCOMPARE(shell(rig, "SELECT feature_name, feature_name_search FROM feature"),
             QString("renamed|renamed"));
    // One row shows that Save updated the linked record and didn't insert a second one.
    QCOMPARE(shell(rig, "SELECT count(*) FROM feature"), QString("1"));
    QCOMPARE(shell(rig, "SELECT DISTINCT length(feature_data) FROM feature"), QString("492"));
}

void tst_featconfuiLibrary::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown"); // entry texts, the date part cut off
    // Case is ignored on both sides: "ПЛАТ" finds a name in lower case and one with a capital. The
    // first entry is a count and no record, so two hits make three entries.
    QTest::newRow("upper case part")
        << "ПЛАТ" << QStringList{"Найдено: 2", "платина 1", "Платина 2"};
    QTest::newRow("inside the name") << "тина 2" << QStringList{"Найдено: 1", "Платина 2"};
    // Two of the stored names contain "пл", yet the hint appears and no count: the minimum length
    // is tested before the search runs.
    QTest::newRow("two characters") << "пл" << QStringList{"Введите не менее 3-х символов"};
    QTest::newRow("nothing") << "медь" << QStringList{"Найдено: 0"};
}

void tst_featconfuiLibrary::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    EditorRig rig;
    for (const char *name : {"платина 1", "Платина 2", "ТПП(S)"}) {
        featureTAV8 f;
        makeFeature(&f, featureTAV8::featurePolynom, name, kPoly);
        QVERIFY(store(rig, f, "") >= 1);
    }
    featureTAV8 caller;
    // The caller is of a different kind and isn't stored, so the status before the search is
    // NotStored and a block loaded by mistake would show in the name and in the final comparison.
    makeFeature(&caller, featureTAV8::featureITS90, "its",
                {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    const QByteArray before = blockOf(caller);
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        // Typing key by key takes the search through the too short texts first, as a user does, so
        // the last result has to replace the earlier hints. The key code is unknown because the
        // line edit takes the character from the event's text.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, b.search, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        QCOMPARE(b.search->text(), text);
        QStringList got = entries(b.combo);
        // "платина 1 от ..." becomes "платина 1". The count and the hint don't contain the
        // separator, and section then returns the text whole.
        for (QString &e : got)
            e = e.section(" от ", 0, 0);
        QCOMPARE(got, shown);
        // A search loads nothing and leaves the status as it was.
        QCOMPARE(rig.name()->text(), QString("its"));
        // Found records are listed now, but none of them is linked, so Delete must stay off.
        QVERIFY(!b.remove->isEnabled());
        // Emptying the search brings the status entry back.
        b.search->clear();
        checkStatus(rig, NotStored);
        // Applying, where most tests cancel, writes the editor's block back to the caller; the
        // comparison after the run then proves that searching changed nothing in it.
        rig.apply()->click();
    });
    QCOMPARE(blockOf(caller), before);
}

void tst_featconfuiLibrary::chooseFoundRecord()
{
    EditorRig rig;
    featureTAV8 stored;
    makeFeature(&stored, featureTAV8::featureCVD, "Платина ПТС",
                {"100", "0.0039083", "-5.775e-07", "-4.183e-12", "-200", "850"});
    const int id = store(rig, stored, "эталон");
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    const int result = rig.run(&caller, [&]() {
        const Box b = box(rig);
        b.search->setText("птс");
        // Two entries are the count and one hit, so the record sits at index 1.
        QCOMPARE(b.combo->count(), 2);
        b.combo->setCurrentIndex(1);
        // Changing the index in code doesn't emit activated, which stands for a choice by the
        // user, so the signal is sent by hand after the index is set.
        emit b.combo->activated(1);
        QCOMPARE(rig.kind()->currentIndex(), int(featureTAV8::featureCVD));
        QCOMPARE(rig.name()->text(), QString("Платина ПТС"));
        QCOMPARE(rig.cell(0, 1), QString("0.0039083"));
        // Loading ends the search. The text must be empty again, as the combo returns from the
        // result list to the single status entry that checkStatus expects.
        QCOMPARE(b.search->text(), QString());
        checkStatus(rig, Unchanged);
        QCOMPARE(b.combo->itemData(0).toInt(), id);
        QCOMPARE(b.info->toPlainText(), QString("эталон"));
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    // The caller started as a polynomial and ends with the stored block byte for byte, so kind,
    // name and values were all taken over.
    QCOMPARE(blockOf(caller), blockOf(stored));
}

// The description isn't part of the block. A value edit makes the editor work out the status
// again, and this must not put the stored "old" back over text that hasn't been saved yet.
void tst_featconfuiLibrary::descriptionSurvivesEdits()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    store(rig, caller, "old");
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        b.info->setPlainText("typed description");
        // The edit also makes the block differ from the record, which is what enables Save.
        rig.type(1, 0, "66");
        QCOMPARE(b.info->toPlainText(), QString("typed description"));
        b.save->click();
        QCOMPARE(b.info->toPlainText(), QString("typed description"));
        rig.cancel()->click();
    });
    QCOMPARE(shell(rig, "SELECT feature_info FROM feature"), QString("typed description"));
}

void tst_featconfuiLibrary::saveAsNewFromNotStored()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featureTable, "ТПП(S) 3",
                {"300", "2.3199", "400", "3.2596", "500", "4.2322"});
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        checkStatus(rig, NotStored);
        QVERIFY(b.info->isEnabled());
        b.info->setPlainText("поверка по реперам");
        b.add->click();
        checkStatus(rig, Unchanged);
        QCOMPARE(b.info->toPlainText(), QString("поверка по реперам"));
        rig.cancel()->click();
    });
    // The type column holds the editor's own kind number, 3 for a table, and not the 2 that
    // characteristic files use. The search column holds the name in lower case, Latin letters
    // included.
    QCOMPARE(shell(rig, "SELECT feature_type, feature_name, feature_name_search, feature_info, "
                        "length(feature_data) FROM feature"),
             QString("3|ТПП(S) 3|тпп(s) 3|поверка по реперам|492"));
}

// After this there are two records with equal blocks, so looking for an equal block can't tell
// them apart. The editor has to keep the id it got from the insert.
void tst_featconfuiLibrary::saveAsNewOfStoredBlockLinksTheNewRecord()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    const int first = store(rig, caller, "first");
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        QCOMPARE(b.combo->itemData(0).toInt(), first);
        b.add->click();
        const int second = b.combo->itemData(0).toInt();
        QVERIFY(second > first);
        checkStatus(rig, Unchanged); // the blocks are equal
        // A value edit and its undo keep the new record linked.
        rig.type(0, 0, "9");
        // Typing the old "1" back makes the block equal to both records; the link must not jump to
        // the first one.
        rig.type(0, 0, "1");
        QCOMPARE(b.combo->itemData(0).toInt(), second);
        checkStatus(rig, Unchanged);
        rig.cancel()->click();
    });
    QCOMPARE(shell(rig, "SELECT count(*) FROM feature"), QString("2"));
}

void tst_featconfuiLibrary::reloadOfLinkedRecordAsks()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    store(rig, caller, "");
    dialogdriver::Seen no;
    dialogdriver::Seen yes;
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        rig.type(0, 0, "42");
        checkStatus(rig, Changed);
        // The answer is set up before the signal is emitted, because the question opens during the
        // emit and holds it until the box is closed.
        dialogdriver::answerNextBox(&no, QMessageBox::No);
        // The combo has a single entry here, so choosing it again means reloading the linked
        // record. That would discard the edit, hence the question.
        emit b.combo->activated(0);
        QVERIFY(no.shown);
        QCOMPARE(rig.cell(0, 0), QString("42")); // the edit is kept
        checkStatus(rig, Changed);
        dialogdriver::answerNextBox(&yes, QMessageBox::Yes);
        emit b.combo->activated(0);
        QVERIFY(yes.shown);
        QCOMPARE(rig.cell(0, 0), QString("1"));
        checkStatus(rig, Unchanged);
        rig.cancel()->click();
    });
    QCOMPARE(no.icon, QMessageBox::Warning);
}

void tst_featconfuiLibrary::failedSaveAndDeleteAreReported()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    const int id = store(rig, caller, "");
    // Another program's rules refuse every change of the library from now on.
    bool ok = false;
    // RAISE(ABORT) makes the statement fail and undoes its changes, while reading still works. The
    // record is stored before the triggers exist, so the editor opens with a link and then fails
    // at each of the three changes.
    registrytest::shell(rig.dbPath(),
                        "CREATE TRIGGER no_ins BEFORE INSERT ON feature BEGIN SELECT "
                        "RAISE(ABORT, 'refused'); END; CREATE TRIGGER no_upd BEFORE UPDATE ON "
                        "feature BEGIN SELECT RAISE(ABORT, 'refused'); END; CREATE TRIGGER "
                        "no_del BEFORE DELETE ON feature BEGIN SELECT RAISE(ABORT, 'refused'); "
                        "END;",
                        &ok);
    QVERIFY(ok);
    dialogdriver::Seen saveError;
    dialogdriver::Seen addError;
    dialogdriver::Seen question;
    dialogdriver::Seen deleteError;
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        // Without a changed value Save would be disabled and the click would do nothing.
        rig.type(0, 0, "5");
        dialogdriver::answerNextBox(&saveError, QMessageBox::Ok);
        b.save->click();
        QVERIFY(saveError.shown);
        checkStatus(rig, Changed); // still linked, still not saved
        QCOMPARE(b.combo->itemData(0).toInt(), id);
        dialogdriver::answerNextBox(&addError, QMessageBox::Ok);
        b.add->click();
        QVERIFY(addError.shown);
        // Deleting opens two boxes in a row, the question and then the error. The answer to the
        // second is set up from the callback of the first, so that it can't be spent on the
        // question.
        dialogdriver::answerNextBox(&question, QMessageBox::Yes, [&]() {
            dialogdriver::answerNextBox(&deleteError, QMessageBox::Ok);
        });
        b.remove->click();
        // Runs the event loop until the second box has been seen or the time runs out.
        QTRY_VERIFY(deleteError.shown);
        QCOMPARE(b.combo->itemData(0).toInt(), id);
        rig.cancel()->click();
    });
    QCOMPARE(saveError.icon, QMessageBox::Critical);
    QCOMPARE(deleteError.icon, QMessageBox::Critical);
    // One row proves both refusals at once: Save as new added nothing and Delete removed nothing.
    QCOMPARE(shell(rig, "SELECT count(*) FROM feature"), QString("1"));
}

void tst_featconfuiLibrary::deleteAsks()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly", kPoly);
    store(rig, caller, "");
    dialogdriver::Seen no;
    dialogdriver::Seen yes;
    rig.run(&caller, [&]() {
        const Box b = box(rig);
        dialogdriver::answerNextBox(&no, QMessageBox::No);
        b.remove->click();
        checkStatus(rig, Unchanged);
        dialogdriver::answerNextBox(&yes, QMessageBox::Yes);
        b.remove->click();
        // Deleting removes the record but not the values in the editor, which go on as a block
        // that isn't stored.
        checkStatus(rig, NotStored);
        rig.cancel()->click();
    });
    QVERIFY(no.shown);
    QCOMPARE(no.text, QString("Вы уверены?"));
    QCOMPARE(no.title, QString("Ввод статической характеристики"));
    QCOMPARE(shell(rig, "SELECT count(*) FROM feature"), QString("0"));
}

QTEST_MAIN(tst_featconfuiLibrary)
#include "tst_featconfui_library.moc"
