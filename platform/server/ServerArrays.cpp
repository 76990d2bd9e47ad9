/*
 * Builds arrays to send and reads arrays received, wrapping the C array interface in classes that
 * free their handles. ArrayOut fills a live array: define() first, then begin(), set() and post()
 * for a record, or an append call that runs these steps, and finally pack() or take(). PackOut
 * feeds rows straight to a packer and gives the result away through moveInto(). ArrayIn loads
 * packed bytes or a parameter's attachment and reads its records by position. makeReply,
 * makeFailure and paramText move statuses and texts in and out of numbered parameter fields.
 */
#include "ServerArrays.h"

#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace zunsrv {

namespace {
constexpr int32_t kReplyKind = 1;

Status checkColumns(const QVector<OutCol>& cols)
{
    if (cols.size() > 255)
        return Status::fail(ErrStructure, QStringLiteral("слишком много полей: %1").arg(cols.size()));
    return {};
}

// Names are cut to 63 bytes of UTF-8, not 63 characters, and sizes are clamped to fit a byte: 300
// becomes 255 and -1 becomes 0.
std::vector<MDRFieldDef> fieldDefs(const QVector<OutCol>& cols)
{
    std::vector<MDRFieldDef> defs(size_t(cols.size()));
    for (int i = 0; i < cols.size(); ++i) {
        const QByteArray name = cols.at(i).name.toUtf8().left(63);
        std::memcpy(defs[size_t(i)].name, name.constData(), size_t(name.size()));
        defs[size_t(i)].type = cols.at(i).type;
        defs[size_t(i)].size = uint8_t(std::clamp(cols.at(i).size, 0, 255));
    }
    return defs;
}

MDKeyDesc keyLinkDesc()
{
    MDKeyDesc desc{};
    // Copies seven letters without a terminator; the zeroed desc supplies it.
    std::memcpy(desc.fields, "KeyLink", 7);
    desc.option = 0;
    return desc;
}
} // namespace

ArrayOut::~ArrayOut()
{
    if (m_arr)
        MDADestroy(m_arr);
}

// Column i becomes field i, and its handle is kept in m_fields so that set() needs no lookup per
// value. The cached lists are replaced only once the array has accepted the fields.
Status ArrayOut::define(const QVector<OutCol>& cols)
{
    const Status st = checkColumns(cols);
    if (!st.ok())
        return st;
    if (!m_arr && MDACreate(&m_arr, 0) != 0)
        return Status::fail(-1, QStringLiteral("нет памяти для массива"));
    const std::vector<MDRFieldDef> defs = fieldDefs(cols);
    if (!defs.empty() && MDAFldAdd(m_arr, int(defs.size()), defs.data()) != 0)
        return Status::fail(ErrStructure, QStringLiteral("поля массива не заданы"));
    m_fields.clear();
    m_types.clear();
    m_cols = cols;
    for (int i = 0; i < cols.size(); ++i) {
        m_fields.append(MDAFldByNum(m_arr, i));
        m_types.append(cols.at(i).type);
    }
    return {};
}

// A record begun here must end in post() or MDARecDel.
MDRData* ArrayOut::begin() { return m_arr ? MDARecNew(m_arr) : nullptr; }

bool ArrayOut::set(MDRData* rec, int col, const MDRVar& value, bool user)
{
    // value() gives null for a column out of range, which ends in false rather than a bad access.
    MDRField* f = m_fields.value(col);
    if (!f || MDRSetVal(f, rec, &value) != 0)
        return false;
    return !user || MDRSetUser(f, rec, 1) == 0;
}

// A refused record is deleted here, so after false the caller must neither use nor delete rec.
bool ArrayOut::post(MDRData* rec)
{
    if (!rec)
        return false;
    if (MDARecPost(rec, nullptr) == 0)
        return true;
    MDARecDel(rec);
    return false;
}

bool ArrayOut::appendRow(const QSqlQuery& q, bool user) { return appendRowRecord(q, user) != nullptr; }

