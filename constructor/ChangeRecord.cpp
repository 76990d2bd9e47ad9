/*
 * Builds one record outside the array, fills it field by field through set() and hands it over in
 * post(). The setters return the object, so calls can be chained. Until post() the object owns the
 * record and the destructor deletes it.
 */
#include "ChangeRecord.h"

#include <QByteArray>
#include <QTextCodec>

ChangeRecord::ChangeRecord(CMDArray& arr, uint32_t flags, QTextCodec* codec)
    : m_arr(arr), m_codec(codec), m_rec(MDARecNew(arr.array))
{
    if (m_rec)
        MDRSetFlags(m_rec, flags);
}

ChangeRecord::~ChangeRecord()
{
    if (m_rec)
        MDARecDel(m_rec);
}

void ChangeRecord::set(const char* field, const MDRVar& value)
{
    const MDRField* f = m_rec ? MDRFldByName(m_arr.array, field) : nullptr;
    // A null m_rec, after a failed creation or an earlier post(), leaves here just like an unknown
    // field.
    if (!f)
        return;
    MDRSetVal(f, m_rec, &value);
    MDRSetUser(f, m_rec, 1);
}

ChangeRecord& ChangeRecord::text(const char* field, const QString& value)
{
    // The array copies the bytes, so they need to live only for the call.
    const QByteArray bytes = m_codec->fromUnicode(value);
    set(field, MDRTextVar(bytes.constData(), bytes.size()));
    return *this;
}

ChangeRecord& ChangeRecord::textOrNull(const char* field, const QString& value)
{
    if (!value.isEmpty())
        return text(field, value);
    // The null still goes through set(), so the field is marked as set, unlike one never touched.
    MDRVar v{};
    v.type = MDR_TEXT;
    v.isNull = 1;
    set(field, v);
    return *this;
}

ChangeRecord& ChangeRecord::boolean(const char* field, bool value)
{
    MDRVar v{};
    v.type = MDR_BOOL;
    v.v.i = value ? 1 : 0;
    set(field, v);
    return *this;
}

ChangeRecord& ChangeRecord::integer(const char* field, int value)
{
    MDRVar v{};
    v.type = MDR_INT32;
    v.v.i = value;
    set(field, v);
    return *this;
}

bool ChangeRecord::post()
{
    if (!m_rec)
        return false;
    MDRData* rec = m_rec;
    // Cleared before the handover, so the destructor does not delete a posted record and a second
    // post() returns false.
    m_rec = nullptr;
    m_arr.RecPost(rec);
    return m_arr.result == 0;
}
