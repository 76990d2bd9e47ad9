// The design the settings dialog's and the constructor's models share: a
// tree of TabRec items under a root item that holds the header texts; an
// index carries its row's item in every column. The models differ in data
// and setData, and some in flags.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

class TabRec;

class TabRecModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TabRecModel(const QStringList& headers, QObject* parent);
    ~TabRecModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Horizontal texts in the edit role only, announced.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    // Every cell editable; a model with read-only cells overrides it.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
    // Rows do not move: false, nothing changes.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

    // The index's item; the root for an invalid index.
    TabRec* getItem(const QModelIndex& index) const;

protected:
    // Display and Edit roles: the item's value in the index's column.
    QVariant value(const QModelIndex& index) const;
    bool setValue(const QModelIndex& index, const QVariant& value);
    // Left and centred; the value for the display and edit roles; null for
    // an invalid index and any other role.
    QVariant textCell(const QModelIndex& index, int role) const;
    // The display, edit and decoration roles' value; an icon is decoration
    // only, never a text role's value.
    QVariant cellValue(const QModelIndex& index, int role) const;

    TabRec* rootItem;
};
