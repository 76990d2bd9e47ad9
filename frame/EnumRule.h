// The one rule by which a field's param names an enumeration. The table
// editor and the server both follow it, so that they give a field the same
// columns: a raw value and, for a list, its text.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace EnumRule {

// The values of "ENUM=a,b,c" enclosed in double quotes, up to the next double
// quote (a param may hold further quoted entries); none when there is no such
// entry or its list is empty.
inline QStringList items(const QString& param)
{
    static const QRegularExpression rule(QStringLiteral("\"ENUM=([^\"]*)\""));
    const QRegularExpressionMatch m = rule.match(param);
    if (!m.hasMatch() || m.capturedLength(1) == 0)
        return {};
    return m.captured(1).split(QLatin1Char(','));
}

} // namespace EnumRule
