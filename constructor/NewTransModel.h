// Item model of the field list: one flat row per field of the shown table,
// fifteen columns (see FieldColumn). Values are stored silently; only the
// row marks of column 0 are announced, which is how they reach the view.
#pragma once

#include "TabRecModel.h"

// Columns of the field list.
enum FieldColumn {
    FcAction = 0,
    FcPos = 1,
    FcKeyLink = 2,
    FcName = 3,
    FcDescription = 4,
    FcType = 5,
    FcSize = 6,
    FcRefTable = 7,
    FcHide = 8,
    FcParam = 9,
    FcHint = 10,
    FcCimSpace = 11,
    FcCimName = 12,
    FcIsNew = 13,
    FcIsChanged = 14
};

class NewTransModel : public TabRecModel {
    Q_OBJECT
public:
    NewTransModel(const QStringList& headers, QObject* parent);
    ~NewTransModel() override;

    QVariant data(const QModelIndex& index, int role) const override;
    // Display and edit roles store silently; the decoration role announces.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Kept for its callers; the rows come from the window's loaders.
    void setupModelData(const QStringList& lines, TabRec* parent);

private:
};
