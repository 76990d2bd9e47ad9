// Record changes sent as flagged arrays (1 insert, 2 update, 4 delete).
#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include "ServerArrays.h"
#include "ServerCore.h"

namespace zunsrv {

struct FieldValue {
    QString field;
    QVariant value;
};

struct RecordChange {
    uint32_t flag = 0;
    QString key;
    QVector<FieldValue> values; // the marked fields (KeyLink only for an insert)
};

// What one SqlUpdate asked for, read out of the client's array at once (the
// client may reuse the array before a block ends).
struct TableChange {
    QString table;
    QVector<RecordChange> records;
};

// Statements prepared once per batch, so that a batch of records does not
// prepare the same text again for every record.
class Statements {
public:
    explicit Statements(QSqlDatabase& db) : m_db(db) {}
    // Prepared and bound; false (and why) when it cannot run.
    bool run(const QString& sql, const QVariantList& values, QSqlQuery** out, QString* why);
    // The same with the failure as a status under `code` (a busy database
    // as the timeout code).
    Status exec(const QString& sql, const QVariantList& values, QSqlQuery** out, int code = ErrParams);

private:
    QSqlDatabase& m_db;
    QHash<QString, QSqlQuery> m_cache;
};

// A field named twice in one array (ignoring case, as the database does)
// would have one of its values dropped: refused.
Status checkFieldNames(const ArrayIn& arr);
// Reads and checks a packed change array against the schema.
Status parseChange(const Schema& schema, const QString& table, const QByteArray& packed, TableChange& out);
// Applies one table's changes inside the caller's transaction; events (when
// given) get one entry per changed record with its row as it now stands.
Status applyChange(ServerDb& sdb, Statements& st, const TableChange& change, QVector<ChangeEvent>* events);
// Rows of one table as packed records with every field marked (what a
// notification carries); one array for all the rows of a batch.
class RowPacker {
public:
    explicit RowPacker(const TableMeta& table);
    // The row with this key; empty when there is none.
    QByteArray pack(Statements& st, const QString& key);
    // The same, read through the server's row reader (one prepared select
    // for every row of the batch); a failure when a value does not fit its
    // field's type.
    Status pack(ServerDb& sdb, const QString& key, QByteArray& packed);

private:
    QByteArray packRecord(MDRData* rec);

    const TableMeta& m_table;
    ArrayOut m_out;
    QString m_sql;
    bool m_ready = false;
};
QByteArray packedRow(Statements& st, const TableMeta& table, const QString& key);

// Tables that only schema requests may change.
bool isSchemaOnly(const QString& table);

} // namespace zunsrv
