#include "ZunTabGroupDelegate.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ZunTabGroupModel.h"
#include "mdx.h"

ZunTabGroupDelegate::ZunTabGroupDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* ZunTabGroupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                           const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    QString pattern;
    switch (index.data(ZunTabGroupModel::FieldTypeRole).toInt()) {
    case MDR_INT32:
        pattern = QStringLiteral("[+-]?\\d{0,10}");
        break;
    case MDR_DOUBLE:
        pattern = QStringLiteral("[+-]?\\d*([.,]\\d*)?([eE][+-]?\\d{0,3})?");
        break;
    default:
        break;
    }
    if (!pattern.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}
