// The schema tree: building it at start-up, refreshing and removing rows.
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSet>
#include <QTreeView>

#include "CacheReader.h"
#include "NewTreeModel.h"
#include "SchemaTree.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

namespace {

// Column positions in the model, in the order of the titles loadInfo() passes to it. The two must
// change together, or values land under the wrong title.
enum TreeColumn { TcAction = 0, TcKeyLink = 1, TcNewObject = 2, TcObjectName = 3 };


// Fills a row that must already exist under parent. The action column gets only an icon, the key
// goes into a column the view hides, and the new-object column starts at 0, the value
// updateTreeItem() also puts back.
void fillRow(NewTreeModel* model, int row, const QModelIndex& parent, const SchemaTree::Row& values,
             const QIcon& icon)
{
    model->setData(model->index(row, TcObjectName, parent), values.text, Qt::DisplayRole);
    model->setData(model->index(row, TcKeyLink, parent), values.key, Qt::DisplayRole);
    model->setData(model->index(row, TcAction, parent), icon, Qt::DecorationRole);
    model->setData(model->index(row, TcNewObject, parent), 0, Qt::DisplayRole);
}

} // namespace

// Fills the model completely before the view gets it, so the view is built once from finished
// rows. Needs ui->tvTree to exist already.
void ZunTableConstructor::loadInfo()
{
    const QString source = QStringLiteral("ZunTableConstructor::loadInfo");
    m_treeModel = new NewTreeModel({"Action", "KeyLink", "NewObject", "ObjectName"}, this);
    const QList<SchemaTree::Folder> folders = SchemaTree::folders(m_tablesType, m_tables, m_codec);
    // One icon of each kind, shared by every row.
    const QIcon folderIcon(QStringLiteral(":/buttons/closedfolder.png"));
    const QIcon tableIcon(QStringLiteral(":/buttons/table-item-edit.png"));
    log(source, QStringLiteral("Line 598"));
    log(source, QStringLiteral("RowCount %1").arg(folders.size()));
    for (int i = 0; i < folders.size(); ++i) {
        const SchemaTree::Folder& folder = folders.at(i);
        log(source, QStringLiteral("rec not null"));
        log(QStringLiteral("%1 %2").arg(source).arg(i), QStringLiteral("KeyLink %1").arg(folder.row.key));
        // A folder without tables keeps its row: a folder just saved empty
        // must not vanish from view.
        const int row = m_treeModel->rowCount();
        if (!m_treeModel->insertRows(row, 1))
            continue;
        fillRow(m_treeModel, row, QModelIndex(), folder.row, folderIcon);
        log(source, QStringLiteral("%1 папка вставлена").arg(folder.row.text));
        // Tables hang on the folder's column 0 index. It stays valid through the inner loop, since
        // no top-level row is inserted before the next pass.
        const QModelIndex parent = m_treeModel->index(row, 0);
        // All tables of a folder in one insertion: each insertion walks the
        // persistent indexes of the key map once.
        if (folder.tables.isEmpty() || !m_treeModel->insertRows(0, folder.tables.size(), parent))
            continue;
        for (int c = 0; c < folder.tables.size(); ++c) {
            log(source, QStringLiteral(" 1"));
            fillRow(m_treeModel, c, parent, folder.tables.at(c), tableIcon);
            log(source, QStringLiteral(" 2"));
            log(source, QStringLiteral(" 3"));
            log(source, QStringLiteral("2irow1 %1").arg(c + 1));
        }
    }
    log(source, QStringLiteral("Line 664"));
    QTreeView* tree = ui->tvTree;
    tree->setModel(m_treeModel);
    log(source, QStringLiteral("Line 667"));
    // Columns can be hidden and sized only now: the header has no sections until a model is set.
    tree->hideColumn(TcKeyLink);
    tree->hideColumn(TcNewObject);
    tree->setColumnWidth(TcAction, 60);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setModel() gave the view a new selection model, so a connection made before it would listen
    // to the wrong one.
    connect(tree->selectionModel(), SIGNAL(currentChanged(const QModelIndex&, const QModelIndex&)), this,
            SLOT(on_tvTree_currentChanged(const QModelIndex&, const QModelIndex&)));
    log(source, QStringLiteral("Line 678"));
    const QModelIndex first = m_treeModel->index(0, 0);
    log(source, QStringLiteral("Line 681"));
    tree->scrollTo(first, QAbstractItemView::EnsureVisible);
    log(source, QStringLiteral("Line 683"));
    // Selected, not current: the pages stay as they are until the user picks.
    tree->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    log(source, QStringLiteral("Line 685"));
}

