// A tool bar button that opens a menu of actions at a click, as the module
// windows have for their groups of commands.
#pragma once

#include <QList>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

// The button with the icon of the resource path; a null action in the list
// stands for a separator. The menu belongs to the button and is handed back
// in `menu`.
QToolButton* makeMenuButton(QWidget* parent, const char* icon, QMenu** menu, const QList<QAction*>& actions);
