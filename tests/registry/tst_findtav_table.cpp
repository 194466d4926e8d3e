#include "findtavrig.h"
#include "testcommon.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QtEndian>

// Instruments the search cannot name from their identity: identified from the database by their
// references, or named by the user in the final table; typed numbers; closing the final table.
class tst_findTavTable : public QObject
{
    Q_OBJECT

private slots:
    void fromDatabaseAndNamedByUser();
    void newerRevisionNumberTyped();
    void closingReleasesUncheckedInstruments();
    void identifiedButNotAskedFor();
};

namespace {

QStringList noIdentity(const QStringList &more = QStringList())
{
    return QStringList{QStringLiteral("--no-echo"), QStringLiteral("0x33"),
                       QStringLiteral("--stream-ms"), QStringLiteral("0")} +
           more;
}

// The message box a refused entry opens; closes it and returns its text.
QString takeWarning(findTav *dialog)
{
    QString text;
    const QList<QMessageBox *> boxes = dialog->findChildren<QMessageBox *>();
    for (QMessageBox *box : boxes) {
        if (box->isVisible()) {
            text = box->text();
            box->close();
        }
    }
    QCoreApplication::processEvents();
    return text;
}

// Under Xvfb (QT_QPA_PLATFORM=xcb) with TAV8_FINDTAV_SHOT naming a PNG file: the dialog as the
// user sees it, with the application's style and stylesheet.
void screenshot(QWidget *w)
{
    const QString path = qEnvironmentVariable("TAV8_FINDTAV_SHOT");
    if (path.isEmpty())
        return;
    QFile css(QStringLiteral(TAV8_STYLESHEET));
    if (css.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromLatin1(css.readAll()));
    QTest::qWait(300);
    QVERIFY(w->grab().save(path));
    qApp->setStyleSheet(QString());
}

} // namespace

