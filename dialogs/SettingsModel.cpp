/*
 * Adds a check mark to the shared tree model: data() answers the check role from the row's item
 * and leaves the other roles to textCell(), while setData() sends texts to setValue() and marks to
 * setCheckState().
 */
#include "SettingsModel.h"

#include "TabRec.h"

SettingsModel::SettingsModel(const QStringList& headers, QObject* parent) : TabRecModel(headers, parent) {}

SettingsModel::~SettingsModel() = default;

QVariant SettingsModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && role == Qt::CheckStateRole)
        return int(getItem(index)->checkState);
    return textCell(index, role);
}

bool SettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return setValue(index, value);
    if (role != Qt::CheckStateRole)
        return false;
    getItem(index)->setCheckState(static_cast<Qt::CheckState>(value.toInt()));
    // The mark belongs to the whole row.
    emit dataChanged(index.sibling(index.row(), 0), index.sibling(index.row(), columnCount() - 1), {});
    return true;
}

Qt::ItemFlags SettingsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither Qt::ItemIsUserCheckable nor Qt::ItemIsEditable is given, so a view shows marks and
    // texts but offers no way to change them.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
