// Value editors of the property sheet, chosen by the row's editor code: spin
// boxes for numbers, a line edit for texts, a multi-line editor for memos, a
// list for enumerations and a searching chooser for links. Check boxes need
// no editor.
#pragma once

#include <QStyledItemDelegate>

class CZunCliSes;

class ZunPasspDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ZunPasspDelegate(QObject* parent);

    void setSession(CZunCliSes* session) { m_session = session; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CZunCliSes* m_session = nullptr;
};
