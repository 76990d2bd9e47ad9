/*
 * Answers read-only requests with packed arrays. A free select passes from bytes to text, through
 * SqlScanner, which admits a single select, and then runs under a time limit and, on SQLite, with
 * writes switched off; fillResult types its columns and reads it again when an integer column
 * proves too narrow. Requests that name a table take the columns from the schema instead and share
 * fillFromQuery for the rows. A look-up by key alone first finds the deepest table holding the key
 * and then runs the view planned for it. Failures come back as a Status, and a null table pointer
 * goes with its reason in st.
 */
#include "ServerQuery.h"

#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCodec>

#include "ServerConnection.h"
#include "ServerView.h"

namespace zunsrv {

namespace {

// Walks the words of an SQL text outside literals, quoted names and comments.
class SqlScanner {
public:
    // Keeps a reference to the text, so the string must outlive the scanner.
    explicit SqlScanner(const QString& s) : m_s(s) {}

    Status scan()
    {
        // Each branch moves m_i forward or returns, so the loop ends. Once a ";" has been seen,
        // only spaces, comments and further ";" may follow; anything else counts as a second
        // statement.
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            if (c.isSpace()) {
                ++m_i;
            } else if (startsWith("--")) {
                skipTo(QStringLiteral("\n"), false);
            } else if (startsWith("/*")) {
                if (!skipTo(QStringLiteral("*/"), true))
                    return Status::fail(ErrParams, QStringLiteral("незакрытый комментарий"));
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')
                       || c == QLatin1Char('[')) {
                if (!skipQuoted(c == QLatin1Char('[') ? QLatin1Char(']') : c))
                    return Status::fail(ErrParams, QStringLiteral("незакрытая строка или имя"));
                if (m_ended)
                    return secondStatement();
            } else if (c == QLatin1Char(';')) {
                // The first ";" fixes the end and later ones leave it alone: for "select 1; ; --
                // x" m_end is 9 and statement() gives "select 1;".
                if (!m_ended)
                    m_end = m_i + 1;
                m_ended = true;
                ++m_i;
            } else if (m_ended) {
                return secondStatement();
            } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
                const Status st = word();
                if (!st.ok())
                    return st;
            } else {
                ++m_i;
            }
        }
        if (m_first.isEmpty())
            return Status::fail(ErrParams, QStringLiteral("пустой запрос"));
        return {};
    }
    // The statement up to its ";": the database takes what follows it, even
    // a comment alone, for a second statement.
    QString statement() const { return m_ended ? m_s.left(m_end) : m_s; }

private:
    bool startsWith(const char* t) const { return m_s.midRef(m_i, 2) == QLatin1String(t); }

    bool skipTo(const QString& end, bool required)
    {
        const int at = m_s.indexOf(end, m_i + 2);
        m_i = at < 0 ? m_s.size() : at + end.size();
        return at >= 0 || !required;
    }

    bool skipQuoted(QChar close)
    {
        for (++m_i; m_i < m_s.size(); ++m_i) {
            if (m_s.at(m_i) != close)
                continue;
            // In 'a''b' the quote at index 2 is followed by another, so both are passed over and
            // the literal ends at index 5. Names in square brackets have no such doubling and end
            // at the first "]".
            if (close != QLatin1Char(']') && m_i + 1 < m_s.size() && m_s.at(m_i + 1) == close) {
                ++m_i; // doubled quote inside
                continue;
            }
            ++m_i;
            return true;
        }
        return false;
    }

