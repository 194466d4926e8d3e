// The configuration snapshot box on a temporary database: its three states, the search, loading
// (refusing another model's snapshot, asking for another instrument's), storing and deleting.
// What the database holds afterwards is read with the sqlite3 shell.

#include "devconfsnapshots.h"
#include "dialogdriver.h"
#include "optionstav8.h"
#include "tavblocks.h"
#include "tavserialport.h"
#include "tavsql.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The query runs in a process of its own, so it sees what has been committed to the file and not
// the state of the connection under test. A missing program, a run of over 20 seconds or a nonzero
// exit code gives "<error>", which matches no expected value. Trimming removes the newline after
// the result.
QString shell(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("<error>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Takes ownership of the encoder's array and deletes it after copying, so a pointer may be passed
// only once. Null gives an empty array.
QByteArray take(QByteArray *bytes)
{
    const std::unique_ptr<QByteArray> owned(bytes);
    return owned ? *owned : QByteArray();
}

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

class tst_devconfsnapshots : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void threeStates();
    void search_data();
    void search();
    void savingReusesEqualSnapshots();
    void factorySnapshotIsKept();
    void foreignSnapshots_data();
    void foreignSnapshots();
    void removeDevice();

private:
    tavList::_tav *addInstrument(uint type, ushort number, const QString &name);
    int store(tavList::_tav *t, const QString &info);
    void loadItem(int snapshotId);

    // Lives as long as the test object, so the databases of all cases share this directory.
    QTemporaryDir dir;
    QString dbPath;
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    std::unique_ptr<QWidget> dialog;
    // The pointers are null until init() fills them; the widgets themselves belong to dialog.
    devConfSnapshots::widgets w{};
    devConfSnapshots *box = nullptr;
};

void tst_devconfsnapshots::init()
{
    // Static, so the number grows from case to case and each one starts on a new file: case-1.db,
    // case-2.db and so on.
    static int cases = 0;
    dbPath = dir.filePath(QStringLiteral("case-%1.db").arg(++cases));
    // The file has to be prepared before tavSql opens it. A failed check in init() makes QtTest
    // skip the test function, so no test runs on a database that did not open.
    QVERIFY(tavSql::prepareFile(dbPath));
    sql = std::make_unique<tavSql>(dbPath, nullptr);
    QVERIFY(sql->db.isOpen());
    port = std::make_unique<TAVSerialPort>();
    list = std::make_unique<tavList>(port.get(), sql.get());
    // This window is never shown, so the tests ask isHidden(), which gives the label's own state.
    // isVisible() would be false throughout, because it also depends on the parent.
    dialog = std::make_unique<QWidget>();
    dialog->setWindowTitle(QStringLiteral("Настройки"));
    w.status = new QLabel(QStringLiteral("[!]"), dialog.get());
    w.save = new QToolButton(dialog.get());
    w.add = new QToolButton(dialog.get());
    w.remove = new QToolButton(dialog.get());
    w.removeDevice = new QToolButton(dialog.get());
    w.info = new QPlainTextEdit(dialog.get());
    w.search = new QLineEdit(dialog.get());
    w.find = new QComboBox(dialog.get());
    box = new devConfSnapshots(dialog.get(), list.get(), w);
}

void tst_devconfsnapshots::cleanup()
{
    // Users go before what they use: the snapshot box was given the list, and the list was built
    // on port and sql.
    dialog.reset();
    list.reset();
    port.reset();
    sql.reset();
}

// Enters the device in the database as well as in the list. The dbId from addDev() is the key that
// store() files snapshots under.
tavList::_tav *tst_devconfsnapshots::addInstrument(uint type, ushort number, const QString &name)
{
    tavList::_tav *t = list->newTav(-1, true);
    t->options->setDevType(type);
    t->options->setDevNumber(number);
    t->dbId = sql->addDev(type, number, name);
    return t;
}

// Stores through tavSql directly, so a test can prepare snapshots without going through the box or
// its widgets. The result is the snapshot's id, which the callers expect to be above 0.
int tst_devconfsnapshots::store(tavList::_tav *t, const QString &info)
{
    const QByteArray data = take(t->options->getData());
    const QByteArray ref = take(t->options->getRefAllData());
    return sql->setSnapShot(t->dbId, &data, &ref, info, 0);
}

// Imitates a pick in the combo box. load() takes a row, not an id, so an entry carrying the id as
// its data is appended first and then loaded by its position.
void tst_devconfsnapshots::loadItem(int snapshotId)
{
    w.find->addItem(QStringLiteral("chosen"), snapshotId);
    box->load(w.find->count() - 1);
}

void tst_devconfsnapshots::threeStates()
{
    tavList::_tav *t = addInstrument(33, 12, QStringLiteral("ТАВ 8.К6"));
    box->bind(t->tavIndex);

    // Not stored.
    box->findSnapShot();
    QCOMPARE(items(w.find), QStringList({"Новая настройка"}));
    QVERIFY(!w.info->isEnabled());
    QVERIFY(w.status->isHidden());
    QVERIFY(!w.save->isEnabled() && !w.remove->isEnabled());

    // The first snapshot of a device is its factory one; the configuration equals it.
    w.info->setPlainText(QStringLiteral("первая"));
    box->saveNew();
    QVERIFY(t->snapshotId > 0);
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT device_snapshot_factory FROM device_snapshot "
                                          "WHERE device_snapshot_id=%1;")
                               .arg(t->snapshotId)),
             QStringLiteral("1"));
    QVERIFY(w.info->isEnabled());
    QVERIFY(w.status->isHidden());
    QVERIFY(!w.save->isEnabled());
    QVERIFY(!w.remove->isEnabled()); // the factory snapshot
    // The device number 12 is listed padded to four digits.
    QVERIFY(w.find->currentText().contains(QStringLiteral("№ 0012")));
    QVERIFY(w.find->currentText().contains(QStringLiteral("Заводская")));

    // Changed: "[!]", and still nothing to store over the factory snapshot.
    QVERIFY(t->options->setDevMeasTime(7));
    // The measuring time now differs from the stored one, so this comparison finds no equal
    // snapshot and the label appears.
    box->findSnapShot();
    QVERIFY(!w.status->isHidden());
    QVERIFY(!w.save->isEnabled());

    // A user copy becomes current and first match; a change then may be stored over it.
    box->saveNew();
    QVERIFY(w.status->isHidden());
    QVERIFY(w.remove->isEnabled());
    QVERIFY(t->options->setDevMeasTime(3));
    // A measuring time of 3 equals neither the 7 in the user copy nor the factory snapshot, so the
    // configuration counts as changed.
    box->findSnapShot();
    QVERIFY(!w.status->isHidden());
    QVERIFY(w.save->isEnabled());
    // Kept to show that saveOver() rewrites the current snapshot: the id must not change.
    const int user = t->snapshotId;
    box->saveOver();
    QCOMPARE(t->snapshotId, user);
    QVERIFY(w.status->isHidden());
    QVERIFY(!w.save->isEnabled());
}