// Rereads one record from the cache and rewrites its row in place; a missing record leaves the row
// as it was. For a table the key is written too, so the row can take a key other than its old one.
// A folder row keeps its key.
void ZunTableConstructor::updateTreeItem(QModelIndex& index, const QString& key)
{
    if (!m_treeModel || !index.isValid())
        return;
    if (!m_treeModel->nodeIsUpperLevel(index)) {
        const CacheReader tables(m_tables, m_codec);
        MDRData* rec = tables.seek(0, key);
        if (!rec)
            return;
        const QModelIndex parent = index.parent();
        const int row = index.row();
        m_treeModel->setData(m_treeModel->index(row, TcKeyLink, parent), key, Qt::DisplayRole);
        m_treeModel->setData(m_treeModel->index(row, TcObjectName, parent),
                             SchemaTree::tableText(tables.text(rec, "nameLat"), tables.text(rec, "nameLoc")),
                             Qt::DisplayRole);
        m_treeModel->setData(m_treeModel->index(row, TcNewObject, parent), 0, Qt::DisplayRole);
        return;
    }
    const CacheReader folders(m_tablesType, m_codec);
    MDRData* rec = folders.seek(0, key);
    if (!rec)
        return;
    m_treeModel->setData(m_treeModel->index(index.row(), TcObjectName), folders.text(rec, "nameLoc"),
                         Qt::DisplayRole);
    m_treeModel->setData(m_treeModel->index(index.row(), TcNewObject), 0, Qt::DisplayRole);
}

// Removes a row and returns its neighbour: the next row, else the one above, else the parent
// folder. Row and parent are read first, because index no longer describes the same row after the
// removal.
QModelIndex ZunTableConstructor::deleteTreeItem(const QModelIndex& index)
{
    if (!m_treeModel || !index.isValid())
        return QModelIndex();
    const QModelIndex parent = index.parent();
    const int row = index.row();
    const int rows = m_treeModel->rowCount(parent);
    if (rows == 1) {
        // The only folder of the tree stays.
        if (!parent.isValid())
            return QModelIndex();
        m_treeModel->removeRows(row, 1, parent);
        return parent;
    }
    if (row + 1 == rows) {
        // Last of several rows: with rows 0 to 4, deleting 4 returns 3. The persistent index is
        // kept up to date by the model through the removal.
        const QPersistentModelIndex above = m_treeModel->index(row - 1, 0, parent);
        m_treeModel->removeRows(row, 1, parent);
        return above;
    }
    // The rows below move up, so the same number now names the next one: deleting 1 of rows 0 to 4
    // returns the former 2.
    m_treeModel->removeRows(row, 1, parent);
    return m_treeModel->index(row, 0, parent);
}

// Finds the row by key and leaves the choice of neighbour to the other overload. An unknown key
// removes nothing and gives an invalid index.
QModelIndex ZunTableConstructor::deleteTreeItem(const QString& key)
{
    if (!m_treeModel)
        return QModelIndex();
    const QModelIndex index = m_treeModel->getIndexByKeyLink(key);
    if (!index.isValid())
        return QModelIndex();
    return deleteTreeItem(index);
}

// Appends each non-empty parent found in the table records once, in order of first appearance: a,
// empty, b, a adds a and b. Entries already in m_listExcl count as seen, so a second call adds no
// duplicates.
void ZunTableConstructor::fillListExcl()
{
    const CacheReader tables(m_tables, m_codec);
    QSet<QString> seen(m_listExcl.begin(), m_listExcl.end());
    const int n = tables.count(0);
    for (int i = 0; i < n; ++i) {
        const QString parent = tables.text(tables.at(0, i), "parent");
        if (!parent.isEmpty() && !seen.contains(parent)) {
            seen.insert(parent);
            m_listExcl.append(parent);
        }
    }
}
