// The C interface of arrays, their fields, keys, records and values.
#include "mdx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mdx_array.h"
#include "mdx_guard.h"
#include "mdx_pack.h"

using namespace zmdx;

namespace {

// How many entries ahead MDARec prefetches. It changes speed only, not which record is returned.
constexpr size_t kAhead = 8;

// Covers the null array as well, so a caller may index keys directly after it succeeds.
bool validKey(const MDArray* arr, int key)
{
    return arr && key >= 0 && size_t(key) < arr->b->keys.size();
}

// Linear search. addFields does not refuse a name that is already taken, so of two fields with the
// same name the one with the lower number is found, as in parseKey.
MDRField* fieldOf(const std::vector<std::unique_ptr<MDRField>>& fields, const char* name)
{
    if (!name)
        return nullptr;
    for (const auto& f : fields)
        if (std::strcmp(f->name, name) == 0)
            return f.get();
    return nullptr;
}

MDRField* fieldAt(const std::vector<std::unique_ptr<MDRField>>& fields, int n)
{
    return n >= 0 && size_t(n) < fields.size() ? fields[size_t(n)].get() : nullptr;
}

} // namespace

namespace zmdx {

// A value as a cell of a field of class cls; false when it does not fit.
// Texts are not copied here.
bool toCell(const MDRVar& v, int cls, Cell& c)
{
    // This also clears the user mark, so setValue has to carry the field's mark over itself.
    std::memset(&c, 0, sizeof c);
    // A null is accepted for a field of whatever class, and the value's type is not looked at.
    if (v.isNull) {
        c.null = 1;
        return true;
    }
    const uint8_t t = v.type;
    const bool isInt = t == MDR_BOOL || t == MDR_INT32;
    switch (cls) {
    case kClsInt:
        if (isInt) {
            c.v.i = v.v.i;
            return true;
        }
        if (t == MDR_DOUBLE) {
            const double d = v.v.d;
            // The bounds are where rounding would leave the int32 range: 2147483647.4 becomes
            // 2147483647, while 2147483647.5 would round to 2147483648 and is refused. Written as
            // a negated test so that NaN, which fails both comparisons, is refused too. Halves
            // round away from zero: 2.5 gives 3 and -2.5 gives -3.
            if (!(d > -2147483648.5 && d < 2147483647.5))
                return false;
            c.v.i = int32_t(std::lround(d));
            return true;
        }
        return false;
    case kClsReal:
        if (isInt)
            c.v.d = v.v.i;
        else if (t == MDR_DOUBLE)
            c.v.d = v.v.d;
        else
            return false;
        return true;
    case kClsBytes: {
        if (t != MDR_TEXT && t != MDR_MEMO && t != MDR_BLOB)
            return false;
        const int32_t len = v.v.t.len;
        const char* p = v.v.t.ptr;
        // An empty text may come with a null pointer; a length above 0 may not.
        if (len < 0 || (len > 0 && !p))
            return false;
        c.v.p = p;
        c.len = len;
        return true;
    }
    default: return false;
    }
}

} // namespace zmdx

