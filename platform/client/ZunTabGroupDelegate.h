// Cell editors of the host grid: a line edit that accepts only what the
// field's type can hold (an empty text clears the value), and a date-time
// editor for DATETIME fields that writes back the day number.
#pragma once

#include <QStyledItemDelegate>

class ZunTabGroupDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ZunTabGroupDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
