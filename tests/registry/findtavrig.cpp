/*
 * Builds a complete search dialog for a test and gives the tests handles to inspect and drive it.
 * The constructor creates the database, link manager, main list and dialog in dependency order,
 * and the destructor takes them down in a deliberate order of its own. Tests list ports or
 * simulators in the catalogue, start a search on the dialog, and then use the wait functions,
 * which run the event loop until a counter or the table shows progress. The accessors look widgets
 * up afresh by object name or cell position on each call.
 */
#include "findtavrig.h"

#include "optionstav8.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

findTavRig::findTavRig()
    : sql(std::make_unique<tavSql>(dir.path() + QStringLiteral("/tav8.db"), nullptr)),
      port(std::make_unique<TAVSerialPort>()),
      list(std::make_unique<tavList>(port.get(), sql.get()))
{
    // The list starts empty, so a test that adds no port searches with none.
    listPorts({});
    // A direct connection made before any worker exists runs before the worker's own queued
    // one, so the worker takes the short delays before it starts the transfer.
    QObject::connect(
        port.get(), &TAVSerialPort::readyDevQuery, port.get(),
        [this](int devIndex, tavSerialPortQueryItem) {
            // The choice is read when the signal arrives, so quickDelays() has to be called before
            // the search starts.
            if (quickAll || quickPorts.contains(port->getPortName(devIndex)))
                emit port->onSetDelayTime(devIndex, 500, 50, 300);
        },
        Qt::DirectConnection);
    dialog = std::make_unique<findTav>(nullptr, list.get());
    QObject::connect(dialog.get(), &QDialog::finished, dialog.get(), [this](int result) {
        ++finishedCount;
        lastResult = result;
    });
}

findTavRig::~findTavRig()
{
    // Users go before what they use: the dialog holds the list, and the list was given the link
    // and the database. The simulators outlive the link, so their ports still exist while it shuts
    // down. Implicit member destruction would drop the simulators first.
    dialog.reset();
    list.reset();
    port.reset();
    sims.clear();
    sql.reset();
}

tavSimulator *findTavRig::addSimulator(const QStringList &options)
{
    auto sim = std::make_unique<tavSimulator>();
    if (!sim->start(options))
        return nullptr;
    // The vector holds pointers, so a simulator returned earlier stays valid when later ones make
    // the vector grow.
    sims.push_back(std::move(sim));
    return sims.back().get();
}

void findTavRig::listPorts(const QStringList &names)
{
    catalogue.clear();
    for (const QString &name : names)
        catalogue.add(name);
}

void findTavRig::listSimulators()
{
    QStringList names;
    for (const auto &sim : sims)
        names << sim->portName();
    listPorts(names);
}

void findTavRig::quickDelays(const QStringList &portNames)
{
    // Each call replaces the earlier choice; an empty list means every port, not none.
    quickAll = portNames.isEmpty();
    quickPorts = portNames;
}

QTableWidget *findTavRig::table() const
{
    return dialog->findChild<QTableWidget *>(QStringLiteral("newDevTable"));
}

QPushButton *findTavRig::connectBtn() const
{
    return dialog->findChild<QPushButton *>(QStringLiteral("connectBtn"));
}

QPushButton *findTavRig::cancelBtn() const
{
    return dialog->findChild<QPushButton *>(QStringLiteral("cancelBtn"));
}

QToolButton *findTavRig::scanBtn() const
{
    return dialog->findChild<QToolButton *>(QStringLiteral("scanBtn"));
}

QCheckBox *findTavRig::skipBox() const
{
    return dialog->findChild<QCheckBox *>(QStringLiteral("skipNoneCB"));
}

QProgressBar *findTavRig::progressBar() const
{
    return dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
}

QLabel *findTavRig::statusLabel() const
{
    // The only label directly in the dialog; the table's and message boxes' are deeper down.
    return dialog->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

QComboBox *findTavRig::rowCombo(int row) const
{
    // Gives nullptr for a cell without a combo box, such as the label in header row 0.
    return qobject_cast<QComboBox *>(table()->cellWidget(row, 1));
}

QCheckBox *findTavRig::rowBox(int row) const
{
    // The check box sits inside a container widget in column 3, so it is searched for below the
    // cell widget.
    QWidget *cell = table()->cellWidget(row, 3);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

QList<tavList::_tav *> findTavRig::listed() const
{
    QList<tavList::_tav *> out;
    const QList<int> keys = list->keys();
    for (int key : keys)
        out << list->getTavByIndex(key);
    return out;
}

QSet<int> findTavRig::openDevices() const
{
    const QList<int> keys = port->devThreads.keys();
    return QSet<int>(keys.cbegin(), keys.cend());
}

QSet<int> findTavRig::listedDevices() const
{
    QSet<int> out;
    for (const tavList::_tav *t : listed()) {
        // Entries with a negative index are left out, so the set can be compared directly with
        // openDevices().
        if (t->devIndex >= 0)
            out.insert(t->devIndex);
    }
    return out;
}

bool findTavRig::waitFinished(int timeoutMs)
{
    // Counts from this call: a finish that happened earlier does not satisfy the wait.
    const int before = finishedCount;
    QDeadlineTimer deadline(timeoutMs);
    while (finishedCount == before && !deadline.hasExpired())
        QTest::qWait(20);
    return finishedCount != before;
}

bool findTavRig::waitFinalTable(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A finished dialog ends the wait early; the table is then judged as it stands.
    while (!(table()->isEnabled() && table()->rowCount() > 1) && finishedCount == 0 &&
           !deadline.hasExpired())
        QTest::qWait(20);
    return table()->isEnabled() && table()->rowCount() > 1;
}

QByteArray takeBytes(QByteArray *bytes)
{
    // Takes ownership and frees the array on return; a null pointer gives an empty array.
    const std::unique_ptr<QByteArray> owned(bytes);
    return owned ? *owned : QByteArray();
}

QByteArray plainReferenceBlock(float seed)
{
    // Uref 200 lies outside every range the reference decoder guesses a type from.
    optionsTAV8 o;
    o.t0.value = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // With seed 5 the four values are 105, 205, 305 and 405, each with a = 1.005, and b runs
        // 0, 0.001, 0.002, 0.003. Different seeds thus give different blocks.
        o.refR[i].value.value = 100.0f * float(i + 1) + seed;
        o.refR[i].a.value = 1.0f + seed / 1000.0f;
        o.refR[i].b.value = 0.001f * float(i);
    }
    o.refU.value.value = 200.0f;
    o.refU.a.value = 1.0f;
    o.refU.b.value = seed;
    return takeBytes(o.getRefData(false));
}

QByteArray referenceKey(const QByteArray &block)
{
    optionsTAV8 o;
    if (!o.setData(block, 3))
        return QByteArray();
    return takeBytes(o.getRefData(true));
}