void tst_devconfsnapshots::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // descriptions, in the listed order
    QTest::newRow("one character") << "0" << QStringList();
    // "005" is found inside the padded number 0005 but not in 0077. The user snapshot is listed
    // ahead of the factory one.
    QTest::newRow("serial with leading zeros") << "005" << QStringList({"печь", "ванна"});
    // SQLite's own LIKE ignores case only for ASCII letters by default, so a match here needs case
    // handling that covers Cyrillic.
    QTest::newRow("capitals, cyrillic") << "ПЕЧ" << QStringList({"печь"});
    // The list names a device after its model and number.
    QTest::newRow("device name") << "К6 № 0077" << QStringList({"Точка цинка"});
    QTest::newRow("nothing") << "zzz" << QStringList();
}

void tst_devconfsnapshots::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    tavList::_tav *a = addInstrument(33, 5, QStringLiteral("ТАВ 8.К6"));
    QVERIFY(store(a, QStringLiteral("ванна")) > 0); // the factory one
    QVERIFY(a->options->setDevMeasTime(6));
    QVERIFY(store(a, QStringLiteral("печь")) > 0);
    tavList::_tav *b = addInstrument(33, 77, QStringLiteral("Другой прибор"));
    QVERIFY(store(b, QStringLiteral("Точка цинка")) > 0);
    // The box is bound to the first instrument, yet the search has to find snapshots of the second
    // one too, as the "device name" row expects.
    box->bind(a->tavIndex);

    box->search(text);
    // Below three characters the list holds just the prompt, so the checks on results do not
    // apply.
    if (text.size() < 3) {
        QCOMPARE(items(w.find), QStringList({"Введите не менее 3-х символов"}));
        return;
    }
    // Row 0 is the summary and the hits follow it. Two hits make three rows, and found.at(0)
    // belongs to row 1.
    QCOMPARE(w.find->itemText(0), QStringLiteral("Найдено: %1").arg(found.size()));
    QCOMPARE(w.find->count(), found.size() + 1);
    for (int i = 0; i < found.size(); ++i)
        QCOMPARE(sql->getSnapShotInfo(w.find->itemData(i + 1).toInt()), found.at(i));
    // Picking the summary loads nothing.
    const QByteArray before = take(a->options->getData());
    box->load(0);
    QCOMPARE(take(a->options->getData()), before);

    // Clearing the text shows the current snapshot again.
    box->search(QString());
    QCOMPARE(w.find->count(), 1);
}

