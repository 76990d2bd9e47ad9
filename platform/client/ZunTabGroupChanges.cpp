/*
 * Keeps edited cell values apart from the records until they are saved, hashed by record address
 * and then by field number. setValue notes an edit, value lets a reader prefer it to the stored
 * value, and collect builds a new array per table out of the source records and the edits. Since
 * collect reads through the addresses, the edits of a record that is gone must be dropped before
 * the next collect. The arrays built live until the next collect, clear or destruction.
 */
#include "ZunTabGroupChanges.h"

#include <algorithm>
#include <cstring>

#include "ZunTabGroupValue.h"

ZunTabGroupChanges::~ZunTabGroupChanges() { freeArrays(); }

const QVariant* ZunTabGroupChanges::value(const MDRData* rec, int field) const
{
    const auto it = m_edits.constFind(rec);
    if (it == m_edits.constEnd())
        return nullptr;
    const auto f = it->values.constFind(field);
    return f == it->values.constEnd() ? nullptr : &f.value();
}

void ZunTabGroupChanges::setValue(const MDRData* rec, const QString& key, int field, const QVariant& v)
{
    // The key and the place in the order are fixed by a record's first edit; later edits only add
    // or replace field values.
    auto it = m_edits.find(rec);
    if (it == m_edits.end()) {
        it = m_edits.insert(rec, RecordEdits());
        it->key = key;
        it->order = m_nextOrder++;
    }
    it->values.insert(field, v);
}

void ZunTabGroupChanges::dropRecord(const MDRData* rec) { m_edits.remove(rec); }

QList<const MDRData*> ZunTabGroupChanges::records() const { return m_edits.keys(); }

void ZunTabGroupChanges::clear()
{
    m_edits.clear();
    freeArrays();
}

void ZunTabGroupChanges::freeArrays()
{
    for (MDArray* a : m_arrays)
        MDADestroy(a);
    m_arrays.clear();
}

static MDRFieldDef defOf(const MDRField* f)
{
    MDRFieldDef def;
    std::memset(&def, 0, sizeof def);
    // The last byte is left out of the copy, so the zero written there by memset ends the name.
    std::strncpy(def.name, MDRFldName(f), sizeof def.name - 1);
    def.size = MDRFldSize(f);
    def.type = MDRFldType(f);
    return def;
}

MDArray* ZunTabGroupChanges::newTableArray(const MDArray* source, int keyField, const Table& table) const
{
    MDArray* out = nullptr;
    if (MDACreate(&out, 0) != 0 || !out)
        return nullptr;
    const MDRField* key = MDAFldByNum(source, keyField);
    std::vector<MDRFieldDef> defs;
    defs.push_back(defOf(key));
    for (int f : table.fields)
        defs.push_back(defOf(MDAFldByNum(source, f)));
    MDAFldAdd(out, int(defs.size()), defs.data());
    MDKeyDesc desc;
    std::memset(&desc, 0, sizeof desc);
    std::strncpy(desc.fields, defs.front().name, sizeof desc.fields);
    desc.option = 0;
    MDAKeyAdd(out, 1, &desc);
    return out;
}

void ZunTabGroupChanges::addRecord(MDArray* out, const MDArray* source, const Table& table, const MDRData* rec,
                                   const RecordEdits& edits) const
{
    MDRData* r = MDARecNew(out);
    if (!r)
        return;
    const MDRField* key = MDAFldByNum(out, 0);
    ZunGridValue::write(key, r, MDRFldType(key), QVariant(edits.key));
    MDRSetUser(key, r, 1);
    for (int j = 0; j < table.fields.size(); ++j) {
        // Field 0 is the key, so the table's field j sits at j + 1, as newTableArray laid them
        // out.
        const MDRField* dst = MDAFldByNum(out, j + 1);
        const auto edited = edits.values.constFind(table.fields[j]);
        if (edited != edits.values.constEnd()) {
            ZunGridValue::write(dst, r, MDRFldType(dst), edited.value());
            MDRSetUser(dst, r, 1);
            continue;
        }
        // An unedited field carries its present value along without the set mark; a null one is
        // left as the new record has it.
        MDRVar v{};
        if (MDRGetVal(MDAFldByNum(source, table.fields[j]), rec, &v) == 0 && !v.isNull && v.type != MDR_NONE)
            MDRSetVal(dst, r, &v);
    }
    MDARecPost(r, nullptr);
}

void ZunTabGroupChanges::collect(const MDArray* source, int keyField, const QVector<Table>& tables,
                                 QStringList& names, QList<MDArray*>& arrays)
{
    // The arrays of the previous call end here, so their pointers must be out of use by now.
    freeArrays();
    names.clear();
    arrays.clear();
    if (m_edits.isEmpty() || !source || !MDAFldByNum(source, keyField))
        return;
    QVector<const MDRData*> recs;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it)
        recs.append(it.key());
    // The hash yields records in no fixed order; the number given at the first edit restores the
    // sequence.
    std::sort(recs.begin(), recs.end(),
              [this](const MDRData* a, const MDRData* b) {
                  return m_edits.constFind(a)->order < m_edits.constFind(b)->order;
              });
    for (const Table& table : tables) {
        MDArray* out = newTableArray(source, keyField, table);
        if (!out)
            continue;
        m_arrays.push_back(out);
        for (const MDRData* rec : recs)
            addRecord(out, source, table, rec, *m_edits.constFind(rec));
        names.append(table.name);
        arrays.append(out);
    }
}
