/*
 * Checks "locId" values before a change and sends record changes to the server as update blocks.
 * One check asks the server whether another record holds the value, the other compares the records
 * of one array with each other. The two senders fill an array with flagged records and pass it to
 * the session in a single SqlUpdate, whose code they return.
 */
#include "RecordBlock.h"

#include <QSet>
#include <QTextCodec>

#include "ZunCliSes.h"
#include "ZunToolObject.h"

namespace RecordBlock {

namespace {

bool locIdOf(CMDArray* records, MDRData* rec, int32_t& out)
{
    MDRVar v{};
    records->GetVal(rec, "locId", v);
    // A missing or null value returns false and leaves out unchanged, so callers must test the
    // result before using it.
    if (v.type == MDR_NONE || v.isNull)
        return false;
    out = v.v.i;
    return true;
}

QString keyText(QTextCodec* codec, CMDArray* records, MDRData* rec)
{
    MDRVar v{};
    // Field 0 is taken as the record's key; a null or non-text value gives an empty string.
    MDRGetVal(MDAFldByNum(records->array, 0), rec, &v);
    return v.type == MDR_TEXT && !v.isNull ? codec->toUnicode(v.v.t.ptr, v.v.t.len) : QString();
}

} // namespace

Unique checkLocId(CZunCliMod* module, QTextCodec* codec, const QString& table, CMDArray* records, int index,
                  bool newRecord)
{
    MDRData* rec = records && records->array ? MDARec(records->array, 0, index) : nullptr;
    // A missing record is answered before the table name is looked at, so this result can come
    // back for other tables too.
    if (!rec)
        return Unique::Null;
    if (table != QLatin1String("Measurement"))
        return Unique::Ok;
    const QString key = keyText(codec, records, rec);
    int32_t locId = 0;
    if (!locIdOf(records, rec, locId))
        return Unique::Null;
    CToolRecByKey tool(module);
    tool.table = "Measurement";
    tool.keyNumber = 1;
    MDRVar v{};
    v.type = MDR_INT32;
    v.v.i = locId;
    tool.keyValues = {v};
    tool.Perform(false);
    CMDArray found;
    found = tool.result.array;
    // The tool's pointer is cleared before the early return below, so from here on the array is
    // reached only through found.
    tool.result.array = nullptr;
    if (tool.State() != EZunToolState::success || !found.array)
        return Unique::LookupFailed;
    // A result without a key counts as no match.
    const int count = MDAKeyCount(found.array) > 0 ? MDARecCount(found.array, 0) : 0;
    if (newRecord)
        return count == 0 ? Unique::Ok : Unique::Duplicate;
    if (count > 1)
        return Unique::Duplicate;
    MDRData* first = count == 1 ? MDARec(found.array, 0, 0) : nullptr;
    // An existing record may find itself: if record "A" holds 7, one hit with key "A" is Ok and
    // one with key "B" is a Duplicate. No hit is Ok too.
    return !first || keyText(codec, &found, first) == key ? Unique::Ok : Unique::Duplicate;
}

bool locIdTwice(const QString& table, CMDArray* records)
{
    if (table != QLatin1String("Measurement") || !records->array || MDAKeyCount(records->array) == 0)
        return false;
    QSet<int32_t> seen;
    const int n = MDARecCount(records->array, 0);
    for (int i = 0; i < n; ++i) {
        int32_t locId = 0;
        // Records without a value are skipped, so two empty ones are no duplicate. The values 5,
        // null, 7, 5 return true at the fourth record.
        if (!locIdOf(records, MDARec(records->array, 0, i), locId))
            continue;
        if (seen.contains(locId))
            return true;
        seen.insert(locId);
    }
    return false;
}

int sendRecords(CZunCliSes* session, QTextCodec* codec, const QString& table, MDArray* records, uint32_t flag)
{
    CMDArray t;
    MDACopy(t.array, records, 0);
    const int fields = MDAFldCount(t.array);
    // An array without a key cannot be walked in key order, so its records are then taken by
    // position.
    const int n = MDAKeyCount(records) > 0 ? MDARecCount(records, 0) : MDARecTotal(records);
    for (int i = 0; i < n; ++i) {
        MDRData* src = MDAKeyCount(records) > 0 ? MDARec(records, 0, i) : MDARecAt(records, i);
        MDRData* rec = MDARecNew(t.array);
        if (!src || !rec)
            continue;
        MDRSetFlags(rec, flag);
        for (int f = 0; f < fields; ++f) {
            MDRVar v{};
            // A field that cannot be read is not set in the change record.
            if (MDRGetVal(MDAFldByNum(records, f), src, &v) == 0)
                t.SetValF(rec, f, v);
        }
        t.RecPost(rec);
    }
    if (MDARecTotal(t.array) == 0)
        return 0;
    return session->SqlUpdate(codec->fromUnicode(table).constData(), t.array, true, nullptr);
}

int sendDeletes(CZunCliSes* session, QTextCodec* codec, const QString& table, CMDArray* structure,
                const QStringList& keys)
{
    if (!structure || MDAFldCount(structure->array) == 0)
        return 0;
    // The caller's array serves as the change block: the records it held are dropped and the
    // delete records stay in it after the call.
    MDAClearRec(structure->array);
    const bool hasKey = MDAFldByName(structure->array, "KeyLink");
    // Keeps the key bytes alive until SqlUpdate has run, since the values set below point into
    // them.
    QList<QByteArray> texts;
    for (const QString& key : keys) {
        MDRData* rec = MDARecNew(structure->array);
        if (!rec)
            continue;
        MDRSetFlags(rec, MDR_FLAG_DELETE);
        if (hasKey) {
            texts.append(key.toLocal8Bit());
            structure->SetValF(rec, "KeyLink", MDRTextVar(texts.last().constData(), texts.last().size()));
        }
        if (MDRArray(rec) == structure->array)
            structure->RecPost(rec);
    }
    return session->SqlUpdate(codec->fromUnicode(table).constData(), structure->array, true, nullptr);
}

} // namespace RecordBlock
