/*
 * Turns a table's key into the column records of the table and its ancestors. The walk climbs from
 * the chosen table through "parent", fetches a structure for each table and prepends to three
 * parallel lists. The column pass then reads those lists from the root down and looks up caption,
 * type, size and link target of each field in the schema caches. Index i must mean the same table
 * in all three lists.
 */
#include "TableChainLoader.h"

#include <QSet>
#include <QTextCodec>

#include "EditorRequests.h"
#include "EnumRule.h"
#include "SchemaLookup.h"

QString enumValuesOf(const QString& param)
{
    return EnumRule::items(param).join(';');
}

TableChainLoader::TableChainLoader(const SchemaLookup& schema, CZunCliSes* session)
    : m_schema(schema), m_session(session)
{
}

bool TableChainLoader::walk(const QString& key, QStringList& tables, QStringList& keys, QList<CMDArray*>& arrays)
{
    CMDArray& cache = m_schema.tables();
    MDRData* rec = m_schema.table(key);
    if (!rec) {
        m_error = QStringLiteral("Таблица %1 не найдена").arg(key);
        return false;
    }
    QSet<QString> seen;
    while (rec) {
        const QString recKey = m_schema.text(cache, rec, "KeyLink");
        const QString name = m_schema.text(cache, rec, "nameLat");
        // Without this check a loop of parents would never end: with A under B and B under A, the
        // walk stops when A comes up again.
        if (seen.contains(recKey)) {
            m_error = QStringLiteral("Цепочка родительских таблиц таблицы %1 замкнута: таблица %2 встречается дважды")
                          .arg(tables.isEmpty() ? name : tables.last(), name);
            return false;
        }
        seen.insert(recKey);
        // The array enters the list before the request, so the caller can free it even when the
        // fetch fails.
        auto* structure = new CMDArray;
        arrays.prepend(structure);
        tables.prepend(name);
        keys.prepend(recKey);
        if (!EditorRequests::packetArray(m_session, "TableStructure", name.toUtf8(), *structure,
                                         EditorRequests::Expect::Fields)) {
            m_error = QStringLiteral("Не удалось получить структуру таблицы %1").arg(name);
            return false;
        }
        // A null parent marks the root and ends the walk with success.
        rec = m_schema.isNull(cache, rec, "parent") ? nullptr : m_schema.table(m_schema.text(cache, rec, "parent"));
    }
    return true;
}

QList<flData> TableChainLoader::columnRecords(const QStringList& tables, const QStringList& keys,
                                              const QList<CMDArray*>& arrays) const
{
    QList<flData> list;
    int counter = -1;
    // Bounded by the shortest list, so uneven lists are never indexed past an end.
    for (int i = 0; i < tables.size() && i < arrays.size() && i < keys.size(); ++i) {
        MDArray* structure = arrays[i]->array;
        const int count = MDAFldCount(structure);
        for (int j = 0; j < count; ++j) {
            const QString fieldName = QString::fromUtf8(MDRFldName(MDRFldByNum(structure, j)));
            flData rec = fieldRecord(keys[i], tables[i], fieldName);
            if (rec.typeName.compare("BLOB", Qt::CaseInsensitive) == 0)
                continue;
            // With KeyLink, a, b in the root and KeyLink, c in its child, the ordinals are 0, 1,
            // 2, -1, 3. A BLOB is skipped before counting and leaves no gap.
            const bool innerKey = i > 0 && fieldName.compare("KeyLink", Qt::CaseInsensitive) == 0;
            rec.ordinal = innerKey ? -1 : ++counter;
            list.append(rec);
        }
    }
    return list;
}

flData TableChainLoader::fieldRecord(const QString& tableKey, const QString& tableName, const QString& fieldName) const
{
    CMDArray& fields = m_schema.fields();
    flData rec;
    rec.fieldName = fieldName;
    rec.tableName = tableName;
    rec.tableField = QStringLiteral("%1.%2").arg(tableName, fieldName);
    MDRData* def = m_schema.field(tableKey, fieldName);
    if (!def) {
        // A structure field the schema does not describe: shown under its own
        // name, without a type.
        rec.caption = fieldName;
        return rec;
    }
    rec.caption = m_schema.text(fields, def, "nameLoc");
    MDRVar size{};
    fields.GetVal(def, "size_", size);
    // A size that is null or not a 32-bit integer counts as 0.
    rec.size = (size.type == MDR_INT32 && !size.isNull) ? size.v.i : 0;
    rec.typeName = m_schema.fieldType(m_schema.text(fields, def, "FieldsTypeKey"));
    rec.enumValues = enumValuesOf(m_schema.text(fields, def, "param"));
    if (rec.typeName.compare("GUID_REF", Qt::CaseInsensitive) == 0)
        applyLink(rec, m_schema.text(fields, def, "TablesRefKey"));
    return rec;
}

void TableChainLoader::applyLink(flData& rec, const QString& refKey) const
{
    CMDArray& tables = m_schema.tables();
    // Stored before the seek, so a link whose target is not found still carries its key.
    rec.linkTableKey = refKey;
    MDRData* target = m_schema.table(refKey);
    if (!target)
        return;
    rec.linkTableName = m_schema.text(tables, target, "nameLat");
    const QString wanted = m_schema.displayFields(refKey);
    // A target with a parent is replaced by that direct parent, one level up and no further. The
    // wanted display fields were read above, from the table the link really names.
    if (!m_schema.isNull(tables, target, "parent")) {
        rec.linkTableKey = m_schema.text(tables, target, "parent");
        MDRData* parent = m_schema.table(rec.linkTableKey);
        if (!parent)
            return;
        rec.linkTableName = m_schema.text(tables, parent, "nameLat");
    }
    for (const QString& part : wanted.split(',')) {
        const QString type = m_schema.linkFieldType(rec.linkTableKey, part);
        if (type.isEmpty())
            continue;
        // Each accepted field overwrites the type, so the last one decides. If "a,b,c" is wanted
        // and b has no type, linkFields ends as "a,c" with the type of c.
        rec.linkFieldType = type;
        rec.linkFields += part + ',';
    }
    if (!rec.linkFields.isEmpty())
        rec.linkFields.chop(1);
}
