// Stored colours are 32-bit integers laid out 0x00BBGGRR (red in the low
// byte); their text form is "#rrggbb". These convert between the forms.
#pragma once

#include <QColor>
#include <QString>

namespace ColorForm {

// Swaps the first and last two-digit pairs of a colour text ("#12ab34" -> "#34ab12").
QString revertColor(QString text);
// Swaps bytes 0 and 2 of a 24-bit colour; byte 3 is dropped.
int revertRGB(int value);
// The opaque colour of a stored colour integer.
QColor colorQt(int stored);
// The stored colour integer of a colour.
int colorStored(const QColor& color);

} // namespace ColorForm
