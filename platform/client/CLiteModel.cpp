/*
 * Splits a reply of packed arrays laid end to end into a field description and one array per
 * table, then finds a key's record in each table. LoadFromBuff matches the arrays to the table
 * names by position and builds everything in locals, replacing the held data only once the whole
 * reply has proved valid. The model owns the arrays, so pointers handed out by GetRecordsByKey and
 * TableArray end with the next successful load, Clear() or the destructor.
 */
#include "CLiteModel.h"

#include <QTextCodec>

#include <cstring>

namespace {

// Bytes a packed array at p claims (magic, version, then its total length),
// 0 when fewer than a header's bytes remain.
quint32 partLength(const char* p, int left)
{
    if (left < 12)
        return 0;
    // Copied rather than read through a cast, because a part may start at an unaligned address.
    quint32 n = 0;
    std::memcpy(&n, p + 8, 4);
    return n;
}

// A missing field, a failed read, a null and a non-text value all give an empty string. Without a
// codec the bytes are taken as Latin-1.
QString textOf(MDArray* arr, MDRData* rec, const char* name, QTextCodec* codec)
{
    MDRVar v{};
    const MDRField* f = MDAFldByName(arr, name);
    if (!f || MDRGetVal(f, rec, &v) != 0 || v.isNull || (v.type != MDR_TEXT && v.type != MDR_MEMO))
        return QString();
    return codec ? codec->toUnicode(v.v.t.ptr, v.v.t.len) : QString::fromLatin1(v.v.t.ptr, v.v.t.len);
}

// The caller owns the returned array; on failure the array is destroyed here and null returned.
MDArray* unpack(const char* p, int len)
{
    MDArray* arr = nullptr;
    if (MDACreate(&arr, 0) != 0)
        return nullptr;
    if (MDXArrayUnPackN(arr, p, len, 1) != 0) {
        MDADestroy(arr);
        return nullptr;
    }
    return arr;
}

} // namespace

CLiteModel::CLiteModel(QTextCodec* codec) : m_codec(codec) {}

CLiteModel::~CLiteModel() { Clear(); }

void CLiteModel::Clear()
{
    freeParts(m_parts);
    m_fields.clear();
}

void CLiteModel::freeParts(QVector<Part>& parts)
{
    for (Part& p : parts)
        MDADestroy(p.array);
    parts.clear();
}

bool CLiteModel::readDescription(MDArray* desc, QTextCodec* codec, QVector<Field>& out, QStringList& tables)
{
    // Checked up front because textOf would turn a missing field into empty text.
    for (const char* name : {"table", "field", "caption", "type", "link", "display", "items"})
        if (!MDAFldByName(desc, name))
            return false;
    const int n = MDARecTotal(desc);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = MDARecAt(desc, i);
        Field f;
        f.table = textOf(desc, rec, "table", codec);
        f.field = textOf(desc, rec, "field", codec);
        f.caption = textOf(desc, rec, "caption", codec);
        f.typeName = textOf(desc, rec, "type", codec);
        f.link = textOf(desc, rec, "link", codec);
        f.display = textOf(desc, rec, "display", codec);
        const QString items = textOf(desc, rec, "items", codec);
        // Splitting an empty string would yield one empty item instead of none.
        f.items = items.isEmpty() ? QStringList() : items.split(QLatin1Char('\n'));
        if (f.table.isEmpty() || f.field.isEmpty())
            return false;
        if (tables.isEmpty() || tables.last() != f.table) {
            if (tables.contains(f.table))
                return false; // a table's fields stand together
            tables.append(f.table);
        }
        out.append(f);
    }
    return true;
}

bool CLiteModel::LoadFromBuff(const char* buf, int len)
{
    if (!buf || len <= 0)
        return false;
    QVector<const char*> starts;
    QVector<int> lengths;
    for (int at = 0; at < len;) {
        const quint32 n = partLength(buf + at, len - at);
        // The lower bound also makes the loop advance. With 100 bytes, parts of 40 and 60 pass; 40
        // and 50 leave 10, too few for a header.
        if (n < 12 || n > quint32(len - at))
            return false;
        starts.append(buf + at);
        lengths.append(int(n));
        at += int(n);
    }
    MDArray* desc = unpack(starts.value(0), lengths.value(0));
    QVector<Field> fields;
    QStringList tables;
    const bool described = desc && readDescription(desc, m_codec, fields, tables);
    MDADestroy(desc);
    // Two described tables need exactly three parts.
    if (!described || tables.size() != starts.size() - 1)
        return false;
    QVector<Part> parts;
    for (int i = 0; i < tables.size(); ++i) {
        MDArray* arr = unpack(starts[i + 1], lengths[i + 1]);
        if (!arr) {
            freeParts(parts);
            return false;
        }
        parts.append(Part{tables[i], arr});
    }
    // Nothing can be refused from here on, so the old arrays may go; m_parts takes over the new
    // ones.
    Clear();
    m_fields = fields;
    m_parts = parts;
    return true;
}

int CLiteModel::GetRecordsByKey(const QByteArray& key, TModelRecord* out, int capacity) const
{
    // The key comes as UTF-8 and is converted to the codec's encoding, in which the records are
    // compared.
    const QByteArray bytes = m_codec ? m_codec->fromUnicode(QString::fromUtf8(key)) : key;
    const MDRVar v = MDRTextVar(bytes.constData(), bytes.size());
    int found = 0;
    for (const Part& p : m_parts) {
        MDRData* rec = MDAKeyCount(p.array) > 0 ? MDARecSeekV(p.array, 0, &v, nullptr) : nullptr;
        // Latin-1 maps every byte both ways without loss, so this compares raw bytes.
        if (!rec || textOf(p.array, rec, "KeyLink", nullptr).toLatin1() != bytes)
            continue;
        if (out && found < capacity)
            out[found] = TModelRecord{p.table, p.array, rec};
        // Counting goes on past capacity: three matches with room for two write two and return 3.
        ++found;
    }
    return found;
}

QStringList CLiteModel::Tables() const
{
    QStringList out;
    for (const Part& p : m_parts)
        out.append(p.table);
    return out;
}

MDArray* CLiteModel::TableArray(const QString& table) const
{
    for (const Part& p : m_parts)
        if (p.table.compare(table, Qt::CaseInsensitive) == 0)
            return p.array;
    return nullptr;
}
