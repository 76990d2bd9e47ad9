// Item model of the table picker: folder rows at the top level, table rows
// under them. Every row is a plain QObject whose dynamic properties are its
// values; the column list names the property shown in each column and the
// property "KeyLink" is the row's key.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

class TransModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TransModel(QObject* parent);
    ~TransModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Works on the top-level rows whatever parent says, and announces them there.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The root for an invalid index, else the row object.
    QObject* itemFromIndex(const QModelIndex& index) const;
    // Appends item as the last row under parent; the tree owns it from then on.
    void addItem(QObject* item, const QModelIndex& parent = QModelIndex());
    // The row's "KeyLink" as text: empty for a row without one (a folder),
    // null for an invalid index.
    QString getItemKeyLink(const QModelIndex& index) const;
    // True for an invalid index and for a top-level (folder) row.
    bool nodeIsUpperLevel(const QModelIndex& index) const;
    // The picker's own test; views keep using the virtual one of the base.
    using QAbstractItemModel::hasChildren;
    bool hasChildren(const QModelIndex& index);
    // Set before the model is given to a view: no notification is sent.
    void SetColumns(const QStringList& list);

private:
    QObject* rootItem;
    QStringList columns;
};
