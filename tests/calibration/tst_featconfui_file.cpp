// The editor's characteristic file buttons: write -> read -> Apply round trips per kind, the
// name, refusals, a full disk and the remembered directory.

#include "editorrig.h"
#include "fsizelimit.h"
#include "registrytest.h"

#include <QFileDialog>

// Exercises saving and loading a characteristic through the editor's own QFileDialog, with real
// files in the rig's directory. saveTo and loadFrom arm a handler for the dialog and then click
// the button, because the click blocks until the dialog closes; choose enters the path and
// accepts. The tests then compare the file's bytes, the cells shown, or the caller's block after
// Apply. Loading alone changes just the editor, so a test that checks the caller has to press
// Apply too.
Q_DECLARE_METATYPE(featureTAV8::_featureIndType)

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, so a comparison
// cannot pass by mistake.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The same dialog object serves for saving and loading, and it lives as long as the editor. Tests
// can therefore look it up before a run and read its directory afterwards.
QFileDialog *fileDialogOf(EditorRig &rig)
{
    return rig.editor->findChild<QFileDialog *>();
}

// As the user types a full path into the dialog's name field (the view's selection follows the
// directory listing, which loads in the background).
void choose(QFileDialog *fd, const QString &path)
{
    fd->selectFile(path);
    if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    // Called by name through the meta-object because accept() is a protected slot of QFileDialog.
    QMetaObject::invokeMethod(fd, "accept");
}

// Presses "Сохранить" and chooses path; an existing file is replaced after the question.
void saveTo(EditorRig &rig, const QString &path)
{
    QFileDialog *fd = fileDialogOf(rig);
    dialogdriver::whenModal(fd, [fd, path]() {
        // Static because the answer is recorded after this lambda has returned; a local object
        // would be gone by then.
        static dialogdriver::Seen overwrite;
        // Armed only if the file exists. Without the question, the waiting answer could be taken
        // by a later, unrelated box.
        if (QFileInfo::exists(path))
            dialogdriver::answerNextBox(&overwrite, QMessageBox::Yes);
        choose(fd, path);
    });
    rig.w<QPushButton>("pushButton_4")->click();
}

void loadFrom(EditorRig &rig, const QString &path)
{
    QFileDialog *fd = fileDialogOf(rig);
    dialogdriver::whenModal(fd, [fd, path]() { choose(fd, path); });
    rig.w<QPushButton>("pushButton_3")->click();
}

} // namespace

class tst_featconfuiFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void proposedNameAndDialog();
    void longNameIsCut();
    void brokenFileLeavesTheEditor_data();
    void brokenFileLeavesTheEditor();
    void invalidCellIsNotWritten();
    void fullDiskKeepsTheOldFile();
    void directoryIsRemembered();
    void zeroPaddedTableReadsAsItsPairs();
};

void tst_featconfuiFile::roundTrip_data()
{
    QTest::addColumn<featureTAV8::_featureIndType>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("values");
    QStringList pairs;
    // Gives "100", "0.4100" up to "1000", "4.0100": the voltages have no more than four decimals,
    // so decoding the block does not round them.
    for (int k = 1; k <= 10; ++k)
        pairs << QString::number(100 * k) << QString::number(0.4 * k + 0.01, 'f', 4);
    QTest::newRow("polynomial") << featureTAV8::featurePolynom << "Полином Pt100"
                                << QStringList{"-245.19",     "2.5293", "-0.066046", "0.0040422",
                                               "-2.0697e-06", "0",      "0",         "0",
                                               "0",           "1e-17"};
    QTest::newRow("cvd") << featureTAV8::featureCVD << "ПТС-10 № 7"
                         << QStringList{"100.012",    "0.0039083", "-5.775e-07",
                                        "-4.183e-12", "-200",      "850"};
    QTest::newRow("its90") << featureTAV8::featureITS90 << "ЭТС-100"
                           << QStringList{"25.5", "-0.0001", "2", "3", "4", "5", "6", "7", "1.118"};
    QTest::newRow("table of ten pairs") << featureTAV8::featureTable << "ТПП(S) 1207" << pairs;
    QTest::newRow("empty name") << featureTAV8::featurePolynom << ""
                                << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    QTest::newRow("table without name")
        << featureTAV8::featureTable << "" << QStringList(pairs.mid(0, 6));
}

