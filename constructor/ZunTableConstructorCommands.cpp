// Commands on the tree and the field list, their context menus and the
// unsaved-changes guard.
#include <QTabWidget>
#include <QTreeView>

#include "NewTreeModel.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

void ZunTableConstructor::on_tvTree_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    // Shows the row the user moved to; the question about unsaved changes
    // comes with the commands.
    if (!m_treeModel || m_editState != 0)
        return;
    m_fltCurrent = QPersistentModelIndex();
    ui->tbWid->clear();
    if (m_treeModel->getItemKeyLink(current).isEmpty())
        return;
    QModelIndex shown = current;
    updateTabsAndActions(shown);
}

void ZunTableConstructor::showContextMenu_tvTree(const QPoint&) {}

void ZunTableConstructor::showContextMenu_flt(const QPoint&) {}

void ZunTableConstructor::on_actNewField_triggered() {}

void ZunTableConstructor::on_actNewField1_triggered() { on_actNewField_triggered(); }

void ZunTableConstructor::on_actAddTable_triggered() {}

void ZunTableConstructor::on_actAddTable1_triggered() { on_actAddTable_triggered(); }

void ZunTableConstructor::on_actAddFolder_triggered() {}

void ZunTableConstructor::on_actAddFolder1_triggered() { on_actAddFolder_triggered(); }

void ZunTableConstructor::on_actDeleteTable_triggered() {}

void ZunTableConstructor::on_actDeleteTable1_triggered() { on_actDeleteTable_triggered(); }

void ZunTableConstructor::on_actDeleteFolder_triggered() {}

void ZunTableConstructor::on_actDeleteFolder1_triggered() { on_actDeleteFolder_triggered(); }

void ZunTableConstructor::on_actDeleteField_triggered() {}

void ZunTableConstructor::on_actDeleteField1_triggered() { on_actDeleteField_triggered(); }

void ZunTableConstructor::on_popMessage_SaveRequest(QAbstractButton*) {}

void ZunTableConstructor::slot_popMessageBoxDeleteTable(QAbstractButton*) {}
