#ifndef MENUCHOICE_H
#define MENUCHOICE_H

#include <QAction>
#include <QMenu>
#include <QString>

// A checkable entry of a list of choices; its data says which choice it is, so that the entry
// of the current one can be ticked when the menu opens.
inline QAction *addChoice(QMenu *menu, const QString &text, int data)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(true);
    action->setData(data);
    return action;
}

#endif // MENUCHOICE_H
