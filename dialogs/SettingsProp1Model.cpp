/*
 * Serves the cells as plain text through textCell() and writes them back through setValue(),
 * accepting the display and edit roles alone.
 */
#include "SettingsProp1Model.h"

SettingsProp1Model::SettingsProp1Model(const QStringList& headers, QObject* parent) : TabRecModel(headers, parent) {}

SettingsProp1Model::~SettingsProp1Model() = default;

QVariant SettingsProp1Model::data(const QModelIndex& index, int role) const
{
    return textCell(index, role);
}

bool SettingsProp1Model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    return setValue(index, value);
}

Qt::ItemFlags SettingsProp1Model::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Qt::ItemIsEditable lets a view open an editor, whose result arrives in setData().
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
