#ifndef FINDTAV_H
#define FINDTAV_H

#include "tavlist.h"
#include "tavserialportqueryitem.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLabelClick;
class QTableWidgetItem;
class TAVSerialPort;
class tavSql;

namespace Ui {
class findTav;
}

// The modal search for instruments on the free serial ports. Every port gets a device of the
// serial link and is asked for the instrument's identity and references; an instrument whose type
// and serial number become known (from its identity, or from the database by its references) goes
// to the main list at once, the others are listed for the user to name and connect.
class findTav : public QDialog
{
    Q_OBJECT
public:
    findTav(QWidget *parent, tavList *mainList);
    ~findTav() override;

    // Starts a new search over the ports the serial port catalogue lists.
    void runScan();

public slots:
    // type and number ask for one instrument (a reconnect); 0 means any.
    void find(bool autoConnect = false, uint type = 0, ushort number = 0);
    void on_cancelBtn_clicked();
    void on_scanBtn_clicked();
    void on_connectBtn_clicked();
    void on_newDevTable_cellClicked(int row, int column);
    void allQueryCopmlite();
    void queryDataReady(int devIndex, QByteArray *buf, uchar address);
    void queryError(int devIndex, ushort code, tavSerialPortQueryItem query);
    void devError(int devIndex, ushort code);
    void on_skipNoneCB_toggled(bool checked);

private:
    TAVSerialPort *link() const;
    tavSql *database() const;

    void buildHeaderRow();
    void connectLink();
    void disconnectLink();
    void showStatus(const QString &text);
    void showProgress();
    void enterNoPorts();
    void scanPorts();

    void lookUpByReferences(tavList::_tav *t);
    void addFoundRow(tavList::_tav *t, bool fromIdentity);
    void insertSearchRow(const tavList::_tav *t);
    bool handOver(tavList::_tav *t);
    void finishPort(int devIndex);
    void dropPort(int devIndex);
    void releaseDevice(int devIndex);
    void releaseUnusedDevices(bool keepScanDevices);

    void fillFinalRow(int row, tavList::_tav *t, bool *allKnown, bool *foundWanted);
    void onTypeChosen(int row, int index);
    void onBoxChanged(int row, int state);
    void selectAll();
    bool numberCellRead(int row, const tavList::_tav *t) const;
    bool checkTypedNumbers();
    void connectRow(int row, tavList::_tav *t);
    bool mainListHolds(const optionsTAV8 *o) const;

    void cleanUp();

    QComboBox *rowCombo(int row) const;
    QCheckBox *rowBox(int row) const;
    QTableWidgetItem *rowNumber(int row) const;
    tavList::_tav *rowEntry(int row) const;

    Ui::findTav *ui;
    tavList *mainList;
    tavList *scanList = nullptr;
    QLabel *statusLabel = nullptr;
    QLabelClick *selectAllLabel = nullptr;
    bool autoConnect = false;
    uint findType = 0;
    ushort findNumber = 0;
    QMap<uint, QString> typeNames;

    // The search in progress. Only replies of the devices it opened are its own; every port is
    // counted as finished once, so a late reply can neither finish a search twice nor early.
    bool searching = false;
    QSet<int> searchDevs;
    QSet<int> pendingDevs;
    QSet<int> shownDevs;
    QSet<int> removingDevs;
    int portsOpened = 0;
    int portsDone = 0;
    QList<int> rowKeys; // scan list key of each final-table row, row 1 first

    // Removing a device waits in a nested event loop, where the dialog may be closed or a new
    // search started; every step after such a wait checks that its run is still the current one.
    quint64 runId = 0;
    bool inRunScan = false;
    bool rescan = false;
    bool inCleanUp = false;
    bool findAfterCleanUp = false;
    struct
    {
        bool autoConnect = false;
        uint type = 0;
        ushort number = 0;
    } deferredFind;
};

#endif // FINDTAV_H
