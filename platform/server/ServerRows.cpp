/*
 * Reads and writes rows through SQLite's own interface, with a Qt SQL reader for other connections
 * or when the caller asks for it. readRows hands out a RowReader: NativeRows steps a prepared
 * statement borrowed from the connection's RowStatements and returns it when destroyed, while
 * QtRows copies each row out of a QSqlQuery. The cellTo functions turn a cell of either reader
 * into array values and report numbers that do not fit. writeRows borrows from the same statement
 * cache for changes. The cache is tied to one connection handle and is replaced when the handle
 * differs.
 */
#include "ServerRows.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "ServerConnection.h"
#include "ZunCp1251.h"

namespace zunsrv {

namespace {
// Worded as Qt SQL's failures are (dbFailure, rowsEnd): a busy or locked
// database plainly, a read that breaks off as a read error.
Status nativeFailure(int rc, const char* why, bool reading)
{
    // The low byte keeps the primary result code: an extended code such as 517, a kind of busy,
    // becomes 5, plain SQLITE_BUSY.
    const QSqlError error(QString(), QString::fromUtf8(why), QSqlError::StatementError, QString::number(rc & 0xFF));
    const Status st = dbFailure(ErrStructure, error);
    // A timeout keeps its own code even while reading, so that callers can still tell it from a
    // broken read.
    if (!reading || st.code == ErrTimeout)
        return st;
    return Status::fail(ErrStructure, QStringLiteral("ошибка чтения базы данных: %1").arg(st.text));
}

} // namespace

// Prepared statements of one SQLite connection, kept for the next request
// with the same SQL. A statement in use is out of the list, so two readers
// never share one.
class RowStatements {
public:
    explicit RowStatements(sqlite3* db) : m_db(db) {}
    ~RowStatements()
    {
        // Statements that are out with a reader are not in this list; the reader's shared pointer
        // keeps the cache alive until it has given its statement back.
        for (const Entry& e : m_idle)
            sqlite3_finalize(e.stmt);
    }
    // A copy would finalize the same statements a second time.
    RowStatements(const RowStatements&) = delete;
    RowStatements& operator=(const RowStatements&) = delete;

    sqlite3* db() const { return m_db; }

    sqlite3_stmt* take(const QByteArray& sql, Status& st)
    {
        // Searched from the back, where the most recently used statements are.
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
            if (it->sql == sql) {
                sqlite3_stmt* s = it->stmt;
                // The base of a reverse iterator points one element further on, so the iterator is
                // advanced first to erase the very entry that was found.
                m_idle.erase(std::next(it).base());
                return s;
            }
        }
        sqlite3_stmt* s = nullptr;
        // The length includes the terminating zero, which spares SQLite a copy of the text.
        const int rc = sqlite3_prepare_v3(m_db, sql.constData(), sql.size() + 1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) {
            st = nativeFailure(rc, sqlite3_errmsg(m_db), false);
            sqlite3_finalize(s);
            return nullptr;
        }
        return s;
    }

    // Back into the list, reset and unbound, so that it holds no read lock.
    void giveBack(const QByteArray& sql, sqlite3_stmt* s)
    {
        // The result is ignored: reset repeats the error of the last step, which the reader or
        // writer has already recorded.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        m_idle.push_back({sql, s});
        // The list grows to 33 for a moment, then the entry unused for longest is finalized.
        if (m_idle.size() > kKept) {
            sqlite3_finalize(m_idle.front().stmt);
            m_idle.erase(m_idle.begin());
        }
    }

private:
    // A view, its key batches and the record look-ups of a few tables.
    static constexpr size_t kKept = 32;
    struct Entry {
        QByteArray sql;
        sqlite3_stmt* stmt;
    };
    sqlite3* m_db;
    std::vector<Entry> m_idle; // least recently used first
};

namespace {

class NativeRows : public RowReader {
public:
    // Takes over the statement: from here the destructor gives it back, also when bind fails.
    // m_columns must stay declared before m_values, because members are initialized in that order
    // and the second is sized from the first.
    NativeRows(std::shared_ptr<RowStatements> cache, QByteArray sql, sqlite3_stmt* stmt)
        : m_cache(std::move(cache)), m_sql(std::move(sql)), m_stmt(stmt), m_columns(sqlite3_column_count(stmt)),
          m_values(size_t(m_columns), nullptr)
    {
    }
    ~NativeRows() override { m_cache->giveBack(m_sql, m_stmt); }

