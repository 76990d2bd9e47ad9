// Item model of the schema tree: folders at the top level, their tables
// under them. Columns: 0 the icon, 1 "KeyLink", 2 "NewObject", 3 "ObjectName".
// A map from each row's key to its row follows every change of column 1.
#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>

#include "TabRecModel.h"

class NewTreeModel : public TabRecModel {
    Q_OBJECT
public:
    NewTreeModel(const QStringList& headers, QObject* parent);
    ~NewTreeModel() override;

    QVariant data(const QModelIndex& index, int role) const override;
    // Display and edit roles on column 1 also enter the key into keyIndex.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The window's own tests; views keep using the virtual one of the base.
    using QAbstractItemModel::hasChildren;
    bool hasChildren(const QModelIndex& index);
    // True for an invalid index and for a folder row.
    bool nodeIsUpperLevel(const QModelIndex& index) const;
    // Column 1 of the row; null for an invalid index.
    QString getItemKeyLink(const QModelIndex& index) const;
    // The row holding the key (column 0); invalid when no row holds it.
    QModelIndex getIndexByKeyLink(const QString& key) const;

    // Persistent: rows inserted or removed before a row keep its entry right.
    QHash<QString, QPersistentModelIndex> keyIndex;

private slots:
    void on_rowsRemoved(const QModelIndex& parent, int first, int last);

private:
    // Drops the keys of the row and of every row under it.
    void forgetKeys(const QModelIndex& row);
};
