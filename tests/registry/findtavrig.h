#ifndef FINDTAVRIG_H
#define FINDTAVRIG_H

#include "findtav.h"
#include "tavlist.h"
#include "tavserialport.h"
#include "tavsimulator.h"
#include "tavsql.h"
#include "testserialports.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>
#include <vector>

// The search dialog on a real serial link manager, a database of its own and a main list, with
// the serial port catalogue replaced by the given simulator ports.
struct findTavRig
{
    findTavRig();
    ~findTavRig();

    // Starts a simulator; nullptr (and a failed check in the caller) when it does not start.
    tavSimulator *addSimulator(const QStringList &options);
    // The catalogue lists exactly these ports.
    void listPorts(const QStringList &names);
    // Lists the port of every simulator started so far.
    void listSimulators();
    // Short job and retry delays for the devices on these ports (all when empty), handed to the
    // worker before its first transfer.
    void quickDelays(const QStringList &portNames = QStringList());

    QTableWidget *table() const;
    QPushButton *connectBtn() const;
    QPushButton *cancelBtn() const;
    QToolButton *scanBtn() const;
    QCheckBox *skipBox() const;
    QProgressBar *progressBar() const;
    // The status label in the progress bar's place, or nullptr while it is not in the dialog.
    QLabel *statusLabel() const;
    QComboBox *rowCombo(int row) const;
    QCheckBox *rowBox(int row) const;

    // Main-list entries in key order, and the devices the link has open.
    QList<tavList::_tav *> listed() const;
    QSet<int> openDevices() const;
    QSet<int> listedDevices() const;

    // Waits until the dialog finished; false on time-out.
    bool waitFinished(int timeoutMs = 30000);
    // Waits until the final table stands (the table enabled with more than its header row).
    bool waitFinalTable(int timeoutMs = 30000);

    QTemporaryDir dir;
    testSerialPorts catalogue; // installed for the rig's lifetime
    std::unique_ptr<tavSql> sql;
    std::unique_ptr<TAVSerialPort> port;
    std::unique_ptr<tavList> list;
    std::unique_ptr<findTav> dialog;
    std::vector<std::unique_ptr<tavSimulator>> sims;
    QStringList quickPorts;
    bool quickAll = false;
    int finishedCount = 0;
    int lastResult = -1;
};

// The encoders hand out arrays that the caller owns.
QByteArray takeBytes(QByteArray *bytes);

// A reference block (72 bytes, as read) whose nominal values suggest no type, and its database
// key form, for an image of the given seed.
QByteArray plainReferenceBlock(float seed);
QByteArray referenceKey(const QByteArray &block);

#endif // FINDTAVRIG_H
