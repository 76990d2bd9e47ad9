// The table and folder pages, the edit state and the enabled actions.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

#include "CacheReader.h"
#include "NewTransModel.h"
#include "NewTreeModel.h"
#include "SchemaTree.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

namespace {

// Shows the tree's current row as a folder page or as table and field pages, and decides which
// actions are enabled. Stored objects are read from the caches by key, new ones from their tree
// row. While pages are being filled m_loading is set, and the slots that test it ignore the
// changes. The user's edits end up in m_editState: 0 for none, 1 for a new object not yet saved, 2
// for a changed stored one. updateActions reads that state, so it has to run after each change of
// it.
const char* const kClearItem = "<очистить>";

} // namespace

QModelIndex ZunTableConstructor::currentTreeIndex() const
{
    return ui->tvTree->selectionModel() ? ui->tvTree->currentIndex() : QModelIndex();
}

void ZunTableConstructor::markChanged()
{
    // State 1 must survive further typing: turning it into 2 would make saving send an update for
    // an object the server does not have yet.
    if (m_editState == 0)
        m_editState = 2;
    // updateActions takes a non-const reference, so the index needs a named variable.
    QModelIndex current = currentTreeIndex();
    updateActions(current);
}

void ZunTableConstructor::updateTabsAndActions(QModelIndex& index)
{
    if (!m_treeModel)
        return;
    const QString key = m_treeModel->getItemKeyLink(index);
    // The new flag sits in column 2 of the tree row, next to the key in column 1 and the shown
    // text in column 3. Going through row and parent works whichever column the given index is in.
    const bool isNew = m_treeModel->index(index.row(), 2, index.parent()).data().toInt() != 0;
    // Filling the widgets changes them just as the user would. Without this flag the combo box
    // slots would also wipe the key fields the loaders have just set.
    m_loading = true;
    if (m_treeModel->nodeIsUpperLevel(index)) {
        ui->tbWid->addTab(ui->tbFolder, QStringLiteral("Папка"));
        if (isNew)
            loadTabTbFolderNew(index);
        else
            loadTabTbFolder(key);
    } else {
        ui->tbWid->addTab(ui->tbObj, QStringLiteral("Таблица"));
        ui->tbWid->addTab(ui->tbFields, QStringLiteral("Поля"));
        if (isNew) {
            loadTabTbObjNew(index);
            loadTabTbFieldsNew(index);
        } else {
            loadTabTbObj(key);
            loadTabTbFields(key);
        }
    }
    m_loading = false;
    // Comes last, as the loaders for new objects set m_editState to 1 and the actions depend on
    // it.
    updateActions(index);
}

void ZunTableConstructor::updateActions(QModelIndex& index)
{
    const bool valid = index.isValid();
    ui->actSaveChanges->setEnabled(false);
    for (QAction* a : {ui->actAddFolder, ui->actAddFolder1, ui->actAddTable, ui->actAddTable1})
        a->setEnabled(valid);
    // The field actions follow the current row of the field list, not the tree row passed in.
    const bool field = m_fltCurrent.isValid();
    for (QAction* a : {ui->actDeleteField, ui->actDeleteField1, ui->actNewField, ui->actNewField1})
        a->setEnabled(field);
    const bool table = valid && m_treeModel && !m_treeModel->nodeIsUpperLevel(index);
    ui->actDeleteTable->setEnabled(table);
    ui->actDeleteTable1->setEnabled(table);
    // The answer depends on the rows below the folder at this moment, so it is out of date once a
    // child is added or removed; removeTreeRow therefore calls this method again after a removal.
    const bool emptyFolder = !table && m_treeModel && !m_treeModel->hasChildren(index);
    ui->actDeleteFolder->setEnabled(emptyFolder);
    ui->actDeleteFolder1->setEnabled(emptyFolder);
    // Has to follow the loops above, because it overrides them: with a valid row and state 2 the
    // add actions are first enabled and then disabled here, so no second object can be started
    // beside unsaved edits.
    if (m_editState != 0) {
        ui->actSaveChanges->setEnabled(true);
        for (QAction* a : {ui->actAddFolder, ui->actAddFolder1, ui->actAddTable, ui->actAddTable1})
            a->setEnabled(false);
    }
}

