// The constructor's commands (new and deleted fields, tables and folders),
// its two context menus and the question asked before unsaved edits are
// left. Adding only changes the window's models; deletions go to the server
// and come back as its notifications.
#include <QIcon>
#include <QMenu>

#include "CacheReader.h"
#include "EditorRequests.h"
#include "NewTransModel.h"
#include "NewTreeModel.h"
#include "PopMessageBox.h"
#include "ServerReply.h"
#include "ZunCliSes.h"
#include "ZunTableConstructor.h"
#include "ZunToolObject.h"
#include "ui_ZunTableConstructor.h"

namespace {

// The action column shows what a save would do with the row: this icon for a row to be written,
// the cancel icon for one marked for deletion.
const QString kSaveIcon = QStringLiteral(":/buttons/actsave.png");
const QString kCancelIcon = QStringLiteral(":/buttons/actcancel.png");

// A null entry becomes a separator. The menu lives on the stack and does not own the actions added
// to it, so they outlast it; exec returns once the menu is closed.
void runMenu(const QList<QAction*>& actions, QWidget* view, const QPoint& pos)
{
    QMenu menu;
    for (QAction* a : actions) {
        if (a)
            menu.addAction(a);
        else
            menu.addSeparator();
    }
    menu.exec(view->mapToGlobal(pos));
}

// Makes the row both selected and current. The last call emits currentChanged, so handlers of that
// signal run before this returns; callers fill a new row's cells before they select it.
void selectRow(QTreeView* view, const QModelIndex& index)
{
    QItemSelectionModel* sel = view->selectionModel();
    sel->clearSelection();
    sel->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

void ZunTableConstructor::showContextMenu_tvTree(const QPoint& pos)
{
    runMenu({ui->actAddTable1, ui->actAddFolder1, nullptr, ui->actDeleteTable1, ui->actDeleteFolder1}, ui->tvTree, pos);
}

void ZunTableConstructor::showContextMenu_flt(const QPoint& pos)
{
    runMenu({ui->actNewField1, nullptr, ui->actDeleteField1}, flt, pos);
}

// The context menus have their own set of actions, ending in 1, and these slots pass them on to
// the toolbar's commands.
void ZunTableConstructor::on_actNewField1_triggered() { on_actNewField_triggered(); }
void ZunTableConstructor::on_actAddTable1_triggered() { on_actAddTable_triggered(); }
void ZunTableConstructor::on_actAddFolder1_triggered() { on_actAddFolder_triggered(); }
void ZunTableConstructor::on_actDeleteTable1_triggered() { on_actDeleteTable_triggered(); }
void ZunTableConstructor::on_actDeleteFolder1_triggered() { on_actDeleteFolder_triggered(); }
void ZunTableConstructor::on_actDeleteField1_triggered() { on_actDeleteField_triggered(); }

// Compares without regard to case, so FIELD3 blocks Field3. Rows marked for deletion count too, as
// they are still in the list.
bool ZunTableConstructor::fieldNameListed(const QString& name) const
{
    for (int row = 0; row < m_fltmodel->rowCount(); ++row)
        if (m_fltmodel->data(m_fltmodel->index(row, FcName), Qt::EditRole).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ZunTableConstructor::on_actNewField_triggered()
{
    // The new row goes below the current field, so without one there is no place for it and
    // nothing happens.
    if (!m_fltCurrent.isValid())
        return;
    QString name;
    // Skips names already in the list. With the counter at 0 and a field called FIELD1 listed,
    // Field1 is refused and Field2 is taken. The counter keeps its value between calls.
    do
        name = QStringLiteral("Field%1").arg(++m_newFieldNo);
    while (fieldNameListed(name));
    const int r = m_fltCurrent.row() + 1;
    if (!m_fltmodel->insertRows(r, 1))
        return;
    auto put = [&](int row, int column, const QVariant& v, int role = Qt::EditRole) {
        m_fltmodel->setData(m_fltmodel->index(row, column), v, role);
    };
    put(r, FcKeyLink, GenGuid32());
    // The position equals the row number. With row 2 current the new field gets row 3 and position
    // 3, and the field that had position 3 is moved to 4 by the loop below.
    put(r, FcPos, r);
    put(r, FcName, name);
    put(r, FcDescription, name);
    put(r, FcSize, 32);
    put(r, FcType, QStringLiteral("CHAR"));
    put(r, FcHide, false);
    // Lets the delete command drop this row outright, as the server has never seen it.
    put(r, FcIsNew, 1);
    put(r, FcIsChanged, 0);
    put(r, FcAction, QIcon(kSaveIcon), Qt::DecorationRole);
    for (int row = r + 1; row < m_fltmodel->rowCount(); ++row) {
        // Positions shift for rows marked for deletion as well; just their mark and icon are left
        // as they were.
        put(row, FcPos, m_fltmodel->data(m_fltmodel->index(row, FcPos), Qt::EditRole).toInt() + 1);
        // A row marked for deletion keeps its mark until it is saved.
        if (m_fltmodel->data(m_fltmodel->index(row, FcIsChanged), Qt::EditRole).toInt() == 2)
            continue;
        put(row, FcIsChanged, 1);
        put(row, FcAction, QIcon(kSaveIcon), Qt::DecorationRole);
    }
    selectRow(flt, m_fltmodel->index(r, 0));
    fieldListChanged();
}

void ZunTableConstructor::on_actDeleteField_triggered()
{
    // Row 0 cannot be deleted, which also means that the list keeps at least one row.
    if (!m_fltCurrent.isValid() || m_fltCurrent.row() == 0)
        return;
    const int r = m_fltCurrent.row();
    if (m_fltmodel->data(m_fltmodel->index(r, FcIsNew), Qt::DisplayRole).toInt() == 1) {
        // Never stored: the row just goes, and its neighbour becomes current.
        m_fltmodel->removeRows(r, 1);
        // The row that moved up becomes current, or the new last row if the end was removed:
        // deleting row 4 of five leaves four rows, and min(4, 3) selects row 3.
        selectRow(flt, m_fltmodel->index(qMin(r, m_fltmodel->rowCount() - 1), 0));
    } else {
        m_fltmodel->setData(m_fltmodel->index(r, FcAction), QIcon(kCancelIcon), Qt::DecorationRole);
        // A stored field stays visible with mark 2 until the table is saved; nothing is sent from
        // here.
        m_fltmodel->setData(m_fltmodel->index(r, FcIsChanged), 2, Qt::EditRole);
    }
    fieldListChanged();
}

void ZunTableConstructor::fieldListChanged()
{
    ui->tbWid->setCurrentWidget(ui->tbFields);
    // State 2 means that a stored object was changed. A state of 1, an object still being created,
    // is kept, because leaveEditedItem uses it to decide whether the row is dropped.
    if (m_editState == 0)
        m_editState = 2;
    QModelIndex index = currentTreeIndex();
    updateActions(index);
}

void ZunTableConstructor::on_actAddTable_triggered()
{
    const QModelIndex current = currentTreeIndex();
    if (!current.isValid())
        return;
    // The current row may be a folder or a table in one; either way this gives the folder's row.
    // With the third table of folder 4 current, the result is 4.
    const int folderRow = m_treeModel->nodeIsUpperLevel(current) ? current.row() : current.parent().row();
    // Children hang under column 0, so the parent index is taken there whatever column is current.
    const QModelIndex folder = m_treeModel->index(folderRow, 0);
    const int n = m_treeModel->rowCount(folder);
    ui->tvTree->collapse(folder);
    if (!m_treeModel->insertRows(n, 1, folder))
        return;
    const QString name = getNewTableKey();
    m_treeModel->setData(m_treeModel->index(n, 1, folder), QStringLiteral("$Tbl_%1").arg(name), Qt::DisplayRole);
    m_treeModel->setData(m_treeModel->index(n, 3, folder), QStringLiteral("%1, %2").arg(name, QStringLiteral("Новая таблица")),
                         Qt::DisplayRole);
    m_treeModel->setData(m_treeModel->index(n, 0, folder), QIcon(QStringLiteral(":/buttons/table-item-edit.png")),
                         Qt::DecorationRole);
    ui->tvTree->expand(folder);
    // The mark 1 says the row is not stored yet. It is set before the selection below, because
    // selecting the row runs on_tvTree_currentChanged, which shows the row or, with edits pending,
    // asks about them first.
    m_treeModel->setData(m_treeModel->index(n, 2, folder), 1, Qt::DisplayRole);
    selectRow(ui->tvTree, m_treeModel->index(n, 2, folder));
}

void ZunTableConstructor::on_actAddFolder_triggered()
{
    const QModelIndex current = currentTreeIndex();
    if (!current.isValid())
        return;
    // A new folder goes directly below the current one and not into name order: from folder 4, or
    // a table inside it, the new row is 5.
    const int p = (m_treeModel->nodeIsUpperLevel(current) ? current.row() : current.parent().row()) + 1;
    if (!m_treeModel->insertRows(p, 1))
        return;
    m_treeModel->setData(m_treeModel->index(p, 3), QStringLiteral("Новая папка"), Qt::DisplayRole);
    m_treeModel->setData(m_treeModel->index(p, 0), QIcon(QStringLiteral(":/buttons/closedfolder.png")), Qt::DecorationRole);
    m_treeModel->setData(m_treeModel->index(p, 1), getNewFolderKey(), Qt::DisplayRole);
    m_treeModel->setData(m_treeModel->index(p, 2), 1, Qt::DisplayRole);
    selectRow(ui->tvTree, m_treeModel->index(p, 2));
}

void ZunTableConstructor::on_actDeleteTable_triggered()
{
    // The one message box is about to ask something else: the open question
    // about leaving the edits is answered by staying, so that the tree and
    // the forms agree on the row the command acts on.
    if (m_guardAsking)
        returnToEditedItem();
    const QModelIndex current = currentTreeIndex();
    if (!current.isValid())
        return;
    const QString key = m_treeModel->getItemKeyLink(current);
    const CacheReader tables(m_tables, m_codec);
    // A folder or a table that was never saved has no record here, so the command ends without
    // asking.
    const MDRData* rec = tables.seek(0, key);
    if (!rec)
        return;
    // The answer acts on this table, whatever row is current by then.
    m_deleteKey = key;
    CPopMessageBox* box = MessageBox();
    box->setMessage(QStringLiteral("Предупреждение"),
                    QStringLiteral("Вы действительно хотите удалить таблицу %1").arg(tables.text(rec, "nameLat")), 2, 5,
                    "1slot_popMessageBoxDeleteTable(QAbstractButton *)");
    box->show();
}

void ZunTableConstructor::slot_popMessageBoxDeleteTable(QAbstractButton* button)
{
    CPopMessageBox* box = MessageBox();
    const bool yes = box->standardButton(button) == CPopMessageBox::Yes;
    box->close();
    // The key is taken and cleared before the request goes out, so one question leads to at most
    // one deletion.
    const QString key = m_deleteKey;
    m_deleteKey.clear();
    const CacheReader tables(m_tables, m_codec);
    // The record is looked up again because notifications may have changed the cache while the
    // question was open. Any answer but Yes leaves it null and ends here.
    const MDRData* rec = yes ? tables.seek(0, key) : nullptr;
    if (!rec)
        return;
    // Held in a local because deleteTable receives just a pointer into these bytes.
    const QByteArray name = tables.text(rec, "nameLat").toUtf8();
    MDXCliParam* reply = nullptr;
    ReplyGuard guard(session(), reply);
    // The row goes when the server's deletion notification arrives; a
    // refusal (a parent of another table, say) is shown.
    if (!deleteTable(name.constData(), &reply))
        showBox(QStringLiteral("Ошибка"),
                ServerReply::failureText(session() ? session()->LastResult() : 2, ServerReply::extraText(reply)), 1, 2);
}

void ZunTableConstructor::on_actDeleteFolder_triggered()
{
    if (m_guardAsking)
        returnToEditedItem(); // as for a table
    const QModelIndex current = currentTreeIndex();
    if (!current.isValid() || !m_treeModel->nodeIsUpperLevel(current))
        return;
    const QString key = m_treeModel->getItemKeyLink(current);
    const QString name = m_treeModel->data(m_treeModel->index(current.row(), 3), Qt::DisplayRole).toString();
    const CacheReader folders(m_tablesType, m_codec), tables(m_tables, m_codec);
    // Checked before the contents: a folder that is marked new or is absent from the cache cannot
    // be deleted on the server.
    if (m_treeModel->data(m_treeModel->index(current.row(), 2), Qt::DisplayRole).toInt() != 0 || !folders.seek(0, key)) {
        showBox(QStringLiteral("Ошибка"), QStringLiteral("Папка %1 не сохранена. Операция не выполнена.").arg(name), 1, 2);
        return;
    }
    // Both places are asked. The tree can hold new tables that the cache lacks, and the cache is
    // searched by key 1, whose leading part is the folder's key.
    if (m_treeModel->rowCount(current.sibling(current.row(), 0)) > 0 || tables.seek(1, key)) {
        showBox(QStringLiteral("Ошибка"), QStringLiteral("Папка %1 содержит таблицы. Операция не выполнена.").arg(name), 1, 2);
        return;
    }
    // The row goes when the server's deletion notification arrives.
    sendFolderChange(MDR_FLAG_DELETE, key);
}

// ---- the unsaved-changes guard ----

void ZunTableConstructor::on_tvTree_currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // What a move does depends on the state: ignored when the window made it, noted when the
    // question is already open, followed at once when nothing is edited, and otherwise held up by
    // the question.
    if (m_quietSelection)
        return; // the re-selection of the edited row that "Yes" makes
    if (m_guardAsking) {
        // The question stays open and follows the user's latest choice.
        m_nextIndex = current;
        return;
    }
    if (m_editState == 0) {
        m_fltCurrent = QModelIndex();
        // removeTab takes a page out without deleting it, so the form widgets stay reachable
        // through ui and their pages can be added again.
        while (ui->tbWid->count() > 0)
            ui->tbWid->removeTab(0);
        QModelIndex index = current;
        // A row without a key has nothing to load, so the tabs stay empty.
        if (!m_treeModel->getItemKeyLink(index).isEmpty())
            updateTabsAndActions(index);
        return;
    }
    // With no row left behind there is nothing to return to, so no question is asked.
    if (!previous.isValid())
        return;
    const bool folder = m_treeModel->nodeIsUpperLevel(previous);
    const QString what = m_editState == 2 ? (folder ? QStringLiteral("Данные были изменены. Продолжить редактирование папки %1?")
                                                    : QStringLiteral("Данные были изменены. Продолжить редактирование таблицы %1?"))
                                          : (folder ? QStringLiteral("Данные были изменены. Продолжить создание папки %1?")
                                                    : QStringLiteral("Данные были изменены. Продолжить создание таблицы %1?"));
    // By now the tree has already moved on. The edited row is remembered so that Yes can go back
    // to it, while its forms stay untouched behind the question.
    m_prevIndex = previous;
    m_nextIndex = current;
    m_guardAsking = true;
    CPopMessageBox* box = MessageBox();
    // The name comes from the form and not from the tree, so the question shows what the user has
    // typed so far.
    box->setMessage(QStringLiteral("Предупреждение"), what.arg(folder ? ui->leNameFolder->text() : ui->leNameLat->text()), 2, 5,
                    "1on_popMessage_SaveRequest(QAbstractButton*)");
    box->show();
}

void ZunTableConstructor::on_popMessage_SaveRequest(QAbstractButton* button)
{
    CPopMessageBox* box = MessageBox();
    const CPopMessageBox::StandardButton answer = box->standardButton(button);
    // Any other button leaves the box open and the question pending.
    if (answer != CPopMessageBox::Yes && answer != CPopMessageBox::No)
        return;
    box->close();
    // Without the edited row (a notification removed it) there is nothing
    // to go back to.
    if (answer == CPopMessageBox::Yes && m_prevIndex.isValid())
        returnToEditedItem();
    else
        leaveEditedItem();
}

void ZunTableConstructor::returnToEditedItem()
{
    // Copied before m_prevIndex is cleared below.
    const QModelIndex edited = m_prevIndex;
    m_guardAsking = false;
    m_prevIndex = m_nextIndex = QModelIndex();
    if (!edited.isValid())
        return;
    // Without this flag the re-selection would reach on_tvTree_currentChanged with edits still
    // pending and ask the question again. The forms are not reloaded, so the user's input and
    // m_editState survive.
    m_quietSelection = true;
    selectRow(ui->tvTree, edited);
    m_quietSelection = false;
}

void ZunTableConstructor::leaveEditedItem()
{
    // Saved because the member is reset below, while the old value still decides at the end
    // whether the edited row is removed.
    const int state = m_editState;
    // Persistent, so that it still points at the edited row, or reads as invalid, if rows change
    // while the next one is being shown.
    const QPersistentModelIndex edited = m_prevIndex;
    m_guardAsking = false;
    m_prevIndex = m_nextIndex = QModelIndex();
    m_editState = 0;
    // The field actions follow the list of the row shown next, not the old one.
    m_fltCurrent = QModelIndex();
    while (ui->tbWid->count() > 0)
        ui->tbWid->removeTab(0);
    // Taken from the tree at this moment, so the row shown is the user's latest choice even after
    // several moves during the question.
    QModelIndex shown = currentTreeIndex();
    if (!m_treeModel->getItemKeyLink(shown).isEmpty())
        updateTabsAndActions(shown);
    else
        updateActions(shown);
    // An abandoned new row goes.
    if (state == 1 && edited.isValid())
        m_treeModel->removeRows(edited.row(), 1, edited.parent());
}
