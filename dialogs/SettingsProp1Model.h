// Model of the settings dialog's property tree: per row a property's label
// (column 0) and its value (column 1), the font's properties as children of
// "Шрифт". Values are edited in place through the settings delegate.
#pragma once

#include "TabRecModel.h"

class SettingsProp1Model : public TabRecModel {
    Q_OBJECT
public:
    SettingsProp1Model(const QStringList& headers, QObject* parent);
    ~SettingsProp1Model() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};
