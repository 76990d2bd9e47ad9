#include "mdx_pack.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "mdx_guard.h"
#include "mdx_param.h"

// Packed form, little-endian, no alignment:
//   head:   "ZMDX", u16 version, u16 kind, u32 total length, u32 zero
//   array:  u16 fields, u16 keys, u32 records,
//           fields {u8 name length, name, u8 type, u8 size},
//           keys {i32 option, u8 count, count x u8 field number},
//           records {u32 flags, per field u8 tag (1 null, 2 user) and, unless
//           null, i32 | f64 | u32 length + bytes + a zero byte}
//   record: u16 fields, u16 zero, u32 flags,
//           slots {u8 type, u8 null, u8 user, u8 zero, u32 length,
//                  u64 value or offset of the text from the head},
//           fields as above, then texts each followed by a zero byte
namespace zmdx {

namespace {

const char kMagic[4] = {'Z', 'M', 'D', 'X'};
// Arrays carry a zero byte after each text since version 2, so that their
// records can be read in place; records are still of version 1.
constexpr uint16_t kVersion = 2;
constexpr uint16_t kRecordVersion = 1;
constexpr uint16_t kKindArray = 1;
constexpr uint16_t kKindRecord = 2;
constexpr size_t kHead = 16;
constexpr size_t kSlot = 16;
constexpr size_t kRecSlots = kHead + 8;
constexpr uint8_t kTagNull = 1;
constexpr uint8_t kTagUser = 2;
constexpr size_t kMaxPacked = 0x7FFFFFFF;
const int kPackedMarker = 0;

struct Sizer {
    size_t n = 0;
    void put(const void*, size_t k) { n += k; }
    template <class T>
    void num(T) { n += sizeof(T); }
};

// Writes while the buffer lasts and counts on, so one pass both packs and
// tells the size; p becomes null once the bytes no longer fit.
struct Writer {
    char* p;
    char* end;
    size_t n = 0;
    void put(const void* s, size_t k)
    {
        n += k;
        if (!p || !k)
            return;
        if (size_t(end - p) < k) {
            p = nullptr;
            return;
        }
        std::memcpy(p, s, k);
        p += k;
    }
    template <class T>
    void num(T v) { put(&v, sizeof v); }
};

// Reads never pass the end; the first short read makes the whole parse fail.
struct Reader {
    const char* p;
    size_t left;
    bool bad = false;
    template <class T>
    T num()
    {
        T v{};
        if (left < sizeof v) {
            bad = true;
            return v;
        }
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        left -= sizeof v;
        return v;
    }
    const char* take(size_t k)
    {
        if (left < k) {
            bad = true;
            return nullptr;
        }
        const char* at = p;
        p += k;
        left -= k;
        return at;
    }
};

uint16_t versionOf(uint16_t kind) { return kind == kKindRecord ? kRecordVersion : kVersion; }

template <class W>
void head(W& w, uint16_t kind, uint32_t total)
{
    w.put(kMagic, 4);
    w.num(versionOf(kind));
    w.num(kind);
    w.num(total);
    w.num(uint32_t(0));
}

template <class W>
void fieldDefs(W& w, const Body& b)
{
    for (const auto& f : b.fields) {
        const uint8_t n = uint8_t(std::strlen(f->name));
        w.num(n);
        w.put(f->name, n);
        w.num(f->type);
        w.num(f->size);
    }
}

// Fields and keys of a packed array; the record count follows the head at
// kCountAt and may be patched later.
template <class W>
void arrayHead(W& w, const Body& b, uint32_t records)
{
    w.num(uint16_t(b.nfields()));
    w.num(uint16_t(b.keys.size()));
    w.num(records);
    fieldDefs(w, b);
    for (const Key& k : b.keys) {
        w.num(int32_t(k.option));
        w.num(uint8_t(k.f.size()));
        for (const KField& f : k.f)
            w.num(uint8_t(f.cell));
    }
}
constexpr size_t kCountAt = kHead + 4;

std::vector<uint8_t> classesOf(const Body& b)
{
    std::vector<uint8_t> classes(b.nfields());
    for (size_t i = 0; i < classes.size(); ++i)
        classes[i] = uint8_t(classOf(b.fields[i]->type));
    return classes;
}

// One packed record of an array: its flags, then per field a tag and the value.
template <class W, class CellAt>
void packedRecord(W& w, uint32_t flags, const std::vector<uint8_t>& classes, CellAt cellAt)
{
    w.num(flags);
    for (size_t i = 0; i < classes.size(); ++i) {
        const Cell& c = cellAt(i);
        const int cls = classes[i];
        const bool null = c.null || cls == kClsNone;
        w.num(uint8_t((null ? kTagNull : 0) | (c.user ? kTagUser : 0)));
        if (null)
            continue;
        if (cls == kClsInt)
            w.num(c.v.i);
        else if (cls == kClsReal)
            w.num(c.v.d);
        else {
            w.num(uint32_t(c.len));
            w.put(c.v.p, size_t(c.len));
            w.num(uint8_t(0));
        }
    }
}

template <class W>
void arrayBody(W& w, const Body& b)
{
    arrayHead(w, b, uint32_t(b.live()));
    const std::vector<uint8_t> classes = classesOf(b);
    for (const Rec* r : b.all)
        if (r->state != kDead) // deleted, the array not settled yet
            packedRecord(w, r->h.flags, classes, [r](size_t i) -> const Cell& { return cellOf(r, i); });
}

// A buffer from malloc that grows as it is written, so that its bytes can be
// handed to a parameter text as they are. One byte always stays spare for the
// zero that ends a parameter text.
struct GrowBuf {
    char* p = nullptr;
    size_t n = 0;
    size_t cap = 0;

