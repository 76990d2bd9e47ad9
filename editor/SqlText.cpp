#include "SqlText.h"

#include <QSet>
#include <QStringList>

namespace {

// The display fields of a link, selected under the link column's name.
QString displayList(const QString& source, const flData& c, bool aliased)
{
    const QStringList fields = c.linkFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (fields.isEmpty())
        return QString();
    QString out = QStringLiteral(", ");
    for (int i = 0; i + 1 < fields.size(); ++i)
        out += (aliased ? QStringLiteral("%1.%2+") : QStringLiteral("%1.%2 + ', ' + ")).arg(source, fields[i]);
    return out + QStringLiteral("%1.%2 as %3").arg(source, fields.last(), c.fieldName);
}

} // namespace

QString SqlText::select(const QList<flData>& columns, const QString& table)
{
    QString list, parens, joins;
    // The open table is the one read from: a link to it needs an alias too.
    QSet<QString> joined{table.toLower()};
    int copies = 0;
    const auto addLink = [&](const flData& c) {
        parens += QLatin1Char('(');
        const QString link = c.linkTableName;
        if (!joined.contains(link.toLower())) {
            joins += QStringLiteral(" left join %1 on %2 = %1.KeyLink)").arg(link, c.tableField);
            list += displayList(link, c, false);
            joined.insert(link.toLower());
            return;
        }
        const QString alias = QStringLiteral("t%1").arg(++copies);
        joins += QStringLiteral(" left join %1 %2 on %3 = %2.KeyLink)").arg(link, alias, c.tableField);
        list += displayList(alias, c, true);
    };
    for (const flData& c : columns) {
        // A chain table's own key repeats the root's: it only joins its table.
        // A link without display fields shows its raw key, as the grid does.
        if (c.ordinal >= 0 && !c.linkTableName.isEmpty() && !c.linkFields.isEmpty())
            addLink(c);
        else if (c.ordinal >= 0)
            list += QStringLiteral(", %1 ").arg(c.tableField);
        if (c.tableName.compare(table, Qt::CaseInsensitive) != 0 && !joined.contains(c.tableName.toLower())) {
            parens += QLatin1Char('(');
            joins += QStringLiteral(" inner join %1 on %1.KeyLink = %2.KeyLink)").arg(c.tableName, table);
            joined.insert(c.tableName.toLower());
        }
    }
    if (list.startsWith(QLatin1String(", ")))
        list.remove(0, 2);
    return QStringLiteral("select %1 from %2%4%3 order by 1").arg(list, parens, joins, table);
}
