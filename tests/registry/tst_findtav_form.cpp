/*
 * Checks the search dialog without any instrument: its static look, a search with no usable port,
 * a port that cannot be opened, and how the skip box follows its stored property. Each test builds
 * its own rig, so the database, catalogue and dialog start fresh and the tests do not depend on
 * their order. The first four tests inspect the dialog before any search; the others call find()
 * and then read widgets, the finish counter, the link's open devices or the database.
 */
#include "findtavrig.h"
#include "qlabelclick.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

// The dialog as built, its no-port state and its skip box, with no instrument attached.
class tst_findTavForm : public QObject
{
    Q_OBJECT

private slots:
    void dialog();
    void table();
    void headerRow();
    void buttons();
    void noPorts_data();
    void noPorts();
    void vanishedPort();
    void skipBoxProperty();
    void reconnectLeavesSkipProperty();
};

void tst_findTavForm::dialog()
{
    findTavRig rig;
    findTav *d = rig.dialog.get();
    QCOMPARE(d->objectName(), QStringLiteral("findTav"));
    QCOMPARE(d->windowTitle(), QStringLiteral("Поиск доступных приборов"));
    // Equal minimum and maximum sizes fix the dialog at 600 by 230, even though the size grip is
    // enabled.
    QCOMPARE(d->minimumSize(), QSize(600, 230));
    QCOMPARE(d->maximumSize(), QSize(600, 230));
    QVERIFY(d->isModal());
    QVERIFY(d->isSizeGripEnabled());
    const Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    // The whole flag set is compared, so an additional flag fails here just as a missing one does.
    QCOMPARE(d->windowFlags(), flags);
    QVERIFY(!d->isVisible());
    QCOMPARE(rig.skipBox()->text(), QStringLiteral("Пропустить не определяемые "));
}

void tst_findTavForm::table()
{
    findTavRig rig;
    QTableWidget *t = rig.table();
    QVERIFY(t);
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->rowCount(), 2);
    QVERIFY(t->horizontalHeader()->isHidden());
    QVERIFY(t->verticalHeader()->isHidden());
    QCOMPARE(t->focusPolicy(), Qt::NoFocus);
    QCOMPARE(t->editTriggers(), QAbstractItemView::AllEditTriggers);
    QVERIFY(!t->alternatingRowColors());
    QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectItems);
    QVERIFY(!t->wordWrap());
    QVERIFY(!t->isCornerButtonEnabled());
    QCOMPARE(t->horizontalHeader()->minimumSectionSize(), 32);
    QCOMPARE(t->verticalHeader()->defaultSectionSize(), 30);
    QVERIFY(!t->horizontalHeader()->highlightSections());
    QVERIFY(!t->verticalHeader()->highlightSections());
    QCOMPARE(t->columnWidth(0), 100);
    QCOMPARE(t->columnWidth(2), 100);
    // Column 1 takes the width the other columns leave over.
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    // These titles belong to the hidden horizontal header; the visible ones are widgets in row 0,
    // checked in headerRow().
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("Порт"));
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Тип прибора"));
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("№ прибора"));
}

void tst_findTavForm::headerRow()
{
    findTavRig rig;
    QTableWidget *t = rig.table();
    // The second text differs from the hidden header's title for the same column, so the two sets
    // cannot share one list.
    const QStringList texts{QStringLiteral("Порт"), QStringLiteral("Имя/тип прибора"),
                            QStringLiteral("№ прибора")};
    for (int col = 0; col < 3; ++col) {
        auto *label = qobject_cast<QLabel *>(t->cellWidget(0, col));
        QVERIFY2(label, qPrintable(QString::number(col)));
        QCOMPARE(label->text(), texts.at(col));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->autoFillBackground());
    }
    // The fourth header cell must be the clickable label class; a plain QLabel makes the cast
    // return nullptr.
    auto *picture = qobject_cast<QLabelClick *>(t->cellWidget(0, 3));
    QVERIFY(picture);
    QVERIFY(!picture->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
    QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(picture->alignment(), Qt::AlignCenter);
    QVERIFY(picture->autoFillBackground());
    // Row 1 is the empty row the table starts with.
    QVERIFY(!t->cellWidget(1, 0) && !t->item(1, 0));
}

