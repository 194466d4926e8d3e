#ifndef DEVCONFCHANNELS_H
#define DEVCONFCHANNELS_H

#include "optionstav8.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QTableWidget;
class QWidgetAction;
class featconfui;
class mLineEdit;

// The channel tab of the configuration dialog and its individual characteristics: one row per
// channel, a menu per column that writes the choice into the image at once (for one channel, or
// for all of them from the column's header), and the characteristic editor on a double-click.
// Nothing is sent from here: the channels travel with the device block.
class devConfChannels : public QObject
{
    Q_OBJECT
public:
    enum column { colOnOff, colUnit, colCurrent, colResist, colFeature, colCompens, colCount };

    devConfChannels(QWidget *dialog, QTableWidget *chTable, QTableWidget *featTable,
                    featconfui *editor);
    ~devConfChannels() override;

    void setImage(optionsTAV8 *image) { options = image; }

    // The device refresh: the characteristic table and the item lists of the menus.
    void rebuild();
    // The channel refresh: every row of the channel table, then rowsRefreshed().
    void refreshRows();
    // row -1: all channels (the column's header).
    void cellPressed(int row, int column);
    void cellEntered(int row, int column);
    void featDoubleClicked(int row, int column);

    QMenu *columnMenu(int column) const;
    mLineEdit *unitEdit() const { return customEdit; }

signals:
    void rowsRefreshed();

private:
    QMenu *newMenu(QWidget *parent, const QString &title = QString());
    // An item of menu; its channel is that of the column menu owner.
    QAction *addItem(QMenu *menu, const QMenu *owner, const QString &text, int data,
                     const std::function<void(optionsTAV8 *, uchar, int)> &apply);
    void fillList(QMenu *menu, const QMenu *owner, const QStringList &names,
                  const std::function<void(optionsTAV8 *, uchar, int)> &apply);
    // Applies to the menu's channel, or to every channel for -1, refreshing the rows once.
    void forChannels(const QMenu *owner, const std::function<void(optionsTAV8 *, uchar)> &apply);
    static int menuCh(const QMenu *menu);
    void updateChecks(QMenu *menu);
    bool compensApplies(const optionsTAV8::_ch &c) const;
    void customPressed();
    void customFinished();

    QWidget *dialog;
    QTableWidget *chTable;
    QTableWidget *featTable;
    featconfui *editor;
    QPointer<optionsTAV8> options;

    QMenu *featureMenu;
    QMenu *featureRTMenu;
    QMenu *featureTCMenu;
    QMenu *compensMenu;
    QMenu *compensRTMenu;
    QMenu *onOffMenu;
    QMenu *unitMenu;
    QMenu *currentMenu;
    QMenu *resistMenu;
    QWidgetAction *customAction;
    mLineEdit *customEdit;

    bool batching = false;
    bool refreshWanted = false;
};

#endif // DEVCONFCHANNELS_H
