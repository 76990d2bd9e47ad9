// Read-only answers of the server: SqlRequest, the record and structure
// packets and the record look-ups.
#pragma once

#include <QByteArray>
#include <QStringList>

#include "ServerArrays.h"
#include "ServerCore.h"

namespace zunsrv {

// Bounds of a read-only request; none where a bound is 0 or less.
struct ReadLimits {
    int timeMs = 30000; // a statement that runs longer is interrupted
    int rows = 2000000; // a result with more rows is refused
};

// One read-only select (a trailing ";" allowed, and comments after it);
// refuses everything else. *statement: the select up to its ";", without
// what follows it.
Status checkSelect(const QString& sql, QString* statement = nullptr);
// The rows of a checked select, typed from the schema, within the limits.
Status sqlSelect(ServerDb& sdb, const QString& sql, ArrayOut& out, const ReadLimits& limits = {});
// The same for the text as it came: UTF-8, refused when it is not.
Status sqlSelect(ServerDb& sdb, const QByteArray& sql, ArrayOut& out, const ReadLimits& limits = {});

// The table's own fields in column order, no records.
Status tableStructure(const Schema& schema, const QString& table, ArrayOut& out);
// Fields and every record (key 0 "KeyLink").
Status tableRecords(ServerDb& sdb, const QString& table, ArrayOut& out);
// The record with this key, joined over the chain of the most derived table
// that holds it; an empty array when no table does.
Status recordByKeyLink(ServerDb& sdb, const QString& key, ArrayOut& out);
// Records whose server key `keyNumber` equals the values (record 0 of `values`).
Status recordsByKey(ServerDb& sdb, const QString& table, int keyNumber, const ArrayIn& values, ArrayOut& out);

// The fields of a table's server key: 0 "KeyLink"; 1 of "Measurement" "locId".
QStringList serverKey(const TableMeta& table, int keyNumber);

// The table deepest in its chain that has a row with this key; null when none
// has, or when a read fails (then `st` says why).
const TableMeta* mostDerivedHolder(ServerDb& sdb, const QString& key, Status& st);

// select of the table's columns in column order, from the table itself.
QString selectColumns(const TableMeta& table);

} // namespace zunsrv
