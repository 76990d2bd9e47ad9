/*
 * Keeps the table descriptions the server works from, converts values between array holders and
 * database variants, and turns database errors into statuses. Schema holds the rows of Tables and
 * Fields in maps and reads them again only when the version in the file differs from the loaded
 * one. toVar leads from the database to an array and fromVar back; both report a value the target
 * type cannot take. Errors from Qt SQL pass through dbFailure, which gives a busy database its own
 * code, and passOn and rowsEnd keep that code.
 */
#include "ServerCore.h"

#include "NameRule.h"
#include "ServerRows.h"
#include "ZunCp1251.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>

namespace zunsrv {

bool isIdentifier(const QString& name) { return NameRule::isIdentifier(name); }

// Inner quotes are doubled, so a"b becomes "a""b" and cannot end the name early.
QString quoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

void toArrayText(const QString& text, QByteArray& out) { ZunCp1251::fromUnicode(text, out); }

QByteArray toArrayText(const QString& text) { return ZunCp1251::fromUnicode(text); }

// A length of zero or less never reaches the converter, so bytes may then be null.
QString fromArrayText(const char* bytes, int len)
{
    return len > 0 ? ZunCp1251::toUnicode(bytes, len) : QString(QLatin1String(""));
}

// Several names share one code: CHAR, GUID and GUID_REF are all MDR_TEXT. A code therefore does
// not lead back to a name; the type key has to be kept for that.
const QVector<FieldType>& fieldTypes()
{
    static const QVector<FieldType> types = {
        {"CHAR", MDR_TEXT},     {"GUID", MDR_TEXT},   {"GUID_REF", MDR_TEXT},
        {"BLOB", MDR_BLOB},     {"BOOLEAN", MDR_BOOL}, {"DATETIME", MDR_DOUBLE},
        {"FLOAT", MDR_DOUBLE},  {"INTEGER", MDR_INT32}, {"MEMO", MDR_MEMO},
    };
    return types;
}

QString typeKeyPrefix() { return QStringLiteral("$FieldsType"); }

// The key is the prefix followed by the name, so "$FieldsTypeCHAR" gives "CHAR". The match is
// exact, case included, and an unknown key gives an empty name.
QString typeNameOfKey(const QString& typeKey)
{
    for (const FieldType& t : fieldTypes())
        if (typeKey == typeKeyPrefix() + QLatin1String(t.name))
            return QLatin1String(t.name);
    return {};
}

// MDR_NONE for an unknown key; Schema::load then treats the field as text.
uint8_t typeCodeOfKey(const QString& typeKey)
{
    for (const FieldType& t : fieldTypes())
        if (typeKey == typeKeyPrefix() + QLatin1String(t.name))
            return t.code;
    return MDR_NONE;
}

// The result is an index into fields, which need not equal the field's pos. The first match wins.
int TableMeta::fieldIndex(const QString& field, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(field, cs) == 0)
            return i;
    return -1;
}

namespace {
// Positions count from 0 in the order listed. Neither the table nor its fields get a key, so they
// cannot be found by one.
TableMeta systemTable(const char* name, std::initializer_list<std::pair<const char*, uint8_t>> cols)
{
    TableMeta t;
    t.name = QLatin1String(name);
    t.system = true;
    int pos = 0;
    for (const auto& c : cols) {
        FieldMeta f;
        f.name = QLatin1String(c.first);
        f.type = c.second;
        f.pos = pos++;
        f.size = c.second == MDR_TEXT ? 255 : 0;
        t.fields.append(f);
    }
    return t;
}
} // namespace

