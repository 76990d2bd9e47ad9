/*
 * Maps Qt's row, column and parent scheme onto a tree of TabRec items. Each index carries its
 * item's pointer, and an invalid index stands for the root, which is never shown as a row but
 * supplies the headers and the column count. Changes to the structure check their range first,
 * then alter the items between Qt's begin and end calls, because views rely on exact
 * announcements.
 */
#include "TabRecModel.h"

#include <QIcon>

#include "TabRec.h"

TabRecModel::TabRecModel(const QStringList& headers, QObject* parent)
    : QAbstractItemModel(parent)
{
    QVector<QVariant> root;
    for (const QString& header : headers)
        root << header;
    rootItem = new TabRec(root, nullptr);
}

TabRecModel::~TabRecModel() { delete rootItem; }

TabRec* TabRecModel::getItem(const QModelIndex& index) const
{
    if (index.isValid()) {
        if (auto* item = static_cast<TabRec*>(index.internalPointer()))
            return item;
    }
    // The fallback lets the row methods treat an invalid parent as the top level without a case of
    // their own.
    return rootItem;
}

QVariant TabRecModel::cellValue(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::EditRole)
        return QVariant();
    const QVariant value = getItem(index)->data(index.column());
    // A cell holding an icon answers the display and edit roles with an empty value.
    if (role != Qt::DecorationRole && value.userType() == QMetaType::QIcon)
        return QVariant();
    return value;
}

QModelIndex TabRecModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, the usual Qt convention; rowCount() keeps to the same rule, so
    // the two agree.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    if (column < 0 || column >= columnCount())
        return QModelIndex();
    TabRec* child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TabRecModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TabRec* up = getItem(index)->parent();
    // The root stays hidden: a top-level row reports an invalid parent, which getItem() turns back
    // into the root.
    if (!up || up == rootItem)
        return QModelIndex();
    // The row is the parent's own place among its siblings, not that of the index passed in.
    // Column 0 matches the rule in index().
    return createIndex(up->childNumber(), 0, up);
}

int TabRecModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItem(parent)->childCount();
}

// Every level has the root's column count, whichever parent is asked for.
int TabRecModel::columnCount(const QModelIndex&) const { return rootItem->columnCount(); }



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

bool TabRecModel::insertRows(int position, int rows, const QModelIndex& parent)
{
    TabRec* item = getItem(parent);
    // A position equal to the child count is allowed and appends. With 3 rows, inserting 2 at
    // position 3 announces rows 3 to 4.
    if (rows <= 0 || position < 0 || position > item->childCount())
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    // New rows get the root's width, so their cells line up with the headers.
    const bool done = item->insertChildren(position, rows, rootItem->columnCount());
    endInsertRows();
    return done;
}

bool TabRecModel::removeRows(int position, int rows, const QModelIndex& parent)
{
    TabRec* item = getItem(parent);
    // The sum is taken in 64 bits, as a large row count could overflow an int and slip past the
    // check.
    if (rows <= 0 || position < 0 || qint64(position) + rows > item->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    const bool done = item->removeChildren(position, rows);
    endRemoveRows();
    return done;
}

bool TabRecModel::insertColumns(int position, int columns, const QModelIndex&)
{
    if (columns <= 0 || position < 0 || position > rootItem->columnCount())
        return false;
    beginInsertColumns(QModelIndex(), position, position + columns - 1);
    const bool done = rootItem->insertColumns(position, columns);
    endInsertColumns();
    return done;
}

bool TabRecModel::removeColumns(int position, int columns, const QModelIndex&)
{
    if (columns <= 0 || position < 0 || qint64(position) + columns > rootItem->columnCount())
        return false;
    beginRemoveColumns(QModelIndex(), position, position + columns - 1);
    const bool done = rootItem->removeColumns(position, columns);
    endRemoveColumns();
    // Rows without columns could not be reached by any index, so they go too. This waits until the
    // column removal has ended, since removeRows() sends its own pair of notifications.
    if (rootItem->columnCount() == 0 && rootItem->childCount() > 0)
        removeRows(0, rootItem->childCount());
    return done;
}

bool TabRecModel::moveRows(const QModelIndex&, int, int, const QModelIndex&, int) { return false; }

Qt::ItemFlags TabRecModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell counts as editable here; a delegate can still refuse by creating no editor.
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

