/*
 * Assembles a tool button and its popup menu; the menu is the button's child and dies with it,
 * while the actions stay with their own owners.
 */
#include "MenuButton.h"

#include <QIcon>
#include <QMenu>
#include <QToolButton>

QToolButton* makeMenuButton(QWidget* parent, const char* icon, QMenu** menu, const QList<QAction*>& actions)
{
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setPopupMode(QToolButton::InstantPopup);
    *menu = new QMenu(button);
    for (QAction* action : actions) {
        if (action)
            (*menu)->addAction(action);
        else
            (*menu)->addSeparator();
    }
    button->setMenu(*menu);
    return button;
}
