#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "optionstav8.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <map>

class QAction;
class QCloseEvent;
class QFileDialog;
class QLabelClick;
class QMenu;
class QPoint;
class QTableWidget;
class QTimer;
class QwtTAV;
class confChMenu;
class TAVSerialPort;
class appconf;
class confMenu;
class devConfUI;
class findTav;
class recmeas;
class savemeas;
class tavList;
class tavSound;
class tavSql;
class Ui_MainWindow;

// The application's window. It creates and owns, for the whole run, the database, the serial
// link, the instrument list, the plot and the dialogs, wires them together, shows every
// instrument in its tables, large displays and the plot, and tears everything down in order.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Delay of the instrument search that starts by itself when "autoconnect" is set.
    static constexpr int kStartSearchDelayMs = 500;
    // Longest wait of a reading for the tables and large displays: at most 10 refreshes a second.
    static constexpr int kFrameMs = 100;
    // Shortest time between two repaints of the window, the plot among them: one per frame.
    static constexpr int kPaintFrameMs = kFrameMs;
    // Shortest time between two redraws of the plot for new points. A live curve moves by a
    // pixel or two per redraw, so five a second look as live as ten, and the plot's redraw is
    // the dearest part of a frame.
    static constexpr int kPlotFrameMs = 2 * kFrameMs;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Holds the window's repaints to one per paint frame while something keeps changing.
    bool event(QEvent *event) override;

private slots:
    void on_exitBtm_clicked();
    void updUI();
    void on_wideViewBtn_clicked();
    void on_findDevBtn_clicked();
    void on_chTable_cellPressed(int row, int column);
    void on_devTable_cellPressed(int row, int column);
    void on_chTable_cellEntered(int row, int column);
    void on_devTable_cellEntered(int row, int column);
    void on_toolButton_clicked();
    void on_toolButton_2_clicked();
    void on_toolButton_3_clicked();
    void on_qwtZoomBtn_clicked(bool checked);
    void on_qwtScrollBtn_clicked(bool checked);
    void on_qwtMeasBtn_clicked(bool checked);
    void on_recBtn_clicked();

