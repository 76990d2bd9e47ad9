// Item of the tree models: one value per column, owned children, the parent
// and a check state. A model's root item holds the header texts.
#pragma once

#include <QList>
#include <QVariant>
#include <QVector>

class TabRec {
public:
    // Does not add itself to the parent's list: the caller does that.
    TabRec(const QVector<QVariant>& data, TabRec* parent);
    ~TabRec();
    TabRec(const TabRec&) = delete;
    TabRec& operator=(const TabRec&) = delete;

    TabRec* child(int row);
    int childCount() const;
    int columnCount() const;
    QVariant data(int column) const;
    bool setData(int column, const QVariant& value);
    TabRec* parent();
    // Row in the parent's list; 0 without a parent, -1 when the parent lacks it.
    int childNumber() const;
    void setCheckState(Qt::CheckState state);

    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);

    QList<TabRec*> childItems;
    QVector<QVariant> itemData;
    TabRec* parentItem;
    Qt::CheckState checkState = Qt::Unchecked;
};