    bool bind(const QStringList& values)
    {
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray v = values.at(i).toUtf8();
            // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, as v is
            // gone at the end of this pass.
            const int rc = sqlite3_bind_text(m_stmt, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
            if (rc != SQLITE_OK) {
                m_status = nativeFailure(rc, sqlite3_errmsg(m_cache->db()), false);
                return false;
            }
        }
        return true;
    }

    bool next() override
    {
        // Without this flag a call after the end would make SQLite start the statement again from
        // its first row.
        if (m_done)
            return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            // One call into the statement a cell; the values are read on
            // this thread before the next step, as SQLite allows.
            for (int c = 0; c < m_columns; ++c)
                m_values[size_t(c)] = sqlite3_column_value(m_stmt, c);
            return true;
        }
        m_done = true;
        if (rc != SQLITE_DONE)
            m_status = nativeFailure(rc, sqlite3_errmsg(m_cache->db()), true);
        return false;
    }
    Status status() const override { return m_status; }
    int columns() const override { return m_columns; }
    Kind kind(int c) const override
    {
        switch (sqlite3_value_type(m_values[size_t(c)])) {
        case SQLITE_INTEGER: return Integer;
        case SQLITE_FLOAT: return Real;
        case SQLITE_TEXT: return Text;
        case SQLITE_BLOB: return Blob;
        default: return Null;
        }
    }
    qint64 integer(int c) const override { return sqlite3_value_int64(m_values[size_t(c)]); }
    double real(int c) const override { return sqlite3_value_double(m_values[size_t(c)]); }
    // The pointer first, then its length, as SQLite asks.
    const char* text(int c, int* len) const override { return bytesOf(sqlite3_value_text(m_values[size_t(c)]), c, len); }
    const char* blob(int c, int* len) const override { return bytesOf(sqlite3_value_blob(m_values[size_t(c)]), c, len); }

private:
    // SQLite gives a null pointer for an empty blob; callers then get an empty string of length 0
    // instead and need no null check.
    const char* bytesOf(const void* p, int c, int* len) const
    {
        *len = p ? sqlite3_value_bytes(m_values[size_t(c)]) : 0;
        return p ? static_cast<const char*>(p) : "";
    }

    std::shared_ptr<RowStatements> m_cache;
    QByteArray m_sql;
    sqlite3_stmt* m_stmt;
    int m_columns;
    // Valid until the next step, so nothing may hold on to a cell's text or blob once next() is
    // called.
    std::vector<sqlite3_value*> m_values; // of the current row
    bool m_done = false;
    Status m_status;
};

class QtRows : public RowReader {
public:
    explicit QtRows(QSqlDatabase& db) : m_q(db) { m_q.setForwardOnly(true); }

    Status start(const QString& sql, const QStringList& values)
    {
        if (!m_q.prepare(sql))
            return dbFailure(ErrStructure, m_q.lastError());
        for (const QString& v : values)
            m_q.addBindValue(v);
        if (!m_q.exec())
            return dbFailure(ErrStructure, m_q.lastError());
        m_values.resize(size_t(m_q.record().count()));
        m_utf8.resize(m_values.size());
        return {};
    }

    bool next() override
    {
        if (m_q.next()) {
            for (size_t c = 0; c < m_values.size(); ++c)
                m_values[c] = m_q.value(int(c));
            return true;
        }
        m_status = rowsEnd(m_q);
        return false;
    }
    Status status() const override { return m_status; }
    int columns() const override { return int(m_values.size()); }
    Kind kind(int c) const override
    {
        const QVariant& v = m_values[size_t(c)];
        if (v.isNull())
            return Null;
        switch (v.type()) {
        case QVariant::Bool:
        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::ULongLong: return Integer;
        case QVariant::Double: return Real;
        case QVariant::ByteArray: return Blob;
        default: return Text;
        }
    }
    qint64 integer(int c) const override { return m_values[size_t(c)].toLongLong(); }
    double real(int c) const override { return m_values[size_t(c)].toDouble(); }
    const char* text(int c, int* len) const override { return keep(c, m_values[size_t(c)].toString().toUtf8(), len); }
    const char* blob(int c, int* len) const override { return keep(c, m_values[size_t(c)].toByteArray(), len); }

private:
    // Stores the bytes per column so that the returned pointer outlives the call. It holds until
    // the same column is read again as text or blob, and reading other columns does not disturb
    // it.
    const char* keep(int c, const QByteArray& bytes, int* len) const
    {
        QByteArray& b = m_utf8[size_t(c)];
        b = bytes;
        *len = b.size();
        return b.constData();
    }