// q must stand on a row, with its columns in the order given to define(). The returned record
// still belongs to the array.
MDRData* ArrayOut::appendRowRecord(const QSqlQuery& q, bool user)
{
    MDRData* rec = begin();
    if (!rec)
        return nullptr;
    // Staying at -1 marks a failure other than a value that does not fit, which rowFailure() then
    // reports in general terms.
    m_failedColumn = -1;
    QByteArray store;
    MDRVar v;
    for (int i = 0; i < m_fields.size(); ++i) {
        const QVariant value = q.value(i);
        // v and store are reused for the next column, so the value must reach the record before
        // the loop moves on.
        const bool fits = toVar(value, m_types.at(i), v, store);
        if (!fits) {
            m_failedColumn = i;
            m_failedValue = value.toString();
        }
        if (!fits || !set(rec, i, v, user)) {
            MDARecDel(rec);
            return nullptr;
        }
    }
    return post(rec) ? rec : nullptr;
}

// Ask right after a failed append, before another row overwrites the noted column and value.
Status ArrayOut::rowFailure() const
{
    if (m_failedColumn >= 0 && m_failedColumn < m_cols.size()) {
        const OutCol& col = m_cols.at(m_failedColumn);
        return valueDoesNotFit(col.table, col.name, col.type, m_failedValue);
    }
    return Status::fail(ErrStructure, QStringLiteral("запись не помещается в массив"));
}

bool ArrayOut::addKeyLink()
{
    const MDKeyDesc desc = keyLinkDesc();
    return m_arr && MDAKeyAdd(m_arr, 1, &desc) == 0;
}

// values must hold one entry per defined column. If one is refused, the whole record is deleted,
// so no half-filled row stays behind.
bool ArrayOut::appendValues(const MDRVar* values)
{
    MDRData* rec = begin();
    if (!rec)
        return false;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (!set(rec, c, values[c])) {
            MDARecDel(rec);
            return false;
        }
    }
    return post(rec);
}

PackOut::~PackOut() { MDXPackFree(m_out); }

// Rows gathered earlier go away with the old packer. The key is given at opening, whereas ArrayOut
// gets the same key separately through addKeyLink().
Status PackOut::define(const QVector<OutCol>& cols)
{
    const Status st = checkColumns(cols);
    if (!st.ok())
        return st;
    const std::vector<MDRFieldDef> defs = fieldDefs(cols);
    const MDKeyDesc key = keyLinkDesc();
    MDXPackFree(m_out);
    m_out = MDXPackOpen(int(defs.size()), defs.data(), 1, &key);
    return m_out ? Status{} : Status::fail(ErrStructure, QStringLiteral("поля массива или ключ KeyLink не заданы"));
}

bool PackOut::appendValues(const MDRVar* values) { return m_out && MDXPackRow(m_out, values) == 0; }

bool PackOut::moveInto(MDXCliParam* p, int n)
{
    // MDXPackToParam frees the packer whatever the outcome, so m_out is emptied first to keep the
    // destructor from freeing it again. Further rows need a new define().
    MDXPackOut* out = std::exchange(m_out, nullptr);
    return out && MDXPackToParam(out, p, n) == 0;
}