const QVector<TableMeta>& systemTables()
{
    static const QVector<TableMeta> tables = {
        systemTable("TablesType", {{"KeyLink", MDR_TEXT}, {"nameLoc", MDR_TEXT}, {"hide", MDR_BOOL}}),
        systemTable("FieldsType", {{"KeyLink", MDR_TEXT}, {"nameLoc", MDR_TEXT}}),
        systemTable("Tables",
                    {{"KeyLink", MDR_TEXT}, {"nameLat", MDR_TEXT}, {"nameLoc", MDR_TEXT},
                     {"TablesTypeKey", MDR_TEXT}, {"parent", MDR_TEXT}, {"param", MDR_TEXT},
                     {"hide", MDR_BOOL}, {"noRes", MDR_BOOL}, {"noResComp", MDR_BOOL}, {"recArr", MDR_BOOL},
                     {"newBefore", MDR_TEXT}, {"newAfter", MDR_TEXT}, {"updBefore", MDR_TEXT},
                     {"updAfter", MDR_TEXT}, {"delBefore", MDR_TEXT}, {"delAfter", MDR_TEXT}}),
        systemTable("Fields",
                    {{"KeyLink", MDR_TEXT}, {"TablesKey", MDR_TEXT}, {"nameLat", MDR_TEXT}, {"nameLoc", MDR_TEXT},
                     {"FieldsTypeKey", MDR_TEXT}, {"pos", MDR_INT32}, {"size_", MDR_INT32},
                     {"TablesRefKey", MDR_TEXT}, {"hide", MDR_BOOL}, {"param", MDR_TEXT}, {"hint", MDR_TEXT},
                     {"cimspace", MDR_TEXT}, {"cimname", MDR_TEXT}}),
    };
    return tables;
}

// The leading underscores put this name among those nameTaken reserves.
QString filesTable() { return QStringLiteral("__ZunFiles"); }

namespace {
// SQLite's schema version beside the count of schema changes, both from the
// file's header.
const char* const kVersionSql = "select schema_version, user_version from pragma_schema_version, pragma_user_version";

// The schema version takes the upper 32 bits and the count the lower: version 5 with count 3 gives
// 21474836483. The mask keeps a negative count from spilling into the upper half.
qint64 versionOf(qint64 schemaVersion, qint64 changes) { return (schemaVersion << 32) | (changes & 0xffffffff); }

Status noVersion() { return Status::fail(ErrStructure, QStringLiteral("версия схемы не прочитана")); }

// On a statement kept prepared: every request asks it.
Status readVersion(ServerDb& sdb, qint64& version)
{
    Status st;
    const std::unique_ptr<RowReader> r = readRows(sdb, QLatin1String(kVersionSql), {}, st);
    if (!r)
        return st;
    if (!r->next())
        return r->status().ok() ? noVersion() : r->status();
    version = versionOf(r->integer(0), r->integer(1));
    return {};
}

Status readVersion(QSqlQuery& q, qint64& version)
{
    if (!q.exec(QLatin1String(kVersionSql)))
        return dbFailure(ErrStructure, q.lastError());
    if (!q.next())
        return rowsEnd(q).ok() ? noVersion() : rowsEnd(q);
    version = versionOf(q.value(0).toLongLong(), q.value(1).toLongLong());
    return {};
}
} // namespace

// Compared for difference, not for greater, because the count of changes wraps round to 0.
Status Schema::refresh(ServerDb& sdb)
{
    qint64 now = 0;
    const Status st = readVersion(sdb, now);
    return !st.ok() ? st : now == m_version ? Status{} : load(sdb.db);
}

// Editing only the rows of Tables or Fields leaves SQLite's own schema version as it was; raising
// this count is what makes the next refresh load them again.
Status Schema::countChange(ServerDb& sdb)
{
    qint64 now = 0;
    const Status st = readVersion(sdb, now);
    return st.ok() ? sdb.exec(QStringLiteral("pragma user_version = %1").arg(((now & 0x7fffffff) + 1) & 0x7fffffff)) : st;
}