    QSqlQuery m_q;
    std::vector<QVariant> m_values;
    mutable std::vector<QByteArray> m_utf8;
    Status m_status;
};

// A text or blob cell as the text Qt SQL would give.
QString textOfCell(const RowReader& r, int c, RowReader::Kind k)
{
    int len = 0;
    const char* p = k == RowReader::Blob ? r.blob(c, &len) : r.text(c, &len);
    return QString::fromUtf8(p, len);
}

bool cellToBool(const RowReader& r, int c, RowReader::Kind k)
{
    switch (k) {
    case RowReader::Integer: return r.integer(c) != 0;
    case RowReader::Real: return r.real(c) != 0.0;
    case RowReader::Null: return false;
    default: {
        const QString s = textOfCell(r, c, k).toLower();
        // Any other text is true, "0.0" and "no" included; case does not matter for "false".
        return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false"));
    }
    }
}

double cellToDouble(const RowReader& r, int c, RowReader::Kind k)
{
    switch (k) {
    case RowReader::Integer: return double(r.integer(c));
    case RowReader::Real: return r.real(c);
    case RowReader::Null: return 0;
    default: return textOfCell(r, c, k).toDouble();
    }
}

// Tells a number too large for 32 bits (Wide) from a cell with no number in it. cellToVar refuses
// the first and lets the second through.
IntFit cellToInt(const RowReader& r, int c, RowReader::Kind k, int* out)
{
    *out = 0;
    switch (k) {
    case RowReader::Integer: return int32Of(r.integer(c), out);
    case RowReader::Real: return int32Of(r.real(c), out);
    case RowReader::Null: return IntFit::NoNumber;
    default: return int32Of(textOfCell(r, c, k), out);
    }
}

void textToStore(const RowReader& r, int c, RowReader::Kind k, QByteArray& store)
{
    switch (k) {
    case RowReader::Integer: store = QByteArray::number(r.integer(c)); return;
    case RowReader::Real:
        // The shortest text that reads back as the same number: 0.1 gives "0.1", not a long tail
        // of digits.
        store = QString::number(r.real(c), 'g', QLocale::FloatingPointShortest).toLatin1();
        return;
    default: {
        int len = 0;
        const char* p = k == RowReader::Blob ? r.blob(c, &len) : r.text(c, &len);
        ZunCp1251::fromUtf8(p, len, store);
    }
    }
}

} // namespace

// Returns null exactly when it fails, with the reason in st. A reader that is returned may still
// fail later, so its status() has to be checked once next() gives false.
std::unique_ptr<RowReader> readRows(ServerDb& sdb, const QString& sql, const QStringList& values, Status& st,
                                    RowEngine engine)
{
    st = {};
    sqlite3* handle = engine == RowEngine::Native ? sqliteHandle(sdb.db) : nullptr;
    if (!handle) {
        auto rows = std::make_unique<QtRows>(sdb.db);
        st = rows->start(sql, values);
        if (!st.ok())
            return nullptr;
        return rows;
    }
    // Prepared statements belong to the connection that made them, so another handle needs a new
    // cache. Readers still open on the old one keep it alive through their own pointer.
    if (!sdb.statements || sdb.statements->db() != handle)
        sdb.statements = std::make_shared<RowStatements>(handle);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = sdb.statements->take(text, st);
    if (!stmt)
        return nullptr;
    auto rows = std::make_unique<NativeRows>(sdb.statements, text, stmt);
    if (!rows->bind(values)) {
        // Copied out before the return destroys the reader, which also puts its statement back in
        // the cache.
        st = rows->status();
        return nullptr;
    }
    return rows;
}

