/*
 * Answers schema questions by linear scans over cached records, comparing values as text read
 * through ZunGridValue. Both lookups start from a table's nameLat and follow key fields from
 * record to record: chainOf climbs the parent links, while isDateTime goes from the table to its
 * field and on to the field's type. Nothing is kept between calls, so each one sees the arrays as
 * they are at that moment.
 */
#include "ZunTabGroupSchema.h"

#include <QSet>

#include "ZunTabGroupValue.h"

namespace ZunGridSchema {

namespace {

struct TablesFields {
    const MDRField* key;
    const MDRField* name;
    const MDRField* parent;
};

// The cache is small (one record per table): a walk over it is enough.
MDRData* findBy(MDArray* tables, const MDRField* field, const QString& value)
{
    const int n = MDARecCount(tables, 0);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = MDARec(tables, 0, i);
        // The match is exact, case included, and the first one wins. A null cell reads as empty
        // text, so a search for an empty value would stop at it.
        if (ZunGridValue::read(field, rec).toString() == value)
            return rec;
    }
    return nullptr;
}

} // namespace

bool isDateTime(MDArray* tables, MDArray* fields, MDArray* fieldsType, const QString& table, const QString& field)
{
    if (!tables || !fields || !fieldsType || table.isEmpty())
        return false;
    MDRData* t = findBy(tables, MDAFldByName(tables, "nameLat"), table);
    const QString tableKey = t ? ZunGridValue::read(MDAFldByName(tables, "KeyLink"), t).toString() : QString();
    // Going on with an empty key would match field records whose TablesKey is null.
    if (tableKey.isEmpty())
        return false;
    const MDRField* owner = MDAFldByName(fields, "TablesKey");
    const MDRField* name = MDAFldByName(fields, "nameLat");
    const MDRField* typeKey = MDAFldByName(fields, "FieldsTypeKey");
    if (!owner || !name || !typeKey)
        return false;
    const int n = MDARecCount(fields, 0);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = MDARec(fields, 0, i);
        // Field names ignore case, unlike the table name; the first record with this owner and
        // name settles the answer.
        if (ZunGridValue::read(owner, rec).toString() != tableKey
            || ZunGridValue::read(name, rec).toString().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        MDRData* type = findBy(fieldsType, MDAFldByName(fieldsType, "KeyLink"), ZunGridValue::read(typeKey, rec).toString());
        return type
            && ZunGridValue::read(MDAFldByName(fieldsType, "nameLoc"), type).toString().compare(
                   QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

QStringList chainOf(MDArray* tables, const QString& nameLat)
{
    if (!tables || nameLat.isEmpty())
        return {};
    const TablesFields f{MDAFldByName(tables, "KeyLink"), MDAFldByName(tables, "nameLat"),
                         MDAFldByName(tables, "parent")};
    if (!f.key || !f.name || !f.parent)
        return {};
    QStringList chain;
    QSet<QString> seen;
    MDRData* rec = findBy(tables, f.name, nameLat);
    while (rec) {
        const QString key = ZunGridValue::read(f.key, rec).toString();
        // With A under B and B under A the walk meets A again and stops here, returning B, A
        // instead of looping forever.
        if (seen.contains(key))
            break;
        seen.insert(key);
        chain.prepend(ZunGridValue::read(f.name, rec).toString());
        const QString parent = ZunGridValue::read(f.parent, rec).toString();
        rec = parent.isEmpty() ? nullptr : findBy(tables, f.key, parent);
    }
    return chain;
}

} // namespace ZunGridSchema
