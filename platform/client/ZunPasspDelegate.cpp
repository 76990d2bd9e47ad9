/*
 * Edits column 1 of the property sheet in a widget that fits the row. createEditor picks the
 * widget from the TPasspRow behind the index; setEditorData and setModelData then recognise it by
 * its class, so a new kind of editor needs a branch in all three. Values travel as text: list
 * choices as positions, date-times as day numbers, links as a key with the shown text beside it.
 * The model has the last word on whether an edit is taken.
 */
#include "ZunPasspDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QCompleter>
#include <QEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <climits>
#include <limits>

#include "ZunPasspLinkEditor.h"
#include "ZunPasspModel.h"
#include "ZunTabGroupValue.h"

namespace {

// The model hands out its own row as a void pointer under RowRole. An invalid index yields an
// empty variant and so nullptr. The pointer dies with the row, so fetch it anew for each call.
const TPasspRow* rowOf(const QModelIndex& index)
{
    return static_cast<const TPasspRow*>(index.data(ZunPasspModel::RowRole).value<void*>());
}

} // namespace

ZunPasspDelegate::ZunPasspDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* ZunPasspDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const TPasspRow* r = rowOf(index);
    if (!r || index.column() != 1 || r->editor == TPasspRow::Check)
        return nullptr;
    // The order of the tests decides: a list of items wins over dateTime, and both win over the
    // editor code. An Integer row with items gets the list, not a spin box.
    if (!r->items.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->addItems(r->items);
        return box;
    }
    if (r->dateTime) {
        auto* edit = new QDateTimeEdit(parent);
        edit->setTimeSpec(Qt::UTC); // the moment as it reads, no clock change in between
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        edit->setCalendarPopup(true);
        return edit;
    }
    switch (r->editor) {
    case TPasspRow::Integer: {
        auto* spin = new QSpinBox(parent);
        // The default range of 0 to 99 would clamp a stored 250 to 99 on loading, and the commit
        // would write that back.
        spin->setRange(INT_MIN, INT_MAX);
        return spin;
    }
    case TPasspRow::Float: {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setDecimals(6);
        spin->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        return spin;
    }
    case TPasspRow::Memo: return new QPlainTextEdit(parent);
    default: break;
    }
    if (r->isLink()) {
        // The session is taken as it is now, so setSession must come before a link is edited; with
        // a null session the chooser finds nothing.
        auto* link = new ZunPasspLinkEditor(m_session, r->linkTable, parent);
        // A record picked from the list is the user's answer.
        auto* self = const_cast<ZunPasspDelegate*>(this);
        // Commit goes before close: commitData makes the view call setModelData while the editor
        // still exists, and closeEditor lets the view dispose of it.
        connect(link, &ZunPasspLinkEditor::chosen, self, [self, link] {
            emit self->commitData(link);
            emit self->closeEditor(link, QAbstractItemDelegate::NoHint);
        });
        return link;
    }
    // The edit value is a string, for which Qt's default factory makes a QLineEdit; the last
    // branches below handle it.
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ZunPasspDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const TPasspRow* r = rowOf(index);
    if (!r)
        return;
    // ZunPasspLinkEditor is itself a QLineEdit, so its branch must stay ahead of the plain one,
    // here and in setModelData. An empty date starts at the current moment.
    if (auto* when = qobject_cast<QDateTimeEdit*>(editor))
        when->setDateTime(r->value.isEmpty() ? ZunGridValue::dateTimeNow()
                                             : ZunGridValue::dateTimeOf(r->value.toDouble()));
    else if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentIndex(r->value.toInt());
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        spin->setValue(r->value.toInt());
    else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor))
        dspin->setValue(r->value.toDouble());
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        memo->setPlainText(r->value);
    else if (auto* link = qobject_cast<ZunPasspLinkEditor*>(editor))
        link->setLink(r->linkKey, r->value);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(r->value);
}

void ZunPasspDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QString text;
    // Fifteen digits keep the time of day: the default six would turn 45000.75 into 45000.8,
    // moving 18:00 to 19:12.
    if (auto* when = qobject_cast<QDateTimeEdit*>(editor))
        text = QString::number(ZunGridValue::dayNumber(when->dateTime()), 'g', 15);
    else if (auto* box = qobject_cast<QComboBox*>(editor))
        text = QString::number(box->currentIndex());
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
        text = QString::number(spin->value());
    else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor))
        text = QString::number(dspin->value(), 'g', 15);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        text = memo->toPlainText();
    else if (auto* link = qobject_cast<ZunPasspLinkEditor*>(editor)) {
        // An emptied editor clears the link. Otherwise linkText() is written, not the half-typed
        // search text.
        const bool cleared = link->text().isEmpty();
        // The shown text goes first because the model takes it without a signal; the key written
        // below raises the signals, and listeners then find both in place.
        model->setData(index, cleared ? QString() : link->linkText(), ZunPasspModel::LinkDisplayRole);
        text = cleared ? QString() : link->key();
    } else if (auto* line = qobject_cast<QLineEdit*>(editor))
        text = line->text();
    model->setData(index, text, Qt::EditRole);
}

void ZunPasspDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // Five row heights are added to the one it has, so a 20-pixel row gets a 120-pixel editor.
    if (qobject_cast<QPlainTextEdit*>(editor)) // a memo needs room for its lines
        editor->setGeometry(option.rect.adjusted(0, 0, 0, option.rect.height() * 5));
}

// The base filter commits and closes an editor that loses focus. Returning false early skips that
// and still lets the editor handle the event itself.
bool ZunPasspDelegate::eventFilter(QObject* object, QEvent* event)
{
    // The link chooser's list takes the focus while the user picks from it;
    // that is no reason to close the editor.
    if (event->type() == QEvent::FocusOut)
        if (auto* link = qobject_cast<ZunPasspLinkEditor*>(object))
            if (link->chooser()->popup()->isVisible() || QApplication::activePopupWidget()
                || static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
                return false;
    return QStyledItemDelegate::eventFilter(object, event);
}