namespace {

// As Qt SQL binds the value, so that a change stores what it stored before.
int bindVariant(sqlite3_stmt* s, int i, const QVariant& v)
{
    if (v.isNull())
        return sqlite3_bind_null(s, i);
    switch (v.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int: return sqlite3_bind_int(s, i, v.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong: return sqlite3_bind_int64(s, i, v.toLongLong());
    case QMetaType::Double: return sqlite3_bind_double(s, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // An empty but not null array is stored as a blob of length 0, not as null, because null
        // values were dealt with above.
        return sqlite3_bind_blob(s, i, b.constData(), b.size(), SQLITE_TRANSIENT);
    }
    default: {
        const QString t = v.toString();
        // The length is in bytes, not characters: a text of 3 UTF-16 units passes 6.
        return sqlite3_bind_text16(s, i, t.utf16(), t.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

// False means that the connection has no SQLite handle and nothing was tried, so the caller must
// write in another way. True means that the attempt was made here; whether it worked is in st, and
// *changed is set on success alone.
bool writeRows(ServerDb& sdb, const QString& sql, const QVariantList& values, Status& st, int* changed)
{
    st = {};
    sqlite3* handle = sqliteHandle(sdb.db);
    if (!handle)
        return false;
    if (!sdb.statements || sdb.statements->db() != handle)
        sdb.statements = std::make_shared<RowStatements>(handle);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = sdb.statements->take(text, st);
    if (!stmt)
        return true;
    int rc = SQLITE_OK;
    // Stops at the first value that cannot be bound; the step is then skipped and the binding
    // error goes into st.
    for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i)
        rc = bindVariant(stmt, i + 1, values.at(i));
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        *changed = sqlite3_changes(handle);
    else
        st = nativeFailure(rc, sqlite3_errmsg(handle), false);
    // Reached after success and failure alike, or the statement would be lost to the cache. It
    // comes after the error text is read, since the calls inside can replace that text.
    sdb.statements->giveBack(text, stmt);
    return true;
}

// Meant to come before the connection closes, as sqlite3_close refuses while prepared statements
// remain. A reader still open holds its own reference, so its statements live until it is
// destroyed.
void dropRowStatements(ServerDb& sdb) { sdb.statements.reset(); }

bool cellToInt(const RowReader& r, int c, int* out) { return cellToInt(r, c, r.kind(c), out) == IntFit::Fits; }

// For text and blob the result points into store, which must outlive out and stay unchanged while
// out is in use. False means that the column type cannot hold the number, and out is then null.
bool cellToVar(const RowReader& r, int c, uint8_t type, MDRVar& out, QByteArray& store)
{
    out = MDRVar{};
    out.type = type == MDR_NONE ? uint8_t(MDR_TEXT) : type;
    // Asked once, before the value is read: SQLite leaves the type of a value undefined after a
    // read that converts it.
    const RowReader::Kind k = r.kind(c);
    if (k == RowReader::Null) {
        out.isNull = 1;
        return true;
    }
    switch (out.type) {
    case MDR_BOOL: out.v.i = cellToBool(r, c, k) ? 1 : 0; return true;
    case MDR_INT32: {
        int i = 0; // the holder's member is not aligned
        if (cellToInt(r, c, k, &i) == IntFit::Wide) {
            out.isNull = 1;
            return false;
        }
        out.v.i = i;
        return true;
    }
    case MDR_DOUBLE:
        // 9007199254740993 would turn into 9007199254740992 as a double, so such an integer is
        // refused rather than rounded.
        if (k == RowReader::Integer && !exactInDouble(r.integer(c))) {
            out.isNull = 1;
            return false;
        }
        out.v.d = cellToDouble(r, c, k);
        return true;
    case MDR_BLOB: {
        int len = 0;
        // A text cell goes into a blob column as its UTF-8 bytes, without the conversion that
        // textToStore makes for text columns.
        const char* p = k == RowReader::Text ? r.text(c, &len) : r.blob(c, &len);
        store.resize(len);
        if (len)
            std::memcpy(store.data(), p, size_t(len));
        break;
    }
    default: textToStore(r, c, k, store); break;
    }
    out.v.t.len = store.size();
    out.v.t.ptr = store.constData();
    return true;
}

Status cellDoesNotFit(const RowReader& r, int c, const OutCol& col)
{
    QByteArray text;
    // Reads the refused cell again from the reader's current row, so this has to be called before
    // next() moves on.
    textToStore(r, c, r.kind(c), text);
    return valueDoesNotFit(col.table, col.name, col.type, fromArrayText(text.constData(), text.size()));
}

} // namespace zunsrv