    GrowBuf() = default;
    GrowBuf(const GrowBuf&) = delete;
    GrowBuf& operator=(const GrowBuf&) = delete;
    ~GrowBuf() { std::free(p); }

    void put(const void* s, size_t k)
    {
        if (cap - n <= k)
            grow(k);
        if (k)
            std::memcpy(p + n, s, k);
        n += k;
    }
    template <class T>
    void num(T v) { put(&v, sizeof v); }
    void grow(size_t k)
    {
        size_t c = cap ? cap * 2 : size_t(64 * 1024);
        while (c - n <= k)
            c *= 2;
        // Large blocks grow by remapping, not copying.
        void* q = std::realloc(p, c);
        if (!q)
            throw std::bad_alloc();
        p = static_cast<char*>(q);
        cap = c;
    }
    char* release()
    {
        p[n] = 0;
        if (void* q = std::realloc(p, n + 1))
            p = static_cast<char*>(q);
        char* out = p;
        p = nullptr;
        n = cap = 0;
        return out;
    }
};

size_t recordTextStart(const Body& b)
{
    Sizer s;
    fieldDefs(s, b);
    return kRecSlots + kSlot * b.nfields() + s.n;
}

template <class W>
void recordBody(W& w, const Body& b, const Rec* r)
{
    const size_t nf = b.nfields();
    w.num(uint16_t(nf));
    w.num(uint16_t(0));
    w.num(r->h.flags);
    uint64_t at = recordTextStart(b);
    for (size_t i = 0; i < nf; ++i) {
        const Cell& c = cellOf(r, i);
        const uint8_t type = b.fields[i]->type;
        const int cls = classOf(type);
        const bool null = c.null || cls == kClsNone;
        w.num(type);
        w.num(uint8_t(null));
        w.num(uint8_t(c.user));
        w.num(uint8_t(0));
        uint64_t value = 0;
        uint32_t len = 0;
        if (!null && cls == kClsInt)
            value = uint32_t(c.v.i);
        else if (!null && cls == kClsReal)
            std::memcpy(&value, &c.v.d, sizeof value);
        else if (!null) {
            len = uint32_t(c.len);
            value = at;
            at += len + 1;
        }
        w.num(len);
        w.num(value);
    }
    fieldDefs(w, b);
    for (size_t i = 0; i < nf; ++i) {
        const Cell& c = cellOf(r, i);
        if (!c.null && classOf(b.fields[i]->type) == kClsBytes) {
            w.put(c.v.p, size_t(c.len));
            w.num(uint8_t(0));
        }
    }
}

template <class Emit>
int64_t pack(uint16_t kind, char* buf, int64_t cap, Emit emit)
{
    Writer w{buf, buf ? buf + cap : nullptr};
    head(w, kind, 0);
    emit(w);
    if (w.n > kMaxPacked)
        return -1;
    if (w.p) {
        const uint32_t total = uint32_t(w.n);
        std::memcpy(buf + 8, &total, sizeof total);
    }
    return int64_t(w.n);
}

// The head, with the total checked against what may be read.
bool readHead(const char* p, size_t bound, uint16_t kind, size_t* total)
{
    if (!p || bound < kHead || std::memcmp(p, kMagic, 4) != 0)
        return false;
    Reader r{p + 4, kHead - 4};
    const uint16_t version = r.num<uint16_t>();
    const uint16_t k = r.num<uint16_t>();
    const uint32_t t = r.num<uint32_t>();
    const uint32_t zero = r.num<uint32_t>();
    if (version != versionOf(kind) || k != kind || zero != 0 || t < kHead || t > bound)
        return false;
    *total = t;
    return true;
}

bool readField(Reader& r, MDRField& f, int num)
{
    const uint8_t n = r.num<uint8_t>();
    const char* name = r.take(n);
    f.type = r.num<uint8_t>();
    f.size = r.num<uint8_t>();
    if (r.bad || n > 63 || std::memchr(name, 0, n) || classOf(f.type) < 0)
        return false;
    std::memset(f.name, 0, sizeof f.name);
    std::memcpy(f.name, name, n);
    f.num = num;
    return true;
}

bool readKey(Reader& r, const Body& b, Key& k)
{
    k.option = r.num<int32_t>();
    const uint8_t n = r.num<uint8_t>();
    if (r.bad || n == 0)
        return false;
    for (uint8_t i = 0; i < n; ++i) {
        const uint8_t num = r.num<uint8_t>();
        if (r.bad || num >= b.nfields())
            return false;
        const MDRField& f = *b.fields[num];
        // A key's text names its fields: one it cannot name would leave it
        // a text that seeks over other fields.
        if (!f.name[0] || std::strchr(f.name, ';'))
            return false;
        k.f.push_back({num, uint8_t(classOf(f.type))});
        if (!k.text.empty())
            k.text += ';';
        k.text += f.name;
    }
    return true;
}

// inPlace: the text is pointed to where it lies, not copied.
bool readCell(Reader& r, Body& b, Cell& c, int cls, bool inPlace)
{
    const uint8_t tag = r.num<uint8_t>();
    if (r.bad || (tag & ~(kTagNull | kTagUser)))
        return false;
    c.user = (tag & kTagUser) ? 1 : 0;
    if (tag & kTagNull)
        return true;
    c.null = 0;
    if (cls == kClsInt)
        c.v.i = r.num<int32_t>();
    else if (cls == kClsReal)
        c.v.d = r.num<double>();
    else if (cls == kClsBytes) {
        const uint32_t len = r.num<uint32_t>();
        const char* bytes = r.bad || len > 0x7FFFFFFFu ? nullptr : r.take(size_t(len) + 1);
        if (!bytes || bytes[len] != 0)
            return false;
        c.v.p = inPlace && len > 0 ? bytes : b.copyText(bytes, int32_t(len));
        c.len = int32_t(len);
    } else
        return false; // a field of no type holds nothing but nulls
    return !r.bad;
}

bool readRecords(Reader& r, Body& b, uint32_t count, bool inPlace)
{
    const size_t nf = b.nfields();
    // Every record takes at least its flags and one tag per field.
    if (uint64_t(count) * (4 + nf) > r.left)
        return false;
    b.all.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        Rec* rec = b.newRec();
        rec->h.flags = r.num<uint32_t>();
        rec->seq = b.nextSeq++;
        rec->state = kStored;
        b.all.push_back(rec);
        for (size_t i = 0; i < nf; ++i)
            if (!readCell(r, b, rec->cells[i], classOf(b.fields[i]->type), inPlace))
                return false;
    }
    return !r.bad;
}

// Key entries an array may have beyond one per byte of its records: room
// for a few keys over small records, and no more than 2 MB of entries.
constexpr uint64_t kFreeEntries = 1 << 16;

// keep: the keys go into b (to be built once the records are in); otherwise
// each is read and checked, then forgotten.
bool readKeys(Reader& r, Body& b, uint16_t nk, bool keep)
{
    if (keep)
        b.keys.reserve(nk);
    Key k;
    for (int i = 0; i < nk; ++i) {
        k.f.clear();
        k.text.clear();
        if (!readKey(r, b, k))
            return false;
        if (keep)
            b.keys.push_back(std::move(k));
    }
    return true;
}

bool readArray(Reader& r, Body& b, bool inPlace, bool keepKeys)
{
    const uint16_t nf = r.num<uint16_t>();
    const uint16_t nk = r.num<uint16_t>();
    const uint32_t nr = r.num<uint32_t>();
    // Every field takes at least 3 bytes and every key 6.
    if (r.bad || nf > 255 || uint64_t(nf) * 3 + uint64_t(nk) * 6 > r.left)
        return false;
    b.fields.reserve(nf);
    for (int i = 0; i < nf; ++i) {
        auto f = std::make_unique<MDRField>();
        if (!readField(r, *f, i))
            return false;
        b.fields.push_back(std::move(f));
    }
    if (!readKeys(r, b, nk, keepKeys))
        return false;
    // Every key holds an entry per record: without this bound a buffer of a
    // megabyte that declares thousands of keys over its records would ask for
    // hundreds of gigabytes.
    if (keepKeys && uint64_t(nk) * nr > r.left + kFreeEntries)
        return false;
    return readRecords(r, b, nr, inPlace) && r.left == 0;
}

// Slots of a checked packed record.
struct Slot {
    uint8_t type, null, user, zero;
    uint32_t len;
    uint64_t value;
};

Slot slotAt(const char* p, size_t n)
{
    Slot s;
    Reader r{p + kRecSlots + n * kSlot, kSlot};
    s.type = r.num<uint8_t>();
    s.null = r.num<uint8_t>();
    s.user = r.num<uint8_t>();
    s.zero = r.num<uint8_t>();
    s.len = r.num<uint32_t>();
    s.value = r.num<uint64_t>();
    return s;
}

bool checkSlot(const Slot& s, const MDRField& f, const char* p, size_t total)
{
    if (s.type != f.type || s.null > 1 || s.user > 1 || s.zero)
        return false;
    const int cls = classOf(f.type);
    if (cls == kClsNone)
        return s.null == 1;
    if (s.null || cls != kClsBytes)
        return true;
    return s.value < total && s.len < total - s.value && p[s.value + s.len] == 0;
}

// Number of fields of a packed record when every byte of it checks out, else -1.
int checkRecord(const char* p, size_t total)
{
    Reader r{p + kHead, total - kHead};
    const uint16_t nf = r.num<uint16_t>();
    const uint16_t zero = r.num<uint16_t>();
    r.num<uint32_t>();
    if (r.bad || nf > 255 || zero != 0 || r.take(size_t(nf) * kSlot) == nullptr)
        return -1;
    for (int i = 0; i < nf; ++i) {
        MDRField f;
        if (!readField(r, f, i) || !checkSlot(slotAt(p, size_t(i)), f, p, total))
            return -1;
    }
    return nf;
}

} // namespace