namespace {

// The reverse of toCell. Text is handed out as a pointer to the cell's own bytes, so it lives only
// as long as they do.
void fromCell(const Cell& c, uint8_t type, MDRVar* v)
{
    std::memset(v, 0, sizeof *v);
    v->type = type;
    const int cls = classOf(type);
    v->isNull = c.null || cls == kClsNone;
    if (cls == kClsBytes) {
        v->v.t.len = v->isNull ? 0 : c.len;
        // A null text still gets a valid pointer and length 0, so a caller that reads the pointer
        // without looking at isNull finds an empty string.
        v->v.t.ptr = v->isNull ? "" : c.v.p;
    } else if (v->isNull)
        return;
    else if (cls == kClsInt)
        v->v.i = c.v.i;
    else if (cls == kClsReal)
        v->v.d = c.v.d;
}

// Seek values converted to cells. Only cells[0] to cells[n - 1] are filled in; the rest hold
// garbage. fits turns false when a value cannot be stored in its key field, and then no record can
// match.
struct Probe {
    Cell cells[255];
    size_t n = 0;
    bool fits = true;
};

// The leading values that take part in a seek; a type 0 or null value ends them.
Probe probeOf(const Key& k, const MDRVar* values, size_t count)
{
    Probe p;
    // Values beyond the key's last field are ignored, and values beyond count are not read.
    const size_t n = count < k.f.size() ? count : k.f.size();
    for (size_t j = 0; j < n && j < 255; ++j) {
        const MDRVar& v = values[j];
        if (v.type == MDR_NONE || v.isNull)
            break;
        if (!toCell(v, k.f[j].cls, p.cells[j])) {
            p.fits = false;
            break;
        }
        p.n = j + 1;
    }
    return p;
}

// Compares only the p.n fields that the probe gives, so a record that agrees on this prefix counts
// as equal whatever its later key fields hold.
int compareProbe(const Rec* r, const Key& k, const Probe& p)
{
    for (size_t j = 0; j < p.n; ++j) {
        const int c = compareCell(r->cells[k.f[j].cell], p.cells[j], k.f[j].cls);
        if (c)
            return c;
    }
    return 0;
}

// Orders an entry against the probe values: by the images' bytes that the
// probe fills, and by the values themselves only where those are all equal
// and the probe did not fit in its image.
struct ProbeOrder {
    const Key& k;
    const Probe& p;
    Image img;
    // Selects, word by word, the image bytes that the probe determines. The bytes after them
    // belong to later key fields and must not influence the result.
    uint64_t mask[3];

    ProbeOrder(const Key& key, const Probe& probe)
        : k(key), p(probe), img(imageOf(key.f, probe.n, [&](size_t i) -> const Cell& { return probe.cells[i]; }))
    {
        for (uint32_t w = 0; w < 3; ++w) {
            const uint32_t from = 8 * w;
            // Bytes of the probe's image that fall into word w, counted from the high end. With
            // img.len 10 they are 8, 2 and 0, giving masks of all ones, 0xFFFF000000000000 and 0.
            // The full word is a case of its own because shifting a 64-bit value by 64 is
            // undefined.
            const uint32_t bytes = img.len <= from ? 0 : img.len - from >= 8 ? 8 : img.len - from;
            mask[w] = bytes == 8 ? ~0ull : bytes == 0 ? 0 : ~(~0ull >> (8 * bytes));
        }
    }

