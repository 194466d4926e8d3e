#ifndef CONFMENU_H
#define CONFMENU_H

#include "tavlist.h"

#include <QMenu>
#include <QPoint>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabelClick;
class QLineEdit;
class QToolButton;
class QWidgetAction;

// The popup menu of one listed instrument: its title, its port and six header settings, and the
// commands remove, connect or disconnect, read the recorder, read the settings, start or stop,
// all settings and apply. The window keeps one for the whole run and binds it to an instrument
// each time it opens it; hiding drops the binding, so that a refresh then changes nothing.
class confMenu : public QMenu
{
    Q_OBJECT

public:
    confMenu(QWidget *parent, tavList *list);
    ~confMenu() override;

    // Binds the menu to a listed instrument, refreshes it and pops it up at pos (global);
    // false, with nothing shown, for an index the list does not hold.
    bool open(int index, const QPoint &at);

    // What only the window knows: whether a measurement file is being read into an instrument
    // (it must not be removed meanwhile), and whether its plot entry holds points (reading the
    // recorder replaces them, so the user is asked first).
    void setReadingBack(std::function<bool(int)> check) { readingBack = std::move(check); }
    void setHasPoints(std::function<bool(int)> check) { hasPoints = std::move(check); }

    tavList *list;
    tavList::_tav *entry = nullptr;
    int tavIndex = -1;
    QPoint pos;

public slots:
    void onDevChange(int index);

signals:
    void neadShowSetup(int tavIndex);

private:
    QWidget *buildTitle();
    QWidget *buildForm();
    QWidget *buildButtons();
    QComboBox *addList(const char *name, const QList<QPair<QString, int>> &entries);
    QToolButton *addButton(const char *name, const char *icon, const QString &tip);
    void showValue(QComboBox *box, int value);
    void showTypeRules(const optionsTAV8 *o);
    void showConnection(const tavList::_tav *t);
    void edit(QComboBox *box, int i);
    void unbind();
    void dismiss();

    void removeDev();
    void toggleConnection();
    void readRecorder();
    void readSettings();
    void startStop(bool checked);
    void showSetup();
    void apply();

    QStringList texts;
    QLabelClick *title = nullptr;
    QLineEdit *portEdit = nullptr;
    QComboBox *roundCB = nullptr;
    QComboBox *measTimeCB = nullptr;
    QComboBox *modeCB = nullptr;
    QComboBox *compensCB = nullptr;
    QComboBox *reversCB = nullptr;
    QComboBox *zakorotkaCB = nullptr;
    QToolButton *closeBtn = nullptr;
    QToolButton *rmBtn = nullptr;
    QToolButton *connBtn = nullptr;
    QToolButton *recBtn = nullptr;
    QToolButton *readBtn = nullptr;
    QToolButton *startBtn = nullptr;
    QToolButton *setupBtn = nullptr;
    QToolButton *applyBtn = nullptr;
    QWidgetAction *titleAction = nullptr;
    QWidgetAction *formAction = nullptr;
    QWidgetAction *buttonAction = nullptr;
    std::function<bool(int)> readingBack;
    std::function<bool(int)> hasPoints;
};

#endif // CONFMENU_H