int64_t packArray(const Body& b, char* buf, int64_t cap)
{
    if (b.keys.size() > 0xFFFF || b.all.size() > 0xFFFFFFFFu)
        return -2;
    return pack(kKindArray, buf, cap, [&](auto& w) { arrayBody(w, b); });
}

int64_t packRecord(const Body& b, const Rec* r, char* buf, int64_t cap)
{
    return pack(kKindRecord, buf, cap, [&](auto& w) { recordBody(w, b, r); });
}

int unpackArray(MDArray* dst, const char* p, size_t bound, int mode, char* own, UnpackKeys keys)
{
    size_t total = 0;
    if (!readHead(p, bound, kKindArray, &total))
        return -4;
    auto b = std::make_unique<Body>();
    b->owner = dst;
    Reader r{p + kHead, total - kHead};
    if (!readArray(r, *b, own != nullptr, mode != 0 && keys == UnpackKeys::Build))
        return -4;
    if (own) {
        b->inPlace = own;
        b->inPlaceLen = bound;
    }
    if (mode == 0)
        b->clearRecords();
    else
        b->sortKeys();
    dst->b = std::move(b);
    return 0;
}

size_t claimedLength(const char* p)
{
    if (!p || std::memcmp(p, kMagic, 4) != 0)
        return 0;
    uint32_t t;
    std::memcpy(&t, p + 8, sizeof t);
    return t;
}

