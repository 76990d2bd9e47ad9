// Schema requests: "TBL_CREATE", "TBL_CHANGE", "TBL_DELETE". Each is checked
// in full before anything is written, then applied inside the caller's
// transaction, keeping Tables, Fields and the data table in step.
#pragma once

#include <QPair>
#include <QStringList>
#include <QVector>

#include "ServerChanges.h"
#include "ServerCore.h"

namespace zunsrv {

class ArrayIn;

// A record of Tables or Fields: one value per column and whether it was sent.
struct SchemaRow {
    const TableMeta* meta = nullptr;
    QVector<QVariant> values;
    QVector<bool> sent;

    explicit SchemaRow(const QString& table = QStringLiteral("Fields"));
    int column(const char* name) const { return meta->fieldIndex(QLatin1String(name)); }
    QVariant get(const char* name) const { return values.at(column(name)); }
    QString text(const char* name) const { return get(name).toString(); }
    bool isSent(const char* name) const { return sent.at(column(name)); }
    void put(const char* name, const QVariant& v);
};

// Reads the sent (marked) fields of a change record; false with why on a bad value.
Status readSchemaRow(const ArrayIn& arr, const MDRData* rec, SchemaRow& row);

struct DataColumn {
    QString name;
    uint8_t type = MDR_TEXT;
    QString from; // column of the old table that holds its values; empty for a new one
    uint8_t fromType = MDR_TEXT;
    QString typeName; // for messages
};

struct TablePlan {
    QString key;     // Tables.KeyLink
    QString oldName; // empty for a new table
    QString newName;
    SchemaRow table{QStringLiteral("Tables")};
    QVector<SchemaRow> inserts; // Fields records
    QVector<SchemaRow> updates;
    QStringList deletes;                  // Fields keys
    QVector<QPair<QString, int>> moves;   // stored fields whose pos changes
    QVector<DataColumn> columns;          // the data table as it will be
    bool rebuild = false;                 // the data table is (re)built
    bool reparent = false;                // the table moves to another parent
};

Status planCreate(const Schema& schema, const QString& name, const MDXCliParam* request, TablePlan& plan);
Status planChange(const Schema& schema, const QString& name, const MDXCliParam* request, TablePlan& plan);
// A new table from its Tables record and its Fields records in column order
// (the demo seeds through this too).
Status planNewTable(const Schema& schema, const QString& name, const SchemaRow& table, QVector<SchemaRow> fields,
                    TablePlan& plan);

Status applyPlan(ServerDb& sdb, Statements& st, const TablePlan& plan, QVector<ChangeEvent>* events);
Status dropTable(ServerDb& sdb, Statements& st, const QString& name, QVector<ChangeEvent>* events);

} // namespace zunsrv
