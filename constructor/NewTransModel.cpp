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
    const bool stored = getItem(index)->setData(index.column(), value);
    if (stored)
        emit dataChanged(index, index);
    return stored;
}

void NewTransModel::setupModelData(const QStringList&, TabRec*) {}

bool NewTransModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (role != Qt::EditRole || orientation != Qt::Horizontal)
        return false;
    const bool stored = rootItem->setData(section, value);
    if (stored)
        emit headerDataChanged(orientation, section, section);
    return stored;
}

Qt::ItemFlags NewTransModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

QVariant NewTransModel::cellValue(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::EditRole)
        return QVariant();
    const QVariant stored = value(index);
    // The row marks are icons: decoration only, never a text role's value.
    if (role != Qt::DecorationRole && stored.userType() == QMetaType::QIcon)
        return QVariant();
    return stored;
}
