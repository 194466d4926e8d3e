#include "findtavrig.h"
#include "testcommon.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

// Searches against simulated instruments: automatic connection of identified instruments, the
// reconnect of one known instrument and a search started again while one runs.
class tst_findTavSearch : public QObject
{
    Q_OBJECT

private slots:
    void twoRevisionsConnectAutomatically();
    void reconnectClosesWhenInstrumentAnswers();
    void secondFindWhileSearching();
    void identifiedInstrumentKeepsItsReferences();
};

namespace {

const QStringList rev3Options{QStringLiteral("--type"),      QStringLiteral("33"),
                              QStringLiteral("--serial"),    QStringLiteral("1234"),
                              QStringLiteral("--stream-ms"), QStringLiteral("0")};
const QStringList rev4Options{QStringLiteral("--type"),      QString::number(0x0960AA0F),
                              QStringLiteral("--serial"),    QStringLiteral("77"),
                              QStringLiteral("--name"),      QStringLiteral("Печь 2"),
                              QStringLiteral("--stream-ms"), QStringLiteral("0")};

tavList::_tav *findListed(const findTavRig &rig, uint type, ushort number)
{
    for (tavList::_tav *t : rig.listed()) {
        if (t->options->devType == type && t->options->devNumber == number)
            return t;
    }
    return nullptr;
}

// The reference data stored in the instrument's device row, read past the store's own calls.
QByteArray storedReferences(const findTavRig &rig, uint type, ushort number)
{
    QSqlQuery query(rig.sql->db);
    query.prepare(QStringLiteral("SELECT device_refdata FROM device WHERE device_type=:type AND "
                                 "device_number=:number"));
    query.bindValue(QStringLiteral(":type"), type);
    query.bindValue(QStringLiteral(":number"), uint(number));
    return query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
}

} // namespace

void tst_findTavSearch::twoRevisionsConnectAutomatically()
{
    findTavRig rig;
    tavSimulator *rev3 = rig.addSimulator(rev3Options);
    tavSimulator *rev4 = rig.addSimulator(rev4Options);
    QVERIFY(rev3 && rev4);
    rig.listSimulators();
    rig.quickDelays();
    QSignalSpy added(rig.list.get(), &tavList::onAddTav);

    rig.dialog->find(true);
    QVERIFY(rig.dialog->isVisible());
    QVERIFY(!rig.table()->isEnabled());
    QVERIFY(!rig.connectBtn()->isEnabled());
    QVERIFY(!rig.scanBtn()->isEnabled());
    QCOMPARE(rig.progressBar()->property("max").toInt(), 2);
    QCOMPARE(rig.openDevices().size(), 2);

    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.lastResult, int(QDialog::Accepted));
    QVERIFY(!rig.dialog->isVisible());

    // Both are in the main list with type and number, adopted from the search.
    QCOMPARE(rig.list->count(), 2);
    QCOMPARE(added.count(), 2);
    for (const QList<QVariant> &args : added)
        QVERIFY(args.at(1).toBool());
    tavList::_tav *a = findListed(rig, 33, 1234);
    tavList::_tav *b = findListed(rig, 0x0960AA0F, 77);
    QVERIFY(a && b);
    QVERIFY(a->options->identified && b->options->identified);
    QCOMPARE(a->portName, rev3->portName());
    QCOMPARE(b->portName, rev4->portName());
    QCOMPARE(b->options->getDevName(false), QStringLiteral("Печь 2"));
    // Each found or added its device row.
    QVERIFY(a->dbId >= 1 && b->dbId >= 1);
    QCOMPARE(rig.sql->findDev(33, 1234), a->dbId);
    QCOMPARE(rig.sql->findDev(0x0960AA0F, 77), b->dbId);

    // Every port finished once; nothing was left for the user; no other device stays open.
    QCOMPARE(rig.progressBar()->value(), 2);
    QCOMPARE(rig.progressBar()->maximum(), 2);
    QCOMPARE(rig.statusLabel()->text(), QStringLiteral("Найдено приборов: 0"));
    QCOMPARE(rig.openDevices(), rig.listedDevices());
    QCOMPARE(rig.openDevices().size(), 2);
    QVERIFY(a->devIndex != b->devIndex);
    // The port learnt the protocol code of the type from the identity: the next transfer
    // carries it.
    QVERIFY(rev3->waitForEvent(QStringLiteral("devtype 02"), 1, 10000));
    QVERIFY(rev4->waitForEvent(QStringLiteral("devtype 04"), 1, 10000));
    // A found instrument is only read, never written.
    QVERIFY(rev3->countEvents(QStringLiteral("stored")) == 0);
    QVERIFY(rev4->countEvents(QStringLiteral("stored")) == 0);
}