// Everything is read into local maps and swapped in at the end, so a failure leaves the old schema
// and its version in use. After a success, pointers to tables and fields of the earlier load are
// no longer valid.
Status Schema::load(QSqlDatabase& db)
{
    QHash<QString, TableMeta> tables;
    QHash<QString, QString> nameByKey;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Read first: a change committed while the tables are read makes the
    // next refresh read them again rather than keep them.
    qint64 version = -1;
    Status st = readVersion(q, version);
    if (!st.ok())
        return st;
    if (!q.exec(QStringLiteral("select \"KeyLink\", \"nameLat\", \"parent\", \"param\" from \"Tables\"")))
        return dbFailure(ErrStructure, q.lastError());
    while (q.next()) {
        TableMeta t;
        t.key = q.value(0).toString();
        t.name = q.value(1).toString();
        t.parentKey = q.value(2).toString();
        t.param = q.value(3).toString();
        nameByKey.insert(t.key, t.name);
        tables.insert(t.name, t);
    }
    st = rowsEnd(q);
    if (!st.ok())
        return st;
    // The order by pos makes each table's fields list follow pos, since the rows are simply
    // appended.
    if (!q.exec(QStringLiteral("select \"KeyLink\", \"TablesKey\", \"nameLat\", \"nameLoc\", \"FieldsTypeKey\", "
                               "\"pos\", \"size_\", \"TablesRefKey\", \"param\" from \"Fields\" "
                               "order by \"TablesKey\", \"pos\"")))
        return dbFailure(ErrStructure, q.lastError());
    while (q.next()) {
        // A field names its table by key while the map is held by name, so nameByKey joins the
        // two. A field whose key matches no table is skipped and does not fail the load.
        auto it = tables.find(nameByKey.value(q.value(1).toString()));
        if (it == tables.end())
            continue;
        FieldMeta f;
        f.key = q.value(0).toString();
        f.name = q.value(2).toString();
        f.nameLoc = q.value(3).toString();
        f.typeKey = q.value(4).toString();
        f.pos = q.value(5).toInt();
        f.size = q.value(6).toInt();
        f.refKey = q.value(7).toString();
        f.param = q.value(8).toString();
        f.type = typeCodeOfKey(f.typeKey);
        if (f.type == MDR_NONE)
            f.type = MDR_TEXT;
        it->fields.append(f);
    }
    st = rowsEnd(q);
    if (!st.ok())
        return st;
    m_tables.swap(tables);
    m_nameByKey.swap(nameByKey);
    m_version = version;
    return {};
}