private:
    // The plot's address of the main instrument's main channel, with qwtIndex -1.
    static constexpr uchar kMainChannel = 255;

    // Construction steps that need more than a few lines.
    void prepareDatabase();
    void buildFileDialog();
    void buildDevMenu();
    void buildDisplays();
    void buildTableHeaders();
    void connectSignals();
    void buildMenus();
    void buildQwtMenu();
    QMenu *buildScaleXMenu(QMenu *menu);
    QMenu *buildScaleYMenu(QMenu *menu);
    void buildModeButtons();
    void buildModeMenus();
    void buildAddDevMenu();
    void buildDiffMenu();
    void buildSettingsMenu();
    void buildTrackMenu();
    void buildClearMenu();

    // Commands.
    void fillAddDevMenu();
    void fillDiffMenu();
    void fillClearMenu();
    void connectPort(const QString &portName);
    // Opens the configuration dialog on an instrument (the instrument menu's "Все настройки").
    void showSetup(int tavIndex);
    void clearPlot(int qwtIndex);
    void toggleMode();
    void cycleModeX();
    void setModeButtons(int mode, bool checked);
    QPoint popupPosition(QTableWidget *table, int row, int column) const;
    // The main instrument's name for file names: model and number with today's date.
    QString proposedFileName() const;

    // Instruments joining, changing and leaving the list (mainwindowentries.cpp).
    void tavAdded(int index, bool adopted);
    void tavRemoved(int index, int qwtIndex);
    void tavIdentChanged(int index);
    void tavDevChanged(int index);
    void tavChChanged(int index, uchar ch);
    void tavFind(int index);
    void resizePlotChannels(int index);
    void setTrackMode(int mode);

    // A reading's way: record row, plot, table rows and displays (mainwindowreading.cpp).
    void tavReadMeas(int index, double meas, uchar ch, const QString &dim);
    void tavReadRec(int index, const QMap<quint8, QVector<optionsTAV8::_recItem>> &items,
                    const QDateTime &start);
    void recCurrentMeas(int index);
    // The instrument's plot data started again (cleared or replaced): its first record row with
    // new points does not wait for the period to pass the old times.
    void restartRecordTime(int qwtIndex);
    // Empties an instrument's plot data when its processing is switched on again; an entry that
    // a file was read into also gets the present as its start, so live times are valid again.
    void restartPlotData(int qwtIndex);
    void qwtAddPoint(int qwtIndex, uchar ch);
    void qwtPointTrackOff(int qwtIndex, uchar ch);
    void qwtErrorAddPoint(int qwtIndex, uchar ch);
    // The plot's verdict on a point, kept until the frame shows it.
    struct framePoint
    {
        enum kinds : uchar { Stored, Refused, Beyond };
        int tavIndex = -1;
        int qwtIndex = -1;
        uchar ch = 0;
        kinds kind = Stored;
        bool beyond = false;   // stored and beyond a limit line
        bool main = false;     // of the main instrument when it came
        bool displays = false; // its texts went to frameDisplays
    };
    void buildFrameTimer();
    void queuePoint(int qwtIndex, uchar ch, framePoint::kinds kind);
    // Shows every point kept since the last frame, as if each had been shown when it came.
    void showFramePoints();
    // newest: the last point shown in the main instrument's channel rows, whose row keeps the
    // newest-reading tint; the rows of earlier points are left untinted.
    void showPoint(const framePoint &p, bool devRowPart, bool chRowPart, bool newest);
    void showDisplays();
    void showStoredDevRow(int tavIndex, int qwtIndex, uchar ch);
    void showStoredChRow(int qwtIndex, uchar ch, bool write, bool newest);
    void showRefusedChRow(uchar ch, bool write, bool newest);
    void showRefusedDevRow(int tavIndex, uchar ch);
    void showBeyond(const framePoint &p, bool devRowPart, bool main, bool chRowPart);
    // Takes the newest-reading tint off every channel row but keptRow, which is written next.
    void clearNewestTint(int keptRow);

    // The tables and large displays (mainwindowviews.cpp).
    int devRow(int tavIndex) const;
    bool isMainQwt(int qwtIndex) const;
    void setUnitDisplay(const QString &unit);
    void updChannelRows(int tavIndex);
    void showProgress(int devIndex, int progress, int maxProgress, uchar address);
    void tavDevError(int index, uchar code, const QString &msg);
    void qwtDevChanged(int qwtIndex);
    void qwtChanged(int qwtIndex);

    // The stored plot settings (mainwindowsettings.cpp).
    void applySqlProperty(int tavIndex);
    void storeDevProperty(int qwtIndex, const QString &key, const QVariant &value);
    void applyChannelProperties(const QMap<QString, QVariant> &p, int q, uchar ch);
    void applyShowProperties(const QMap<QString, QVariant> &p, int q);
    void qwtChMainChanged(int qwtIndex, uchar mainCh);
    void qwtMeasShowChanged(int qwtIndex, bool show);
    void qwtAverShowChanged(int qwtIndex, bool show);
    void qwtChScaleXChanged(int qwtIndex, uchar ch, uchar scale);
    void qwtChScaleYChanged(int qwtIndex, uchar ch, uchar scale);
    void qwtChColorChanged(int qwtIndex, uchar ch, const QColor &color);
    void qwtChModeXChanged(int qwtIndex, uchar ch, int mode);
    void qwtAddCh(int qwtIndex, uchar ch);

    // Reading a measurement file back into the plot (mainwindowreadback.cpp).
    void readMeasFile(const QString &fileName);
    // A file is being read into this instrument: it must stay in the list until the read ends.
    bool isReadingBack(int tavIndex) const
    {
        return readBackIndex >= 0 && readBackIndex == tavIndex;
    }

    Ui_MainWindow *ui;
    int mainIndex;
    QColor mainRowColor;
    QColor lastRowColor;
    tavSql *sql = nullptr;
    appconf *about = nullptr;
    QFileDialog *fileDialog = nullptr;
    tavSound *alarmSound = nullptr;
    TAVSerialPort *port = nullptr;
    tavList *devList = nullptr;
    QwtTAV *qwt = nullptr;
    devConfUI *devConf = nullptr;
    findTav *findDev = nullptr;
    savemeas *saveMeas = nullptr;
    recmeas *recMeas = nullptr;
    confMenu *devMenu = nullptr;
    QLabelClick *lcdMeas = nullptr;
    QLabelClick *lcdAver = nullptr;
    QLabelClick *lcdMeasDim = nullptr;
    QLabelClick *lcdAverDim = nullptr;
    QMenu *qwtMenu = nullptr;
    QMenu *dXMenu = nullptr;
    QMenu *dYMenu = nullptr;
    QMenu *addDevMenu = nullptr;
    QMenu *diffMenu = nullptr;
    confChMenu *chMenu = nullptr;
    QMenu *settingsMenu = nullptr;
    QMenu *trackMenu = nullptr;
    QMenu *clearMenu = nullptr;
    // The one-off search at start; stopped first at teardown.
    QTimer *startSearchTimer = nullptr;
    QAction *mainColorAction = nullptr;

    // What the reading handler keeps per instrument (by list index) to tell sweeps apart and to
    // notice that the plot data started again.
    struct sweepState
    {
        uchar preCh = 0;
        QDateTime start;
        int points = 0;
        bool restarted = false;
    };
    std::map<int, sweepState> sweeps;
    // A measurement file is being read (one at a time); its target once chosen, else -1.
    bool readingBack = false;
    int readBackIndex = -1;
    // Plot entries that hold a file's data and need a new start before live points return.
    QVector<int> readBackPlots;

    // The tables and large displays show the readings once per frame, never per reading; the
    // recorder and the limit alarm still get every reading at once. 0 shows each point at once.
    int frameMs = kFrameMs;
    QTimer *frameTimer = nullptr;
    QTimer *paintTimer = nullptr;
    QElapsedTimer paintClock;
    QVector<framePoint> framePoints;
    struct
    {
        QString meas;
        QString aver;
        QString dim;
    } frameDisplays;

    // Tests look at the window's instrument list, port and plot.
    friend class mainWindowProbe;
    friend class viewsProbe;
};

#endif // MAINWINDOW_H