    Status word()
    {
        const int start = m_i;
        // The word is taken whole, with digits, "_" and "$", so that a column called into_date is
        // not mistaken for into.
        while (m_i < m_s.size() && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == QLatin1Char('_')
                                    || m_s.at(m_i) == QLatin1Char('$')))
            ++m_i;
        const QString w = m_s.mid(start, m_i - start).toLower();
        if (m_first.isEmpty()) {
            // The first word decides for the whole text, so a query that begins with "with" is
            // refused too. Comments and spaces before it do not count.
            m_first = w;
            if (w != QLatin1String("select"))
                return Status::fail(ErrParams, QStringLiteral("разрешён только запрос select"));
        }
        // "select ... into" creates a table in some databases.
        if (w == QLatin1String("into"))
            return Status::fail(ErrParams, QStringLiteral("select into не разрешён"));
        return {};
    }

    static Status secondStatement() { return Status::fail(ErrParams, QStringLiteral("разрешён только один запрос")); }

    const QString& m_s;
    int m_i = 0;
    int m_end = 0; // just past the statement's ";"
    bool m_ended = false;
    QString m_first;
};

uint8_t typeOfQtField(const QSqlField& f)
{
    // Integers of any width start as int32 here; fillResult widens the column if a value turns out
    // not to fit. Types not named, dates among them, travel as text.
    switch (f.type()) {
    case QVariant::Bool: return MDR_BOOL;
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong: return MDR_INT32;
    case QVariant::Double: return MDR_DOUBLE;
    case QVariant::ByteArray: return MDR_BLOB;
    default: return MDR_TEXT;
    }
}

// Output columns of a result: typed from the schema where the column comes
// straight from a known table, else from what the database declares.
QVector<OutCol> resultColumns(const Schema& schema, const QSqlRecord& rec)
{
    QVector<OutCol> cols;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        OutCol col{f.name(), typeOfQtField(f), 0, {}};
        if (const TableMeta* t = schema.table(f.tableName())) {
            const int idx = t->fieldIndex(f.name());
            // A column renamed to something the table does not have is not found here and keeps
            // the type the driver reported.
            if (idx >= 0) {
                col.type = t->fields.at(idx).type;
                col.size = t->fields.at(idx).size;
                col.table = t->name;
            }
        }
        cols.append(col);
    }
    return cols;
}

// The rows of a query under fixed field types: a value the type cannot
// hold fails the read, naming the field. *wide (when given) gets instead the
// int32 column of such a value, which a double may hold. More rows than
// maxRows (when above 0) fail the read.
Status fillFromQuery(QSqlQuery& q, ArrayOut& out, int* wide = nullptr, int maxRows = 0)
{
    for (int n = 0; q.next(); ++n) {
        // n counts the rows already taken, so with maxRows 3 a result of exactly three rows passes
        // and the fourth row fails it.
        if (maxRows > 0 && n == maxRows)
            return Status::fail(ErrMemory, QStringLiteral("в ответе больше %1 строк; уточните запрос").arg(maxRows));
        if (out.appendRow(q))
            continue;
        const int c = out.rowFailedColumn();
        // Returns success although the read stopped halfway: the caller must look at *wide before
        // it uses the rows.
        if (wide && c >= 0 && out.type(c) == MDR_INT32) {
            *wide = c;
            return {};
        }
        return out.rowFailure();
    }
    return rowsEnd(q);
}

// A result's own columns take what they hold: an integer column with a value
// past 32 bits is read again as a double column (a value past 2^53 then
// fails), so that no value wraps. Each pass widens one more column; the
// rows of the last pass are the result.
Status fillResult(const Schema& schema, QSqlQuery& q, const QString& sql, ArrayOut& out, int maxRows)
{
    QSet<int> widened;
    for (;;) {
        QVector<OutCol> cols = resultColumns(schema, q.record());
        for (int c : qAsConst(widened))
            if (c < cols.size())
                cols[c].type = MDR_DOUBLE;
        Status st = out.define(cols);
        int wide = -1;
        if (st.ok())
            st = fillFromQuery(q, out, &wide, maxRows);
        if (!st.ok() || wide < 0)
            return st;
        // A widened column is defined as a double, so it cannot be reported as a wide int32 again,
        // and the loop ends after at most one extra pass per column. The rows gathered so far are
        // thrown away because the query starts over from its first row.
        widened.insert(wide);
        out.reset();
        if (!q.exec(sql))
            return dbFailure(ErrParams, q.lastError());
    }
}