// Measures first, then requires the filling call to report the same size. An empty result stands
// for a missing array as well as for a packing error.
QByteArray ArrayOut::pack() const
{
    if (!m_arr)
        return {};
    const int32_t size = MDXArrayPack(m_arr, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray buf(size, Qt::Uninitialized);
    if (MDXArrayPack(m_arr, buf.data(), size) != size)
        return {};
    return buf;
}

QByteArray ArrayOut::packRecord(const MDRData* rec) const
{
    if (!m_arr || !rec)
        return {};
    const int32_t size = MDXRecPack(m_arr, rec, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray buf(size, Qt::Uninitialized);
    if (MDXRecPack(m_arr, rec, buf.data(), size) != size)
        return {};
    return buf;
}

// The caller must destroy the returned array. The field handles belong to it and are dropped, so a
// later set() fails instead of reaching into it.
MDArray* ArrayOut::take()
{
    MDArray* a = m_arr;
    m_arr = nullptr;
    m_fields.clear();
    return a;
}

void ArrayOut::reset()
{
    if (m_arr)
        MDADestroy(m_arr);
    m_arr = nullptr;
    m_fields.clear();
    m_types.clear();
    m_cols.clear();
    m_failedColumn = -1;
}

ArrayIn::~ArrayIn()
{
    if (m_arr)
        MDADestroy(m_arr);
}

// The array is created once and reused, with its content replaced by the next load. Keys are not
// built because record() goes by stored position.
Status ArrayIn::unpack(const QByteArray& packed)
{
    if (!m_arr && MDACreate(&m_arr, 0) != 0)
        return Status::fail(-1, QStringLiteral("нет памяти для массива"));
    if (packed.isEmpty() || MDXArrayUnPackNoKeys(m_arr, packed.constData(), packed.size()) != 0)
        return Status::fail(ErrStructure, QStringLiteral("повреждённый массив"));
    return {};
}

Status ArrayIn::fromParam(const MDXCliParam* param, const char* name)
{
    if (!m_arr && MDACreate(&m_arr, 0) != 0)
        return Status::fail(-1, QStringLiteral("нет памяти для массива"));
    // Names are searched first because the fetch is checked just for nonzero, which would not tell
    // a missing array (ErrParams) from a damaged one (ErrStructure).
    bool attached = false;
    for (int i = 0; i < MDXCliArrCount(param); ++i)
        attached = attached || qstrcmp(MDXCliArrName(param, i), name) == 0;
    if (!attached)
        return Status::fail(ErrParams, QStringLiteral("нет массива %1").arg(QLatin1String(name)));
    if (MDXCliGetArrNoKeys(param, name, m_arr) != 0)
        return Status::fail(ErrStructure, QStringLiteral("повреждённый массив %1").arg(QLatin1String(name)));
    return {};
}

int ArrayIn::fieldCount() const { return m_arr ? MDAFldCount(m_arr) : 0; }

QString ArrayIn::fieldName(int col) const
{
    const MDRField* f = m_arr ? MDAFldByNum(m_arr, col) : nullptr;
    return f ? QString::fromUtf8(MDRFldName(f)) : QString();
}

int ArrayIn::field(const QString& name) const
{
    const MDRField* f = m_arr ? MDAFldByName(m_arr, name.toUtf8().constData()) : nullptr;
    return f ? MDRFldNum(f) : -1;
}

int ArrayIn::recordCount() const
{
    return m_arr ? MDARecTotal(m_arr) : 0;
}

// In the order the client stored them, whatever keys the array has.
const MDRData* ArrayIn::record(int i) const { return m_arr ? MDARecAt(m_arr, i) : nullptr; }

MDRVar ArrayIn::value(const MDRData* rec, int col) const
{
    MDRVar v{};
    const MDRField* f = m_arr ? MDAFldByNum(m_arr, col) : nullptr;
    if (!f || !rec || MDRGetVal(f, rec, &v) != 0)
        return MDRVar{};
    return v;
}

bool ArrayIn::isUser(const MDRData* rec, int col) const
{
    const MDRField* f = m_arr ? MDAFldByNum(m_arr, col) : nullptr;
    bool on = false;
    return f && rec && MDRIsUser(f, rec, &on) == 0 && on;
}

// Field 0 holds the status and field 2 the data; field 1 stays kMissing, as the list grows past
// it. Empty data still makes field 2 a text, of length 0.
MDXCliParam* makeReply(int status, const QByteArray& data)
{
    MDXCliParam* p = MDXParamNew(kReplyKind);
    if (!p)
        return nullptr;
    MDRSetAsInt32(p, 0, status);
    MDRSetAsText(p, 2, data.constData(), data.size());
    return p;
}

// A status of Ok is replaced by ErrParams, so a failure cannot read as success. The message goes
// into both field 2 and field 3.
MDXCliParam* makeFailure(const Status& st)
{
    const QByteArray text = st.text.toUtf8();
    MDXCliParam* p = makeReply(st.code == Ok ? ErrParams : st.code, text);
    if (p)
        MDRSetAsText(p, 3, text.constData(), text.size());
    return p;
}

// Returns a copy that does not depend on p. present tells a zero-length text from a missing or
// integer field, since both come back as an empty array.
QByteArray paramText(const MDXCliParam* p, int n, bool* present)
{
    int32_t len = 0;
    const char* ptr = nullptr;
    const bool has = p && MDRGetTextRef(p, n, &len, &ptr) == 0 && ptr && len >= 0;
    if (present)
        *present = has;
    return has ? QByteArray(ptr, len) : QByteArray();
}

} // namespace zunsrv