void tst_findTavSearch::reconnectClosesWhenInstrumentAnswers()
{
    findTavRig rig;
    tavSimulator *wanted = rig.addSimulator(rev3Options);
    // An instrument that answers nothing keeps its port busy far longer than the wanted one.
    tavSimulator *silent = rig.addSimulator(
        {QStringLiteral("--silent"), QStringLiteral("--stream-ms"), QStringLiteral("0")});
    QVERIFY(wanted && silent);
    rig.listSimulators();
    rig.quickDelays({wanted->portName()});

    // The instrument is listed, disconnected, as the instrument menu leaves it.
    tavList::_tav *known = rig.list->newTav(-1, true);
    QVERIFY(known);
    known->options->setDevType(33);
    known->options->setDevNumber(1234);
    known->portName = wanted->portName();
    QSignalSpy added(rig.list.get(), &tavList::onAddTav);
    QSignalSpy failedReads(rig.port.get(), &TAVSerialPort::onDevQueryError);

    rig.dialog->find(true, 33, 1234);
    QVERIFY(rig.skipBox()->isChecked() && !rig.skipBox()->isEnabled());
    QVERIFY(rig.waitFinished(15000));
    QCOMPARE(rig.lastResult, int(QDialog::Accepted));
    // Closed on the wanted reply, before the silent port had even failed a read.
    QCOMPARE(failedReads.count(), 0);
    QVERIFY(silent->received().isEmpty());

    // The listed entry took the new device; no new entry was made.
    QCOMPARE(added.count(), 0);
    QCOMPARE(rig.list->count(), 1);
    QVERIFY(known->devIndex >= 0);
    QCOMPARE(rig.port->getPortName(known->devIndex), wanted->portName());
    QCOMPARE(rig.openDevices(), QSet<int>{known->devIndex});

    // The stored number is cleared at the finish: the next search takes any instrument again.
    QVERIFY(!rig.skipBox()->isEnabled());
    rig.dialog->find(false);
    QVERIFY(rig.skipBox()->isEnabled());
    rig.dialog->reject();
    QCOMPARE(rig.openDevices(), QSet<int>{known->devIndex});
}

void tst_findTavSearch::secondFindWhileSearching()
{
    findTavRig rig;
    tavSimulator *rev3 = rig.addSimulator(rev3Options);
    tavSimulator *unknown = rig.addSimulator({QStringLiteral("--no-echo"), QStringLiteral("0x33"),
                                              QStringLiteral("--stream-ms"), QStringLiteral("0")});
    QVERIFY(rev3 && unknown);
    QVERIFY(unknown->setMemory(3, plainReferenceBlock(1.0f)));
    rig.listSimulators();
    rig.quickDelays();
    QSignalSpy added(rig.list.get(), &tavList::onAddTav);

    rig.dialog->find(false);
    QTest::qWait(50);
    rig.dialog->find(false); // from the main window's search while the first one runs
    QCOMPARE(rig.openDevices().size(), 2);
    QCOMPARE(rig.progressBar()->property("max").toInt(), 2);

    QVERIFY(rig.waitFinalTable());
    // The known instrument went over once; the unknown one is listed once.
    QCOMPARE(added.count(), 1);
    QCOMPARE(rig.list->count(), 1);
    QVERIFY(findListed(rig, 33, 1234));
    QCOMPARE(rig.table()->rowCount(), 2);
    QCOMPARE(rig.table()->item(1, 0)->text(), unknown->portName());
    QCOMPARE(rig.progressBar()->maximum(), 2);
    QCOMPARE(rig.progressBar()->value(), 2);
    QCOMPARE(rig.statusLabel()->text(), QStringLiteral("Найдено приборов: 1"));
    QVERIFY(rig.connectBtn()->isEnabled());
    QVERIFY(rig.scanBtn()->isEnabled());

    // Replies still arriving for the main list's instrument leave the final table alone.
    QTest::qWait(1500);
    QCOMPARE(rig.table()->rowCount(), 2);
    QCOMPARE(rig.finishedCount, 0);

    QTest::mouseClick(rig.cancelBtn(), Qt::LeftButton);
    QCOMPARE(rig.lastResult, int(QDialog::Rejected));
    QCOMPARE(rig.openDevices(), rig.listedDevices());
    QCOMPARE(rig.list->count(), 1);
}

void tst_findTavSearch::identifiedInstrumentKeepsItsReferences()
{
    findTavRig rig;
    tavSimulator *sim = rig.addSimulator(rev3Options);
    QVERIFY(sim);
    rig.listSimulators();
    rig.quickDelays();
    const QByteArray key = referenceKey(sim->memory(3));
    QVERIFY(!key.isEmpty());

    // Identified by its identity block and connected at once, before its references came in:
    // the row gets them when they do, so that a later look-up by references finds it.
    rig.dialog->find(true);
    QVERIFY(rig.waitFinished());
    tavList::_tav *t = findListed(rig, 33, 1234);
    QVERIFY(t && t->options->identified && t->dbId >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(storedReferences(rig, 33, 1234), key, 15000);
    uint type = 0;
    uint number = 0;
    QCOMPARE(rig.sql->findDev(&key, &type, &number), t->dbId);
    QCOMPARE(type, 33u);
    QCOMPARE(number, 1234u);

    // References read again later, changed meanwhile, replace the stored ones.
    const QByteArray changed = plainReferenceBlock(2.5f);
    QVERIFY(sim->setMemory(3, changed));
    const QByteArray changedKey = referenceKey(changed);
    QVERIFY(!changedKey.isEmpty() && changedKey != key);
    rig.list->getOptFromTav(t->tavIndex);
    QTRY_COMPARE_WITH_TIMEOUT(storedReferences(rig, 33, 1234), changedKey, 15000);
    QCOMPARE(rig.sql->findDev(33, 1234), t->dbId);
}

QTEST_MAIN(tst_findTavSearch)
#include "tst_findtav_search.moc"