void tst_devconfsnapshots::savingReusesEqualSnapshots()
{
    tavList::_tav *t = addInstrument(0x0970AA0F, 9, QStringLiteral("ТАВ 8.К9"));
    box->bind(t->tavIndex);
    box->saveNew(); // factory
    QVERIFY(t->options->setDevMeasTime(4));
    box->saveNew();
    const int user = t->snapshotId;
    // Only the description differs from the stored user snapshot. saveNew() must therefore keep
    // the id, replace the text and leave two rows, one factory and one user.
    w.info->setPlainText(QStringLiteral("новое описание"));
    box->saveNew(); // the same configuration again
    QCOMPARE(t->snapshotId, user);
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device_snapshot;")),
             QStringLiteral("2"));
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT device_snapshot_info FROM device_snapshot WHERE "
                                          "device_snapshot_id=%1;")
                               .arg(user)),
             QStringLiteral("новое описание"));
    // Storing over an unchanged configuration must not add a row either.
    box->saveOver();
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device_snapshot;")),
             QStringLiteral("2"));
    // The reference data carry the offsets of the new revision.
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT length(device_snapshot_refdata) FROM "
                                          "device_snapshot WHERE device_snapshot_id=%1;")
                               .arg(user)),
             QStringLiteral("220"));
}

void tst_devconfsnapshots::factorySnapshotIsKept()
{
    tavList::_tav *t = addInstrument(33, 3, QStringLiteral("ТАВ 8.К6"));
    box->bind(t->tavIndex);
    box->saveNew();
    const int factory = t->snapshotId;
    dialogdriver::Seen question;
    dialogdriver::Seen failure;
    // The answer is arranged before removeSnapshot(), which asks the question. The lambda arranges
    // the answer to a second box, the failure message that follows Yes for a factory snapshot.
    dialogdriver::answerNextBox(&question, QMessageBox::Yes,
                                [&] { dialogdriver::answerNextBox(&failure, QMessageBox::Ok); });
    box->removeSnapshot();
    QVERIFY(question.shown);
    QCOMPARE(question.text, QStringLiteral("Вы уверены?"));
    // Keeps processing events while it waits, because the failure message may still be on its way
    // when removeSnapshot() returns.
    QTRY_VERIFY(failure.shown);
    QCOMPARE(t->snapshotId, factory);
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device_snapshot;")),
             QStringLiteral("1"));

    // A user snapshot goes after Yes, and the configuration falls back on the factory one.
    QVERIFY(t->options->setDevMeasTime(2));
    box->saveNew();
    QVERIFY(t->options->setDevMeasTime(0));
    // Rewrites the user snapshot with a measuring time of 0. The check that its id differs from
    // the factory one shows that the store did not land there.
    box->saveOver();
    const int user = t->snapshotId;
    QVERIFY(user != factory);
    dialogdriver::Seen no;
    dialogdriver::answerNextBox(&no, QMessageBox::No);
    box->removeSnapshot();
    // After No the current snapshot stays; the same call answered with Yes then takes the table
    // from two rows to one.
    QCOMPARE(t->snapshotId, user);
    dialogdriver::Seen yes;
    dialogdriver::answerNextBox(&yes, QMessageBox::Yes);
    box->removeSnapshot();
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device_snapshot;")),
             QStringLiteral("1"));
}