void tst_findTavTable::fromDatabaseAndNamedByUser()
{
    findTavRig rig;
    tavSimulator *stored = rig.addSimulator(noIdentity());
    tavSimulator *unknown = rig.addSimulator(noIdentity());
    QVERIFY(stored && unknown);
    const QByteArray storedRef = plainReferenceBlock(1.0f);
    const QByteArray unknownRef = plainReferenceBlock(2.0f);
    QVERIFY(stored->setMemory(3, storedRef));
    QVERIFY(unknown->setMemory(3, unknownRef));
    const int row = rig.sql->addDev(17, 4321, QStringLiteral("ТАВ 8.К4 № 4321"));
    QVERIFY(row >= 1);
    const QByteArray storedKey = referenceKey(storedRef);
    QVERIFY(rig.sql->updRefData(row, &storedKey, 17, 4321, QStringLiteral("ТАВ 8.К4 № 4321")));
    rig.listSimulators();
    rig.quickDelays();

    rig.dialog->find(true);
    QVERIFY(rig.waitFinalTable());
    screenshot(rig.dialog.get());

    // Known from its references alone, and connected without the user.
    QCOMPARE(rig.list->count(), 1);
    tavList::_tav *fromDb = rig.listed().at(0);
    QCOMPARE(fromDb->options->devType, 17u);
    QCOMPARE(fromDb->options->devNumber, ushort(4321));
    QVERIFY(!fromDb->options->identified);
    QCOMPARE(fromDb->dbId, row);
    QCOMPARE(fromDb->portName, stored->portName());

    // The unknown one waits in the table: every type name from "--", no number, no box.
    QCOMPARE(rig.statusLabel()->text(), QStringLiteral("Найдено приборов: 1"));
    QTableWidget *t = rig.table();
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(t->item(1, 0)->text(), unknown->portName());
    QComboBox *combo = rig.rowCombo(1);
    QVERIFY(combo);
    const QMap<uint, QString> names = optionsTAV8::getTypeList(false);
    QCOMPARE(combo->count(), names.size());
    QCOMPARE(combo->itemText(0), QStringLiteral("--"));
    int k = 0;
    for (auto it = names.cbegin(); it != names.cend(); ++it, ++k) {
        QCOMPARE(combo->itemText(k), it.value());
        QCOMPARE(combo->itemData(k).toUInt(), it.key());
    }
    QCOMPARE(combo->currentIndex(), 0);
    QTableWidgetItem *number = t->item(1, 2);
    QCOMPARE(number->text(), QStringLiteral("--"));
    QVERIFY(!(number->flags() & Qt::ItemIsEditable));
    QVERIFY(!(number->flags() & Qt::ItemIsEnabled));
    QCheckBox *box = rig.rowBox(1);
    QVERIFY(box && !box->isChecked() && !box->isEnabled());
    QVERIFY(rig.connectBtn()->isEnabled());
    QCOMPARE(rig.finishedCount, 0); // automatic mode waits: not every instrument is known

    // A click beside a disabled box does nothing; choosing a type offers box and number.
    QWidget *cell = t->cellWidget(1, 3);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(!box->isChecked());
    combo->setCurrentIndex(combo->findData(33u));
    QVERIFY(box->isEnabled() && !box->isChecked());
    QVERIFY(number->flags() & Qt::ItemIsEditable);
    QVERIFY(number->flags() & Qt::ItemIsEnabled);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(box->isChecked());
    // Back to "--": the row cannot be connected until a type is chosen again.
    combo->setCurrentIndex(0);
    QVERIFY(!box->isChecked() && !box->isEnabled());
    QVERIFY(!(number->flags() & (Qt::ItemIsEditable | Qt::ItemIsEnabled)));
    combo->setCurrentIndex(combo->findData(33u));
    QVERIFY(box->isEnabled() && !box->isChecked());
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(number->flags() & Qt::ItemIsEditable);

    // A number outside 1..65535, or no number at all, is refused: nothing is connected or sent.
    const QStringList refused{QStringLiteral("70000"), QStringLiteral("0"), QStringLiteral("-5"),
                              QStringLiteral("12a"), QStringLiteral("65536")};
    for (const QString &text : refused) {
        number->setText(text);
        QTest::mouseClick(rig.connectBtn(), Qt::LeftButton);
        const QString warning = takeWarning(rig.dialog.get());
        QVERIFY2(warning.contains(text), qPrintable(text + QStringLiteral(": ") + warning));
        QVERIFY(warning.contains(QStringLiteral("65535")));
        QVERIFY(rig.dialog->isVisible());
        QCOMPARE(rig.finishedCount, 0);
        QCOMPARE(rig.list->count(), 1);
    }
    QCOMPARE(unknown->countEvents(QStringLiteral("stored")), 0);

    number->setText(QStringLiteral("123"));
    QTest::mouseClick(rig.connectBtn(), Qt::LeftButton);
    QCOMPARE(takeWarning(rig.dialog.get()), QString());
    QCOMPARE(rig.finishedCount, 1);
    QCOMPARE(rig.lastResult, int(QDialog::Accepted));
    QCOMPARE(rig.list->count(), 2);
    tavList::_tav *named = rig.listed().at(1);
    QCOMPARE(named->options->devType, 33u);
    QCOMPARE(named->options->devNumber, ushort(123));
    QCOMPARE(named->portName, unknown->portName());
    // Its device row carries its references, so the next search knows it.
    QVERIFY(named->dbId >= 1);
    const QByteArray unknownKey = referenceKey(unknownRef);
    uint type = 0;
    uint serial = 0;
    QCOMPARE(rig.sql->findDev(&unknownKey, &type, &serial), named->dbId);
    QCOMPARE(type, 33u);
    QCOMPARE(serial, 123u);
    // Nothing is written to an instrument that did not answer its identity.
    QTest::qWait(300);
    QCOMPARE(unknown->countEvents(QStringLiteral("stored")), 0);
    QCOMPARE(rig.openDevices(), rig.listedDevices());
}

