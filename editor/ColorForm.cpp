/*
 * Swaps red and blue by way of the "#rrggbb" text, with revertColor doing the work for the integer
 * forms too.
 */
#include "ColorForm.h"

namespace ColorForm {

QString revertColor(QString text)
{
    text.remove('#');
    const QString first = text.left(2);
    const QString last = text.right(2);
    text.remove(0, 2);
    text.remove(2, 2);
    return "#" + last + text + first;
}

int revertRGB(int value)
{
    // Byte 3 gives way to full opacity; 0x0000FF becomes "#0000ff" and returns as 0xFF0000.
    const QColor color(QRgb(0xFF000000u | (static_cast<unsigned>(value) & 0x00FFFFFFu)));
    const QString swapped = QColor(revertColor(color.name())).name().remove('#');
    return static_cast<int>(swapped.toUInt(nullptr, 16));
}

QColor colorQt(int stored)
{
    return QColor(QRgb(0xFF000000u | static_cast<unsigned>(revertRGB(stored))));
}

int colorStored(const QColor& color)
{
    return static_cast<int>(revertColor(color.name()).remove('#').toUInt(nullptr, 16));
}

} // namespace ColorForm
