#include "ServerView.h"

#include "EnumRule.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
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

// The memo's text on one line, cut: on the Windows-1251 bytes already made
// for the raw column, one byte a character.
void oneLine(const MDRVar& memo, QByteArray& store, MDRVar& out)
{
    out = MDRVar{};
    out.type = MDR_TEXT;
    if (memo.isNull) {
        out.isNull = 1;
        return;
    }
    // Copies of the packed holder's members: they are not aligned.
    const int len = memo.v.t.len;
    const char* text = memo.v.t.ptr;
    store.resize(std::min(len, kMemoChars));
    int n = 0;
    for (int i = 0; i < len && n < kMemoChars; ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < len && text[i + 1] == '\n')
            ++i;
        store[n++] = c == '\r' || c == '\n' ? ' ' : c;
    }
    store.resize(n);
    out.v.t.len = n;
    out.v.t.ptr = store.constData();
}

// The values of one row, each text kept in a buffer of its column that is
// reused from row to row.
class RowValues {
public:
    explicit RowValues(const ViewPlan& plan) : m_plan(plan), m_vars(size_t(plan.cols.size())), m_stores(m_vars.size())
    {
        // Enumeration texts are encoded once, not once a row.
        m_items.resize(m_vars.size());
        for (int c = 0; c < plan.sources.size(); ++c)
            for (const QString& item : plan.sources.at(c).items)
                m_items[size_t(c)].append(toArrayText(item));
    }
    // False when a raw value does not fit its field's type; failure() says which.
    bool read(const RowReader& r)
    {
        for (int c = 0; c < m_plan.sources.size(); ++c) {
            const ViewPlan::Source& src = m_plan.sources.at(c);
            MDRVar& v = m_vars[size_t(c)];
            QByteArray& store = m_stores[size_t(c)];
            switch (src.kind) {
            case ViewPlan::Memo: oneLine(m_vars[size_t(src.rawOut)], store, v); break;
            case ViewPlan::Enum: enumText(r, src.column, m_items[size_t(c)], v); break;
            default:
                if (!cellToVar(r, src.column, m_plan.cols.at(c).type, v, store)) {
                    m_failed = c;
                    return false;
                }
                break;
            }
        }
        return true;
    }
    Status failure(const RowReader& r) const
    {
        return cellDoesNotFit(r, m_plan.sources.at(m_failed).column, m_plan.cols.at(m_failed));
    }
    const MDRVar* data() const { return m_vars.data(); }

private:
    static void enumText(const RowReader& r, int column, const QVector<QByteArray>& items, MDRVar& out)
    {
        out = MDRVar{};
        out.type = MDR_TEXT;
        int i = -1;
        if (!cellToInt(r, column, &i) || i < 0 || i >= items.size()) {
            out.isNull = 1;
            return;
        }
        out.v.t.len = items.at(i).size();
        out.v.t.ptr = items.at(i).constData();
    }

    const ViewPlan& m_plan;
    std::vector<MDRVar> m_vars;
    std::vector<QByteArray> m_stores;
    std::vector<QVector<QByteArray>> m_items;
    int m_failed = -1;
};

// The key of a row as the database gave it: a key list in several batches
// can meet one record twice, when distinct texts stand for one key of a
// numeric KeyLink ("1" and "01").
QByteArray rowKey(const RowReader& r, int c)
{
    int len = 0;
    switch (r.kind(c)) {
    case RowReader::Integer: return 'i' + QByteArray::number(r.integer(c));
    case RowReader::Real: return 'r' + QByteArray::number(r.real(c), 'g', 17);
    case RowReader::Text: {
        const char* p = r.text(c, &len);
        return 't' + QByteArray(p, len);
    }
    case RowReader::Blob: {
        const char* p = r.blob(c, &len);
        return 'b' + QByteArray(p, len);
    }
    default: return QByteArray("n");
    }
}

// Key batches are padded to a few sizes with their last key (a key twice in
// "in" finds its row once), so that a handful of prepared statements serve
// every batch.
int paddedCount(int n)
{
    for (int size : {1, 8, 64, kKeysPerQuery})
        if (n <= size)
            return size;
    return n;
}

