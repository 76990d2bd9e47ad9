// Look-ups over the editor's schema caches (Tables, Fields, FieldsType).
// Keys and values in the caches are Windows-1251 texts.
#pragma once

#include <QByteArray>
#include <QString>

#include "CMDArray.h"

class QTextCodec;

class SchemaLookup {
public:
    // Fields keys: 1 "TablesKey", 2 "TablesKey;pos", 3 "TablesKey;nameLat".
    SchemaLookup(CMDArray& tables, CMDArray& fields, CMDArray& fieldsType, QTextCodec* codec);

    // A text field of a record, decoded; empty when null or missing.
    QString text(const CMDArray& arr, const MDRData* rec, const char* field) const;
    // Null, missing, or an empty text.
    bool isNull(const CMDArray& arr, const MDRData* rec, const char* field) const;

    // The Tables record with this KeyLink, or null.
    MDRData* table(const QString& key) const;
    // The Fields record of one field of a table, or null.
    MDRData* field(const QString& tableKey, const QString& fieldName) const;

    // nameLoc of the field type; empty when there is no such type.
    QString fieldType(const QString& typeKey) const;
    // Type name of a table's field (compared ignoring case); empty when the
    // table has no such field.
    QString linkFieldType(const QString& tableKey, const QString& fieldName) const;
    // The "FIELDS=a,b" list when it is the first entry of the table's param.
    QString displayFields(const QString& tableKey) const;

    CMDArray& tables() const { return m_tables; }
    CMDArray& fields() const { return m_fields; }

    // Seeks a text value, encoded with the codec, on key `key` of `arr`.
    MDRData* seek(CMDArray& arr, int key, const QString& value, int* pos = nullptr) const;

private:

    CMDArray& m_tables;
    CMDArray& m_fields;
    CMDArray& m_fieldsType;
    QTextCodec* m_codec;
};