const TableMeta* findTable(const Schema& schema, const QString& name, Status& st)
{
    // The name is checked as an identifier before the schema is asked. On null the reason is in
    // st; on success st is left as it was.
    const TableMeta* t = isIdentifier(name) ? schema.table(name) : nullptr;
    if (!t)
        st = Status::fail(ErrNotFound, QStringLiteral("таблица %1 не найдена").arg(name));
    return t;
}

QVector<OutCol> ownColumns(const TableMeta& t)
{
    QVector<OutCol> cols;
    for (const FieldMeta& f : t.fields)
        cols.append({f.name, f.type, f.size, t.name});
    return cols;
}
} // namespace

Status checkSelect(const QString& sql, QString* statement)
{
    SqlScanner scanner(sql);
    const Status st = scanner.scan();
    if (st.ok() && statement)
        *statement = scanner.statement();
    return st;
}

Status sqlSelect(ServerDb& sdb, const QByteArray& sql, ArrayOut& out, const ReadLimits& limits)
{
    // The database reads a statement only up to a zero byte: what follows
    // one would pass the checks and never run.
    int len = sql.size();
    // Zero bytes at the very end are dropped, so a text sent with its terminator is accepted; one
    // in the middle is refused below.
    while (len > 0 && sql.at(len - 1) == '\0')
        --len;
    if (sql.left(len).contains('\0'))
        return Status::fail(ErrParams, QStringLiteral("нулевой байт в тексте запроса"));
    QTextCodec::ConverterState state;
    // 106 is the registered number of UTF-8. remainingChars catches a character cut off at the end
    // of the text, which invalidChars alone would not show.
    const QString text = QTextCodec::codecForMib(106)->toUnicode(sql.constData(), len, &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return Status::fail(ErrParams, QStringLiteral("текст запроса не в кодировке UTF-8"));
    return sqlSelect(sdb, text, out, limits);
}

Status sqlSelect(ServerDb& sdb, const QString& sql, ArrayOut& out, const ReadLimits& limits)
{
    QString statement;
    Status st = checkSelect(sql, &statement);
    if (!st.ok())
        return st;
    // The database itself refuses any write while the statement runs.
    const bool sqlite = sdb.driver() == QLatin1String("QSQLITE");
    if (sqlite)
        sdb.exec(QStringLiteral("pragma query_only = 1"));
    {
        const ReadDeadline deadline(sdb.db, limits.timeMs); // ends before query_only does
        // Declared after the deadline, so it is destroyed before it, and the statement is closed
        // by the time query_only is switched back.
        QSqlQuery q(sdb.db);
        q.setForwardOnly(true);
        if (!q.exec(statement)) {
            st = dbFailure(ErrParams, q.lastError());
        } else {
            st = fillResult(sdb.schema, q, statement, out, limits.rows);
        }
        st = deadline.explain(st);
    }
    // The setting belongs to the connection, not to the statement: left on, it would make later
    // writes through this connection fail. It is switched back after a failed select as well.
    if (sqlite)
        sdb.exec(QStringLiteral("pragma query_only = 0"));
    return st;
}

QString selectColumns(const TableMeta& table)
{
    QStringList cols;
    for (const FieldMeta& f : table.fields)
        cols.append(quoted(f.name));
    return QStringLiteral("select %1 from %2").arg(cols.join(QStringLiteral(", ")), quoted(table.name));
}

Status tableStructure(const Schema& schema, const QString& table, ArrayOut& out)
{
    Status st;
    const TableMeta* t = findTable(schema, table, st);
    return t ? out.define(ownColumns(*t)) : st;
}

Status tableRecords(ServerDb& sdb, const QString& table, ArrayOut& out)
{
    Status st;
    const TableMeta* t = findTable(sdb.schema, table, st);
    if (!t)
        return st;
    st = out.define(ownColumns(*t));
    if (!st.ok())
        return st;
    QSqlQuery q(sdb.db);
    q.setForwardOnly(true);
    if (!q.exec(selectColumns(*t)))
        return dbFailure(ErrStructure, q.lastError());
    st = fillFromQuery(q, out);
    if (st.ok() && !out.addKeyLink())
        st = Status::fail(ErrStructure, QStringLiteral("ключ KeyLink не построен"));
    return st;
}

const TableMeta* mostDerivedHolder(ServerDb& sdb, const QString& key, Status& st)
{
    const TableMeta* best = nullptr;
    int depth = 0;
    // A key may be found in several tables of one chain, so all data tables are tried: if tables
    // with chains of 1, 2 and 3 hold it, the last wins. Between equal depths the first one met
    // stays.
    for (const TableMeta* t : sdb.schema.dataTables()) {
        QSqlQuery q(sdb.db);
        st = sdb.exec(QStringLiteral("select 1 from %1 where \"KeyLink\" = ?").arg(quoted(t->name)), {key}, &q);
        // A timeout ends the search instead of skipping the table, since the skipped table might
        // have been the deepest holder.
        if (st.code == ErrTimeout)
            return nullptr;
        if (!st.ok()) {
            st = {}; // a table the database lacks holds no row
            continue;
        }
        if (!q.next()) {
            st = rowsEnd(q);
            if (!st.ok())
                return nullptr;
            continue;
        }
        const int d = sdb.schema.chain(t).size();
        if (d > depth) {
            best = t;
            depth = d;
        }
    }
    return best;
}

Status recordByKeyLink(ServerDb& sdb, const QString& key, ArrayOut& out)
{
    Status st;
    const TableMeta* best = mostDerivedHolder(sdb, key, st);
    // st is looked at before best, because a null table means either a failed read or a key that
    // no table holds. The second case is a success with no columns.
    if (!st.ok())
        return st;
    if (!best)
        return out.define({});
    ViewPlan plan;
    st = planView(sdb.schema, best, plan);
    return st.ok() ? runView(sdb, plan, {key}, out) : st;
}

QStringList serverKey(const TableMeta& table, int keyNumber)
{
    if (keyNumber == 0)
        return {QStringLiteral("KeyLink")};
    if (keyNumber == 1 && table.name == QLatin1String("Measurement") && table.fieldIndex(QStringLiteral("locId")) >= 0)
        return {QStringLiteral("locId")};
    return {};
}

Status recordsByKey(ServerDb& sdb, const QString& table, int keyNumber, const ArrayIn& values, ArrayOut& out)
{
    Status st;
    const TableMeta* t = findTable(sdb.schema, table, st);
    if (!t)
        return st;
    const QStringList key = serverKey(*t, keyNumber);
    if (key.isEmpty())
        return Status::fail(ErrNotFound, QStringLiteral("у таблицы %1 нет ключа %2").arg(table).arg(keyNumber));
    // Key values are matched by position, not by field name: column 0 of record 0 belongs to the
    // first key field. Extra columns are ignored.
    const MDRData* rec = values.record(0);
    if (!rec || values.fieldCount() < key.size())
        return Status::fail(ErrParams, QStringLiteral("нет значений ключа"));
    QStringList where;
    QVariantList bound;
    for (int i = 0; i < key.size(); ++i) {
        const FieldMeta& f = t->fields.at(t->fieldIndex(key.at(i)));
        QVariant v;
        QString why;
        // The value is converted to the type of the key field and then bound, so one that does not
        // convert fails here, before the table is read.
        if (!fromVar(values.value(rec, i), f.type, v, &why))
            return Status::fail(ErrParams, QStringLiteral("значение ключа %1: %2").arg(f.name, why));
        where.append(quoted(f.name) + QStringLiteral(" = ?"));
        bound.append(v);
    }
    st = out.define(ownColumns(*t));
    if (!st.ok())
        return st;
    QSqlQuery q(sdb.db);
    st = sdb.exec(selectColumns(*t) + QStringLiteral(" where ") + where.join(QStringLiteral(" and ")), bound, &q);
    if (st.ok())
        st = fillFromQuery(q, out);
    if (st.ok() && !out.addKeyLink())
        st = Status::fail(ErrStructure, QStringLiteral("ключ KeyLink не построен"));
    return st;
}

} // namespace zunsrv