size_t boundOf(const char* p)
{
    size_t bound = 0;
    if (registeredBound(p, &bound))
        return bound;
    return claimedLength(p);
}

int pointRecord(MDRData* h, const char* p, size_t bound)
{
    std::memset(h, 0, sizeof *h);
    size_t total = 0;
    if (!readHead(p, bound, kKindRecord, &total) || checkRecord(p, total) < 0)
        return -4;
    uint32_t flags;
    std::memcpy(&flags, p + kHead + 4, sizeof flags);
    h->flags = flags;
    h->priv0 = uint32_t(total);
    h->priv1 = const_cast<char*>(p);
    h->priv2 = const_cast<int*>(&kPackedMarker);
    return 0;
}

bool isPackedHeader(const MDRData* h)
{
    return h && !h->array && h->priv2 == &kPackedMarker && h->priv1;
}

int packedFieldCount(const MDRData* h)
{
    if (!isPackedHeader(h))
        return 0;
    uint16_t nf;
    std::memcpy(&nf, static_cast<const char*>(h->priv1) + kHead, sizeof nf);
    return nf;
}

int packedValue(const MDRData* h, int n, MDRVar* v)
{
    if (n < 0 || n >= packedFieldCount(h))
        return -2;
    const char* p = static_cast<const char*>(h->priv1);
    const Slot s = slotAt(p, size_t(n));
    std::memset(v, 0, sizeof *v);
    v->type = s.type;
    v->isNull = s.null;
    const int cls = classOf(s.type);
    if (s.null) {
        if (cls == kClsBytes) {
            v->v.t.len = 0;
            v->v.t.ptr = "";
        }
    } else if (cls == kClsInt)
        v->v.i = int32_t(uint32_t(s.value));
    else if (cls == kClsReal) {
        double d;
        std::memcpy(&d, &s.value, sizeof d);
        v->v.d = d;
    } else if (cls == kClsBytes) {
        v->v.t.len = int32_t(s.len);
        v->v.t.ptr = p + s.value;
    }
    return 0;
}

