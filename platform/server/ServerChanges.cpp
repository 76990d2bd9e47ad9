/*
 * Turns a client's packed array of flagged records into SQL and runs it. parseChange checks the
 * table, the field names and the records against the schema and copies the values out without
 * writing to the database. applyChange later takes the records in order through runChange and,
 * when events are wanted, reads each inserted or updated row back through RowPacker. Neither opens
 * a transaction: applyChange stops at the first failure, and the records written before it stay
 * until the caller rolls back.
 */
#include "ServerChanges.h"

#include <QSet>
#include <QSqlError>

#include <utility>

#include "ServerArrays.h"
#include "ServerQuery.h"
#include "ServerRows.h"

namespace zunsrv {

namespace {

const QString kKeyLink = QStringLiteral("KeyLink");

// The key is converted as text, so an integer KeyLink 42 is read as "42". A missing column (keyCol
// -1), a null and an empty text are all refused.
Status readKey(const ArrayIn& arr, const MDRData* rec, int keyCol, int n, QString& key)
{
    const MDRVar v = keyCol >= 0 ? arr.value(rec, keyCol) : MDRVar{};
    QVariant text;
    // fromVar succeeds on a null or typeless value, so its success alone does not prove that there
    // is a key.
    if (v.type == MDR_NONE || v.isNull || !fromVar(v, MDR_TEXT, text, nullptr) || text.toString().isEmpty())
        return Status::fail(ErrParams, QStringLiteral("запись %1 без KeyLink").arg(n));
    key = text.toString();
    return {};
}

// colOf gives, for each array column, its index in t.fields, or -1 when the table has no such
// field. On failure rc may be partly filled.
Status readRecord(const TableMeta& t, const ArrayIn& arr, const QVector<int>& colOf, int keyCol, int n,
                  RecordChange& rc)
{
    const MDRData* rec = arr.record(n);
    rc.flag = arr.flags(rec);
    // Compared for equality rather than tested as bits: a record carrying insert and update
    // together (1 + 2 = 3), or no flag at all, is refused.
    if (rc.flag != MDR_FLAG_INSERT && rc.flag != MDR_FLAG_UPDATE && rc.flag != MDR_FLAG_DELETE)
        return Status::fail(ErrParams, QStringLiteral("запись %1: неверные флаги %2").arg(n).arg(rc.flag));
    // Only marked fields reach rc.values, so an unmarked KeyLink would be missing from the
    // insert's column list even if it held a value.
    if (rc.flag == MDR_FLAG_INSERT && !(keyCol >= 0 && arr.isUser(rec, keyCol)))
        return Status::fail(ErrParams, QStringLiteral("новая запись %1 без KeyLink").arg(n));
    Status st = readKey(arr, rec, keyCol, n, rc.key);
    // A delete needs the key alone; its other fields are not looked at, so an unknown or
    // unconvertible one does no harm.
    if (!st.ok() || rc.flag == MDR_FLAG_DELETE)
        return st;
    rc.values.reserve(arr.fieldCount());
    for (int c = 0; c < arr.fieldCount(); ++c) {
        // Unmarked fields keep what the database holds. In an update KeyLink serves to find the
        // row and is not set, even when marked.
        if (!arr.isUser(rec, c) || (c == keyCol && rc.flag == MDR_FLAG_UPDATE))
            continue;
        // An unknown column counts as an error only once a record marks it.
        if (colOf.at(c) < 0)
            return Status::fail(ErrNotFound, QStringLiteral("поле %1 не найдено в таблице %2").arg(arr.fieldName(c), t.name));
        const FieldMeta& f = t.fields.at(colOf.at(c));
        QVariant v;
        QString why;
        if (!fromVar(arr.value(rec, c), f.type, v, &why))
            return Status::fail(ErrParams, QStringLiteral("поле %1: %2").arg(f.name, why));
        rc.values.append({f.name, v});
    }
    return {};
}

// Delete of a folder that still holds tables would hide them.
Status checkFolderDelete(Statements& st, const QString& key)
{
    QSqlQuery* q = nullptr;
    const Status found = st.exec(QStringLiteral("select \"nameLat\" from \"Tables\" where \"TablesTypeKey\" = ?"), {key}, &q);
    if (!found.ok())
        return found;
    // A false next() means either no row or a failed read. The name has to be copied and rowsEnd
    // asked before finish(), which drops the row and clears the query's last error.
    const bool used = q->next();
    const QString name = used ? q->value(0).toString() : QString();
    const Status read = used ? Status{} : rowsEnd(*q);
    q->finish();
    if (!read.ok())
        return read;
    if (used)
        return Status::fail(ErrParams, QStringLiteral("папка %1 содержит таблицу %2").arg(key, name));
    return {};
}

// The statement of a change, made once for a run of records that mark the
// same fields: a group edit sends many records of one shape.
class ChangeSql {
public:
    // The remembered text is matched by flag and fields but not by table, so one ChangeSql must
    // serve one table. A hundred updates marking the same two fields build the text once.
    Status sqlFor(const TableMeta& t, const RecordChange& rc, QString& sql)
    {
        if (!m_sql.isEmpty() && rc.flag == m_flag && sameFields(rc)) {
            sql = m_sql;
            return {};
        }
        // Emptied first, so that a failure below leaves nothing for the next record to match.
        m_sql.clear();
        QStringList names;
        for (const FieldValue& fv : rc.values) {
            // Checked again although parseChange did so: the schema may have lost the field since.
            // Quoting alone would not catch that.
            if (t.fieldIndex(fv.field) < 0)
                return Status::fail(ErrNotFound, QStringLiteral("поле %1 не найдено в таблице %2").arg(fv.field, t.name));
            names.append(quoted(fv.field));
        }
        if (rc.flag == MDR_FLAG_INSERT) {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks.append(QStringLiteral("?"));
            sql = QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(quoted(t.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else if (rc.flag == MDR_FLAG_UPDATE) {
            QStringList sets;
            for (const QString& n : names)
                sets.append(n + QStringLiteral(" = ?"));
            // An update that marks nothing still needs a set clause. Assigning KeyLink to itself
            // changes no value but counts the row, so runChange can still tell that the key is
            // missing.
            if (sets.isEmpty())
                sets.append(QStringLiteral("\"KeyLink\" = \"KeyLink\""));
            sql = QStringLiteral("update %1 set %2 where \"KeyLink\" = ?").arg(quoted(t.name), sets.join(QStringLiteral(", ")));
        } else {
            sql = QStringLiteral("delete from %1 where \"KeyLink\" = ?").arg(quoted(t.name));
        }
        m_flag = rc.flag;
        m_fields.clear();
        for (const FieldValue& fv : rc.values)
            m_fields.append(fv.field);
        m_sql = sql;
        return {};
    }

private:
    // Order matters too: the values are bound by position, so the same fields in another order
    // need their own text.
    bool sameFields(const RecordChange& rc) const
    {
        if (rc.values.size() != m_fields.size())
            return false;
        for (int i = 0; i < m_fields.size(); ++i)
            if (rc.values.at(i).field != m_fields.at(i))
                return false;
        return true;
    }

    // The flag and fields that m_sql was built for; they mean something only while m_sql is not
    // empty.
    uint32_t m_flag = 0;
    QVector<QString> m_fields;
    QString m_sql;
};

// The order of the bound values has to follow the text from ChangeSql: the field values first,
// then the key for the where clause.
Status runChange(ServerDb& sdb, Statements& st, ChangeSql& shapes, const TableMeta& t, const RecordChange& rc)
{
    if (rc.flag == MDR_FLAG_DELETE && t.name == QLatin1String("TablesType")) {
        const Status fs = checkFolderDelete(st, rc.key);
        if (!fs.ok())
            return fs;
    }
    QString sql;
    const Status made = shapes.sqlFor(t, rc, sql);
    if (!made.ok())
        return made;
    QVariantList values;
    values.reserve(rc.values.size() + 1);
    for (const FieldValue& fv : rc.values)
        values.append(fv.value);
    // An insert already has its key among the values.
    if (rc.flag != MDR_FLAG_INSERT)
        values.append(rc.key);
    int changed = 0;
    Status written;
    // When writeRows returns false the statement goes through the prepared queries in Statements
    // instead; both ways must leave the row count in changed.
    if (writeRows(sdb, sql, values, written, &changed)) {
        if (!written.ok())
            return passOn(written, ErrParams, t.name);
    } else {
        QSqlQuery* q = nullptr;
        written = st.exec(sql, values, &q);
        if (!written.ok())
            return passOn(written, ErrParams, t.name);
        changed = q->numRowsAffected();
    }
    // An update or delete that touched no row is a failure, so a client learns that its record is
    // gone. A count of -1, which Qt gives when the number is unknown, fails as well.
    if (rc.flag != MDR_FLAG_INSERT && changed <= 0)
        return Status::fail(ErrNotFound, QStringLiteral("запись %1 не найдена в таблице %2").arg(rc.key, t.name));
    return {};
}

} // namespace

// why is written only on failure and must not be null.
bool Statements::run(const QString& sql, const QVariantList& values, QSqlQuery** out, QString* why)
{
    const Status st = exec(sql, values, out);
    if (!st.ok())
        *why = st.text;
    return st.ok();
}

// The query handed out belongs to the cache. Running the same text again reuses it and discards
// its earlier rows, so read them before the next call. On failure *out is not set.
Status Statements::exec(const QString& sql, const QVariantList& values, QSqlQuery** out, int code)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        QSqlQuery q(m_db);
        // Has to precede prepare to take effect; the rows can then be stepped through only with
        // next().
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return dbFailure(code, q.lastError());
        it = m_cache.insert(sql, q);
    }
    // Value i fills the i-th question mark, replacing what a reused query had there.
    for (int i = 0; i < values.size(); ++i)
        it->bindValue(i, values.at(i));
    if (!it->exec())
        return dbFailure(code, it->lastError());
    *out = &it.value();
    return {};
}

Status checkFieldNames(const ArrayIn& arr)
{
    QSet<QString> seen;
    for (int c = 0; c < arr.fieldCount(); ++c) {
        const QString name = arr.fieldName(c);
        if (seen.contains(name.toLower()))
            return Status::fail(ErrParams, QStringLiteral("поле %1 задано в записи дважды").arg(name));
        seen.insert(name.toLower());
    }
    return {};
}

// TablesType is not listed: folders may be changed as records, which is why runChange checks a
// folder before deleting it.
bool isSchemaOnly(const QString& table)
{
    return table == QLatin1String("Tables") || table == QLatin1String("Fields") || table == QLatin1String("FieldsType");
}

// Use out only when the status is ok: a bad record leaves the ones before it in place.
Status parseChange(const Schema& schema, const QString& table, const QByteArray& packed, TableChange& out)
{
    const TableMeta* t = isIdentifier(table) ? schema.table(table) : nullptr;
    if (!t)
        return Status::fail(ErrNotFound, QStringLiteral("таблица %1 не найдена").arg(table));
    if (isSchemaOnly(t->name))
        return Status::fail(ErrParams, QStringLiteral("таблица %1 меняется только запросами схемы").arg(t->name));
    ArrayIn arr;
    Status st = arr.unpack(packed);
    if (st.ok())
        st = checkFieldNames(arr);
    if (!st.ok())
        return st;
    QVector<int> colOf;
    for (int c = 0; c < arr.fieldCount(); ++c)
        colOf.append(t->fieldIndex(arr.fieldName(c)));
    out.table = t->name;
    out.records.clear();
    const int count = arr.recordCount();
    out.records.reserve(count);
    const int keyCol = arr.field(kKeyLink);
    for (int n = 0; n < count; ++n) {
        RecordChange rc;
        st = readRecord(*t, arr, colOf, keyCol, n, rc);
        if (!st.ok())
            return st;
        out.records.append(std::move(rc));
    }
    return {};
}

Status applyChange(ServerDb& sdb, Statements& st, const TableChange& change, QVector<ChangeEvent>* events)
{
    // The schema may have changed since the change was read (a block).
    const TableMeta* t = sdb.schema.table(change.table);
    if (!t)
        return Status::fail(ErrNotFound, QStringLiteral("таблица %1 не найдена").arg(change.table));
    // The packer keeps a reference to the table, so the schema must not be loaded again while this
    // loop runs.
    RowPacker rows(*t);
    ChangeSql shapes;
    for (const RecordChange& rc : change.records) {
        const Status rs = runChange(sdb, st, shapes, *t, rc);
        if (!rs.ok())
            return rs;
        if (!events)
            continue;
        // The last branch stands for delete; it relies on parseChange having let only the three
        // flags through.
        const int code = rc.flag == MDR_FLAG_INSERT ? 601 : rc.flag == MDR_FLAG_UPDATE ? 602 : 603;
        QByteArray row;
        // A row that its notification cannot carry whole fails the change:
        // every client would show a wrong value.
        const Status packed = code == 603 ? Status{} : rows.pack(sdb, rc.key, row);
        if (!packed.ok())
            return packed;
        events->append({code, t->name, rc.key, row});
    }
    return {};
}

// Column i of the select must be field i of the array, both following table.fields. A failed
// define is not reported here: m_ready stays false and both pack methods give an empty result.
RowPacker::RowPacker(const TableMeta& table) : m_table(table)
{
    QVector<OutCol> cols;
    for (const FieldMeta& f : table.fields)
        cols.append({f.name, f.type, f.size, table.name});
    m_ready = m_out.define(cols).ok();
    m_sql = selectColumns(table) + QStringLiteral(" where \"KeyLink\" = ?");
}

// A failed statement and an absent row look the same to the caller: both give empty bytes.
QByteArray RowPacker::pack(Statements& st, const QString& key)
{
    QSqlQuery* q = nullptr;
    QString why;
    if (!m_ready || !st.run(m_sql, {key}, &q, &why))
        return {};
    const QByteArray packed = q->next() ? packRecord(m_out.appendRowRecord(*q, true)) : QByteArray();
    q->finish();
    return packed;
}

// Only a value that does not fit its field comes back as a failure. When there is no row to read
// the status is ok and packed is empty.
Status RowPacker::pack(ServerDb& sdb, const QString& key, QByteArray& packed)
{
    packed.clear();
    Status st;
    const std::unique_ptr<RowReader> rows = m_ready ? readRows(sdb, m_sql, {key}, st) : nullptr;
    if (!rows || !rows->next())
        return {};
    MDRData* rec = m_out.begin();
    QByteArray store;
    MDRVar v;
    for (int c = 0; rec && c < m_out.fieldCount(); ++c) {
        if (!cellToVar(*rows, c, m_out.type(c), v, store)) {
            // The record was begun but not posted, so it has to be deleted here.
            MDARecDel(rec);
            return cellDoesNotFit(*rows, c, {m_table.fields.at(c).name, m_out.type(c), 0, m_table.name});
        }
        if (!m_out.set(rec, c, v, true)) {
            MDARecDel(rec);
            rec = nullptr;
        }
    }
    packed = packRecord(rec && m_out.post(rec) ? rec : nullptr);
    return {};
}

// Deletes the record once its bytes are taken, so the array does not grow over a batch. The
// caller's pointer is dead afterwards.
QByteArray RowPacker::packRecord(MDRData* rec)
{
    const QByteArray packed = m_out.packRecord(rec);
    if (rec)
        MDARecDel(rec);
    return packed;
}

// Defines a whole array for a single row; for several rows keep one RowPacker.
QByteArray packedRow(Statements& st, const TableMeta& table, const QString& key) { return RowPacker(table).pack(st, key); }

} // namespace zunsrv
