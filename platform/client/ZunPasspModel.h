// Item model of the property sheet: group rows (column 0 the caption) with
// their property rows (column 0 the caption, column 1 the value).
#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <vector>

#include "ZunPasspRow.h"

class ZunPasspModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // Roles of column 1 besides the standard ones.
    enum { RowRole = Qt::UserRole + 1, LinkDisplayRole };

    ZunPasspModel(bool editable, QObject* parent);
    ~ZunPasspModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The user's edit (through a view); emits userEdited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void clear();
    // Appends a row: a group at the top level, a property under the last
    // group (at the top level before any group). The model keeps it.
    TPasspRow* append(const TPasspRow& row);
    // Repaints the row after its record was changed from outside.
    void rowChanged(const TPasspRow* row);
    TPasspRow* find(const QString& table, const QString& field) const;
    QVector<TPasspRow*> properties() const;
    QModelIndex indexOf(const TPasspRow* row, int column) const;

signals:
    void userEdited(TPasspRow* row);

private:
    struct Node {
        std::unique_ptr<TPasspRow> row;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };
    Node* nodeOf(const QModelIndex& index) const;
    int rowOfNode(const Node* node) const;
    QVariant valueData(const TPasspRow& r, int role) const;
    bool isEditable(const TPasspRow& r) const;

    const bool m_editable;
    Node m_root;
    Node* m_lastGroup = nullptr;
};
