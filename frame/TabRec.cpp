/*
 * Keeps a tree in which each item owns its children, so deleting one deletes the branch below it.
 * Row operations change one item's child list; column operations also pass down to the
 * descendants, so a call on the root reaches the tree. Positions are checked before an item is
 * changed.
 */
#include "TabRec.h"

#include <QtGlobal>

TabRec::TabRec(const QVector<QVariant>& data, TabRec* parent)
    : itemData(data), parentItem(parent)
{
}

// The item does not leave its parent's list here; removeChildren takes it out before deleting it.
TabRec::~TabRec() { qDeleteAll(childItems); }

TabRec* TabRec::child(int row)
{
    if (row < 0 || row >= childItems.size())
        return nullptr;
    return childItems.at(row);
}

int TabRec::childCount() const { return childItems.size(); }

int TabRec::columnCount() const { return itemData.size(); }

QVariant TabRec::data(int column) const
{
    if (column < 0 || column >= itemData.size())
        return QVariant();
    return itemData.at(column);
}

bool TabRec::setData(int column, const QVariant& value)
{
    if (column < 0 || column >= itemData.size())
        return false;
    itemData[column] = value;
    return true;
}

TabRec* TabRec::parent() { return parentItem; }

int TabRec::childNumber() const
{
    if (!parentItem)
        return 0;
    return parentItem->childItems.indexOf(const_cast<TabRec*>(this));
}

void TabRec::setCheckState(Qt::CheckState state) { checkState = state; }

bool TabRec::insertChildren(int position, int count, int columns)
{
    if (position < 0 || position > childItems.size())
        return false;
    // A negative column count gives items without values rather than a
    // vector of negative size.
    const QVector<QVariant> empty(qMax(0, columns));
    // Each new item pushes the previous one down; all are alike, so their order does not matter. A
    // position equal to the child count appends.
    for (int i = 0; i < count; ++i)
        childItems.insert(position, new TabRec(empty, this));
    return true;
}

bool TabRec::removeChildren(int position, int count)
{
    // 64-bit sum: a huge count must fail, not wrap round.
    if (position < 0 || qint64(position) + count > childItems.size())
        return false;
    // The list closes up after each removal, so the position stays put: taking 2 at position 1
    // from a, b, c, d removes b, then c.
    for (int i = 0; i < count; ++i)
        delete childItems.takeAt(position);
    return true;
}

bool TabRec::insertColumns(int position, int columns)
{
    if (position < 0 || position > itemData.size())
        return false;
    if (columns > 0)
        itemData.insert(position, columns, QVariant());
    // A child with fewer values than the position refuses and stays unchanged with its branch; the
    // result here is still true.
    for (TabRec* child : qAsConst(childItems))
        child->insertColumns(position, columns);
    return true;
}

bool TabRec::removeColumns(int position, int columns)
{
    if (position < 0 || qint64(position) + columns > itemData.size())
        return false;
    if (columns > 0)
        itemData.remove(position, columns);
    for (TabRec* child : qAsConst(childItems))
        child->removeColumns(position, columns);
    return true;
}
