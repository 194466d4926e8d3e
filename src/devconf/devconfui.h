#ifndef DEVCONFUI_H
#define DEVCONFUI_H

#include "tavlist.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class QComboBox;
class QEvent;
class QFileDialog;
class QwtTAV;
class Ui_devConfUI;
class devConfChannels;
class devConfSnapshots;
class featconfui;

// The configuration dialog of one instrument of the list. Every edit goes straight into the
// instrument's image, whose change signals refresh the views; nothing reaches the instrument
// before an apply. One instance lives for the whole run: show() binds it to an entry, closing
// unbinds it.
class devConfUI : public QDialog
{
    Q_OBJECT

public:
    devConfUI(QWidget *parent, tavList *list, QwtTAV *plot);
    featconfui *getEditor() const { return editor; }
    ~devConfUI() override;

    // Binds the dialog to the list entry and opens it window-modal; nothing for an unknown index.
    void show(int tavIndex);

    static constexpr int kDialogWidth = 1200;
    static constexpr int kDialogHeight = 700;
    static constexpr int kMaxSerialNumber = 65535;

public slots:
    void onDevChange(int index);
    void onRefChange(int index);
    void onRefShiftChange(int index);
    void onChChange(int index, uchar chIndex);
    void onChChange(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_pushButton_5_clicked();
    void on_featTable_cellDoubleClicked(int row, int column);
    void on_devGetConfBtn_clicked();
    void on_pushButton_clicked();
    void on_chTable_cellPressed(int row, int column);
    void on_chTable_cellEntered(int row, int column);
    void on_devNumEdit_editingFinished();
    void on_devTypeCB_currentIndexChanged(int index);
    void on_devMeasRoundCB_currentIndexChanged(int index);
    void on_devMeasTimeCB_currentIndexChanged(int index);
    void on_devMeasModeCB_currentIndexChanged(int index);
    void on_devCompensTPCB_currentIndexChanged(int index);
    void on_devChReversCB_currentIndexChanged(int index);
    void on_devZakorotkaCB_currentIndexChanged(int index);
    void on_pushButton_2_clicked();
    void on_t0Edit_editingFinished();
    void on_rmDevBtn_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_rmDBBtn_clicked();
    void on_dbSearchEdit_textChanged(QString arg1);
    void on_addDBBtn_clicked();
    void on_saveDBBtn_clicked();
    void on_dbFindCB_currentIndexChanged(int index);
    void on_dbFindCB_activated(int index);
    void on_pushButton_7_clicked();
    void on_pushButton_8_clicked();
    void on_devNameEdit_editingFinished();
    void on_chUPB_clicked();
    void on_pushButton_6_released();

private:
    // Construction steps.
    void buildFileDialog();
    void buildCombos();
    void buildFeatureEditor();
    void buildChannelMenus();
    void buildTables();

    // The bound entry's image, or null while unbound or when the entry has left the list.
    optionsTAV8 *image() const;
    bool isBound(int index) const;
    void showProgress(int devIndex, int progress, int maxProgress, uchar address);
    void unbind();
    void enterServiceMode();

    // Refresh pieces.
    void refreshDeviceFields(optionsTAV8 *o);
    void refreshCompensTexts(const optionsTAV8 *o);
    void fillFeatureTable();
    void rebuildChannelMenus();
    void findSnapShot();
    bool setRef();

    // Reference and offset pages.
    void fillRefTable(const optionsTAV8 *o);
    void fillShiftTables(const optionsTAV8 *o);
    void readBlock(uchar address, ushort size);
    bool confirmRefWrite();
    void showRefWarning();
    // The 37 offset texts in collection order; false when the tables do not hold 37 live cells.
    bool shiftTexts(QStringList *texts) const;
    // Point counts of the plot's channels when the offsets last changed, and whether "> U <" was
    // used since; per image.
    struct shiftState
    {
        QVector<int> counts;
        bool subtracted = false;
    };
    void markShiftChanged(const optionsTAV8 *o);

    // Puts the combo on the item whose data equals value; a value outside the list is shown as
    // an extra item of its own, so that showing it never changes the image.
    // shownOffset: what the item texts add to the value (measuring time codes show from 1).
    static void showValue(QComboBox *combo, uint value, int shownOffset = 0);
    // The data of the item the user picked; false for an index outside the list.
    static bool pickedValue(const QComboBox *combo, int index, uint *value);

    // Identity edits made here wait for Apply; the image must not raise them on its own.
    void setIdentityDeferred(uint type, bool setType, ushort number);
    // The proposed name of a settings file of the bound instrument.
    QString proposedUstName(bool forSave) const;
    // Runs the settings-file dialog; empty when nothing usable was chosen.
    QString chooseUstFile(bool forSave);
    bool confirmIdentityWrite();

    Ui_devConfUI *ui;
    bool escHeld = false;
    QStringList compensTexts;
    QStringList onOffTexts;
    tavList *list;
    tavList::_tav *tav = nullptr;
    featconfui *editor = nullptr;
    devConfChannels *channels = nullptr;
    devConfSnapshots *snapshots = nullptr;
    QwtTAV *qwt;
    int tavIndex = -1;
    QFileDialog *fileDialog = nullptr;
    QMap<uint, QString> typeList;
    // A type or serial number typed here (service mode) waits for a confirmed Apply.
    bool identEdited = false;
    bool numberEdited = false;
    QMap<const optionsTAV8 *, shiftState> shiftStates;
};

#endif // DEVCONFUI_H