// The name must match in case. A loaded table comes before a built-in one of the same name. A
// pointer to a loaded table lasts until the next load, one to a built-in table for good.
const TableMeta* Schema::table(const QString& name) const
{
    auto it = m_tables.constFind(name);
    if (it != m_tables.constEnd())
        return &it.value();
    for (const TableMeta& t : systemTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

// Goes from key to name to table. Built-in tables are not in the key map and are not found here.
const TableMeta* Schema::tableByKey(const QString& key) const
{
    auto it = m_nameByKey.constFind(key);
    if (it == m_nameByKey.constEnd())
        return nullptr;
    auto t = m_tables.constFind(it.value());
    return t == m_tables.constEnd() ? nullptr : &t.value();
}

// The topmost parent comes first: for C under B under A the result is A, B, C. A parent key that
// matches nothing ends the chain, and the seen keys stop a loop of parents from running forever.
QVector<const TableMeta*> Schema::chain(const TableMeta* table) const
{
    QVector<const TableMeta*> out;
    QSet<QString> seen;
    for (const TableMeta* t = table; t && !seen.contains(t->key); t = tableByKey(t->parentKey)) {
        seen.insert(t->key);
        out.prepend(t);
        if (t->system || t->parentKey.isEmpty())
            break;
    }
    return out;
}

// The order is that of the hash, so callers must not rely on it. Built-in tables are left out.
QVector<const TableMeta*> Schema::dataTables() const
{
    QVector<const TableMeta*> out;
    for (auto it = m_tables.constBegin(); it != m_tables.constEnd(); ++it)
        out.append(&it.value());
    return out;
}

// Ignores case, unlike table(): to SQLite "Orders" and "orders" are one table.
bool Schema::nameTaken(const QString& name) const
{
    for (auto it = m_tables.constBegin(); it != m_tables.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    for (const TableMeta& t : systemTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    // The files table, the rebuild scratch table and the database's own.
    return name.startsWith(QLatin1String("__")) || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// Walks through every loaded table; owner is set only when the field is found.
const FieldMeta* Schema::fieldByKey(const QString& fieldKey, const TableMeta** owner) const
{
    for (auto it = m_tables.constBegin(); it != m_tables.constEnd(); ++it)
        for (const FieldMeta& f : it->fields)
            if (f.key == fieldKey) {
                if (owner)
                    *owner = &it.value();
                return &f;
            }
    return nullptr;
}

QString sqlType(uint8_t code, const QString& driver)
{
    switch (code) {
    case MDR_BOOL: return QStringLiteral("boolean");
    case MDR_INT32: return QStringLiteral("integer");
    case MDR_DOUBLE: return QStringLiteral("float"); // double precision in both databases
    case MDR_BLOB: return driver == QLatin1String("QPSQL") ? QStringLiteral("bytea") : QStringLiteral("blob");
    default: return QStringLiteral("text");
    }
}

// The null keeps the type of the column it is meant for; text stands in for the types not listed.
QVariant nullOf(uint8_t type)
{
    switch (type) {
    case MDR_BOOL: return QVariant(QVariant::Bool);
    case MDR_INT32: return QVariant(QVariant::Int);
    case MDR_DOUBLE: return QVariant(QVariant::Double);
    case MDR_BLOB: return QVariant(QVariant::ByteArray);
    default: return QVariant(QVariant::String);
    }
}

// On Wide, out is left as it was, so look at the result first. 2147483648 is already Wide.
IntFit int32Of(qint64 value, int* out)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return IntFit::Wide;
    *out = int(value);
    return IntFit::Fits;
}

IntFit int32Of(double value, int* out)
{
    // Checked before rounding: a real far out of range has no integer.
    if (!(value > double(std::numeric_limits<int32_t>::min()) - 0.5
          && value < double(std::numeric_limits<int32_t>::max()) + 0.5))
        return IntFit::Wide;
    *out = int(qRound64(value));
    return IntFit::Fits;
}

// "42" fits. "abc" and "3.7" are NoNumber and leave 0 in out, as a fraction in text is not
// rounded. Only a number beyond 32 bits is Wide.
IntFit int32Of(const QString& text, int* out)
{
    bool ok = false;
    const qint64 i = text.toLongLong(&ok);
    if (ok)
        return int32Of(i, out);
    *out = 0;
    const double d = text.toDouble(&ok);
    int unused = 0;
    // "1e12" or a number past 64 bits is no small integer either.
    return ok && int32Of(d, &unused) == IntFit::Wide ? IntFit::Wide : IntFit::NoNumber;
}

// Beyond 2^53 a double can no longer hold every integer: 9007199254740993 would turn into
// 9007199254740992. Larger integers are refused as a whole, even those a double happens to hold.
bool exactInDouble(qint64 value)
{
    constexpr qint64 kExact = qint64(1) << 53;
    return value >= -kExact && value <= kExact;
}

Status valueDoesNotFit(const QString& table, const QString& field, uint8_t type, const QString& value)
{
    const QString where = table.isEmpty() ? QStringLiteral("столбец %1").arg(field)
                                          : QStringLiteral("поле %1.%2").arg(table, field);
    const QString what = type == MDR_INT32 ? QStringLiteral("не помещается в 32-битное целое")
                                           : QStringLiteral("не представимо точно числом с плавающей точкой");
    return Status::fail(ErrStructure, QStringLiteral("%1: значение %2 %3").arg(where, value, what));
}

namespace {
IntFit int32OfVariant(const QVariant& value, int* out)
{
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float: return int32Of(value.toDouble(), out);
    // Checked while still unsigned: a value above the signed 64-bit maximum could turn negative in
    // toLongLong and then seem to fit.
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return IntFit::Wide;
        return int32Of(value.toLongLong(), out);
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return int32Of(value.toLongLong(), out);
    default: return int32Of(value.toString(), out);
    }
}

// Only 64-bit integers can lose digits on the way to a double; the other types pass unchecked.
bool holdsExactly(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::LongLong: return exactInDouble(value.toLongLong());
    case QMetaType::ULongLong: return value.toULongLong() <= (quint64(1) << 53);
    default: return true;
    }
}
} // namespace

// For text and blobs out points into store, so store must live unchanged as long as out is used,
// and reusing it for another value spoils the first. When a number does not fit the result is
// false and out is a null of the right type.
bool toVar(const QVariant& value, uint8_t type, MDRVar& out, QByteArray& store)
{
    out = MDRVar{};
    out.type = type == MDR_NONE ? uint8_t(MDR_TEXT) : type;
    if (value.isNull()) {
        out.isNull = 1;
        return true;
    }
    switch (out.type) {
    case MDR_BOOL: out.v.i = value.toBool() ? 1 : 0; return true;
    case MDR_INT32: {
        int i = 0; // the holder's member is not aligned
        // Only Wide is refused. Text that is no number passes as the 0 that int32Of left.
        if (int32OfVariant(value, &i) == IntFit::Wide) {
            out.isNull = 1;
            return false;
        }
        out.v.i = i;
        return true;
    }
    case MDR_DOUBLE:
        if (!holdsExactly(value)) {
            out.isNull = 1;
            return false;
        }
        out.v.d = value.toDouble();
        return true;
    case MDR_BLOB: store = value.toByteArray(); break;
    default: toArrayText(value.toString(), store); break;
    }
    out.v.t.len = store.size();
    out.v.t.ptr = store.constData();
    return true;
}

namespace {
bool isTextType(uint8_t t) { return t == MDR_TEXT || t == MDR_MEMO || t == MDR_BLOB; }

// The length and pointer are checked before anything is copied. A null pointer is accepted with
// length 0, and the copy no longer depends on the holder.
bool textOf(const MDRVar& v, QByteArray& bytes, QString* why)
{
    if (v.v.t.len < 0 || (v.v.t.len > 0 && !v.v.t.ptr)) {
        if (why)
            *why = QStringLiteral("неверная длина текста");
        return false;
    }
    bytes = QByteArray(v.v.t.ptr, v.v.t.len);
    return true;
}

// The result is false in every case, so a conversion can end with ok || fail(...).
bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}
} // namespace

// A null or typeless value succeeds as a null of the wanted type. On failure out may already have
// been written, so use it only when the result is true; why may be null.
bool fromVar(const MDRVar& value, uint8_t type, QVariant& out, QString* why)
{
    if (value.type == MDR_NONE || value.isNull) {
        out = nullOf(type);
        return true;
    }
    QByteArray bytes;
    if (isTextType(value.type) && !textOf(value, bytes, why))
        return false;
    const QString text = isTextType(value.type) ? fromArrayText(bytes.constData(), bytes.size()) : QString();
    bool ok = true;
    switch (type) {
    case MDR_INT32:
        // A double has to be whole here: 3.0 gives 3 and 3.5 is refused, whereas toVar would round
        // it to 4. Text is trimmed and must be an integer that fits an int.
        if (value.type == MDR_INT32 || value.type == MDR_BOOL)
            out = value.v.i;
        else if (value.type == MDR_DOUBLE && std::isfinite(value.v.d) && std::floor(value.v.d) == value.v.d
                 && std::fabs(value.v.d) <= std::numeric_limits<int32_t>::max())
            out = int(value.v.d);
        else if (value.type != MDR_DOUBLE)
            out = text.trimmed().toInt(&ok);
        else
            ok = false;
        return ok || fail(why, QStringLiteral("ожидается целое число"));
    case MDR_BOOL:
        // Text must match exactly, so "True" or " 1" is refused. A double leaves text empty and is
        // refused as well.
        if (value.type == MDR_INT32 || value.type == MDR_BOOL)
            out = value.v.i != 0;
        else if (text == QLatin1String("true") || text == QLatin1String("1"))
            out = true;
        else if (text == QLatin1String("false") || text == QLatin1String("0"))
            out = false;
        else
            return fail(why, QStringLiteral("ожидается логическое значение"));
        return true;
    case MDR_DOUBLE:
        if (value.type == MDR_DOUBLE)
            out = value.v.d;
        else if (value.type == MDR_INT32 || value.type == MDR_BOOL)
            out = double(value.v.i);
        else
            out = text.trimmed().toDouble(&ok);
        // The database would keep NaN as null; an infinity it keeps as it is.
        if (ok && std::isnan(out.toDouble()))
            return fail(why, QStringLiteral("значение NaN не является числом"));
        return ok || fail(why, QStringLiteral("ожидается число"));
    case MDR_BLOB:
        // Any text type will do, and the raw bytes are kept without converting the character set.
        if (!isTextType(value.type))
            return fail(why, QStringLiteral("ожидаются двоичные данные"));
        out = bytes;
        return true;
    default:
        // Numbers become text here. A double gets 17 significant digits, enough to read the same
        // value back: 0.1 becomes "0.10000000000000001".
        if (value.type == MDR_INT32)
            out = QString::number(value.v.i);
        else if (value.type == MDR_BOOL)
            out = QString::fromLatin1(value.v.i ? "true" : "false");
        else if (value.type == MDR_DOUBLE)
            out = QString::number(value.v.d, 'g', 17);
        else
            out = text;
        return true;
    }
}

namespace {
// SQLITE_BUSY and SQLITE_LOCKED (also as extended codes) by number or, where
// Qt SQL passes on the database's words without it (begin, commit), by text.
bool isBusy(const QSqlError& error)
{
    bool numeric = false;
    // The low byte of an extended SQLite code is its primary code: 517 & 0xFF is 5. When the code
    // is no number, native is 0 and only the text decides.
    const int native = error.nativeErrorCode().toInt(&numeric) & 0xFF;
    static const QRegularExpression words(QStringLiteral("database (table |schema )?is locked"),
                                          QRegularExpression::CaseInsensitiveOption);
    return (numeric && (native == 5 || native == 6)) || words.match(error.text()).hasMatch();
}
} // namespace

// A busy database overrides the caller's code with ErrTimeout, so callers can tell a failure worth
// repeating from a lasting one.
Status dbFailure(int code, const QSqlError& error)
{
    if (isBusy(error))
        return Status::fail(ErrTimeout, QStringLiteral("база данных занята другим процессом; повторите позже"));
    // What the user can act on first, the database's own words after it.
    static const QHash<QString, QString> plain = {
        {QStringLiteral("10"), QStringLiteral("ошибка ввода-вывода")},
        {QStringLiteral("11"), QStringLiteral("файл базы данных повреждён")},
        {QStringLiteral("13"), QStringLiteral("диск заполнен")},
        {QStringLiteral("26"), QStringLiteral("файл не является базой данных")},
    };
    const auto it = plain.constFind(error.nativeErrorCode());
    if (it != plain.constEnd())
        return Status::fail(code, QStringLiteral("%1 (%2)").arg(it.value(), error.text()));
    return Status::fail(code, error.text());
}

// A timeout passes through untouched so that it stays recognisable. Any other failure takes the
// new code and the prefix: "Orders" with "no such column" gives "Orders: no such column".
Status passOn(const Status& st, int code, const QString& what)
{
    if (st.ok() || st.code == ErrTimeout)
        return st;
    return Status::fail(code, what.isEmpty() ? st.text : QStringLiteral("%1: %2").arg(what, st.text));
}

// Ask it once next() has returned false, to tell the end of the rows from a read that broke off,
// and before finish(), which clears the error.
Status rowsEnd(const QSqlQuery& q)
{
    if (q.lastError().type() == QSqlError::NoError)
        return {};
    const Status st = dbFailure(ErrStructure, q.lastError());
    return st.code == ErrTimeout ? st : Status::fail(ErrStructure, QStringLiteral("ошибка чтения базы данных: %1").arg(st.text));
}

// Prepares the text anew on each call, so repeated statements are better run through Statements.
// Values are bound in order, one for each question mark.
Status ServerDb::exec(const QString& sql, const QVariantList& values, QSqlQuery* keep)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return dbFailure(ErrParams, q.lastError());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return dbFailure(ErrParams, q.lastError());
    // The copy shares the result with q, so its rows can still be read after q is gone.
    if (keep)
        *keep = q;
    return {};
}

} // namespace zunsrv