void tst_findTavTable::newerRevisionNumberTyped()
{
    findTavRig rig;
    tavSimulator *sim = rig.addSimulator({QStringLiteral("--type"), QString::number(0x0950AA0F),
                                          QStringLiteral("--serial"), QStringLiteral("0"),
                                          QStringLiteral("--stream-ms"), QStringLiteral("0")});
    QVERIFY(sim);
    rig.listSimulators();
    rig.quickDelays();

    rig.dialog->find(false);
    QVERIFY(rig.waitFinalTable());
    QCOMPARE(rig.list->count(), 0);
    QComboBox *combo = rig.rowCombo(1);
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemData(0).toUInt(), 0x0950AA0Fu);
    QCOMPARE(combo->itemText(0), optionsTAV8::getTypeList(true).value(0x0950AA0F));
    QTableWidgetItem *number = rig.table()->item(1, 2);
    QCOMPARE(number->text(), QStringLiteral("--"));
    QVERIFY(number->flags() & Qt::ItemIsEditable);
    QVERIFY(number->flags() & Qt::ItemIsEnabled);
    QCheckBox *box = rig.rowBox(1);
    QVERIFY(box->isChecked() && box->isEnabled());

    // 70000 would become 4464 if taken modulo 65536: it is refused and nothing is written.
    number->setText(QStringLiteral("70000"));
    QTest::mouseClick(rig.connectBtn(), Qt::LeftButton);
    QVERIFY(takeWarning(rig.dialog.get()).contains(QStringLiteral("70000")));
    QCOMPARE(rig.list->count(), 0);
    QVERIFY(rig.dialog->isVisible());

    number->setText(QStringLiteral("4660"));
    QTest::mouseClick(rig.connectBtn(), Qt::LeftButton);
    QCOMPARE(rig.lastResult, int(QDialog::Accepted));
    QCOMPARE(rig.list->count(), 1);
    QCOMPARE(rig.listed().at(0)->options->devNumber, ushort(4660));

    // The serial number block reaches the instrument: a 32-bit word, high half zero.
    QVERIFY(sim->waitForEvent(QStringLiteral("stored 34"), 1, 15000));
    const QByteArray ident = sim->memory(0x33);
    QCOMPARE(ident.size(), 24);
    QCOMPARE(qFromLittleEndian<quint32>(ident.constData() + 20), 4660u);
    QCOMPARE(sim->countEvents(QStringLiteral("stored 32")), 0);
}

void tst_findTavTable::closingReleasesUncheckedInstruments()
{
    findTavRig rig;
    tavSimulator *known = rig.addSimulator({QStringLiteral("--type"), QStringLiteral("49"),
                                            QStringLiteral("--serial"), QStringLiteral("902"),
                                            QStringLiteral("--stream-ms"), QStringLiteral("0")});
    tavSimulator *unknownA = rig.addSimulator(noIdentity());
    tavSimulator *unknownB = rig.addSimulator(noIdentity());
    QVERIFY(known && unknownA && unknownB);
    QVERIFY(unknownA->setMemory(3, plainReferenceBlock(3.0f)));
    QVERIFY(unknownB->setMemory(3, plainReferenceBlock(4.0f)));
    rig.listSimulators();
    rig.quickDelays();

    rig.dialog->find(false);
    QVERIFY(rig.waitFinalTable());
    QCOMPARE(rig.list->count(), 1);
    QCOMPARE(rig.table()->rowCount(), 3);
    QCOMPARE(rig.statusLabel()->text(), QStringLiteral("Найдено приборов: 2"));
    QCOMPARE(rig.openDevices().size(), 3);

    // Select-all checks every row, enabled or not, and a second click clears them again.
    auto *picture = rig.table()->cellWidget(0, 3);
    QTest::mouseClick(picture, Qt::LeftButton);
    QVERIFY(rig.rowBox(1)->isChecked() && rig.rowBox(2)->isChecked());
    QTest::mouseClick(picture, Qt::LeftButton);
    QVERIFY(!rig.rowBox(1)->isChecked() && !rig.rowBox(2)->isChecked());

    // The window's close button rejects as the cancel button does.
    rig.dialog->close();
    QCOMPARE(rig.finishedCount, 1);
    QCOMPARE(rig.lastResult, int(QDialog::Rejected));
    // Only the instrument handed over keeps its device.
    QCOMPARE(rig.list->count(), 1);
    QCOMPARE(rig.openDevices(), rig.listedDevices());
    QCOMPARE(rig.openDevices().size(), 1);
}

void tst_findTavTable::identifiedButNotAskedFor()
{
    // A search for another instrument: the one found is identified but not taken, and is
    // dropped with its device once the search is done (the skip box is set for a reconnect).
    findTavRig rig;
    tavSimulator *other = rig.addSimulator({QStringLiteral("--stream-ms"), QStringLiteral("0")});
    QVERIFY(other);
    rig.listSimulators();
    rig.quickDelays();

    rig.dialog->find(true, 17, 5);
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.lastResult, int(QDialog::Accepted));
    QCOMPARE(rig.list->count(), 0);
    QVERIFY(rig.openDevices().isEmpty());
    // The port counted as finished once both of its reads were answered.
    QCOMPARE(other->countEvents(QStringLiteral("read done 33")), 1);
    QCOMPARE(other->countEvents(QStringLiteral("read done 03")), 1);
    QCOMPARE(other->countEvents(QStringLiteral("stored")), 0);
}

QTEST_MAIN(tst_findTavTable)
#include "tst_findtav_table.moc"
