// A server on an in-memory database, sessions on it, and the client's side
// of every request built the way the library builds it.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <memory>

#include "ZunCliSes.h"
#include "ZunServer.h"
#include "mdx.h"

// An owned data array.
class Arr {
public:
    Arr() { MDACreate(&m_a, 0); }
    ~Arr() { MDADestroy(m_a); }
    Arr(const Arr&) = delete;
    Arr& operator=(const Arr&) = delete;
    MDArray* get() const { return m_a; }
    operator MDArray*() const { return m_a; }
    // Takes over an array the session made (SqlRequest).
    void reset(MDArray* a)
    {
        MDADestroy(m_a);
        m_a = a;
    }

private:
    MDArray* m_a = nullptr;
};

// An owned session parameter.
struct Prm {
    MDXCliParam* p = nullptr;
    Prm() = default;
    Prm(const Prm&) = delete;
    Prm& operator=(const Prm&) = delete;
    ~Prm() { MDXParamFree(p); }
    MDXCliParam** slot() { return &p; }
};

namespace fx {

struct Col {
    const char* name;
    uint8_t type;
};
using Values = QVector<QPair<QString, QVariant>>;

void defineFields(MDArray* arr, const QVector<Col>& cols);
// A record with these flags; every value given is set and marked. Texts go
// in as Windows-1251, a null QVariant as a null of the field's type.
void addRecord(MDArray* arr, uint32_t flags, const Values& values);
QStringList fieldNames(MDArray* arr);
QVector<uint8_t> fieldTypes(MDArray* arr);
// Records in key 0 order (stored order without keys); texts decoded.
QList<QVariantMap> rows(MDArray* arr);
QVariant toVariant(const MDRVar& v);

// Status of a packet; its field 2 unpacked into `out` on success.
int packet(CZunCliSes& ses, const char* name, const QByteArray& payload, MDArray* out, QString* text = nullptr);
int tableView(CZunCliSes& ses, const QString& table, const QStringList& keys, MDArray* out, QString* text = nullptr);
int recByKey(CZunCliSes& ses, const QString& table, int keyNumber, const QVector<MDRVar>& values, MDArray* out);
// Posts a schema request the way the constructor does; the reply status (and text).
int schemaRequest(CZunCliSes& ses, const char* name, const QString& table, MDArray* tbl, MDArray* tables,
                  MDArray* fields, QString* text = nullptr);
// Every record of a table through SqlRequest.
QList<QVariantMap> select(CZunCliSes& ses, const QString& sql);

// A field of a table being created or changed.
struct FieldSpec {
    QString name;
    QString type; // CHAR, GUID, GUID_REF, INTEGER, ...
    int size = 0;
    QString ref;   // referenced table's key
    QString param;
    QString key;   // Fields.KeyLink; made from table and name when empty
};
QString fieldKey(const QString& table, const QString& field);
// _TBL of these fields.
void structureOf(MDArray* tbl, const QVector<FieldSpec>& fields);
// A Fields change record for a field (all thirteen values).
void addFieldRecord(MDArray* fields, uint32_t flags, const QString& tableKey, const FieldSpec& f, int pos);
void addTablesRecord(MDArray* tables, uint32_t flags, const QString& key, const QString& name, const QString& parent,
                     const QString& param);
// TBL_CREATE of a table in folder "F1" with key "$Tbl_" + name.
int createTable(CZunCliSes& ses, const QString& name, const QVector<FieldSpec>& fields, const QString& parent = {},
                const QString& param = {}, QString* text = nullptr);
// A field of a table with its key made from table and name, and a size fit for its type.
FieldSpec field(const QString& table, const QString& name, const QString& type, const QString& key = {});
using FieldChanges = QVector<QPair<uint32_t, FieldSpec>>;
// TBL_CHANGE as the constructor sends it: the new structure, the table's
// record, and one record per changed field (pos = its place in the structure).
int changeTable(CZunCliSes& ses, const QString& name, const QString& key, const QString& parent, const QString& param,
                const QVector<FieldSpec>& structure, const FieldChanges& changes, QString* text = nullptr,
                uint32_t tableFlags = MDR_FLAG_UPDATE);

// Tables Ref, Base, Mid (parent Base) and Leaf (parent Mid) with references,
// an enumeration, a memo and a blob, and a few records (keys R1, R2, L1, L2, M1).
bool makeChain(CZunCliSes& ses);
// The record changes of one table, as one SqlUpdate.
int update(CZunCliSes& ses, const char* table, uint32_t flags, const QList<Values>& records);

struct Note {
    int kind = 0;
    int code = 0;
    QString key;
    QString text;
    QStringList fields;     // field names of the packed record
    QVariantMap record;     // its values
    bool allMarked = false; // every field of the record marked as set
};
QList<Note> takeNotes(CZunCliSes& ses);

} // namespace fx

// A fresh server with the schema tables, a folder "F1", and one session.
struct ServerFixture {
    ZunServer server;
    std::unique_ptr<CZunCliSes> ses;

    // On ":memory:" unless a database file is named.
    bool start(bool demo = false, const QString& path = QStringLiteral(":memory:"));
    std::unique_ptr<CZunCliSes> another(const QString& user);
};