    int operator()(const Entry& e) const
    {
        for (int w = 0; w < 3; ++w) {
            // A text's end mark is part of the image, so a probe for "ab" does not match "abc":
            // the bytes 61 62 01 and 61 62 63 differ in the third place.
            const uint64_t a = e.img[w] & mask[w];
            if (a != img.w[w])
                return a < img.w[w] ? -1 : 1;
        }
        // Without a cut the image holds the whole probe, so equal bytes mean equal values and the
        // record need not be read.
        return img.cut ? compareProbe(e.rec, k, p) : 0;
    }
};

// Finds the first live record whose leading key fields equal the probe. Without pos nothing is
// settled, so deleted records may still sit among the entries and are stepped over. On each
// failure the result is null and *pos stays -1.
MDRData* seek(MDArray* arr, int key, const MDRVar* values, size_t count, int* pos)
{
    if (pos)
        *pos = -1;
    if (!validKey(arr, key) || (!values && count))
        return nullptr;
    if (pos)
        arr->b->settle(); // a position counts live records only
    const Key& k = arr->b->keys[size_t(key)];
    const Probe p = probeOf(k, values, count);
    if (!p.fits || k.e.empty())
        return nullptr;
    const ProbeOrder order(k, p);
    auto it = k.e.begin();
    // With no usable value everything matches, and the search simply starts at the first entry.
    if (p.n)
        it = std::lower_bound(k.e.begin(), k.e.end(), 0, [&](const Entry& e, int) { return order(e) < 0; });
    // Deleted records not yet settled keep their places: the first live
    // record of the matching run is the answer.
    while (it != k.e.end() && it->rec->state == kDead)
        ++it;
    // Stepping over deleted records can lead out of the matching run, so the entry reached is
    // compared once more.
    if (it == k.e.end() || (p.n && order(*it) != 0))
        return nullptr;
    if (pos)
        *pos = int(it - k.e.begin());
    return &it->rec->h;
}

// Changes one cell and moves the record at once in the keys that use it. Whatever can throw
// (growing the cells, collecting places, copying the text) comes before the cell is touched, so a
// failure leaves the old value and the key order intact. The field counts by its number only; its
// type is taken from the record's own array.
int setValue(const MDRField* f, MDRData* rec, const MDRVar* v)
{
    Body& b = *rec->array->b;
    Rec* r = asRec(rec);
    if (r->state == kDead) // its entries must keep their places until it goes
        return -2;
    if (f->num < 0 || size_t(f->num) >= b.nfields())
        return -2;
    const size_t n = size_t(f->num);
    const int cls = classOf(b.fields[n]->type);
    Cell nc;
    if (!toCell(*v, cls, nc))
        return -2;
    // A new record is not in the list that addFields widens, so it may have fewer cells than there
    // are fields now.
    b.fitCells(r);
    // Places of the record in the keys over this field, taken before it changes.
    std::vector<std::pair<Key*, size_t>> places;
    // A record that is not stored yet has no entries; store builds them from its final values.
    if (r->state == kStored)
        for (Key& k : b.keys)
            if (b.keyHasCell(k, int(n)))
                places.emplace_back(&k, b.placeOf(k, r));
    if (cls == kClsBytes && !nc.null)
        nc.v.p = b.copyText(nc.v.p, nc.len); // before the old text goes: it may be the source
    Cell& cell = r->cells[n];
    // Setting a value keeps the user mark, which only MDRSetUser changes.
    nc.user = cell.user;
    b.freeText(cell, uint8_t(cls));
    cell = nc;
    // placeOf returns e.size() for a record it did not find, and such a key is left alone.
    for (auto& pl : places)
        if (pl.second < pl.first->e.size())
            b.replace(*pl.first, pl.second);
    return 0;
}

} // namespace