void ZunTableConstructor::fillParentList(const QString& shownKey)
{
    // The shown table and the tables below it are not offered as parents, since choosing one would
    // close a loop. If A is the parent of B and B of C, the list for B has A but neither B nor C.
    const QSet<QString> excluded = SchemaTree::selfAndDescendants(m_tables, shownKey, m_codec);
    const CacheReader tables(m_tables, m_codec);
    QComboBox* box = ui->cmtb;
    // Rebuilding the list is no choice of the user's; positioning it after
    // this signals as usual.
    const QSignalBlocker blocker(box);
    box->clear();
    // This entry carries no key; on_cmbt_textChanged knows it by its text and turns it into no
    // selection.
    box->addItem(QString::fromUtf8(kClearItem));
    const int n = tables.count(0);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = tables.at(0, i);
        const QString key = tables.text(rec, "KeyLink");
        if (!excluded.contains(key))
            box->addItem(tables.text(rec, "nameLat"), key);
    }
}

void ZunTableConstructor::clearTableForm()
{
    for (QLineEdit* edit : {ui->leNameLat, ui->leKeyLink, ui->leNameLoc, ui->leTabTypeKey, ui->leParentKey})
        edit->clear();
    ui->cmt->setCurrentIndex(-1);
    ui->cmtb->setCurrentIndex(-1);
    ui->teParams->clear();
    for (QCheckBox* box : {ui->cbNoRes, ui->cbRecArr, ui->cbHide, ui->cbNoResComp})
        box->setChecked(false);
    for (QLineEdit* edit : {ui->leNewBefore, ui->leNewAfter, ui->leUpdBefore, ui->leUpdAfter, ui->leDelBefore,
                            ui->leDelAfter})
        edit->clear();
}

void ZunTableConstructor::clearFolderForm()
{
    ui->leKeyFolder->clear();
    ui->leNameFolder->clear();
    ui->cbHideFolder->setChecked(false);
}