// seen: the keys of the rows given so far, when the keys come in several batches.
template <class Out>
Status runOne(ServerDb& sdb, const ViewPlan& plan, QStringList keys, Out& out, RowEngine engine,
              QSet<QByteArray>* seen = nullptr)
{
    QString sql = plan.select;
    if (!keys.isEmpty()) {
        const int count = paddedCount(keys.size());
        while (keys.size() < count)
            keys.append(keys.last());
        QStringList marks;
        for (int i = 0; i < count; ++i)
            marks.append(QStringLiteral("?"));
        sql += QStringLiteral(" where %1 in (%2)").arg(plan.keyColumn, marks.join(QLatin1Char(',')));
    }
    Status st;
    const std::unique_ptr<RowReader> rows = readRows(sdb, sql, keys, st, engine);
    if (!rows)
        return st;
    RowValues row(plan);
    const int keyColumn = plan.sources.isEmpty() ? 0 : plan.sources.first().column;
    while (rows->next()) {
        if (seen) {
            const QByteArray key = rowKey(*rows, keyColumn);
            if (seen->contains(key))
                continue;
            seen->insert(key);
        }
        if (!row.read(*rows))
            return row.failure(*rows);
        if (!out.appendValues(row.data()))
            return Status::fail(ErrStructure, QStringLiteral("запись не помещается в массив"));
    }
    return rows->status();
}

bool finishKeys(ArrayOut& out) { return out.addKeyLink(); }
bool finishKeys(PackOut&) { return true; } // declared with the fields

template <class Out>
Status runViewInto(ServerDb& sdb, const ViewPlan& plan, QStringList keys, Out& out, RowEngine engine)
{
    // A key given twice would come back twice from two batches.
    keys.removeDuplicates();
    Status st = out.define(plan.cols);
    if (!st.ok())
        return st;
    if (keys.isEmpty()) {
        st = runOne(sdb, plan, keys, out, engine);
        // The page cache filled with the whole table is not needed again
        // soon; freed now, it is not held while the client builds its array.
        if (sdb.driver() == QLatin1String("QSQLITE"))
            sdb.exec(QStringLiteral("pragma shrink_memory"));
    }
    QSet<QByteArray> seen;
    QSet<QByteArray>* across = keys.size() > kKeysPerQuery ? &seen : nullptr;
    for (int i = 0; st.ok() && i < keys.size(); i += kKeysPerQuery)
        st = runOne(sdb, plan, keys.mid(i, kKeysPerQuery), out, engine, across);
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
    // A display column without a select of its own follows its raw column.
    auto addColumn = [&](const QString& expr, const OutCol& col, ViewPlan::Kind kind, int rawColumn,
                         const QStringList& items = {}) {
        const bool selected = kind == ViewPlan::Raw || kind == ViewPlan::Link;
        if (selected)
            selects.append(expr);
        plan.cols.append(col);
        plan.sources.append({kind, selected ? selects.size() - 1 : rawColumn, selected ? -1 : plan.cols.size() - 2,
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
            addColumn(column(isKey ? own : ta, f.name), {f.name, f.type, f.size, t->name}, ViewPlan::Raw, 0);
            const int raw = selects.size() - 1;
            QString linkField;
            const QStringList items = enumItems(f.param);
            if (const TableMeta* link = linkTarget(schema, f, linkField)) {
                const QString la = alias('l', joins.size());
                joins.append(QStringLiteral("left join %1 %2 on %3 = %4")
                                 .arg(quoted(link->name), la, column(la, QStringLiteral("KeyLink")),
                                      column(ta, f.name)));
                addColumn(column(la, linkField), {displayName(f.name, used), MDR_TEXT, 255, {}}, ViewPlan::Link, 0);
            } else if (isType(f, "MEMO")) {
                addColumn({}, {displayName(f.name, used), MDR_TEXT, kMemoChars, {}}, ViewPlan::Memo, raw);
            } else if (!items.isEmpty()) {
                addColumn({}, {displayName(f.name, used), MDR_TEXT, 255, {}}, ViewPlan::Enum, raw, items);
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

Status runView(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, ArrayOut& out, RowEngine engine)
{
    return runViewInto(sdb, plan, keys, out, engine);
}

Status runView(ServerDb& sdb, const ViewPlan& plan, const QStringList& keys, PackOut& out, RowEngine engine)
{
    return runViewInto(sdb, plan, keys, out, engine);
}

const TableMeta* displayTarget(const Schema& schema, const FieldMeta& field, QString& displayField)
{
    return linkTarget(schema, field, displayField);
}

} // namespace zunsrv