int packedUser(const MDRData* h, int n, bool* on)
{
    if (n < 0 || n >= packedFieldCount(h))
        return -2;
    *on = slotAt(static_cast<const char*>(h->priv1), size_t(n)).user != 0;
    return 0;
}

void packedFields(const MDRData* h, std::vector<std::unique_ptr<MDRField>>& out)
{
    const int nf = packedFieldCount(h);
    const char* p = static_cast<const char*>(h->priv1);
    Reader r{p + kRecSlots + size_t(nf) * kSlot, size_t(h->priv0) - kRecSlots - size_t(nf) * kSlot};
    for (int i = 0; i < nf; ++i) {
        auto f = std::make_unique<MDRField>();
        if (!readField(r, *f, i))
            break;
        out.push_back(std::move(f));
    }
}

namespace {

struct PackOutBody {
    Body b; // fields and keys, never records
    std::vector<uint8_t> classes;
    std::vector<Cell> row;
    GrowBuf buf;
    uint32_t rows = 0;
    bool bad = false;
};

} // namespace

// The records are checked value by value before any byte of them is written,
// so a refused record leaves the packed form as it was.
int packRow(PackOutBody& o, const MDRVar* values)
{
    if (o.bad || o.rows == 0xFFFFFFFFu)
        return -2;
    for (size_t i = 0; i < o.classes.size(); ++i)
        if (!toCell(values[i], o.classes[i], o.row[i]))
            return -2;
    const size_t before = o.buf.n;
    packedRecord(o.buf, 0, o.classes, [&o](size_t i) -> const Cell& { return o.row[i]; });
    if (o.buf.n > kMaxPacked) {
        o.buf.n = before;
        return -1;
    }
    ++o.rows;
    return 0;
}

} // namespace zmdx

struct MDXPackOut {
    zmdx::PackOutBody body;
};

