/*
 * Creates, changes and drops data tables together with the Tables and Fields records that describe
 * them. The planning functions check a request against the loaded Schema and fill a TablePlan
 * without touching the database: planCreate gathers the fields and hands them to planNewTable,
 * while planChange merges the field changes into a working copy of the stored structure. applyPlan
 * then writes the plan, schema records first and the data table after them, and gathers the change
 * events last. dropTable needs no plan. Both writers stop at the first failure and undo nothing,
 * so they must run inside a transaction that the caller rolls back.
 */
#include "ServerDdl.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include "ServerArrays.h"

namespace zunsrv {

namespace {

const QString kKeyLink = QStringLiteral("KeyLink");
// Working name of the table that rebuildData fills before it takes the final name. Any table
// already bearing this name is dropped when a rebuild starts.
const QString kScratch = QStringLiteral("__ZunRebuild");

// Callers pass the name of a schema table. An unknown name yields the first schema table rather
// than an error, so a misspelt name would go unnoticed here.
const TableMeta& systemTable(const QString& name)
{
    for (const TableMeta& t : systemTables())
        if (t.name == name)
            return t;
    return systemTables().first();
}

bool isKeyLink(const QString& name) { return name.compare(kKeyLink, Qt::CaseInsensitive) == 0; }

// The one record of "_TABLES", which must carry the given flag.
Status readTablesRecord(const MDXCliParam* req, uint32_t flag, SchemaRow& row)
{
    ArrayIn arr;
    Status st = arr.fromParam(req, "_TABLES");
    if (st.ok())
        st = checkFieldNames(arr);
    if (!st.ok())
        return st;
    // The flag must match exactly, so a record that carries a further flag bit is refused as well.
    if (arr.recordCount() != 1 || arr.flags(arr.record(0)) != flag)
        return Status::fail(ErrParams, QStringLiteral("_TABLES: ожидается одна запись с флагом %1").arg(flag));
    return readSchemaRow(arr, arr.record(0), row);
}

// Field names of "_TBL" in order: identifiers, no two alike, KeyLink first.
Status readStructure(const MDXCliParam* req, QStringList& names)
{
    ArrayIn arr;
    Status st = arr.fromParam(req, "_TBL");
    if (!st.ok())
        return st;
    // Names are compared in lower case because the database ignores case in column names: "Depth"
    // and "depth" would collide in create table.
    QSet<QString> seen;
    for (int c = 0; c < arr.fieldCount(); ++c) {
        const QString n = arr.fieldName(c);
        if (!isIdentifier(n))
            return Status::fail(ErrParams, QStringLiteral("недопустимое имя поля «%1»").arg(n));
        if (seen.contains(n.toLower()))
            return Status::fail(ErrParams, QStringLiteral("поле %1 повторяется").arg(n));
        seen.insert(n.toLower());
        names.append(n);
    }
    // The spelling must be exact here. createData makes the first column the primary key, so
    // KeyLink has to lead the list in every structure that gets through.
    if (names.isEmpty() || names.first() != kKeyLink)
        return Status::fail(ErrParams, QStringLiteral("первым полем таблицы должно быть KeyLink"));
    return {};
}

// Turns an empty text into a null, so that "no reference" is stored in one form. A column that was
// not sent is left alone: put() would mark it as sent, and updateRow would then overwrite the
// stored value.
void emptyToNull(SchemaRow& row, const char* name)
{
    if (row.isSent(name) && row.text(name).isEmpty())
        row.put(name, nullOf(MDR_TEXT));
}

// Fills a column that is null, whether it was left out or sent as null. It suits new records only;
// in an update it would mark an unsent column as sent and replace what is stored.
void defaultTo(SchemaRow& row, const char* name, const QVariant& v)
{
    if (row.get(name).isNull())
        row.put(name, v);
}

// Accepts a missing parent, otherwise requires a known table whose chain of parents does not lead
// back to ownKey. For a new table ownKey is not in the schema yet, so in effect only the existence
// of the parent is tested.
Status checkParent(const Schema& schema, const QString& ownKey, SchemaRow& row)
{
    emptyToNull(row, "parent");
    const QString parent = row.text("parent");
    if (parent.isEmpty())
        return {};
    const TableMeta* t = schema.tableByKey(parent);
    if (!t)
        return Status::fail(ErrNotFound, QStringLiteral("родительская таблица %1 не найдена").arg(parent));
    QSet<QString> seen;
    // Walks from the proposed parent towards the root. If B is a child of A and A is to get B as
    // parent, the walk visits B, then A, which is ownKey, and the change is refused; a table named
    // as its own parent is caught at the first step. The seen set ends the walk when the stored
    // chain already has a loop that does not pass through ownKey.
    for (; t && !seen.contains(t->key); t = schema.tableByKey(t->parentKey)) {
        if (t->key == ownKey)
            return Status::fail(ErrParams, QStringLiteral("родительская таблица %1 образует цикл").arg(parent));
        seen.insert(t->key);
    }
    return {};
}

Status checkNameAndType(const SchemaRow& f)
{
    const QString name = f.text("nameLat");
    if (!isIdentifier(name))
        return Status::fail(ErrParams, QStringLiteral("недопустимое имя поля «%1»").arg(name));
    if (typeCodeOfKey(f.text("FieldsTypeKey")) == MDR_NONE)
        return Status::fail(ErrParams, QStringLiteral("поле %1: неизвестный тип «%2»").arg(name, f.text("FieldsTypeKey")));
    return {};
}

// Checks a field to be inserted and completes its record. `keys` holds the field keys already
// named in this request and gains this one, so the caller must pass the same set for all records
// of a request.
Status checkNewField(const Schema& schema, const QString& tableKey, SchemaRow& f, QSet<QString>& keys)
{
    const QString key = f.text("KeyLink");
    // The loaded schema still contains the fields that this request deletes, so the key of a
    // deleted field cannot be given to a new one in the same request.
    if (key.isEmpty() || keys.contains(key) || schema.fieldByKey(key))
        return Status::fail(ErrParams, QStringLiteral("ключ поля «%1» пуст или уже занят").arg(key));
    keys.insert(key);
    // TablesKey may be left out or null, since the next step fills it in; a different table's key
    // is an error rather than being silently replaced.
    if (f.isSent("TablesKey") && !f.get("TablesKey").isNull() && f.text("TablesKey") != tableKey)
        return Status::fail(ErrParams, QStringLiteral("поле %1 принадлежит другой таблице").arg(f.text("nameLat")));
    f.put("TablesKey", tableKey);
    emptyToNull(f, "TablesRefKey");
    defaultTo(f, "size_", 0);
    defaultTo(f, "hide", false);
    return checkNameAndType(f);
}

Status checkUniqueNames(const QStringList& names)
{
    QSet<QString> seen;
    for (const QString& n : names) {
        if (seen.contains(n.toLower()))
            return Status::fail(ErrParams, QStringLiteral("поле %1 повторяется").arg(n));
        seen.insert(n.toLower());
    }
    return {};
}

// A field of a table being changed, as it will be.
struct WorkField {
    QString key;
    QString name;
    QString typeKey;
    // Keeps the old name through a rename, since the values are still to be read from the old
    // column. Being empty also marks a field that the request adds.
    QString from; // stored column, empty for a new field
    uint8_t fromType = MDR_TEXT;
    // Position in the stored Fields record; matchStructure compares it with the new position to
    // see whether an otherwise untouched field needs a write.
    int storedPos = -1;
    int insertAt = -1; // index into plan.inserts
    int updateAt = -1; // index into plan.updates
    bool deleted = false;
};

int findWork(const QVector<WorkField>& work, const QString& key)
{
    for (int i = 0; i < work.size(); ++i)
        if (work.at(i).key == key && !work.at(i).deleted)
            return i;
    return -1;
}

// Applies the sent parts of an update to the working field; whatever was not sent keeps its stored
// value. Uniqueness of the new name is not tested here, because two fields may swap names and the
// first of the two updates would look like a duplicate. matchStructure tests the final names.
Status applyFieldUpdate(SchemaRow& f, const QString& tableKey, WorkField& w)
{
    if (f.isSent("TablesKey") && f.text("TablesKey") != tableKey)
        return Status::fail(ErrParams, QStringLiteral("поле %1 принадлежит другой таблице").arg(w.name));
    if (f.isSent("nameLat")) {
        const QString name = f.text("nameLat");
        if (!isIdentifier(name))
            return Status::fail(ErrParams, QStringLiteral("недопустимое имя поля «%1»").arg(name));
        // Tested against the name before the change, so KeyLink may be sent again under its own
        // name but not under another, not even one that differs in case alone.
        if (isKeyLink(w.name) && name != w.name)
            return Status::fail(ErrParams, QStringLiteral("поле KeyLink не переименовывается"));
        w.name = name;
    }
    if (f.isSent("FieldsTypeKey")) {
        if (typeCodeOfKey(f.text("FieldsTypeKey")) == MDR_NONE)
            return Status::fail(ErrParams, QStringLiteral("поле %1: неизвестный тип «%2»").arg(w.name, f.text("FieldsTypeKey")));
        w.typeKey = f.text("FieldsTypeKey");
    }
    emptyToNull(f, "TablesRefKey");
    return {};
}

// One record of "_FIELDS" of a change, into the working list and the plan.
Status readFieldChange(const Schema& schema, const ArrayIn& arr, int n, QSet<QString>& keys, QVector<WorkField>& work,
                       TablePlan& plan)
{
    const MDRData* rec = arr.record(n);
    SchemaRow f;
    Status st = readSchemaRow(arr, rec, f);
    if (!st.ok())
        return st;
    const uint32_t flag = arr.flags(rec);
    const QString key = f.text("KeyLink");
    // An insert goes to the plan at once. The working entry gets no source column and remembers
    // the index of its record, so that matchStructure can set the position there later.
    if (flag == MDR_FLAG_INSERT) {
        st = checkNewField(schema, plan.key, f, keys);
        if (!st.ok())
            return st;
        plan.inserts.append(f);
        WorkField w{key, f.text("nameLat"), f.text("FieldsTypeKey")};
        w.insertAt = plan.inserts.size() - 1;
        work.append(w);
        return {};
    }
    if (flag != MDR_FLAG_UPDATE && flag != MDR_FLAG_DELETE)
        return Status::fail(ErrParams, QStringLiteral("_FIELDS: неверные флаги %1").arg(flag));
    // Inserts put their keys into the same set, so a field added by this request cannot also be
    // updated or deleted by it.
    if (keys.contains(key))
        return Status::fail(ErrParams, QStringLiteral("поле с ключом «%1» названо дважды").arg(key));
    keys.insert(key);
    const int i = findWork(work, key);
    if (i < 0 || work.at(i).from.isEmpty())
        return Status::fail(ErrNotFound, QStringLiteral("поле с ключом «%1» не найдено в таблице").arg(key));
    WorkField& w = work[i];
    // A deleted field stays in the working list with its mark. matchStructure skips it, so its
    // name is free for another field of the same request.
    if (flag == MDR_FLAG_DELETE) {
        if (isKeyLink(w.name))
            return Status::fail(ErrParams, QStringLiteral("поле KeyLink не удаляется"));
        w.deleted = true;
        plan.deletes.append(key);
        return {};
    }
    st = applyFieldUpdate(f, plan.key, w);
    if (!st.ok())
        return st;
    // A copy of the record goes into the plan, hence the index: the position is not known yet and
    // matchStructure must write it into the plan's copy, not into f.
    plan.updates.append(f);
    w.updateAt = plan.updates.size() - 1;
    return {};
}

// The new structure must list exactly the fields that remain.
Status matchStructure(const QStringList& order, QVector<WorkField>& work, TablePlan& plan)
{
    QHash<QString, int> byName;
    QStringList names;
    for (int i = 0; i < work.size(); ++i)
        if (!work.at(i).deleted) {
            byName.insert(work.at(i).name, i);
            names.append(work.at(i).name);
        }
    Status st = checkUniqueNames(names);
    if (!st.ok())
        return st;
    // A field missing from the structure needs an explicit delete record, so that a client with an
    // outdated or incomplete list cannot drop a column and its values by omission.
    for (const QString& n : names)
        if (!order.contains(n))
            return Status::fail(ErrParams, QStringLiteral("поле %1 исчезает без записи удаления").arg(n));
    for (int pos = 0; pos < order.size(); ++pos) {
        if (!byName.contains(order.at(pos)))
            return Status::fail(ErrParams, QStringLiteral("поле %1 не описано записью Fields").arg(order.at(pos)));
        // The position goes into the record that is written anyway, replacing any value the client
        // sent; an untouched field gets an entry in plan.moves only if its position changed. With
        // KeyLink, a, b stored at 0, 1, 2 and a deleted, b comes to position 1: without an update
        // record of its own it is added to the moves as (key of b, 1).
        const WorkField& w = work.at(byName.value(order.at(pos)));
        if (w.insertAt >= 0)
            plan.inserts[w.insertAt].put("pos", pos);
        else if (w.updateAt >= 0)
            plan.updates[w.updateAt].put("pos", pos);
        else if (w.storedPos != pos)
            plan.moves.append({w.key, pos});
        plan.columns.append({w.name, typeCodeOfKey(w.typeKey), w.from, w.fromType, typeNameOfKey(w.typeKey)});
    }
    return {};
}

// True when the stored table already has the wanted shape. Comparing the source column as well
// catches a swap: if a and b of the same type exchange names and the order stays KeyLink, a, b,
// then names and types match place by place, yet the column now called a must take its values from
// b.
bool sameColumns(const TableMeta& old, const QVector<DataColumn>& cols)
{
    if (old.fields.size() != cols.size())
        return false;
    for (int i = 0; i < cols.size(); ++i)
        if (old.fields.at(i).name != cols.at(i).name || old.fields.at(i).name != cols.at(i).from
            || old.fields.at(i).type != cols.at(i).type)
            return false;
    return true;
}

// ---- writing ----

Status runWrite(Statements& st, const QString& sql, const QVariantList& values, bool mustMatch = false)
{
    QSqlQuery* q = nullptr;
    const Status ran = st.exec(sql, values, &q);
    if (!ran.ok())
        return ran;
    // Zero rows means the record is gone. Qt answers -1 when the number cannot be told, and that
    // counts as a failure too.
    if (mustMatch && q->numRowsAffected() <= 0)
        return Status::fail(ErrNotFound, QStringLiteral("запись %1 не найдена").arg(values.last().toString()));
    return {};
}

// Writes the full row: columns that were not sent go in as the typed nulls that the SchemaRow
// constructor gave them. Names and values both follow the column order of the schema table, which
// keeps them paired.
Status insertRow(Statements& st, const SchemaRow& row)
{
    QStringList cols, marks;
    for (const FieldMeta& f : row.meta->fields) {
        cols.append(quoted(f.name));
        marks.append(QStringLiteral("?"));
    }
    return runWrite(st,
                    QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(quoted(row.meta->name), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                    row.values.toList());
}

// Writes the sent columns only, so values the request did not mention survive. KeyLink is skipped
// because it selects the record and does not change.
Status updateRow(Statements& st, const SchemaRow& row, const QString& key)
{
    QStringList sets;
    QVariantList values;
    for (int c = 0; c < row.meta->fields.size(); ++c) {
        if (!row.sent.at(c) || row.meta->fields.at(c).name == kKeyLink)
            continue;
        sets.append(quoted(row.meta->fields.at(c).name) + QStringLiteral(" = ?"));
        values.append(row.values.at(c));
    }
    // With nothing to set, the key is assigned to itself. The statement stays valid and still
    // reports whether the record exists.
    if (sets.isEmpty())
        sets.append(QStringLiteral("\"KeyLink\" = \"KeyLink\""));
    values.append(key);
    return runWrite(st,
                    QStringLiteral("update %1 set %2 where \"KeyLink\" = ?")
                        .arg(quoted(row.meta->name), sets.join(QStringLiteral(", "))),
                    values, true);
}

// The first column becomes the primary key without a look at its name; readStructure and
// planNewTable have made sure that it is KeyLink.
Status createData(ServerDb& sdb, const QString& name, const QVector<DataColumn>& cols)
{
    QStringList defs;
    for (int i = 0; i < cols.size(); ++i)
        defs.append(quoted(cols.at(i).name) + QLatin1Char(' ') + sqlType(cols.at(i).type, sdb.driver())
                    + (i == 0 ? QStringLiteral(" not null primary key") : QString()));
    return sdb.exec(QStringLiteral("create table %1 (%2)").arg(quoted(name), defs.join(QStringLiteral(", "))));
}

// "locId" of "Measurement" is unique.
Status ensureIndexes(ServerDb& sdb, const QString& name, const QVector<DataColumn>& cols)
{
    // Other tables get no index here. The column is looked for as well, since the index cannot be
    // created once locId has been dropped or renamed.
    if (name != QLatin1String("Measurement"))
        return {};
    for (const DataColumn& c : cols)
        if (c.name == QLatin1String("locId"))
            return sdb.exec(QStringLiteral(
                "create unique index if not exists \"ux_Measurement_locId\" on \"Measurement\" (\"locId\")"));
    return {};
}

// The first row a query finds; empty when there is none.
Status firstRow(ServerDb& sdb, const QString& sql, QVariantList& row)
{
    QSqlQuery q(sdb.db);
    Status st = sdb.exec(sql, {}, &q);
    row.clear();
    // No row and a failed read both end next(), so rowsEnd() tells them apart. An empty row
    // together with an ok status therefore really means that nothing was found, which checkMove
    // and checkRetypes rely on.
    if (!st.ok() || !q.next())
        return st.ok() ? rowsEnd(q) : st;
    for (int i = 0; i < q.record().count(); ++i)
        row.append(q.value(i));
    return {};
}

// Records of the table would have no rows in the tables of its new chain.
Status checkMove(ServerDb& sdb, const TablePlan& plan)
{
    QVariantList row;
    // Asks under the old name, because a rename in the same plan has not been carried out yet. One
    // row is enough to refuse.
    Status st = firstRow(sdb, QStringLiteral("select 1 from %1 limit 1").arg(quoted(plan.oldName)), row);
    if (st.ok() && !row.isEmpty())
        st = Status::fail(ErrParams, QStringLiteral("таблица %1 содержит записи: другая родительская таблица задаётся "
                                                    "только пустой таблице")
                                         .arg(plan.oldName));
    return st;
}

// True (in SQL) for a value that the cast of the rebuild would turn into
// another one, as the client reads it back. SQLite keeps each value with its
// own type, so the test looks at that type rather than the column's.
QString valueChanges(const QString& x, uint8_t type)
{
    QString kept;
    switch (type) {
    case MDR_INT32:
        // A real 3.0 passes as 3, while 3.5 and the integer 2147483648 are refused. A text must
        // come back letter for letter: '7' does, but '007' would return as '7' and is refused.
        kept = QStringLiteral("typeof(%1) in ('integer', 'real') and %1 = cast(%1 as integer)"
                              " and %1 between -2147483648 and 2147483647"
                              " or typeof(%1) = 'text' and cast(cast(%1 as integer) as text) = %1"
                              " and cast(%1 as integer) between -2147483648 and 2147483647");
        break;
    case MDR_DOUBLE:
        // The integer 9007199254740993 becomes 9007199254740992 as a real and is refused. Texts
        // need two tests: '1.5' comes back from a real unchanged, but '5' comes back as '5.0', so
        // it passes through the integer test, within the range a double holds exactly. '1.50'
        // fails both.
        kept = QStringLiteral("typeof(%1) = 'real'"
                              " or typeof(%1) = 'integer' and cast(cast(%1 as real) as integer) = %1"
                              " or typeof(%1) = 'text' and (cast(cast(%1 as real) as text) = %1"
                              " or cast(cast(%1 as integer) as text) = %1"
                              " and cast(%1 as integer) between -9007199254740992 and 9007199254740992)");
        break;
    case MDR_BOOL:
        kept = QStringLiteral("typeof(%1) in ('integer', 'real') and %1 in (0, 1) or typeof(%1) = 'text' and %1 in ('0', '1')");
        break;
    case MDR_BLOB: // the bytes of a text are its UTF-8, which equal its characters only in ASCII
        kept = QStringLiteral("typeof(%1) = 'blob' or typeof(%1) = 'text' and length(%1) = length(cast(%1 as blob))");
        break;
    default: // a blob's bytes need not be a text at all
        // Texts and integers have an exact text form. A real passes only if reading its text gives
        // the same number again, since the digits written may be fewer than the value needs.
        kept = QStringLiteral("typeof(%1) in ('text', 'integer')"
                              " or typeof(%1) = 'real' and cast(cast(%1 as text) as real) = %1");
        break;
    }
    return QStringLiteral("%1 is not null and not (%2)").arg(x, kept.arg(x));
}

// A type change keeps every stored value or is refused, naming the field and
// the first value it would change.
Status checkRetypes(ServerDb& sdb, const TablePlan& plan)
{
    for (const DataColumn& c : plan.columns) {
        // A new column has no values to lose, and one that keeps its type is copied by rebuildData
        // without a cast.
        if (c.from.isEmpty() || c.type == c.fromType)
            continue;
        QVariantList row;
        const Status st = firstRow(sdb,
                                   QStringLiteral("select \"KeyLink\", %1 from %2 where %3 limit 1")
                                       .arg(quoted(c.from), quoted(plan.oldName), valueChanges(quoted(c.from), c.type)),
                                   row);
        if (!st.ok())
            return st;
        if (row.isEmpty())
            continue;
        const QVariant& v = row.at(1);
        // Binary data is not shown in the message, and a text is cut to 40 characters to keep the
        // message short.
        const QString value = v.type() == QVariant::ByteArray ? QStringLiteral("(двоичные данные)")
                                                              : QStringLiteral("«%1»").arg(v.toString().left(40));
        return Status::fail(ErrParams, QStringLiteral("поле %1: тип %2 изменил бы значение %3 записи %4; "
                                                      "тип поля меняется, только если все значения сохраняются")
                                           .arg(c.name, c.typeName, value, row.at(0).toString()));
    }
    return {};
}

// Builds the table anew beside the old one and moves the values over, so
// that renames, new and dropped columns and the column order all follow the
// schema; both databases run it inside a transaction.
Status rebuildData(ServerDb& sdb, const QString& oldName, const QString& newName, const QVector<DataColumn>& cols)
{
    // Clears away a table of the working name, should one exist, since createData would fail on
    // it.
    Status st = sdb.exec(QStringLiteral("drop table if exists %1").arg(quoted(kScratch)));
    if (st.ok())
        st = createData(sdb, kScratch, cols);
    QStringList targets, sources;
    // A new column has no source, so it is left out of both lists and its rows start as null. A
    // renamed column is read under its old name and written under the new one, and the cast is
    // added only where the type changes.
    for (const DataColumn& c : cols) {
        if (c.from.isEmpty())
            continue;
        targets.append(quoted(c.name));
        sources.append(c.type == c.fromType ? quoted(c.from)
                                            : QStringLiteral("cast(%1 as %2)").arg(quoted(c.from), sqlType(c.type, sdb.driver())));
    }
    if (st.ok())
        st = sdb.exec(QStringLiteral("insert into %1 (%2) select %3 from %4")
                          .arg(quoted(kScratch), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                               quoted(oldName)));
    // The old table must go before the rename, because the final name is usually the same one, or
    // differs only in case.
    if (st.ok())
        st = sdb.exec(QStringLiteral("drop table %1").arg(quoted(oldName)));
    if (st.ok())
        st = sdb.exec(QStringLiteral("alter table %1 rename to %2").arg(quoted(kScratch), quoted(newName)));
    // The index goes with the dropped table, so it has to be made again. Done earlier, "if not
    // exists" would find the old index of that name and create nothing.
    if (st.ok())
        st = ensureIndexes(sdb, newName, cols);
    return st;
}

// Reads the record back from the database for its packed form, so it must run after the last write
// that touches the record. A deletion has no record left to read and carries the key alone. A null
// `events` means that nobody wants them.
void addEvents(Statements& st, int code, const QString& table, const QString& key, QVector<ChangeEvent>* events)
{
    if (events)
        events->append({code, table, key, code == 603 ? QByteArray() : packedRow(st, systemTable(table), key)});
}

// Deletions, updates and moves must each hit a record: one that has vanished since the plan was
// made ends the work with ErrNotFound. A moved field has only its position written.
Status writeFields(Statements& st, const TablePlan& plan)
{
    Status s;
    for (const QString& k : plan.deletes)
        if (!(s = runWrite(st, QStringLiteral("delete from \"Fields\" where \"KeyLink\" = ?"), {k}, true)).ok())
            return s;
    for (const SchemaRow& f : plan.inserts)
        if (!(s = insertRow(st, f)).ok())
            return s;
    for (const SchemaRow& f : plan.updates)
        if (!(s = updateRow(st, f, f.text("KeyLink"))).ok())
            return s;
    for (const auto& m : plan.moves)
        if (!(s = runWrite(st, QStringLiteral("update \"Fields\" set \"pos\" = ? where \"KeyLink\" = ?"), {m.second, m.first},
                           true))
                 .ok())
            return s;
    return {};
}

} // namespace

// A fresh row holds a typed null in every column and counts none of them as sent. `values` and
// `sent` run parallel to the fields of the schema table, which is what lets a column index serve
// all three.
SchemaRow::SchemaRow(const QString& table) : meta(&systemTable(table))
{
    for (const FieldMeta& f : meta->fields) {
        values.append(nullOf(f.type));
        sent.append(false);
    }
}

// Marks the column as sent, so values set by the server are written by updateRow just like those
// from the client.
void SchemaRow::put(const char* name, const QVariant& v)
{
    const int c = column(name);
    values[c] = v;
    sent[c] = true;
}

Status readSchemaRow(const ArrayIn& arr, const MDRData* rec, SchemaRow& row)
{
    for (int j = 0; j < arr.fieldCount(); ++j) {
        // A value the client did not supply leaves its column unsent. That differs from a supplied
        // null, which an update writes over the stored value.
        if (!arr.isUser(rec, j))
            continue;
        const QString name = arr.fieldName(j);
        const int c = row.meta->fieldIndex(name);
        if (c < 0)
            return Status::fail(ErrNotFound, QStringLiteral("поле %1 не найдено в таблице %2").arg(name, row.meta->name));
        QVariant v;
        QString why;
        if (!fromVar(arr.value(rec, j), row.meta->fields.at(c).type, v, &why))
            return Status::fail(ErrParams, QStringLiteral("%1.%2: %3").arg(row.meta->name, name, why));
        row.values[c] = v;
        row.sent[c] = true;
    }
    return {};
}

// Plans a table from rows already in column order. It takes `fields` by value because
// checkNewField completes the records. plan.oldName stays empty, and applyPlan takes that as the
// sign of a new table.
Status planNewTable(const Schema& schema, const QString& name, const SchemaRow& table, QVector<SchemaRow> fields,
                    TablePlan& plan)
{
    if (!isIdentifier(name))
        return Status::fail(ErrParams, QStringLiteral("недопустимое имя таблицы «%1»").arg(name));
    if (schema.nameTaken(name))
        return Status::fail(ErrParams, QStringLiteral("имя таблицы %1 уже занято").arg(name));
    plan = TablePlan{};
    plan.table = table;
    plan.key = table.text("KeyLink");
    plan.newName = name;
    if (plan.key.isEmpty() || schema.tableByKey(plan.key))
        return Status::fail(ErrParams, QStringLiteral("ключ таблицы «%1» пуст или уже занят").arg(plan.key));
    plan.table.put("nameLat", name);
    for (const char* flag : {"hide", "noRes", "noResComp", "recArr"})
        defaultTo(plan.table, flag, false);
    Status st = checkParent(schema, plan.key, plan.table);
    if (!st.ok())
        return st;
    if (fields.isEmpty() || fields.first().text("nameLat") != kKeyLink)
        return Status::fail(ErrParams, QStringLiteral("первым полем таблицы должно быть KeyLink"));
    QSet<QString> keys;
    QStringList names;
    for (int i = 0; i < fields.size(); ++i) {
        if (!(st = checkNewField(schema, plan.key, fields[i], keys)).ok())
            return st;
        // The position is the place in the list, whatever the record said, so numbering starts at
        // 0 with KeyLink and has no gaps.
        fields[i].put("pos", i);
        names.append(fields.at(i).text("nameLat"));
        plan.columns.append({names.last(), typeCodeOfKey(fields.at(i).text("FieldsTypeKey"))});
    }
    if (fields.size() > 255)
        return Status::fail(ErrParams, QStringLiteral("слишком много полей: %1").arg(fields.size()));
    plan.inserts = fields;
    plan.rebuild = true;
    return checkUniqueNames(names);
}

Status planCreate(const Schema& schema, const QString& name, const MDXCliParam* request, TablePlan& plan)
{
    QStringList order;
    SchemaRow table(QStringLiteral("Tables"));
    Status st = readStructure(request, order);
    if (st.ok())
        st = readTablesRecord(request, MDR_FLAG_INSERT, table);
    if (!st.ok())
        return st;
    if (table.isSent("nameLat") && table.text("nameLat") != name)
        return Status::fail(ErrParams, QStringLiteral("имя в записи Tables не совпадает с %1").arg(name));
    ArrayIn arr;
    if (!(st = arr.fromParam(request, "_FIELDS")).ok() || !(st = checkFieldNames(arr)).ok())
        return st;
    QHash<QString, SchemaRow> byName;
    for (int n = 0; n < arr.recordCount(); ++n) {
        SchemaRow f;
        if (arr.flags(arr.record(n)) != MDR_FLAG_INSERT)
            return Status::fail(ErrParams, QStringLiteral("_FIELDS: новая таблица принимает только новые поля"));
        if (!(st = readSchemaRow(arr, arr.record(n), f)).ok())
            return st;
        if (byName.contains(f.text("nameLat")))
            return Status::fail(ErrParams, QStringLiteral("поле %1 повторяется").arg(f.text("nameLat")));
        byName.insert(f.text("nameLat"), f);
    }
    QVector<SchemaRow> fields;
    // Puts the records, which may come in any order, into the order of the structure. take()
    // removes each match, so whatever remains in byName afterwards is a field record that the
    // structure does not name.
    for (const QString& n : order) {
        if (!byName.contains(n))
            return Status::fail(ErrParams, QStringLiteral("поле %1 не описано записью Fields").arg(n));
        fields.append(byName.take(n));
    }
    if (!byName.isEmpty())
        return Status::fail(ErrParams, QStringLiteral("поля %1 нет в структуре таблицы").arg(byName.keys().first()));
    return planNewTable(schema, name, table, fields, plan);
}

Status planChange(const Schema& schema, const QString& name, const MDXCliParam* request, TablePlan& plan)
{
    plan = TablePlan{};
    QStringList order;
    Status st = readStructure(request, order);
    if (st.ok())
        st = readTablesRecord(request, MDR_FLAG_UPDATE, plan.table);
    if (!st.ok())
        return st;
    plan.key = plan.table.text("KeyLink");
    const TableMeta* old = schema.tableByKey(plan.key);
    if (!old)
        return Status::fail(ErrNotFound, QStringLiteral("таблица с ключом «%1» не найдена").arg(plan.key));
    if (plan.table.isSent("nameLat") && plan.table.text("nameLat") != name)
        return Status::fail(ErrParams, QStringLiteral("имя в записи Tables не совпадает с %1").arg(name));
    if (!isIdentifier(name))
        return Status::fail(ErrParams, QStringLiteral("недопустимое имя таблицы «%1»").arg(name));
    // nameTaken() ignores case and knows the table itself, so its own name must be let through
    // first. That also allows a change of case alone, such as "Points" to "points".
    if (name.compare(old->name, Qt::CaseInsensitive) != 0 && schema.nameTaken(name))
        return Status::fail(ErrParams, QStringLiteral("имя таблицы %1 уже занято").arg(name));
    plan.oldName = old->name;
    plan.newName = name;
    plan.table.put("nameLat", name);
    if (plan.table.isSent("parent") && !(st = checkParent(schema, plan.key, plan.table)).ok())
        return st;
    // A parent sent again with its stored value is no move, so a table with records can still take
    // the rest of the change.
    plan.reparent = plan.table.isSent("parent") && plan.table.text("parent") != old->parentKey;

    // The working list starts as the stored structure, each field being its own source. The
    // records of the request then alter it.
    QVector<WorkField> work;
    for (const FieldMeta& f : old->fields) {
        WorkField w{f.key, f.name, f.typeKey, f.name, f.type};
        w.storedPos = f.pos;
        work.append(w);
    }
    ArrayIn arr;
    if (!(st = arr.fromParam(request, "_FIELDS")).ok() || !(st = checkFieldNames(arr)).ok())
        return st;
    QSet<QString> keys;
    for (int n = 0; n < arr.recordCount(); ++n)
        if (!(st = readFieldChange(schema, arr, n, keys, work, plan)).ok())
            return st;
    if (!(st = matchStructure(order, work, plan)).ok())
        return st;
    // Name, order, set or type of the columns call for a rebuild; a change of other properties,
    // such as a field's size, touches only the schema records. The name comparison heeds case
    // here, so "Points" to "points" is a rebuild too.
    plan.rebuild = plan.oldName != plan.newName || !sameColumns(*old, plan.columns);
    return {};
}

// Carries out a plan from planNewTable, planCreate or planChange. The refusals that depend on
// stored rows come before the first write. Events are added only once everything has been written,
// so a failure leaves `events` as it was.
Status applyPlan(ServerDb& sdb, Statements& st, const TablePlan& plan, QVector<ChangeEvent>* events)
{
    const bool isNew = plan.oldName.isEmpty();
    // Checked inside the transaction, against the rows as they now stand.
    Status s = isNew || !plan.reparent ? Status{} : checkMove(sdb, plan);
    // Must come before rebuildData, whose casts would alter unsuitable values without an error.
    if (s.ok() && !isNew && plan.rebuild)
        s = checkRetypes(sdb, plan);
    if (s.ok())
        s = isNew ? insertRow(st, plan.table) : updateRow(st, plan.table, plan.key);
    if (s.ok())
        s = writeFields(st, plan);
    if (s.ok() && isNew)
        s = createData(sdb, plan.newName, plan.columns);
    if (s.ok() && isNew)
        s = ensureIndexes(sdb, plan.newName, plan.columns);
    if (s.ok() && !isNew && plan.rebuild)
        s = rebuildData(sdb, plan.oldName, plan.newName, plan.columns);
    if (!s.ok())
        return s;
    addEvents(st, isNew ? 601 : 602, QStringLiteral("Tables"), plan.key, events);
    for (const QString& k : plan.deletes)
        addEvents(st, 603, QStringLiteral("Fields"), k, events);
    for (const SchemaRow& f : plan.inserts)
        addEvents(st, 601, QStringLiteral("Fields"), f.text("KeyLink"), events);
    for (const SchemaRow& f : plan.updates)
        addEvents(st, 602, QStringLiteral("Fields"), f.text("KeyLink"), events);
    // A moved field had no record in the request, but its stored record changed, so it is
    // announced as an update like the others.
    for (const auto& m : plan.moves)
        addEvents(st, 602, QStringLiteral("Fields"), m.first, events);
    return {};
}

Status dropTable(ServerDb& sdb, Statements& st, const QString& name, QVector<ChangeEvent>* events)
{
    const TableMeta* t = isIdentifier(name) ? sdb.schema.table(name) : nullptr;
    if (!t)
        return Status::fail(ErrNotFound, QStringLiteral("таблица %1 не найдена").arg(name));
    if (t->system)
        return Status::fail(ErrParams, QStringLiteral("таблица %1 не удаляется").arg(name));
    // Dropping a parent would leave its children pointing at a key that no longer exists. Direct
    // children are enough to test, as deeper ones imply a direct one.
    for (const TableMeta* other : sdb.schema.dataTables())
        if (other->parentKey == t->key)
            return Status::fail(ErrParams, QStringLiteral("таблица %1 является родительской для %2").arg(name, other->name));
    const TableMeta gone = *t; // the schema is reloaded after the request
    // Finding no field records is accepted here, whereas the Tables record in the next step must
    // exist.
    Status s = runWrite(st, QStringLiteral("delete from \"Fields\" where \"TablesKey\" = ?"), {gone.key});
    if (s.ok())
        s = runWrite(st, QStringLiteral("delete from \"Tables\" where \"KeyLink\" = ?"), {gone.key}, true);
    if (s.ok())
        s = sdb.exec(QStringLiteral("drop table %1").arg(quoted(gone.name)));
    if (!s.ok())
        return s;
    for (const FieldMeta& f : gone.fields)
        addEvents(st, 603, QStringLiteral("Fields"), f.key, events);
    addEvents(st, 603, QStringLiteral("Tables"), gone.key, events);
    return {};
}

} // namespace zunsrv
