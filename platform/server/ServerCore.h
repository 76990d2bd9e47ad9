// Shared pieces of the stand-in server: result codes, names, the schema as
// the server knows it, and value conversion between data arrays and the
// database. Internal to the server; the library never sees it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

#include "mdx.h"

class QSqlError;
class QSqlQuery;

namespace zunsrv {

// Codes of the server error table.
enum Code : int {
    Ok = 0,
    ErrMemory = -1,
    ErrParams = -2,
    ErrStructure = -4,
    ErrInactive = 2,
    ErrNotFound = 5,
    ErrBlockOrder = 6,
    ErrTimeout = 7
};

struct Status {
    int code = Ok;
    QString text;
    bool ok() const { return code == Ok; }
    static Status fail(int c, const QString& t) { return Status{c, t}; }
};

// [A-Za-z_][A-Za-z0-9_]*, at most 63 bytes.
bool isIdentifier(const QString& name);
// Double-quoted name; callers pass checked identifiers only.
QString quoted(const QString& name);

// Texts in data arrays are Windows-1251; the database holds UTF-8.
QByteArray toArrayText(const QString& text);
void toArrayText(const QString& text, QByteArray& out);
QString fromArrayText(const char* bytes, int len);

// The nine field types: name, FieldsType key and array type code.
struct FieldType {
    const char* name;
    uint8_t code;
};
const QVector<FieldType>& fieldTypes();
QString typeKeyPrefix(); // "$FieldsType"
// Array type code of a FieldsType key; 0 when the key is not one of the nine.
uint8_t typeCodeOfKey(const QString& typeKey);
QString typeNameOfKey(const QString& typeKey);

struct FieldMeta {
    QString key; // Fields.KeyLink (empty for the schema tables)
    QString name;
    QString nameLoc;
    QString typeKey;
    QString refKey; // Fields.TablesRefKey
    QString param;
    int pos = 0;
    int size = 0;
    uint8_t type = MDR_TEXT;
};

struct TableMeta {
    QString key; // Tables.KeyLink (empty for the schema tables)
    QString name;
    QString parentKey;
    QString param;
    QVector<FieldMeta> fields; // column order
    bool system = false;

    int fieldIndex(const QString& field, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
};

// The schema tables, their columns in the fixed order with their declared types.
const QVector<TableMeta>& systemTables();
// Name of the table that keeps the files; reserved like the schema tables.
QString filesTable();

struct ServerDb;

// Tables and Fields as read from the database, plus the schema tables.
// Another connection (another server process on the file) may change them
// at any time: every answer that goes by the schema asks refresh() first.
class Schema {
public:
    Status load(QSqlDatabase& db);
    // Reads the schema again when the database's differs from the one read;
    // when it does not (nearly always) this costs one read of the file's
    // header.
    Status refresh(ServerDb& sdb);
    // Every schema change counts itself in its own transaction, since a
    // change of the Tables and Fields records alone leaves SQLite's schema
    // version as it was.
    static Status countChange(ServerDb& sdb);
    // The database's version the schema was read at; -1 before it was.
    qint64 version() const { return m_version; }
    // A data or schema table by its exact name; null when unknown.
    const TableMeta* table(const QString& name) const;
    const TableMeta* tableByKey(const QString& key) const;
    // The parent chain of a table, root first, the table last; stops at a
    // repeated key so that a broken schema cannot loop.
    QVector<const TableMeta*> chain(const TableMeta* table) const;
    QVector<const TableMeta*> dataTables() const;
    // Taken by a data table, a schema table or a reserved name (ignoring case,
    // as the database does).
    bool nameTaken(const QString& name) const;
    const FieldMeta* fieldByKey(const QString& fieldKey, const TableMeta** owner = nullptr) const;

private:
    QHash<QString, TableMeta> m_tables; // data tables by name
    QHash<QString, QString> m_nameByKey;
    qint64 m_version = -1; // of the database when read; -1: not read
};

// Column type the database declares for an array type code.
QString sqlType(uint8_t code, const QString& driver);

// How a number of the database reads as an array's 32-bit integer: a real
// rounds as Qt SQL rounds it, a text that is no integer reads as 0, as Qt
// SQL reads it (NoNumber). Wide: the value lies past 32 bits, where it
// would wrap.
enum class IntFit { Fits, NoNumber, Wide };
IntFit int32Of(qint64 value, int* out);
IntFit int32Of(double value, int* out);
IntFit int32Of(const QString& text, int* out);
// An integer that a double holds exactly (|v| <= 2^53).
bool exactInDouble(qint64 value);
// The failure of a value that its field's type cannot hold, naming the
// table (when there is one), the field and the value.
Status valueDoesNotFit(const QString& table, const QString& field, uint8_t type, const QString& value);

// A database value as an array value of the given type; texts are kept in
// `store`, which must outlive the value. False (and a null value) when the
// type cannot hold it: an integer past 32 bits for an int32 field, one past
// 2^53 for a double field. A value never wraps.
bool toVar(const QVariant& value, uint8_t type, MDRVar& out, QByteArray& store);
// An array value for a column of the given type; false (and why) when it does not fit.
bool fromVar(const MDRVar& value, uint8_t type, QVariant& out, QString* why);
// The null value of a column type.
QVariant nullOf(uint8_t type);

// A failure of the database as a status: a busy or locked database (another
// process holds it past the busy timeout) is the timeout code in plain words,
// whatever code the caller would answer for any other failure.
Status dbFailure(int code, const QSqlError& error);
// A failure passed on under the caller's code, `what` before its text; the
// timeout code of a busy database stays as it is.
Status passOn(const Status& st, int code, const QString& what = {});
// To be asked after the last next(): a read that failed in the middle of a
// result (a damaged page, a lock, a full disk) ends next() as the last row
// does, and only the query's error tells them apart.
Status rowsEnd(const QSqlQuery& q);

using LogFn = std::function<void(const QString&)>;

class RowStatements;

// What the server's parts share: the connection, the schema, the log.
struct ServerDb {
    QSqlDatabase db;
    Schema schema;
    LogFn log;
    // Statements the row reader keeps prepared on this connection; dropped
    // before the connection closes.
    std::shared_ptr<RowStatements> statements;

    QString driver() const { return db.driverName(); }
    // Runs one statement with bound values; false (with the database's text) on failure.
    Status exec(const QString& sql, const QVariantList& values = {}, QSqlQuery* keep = nullptr);
};

// A change of one record, for the notifications sent after commit.
struct ChangeEvent {
    int code = 0; // 601, 602, 603
    QString table;
    QString key;
    QByteArray record; // packed record (empty for 603)
};

} // namespace zunsrv