namespace zmdx {

MDXPackOut* openPack(int nfields, const MDRFieldDef* defs, int nkeys, const MDKeyDesc* keys)
{
    auto out = std::make_unique<MDXPackOut>();
    PackOutBody& o = out->body;
    if (nfields < 0 || nkeys < 0 || (nfields > 0 && o.b.addFields(nfields, defs) != 0))
        return nullptr;
    if (nkeys > 0 && o.b.addKeys(nkeys, keys) != 0)
        return nullptr;
    o.classes = classesOf(o.b);
    o.row.resize(o.classes.size());
    head(o.buf, kKindArray, 0);
    arrayHead(o.buf, o.b, 0);
    return out.release();
}

char* finishPack(MDXPackOut* out, int32_t* len)
{
    PackOutBody& o = out->body;
    const uint32_t total = uint32_t(o.buf.n);
    std::memcpy(o.buf.p + 8, &total, sizeof total);
    std::memcpy(o.buf.p + kCountAt, &o.rows, sizeof o.rows);
    *len = int32_t(total);
    return o.buf.release();
}

} // namespace zmdx

using namespace zmdx;

extern "C" {

// ---- packed records and record types ----

void MDRRecInit(MDRData* rec)
{
    if (rec)
        std::memset(rec, 0, sizeof *rec);
}

int MDRRecSet(MDRData* rec, const char* packed)
{
    if (!rec)
        return -2;
    if (!packed) {
        MDRRecInit(rec);
        return -2;
    }
    return pointRecord(rec, packed, boundOf(packed));
}

int MDRRecSetN(MDRData* rec, const char* packed, int32_t len)
{
    if (!rec)
        return -2;
    if (!packed || len < 0) {
        MDRRecInit(rec);
        return -2;
    }
    return pointRecord(rec, packed, size_t(len));
}

void MDRTypInit(MDRType* type)
{
    if (type)
        type->priv = nullptr;
}

void MDRTypFree(MDRType* type)
{
    if (!type)
        return;
    delete static_cast<TypeBody*>(type->priv);
    type->priv = nullptr;
}

int MDRTypGen(MDRType* type, const char* name, const MDRData* rec)
{
    if (!type)
        return -2;
    MDRTypFree(type);
    if (!rec)
        return -2;
    return guarded([&] {
        auto t = std::make_unique<TypeBody>();
        t->name = name ? name : "";
        if (isPackedHeader(rec))
            packedFields(rec, t->fields);
        else if (isArrayRec(rec))
            for (const auto& f : rec->array->b->fields)
                t->fields.push_back(std::make_unique<MDRField>(*f));
        else
            return -2; // an empty header: no type, so no fields
        type->priv = t.release();
        return 0;
    });
}

// ---- packed form ----

int32_t MDXArrayPack(const MDArray* arr, char* buf, int32_t cap)
{
    if (!arr || cap < 0)
        return -2;
    return guarded([&] { return int(packArray(*arr->b, buf, cap)); });
}

int32_t MDXRecPack(const MDArray* arr, const MDRData* rec, char* buf, int32_t cap)
{
    if (!arr || !rec || cap < 0)
        return -2;
    if (rec->array != arr)
        return -5;
    return guarded([&] { return int(packRecord(*arr->b, asRec(rec), buf, cap)); });
}

int MDXArrayUnPack(MDArray* dst, const char* packed, int mode)
{
    if (!dst || !packed || (mode != 0 && mode != 1 && mode != 3))
        return -2;
    return guarded([&] { return unpackArray(dst, packed, boundOf(packed), mode); });
}

int MDXArrayUnPackN(MDArray* dst, const char* packed, int32_t len, int mode)
{
    if (!dst || !packed || len < 0 || (mode != 0 && mode != 1 && mode != 3))
        return -2;
    return guarded([&] { return unpackArray(dst, packed, size_t(len), mode); });
}

int MDXArrayUnPackNoKeys(MDArray* dst, const char* packed, int32_t len)
{
    if (!dst || !packed || len < 0)
        return -2;
    return guarded([&] { return unpackArray(dst, packed, size_t(len), 1, nullptr, UnpackKeys::Skip); });
}

// ---- packed form written record by record ----

MDXPackOut* MDXPackOpen(int nfields, const MDRFieldDef* defs, int nkeys, const MDKeyDesc* keys)
{
    return guardedPtr<MDXPackOut>([&] { return openPack(nfields, defs, nkeys, keys); });
}

int MDXPackRow(MDXPackOut* out, const MDRVar* values)
{
    if (!out || (!values && !out->body.classes.empty()))
        return -2;
    return guarded([&] { return packRow(out->body, values); });
}

int32_t MDXPackRowCount(const MDXPackOut* out) { return out ? int32_t(out->body.rows) : 0; }

void MDXPackFree(MDXPackOut* out) { delete out; }

} // extern "C"