void ZunTableConstructor::loadTabTbObj(QString key)
{
    const CacheReader tables(m_tables, m_codec);
    MDRData* rec = tables.seek(0, key);
    // The list has to be rebuilt before findData below looks for the parent's position in it. It
    // is also done for a missing record, so that the list does not stay that of another table.
    fillParentList(key);
    if (!rec) {
        // Nothing of the table shown before may stay for a save to send.
        clearTableForm();
        return;
    }
    ui->leNameLat->setText(tables.text(rec, "nameLat"));
    ui->leKeyLink->setText(key);
    ui->leNameLoc->setText(tables.text(rec, "nameLoc"));
    const QString folder = tables.text(rec, "TablesTypeKey");
    ui->leTabTypeKey->setText(folder);
    // A folder that is not in the list gives -1, an empty box, but leTabTypeKey still holds the
    // key, and that field is the one saving sends.
    ui->cmt->setCurrentIndex(ui->cmt->findData(folder, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    const QString parent = tables.text(rec, "parent");
    ui->leParentKey->setText(parent);
    ui->cmtb->setCurrentIndex(
        parent.isEmpty() ? -1 : ui->cmtb->findData(parent, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui->teParams->setText(tables.text(rec, "param"));
    ui->cbNoRes->setChecked(tables.boolean(rec, "noRes"));
    ui->cbRecArr->setChecked(tables.boolean(rec, "recArr"));
    ui->cbHide->setChecked(tables.boolean(rec, "hide"));
    ui->cbNoResComp->setChecked(tables.boolean(rec, "noResComp"));
    const QList<QPair<QLineEdit*, const char*>> hooks = {
        {ui->leNewBefore, "newBefore"}, {ui->leNewAfter, "newAfter"}, {ui->leUpdBefore, "updBefore"},
        {ui->leUpdAfter, "updAfter"},   {ui->leDelBefore, "delBefore"}, {ui->leDelAfter, "delAfter"}};
    for (const auto& hook : hooks)
        hook.first->setText(tables.text(rec, hook.second));
}

void ZunTableConstructor::loadTabTbFolder(QString key)
{
    const CacheReader folders(m_tablesType, m_codec);
    MDRData* rec = folders.seek(0, key);
    if (!rec) {
        clearFolderForm();
        return;
    }
    ui->leKeyFolder->setText(key);
    ui->leNameFolder->setText(folders.text(rec, "nameLoc"));
    ui->cbHideFolder->setChecked(folders.boolean(rec, "hide"));
}

void ZunTableConstructor::loadTabTbFolderNew(QModelIndex& index)
{
    ui->leKeyFolder->setText(m_treeModel->index(index.row(), 1, index.parent()).data().toString());
    ui->leNameFolder->setText(m_treeModel->index(index.row(), 3, index.parent()).data().toString());
    ui->cbHideFolder->setChecked(false);
    // Makes saving insert the folder instead of updating it.
    m_editState = 1;
}

void ZunTableConstructor::loadTabTbObjNew(QModelIndex& index)
{
    // A new table starts from nothing but its name and folder.
    clearTableForm();
    fillParentList(QString());
    // The row's text is expected as name and description joined by a comma and a space: "Table3,
    // Goods" gives the name "Table3", the description "Goods" and the key "$Tbl_Table3". With any
    // other number of parts the three fields stay empty.
    const QStringList parts = m_treeModel->index(index.row(), 3, index.parent()).data().toString().split(
        QStringLiteral(", "), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() == 2) {
        ui->leNameLat->setText(parts.at(0));
        ui->leNameLoc->setText(parts.at(1));
        ui->leKeyLink->setText(QStringLiteral("$Tbl_") + parts.at(0));
    }
    const QString folder = m_treeModel->getItemKeyLink(index.parent());
    ui->cmt->setCurrentIndex(ui->cmt->findData(folder, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Needed again after clearTableForm, as a QComboBox may make its first entry current when an
    // empty list is filled.
    ui->cmtb->setCurrentIndex(-1);
    ui->leTabTypeKey->setText(folder);
    for (QCheckBox* box : {ui->cbNoRes, ui->cbRecArr, ui->cbHide, ui->cbNoResComp})
        box->setChecked(false);
    m_editState = 1;
}

// ---- change slots ----

void ZunTableConstructor::on_cmbt_textChanged(const QString& text)
{
    if (m_loading)
        return;
    ui->leParentKey->clear();
    // An empty text means that no entry is selected, as after setCurrentIndex(-1) below. The key
    // is already cleared then, and this alone does not count as an edit.
    if (text.isEmpty())
        return;
    markChanged();
    if (text.compare(QString::fromUtf8(kClearItem), Qt::CaseInsensitive) == 0)
        ui->cmtb->setCurrentIndex(-1);
    else
        ui->leParentKey->setText(ui->cmtb->currentData().toString());
}

void ZunTableConstructor::on_cmt_textChanged(const QString& text)
{
    if (m_loading)
        return;
    ui->leTabTypeKey->clear();
    if (text.isEmpty())
        return;
    markChanged();
    ui->leTabTypeKey->setText(ui->cmt->currentData().toString());
}

void ZunTableConstructor::on_leNameLat_change(const QString& text)
{
    markChanged();
    // The key follows the name just while the table is new: typing "Orders" gives "$Tbl_Orders". A
    // stored table keeps its key when renamed, because its fields and child tables refer to it.
    if (m_editState == 1)
        ui->leKeyLink->setText(QStringLiteral("$Tbl_") + text);
}

void ZunTableConstructor::on_leNameFolder_change(const QString&) { markChanged(); }

void ZunTableConstructor::on_leNameLoc_change(const QString&) { markChanged(); }

void ZunTableConstructor::on_tePrams_change(int, int, int)
{
    if (!m_loading)
        markChanged();
}

void ZunTableConstructor::on_other_le_change(const QString&)
{
    if (!m_loading)
        markChanged();
}

void ZunTableConstructor::on_cb_stateChanged(int)
{
    if (!m_loading)
        markChanged();
}

void ZunTableConstructor::on_flt_currentChanged(const QModelIndex& current, const QModelIndex&)
{
    m_fltCurrent = current;
}

void ZunTableConstructor::on_fltmodel_dataChanged()
{
    if (m_fltCurrent.isValid()) {
        const int row = m_fltCurrent.row();
        const QModelIndex changed = m_fltmodel->index(row, FcIsChanged);
        // The type is tested as well because toInt() gives 0 for an empty cell too. Rows already
        // marked 1 (changed) or 2 (to be deleted) keep their mark.
        if (changed.data().type() == QVariant::Int && changed.data().toInt() == 0) {
            m_fltmodel->setData(m_fltmodel->index(row, FcAction), QIcon(QStringLiteral(":/buttons/actsave.png")),
                                Qt::DecorationRole);
            // With 1 here fieldFlags sends an update for a stored row; a row with 0 that is not
            // new sends no "Fields" record.
            m_fltmodel->setData(changed, 1, Qt::DisplayRole);
        }
    }
    // The type editor sets the size silently: the row is painted anew.
    if (flt)
        flt->viewport()->update();
    if (m_editState == 0)
        m_editState = 2;
    QModelIndex current = currentTreeIndex();
    if (current.isValid())
        updateActions(current);
}
