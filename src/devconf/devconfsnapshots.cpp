/*
 * Keeps the snapshot box in step with the bound entry: an action takes the entry by index, works
 * on its options image and on the SQL layer, and normally ends in findSnapShot(), which redraws
 * the box. The shared state is the bound index here plus snapshotId and dbId in the entry; a
 * snapshotId below 1 means no current snapshot. bind() must come first, since with the index at -1
 * the actions return without doing anything.
 */
#include "devconfsnapshots.h"

#include "optionstav8.h"
#include "tavblocks.h"
#include "tavsql.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <memory>

namespace {

constexpr int kSearchMinChars = 3;
constexpr int kRefBlockSize = 72; // the references part of the reference data

// Takes ownership of the heap array and returns its contents, so the pointer is freed on return
// and must not be used again. A null pointer gives an empty array.
QByteArray take(QByteArray *bytes)
{
    const std::unique_ptr<QByteArray> owned(bytes);
    return owned ? *owned : QByteArray();
}

} // namespace

devConfSnapshots::devConfSnapshots(QWidget *dialog, tavList *list, const widgets &w)
    : QObject(dialog), dialog(dialog), list(list), w(w)
{
}

devConfSnapshots::~devConfSnapshots() = default;

tavList::_tav *devConfSnapshots::entry() const
{
    return index >= 0 ? list->getTavByIndex(index) : nullptr;
}

