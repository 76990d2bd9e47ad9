// The one rule for the names that become part of SQL, a path or a file name:
// the table editor and the server both follow it, so that what one accepts
// the other does too.
#pragma once

#include <QRegularExpression>
#include <QString>

namespace NameRule {

// [A-Za-z_][A-Za-z0-9_]*, at most 63 bytes, over the whole text: a line
// break after the name makes it no identifier.
inline bool isIdentifier(const QString& name)
{
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,62}")));
    return rule.match(name).hasMatch();
}

// The display-settings file of a table, "<table>Cfg.xml"; empty when the
// table's name is no identifier.
inline QString settingsFile(const QString& table)
{
    return isIdentifier(table) ? table + QStringLiteral("Cfg.xml") : QString();
}

// The table whose display-settings file this is; empty when it is none.
inline QString settingsTable(const QString& file)
{
    const QString suffix = QStringLiteral("Cfg.xml");
    const QString table = file.endsWith(suffix) ? file.left(file.size() - suffix.size()) : QString();
    return isIdentifier(table) ? table : QString();
}

} // namespace NameRule
