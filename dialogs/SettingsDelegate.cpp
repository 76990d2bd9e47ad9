/*
 * Edits and paints the value column of a property tree. propertyOf() turns an index into a
 * property, and the methods that create, fill, read, place and paint branch on it, which is what
 * makes the casts from QWidget to the concrete editor match. A change in an editor reaches
 * commitEditorData() or commitAndCloseEditor(), which emit commitData(); the view answers by
 * calling setModelData(). Both slots find the editor through sender(), so they must be connected
 * directly to the editor's own signals.
 */
#include "SettingsDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStyleOptionButton>

#include "ColorComboBox.h"
#include "ColorForm.h"
#include "SettingsProp1Model.h"
#include "popTableSettings.h"

namespace {

using Property = SettingsDelegate::Property;

// The value a spin box showed when it was opened: only a change of it is
// written back (a width of -1 or a value out of range stays as it was).
const char* const kShown = "shownValue";

// These words are both the list items and the text written to the model. If one changes, values
// stored earlier no longer match any item.
const char* const kStyles[] = {"Обычный", "Жирный", "Курсив", "Жирный курсив"};

bool isCheck(Property p)
{
    return p == Property::Visible || p == Property::Underline || p == Property::StrikeOut;
}

int indicatorWidth()
{
    QStyleOptionButton button;
    return QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &button, nullptr).width();
}

// The cell's rectangle moved so that a check-box indicator sits in its middle.
QRect centredCheck(const QRect& cell)
{
    QRect r = cell;
    // Only the left edge moves: a cell at 100, 60 wide, with a 14 pixel indicator starts at 100 +
    // 30 - 7 = 123 and keeps its right edge.
    r.setLeft(cell.left() + cell.width() / 2 - indicatorWidth() / 2);
    return r;
}

// Draws a combo box without creating one, enabled and with no hover or focus state. An omitted
// icon size is an invalid QSize, so the option keeps its default.
void drawClosedCombo(QPainter* painter, const QStyleOptionViewItem& option, const QString& text,
                     const QIcon& icon = QIcon(), const QSize& iconSize = QSize())
{
    QStyleOptionComboBox box;
    box.rect = option.rect;
    box.palette = option.palette;
    box.state = QStyle::State_Enabled;
    box.frame = true;
    box.editable = false;
    box.currentText = text;
    box.currentIcon = icon;
    if (iconSize.isValid())
        box.iconSize = iconSize;
    QStyle* style = QApplication::style();
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, nullptr);
    style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, nullptr);
}

QPixmap colourBar(const QColor& colour)
{
    QPixmap bar(50, 6);
    bar.fill(colour);
    return bar;
}

} // namespace

SettingsDelegate::SettingsDelegate(QObject* dialog) : QStyledItemDelegate(dialog)
{
    if (auto* settings = qobject_cast<CpopTableSettings*>(dialog))
        propModel = settings->propModel;
}

SettingsDelegate::~SettingsDelegate() = default;

// Goes by position alone: top-level rows 2 and 4, and children 0 to 5 of top-level row 3. Row 1
// below row 3 is Style, while top-level row 1 is None. If the model's rows are reordered, this
// mapping must follow.
SettingsDelegate::Property SettingsDelegate::propertyOf(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != 1)
        return Property::None;
    const QModelIndex parent = index.parent();
    if (!parent.isValid()) {
        switch (index.row()) {
        case 2: return Property::Visible;
        case 4: return Property::Width;
        default: return Property::None;
        }
    }
    if (parent != index.model()->index(3, 0))
        return Property::None;
    static const Property font[] = {Property::Family, Property::Style,     Property::Colour,
                                    Property::Size,   Property::Underline, Property::StrikeOut};
    return index.row() >= 0 && index.row() < 6 ? font[index.row()] : Property::None;
}

QWidget* SettingsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const Property p = propertyOf(index);
    if (isCheck(p)) {
        auto* box = new QCheckBox(parent);
        box->setEnabled(true);
        connect(box, &QCheckBox::stateChanged, this, &SettingsDelegate::commitEditorData);
        // Opening the cell toggles the property.
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        // Written before setEditorData() fills the box, so a property that was true opens
        // unchecked and is already stored as false.
        model->setData(index, !index.data(Qt::DisplayRole).toBool(), Qt::EditRole);
        return box;
    }
    if (p == Property::Width || p == Property::Size) {
        auto* spin = new QSpinBox(parent);
        if (p == Property::Width)
            spin->setRange(20, 600);
        else
            spin->setRange(1, 100);
        // Connected after setRange(), which raises the initial 0 to the minimum and would
        // otherwise trigger a commit.
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &SettingsDelegate::commitEditorData);
        // Connected second, so the commit has run by the time listeners hear of the new size.
        if (p == Property::Size)
            connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &SettingsDelegate::dataChanged);
        return spin;
    }
    if (p == Property::Family) {
        auto* fonts = new QFontComboBox(parent);
        connect(fonts, &QFontComboBox::currentFontChanged, this, &SettingsDelegate::commitEditorData);
        return fonts;
    }
    if (p == Property::Style) {
        auto* styles = new QComboBox(parent);
        for (const char* name : kStyles)
            styles->addItem(QString::fromUtf8(name), QString::fromUtf8(name));
        // The first addItem() makes item 0 current; connecting earlier would commit a style nobody
        // chose.
        connect(styles, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &SettingsDelegate::commitEditorData);
        return styles;
    }
    if (p == Property::Colour) {
        auto* picker = new ColorComboBox(parent);
        // The picker emits dataChanged() for a user's pick, not for the addColor() call in
        // setEditorData(), so filling it does not close it.
        connect(picker, &ColorComboBox::dataChanged, this, &SettingsDelegate::commitAndCloseEditor);
        return picker;
    }
    return nullptr;
}

void SettingsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const Property p = propertyOf(index);
    if (isCheck(p)) {
        static_cast<QCheckBox*>(editor)->setChecked(index.data(Qt::DisplayRole).toBool());
    } else if (p == Property::Width || p == Property::Size) {
        auto* spin = static_cast<QSpinBox*>(editor);
        // Keeps the fill from being taken for an edit and committed.
        const QSignalBlocker block(spin);
        spin->setValue(index.data(Qt::EditRole).toInt());
        // Read back after clamping: a stored width of -1 shows as 20 and 20 is remembered, so
        // leaving the editor unchanged keeps -1 in the model.
        spin->setProperty(kShown, spin->value());
    } else if (p == Property::Family || p == Property::Style) {
        auto* box = static_cast<QComboBox*>(editor);
        const QSignalBlocker block(box);
        const QString text = index.data(Qt::EditRole).toString();
        box->setCurrentIndex(text.isNull() ? -1 : box->findText(text));
        // A font family missing from the list gives index -1; the font box is editable, so its
        // name can still be shown as text.
        if (box->isEditable())
            box->setEditText(text);
    } else if (p == Property::Colour) {
        // Selects the stored colour, inserting it if the picker lacks it. It thereby becomes the
        // item a cancelled colour dialog returns to.
        static_cast<ColorComboBox*>(editor)->addColor(colorQt(index.data(Qt::DisplayRole).toInt()));
    }
}

void SettingsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const Property p = propertyOf(index);
    if (isCheck(p)) {
        model->setData(index, static_cast<QCheckBox*>(editor)->isChecked(), Qt::EditRole);
    } else if (p == Property::Width || p == Property::Size) {
        auto* spin = static_cast<QSpinBox*>(editor);
        if (spin->value() != spin->property(kShown).toInt())
            model->setData(index, spin->value(), Qt::EditRole);
    } else if (p == Property::Family || p == Property::Style) {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    } else if (p == Property::Colour) {
        const QColor previous = colorQt(index.data(Qt::DisplayRole).toInt());
        const QColor chosen = static_cast<ColorComboBox*>(editor)->color();
        // A cancelled colour dialog still ends in a commit, with the old colour current; the
        // comparison keeps that from writing to the model.
        if (chosen != previous)
            model->setData(index, colorStored(chosen), Qt::EditRole);
    }
}

void SettingsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    // The same rectangle paint() uses, so the check box does not shift when its editor opens.
    editor->setGeometry(isCheck(propertyOf(index)) ? centredCheck(option.rect) : option.rect);
}

void SettingsDelegate::drawStyleSheet(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // Must follow initStyleOption(), which fills in the cell's text; otherwise that text would
    // show under the control painted on top.
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}

void SettingsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Property p = propertyOf(index);
    const QVariant value = index.data(Qt::DisplayRole);
    QStyle* style = QApplication::style();
    if (isCheck(p)) {
        drawStyleSheet(painter, option, index);
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (value.toBool() ? QStyle::State_On : QStyle::State_Off);
        box.rect = centredCheck(option.rect);
        style->drawControl(QStyle::CE_CheckBox, &box, painter, nullptr);
    } else if (p == Property::Width || p == Property::Size) {
        // The frame first, so that the number stays readable over it.
        drawStyleSheet(painter, option, index);
        QStyleOptionSpinBox spin;
        spin.rect = option.rect.adjusted(1, 1, -2, -2);
        spin.state = QStyle::State_Enabled;
        spin.frame = true;
        spin.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        style->drawComplexControl(QStyle::CC_SpinBox, &spin, painter, nullptr);
        // The field left of the buttons, in the cell's own coordinates.
        QRect text = style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField, nullptr);
        // A field given relative to the control's own origin has its centre outside the control,
        // such as (35, 8) for a spin box at (200, 40), and is shifted by the top left corner.
        if (!spin.rect.contains(text.center()))
            text.translate(spin.rect.topLeft());
        // The view goes on using this painter for other cells, so the pen has to be put back.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, value.toString());
        painter->restore();
    } else if (p == Property::Family || p == Property::Style) {
        drawStyleSheet(painter, option, index);
        drawClosedCombo(painter, option, value.toString());
    } else if (p == Property::Colour) {
        drawStyleSheet(painter, option, index);
        const QColor colour = colorQt(value.toInt());
        // name() only looks the colour up, so painting an unlisted one shows its code without
        // adding it to the shared list.
        drawClosedCombo(painter, option, ColorComboBox::name(colour), QIcon(colourBar(colour)), QSize(50, 6));
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
}

QString SettingsDelegate::revertColor(QString text) const
{
    return ColorForm::revertColor(std::move(text));
}

int SettingsDelegate::revertRGB(int value) const
{
    return ColorForm::revertRGB(value);
}

QColor SettingsDelegate::colorQt(int stored) const
{
    return ColorForm::colorQt(stored);
}

unsigned SettingsDelegate::colorStored(QColor color) const
{
    return static_cast<unsigned>(ColorForm::colorStored(color));
}

void SettingsDelegate::setTypesData(CMDArray*) {}

// When not called through a signal, sender() is null and nothing is committed.
void SettingsDelegate::commitEditorData()
{
    if (auto* editor = qobject_cast<QWidget*>(sender()))
        emit commitData(editor);
}

void SettingsDelegate::commitAndCloseEditor()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    // The order matters: the commit comes first so that listeners of dataChanged() find the new
    // value in the model, and closing comes last because the view then disposes of the editor.
    emit commitData(editor);
    emit dataChanged();
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
