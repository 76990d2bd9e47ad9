// Builds tables and records on a real server through the session, the way
// the schema editor and the table editor send them: "TBL_CREATE" with the
// three arrays, and record changes in one block.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextCodec>
#include <QVariant>

#include <cstring>

#include "CMDArray.h"
#include "EditorRequests.h"
#include "ZunCliSes.h"
#include "mdx.h"

namespace fixture {

inline QTextCodec* cp1251()
{
    // Looked up once: the look-up by name dominates seeding large tables.
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

struct NewField {
    QByteArray name;
    QByteArray type; // one of the nine type names
    QString nameLoc;
    QString refKey; // GUID_REF: KeyLink of the referenced table
    QString param;
    int size = 0;
};

struct NewTable {
    QString key;
    QString nameLat;
    QString nameLoc;
    QString parentKey;
    QString param;
    QString folderKey;
    QList<NewField> fields;
};

inline uint8_t typeCode(const QByteArray& type)
{
    if (type == "INTEGER")
        return MDR_INT32;
    if (type == "FLOAT" || type == "DATETIME")
        return MDR_DOUBLE;
    if (type == "BOOLEAN")
        return MDR_BOOL;
    if (type == "MEMO")
        return MDR_MEMO;
    if (type == "BLOB")
        return MDR_BLOB;
    return MDR_TEXT;
}

// Texts given to a value stay in `store` until the array has copied them.
class ValueStore {
public:
    MDRVar text(const QString& s)
    {
        m_texts.append(cp1251()->fromUnicode(s));
        MDRVar v{};
        v.type = MDR_TEXT;
        v.v.t.len = m_texts.last().size();
        v.v.t.ptr = m_texts.last().constData();
        return v;
    }
    // A value for a field of the given type code; an invalid variant is null.
    MDRVar of(const QVariant& value, uint8_t type)
    {
        MDRVar v{};
        if (type == MDR_TEXT || type == MDR_MEMO || type == MDR_BLOB) {
            v = text(value.toString());
            v.type = type;
        } else if (type == MDR_DOUBLE) {
            v.type = MDR_DOUBLE;
            v.v.d = value.toDouble();
        } else {
            v.type = type;
            v.v.i = type == MDR_BOOL ? (value.toBool() ? 1 : 0) : value.toInt();
        }
        if (!value.isValid())
            v.isNull = 1;
        return v;
    }

private:
    QList<QByteArray> m_texts;
};

inline void setField(CMDArray& arr, MDRData* rec, const char* field, const QVariant& value, ValueStore& store)
{
    const MDRField* f = MDRFldByName(arr.array, field);
    if (!f)
        return;
    arr.SetValF(rec, field, store.of(value, MDRFldType(f)));
}

inline bool structureOf(CZunCliSes& ses, const QString& table, CMDArray& out)
{
    return EditorRequests::packetArray(&ses, "TableStructure", table.toUtf8(), out, EditorRequests::Expect::Fields);
}

inline QString fieldKey(const NewTable& t, const NewField& f)
{
    return QStringLiteral("F_%1_%2").arg(t.nameLat, QString::fromLatin1(f.name));
}

// "TBL_CREATE"; an empty text on success, else what went wrong.
inline QString createTable(CZunCliSes& ses, const NewTable& t)
{
    CMDArray tbl, tables, fields;
    QVector<MDRFieldDef> defs;
    for (const NewField& f : t.fields) {
        MDRFieldDef d{};
        std::strncpy(d.name, f.name.constData(), sizeof d.name - 1);
        d.type = typeCode(f.type);
        d.size = static_cast<uint8_t>(f.size);
        defs.append(d);
    }
    MDAFldAdd(tbl.array, defs.size(), defs.constData());
    if (!structureOf(ses, QStringLiteral("Tables"), tables) || !structureOf(ses, QStringLiteral("Fields"), fields))
        return QStringLiteral("no structure of Tables or Fields");
    ValueStore store;
    MDRData* rec = MDARecNew(tables.array);
    MDRSetFlags(rec, MDR_FLAG_INSERT);
    setField(tables, rec, "KeyLink", t.key, store);
    setField(tables, rec, "nameLat", t.nameLat, store);
    setField(tables, rec, "nameLoc", t.nameLoc, store);
    setField(tables, rec, "TablesTypeKey", t.folderKey.isEmpty() ? QVariant() : QVariant(t.folderKey), store);
    setField(tables, rec, "parent", t.parentKey.isEmpty() ? QVariant() : QVariant(t.parentKey), store);
    setField(tables, rec, "param", t.param, store);
    for (const char* flag : {"hide", "noRes", "noResComp", "recArr"})
        setField(tables, rec, flag, false, store);
    tables.RecPost(rec);
    for (int i = 0; i < t.fields.size(); ++i) {
        const NewField& f = t.fields[i];
        MDRData* fr = MDARecNew(fields.array);
        MDRSetFlags(fr, MDR_FLAG_INSERT);
        setField(fields, fr, "KeyLink", fieldKey(t, f), store);
        setField(fields, fr, "TablesKey", t.key, store);
        setField(fields, fr, "nameLat", QString::fromLatin1(f.name), store);
        setField(fields, fr, "nameLoc", f.nameLoc, store);
        setField(fields, fr, "FieldsTypeKey", QStringLiteral("$FieldsType") + QString::fromLatin1(f.type), store);
        setField(fields, fr, "pos", i, store);
        setField(fields, fr, "size_", f.size, store);
        setField(fields, fr, "TablesRefKey", f.refKey.isEmpty() ? QVariant() : QVariant(f.refKey), store);
        setField(fields, fr, "hide", false, store);
        setField(fields, fr, "param", f.param, store);
        setField(fields, fr, "hint", QString(), store);
        setField(fields, fr, "cimspace", QString(), store);
        setField(fields, fr, "cimname", QString(), store);
        fields.RecPost(fr);
    }
    MDXCliParam* reply = nullptr;
    MDXCliParam* req = ses.Request("TBL_CREATE", &reply);
    if (!req)
        return QStringLiteral("no request");
    const QByteArray name = t.nameLat.toUtf8();
    MDRSetAsText(req, 0, name.constData(), name.size());
    MDXCliSetArr(req, "_TBL", tbl.array, 1);
    MDXCliSetArr(req, "_TABLES", tables.array, 1);
    MDXCliSetArr(req, "_FIELDS", fields.array, 1);
    ses.Post(req);
    QString why;
    if (!reply && !ses.WaitResult(&reply, -1))
        why = QStringLiteral("no reply");
    else if (reply && MDRGetAsInt32(reply, 0) != 0)
        why = QStringLiteral("status %1: %2").arg(MDRGetAsInt32(reply, 0)).arg(QString::fromUtf8(MDRGetTextPtr(reply, 2)));
    ses.PrmFree(reply);
    return why;
}

// One record's values by field name; an invalid variant is null.
using Values = QList<QPair<QByteArray, QVariant>>;

// Changes records of one table (each with the flag: 1 insert, 2 update,
// 4 delete), all in one SqlUpdate.
inline int changeRecords(CZunCliSes& ses, const QString& table, uint32_t flag, const QList<Values>& rows)
{
    CMDArray arr;
    if (!structureOf(ses, table, arr))
        return -1;
    ValueStore store;
    for (const Values& row : rows) {
        MDRData* rec = MDARecNew(arr.array);
        MDRSetFlags(rec, flag);
        for (const auto& v : row)
            setField(arr, rec, v.first.constData(), v.second, store);
        arr.RecPost(rec);
    }
    return ses.SqlUpdate(cp1251()->fromUnicode(table).constData(), arr.array, true, nullptr);
}

inline int insertRecords(CZunCliSes& ses, const QString& table, const QList<Values>& rows)
{
    return changeRecords(ses, table, MDR_FLAG_INSERT, rows);
}

// A record that belongs to every table of a chain: per table its values.
inline int insertChainRecords(CZunCliSes& ses, const QList<QPair<QString, QList<Values>>>& perTable)
{
    ses.BlockBeg();
    for (const auto& t : perTable)
        insertRecords(ses, t.first, t.second);
    return ses.BlockEnd(true, nullptr);
}

} // namespace fixture
