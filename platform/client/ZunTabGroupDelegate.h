// Cell editors of the host grid: a line edit that accepts only what the
// field's type can hold (an empty text clears the value).
#pragma once

#include <QStyledItemDelegate>

class ZunTabGroupDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ZunTabGroupDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
