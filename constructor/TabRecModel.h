// Shared part of the constructor's item models over TabRec: a root item that
// holds the header texts, rows as the root's children, an index that carries
// its item, insertion and removal through the item inside the model's
// notifications, and no moving of rows.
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
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    bool insertRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int position, int columns, const QModelIndex& parent = QModelIndex()) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The index's item; the root for an invalid index or one without an item.
    TabRec* getItem(const QModelIndex& index) const;

protected:
    // The cell's one value for the display, edit and decoration roles; an
    // icon (the row marks) only as decoration, so that views and text roles
    // never get one as text.
    QVariant cellValue(const QModelIndex& index, int role) const;

    TabRec* rootItem;
};
