// Item delegate of the field list: a line edit, spin box or combo box per
// column, none for the key field's row and for the columns the user must not
// change. Every change of an open editor is written to the model at once.
#pragma once

#include <QStyledItemDelegate>

class CMDArray;
class QTextCodec;

class TransDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TransDelegate(QObject* parent);
    ~TransDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The caches the type and table editors list; not owned.
    void setTypesData(CMDArray* types);
    void setTablesData(CMDArray* tables);

    CMDArray* typesArray = nullptr;
    CMDArray* tablesArray = nullptr;

signals:
    void dataChanged();

public slots:
    void commitEditorData();

private:
    QWidget* typeEditor(QWidget* parent, const QModelIndex& index) const;
    QWidget* tableEditor(QWidget* parent, const QModelIndex& index) const;

    QTextCodec* m_codec;
};
