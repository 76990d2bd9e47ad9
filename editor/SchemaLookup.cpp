/*
 * Answers questions about tables, fields and field types from three cached arrays that the caller
 * owns and must keep alive as long as this object. Search texts are encoded with the codec before
 * a key seek, and record texts are decoded on the way out. The longer look-ups chain the short
 * ones: a table's field leads to its type key, and that to the type's name.
 */
#include "SchemaLookup.h"

#include <QStringList>
#include <QTextCodec>

#include "RecordText.h"

SchemaLookup::SchemaLookup(CMDArray& tables, CMDArray& fields, CMDArray& fieldsType, QTextCodec* codec)
    : m_tables(tables), m_fields(fields), m_fieldsType(fieldsType), m_codec(codec)
{
}

QString SchemaLookup::text(const CMDArray& arr, const MDRData* rec, const char* field) const
{
    return recordText(arr, rec, field, m_codec);
}

bool SchemaLookup::isNull(const CMDArray& arr, const MDRData* rec, const char* field) const
{
    if (!rec)
        return true;
    MDRVar v{};
    arr.GetVal(rec, field, v);
    return v.type == MDR_NONE || v.isNull || ((v.type == MDR_TEXT || v.type == MDR_MEMO) && v.v.t.len == 0);
}

MDRData* SchemaLookup::seek(CMDArray& arr, int key, const QString& value, int* pos) const
{
    // The search value points into these bytes, so they must live until the seek is done.
    const QByteArray bytes = m_codec->fromUnicode(value);
    const MDRVar v = MDRTextVar(bytes.constData(), bytes.size());
    int found = -1;
    MDRData* rec = MDARecSeekV(arr.array, key, &v, &found);
    // A failed seek sets the position to -1, whatever the search left in found.
    if (pos)
        *pos = rec ? found : -1;
    return rec;
}

MDRData* SchemaLookup::table(const QString& key) const
{
    // An empty key never reaches the seek, so it cannot match a record whose key is empty.
    if (key.isEmpty())
        return nullptr;
    return seek(m_tables, 0, key);
}

MDRData* SchemaLookup::field(const QString& tableKey, const QString& fieldName) const
{
    const QByteArray tableBytes = m_codec->fromUnicode(tableKey);
    const QByteArray fieldBytes = m_codec->fromUnicode(fieldName);
    // The two values stand in the order of key 3: the table's key, then the field's Latin name.
    const MDRVar values[2] = {MDRTextVar(tableBytes.constData(), tableBytes.size()),
                              MDRTextVar(fieldBytes.constData(), fieldBytes.size())};
    int pos = -1;
    return MDARecSeekV(m_fields.array, 3, values, &pos);
}

QString SchemaLookup::fieldType(const QString& typeKey) const
{
    if (typeKey.isEmpty())
        return QString();
    return text(m_fieldsType, seek(m_fieldsType, 0, typeKey), "nameLoc");
}

QString SchemaLookup::linkFieldType(const QString& tableKey, const QString& fieldName) const
{
    // Key 1 keeps a table's fields together, and the walk relies on the seek landing on the first
    // of them. If they lie at positions 4 to 6, the seek gives 4 and the walk ends at 7, where
    // another table's key appears.
    int pos = -1;
    if (!seek(m_fields, 1, tableKey, &pos) || pos < 0)
        return QString();
    const int count = MDARecCount(m_fields.array, 1);
    for (; pos < count; ++pos) {
        MDRData* rec = MDARec(m_fields.array, 1, pos);
        if (text(m_fields, rec, "TablesKey").compare(tableKey, Qt::CaseInsensitive) != 0)
            return QString();
        if (text(m_fields, rec, "nameLat").compare(fieldName, Qt::CaseInsensitive) == 0)
            return fieldType(text(m_fields, rec, "FieldsTypeKey"));
    }
    // The run of the table's fields ended without the field.
    return QString();
}

QString SchemaLookup::displayFields(const QString& tableKey) const
{
    MDRData* rec = table(tableKey);
    if (!rec)
        return QString();
    // From "FIELDS=a,b;X=1" the first entry is "FIELDS=a,b" and the result "a,b". An entry with a
    // second equals sign splits into three pieces and gives an empty text.
    const QString first = text(m_tables, rec, "param").split(';').value(0);
    const QStringList pieces = first.split('=');
    if (pieces.size() != 2 || pieces[0].compare("FIELDS", Qt::CaseInsensitive) != 0)
        return QString();
    return pieces[1];
}