void tst_featconfuiFile::roundTrip()
{
    QFETCH(featureTAV8::_featureIndType, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, values);
    EditorRig rig;
    const QString path = rig.dir.filePath("char.dat");

    featureTAV8 original;
    makeFeature(&original, kind, name, values);
    // Brings the texts into their decoded form before saving, so that the file is written from the
    // same state an instrument would give.
    original.setData(blockOf(original)); // as held by an instrument
    QCOMPARE(rig.run(&original,
                     [&]() {
                         saveTo(rig, path);
                         rig.cancel()->click();
                     }),
             0);
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.endsWith("\r\n"));
    // Equal counts mean that no line feed stands without its carriage return.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QVERIFY(bytes.startsWith(QByteArray::number(featureFile::codeOfKind(kind)) + "\r\n"));
    if (name == "Полином Pt100") // the name in Windows-1251, one byte a letter
        QVERIFY(bytes.startsWith("0\r\n\xCF\xEE\xEB\xE8\xED\xEE\xEC Pt100\r\n"));

    // Read into an editor that shows another kind, then applied to a fresh characteristic.
    featureTAV8 loaded;
    // (ITS-90 leaves the tenth coefficient of the block as it was: start with it at 0.)
    if (kind == featureTAV8::featurePolynom)
        makeFeature(&loaded, featureTAV8::featureCVD, "other", {"1", "1", "0", "0", "0", "1"});
    else
        makeFeature(&loaded, featureTAV8::featurePolynom, "other",
                    {"1", "1", "1", "1", "1", "1", "1", "1", "1", "0"});
    const int result = rig.run(&loaded, [&]() {
        loadFrom(rig, path);
        QCOMPARE(rig.kind()->currentIndex(), int(kind));
        QCOMPARE(rig.name()->text(), name);
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(testcommon::hex(blockOf(loaded)), testcommon::hex(blockOf(original)));
}

void tst_featconfuiFile::proposedNameAndDialog()
{
    EditorRig rig;
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featureITS90, "ЭТС 5",
                {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    QFileDialog *fd = fileDialogOf(rig);
    QVERIFY(fd);
    QCOMPARE(fd->nameFilters(), (QStringList{"DAT (*.dat *.DAT)", "All (*.*)"}));
    QString title;
    QString proposed;
    // Starts with the opposite mode, so the check fails if the lambda below does not run.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    rig.run(&caller, [&]() {
        dialogdriver::whenModal(fd, [&]() {
            title = fd->windowTitle();
            mode = fd->acceptMode();
            // value(0) gives an empty string when nothing is selected, so a missing proposal fails
            // the comparison and does not crash.
            proposed = fd->selectedFiles().value(0);
            // Nothing is to be saved here; rejecting lets the button's click return, and the run
            // can then be cancelled.
            fd->reject();
        });
        rig.w<QPushButton>("pushButton_4")->click();
        rig.cancel()->click();
    });
    QCOMPARE(title, QString("Сохранение градуировки в файл"));
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(QFileInfo(proposed).fileName(), QString("ЭТС 5.dat"));
}

void tst_featconfuiFile::longNameIsCut()
{
    EditorRig rig;
    const QString path = rig.dir.filePath("long.dat");
    const QString longName = QString(50, QChar(u'ж'));
    // Written by hand, since the editor's name field would not let 50 letters through.
    QByteArray bytes = "0\r\n" + cp1251::encode(longName) + "\r\n";
    for (int i = 0; i < 10; ++i)
        bytes += "1\r\n";
    QVERIFY(registrytest::writeFile(path, bytes));
    featureTAV8 caller;
    QCOMPARE(rig.run(&caller,
                     [&]() {
                         loadFrom(rig, path);
                         QCOMPARE(rig.name()->text(), longName.left(39));
                         rig.apply()->click();
                     }),
             1);
    QCOMPARE(caller.name, longName.left(39));
    // The tenth coefficient arrives, so cutting the name did not shift the lines behind it.
    QCOMPARE(caller.ratio[9].value, 1.0f);
}

