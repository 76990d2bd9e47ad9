// The server's one road to result rows. On a SQLite connection the rows are
// read with SQLite's C interface over the very connection Qt SQL opened (one
// connection, one transaction state, one busy timeout), without a per-value
// object; any other engine is read through Qt SQL. Either way the values
// come as the database holds them, texts as UTF-8 bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

#include "ServerArrays.h"
#include "ServerCore.h"

namespace zunsrv {

class RowReader {
public:
    enum Kind : uint8_t { Null, Integer, Real, Text, Blob };

    virtual ~RowReader() = default;
    // The next row; false at the end and on a failure, which status() names:
    // a read that breaks off mid-way never passes for a short result.
    virtual bool next() = 0;
    virtual Status status() const = 0;
    virtual int columns() const = 0;
    virtual Kind kind(int c) const = 0;
    virtual qint64 integer(int c) const = 0;
    virtual double real(int c) const = 0;
    // Bytes of a text (UTF-8) or of a blob, valid until next(); the cell's
    // kind tells which of the two to ask.
    virtual const char* text(int c, int* len) const = 0;
    virtual const char* blob(int c, int* len) const = 0;
};

enum class RowEngine { Native, QtSql };

// The rows of a select with the texts bound in order. Native reads a SQLite
// connection directly and falls back to Qt SQL for other engines; QtSql
// always goes through Qt SQL. Null (and the failure in st) when the select
// cannot run.
std::unique_ptr<RowReader> readRows(ServerDb& sdb, const QString& sql, const QStringList& values, Status& st,
                                    RowEngine engine = RowEngine::Native);

// A statement that returns no rows, with the values bound in order, run on a
// SQLite connection with the statements the row reader keeps prepared (a
// batch of changes binds one statement again for every record). The rows
// it changed in *changed. False when the connection is no SQLite one: the
// caller then runs it through Qt SQL.
bool writeRows(ServerDb& sdb, const QString& sql, const QVariantList& values, Status& st, int* changed);

// The statements a connection keeps prepared, by their SQL; finalized before
// the connection closes.
class RowStatements;
void dropRowStatements(ServerDb& sdb);

// A cell as an array value of the given type, converted as Qt SQL converts
// the database's value: texts to Windows-1251 in `store`, which must outlive
// the value. False (and a null value) when the type cannot hold it, as
// toVar: the value never wraps.
bool cellToVar(const RowReader& r, int c, uint8_t type, MDRVar& out, QByteArray& store);
// Why cellToVar refused the cell for that column.
Status cellDoesNotFit(const RowReader& r, int c, const OutCol& col);
// The cell as an integer, as QVariant::toInt reads it; false for a null, a
// text that is no number and a value past 32 bits.
bool cellToInt(const RowReader& r, int c, int* out);

} // namespace zunsrv
