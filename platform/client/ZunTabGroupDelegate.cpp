#include "ZunTabGroupDelegate.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ZunTabGroupModel.h"
#include "ZunTabGroupValue.h"
#include "mdx.h"

namespace {

// The dates a QDateTimeEdit can hold.
QDate firstDate() { return QDate(100, 1, 1); }
QDate lastDate() { return QDate(9999, 12, 31); }

// The moment a DATETIME cell holds; an empty cell opens on the present moment.
// Invalid when the cell is no DATETIME or its day number lies past what the
// date-time editor can show (such a cell keeps the number editor).
QDateTime momentOf(const QModelIndex& index)
{
    if (!index.data(ZunTabGroupModel::DateTimeRole).toBool())
        return QDateTime();
    const QString days = index.data(Qt::EditRole).toString();
    if (days.isEmpty())
        return ZunGridValue::dateTimeNow();
    const QDateTime moment = ZunGridValue::dateTimeOf(days.toDouble());
    return moment.isValid() && moment.date() >= firstDate() && moment.date() <= lastDate() ? moment : QDateTime();
}

} // namespace

ZunTabGroupDelegate::ZunTabGroupDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* ZunTabGroupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                           const QModelIndex& index) const
{
    if (momentOf(index).isValid()) {
        auto* when = new QDateTimeEdit(parent);
        when->setTimeSpec(Qt::UTC); // the moment as it reads, no clock change in between
        when->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        when->setCalendarPopup(true);
        when->setDateRange(firstDate(), lastDate());
        when->setFrame(false);
        return when;
    }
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

void ZunTabGroupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* when = qobject_cast<QDateTimeEdit*>(editor))
        when->setDateTime(momentOf(index));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void ZunTabGroupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* when = qobject_cast<QDateTimeEdit*>(editor)) {
        // Untouched, the cell keeps its number to the last digit.
        if (when->dateTime() != momentOf(index) || index.data(Qt::EditRole).toString().isEmpty())
            model->setData(index, ZunGridValue::dayNumber(when->dateTime()), Qt::EditRole);
    } else
        QStyledItemDelegate::setModelData(editor, model, index);
}
