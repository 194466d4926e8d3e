#ifndef CONFCHMENU_H
#define CONFCHMENU_H

#include "optionstav8.h"

#include <QMenu>
#include <QPoint>
#include <QPointer>

class QComboBox;
class QLabel;
class QToolButton;
class QLabelClick;
class featconfui;
class tavList;

// The popup menu of one channel of a listed instrument: on/off state, quantity and unit, current,
// reference resistor, characteristic and cold-junction characteristic, and the editor of the
// instrument's own characteristics. Switching the channel on or off is sent at once; the other
// entries change the image and go out with the apply button's channel frame.
class confChMenu : public QMenu
{
    Q_OBJECT
public:
    confChMenu(QWidget *parent, tavList *list);
    ~confChMenu() override;

    // Binds the menu to channel ch of instrument tavIndex and pops it up at pos.
    void show(int tavIndex, QPoint pos, uchar ch);

    int boundIndex() const { return tavIndex; }
    uchar boundChannel() const { return chIndex; }
    featconfui *getEditor() const { return editor; }

public slots:
    void onChChange(int index, uchar chIndex);

private:
    void buildTitle();
    void buildForm();
    void buildApplyRow();
    void buildSubMenus();
    void refresh();
    void refreshList(QComboBox *list, const QStringList &items, int current, bool resist);
    void refreshFeatureMenus();
    void refreshCompensLabel(const optionsTAV8::_ch &c);
    void updateChecks();
    bool bound() const;
    uint typeCode() const;
    void onOffClicked();
    void applyClicked();
    void unitChosen(int i);
    void unitTyped(const QString &text);
    optionsTAV8 *target() const;
    void chooseFeature(optionsTAV8::_chFeatureType source, uchar index);
    void chooseCompens(optionsTAV8::_chFeatureTypeCompensTP source, uchar index);
    void editFeature(QAction *action);
    void popupBeside(QMenu *menu, QWidget *w);
    void setOnOffPicture(bool on);

    tavList *list;
    QPointer<optionsTAV8> options;
    int tavIndex = -1;
    uchar chIndex = 0;
    QPoint pos;

    QLabelClick *title;
    QToolButton *closeBtn;
    QLabelClick *onOffLabel;
    QComboBox *unitList;
    QLabel *unitHint;
    QComboBox *currentList;
    QComboBox *resistList;
    QLabelClick *featureLabel;
    QToolButton *editBtn;
    QLabelClick *compensLabel;
    QToolButton *applyBtn;

    QMenu *featureMenu;
    QMenu *featureRTMenu;
    QMenu *featureTCMenu;
    QMenu *compensMenu;
    QMenu *compensRTMenu;
    QMenu *editMenu;
    featconfui *editor;
};

#endif // CONFCHMENU_H
