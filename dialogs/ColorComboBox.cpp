#include "ColorComboBox.h"

#include <QObject>

CZunComboBox::CZunComboBox(QWidget* parent) : QComboBox(parent) {}

CZunComboBox::~CZunComboBox() = default;

ColorComboBox::ColorComboBox(QWidget* parent) : CZunComboBox(parent) {}

ColorComboBox::~ColorComboBox() = default;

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