extern "C" {

// ---- arrays ----

int MDACreate(MDArray** arr, int)
{
    if (!arr)
        return -2;
    *arr = nullptr;
    // The caller gets the array only when it is complete; after a failure *arr stays null.
    return guarded([&] {
        auto a = std::make_unique<MDArray>();
        a->b = std::make_unique<Body>();
        // newRec writes this pointer into each record's header, and the record calls find their
        // array through it.
        a->b->owner = a.get();
        *arr = a.release();
        return 0;
    });
}

int MDADestroy(MDArray* arr)
{
    if (!arr)
        return -2;
    delete arr;
    return 0;
}

// addFields stops at 255 fields, so the count fits the byte.
uint8_t MDAFldCount(const MDArray* arr) { return arr ? uint8_t(arr->b->nfields()) : 0; }

int MDAKeyCount(const MDArray* arr) { return arr ? int(arr->b->keys.size()) : 0; }

int MDARecCount(const MDArray* arr, int key)
{
    // A deleted record keeps an entry in each key until it is settled, so taking off the doomed
    // count gives the live records without settling.
    return validKey(arr, key) ? int(arr->b->keys[size_t(key)].e.size() - arr->b->doomed.size()) : 0;
}

const char* MDAKeyFields(const MDArray* arr, int key)
{
    return validKey(arr, key) ? arr->b->keys[size_t(key)].text.c_str() : nullptr;
}

int MDAKeyOption(const MDArray* arr, int key)
{
    return validKey(arr, key) ? arr->b->keys[size_t(key)].option : -2;
}

int MDAFldAdd(MDArray* arr, int count, const MDRFieldDef* defs)
{
    if (!arr)
        return -2;
    return guarded([&] { return arr->b->addFields(count, defs); });
}

MDRField* MDAFldByName(const MDArray* arr, const char* name)
{
    return arr ? fieldOf(arr->b->fields, name) : nullptr;
}

MDRField* MDAFldByNum(const MDArray* arr, int n) { return arr ? fieldAt(arr->b->fields, n) : nullptr; }

int MDAKeyAdd(MDArray* arr, int count, const MDKeyDesc* descs)
{
    if (!arr)
        return -2;
    return guarded([&] { return arr->b->addKeys(count, descs); });
}

int MDAKeyDel(MDArray* arr, int key)
{
    if (!validKey(arr, key))
        return -2;
    auto& keys = arr->b->keys;
    // Later keys move down by one, so key numbers the caller holds above this one change their
    // meaning. The records are not affected.
    keys.erase(keys.begin() + key);
    return 0;
}

MDRData* MDARec(MDArray* arr, int key, int i)
{
    if (!validKey(arr, key) || i < 0)
        return nullptr;
    const Key& k = arr->b->keys[size_t(key)];
    // Checked against the live count before settling, so an index out of range costs no clean-up.
    if (size_t(i) >= k.e.size() - arr->b->doomed.size())
        return nullptr;
    arr->b->settle();
    // Walks go forward: the record a few steps ahead is fetched meanwhile.
    if (size_t(i) + kAhead < k.e.size())
        __builtin_prefetch(k.e[size_t(i) + kAhead].rec);
    return &k.e[size_t(i)].rec->h;
}

MDRData* MDARecSeekV(MDArray* arr, int key, const MDRVar* values, int* pos)
{
    // For an invalid key the count is 0, and seek then reports the failure and sets *pos to -1.
    const size_t count = validKey(arr, key) ? arr->b->keys[size_t(key)].f.size() : 0;
    return seek(arr, key, values, count, pos);
}

MDRData* MDARecSeekVN(MDArray* arr, int key, const MDRVar* values, int count, int* pos)
{
    // A negative count is treated as 0, which finds the first record of the key.
    return seek(arr, key, values, count > 0 ? size_t(count) : 0, pos);
}

int MDARecTotal(const MDArray* arr) { return arr ? int(arr->b->live()) : 0; }

MDRData* MDARecAt(MDArray* arr, int i)
{
    if (!arr || i < 0 || size_t(i) >= arr->b->live())
        return nullptr;
    arr->b->settle();
    return &arr->b->all[size_t(i)]->h;
}

MDRData* MDARecNew(MDArray* arr)
{
    if (!arr)
        return nullptr;
    return guardedPtr<MDRData>([&] { return &arr->b->newRec()->h; });
}

// Only checks the record and changes no state. MDRSetVal works on the stored record directly, so
// there is no separate copy to be committed or dropped.
MDRData* MDARecEdit(MDRData* rec) { return isArrayRec(rec) && asRec(rec)->state != kDead ? rec : nullptr; }

int MDARecPost(MDRData* rec, int64_t* out)
{
    if (!isArrayRec(rec))
        return -2;
    Body& b = *rec->array->b;
    Rec* r = asRec(rec);
    if (r->state == kDead)
        return -2;
    b.settle(); // positions and insertion count live records only
    return guarded([&] {
        // A stored record needs no work here, because setValue has already moved its entries.
        // Posting it again just reports its position.
        if (r->state != kStored)
            b.store(r);
        // Taken after store, when the record has its sequence number and its entries; both
        // searches depend on those.
        if (out)
            *out = int64_t(b.keys.empty() ? b.ordinalOf(r) : b.placeOf(b.keys.front(), r));
        return 0;
    });
}

int MDARecDel(MDRData* rec)
{
    if (!isArrayRec(rec))
        return -2;
    Body& b = *rec->array->b;
    Rec* r = asRec(rec);
    if (r->state == kDead) // deleted already, not yet freed
        return -2;
    if (r->state == kStored)
        return guarded([&] {
            // This may free r at once, along with the others waiting, when more than half of the
            // records are doomed. The pointer must not be used afterwards.
            b.doom(r);
            return 0;
        });
    // A new record is in no list and no key, so it can be freed directly.
    b.freeRec(r);
    return 0;
}

int MDACopy(MDArray* dst, const MDArray* src, int mode)
{
    if (!dst || !src || (mode != 0 && mode != 1 && mode != 3))
        return -2;
    // Copying onto itself changes nothing, whatever the mode, not even in mode 0, which otherwise
    // drops keys and records.
    if (dst == src)
        return 0;
    return guarded([&] {
        // The copy is finished before it replaces the old body, so running out of memory leaves
        // dst as it was. On success the record and field pointers taken from dst before are no
        // longer valid.
        dst->b = cloneBody(*src->b, dst, mode);
        return 0;
    });
}

int MDAClearAll(MDArray* arr)
{
    if (!arr)
        return -2;
    Body& b = *arr->b;
    b.clearRecords();
    b.keys.clear();
    b.fields.clear();
    return 0;
}

int MDAClearRec(MDArray* arr)
{
    if (!arr)
        return -2;
    arr->b->clearRecords();
    return 0;
}

// Records are writable as they come out of a packed form.
int MDAUnpackForWrite(MDArray* arr) { return arr ? 0 : -2; }

// ---- fields and values ----

MDRField* MDTFldByName(const MDRType* type, const char* name)
{
    if (!type || !type->priv)
        return nullptr;
    return fieldOf(static_cast<const TypeBody*>(type->priv)->fields, name);
}

MDRField* MDTFldByNum(const MDRType* type, int n)
{
    if (!type || !type->priv)
        return nullptr;
    return fieldAt(static_cast<const TypeBody*>(type->priv)->fields, n);
}

int MDTFldCount(const MDRType* type)
{
    if (!type || !type->priv)
        return 0;
    return int(static_cast<const TypeBody*>(type->priv)->fields.size());
}

const char* MDRFldName(const MDRField* f) { return f ? f->name : ""; }
uint8_t MDRFldType(const MDRField* f) { return f ? f->type : 0; }
uint8_t MDRFldSize(const MDRField* f) { return f ? f->size : 0; }
int MDRFldNum(const MDRField* f) { return f ? f->num : -1; }

int MDRGetVal(const MDRField* f, const MDRData* rec, MDRVar* v)
{
    if (!v)
        return -2;
    // Cleared before the other checks, so after an error the holder reads as type 0 and not as
    // leftover data.
    std::memset(v, 0, sizeof *v);
    if (!f || !rec)
        return -2;
    // A header over a packed record has no array, so this case must be handled before rec->array
    // is used.
    if (isPackedHeader(rec))
        return packedValue(rec, f->num, v);
    if (!isArrayRec(rec))
        return -2;
    const Body& b = *rec->array->b;
    if (f->num < 0 || size_t(f->num) >= b.nfields())
        return -2;
    // cellOf rather than cells[n]: a new record may have fewer cells than the array has fields.
    fromCell(cellOf(asRec(rec), size_t(f->num)), b.fields[size_t(f->num)]->type, v);
    return 0;
}

int MDRSetVal(const MDRField* f, MDRData* rec, const MDRVar* v)
{
    if (!f || !v || !isArrayRec(rec))
        return -2;
    return guarded([&] { return setValue(f, rec, v); });
}

int MDRSetUser(const MDRField* f, MDRData* rec, int on)
{
    if (!f || !isArrayRec(rec))
        return -2;
    Body& b = *rec->array->b;
    if (f->num < 0 || size_t(f->num) >= b.nfields())
        return -2;
    return guarded([&] {
        Rec* r = asRec(rec);
        // Without this the index below could lie past the cells of a record made before the field
        // was added. It may allocate, hence the guard.
        b.fitCells(r);
        r->cells[f->num].user = on ? 1 : 0;
        return 0;
    });
}

int MDRIsUser(const MDRField* f, const MDRData* rec, bool* on)
{
    if (!on)
        return -2;
    *on = false;
    if (!f || !rec)
        return -2;
    if (isPackedHeader(rec))
        return packedUser(rec, f->num, on);
    if (!isArrayRec(rec))
        return -2;
    if (f->num < 0 || size_t(f->num) >= rec->array->b->nfields())
        return -2;
    *on = cellOf(asRec(rec), size_t(f->num)).user != 0;
    return 0;
}

int MDRSetFlags(MDRData* rec, uint32_t flags)
{
    if (!rec)
        return -2;
    rec->flags = flags;
    return 0;
}

MDArray* MDRArray(const MDRData* rec) { return rec ? rec->array : nullptr; }

} // extern "C"
