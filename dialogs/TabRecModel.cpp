/*
 * Turns a tree of items into a Qt item model. Views get their indexes from index(), and getItem()
 * leads from an index back to the row's item, where values are read and written. Column operations
 * go to the root item, whose column count serves for the whole model. Structural changes run
 * between a begin and an end call, which keeps views and persistent indexes in step.
 */
#include "TabRecModel.h"

#include <QVector>

#include "TabRec.h"

namespace {

QVector<QVariant> headerValues(const QStringList& headers)
{
    QVector<QVariant> values;
    for (const QString& h : headers)
        values.append(h);
    return values;
}

} // namespace

TabRecModel::TabRecModel(const QStringList& headers, QObject* parent)
    : QAbstractItemModel(parent), rootItem(new TabRec(headerValues(headers), nullptr))
{
}

TabRecModel::~TabRecModel()
{
    delete rootItem;
}

TabRec* TabRecModel::getItem(const QModelIndex& index) const
{
    if (index.isValid())
        if (auto* item = static_cast<TabRec*>(index.internalPointer()))
            return item;
    return rootItem;
}

QModelIndex TabRecModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    // A null child gives an invalid index. The stored pointer is the same for each column of a
    // row; the column later tells value() which of the item's values to read.
    TabRec* child = getItem(parent)->child(row);
    return child && column >= 0 ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TabRecModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TabRec* parentItem = getItem(index)->parent();
    // A top-level row hangs under the root, which has no index of its own, so its parent is
    // invalid. Deeper rows get a parent in column 0, the one column index() accepts children
    // under.
    if (!parentItem || parentItem == rootItem)
        return QModelIndex();
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

int TabRecModel::rowCount(const QModelIndex& parent) const
{
    // Children hang under column 0 only, as index() answers them.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

int TabRecModel::columnCount(const QModelIndex&) const
{
    return rootItem->columnCount();
}

QVariant TabRecModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return rootItem->data(section);
    return QVariant();
}

bool TabRecModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (role != Qt::EditRole || orientation != Qt::Horizontal)
        return false;
    const bool stored = rootItem->setData(section, value);
    if (stored)
        emit headerDataChanged(orientation, section, section);
    return stored;
}

Qt::ItemFlags TabRecModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

bool TabRecModel::insertRows(int position, int rows, const QModelIndex& parent)
{
    TabRec* item = getItem(parent);
    // A position equal to childCount() appends: with 4 children, positions 0 to 4 pass and 5 is
    // refused.
    if (position < 0 || position > item->childCount())
        return false;
    if (rows < 1)
        return true;
    // Qt wants the first and the last new row, both included: 3 rows at position 2 are announced
    // as 2 to 4.
    beginInsertRows(parent, position, position + rows - 1);
    const bool done = item->insertChildren(position, rows, rootItem->columnCount());
    endInsertRows();
    return done;
}

bool TabRecModel::removeRows(int position, int rows, const QModelIndex& parent)
{
    TabRec* item = getItem(parent);
    // The sum is taken in 64 bits because it could overflow an int. With 4 children, position 3
    // and 2 rows give 5 and are refused.
    if (position < 0 || qint64(position) + rows > item->childCount())
        return false;
    if (rows < 1)
        return true;
    beginRemoveRows(parent, position, position + rows - 1);
    const bool done = item->removeChildren(position, rows);
    endRemoveRows();
    return done;
}

bool TabRecModel::insertColumns(int position, int columns, const QModelIndex& parent)
{
    if (position < 0 || position > rootItem->columnCount())
        return false;
    if (columns < 1)
        return true;
    beginInsertColumns(parent, position, position + columns - 1);
    const bool done = rootItem->insertColumns(position, columns);
    endInsertColumns();
    return done;
}

bool TabRecModel::removeColumns(int position, int columns, const QModelIndex& parent)
{
    if (position < 0 || qint64(position) + columns > rootItem->columnCount())
        return false;
    if (columns < 1)
        return true;
    beginRemoveColumns(parent, position, position + columns - 1);
    const bool done = rootItem->removeColumns(position, columns);
    endRemoveColumns();
    // With no columns left there is no cell to show, so the top-level rows go too. This waits for
    // endRemoveColumns() because one announced change must end before the next begins.
    if (rootItem->columnCount() == 0)
        removeRows(0, rowCount());
    return done;
}

bool TabRecModel::moveRows(const QModelIndex&, int, int, const QModelIndex&, int)
{
    return false;
}

QVariant TabRecModel::value(const QModelIndex& index) const
{
    return getItem(index)->data(index.column());
}

bool TabRecModel::setValue(const QModelIndex& index, const QVariant& value)
{
    if (!getItem(index)->setData(index.column(), value))
        return false;
    // The empty role list tells views that any role may have changed.
    emit dataChanged(index, index, {});
    return true;
}

QVariant TabRecModel::textCell(const QModelIndex& index, int role) const
{
    // Tested first because getItem() turns an invalid index into the root, and the header's item
    // would then be asked for column -1.
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::DisplayRole:
    case Qt::EditRole: return value(index);
    default: return QVariant();
    }
}

QVariant TabRecModel::cellValue(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::EditRole)
        return QVariant();
    const QVariant stored = value(index);
    if (role != Qt::DecorationRole && stored.userType() == QMetaType::QIcon)
        return QVariant();
    return stored;
}