bool devConfSnapshots::ask(const QString &text) const
{
    return QMessageBox::warning(dialog, dialog->windowTitle(), text,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

void devConfSnapshots::report(const QString &text) const
{
    QMessageBox::warning(dialog, dialog->windowTitle(), text);
}

void devConfSnapshots::findSnapShot()
{
    tavList::_tav *t = entry();
    if (!t)
        return;
    // clear() and addItem() change the current index, and the dialog answers that change with
    // load(); without the blocker, redrawing the list would load a snapshot.
    const QSignalBlocker blocker(w.find);
    w.find->clear();

    tavSql::tavSqlItem current = sql()->getSnapShotItem(t->snapshotId);
    const QByteArray data = take(t->options->getData());
    const QByteArray refData = take(t->options->getRefAllData());
    const QVector<tavSql::tavSqlItem> matches = sql()->findSnapShot(&data, &refData, t->dbId);
    // A remembered id that still has a row wins over the content match. Otherwise the first match
    // becomes current, and with no match the id below 1 is stored back.
    if (current.id < 1) {
        if (!matches.isEmpty())
            current = matches.first();
        t->snapshotId = current.id;
    }
    showCurrent(current, matches);
}

void devConfSnapshots::showCurrent(const tavSql::tavSqlItem &current,
                                   const QVector<tavSql::tavSqlItem> &matches)
{
    if (current.id < 1) {
        w.info->setEnabled(false);
        w.info->setPlaceholderText(tr("Настройка НЕ найдена в БД"));
        w.info->setPlainText(sql()->getSnapShotInfo(current.id));
        w.find->addItem(tr("Новая настройка"), 0);
        w.find->setCurrentIndex(0);
        w.status->hide();
        w.save->setEnabled(false);
        w.remove->setEnabled(false);
        return;
    }
    w.info->setEnabled(true);
    w.info->setPlaceholderText(tr("Настройка найдена в БД"));
    w.info->setPlainText(current.info);
    w.find->addItem(current.name, current.id);
    w.find->setCurrentIndex(w.find->findData(current.id));
    // The current snapshot counts as up to date only when it heads the matches; otherwise the mark
    // appears and, unless it is a factory one, it may be overwritten.
    const bool first = !matches.isEmpty() && matches.first().id == current.id;
    w.status->setVisible(!first);
    w.save->setEnabled(!first && !current.factory);
    w.remove->setEnabled(!current.factory);
}

void devConfSnapshots::search(const QString &text)
{
    if (!entry())
        return;
    if (text.isEmpty()) {
        findSnapShot();
        return;
    }
    const QSignalBlocker blocker(w.find);
    w.find->clear();
    if (text.size() < kSearchMinChars) {
        // This item has no data, so load() reads its id as 0 and ignores it, as it does the other
        // message items.
        w.find->addItem(tr("Введите не менее 3-х символов"));
        return;
    }
    w.find->addItem(tr("Идёт поиск..."), 0);
    const QVector<tavSql::tavSqlItem> found = sql()->searchSnapShot(text);
    w.find->clear();
    w.find->addItem(tr("Найдено: ") + QString::number(found.size()), 0);
    for (const tavSql::tavSqlItem &item : found)
        w.find->addItem(item.name, item.id);
}

bool devConfSnapshots::mayLoad(const tavList::_tav *t, const tavSql::snapShotData &stored)
{
    // Another model's blocks do not fit this one; its references would be another
    // instrument's calibration.
    const optionsTAV8 *o = t->options;
    if (stored.devType != o->devType) {
        const QString model = o->typeList.value(stored.devType, QString::number(stored.devType));
        report(tr("Настройка сохранена для прибора другого типа (%1) и не загружена.").arg(model));
        return false;
    }
    // With a database row the row ids decide; without one, the serial numbers are compared
    // instead.
    const bool sameDevice =
        t->dbId >= 1 ? stored.devId == t->dbId : stored.devNumber == o->devNumber;
    if (sameDevice)
        return true;
    return ask(tr("Настройка сохранена для другого прибора (№ %1). Его опорные сопротивления и "
                  "смещения заменят калибровку этого прибора после записи. Загрузить?")
                   .arg(stored.devNumber, 4, 10, QLatin1Char('0')));
}

void devConfSnapshots::load(int item)
{
    tavList::_tav *t = entry();
    if (!t)
        return;
    const int id = w.find->itemData(item).toInt();
    if (id < 1)
        return;
    tavSql::snapShotData stored;
    // When the data cannot be read the id is still remembered, but the image and the box stay as
    // they were.
    if (!sql()->getSnapShotData(id, &stored)) {
        t->snapshotId = id;
        return;
    }
    if (!mayLoad(t, stored)) {
        // The refused item is still selected in the list, so the box is redrawn for the snapshot
        // that remains current.
        findSnapShot();
        return;
    }
    t->snapshotId = id;
    optionsTAV8 *o = t->options;
    const bool device = o->setData(stored.data, tav::kReadDevice);
    // The stored reference data is split at byte 72: a 100-byte record gives 72 bytes here and 28
    // to the shift block, which is loaded for rev.4 types only.
    o->setData(stored.refData.left(kRefBlockSize), tav::kReadRef);
    if (tav::isRev4Type(o->devType))
        o->setData(stored.refData.mid(kRefBlockSize), tav::kReadRefShift);
    w.info->setPlainText(stored.info);
    findSnapShot();
    if (!device)
        report(tr("Настройки каналов из этой записи не подходят прибору и не загружены; "
                  "загружены только опорные сопротивления."));
}

void devConfSnapshots::saveOver()
{
    tavList::_tav *t = entry();
    if (t && t->snapshotId >= 1)
        store(t, t->snapshotId);
}

void devConfSnapshots::saveNew()
{
    tavList::_tav *t = entry();
    if (t && list->getDBIndex(index) >= 1)
        store(t, 0);
}

void devConfSnapshots::store(tavList::_tav *t, int snapshotId)
{
    const QByteArray data = take(t->options->getData());
    const QByteArray refData = take(t->options->getRefAllData());
    const int id = sql()->setSnapShot(list->getDBIndex(index), &data, &refData,
                                      w.info->toPlainText(), snapshotId);
    // On failure the old id stays, so the entry still points at its previous snapshot.
    if (id < 1)
        report(tr("Настройка не сохранена в базе данных."));
    else
        t->snapshotId = id;
    findSnapShot();
}

void devConfSnapshots::removeSnapshot()
{
    tavList::_tav *t = entry();
    if (!t || t->snapshotId < 1 || !ask(tr("Вы уверены?")))
        return;
    if (!sql()->rmSnapShot(t->snapshotId)) {
        report(tr("Настройка не удалена из базы данных."));
        return;
    }
    // With the id cleared, findSnapShot() may pick another stored snapshot with matching contents.
    t->snapshotId = 0;
    findSnapShot();
}

void devConfSnapshots::removeDevice()
{
    tavList::_tav *t = entry();
    if (!t || t->dbId < 1)
        return;
    const QString text =
        tr("Из базы данных будет удалено всё о приборе %1: его заводская настройка, все "
           "сохранённые настройки (%2) и свойства (%3). Вы уверены?")
            .arg(t->options->getDevName(true))
            .arg(sql()->getSnapShotCount(t->dbId))
            .arg(sql()->getDevPropertyCount(t->dbId));
    if (!ask(text))
        return;
    if (!sql()->rmDev(t->dbId)) {
        report(tr("Прибор не удалён из базы данных."));
        return;
    }
    // The id is dropped before the signal, so that slots reading the entry already see an
    // instrument without a database row.
    t->dbId = -1;
    w.removeDevice->setEnabled(false);
    emit deviceRemoved(index);
    findSnapShot();
}
