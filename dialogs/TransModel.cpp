/*
 * Presents a tree of QObjects as an item model, with the object tree itself as the store: a row's
 * number is its object's place in the parent's children(), and cells are properties looked up by
 * column name. addItem() builds the tree, index() and parent() walk it, and removeRows() deletes
 * from it. SetColumns() has to come before indexes are asked for, since index() refuses columns
 * outside the list.
 */
#include "TransModel.h"

#include <QIcon>

namespace {
const char* const kKeyLink = "KeyLink";
}

TransModel::TransModel(QObject* parent)
    : QAbstractItemModel(parent)
    , rootItem(new QObject(this))
{
}

// rootItem and every row object go with the model's children.
TransModel::~TransModel() = default;

void TransModel::SetColumns(const QStringList& list) { columns = list; }

QObject* TransModel::itemFromIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return rootItem;
    return static_cast<QObject*>(index.internalPointer());
}

QModelIndex TransModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), so at(row) below
    // stays within the list.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column, itemFromIndex(parent)->children().at(row));
}

QModelIndex TransModel::parent(const QModelIndex& index) const
{
    QObject* item = itemFromIndex(index);
    if (item == rootItem)
        return QModelIndex();
    QObject* up = item->parent();
    if (!up || up == rootItem)
        return QModelIndex();
    // The parent's own row is its place among its siblings. For a table in the third folder, up is
    // the folder, upper is the root and row is 2.
    const QObject* upper = up->parent();
    const int row = upper ? upper->children().indexOf(up) : -1;
    return createIndex(row, 0, up);
}

int TransModel::rowCount(const QModelIndex& parent) const { return itemFromIndex(parent)->children().size(); }

int TransModel::columnCount(const QModelIndex&) const { return columns.size(); }

QVariant TransModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QObject* item = itemFromIndex(index);
    if (role == Qt::DisplayRole)
        return item->property(columns.value(index.column()).toUtf8().constData());
    if (role == Qt::DecorationRole)
        return QIcon(item->parent() == rootItem ? QStringLiteral(":/buttons/closedfolder.png")
                                                : QStringLiteral(":/buttons/table-item-edit.png"));
    return QVariant();
}

bool TransModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || index.column() >= columns.size())
        return false;
    // setProperty() returns false for a dynamic property even though it stores the value, so its
    // result says nothing about success here.
    itemFromIndex(index)->setProperty(columns.at(index.column()).toUtf8().constData(), value);
    emit dataChanged(index, index, {});
    return true;
}

QVariant TransModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 0: return QStringLiteral("Список таблиц");
        case 1: return QStringLiteral("Name");
        case 2: return QStringLiteral("Description");
        case 3: return QStringLiteral("Size");
        case 4: return QStringLiteral("Type");
        default: return QVariant();
        }
    }
    if (role == Qt::ToolTipRole && section == 0)
        return QStringLiteral("Список таблиц");
    return QVariant();
}

bool TransModel::removeRows(int row, int count, const QModelIndex&)
{
    const int total = rowCount(QModelIndex());
    if (count <= 0 || row < 0 || row >= total || row + count > total)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // A deleted object leaves its parent's list at once and the next one moves up, so the same row
    // is deleted each time: row 1 and count 2 remove the old rows 1 and 2. A folder's tables go
    // with it as its children.
    for (int i = 0; i < count; ++i)
        delete rootItem->children().at(row);
    endRemoveRows();
    return true;
}

Qt::ItemFlags TransModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

void TransModel::addItem(QObject* item, const QModelIndex& parent)
{
    // setParent() is the insertion itself: it appends the object to the parent's children, so the
    // new row is n and has to be announced beforehand.
    const int n = rowCount(parent);
    beginInsertRows(parent, n, n);
    item->setParent(itemFromIndex(parent));
    endInsertRows();
}

QString TransModel::getItemKeyLink(const QModelIndex& index) const
{
    if (!index.isValid())
        return QString();
    const QVariant key = itemFromIndex(index)->property(kKeyLink);
    return key.isValid() ? key.toString() : QStringLiteral("");
}

bool TransModel::nodeIsUpperLevel(const QModelIndex& index) const
{
    return !index.isValid() || itemFromIndex(index)->parent() == rootItem;
}

bool TransModel::hasChildren(const QModelIndex& index)
{
    return !index.isValid() || !itemFromIndex(index)->children().isEmpty();
}
