/*
 * Offers colours as combo box items, each holding its colour under the decoration role, with a
 * final item that opens a colour dialog. A user's pick arrives through activated(), which runs
 * selectedItem() first and emits dataChanged() after it, so listeners read the settled colour from
 * color(). A colour the picker lacks goes through addColor(), which extends both this picker and
 * the shared colorsList; pickers built later start with it, those already built do not get it. The
 * code relies on the dialog item staying last, at count() - 1.
 */
#include "ColorComboBox.h"

#include <QColorDialog>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>

ColorComboBox::ColorDialog ColorComboBox::colorDialog = &ColorComboBox::defaultColorDialog;

QColor ColorComboBox::defaultColorDialog(const QColor& initial, QWidget* parent, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title);
}

ColorComboBox::ColorComboBox(QWidget* parent) : CZunComboBox(parent)
{
    for (const auto& entry : colorsList) {
        const int i = count();
        insertItem(i, entry.first);
        setItemData(i, entry.second, Qt::DecorationRole);
    }
    addItem(tr("Создать цвет..."));
    // Skips the dialog item, so m_lastColorItem still names the earlier colour when selectedItem()
    // runs. Connected after the items are inserted, when the initial 0 already matches the first
    // colour.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index < count() - 1)
            m_lastColorItem = index;
    });
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &ColorComboBox::selectedItem);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &ColorComboBox::dataChanged);
}

ColorComboBox::~ColorComboBox() = default;

// The table holds untranslated names: the macro only marks them, and tr() looks them up on each
// call, so the result follows the translator installed at that moment.
QList<QPair<QString, QColor>> ColorComboBox::namedColors()
{
    static const struct {
        const char* colour;
        const char* name;
    } named[] = {
        {"#000000", QT_TRANSLATE_NOOP("QObject", "Черный")},
        {"#800000", QT_TRANSLATE_NOOP("QObject", "Малиновый")},
        {"#008000", QT_TRANSLATE_NOOP("QObject", "Зеленый")},
        {"#808000", QT_TRANSLATE_NOOP("QObject", "Оливковый")},
        {"#000080", QT_TRANSLATE_NOOP("QObject", "Темно-синий")},
        {"#800080", QT_TRANSLATE_NOOP("QObject", "Сиреневый")},
        {"#008080", QT_TRANSLATE_NOOP("QObject", "Бирюзовый")},
        {"#808080", QT_TRANSLATE_NOOP("QObject", "Серый")},
        {"#C0C0C0", QT_TRANSLATE_NOOP("QObject", "Серебристый")},
        {"#FF0000", QT_TRANSLATE_NOOP("QObject", "Красный")},
        {"#00FF00", QT_TRANSLATE_NOOP("QObject", "Травяной")},
        {"#FFFF00", QT_TRANSLATE_NOOP("QObject", "Желтый")},
        {"#0000FF", QT_TRANSLATE_NOOP("QObject", "Синий")},
        {"#FF00FF", QT_TRANSLATE_NOOP("QObject", "Розовый")},
        {"#00FFFF", QT_TRANSLATE_NOOP("QObject", "Голубой")},
        {"#FFFFFF", QT_TRANSLATE_NOOP("QObject", "Белый")},
    };
    QList<QPair<QString, QColor>> colours;
    for (const auto& entry : named)
        colours.append(qMakePair(QObject::tr(entry.name), QColor(QLatin1String(entry.colour))));
    return colours;
}

QColor ColorComboBox::color() const
{
    const QVariant value = currentIndex() < 0 ? QVariant() : itemData(currentIndex(), Qt::DecorationRole);
    return value.canConvert<QColor>() && value.value<QColor>().isValid() ? value.value<QColor>() : QColor(Qt::black);
}

QString ColorComboBox::colorName() const
{
    return currentText();
}

QString ColorComboBox::name(const QColor& c)
{
    for (const auto& entry : colorsList)
        if (entry.second == c)
            return entry.first;
    return c.name().toUpper();
}

bool ColorComboBox::addColor(QColor c)
{
    for (int i = 0; i < count(); ++i) {
        if (itemData(i, Qt::DecorationRole).value<QColor>() == c) {
            setCurrentIndex(i);
            return false;
        }
    }
    const QString n = name(c);
    colorsList.append(qMakePair(n, c));
    // Inserting at the dialog item's position pushes that item down and keeps it last: with 17
    // items the new colour gets index 16 and the dialog item 17.
    const int at = count() - 1;
    insertItem(at, n);
    setItemData(at, c, Qt::DecorationRole);
    setCurrentIndex(at);
    return true;
}

bool ColorComboBox::addColor(int rgb)
{
    // Drops the top byte and sets full alpha: 0x0000FF becomes opaque blue, and -1 becomes white.
    return addColor(QColor(QRgb(0xFF000000u | (static_cast<unsigned>(rgb) & 0x00FFFFFFu))));
}

// Acts only on the dialog item. The setCurrentIndex() calls here do not emit activated(), so the
// slot does not start itself again.
void ColorComboBox::selectedItem(int index)
{
    if (index != count() - 1)
        return;
    const int previous = m_lastColorItem;
    const QColor chosen = colorDialog(QColor(Qt::white), this, tr("Цвет"));
    if (!chosen.isValid()) {
        // Cancelled: the colour that was set stays.
        setCurrentIndex(previous < count() - 1 ? previous : 0);
        return;
    }
    for (int i = 0; i < count() - 1; ++i) {
        const QVariant value = itemData(i, Qt::DecorationRole);
        if (!value.isValid())
            break;
        if (value.value<QColor>() == chosen) {
            setCurrentIndex(i);
            return;
        }
    }
    addColor(chosen);
}

// Lets the style draw the box but replaces the item's icon with a 50 by 6 bar of color(), black
// while the dialog item is current.
void ColorComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QPixmap bar(50, 6);
    bar.fill(color());
    option.currentIcon = QIcon(bar);
    option.iconSize = QSize(50, 6);
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}