void tst_featconfuiFile::brokenFileLeavesTheEditor_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // The ten values are complete, so the unreadable kind code alone has to cause the refusal.
    QTest::newRow("code not a number")
        << QByteArray("x\r\nn\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n");
    // Code, name and nine values: one line short of a polynomial.
    QTest::newRow("polynomial 11 lines")
        << QByteArray("0\r\nn\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n");
    // A single pair is not accepted as a table.
    QTest::newRow("table 3 lines") << QByteArray("2\r\nn\r\n300 2.3199\r\n");
}

// The old kind, name and last cell must still be there after the message. Apply then writes them
// back, and the block must equal the one before, so a partly read file would be noticed.
void tst_featconfuiFile::brokenFileLeavesTheEditor()
{
    QFETCH(QByteArray, bytes);
    EditorRig rig;
    const QString path = rig.dir.filePath("broken.dat");
    QVERIFY(registrytest::writeFile(path, bytes));
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly",
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    const QByteArray before = blockOf(caller);
    dialogdriver::Seen seen;
    QCOMPARE(rig.run(&caller,
                     [&]() {
                         dialogdriver::answerNextBox(&seen, QMessageBox::Ok);
                         loadFrom(rig, path);
                         QCOMPARE(rig.kind()->currentIndex(), int(featureTAV8::featurePolynom));
                         QCOMPARE(rig.name()->text(), QString("poly"));
                         QCOMPARE(rig.cell(1, 4), QString("10"));
                         rig.apply()->click();
                     }),
             1);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QString("Ошибка чтения градуировки"));
    QCOMPARE(seen.text, QString("Не верная градуировка в файле!\nВозможно файл повреждён, не "
                                "доступен для чтения или имеет не верный тип."));
    QCOMPARE(blockOf(caller), before);
}

void tst_featconfuiFile::invalidCellIsNotWritten()
{
    EditorRig rig;
    const QString path = rig.dir.filePath("bad.dat");
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "poly",
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    dialogdriver::Seen seen;
    bool fileDialogShown = false;
    QFileDialog *fd = fileDialogOf(rig);
    rig.run(&caller, [&]() {
        rig.type(0, 3, "10.5 мВ");
        // This handler is expected not to run. It rejects the dialog if it opens after all, so
        // that the test fails on the flag and does not hang.
        dialogdriver::whenModal(fd, [&]() {
            fileDialogShown = true;
            fd->reject();
        });
        dialogdriver::answerNextBox(&seen, QMessageBox::Ok);
        rig.w<QPushButton>("pushButton_4")->click();
        fd->hide();
        rig.cancel()->click();
    });
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QString("Не верная градуировка!\nПроверьте введённые значения."));
    QVERIFY(!fileDialogShown);
    QVERIFY(!QFile::exists(path));
}

void tst_featconfuiFile::fullDiskKeepsTheOldFile()
{
    EditorRig rig;
    const QString path = rig.dir.filePath("table.dat");
    // 24 bytes, well below the limit set later, so writing the old file cannot itself hit the
    // limit.
    const QByteArray old = "2\r\nold\r\n100 0.5\r\n200 1\r\n";
    QVERIFY(registrytest::writeFile(path, old));
    featureTAV8 caller;
    QStringList pairs;
    for (int k = 1; k <= 40; ++k)
        pairs << QString::number(25 * k) << QString::number(0.2 * k, 'f', 4);
    makeFeature(&caller, featureTAV8::featureTable, "new", pairs);

    dialogdriver::Seen seen;
    rig.run(&caller, [&]() {
        // Lives inside the lambda, so the limit covers the save and is lifted before the file is
        // read back.
        fsizeLimit limit(200); // the new file needs about 600 bytes
        QVERIFY(limit.isActive());
        QFileDialog *fd = fileDialogOf(rig);
        dialogdriver::whenModal(fd, [&]() {
            static dialogdriver::Seen overwrite;
            // Two boxes follow each other: first the question about replacing, then the write
            // error. The second answer is armed from the callback of the first, because each one
            // goes to whichever box comes next.
            dialogdriver::answerNextBox(&overwrite, QMessageBox::Yes, [&]() {
                dialogdriver::answerNextBox(&seen, QMessageBox::Ok);
            });
            choose(fd, path);
        });
        rig.w<QPushButton>("pushButton_4")->click();
        rig.cancel()->click();
    });
    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.text, QString("Ошибка записи в файл!\nВозможно файл занят другим приложением "
                                "или не доступен для записи."));
    // The old content must survive in full, and the listing below must show no partly written file
    // beside it.
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(rig.dir.path()).entryList({"table*"}, QDir::Files), QStringList{"table.dat"});
}

