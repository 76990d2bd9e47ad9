/*
 * Searches the records from the front, so among duplicates the lowest index wins. firstOfTable and
 * fieldFrom compare names exactly, while the other name searches ignore case. An index holds only
 * as long as the list keeps its order.
 */
#include "ColumnLookup.h"

#include "CMDArray.h"

namespace ColumnLookup {

int byCaption(const QList<flData>& list, const QString& caption)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].caption.compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int byColumn(const QList<flData>& list, int position)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].gridColumn != -1 && list[i].colOrder == position)
            return i;
    return -1;
}

int firstOfTable(const QList<flData>& list, const QString& table)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].tableName == table)
            return i;
    return -1;
}

// Records of other tables met on the way are passed over and do not end the search.
int fieldFrom(const QList<flData>& list, int start, const QString& field)
{
    if (start < 0 || start >= list.size())
        return -1;
    const QString& table = list[start].tableName;
    for (int i = start; i < list.size(); ++i)
        if (list[i].tableName == table && list[i].fieldName == field)
            return i;
    return -1;
}

int byTableAndField(const QList<flData>& list, const QString& table, const QString& field)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].tableName.compare(table, Qt::CaseInsensitive) == 0
            && list[i].fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int byTableAndIndex(const QList<flData>& list, const QStringList& chainTables,
                    const QList<CMDArray*>& chainArrays, const QString& table, int n)
{
    // The two chain lists run in parallel: the array at t describes the table at t.
    const int t = chainTables.indexOf(table);
    if (t < 0 || t >= chainArrays.size() || !chainArrays[t])
        return -1;
    // The number is cut to 8 bits, so n has to lie in 0 to 255; 256 would ask for field 0.
    const MDRField* f = MDRFldByNum(chainArrays[t]->array, static_cast<uint8_t>(n));
    if (!f)
        return -1;
    const QString name = QString::fromLocal8Bit(MDRFldName(f));
    for (int i = 0; i < list.size(); ++i)
        if (list[i].fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Enumerations, and references without linkFields, go by the plain field name.
QString gridColumnName(const flData& rec)
{
    const bool link = rec.typeName.compare("GUID_REF", Qt::CaseInsensitive) == 0 && !rec.linkFields.isEmpty();
    const bool memo = rec.typeName.compare("MEMO", Qt::CaseInsensitive) == 0;
    return (link || memo) ? QStringLiteral("_%1").arg(rec.fieldName) : rec.fieldName;
}

} // namespace ColumnLookup