void tst_findTavForm::buttons()
{
    findTavRig rig;
    QToolButton *scan = rig.scanBtn();
    QVERIFY(scan->text().isEmpty());
    QCOMPARE(scan->toolTip(), QStringLiteral("Новый поиск доступных приборов"));
    QCOMPARE(scan->iconSize(), QSize(24, 24));
    QCOMPARE(scan->arrowType(), Qt::NoArrow);
    QVERIFY(!scan->icon().isNull());

    QPushButton *connectBtn = rig.connectBtn();
    QCOMPARE(connectBtn->text(), QStringLiteral("Подключиться"));
    QCOMPARE(connectBtn->toolTip(), QStringLiteral("Подключиться к выбранным приборам"));
    QCOMPARE(connectBtn->iconSize(), QSize(32, 32));
    QVERIFY(!connectBtn->icon().isNull());

    QPushButton *cancel = rig.cancelBtn();
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    QCOMPARE(cancel->toolTip(), QStringLiteral("Отмена"));
    QCOMPARE(cancel->iconSize(), QSize(32, 32));
    QVERIFY(!cancel->icon().isNull());

    // With a minimum of 0, a maximum of 0 makes QProgressBar show a busy indicator instead of a
    // percentage.
    QCOMPARE(rig.progressBar()->maximum(), 0);
    QCOMPARE(rig.progressBar()->value(), 0);
    QVERIFY(!rig.statusLabel()); // not in the dialog until there is a result
}

// Qt Test runs noPorts() once for each row here, matching the two by the _data suffix. Both rows
// must end in the same no-port state.
void tst_findTavForm::noPorts_data()
{
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("null");
    // Empty strings make noPorts() skip both additions, which leaves the catalogue as empty as the
    // rig created it.
    QTest::newRow("no port listed") << QString() << QString();
    QTest::newRow("busy and null entries only")
        << QStringLiteral("/nonexistent/tav8-busy") << QStringLiteral("/nonexistent/tav8-null");
}

void tst_findTavForm::noPorts()
{
    QFETCH(QString, busy);
    QFETCH(QString, null);
    findTavRig rig;
    if (!busy.isEmpty())
        rig.catalogue.add(busy, true);
    if (!null.isEmpty())
        rig.catalogue.addNull(null);
    // The checks follow without a wait: with no usable port the result must already stand when
    // find() returns.
    rig.dialog->find();
    QVERIFY(rig.dialog->isVisible());
    QLabel *status = rig.statusLabel();
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("Нет доступных портов"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->alignment(), Qt::AlignCenter);
    // isHidden() tests the bar's own hidden state, so it does not depend on whether the dialog is
    // on screen.
    QVERIFY(rig.progressBar()->isHidden());
    // Just the header row is left; the empty row the table starts with is gone too.
    QCOMPARE(rig.table()->rowCount(), 1);
    QVERIFY(!rig.table()->isEnabled());
    QVERIFY(rig.table()->cellWidget(0, 3)); // the header row stays
    QVERIFY(!rig.connectBtn()->isEnabled());
    QVERIFY(rig.scanBtn()->isEnabled());
    QVERIFY(rig.openDevices().isEmpty());

    // Searching again finds nothing again, and closing leaves nothing behind.
    QTest::mouseClick(rig.scanBtn(), Qt::LeftButton);
    // The label is looked up again, so the check does not rely on the scan keeping the same label
    // object.
    QCOMPARE(rig.statusLabel()->text(), QStringLiteral("Нет доступных портов"));
    QTest::mouseClick(rig.cancelBtn(), Qt::LeftButton);
    // A count of one shows that neither search closed the dialog by itself; the finish came from
    // the cancel button.
    QCOMPARE(rig.finishedCount, 1);
    QCOMPARE(rig.lastResult, int(QDialog::Rejected));
    QVERIFY(!rig.dialog->isVisible());
    QVERIFY(rig.openDevices().isEmpty());
}

