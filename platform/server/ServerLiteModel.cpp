/*
 * Answers two read requests: the model of a record or table, and the list of records a link may
 * point to. For a model, the payload selects a table, and its chain is walked once; part() packs
 * each table's structure and record and hands the raw values to describe(), which adds one text
 * record per field. The result is the description array followed by the parts in chain order. Both
 * requests take their display text from displayTarget, so a link reads the same in either.
 */
#include "ServerLiteModel.h"

#include <QSqlQuery>

#include "ServerQuery.h"
#include "ServerView.h"

namespace zunsrv {

namespace {

QVector<OutCol> liteColumns()
{
    // The order must match that of texts in describe(), which fills these columns by position.
    const char* names[LiteColumns] = {"table", "field", "caption", "type", "link", "display", "items"};
    QVector<OutCol> cols;
    for (const char* n : names)
        cols.append({QLatin1String(n), MDR_TEXT, 0});
    return cols;
}

// A GUID_REF field's text for a linked key: the display rule of the view.
QString linkDisplay(ServerDb& sdb, const FieldMeta& f, const QVariant& linked)
{
    // The display column may belong to another table than the referenced one, so the query goes to
    // target, where the row has the same KeyLink. No target, a null link, a missing row or a
    // failed query all give an empty text, and the description is still built.
    QString field;
    const TableMeta* target = displayTarget(sdb.schema, f, field);
    if (!target || linked.isNull())
        return {};
    QSqlQuery q(sdb.db);
    const Status st = sdb.exec(QStringLiteral("select %1 from %2 where \"KeyLink\" = ?").arg(quoted(field), quoted(target->name)),
                               {linked}, &q);
    return st.ok() && q.next() ? q.value(0).toString() : QString();
}

QString enumText(const QStringList& items, const QVariant& v)
{
    // Items count from zero, so 2 picks the third. The null check matters because a null integer
    // variant converts to 0 with ok set and would otherwise show the first item.
    bool ok = false;
    const int i = v.toInt(&ok);
    return !v.isNull() && ok && i >= 0 && i < items.size() ? items.at(i) : QString();
}

// One description record per field of the table; `row` holds the record's
// values in column order (empty for a new record).
bool describe(ServerDb& sdb, const TableMeta& t, const QVariantList& row, ArrayOut& desc)
{
    for (int i = 0; i < t.fields.size(); ++i) {
        const FieldMeta& f = t.fields.at(i);
        // value() gives an invalid QVariant past the end of the list, so an empty row yields empty
        // display texts instead of an index error.
        const QVariant value = row.value(i);
        const TableMeta* ref = sdb.schema.tableByKey(f.refKey);
        const QStringList items = enumItems(f.param);
        const QString display = ref ? linkDisplay(sdb, f, value) : enumText(items, value);
        const QString texts[LiteColumns] = {t.name, f.name, f.nameLoc, typeNameOfKey(f.typeKey),
                                            ref ? ref->name : QString(), display, items.join(QLatin1Char('\n'))};
        QByteArray store[LiteColumns];
        MDRVar vars[LiteColumns];
        for (int c = 0; c < LiteColumns; ++c)
            toVar(texts[c], MDR_TEXT, vars[c], store[c]);
        if (!desc.appendValues(vars))
            return false;
    }
    return true;
}

// The table's own fields with the record of the key (none when empty).
Status part(ServerDb& sdb, const TableMeta& t, const QString& key, QByteArray& packed, QVariantList& row)
{
    ArrayOut out;
    Status st = tableStructure(sdb.schema, t.name, out);
    if (st.ok() && !key.isEmpty()) {
        QSqlQuery q(sdb.db);
        st = sdb.exec(selectColumns(t) + QStringLiteral(" where \"KeyLink\" = ?"), {key}, &q);
        if (st.ok() && q.next()) {
            // Values are taken by position, which relies on selectColumns() listing the columns in
            // the order of t.fields; describe() uses the same index.
            for (int i = 0; i < t.fields.size(); ++i)
                row.append(q.value(i));
            if (!out.appendRow(q))
                st = out.rowFailure();
        } else if (st.ok()) {
            // next() returns false both at the end and on a read error, so the query is checked
            // before the record is taken as absent.
            st = rowsEnd(q);
        }
    }
    if (st.ok() && !out.addKeyLink())
        st = Status::fail(ErrStructure, QStringLiteral("ключ KeyLink не построен"));
    if (st.ok())
        packed += out.pack();
    return st;
}

} // namespace

Status liteModel(ServerDb& sdb, const QString& payload, QByteArray& packed)
{
    // The prefix is four characters long: "tbl=Breaker" splits into "tbl=" and "Breaker". With
    // "tbl=" the key stays empty, so the parts carry structure without a record.
    const QString what = payload.left(4);
    const QString arg = payload.mid(4);
    const TableMeta* table = nullptr;
    QString key;
    if (what == QLatin1String("obj=")) {
        key = arg;
        Status found;
        table = key.isEmpty() ? nullptr : mostDerivedHolder(sdb, key, found);
        // A failed search is reported as itself; a null table with a good status means that no
        // table holds the key.
        if (!found.ok())
            return found;
        if (!table)
            return Status::fail(ErrNotFound, QStringLiteral("запись %1 не найдена").arg(key));
    } else if (what == QLatin1String("tbl=")) {
        table = isIdentifier(arg) ? sdb.schema.table(arg) : nullptr;
        if (!table)
            return Status::fail(ErrNotFound, QStringLiteral("таблица %1 не найдена").arg(arg));
    } else {
        return Status::fail(ErrParams, QStringLiteral("неверный запрос LiteModel"));
    }
    ArrayOut desc;
    Status st = desc.define(liteColumns());
    QByteArray parts;
    // Each table gets a fresh row, since describe() must see only the values of its own table.
    // After a failure the remaining turns do nothing.
    for (const TableMeta* t : sdb.schema.chain(table)) {
        QVariantList row;
        if (st.ok())
            st = part(sdb, *t, key, parts, row);
        if (st.ok() && !describe(sdb, *t, row, desc))
            st = Status::fail(ErrStructure, QStringLiteral("описание поля не помещается в массив"));
    }
    if (!st.ok())
        return st;
    // Assigned only on success, so a failed request leaves the caller's packed untouched.
    packed = desc.pack() + parts;
    return {};
}

Status linkChoices(ServerDb& sdb, const QString& payload, ArrayOut& out, int limit)
{
    // "Equipment\nQ1" asks for Equipment records whose text contains Q1. Without a newline the
    // search text is empty, which matches every record.
    const int nl = payload.indexOf(QLatin1Char('\n'));
    const QString name = nl < 0 ? payload : payload.left(nl);
    const QString text = nl < 0 ? QString() : payload.mid(nl + 1);
    const TableMeta* ref = isIdentifier(name) ? sdb.schema.table(name) : nullptr;
    if (!ref)
        return Status::fail(ErrNotFound, QStringLiteral("таблица %1 не найдена").arg(name));
    // A made-up GUID_REF field pointing at the table, so that displayTarget applies the same rule
    // as for a real one.
    FieldMeta link;
    link.typeKey = typeKeyPrefix() + QLatin1String("GUID_REF");
    link.refKey = ref->key;
    QString field;
    const TableMeta* target = displayTarget(sdb.schema, link, field);
    // Without a display column the key itself is shown. The left join keeps records that have no
    // row in the display table.
    const QString shown = target ? QStringLiteral("d.") + quoted(field) : QStringLiteral("r.\"KeyLink\"");
    const QString join = target ? QStringLiteral(" left join %1 d on d.\"KeyLink\" = r.\"KeyLink\"").arg(quoted(target->name))
                                : QString();
    Status st = out.define({{QStringLiteral("KeyLink"), MDR_TEXT, 0}, {QStringLiteral("text"), MDR_TEXT, 0}});
    QSqlQuery q(sdb.db);
    if (st.ok())
        st = sdb.exec(QStringLiteral("select r.\"KeyLink\", %1 from %2 r%3 order by %1").arg(shown, quoted(ref->name), join),
                      {}, &q);
    // Matched here rather than in SQL: the database folds the case of Latin
    // letters only.
    int n = 0;
    // The limit counts matches, not rows read, and is tested before next(), so no row is fetched
    // once it is reached.
    for (; st.ok() && n < limit && q.next();) {
        if (!q.value(1).toString().contains(text, Qt::CaseInsensitive))
            continue;
        if (!out.appendRow(q))
            st = out.rowFailure();
        ++n;
    }
    // Stopping at the limit leaves the query in mid-result, so its end is checked only when the
    // rows ran out first.
    if (st.ok() && n < limit)
        st = rowsEnd(q);
    return st; // no key: the records stay in the order of their texts
}

} // namespace zunsrv