// A snapshot of type 34 is not loaded into a type 33 instrument even when the answer is Yes.
// Between two instruments of type 33 the answer decides.
void tst_devconfsnapshots::foreignSnapshots_data()
{
    QTest::addColumn<uint>("otherType");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("another model") << 34u << true << false;
    QTest::newRow("another instrument, refused") << 33u << false << false;
    QTest::newRow("another instrument, accepted") << 33u << true << true;
}

void tst_devconfsnapshots::foreignSnapshots()
{
    QFETCH(uint, otherType);
    QFETCH(bool, answerYes);
    QFETCH(bool, loaded);
    tavList::_tav *other = addInstrument(otherType, 44, QStringLiteral("Чужой"));
    // These two values mark the other instrument's reference data and configuration, so the test
    // can tell whether each part was loaded. 101.5 has an exact float form and is not altered by
    // rounding.
    other->options->refR[0].value.value = 101.5f;
    other->options->setDevMeasTime(8);
    const int foreign = store(other, QStringLiteral("чужая"));
    QVERIFY(foreign > 0);

    tavList::_tav *t = addInstrument(33, 12, QStringLiteral("ТАВ 8.К6"));
    box->bind(t->tavIndex);
    // Taken before the load, so a refusal can be checked by comparing both encoded parts in full.
    const QByteArray refBefore = take(t->options->getRefAllData());
    const QByteArray dataBefore = take(t->options->getData());

    dialogdriver::Seen seen;
    // Has to be arranged before loadItem(), because load() raises the box while it runs.
    dialogdriver::answerNextBox(&seen, answerYes ? QMessageBox::Yes : QMessageBox::No);
    loadItem(foreign);
    QVERIFY(seen.shown);
    // The text about a different type is required only for another model; for the same model it is
    // enough that a box appeared.
    if (otherType != 33)
        QVERIFY(seen.text.contains(QStringLiteral("другого типа")));
    if (loaded) {
        QCOMPARE(t->options->refR[0].value.value, 101.5f);
        QCOMPARE(int(t->options->measTime), 8);
        // The loaded snapshot becomes the current one although it is filed under the other device.
        QCOMPARE(t->snapshotId, foreign);
        QVERIFY(!w.status->isHidden()); // not a snapshot of this device
    } else {
        QCOMPARE(take(t->options->getRefAllData()), refBefore);
        QCOMPARE(take(t->options->getData()), dataBefore);
        QVERIFY(t->snapshotId != foreign);
    }
}

void tst_devconfsnapshots::removeDevice()
{
    tavList::_tav *t = addInstrument(33, 21, QStringLiteral("ТАВ 8.К6"));
    box->bind(t->tavIndex);
    box->saveNew();
    QVERIFY(t->options->setDevMeasTime(2));
    box->saveNew();
    // With this the device has two snapshots and one property, and the question must contain both
    // "(2)" and "(1)".
    sql->setDevProperty(t->dbId, QStringLiteral("ch_1-dim"), QStringLiteral("мм"));
    // Saved now because removeDevice() sets t->dbId to -1, while the queries below still need the
    // old id.
    const int dbId = t->dbId;
    QSignalSpy removed(box, &devConfSnapshots::deviceRemoved);

    dialogdriver::Seen question;
    dialogdriver::answerNextBox(&question, QMessageBox::Yes);
    box->removeDevice();
    QVERIFY(question.shown);
    // The question names what goes, the factory configuration included.
    QVERIFY(question.text.contains(QStringLiteral("заводская настройка")));
    QVERIFY(question.text.contains(QStringLiteral("(2)")));
    QVERIFY(question.text.contains(QStringLiteral("(1)")));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(t->dbId, -1);
    QVERIFY(!w.removeDevice->isEnabled());
    // The same condition serves all three tables: snapshots and properties must go together with
    // the device, or their rows would refer to an id that no longer exists.
    const QString where = QStringLiteral(" WHERE device_id=%1;").arg(dbId);
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device") + where),
             QStringLiteral("0"));
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device_snapshot") + where),
             QStringLiteral("0"));
    QCOMPARE(shell(dbPath, QStringLiteral("SELECT COUNT(*) FROM device_property") + where),
             QStringLiteral("0"));
    // The instrument stays in the list after its database record is gone, so the box shows it as a
    // new, unstored configuration again.
    QCOMPARE(items(w.find), QStringList({"Новая настройка"}));
}

QTEST_MAIN(tst_devconfsnapshots)
#include "tst_devconfsnapshots.moc"
