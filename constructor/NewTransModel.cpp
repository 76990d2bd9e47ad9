/*
 * Reads and writes the cells of the field list straight through each row's item, adding only the
 * alignment to what the base class offers.
 */
#include "NewTransModel.h"

#include <QIcon>

#include "TabRec.h"

NewTransModel::NewTransModel(const QStringList& headers, QObject* parent) : TabRecModel(headers, parent) {}

NewTransModel::~NewTransModel() = default;

QVariant NewTransModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() == FcAction ? int(Qt::AlignHCenter | Qt::AlignVCenter) : int(Qt::AlignLeft);
    return cellValue(index, role);
}

bool NewTransModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return getItem(index)->setData(index.column(), value);
    if (role != Qt::DecorationRole)
        return false;
    // The item is not told the role: a decoration write replaces the same single value that the
    // display and edit roles read. An icon stored here therefore reads as empty text through
    // cellValue().
    const bool stored = getItem(index)->setData(index.column(), value);
    if (stored)
        emit dataChanged(index, index);
    return stored;
}

void NewTransModel::setupModelData(const QStringList&, TabRec*) {}
