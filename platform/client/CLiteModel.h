// Record model behind the property sheet: the records of one key, one per
// chain table, and the description of their fields, as the "LiteModel"
// packet delivers them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "mdx.h"

class QTextCodec;

// One chain table's record of the model's key.
struct TModelRecord {
    QString table;             // Latin name
    MDArray* array = nullptr;  // the table's own fields; the model's
    MDRData* record = nullptr; // the key's record there; null when none
};

class CLiteModel {
public:
    // What the sheet shows of a field besides its value.
    struct Field {
        QString table;
        QString field;
        QString caption;
        QString typeName; // one of the nine type names
        QString link;     // GUID_REF: Latin name of the linked table
        QString display;  // GUID_REF: the linked record's text; enumeration: the item
        QStringList items; // enumeration values, by position
    };

    explicit CLiteModel(QTextCodec* codec);
    ~CLiteModel();
    CLiteModel(const CLiteModel&) = delete;
    CLiteModel& operator=(const CLiteModel&) = delete;

    QTextCodec* codec() const { return m_codec; }
    void Clear();
    // Takes a packed "LiteModel" reply: the description, then one packed
    // array per table it names, in its order, filling the bytes exactly.
    // Anything else leaves the model as it was and returns false.
    bool LoadFromBuff(const char* buf, int len);
    // The records of the key (compared exactly), chain order, root first:
    // at most `capacity` are written; returns how many there are.
    int GetRecordsByKey(const QByteArray& key, TModelRecord* out, int capacity) const;

    bool IsEmpty() const { return m_parts.isEmpty(); }
    const QVector<Field>& Fields() const { return m_fields; }
    QStringList Tables() const;
    // The table's part; null when the model has none of that name (ignoring case).
    MDArray* TableArray(const QString& table) const;

private:
    struct Part {
        QString table;
        MDArray* array = nullptr;
    };
    static bool readDescription(MDArray* desc, QTextCodec* codec, QVector<Field>& out, QStringList& tables);
    static void freeParts(QVector<Part>& parts);

    QTextCodec* m_codec;
    QVector<Field> m_fields;
    QVector<Part> m_parts;
};