void tst_findTavForm::vanishedPort()
{
    // Listed, but gone when the link opens it: the port error ends the port, and with nothing
    // found the dialog closes itself.
    findTavRig rig;
    rig.listPorts({QStringLiteral("/nonexistent/tav8-port")});
    // The signal is overloaded, so the argument types pick the one to watch. The spy must exist
    // before find() to catch an error raised early.
    QSignalSpy errors(rig.port.get(), QOverload<int, ushort>::of(&TAVSerialPort::onDevError));
    rig.dialog->find(true);
    // waitFinished() counts from its own call, so this also requires that the dialog does not
    // finish inside find().
    QVERIFY(rig.waitFinished(10000));
    // The dialog reports Accepted although nothing was found, so the result alone does not say
    // whether a device was added; the list count below does.
    QCOMPARE(rig.lastResult, int(QDialog::Accepted));
    QVERIFY(!errors.isEmpty());
    // Takes the second argument, the ushort, of the first error emitted, and checks it against a
    // lower bound alone.
    QVERIFY(errors.at(0).at(1).toUInt() > 200);
    QVERIFY(rig.openDevices().isEmpty());
    QCOMPARE(rig.list->count(), 0);
}

void tst_findTavForm::skipBoxProperty()
{
    findTavRig rig;
    const QString key = QStringLiteral("find_skip_unknown");
    // A property never stored may read back as invalid or as an empty text; both count as unset.
    QVERIFY(!rig.sql->getAppProperty(key).isValid() ||
            rig.sql->getAppProperty(key).toString().isEmpty());

    // Toggling the box must write the property at once, as the text 1 or 0, without a search being
    // started.
    rig.skipBox()->setChecked(true);
    QCOMPARE(rig.sql->getAppProperty(key).toString(), QStringLiteral("1"));
    rig.skipBox()->setChecked(false);
    QCOMPARE(rig.sql->getAppProperty(key).toString(), QStringLiteral("0"));

    // find() takes the stored choice.
    QVERIFY(rig.sql->setAppProperty(key, true));
    // The box was last set to unchecked, so finding it checked afterwards shows that find() loaded
    // the stored value.
    rig.dialog->find(true);
    QVERIFY(rig.skipBox()->isChecked());
    QVERIFY(rig.skipBox()->isEnabled());
    rig.dialog->reject();
    // Now the opposite case: the box was checked in the last search, so it must be the stored
    // false that clears it.
    QVERIFY(rig.sql->setAppProperty(key, false));
    rig.dialog->find(true);
    QVERIFY(!rig.skipBox()->isChecked());
    rig.dialog->reject();
}

void tst_findTavForm::reconnectLeavesSkipProperty()
{
    findTavRig rig;
    const QString key = QStringLiteral("find_skip_unknown");
    QVERIFY(rig.sql->setAppProperty(key, false));
    // The two extra arguments make this a reconnect, which ticks the box and locks it. With false
    // stored beforehand, the tick cannot have come from the database.
    rig.dialog->find(true, 33, 1234);
    QVERIFY(rig.skipBox()->isChecked());
    QVERIFY(!rig.skipBox()->isEnabled());
    // Ticking the box normally stores 1, as skipBoxProperty() shows; the tick forced by a
    // reconnect must not overwrite the user's choice.
    QCOMPARE(rig.sql->getAppProperty(key).toString(), QStringLiteral("0"));
    rig.dialog->reject();

    // The next ordinary search offers the box again with the stored choice.
    rig.dialog->find(true);
    // Both effects of the reconnect must be undone: the lock is lifted and the tick gives way to
    // the stored 0.
    QVERIFY(rig.skipBox()->isEnabled());
    QVERIFY(!rig.skipBox()->isChecked());
    QCOMPARE(rig.sql->getAppProperty(key).toString(), QStringLiteral("0"));
    rig.dialog->reject();
}

// Supplies main() with an application object, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(tst_findTavForm)
#include "tst_findtav_form.moc"
