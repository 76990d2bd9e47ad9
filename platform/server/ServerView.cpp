#include "ServerView.h"

#include "EnumRule.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace zunsrv {

namespace {
constexpr int kKeysPerQuery = 500;
constexpr int kMemoChars = 100;

QString alias(char prefix, int n) { return QStringLiteral("%1%2").arg(QLatin1Char(prefix)).arg(n); }

QString column(const QString& tableAlias, const QString& field) { return tableAlias + QLatin1Char('.') + quoted(field); }

bool isType(const FieldMeta& f, const char* name) { return f.typeKey == typeKeyPrefix() + QLatin1String(name); }

// The table and field whose value stands for a GUID_REF: the referenced
// table's first display field, looked up one level up when that table has a
// parent; null when there is none.
const TableMeta* linkTarget(const Schema& schema, const FieldMeta& f, QString& field)
{
    if (!isType(f, "GUID_REF"))
        return nullptr;
    const TableMeta* ref = schema.tableByKey(f.refKey);
    if (!ref)
        return nullptr;
    const QStringList wanted = displayFields(ref->param);
    const TableMeta* link = ref->parentKey.isEmpty() ? ref : schema.tableByKey(ref->parentKey);
    if (!link)
        return nullptr;
    for (const QString& w : wanted) {
        const int i = link->fieldIndex(w, Qt::CaseInsensitive);
        if (i >= 0) {
            field = link->fields.at(i).name;
            return link;
        }
    }
    return nullptr;
}

// "_" + name, with more underscores while it clashes with a name in use.
QString displayName(const QString& field, QSet<QString>& used)
{
    QString name = QLatin1Char('_') + field;
    while (used.contains(name.toLower()))
        name.prepend(QLatin1Char('_'));
    used.insert(name.toLower());
    return name;
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.left(kMemoChars);
}

QVariant displayValue(const ViewPlan::Source& src, const QVariant& v)
{
    if (v.isNull())
        return QVariant(QVariant::String);
    switch (src.kind) {
    case ViewPlan::Link: return v.toString();
    case ViewPlan::Memo: return oneLine(v.toString());
    case ViewPlan::Enum: {
        bool ok = false;
        const int i = v.toInt(&ok);
        return ok && i >= 0 && i < src.items.size() ? QVariant(src.items.at(i)) : QVariant(QVariant::String);
    }
    default: return v;
    }
}

// The values of one row, each text kept in a buffer of its column that is
// reused from row to row.
class RowValues {
public:
    explicit RowValues(int columns) : m_vars(size_t(columns)), m_stores(size_t(columns)) {}
    void set(int c, const QVariant& value, uint8_t type) { toVar(value, type, m_vars[size_t(c)], m_stores[size_t(c)]); }
    const MDRVar* data() const { return m_vars.data(); }

private:
    std::vector<MDRVar> m_vars;
    std::vector<QByteArray> m_stores;
};

template <class Out>
bool appendViewRow(const QSqlQuery& q, const ViewPlan& plan, RowValues& row, Out& out)
{
    for (int c = 0; c < plan.sources.size(); ++c) {
        const ViewPlan::Source& src = plan.sources.at(c);
        const QVariant raw = q.value(src.column);
        row.set(c, src.kind == ViewPlan::Raw ? raw : displayValue(src, raw), plan.cols.at(c).type);
    }
    return out.appendValues(row.data());
}

template <class Out>
Status runOne(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, Out& out)
{
    QString sql = plan.select;
    if (!keys.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < keys.size(); ++i)
            marks.append(QStringLiteral("?"));
        sql += QStringLiteral(" where %1 in (%2)").arg(plan.keyColumn, marks.join(QLatin1Char(',')));
    }
    QSqlQuery q(sdb.db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return dbFailure(ErrStructure, q.lastError());
    for (const QString& k : keys)
        q.addBindValue(k);
    if (!q.exec())
        return dbFailure(ErrStructure, q.lastError());
    RowValues row(plan.sources.size());
    while (q.next())
        if (!appendViewRow(q, plan, row, out))
            return Status::fail(ErrStructure, QStringLiteral("запись не помещается в массив"));
    return rowsEnd(q);
}

bool finishKeys(ArrayOut& out) { return out.addKeyLink(); }
bool finishKeys(PackOut&) { return true; } // declared with the fields

template <class Out>
Status runViewInto(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, Out& out)
{
    Status st = out.define(plan.cols);
    if (!st.ok())
        return st;
    if (keys.isEmpty()) {
        st = runOne(sdb, plan, keys, out);
        // The page cache filled with the whole table is not needed again
        // soon; freed now, it is not held while the client builds its array.
        if (sdb.driver() == QLatin1String("QSQLITE"))
            sdb.exec(QStringLiteral("pragma shrink_memory"));
    }
    for (int i = 0; st.ok() && i < keys.size(); i += kKeysPerQuery)
        st = runOne(sdb, plan, keys.mid(i, kKeysPerQuery), out);
    if (st.ok() && !finishKeys(out))
        st = Status::fail(ErrStructure, QStringLiteral("ключ KeyLink не построен"));
    return st;
}
} // namespace

