/*
 * Reads typed fields from the records of a data array and finds records through its keys. Text
 * crosses the boundary through one codec: decoded when read, encoded before a seek. A record from
 * a seek or from at() can go straight into the field readers.
 */
#include "CacheReader.h"

#include <QByteArray>
#include <QTextCodec>

#include "RecordText.h"

QString CacheReader::text(const MDRData* rec, const char* field) const
{
    return recordText(m_arr, rec, field, m_codec);
}

// Goes through integer(), so null and text give false, and so does 0.5, which truncates to 0.
bool CacheReader::boolean(const MDRData* rec, const char* field) const
{
    return integer(rec, field) != 0;
}

int CacheReader::integer(const MDRData* rec, const char* field) const
{
    if (!rec)
        return 0;
    MDRVar v{};
    m_arr.GetVal(rec, field, v);
    if (v.isNull)
        return 0;
    if (v.type == MDR_BOOL || v.type == MDR_INT32)
        return v.v.i;
    if (v.type == MDR_DOUBLE)
        return static_cast<int>(v.v.d);
    return 0;
}

// Tells a missing value from a real zero, which integer() cannot.
bool CacheReader::isNull(const MDRData* rec, const char* field) const
{
    if (!rec)
        return true;
    MDRVar v{};
    m_arr.GetVal(rec, field, v);
    return v.type == MDR_NONE || v.isNull;
}

MDRData* CacheReader::seek(int key, const QString& value, int* pos) const
{
    const QByteArray bytes = m_codec->fromUnicode(value);
    // The second value has type 0: it ends the prefix, and it is there for
    // a key of two fields, whose seek reads two values.
    const MDRVar values[2] = {MDRTextVar(bytes.constData(), bytes.size()), MDRVar{}};
    int found = -1;
    MDRData* rec = MDARecSeekV(m_arr.array, key, values, &found);
    // A miss reports -1, whatever the seek left in found.
    if (pos)
        *pos = rec ? found : -1;
    return rec;
}

MDRData* CacheReader::seek(int key, const QString& a, const QString& b) const
{
    const QByteArray first = m_codec->fromUnicode(a);
    const QByteArray second = m_codec->fromUnicode(b);
    const MDRVar values[2] = {MDRTextVar(first.constData(), first.size()),
                              MDRTextVar(second.constData(), second.size())};
    return MDARecSeekV(m_arr.array, key, values, nullptr);
}

int CacheReader::count(int key) const
{
    // Keys count from 0: with two keys, key 2 gives 0 records.
    if (MDAKeyCount(m_arr.array) <= key)
        return 0;
    return MDARecCount(m_arr.array, key);
}

MDRData* CacheReader::at(int key, int i) const
{
    return MDARec(m_arr.array, key, i);
}
