/*
 * Serves the tree's cells from their items and keeps keyIndex beside them for finding a row by its
 * key. setData() enters keys, and the removal slot takes them out again while the rows still
 * exist. Callers that look up a key depend on both paths, so rows should come and go through the
 * model's own methods.
 */
#include "NewTreeModel.h"

#include <QIcon>

#include "TabRec.h"

NewTreeModel::NewTreeModel(const QStringList& headers, QObject* parent)
    : TabRecModel(headers, parent)
{
    // The signal sent before the removal is needed: forgetKeys() reads the key and the children
    // from rows that must still be there.
    connect(this, SIGNAL(rowsAboutToBeRemoved(const QModelIndex&, int, int)), this,
            SLOT(on_rowsRemoved(const QModelIndex&, int, int)));
}

NewTreeModel::~NewTreeModel() = default;

QVariant NewTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return cellValue(index, role);
}

bool NewTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const bool stored = getItem(index)->setData(index.column(), value);
    // Other roles write the same cell value but leave keyIndex alone, even in column 1.
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        emit dataChanged(index, index);
        return stored;
    }
    if (!stored)
        return false;
    emit dataChanged(index, index);
    // The index is made for column 0 although column 1 was edited, because children hang under
    // column 0 and forgetKeys() compares with such an index. A key already in the map now leads to
    // this row.
    if (index.column() == 1)
        keyIndex[value.toString()] = createIndex(index.row(), 0, getItem(index));
    return true;
}

bool NewTreeModel::hasChildren(const QModelIndex& index)
{
    return !index.isValid() || getItem(index)->childCount() > 0;
}

bool NewTreeModel::nodeIsUpperLevel(const QModelIndex& index) const
{
    return !index.isValid() || !parent(index).isValid();
}

QString NewTreeModel::getItemKeyLink(const QModelIndex& index) const
{
    if (!index.isValid())
        return QString();
    return getItem(index)->data(1).toString();
}

QModelIndex NewTreeModel::getIndexByKeyLink(const QString& key) const
{
    const auto it = keyIndex.constFind(key);
    return it == keyIndex.constEnd() ? QModelIndex() : QModelIndex(*it);
}

void NewTreeModel::on_rowsRemoved(const QModelIndex& parent, int first, int last)
{
    for (int r = first; r <= last; ++r)
        forgetKeys(index(r, 0, parent));
}

void NewTreeModel::forgetKeys(const QModelIndex& row)
{
    // Qt announces only the top rows of a removed branch, so the rows below are walked here,
    // children first.
    const int children = rowCount(row);
    for (int c = 0; c < children; ++c)
        forgetKeys(index(c, 0, row));
    const auto it = keyIndex.find(getItemKeyLink(row));
    // Only the entry that points at this row: a key given to another row
    // later (a new table that took an older key) stays.
    if (it != keyIndex.end() && QModelIndex(*it) == row)
        keyIndex.erase(it);
}