QStringList enumItems(const QString& param)
{
    // The editor's own rule: both must give the field the same columns.
    return EnumRule::items(param);
}

QStringList displayFields(const QString& param)
{
    const QStringList entry = param.split(QLatin1Char(';')).first().split(QLatin1Char('='));
    if (entry.size() != 2 || entry.first().compare(QLatin1String("FIELDS"), Qt::CaseInsensitive) != 0)
        return {};
    return entry.at(1).split(QLatin1Char(','));
}

Status planView(const Schema& schema, const TableMeta* table, ViewPlan& plan)
{
    const QVector<const TableMeta*> chain = schema.chain(table);
    if (chain.isEmpty() || table->fields.isEmpty())
        return Status::fail(ErrNotFound, QStringLiteral("таблица не найдена"));
    const int last = chain.size() - 1;
    const QString own = alias('t', last);
    QSet<QString> used;
    for (const TableMeta* t : chain)
        for (const FieldMeta& f : t->fields)
            used.insert(f.name.toLower());

    QStringList selects, joins;
    auto addColumn = [&](const QString& expr, const OutCol& col, ViewPlan::Kind kind, int rawColumn,
                         const QStringList& items = {}) {
        if (kind == ViewPlan::Raw || kind == ViewPlan::Link)
            selects.append(expr);
        plan.cols.append(col);
        plan.sources.append({kind, kind == ViewPlan::Raw || kind == ViewPlan::Link ? selects.size() - 1 : rawColumn,
                             items});
    };

    for (int i = 0; i < chain.size(); ++i) {
        const TableMeta* t = chain.at(i);
        const QString ta = alias('t', i);
        if (i != last)
            joins.append(QStringLiteral("left join %1 %2 on %3 = %4")
                             .arg(quoted(t->name), ta, column(ta, QStringLiteral("KeyLink")),
                                  column(own, QStringLiteral("KeyLink"))));
        for (const FieldMeta& f : t->fields) {
            const bool isKey = f.name.compare(QLatin1String("KeyLink"), Qt::CaseInsensitive) == 0;
            if (f.type == MDR_BLOB || (i > 0 && isKey))
                continue;
            addColumn(column(isKey ? own : ta, f.name), {f.name, f.type, f.size}, ViewPlan::Raw, 0);
            const int raw = selects.size() - 1;
            QString linkField;
            const QStringList items = enumItems(f.param);
            if (const TableMeta* link = linkTarget(schema, f, linkField)) {
                const QString la = alias('l', joins.size());
                joins.append(QStringLiteral("left join %1 %2 on %3 = %4")
                                 .arg(quoted(link->name), la, column(la, QStringLiteral("KeyLink")),
                                      column(ta, f.name)));
                addColumn(column(la, linkField), {displayName(f.name, used), MDR_TEXT, 255}, ViewPlan::Link, 0);
            } else if (isType(f, "MEMO")) {
                addColumn({}, {displayName(f.name, used), MDR_TEXT, kMemoChars}, ViewPlan::Memo, raw);
            } else if (!items.isEmpty()) {
                addColumn({}, {displayName(f.name, used), MDR_TEXT, 255}, ViewPlan::Enum, raw, items);
            }
        }
    }
    if (plan.cols.size() > 255)
        return Status::fail(ErrStructure, QStringLiteral("слишком много полей в представлении: %1").arg(plan.cols.size()));
    plan.keyColumn = column(own, QStringLiteral("KeyLink"));
    plan.select = QStringLiteral("select %1 from %2 %3 %4")
                      .arg(selects.join(QStringLiteral(", ")), quoted(table->name), own, joins.join(QLatin1Char(' ')));
    return {};
}

Status runView(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, ArrayOut& out)
{
    return runViewInto(sdb, plan, keys, out);
}

Status runView(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, PackOut& out)
{
    return runViewInto(sdb, plan, keys, out);
}

const TableMeta* displayTarget(const Schema& schema, const FieldMeta& field, QString& displayField)
{
    return linkTarget(schema, field, displayField);
}

} // namespace zunsrv
