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
        if (ZunGridValue::read(field, rec).toString() == value)
            return rec;
    }
    return nullptr;
}

} // namespace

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
