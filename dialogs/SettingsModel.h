// Model of the settings dialog's column list: per grid column its caption
// with a check mark for its visibility (column 0) and the index of its
// column record (column 1). The dialog sets the marks; the user cannot.
#pragma once

#include "TabRecModel.h"

class SettingsModel : public TabRecModel {
    Q_OBJECT
public:
    SettingsModel(const QStringList& headers, QObject* parent);
    ~SettingsModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};