void tst_featconfuiFile::directoryIsRemembered()
{
    EditorRig rig;
    QVERIFY(QDir(rig.dir.path()).mkpath("chosen/sub"));
    const QString chosen = rig.dir.filePath("chosen/sub");
    featureTAV8 caller;
    makeFeature(&caller, featureTAV8::featurePolynom, "p",
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    rig.run(&caller, [&]() {
        saveTo(rig, chosen + "/p.dat");
        rig.cancel()->click();
    });
    QVERIFY(QFile::exists(chosen + "/p.dat"));
    QCOMPARE(fileDialogOf(rig)->directory().absolutePath(), chosen);
    // The editor goes first because it works with the database object. With both gone, the value
    // read below must come from the database file and not from memory.
    rig.editor.reset();
    rig.sql.reset();
    QCOMPARE(registrytest::shellValue(
                 rig.dbPath(),
                 "SELECT app_property_val FROM app_property WHERE app_property_key='feature_dir'"),
             chosen);
    // A later editor (the next start) opens its dialog there.
    tavSql sql(rig.dbPath(), nullptr);
    // Declared after sql, so it is destroyed before the database object that it points to.
    featconfui later(nullptr, &sql);
    QCOMPARE(later.findChild<QFileDialog *>()->directory().absolutePath(), chosen);
}

void tst_featconfuiFile::zeroPaddedTableReadsAsItsPairs()
{
    // Earlier writers padded a short table to 56 pairs with "0 0" lines.
    EditorRig rig;
    const QString path = rig.dir.filePath("padded.dat");
    QByteArray bytes = "2\r\n" + cp1251::encode(QStringLiteral("ТХА")) + "\r\n";
    // Ten real pairs, from "100 4.100" to "1000 41.000"; the next loop adds 46 lines of zeros to
    // make 56.
    for (int k = 1; k <= 10; ++k)
        bytes += QByteArray::number(100 * k) + " " + QByteArray::number(4.1 * k, 'f', 3) + "\r\n";
    for (int k = 11; k <= 56; ++k)
        bytes += "0 0\r\n";
    QVERIFY(registrytest::writeFile(path, bytes));
    featureTAV8 caller;
    const int result = rig.run(&caller, [&]() {
        loadFrom(rig, path);
        // Column 10 shows the last real pair and column 11 is empty: a zero pair after 1000 °C
        // ends the table and does not count as a falling temperature.
        QCOMPARE(rig.cell(0, 9), QString("1000"));
        QCOMPARE(rig.cell(0, 10), QString());
        rig.apply()->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(caller.indType, featureTAV8::featureTable);
    // Twenty texts are ten pairs, so none of the padding lines was taken over as data.
    QCOMPARE(caller.ratioStr.size(), 20);
    // The block repeats the last pair, never (0, 0).
    QCOMPARE(caller.ratio[110].value, 1000.0f);
    QCOMPARE(caller.ratio[111].value, 41.0f);
}

// Defines a main() of its own, so this test has to be built as a program separate from the other
// editor test.
QTEST_MAIN(tst_featconfuiFile)
#include "tst_featconfui_file.moc"
