// The C interface of the data-array library over the array body, the packed
// forms and the session parameters.
#include "mdx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mdx_array.h"
#include "mdx_pack.h"
#include "mdx_param.h"

using namespace zmdx;

namespace {

constexpr int kMaxParamField = 4095;
constexpr size_t kAhead = 4;

struct TypeBody {
    std::string name;
    std::vector<std::unique_ptr<MDRField>> fields;
};

// No call lets an exception out into C callers.
template <class F>
int guarded(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (...) {
        return -4;
    }
}

template <class T, class F>
T* guardedPtr(F f)
{
    try {
        return f();
    } catch (...) {
        return nullptr;
    }
}

bool validKey(const MDArray* arr, int key)
{
    return arr && key >= 0 && size_t(key) < arr->b->keys.size();
}

bool isArrayRec(const MDRData* rec) { return rec && rec->array && rec->array->b; }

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

// A value as a cell of a field of class cls; false when it does not fit.
// Texts are not copied here.
bool toCell(const MDRVar& v, int cls, Cell& c)
{
    std::memset(&c, 0, sizeof c);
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
        if (len < 0 || (len > 0 && !p))
            return false;
        c.v.p = p;
        c.len = len;
        return true;
    }
    default: return false;
    }
}

void fromCell(const Cell& c, uint8_t type, MDRVar* v)
{
    std::memset(v, 0, sizeof *v);
    v->type = type;
    const int cls = classOf(type);
    v->isNull = c.null || cls == kClsNone;
    if (cls == kClsBytes) {
        v->v.t.len = v->isNull ? 0 : c.len;
        v->v.t.ptr = v->isNull ? "" : c.v.p;
    } else if (v->isNull)
        return;
    else if (cls == kClsInt)
        v->v.i = c.v.i;
    else if (cls == kClsReal)
        v->v.d = c.v.d;
}

struct Probe {
    Cell cells[255];
    size_t n = 0;
    bool fits = true;
};

// The leading values that take part in a seek; a type 0 or null value ends them.
Probe probeOf(const Key& k, const MDRVar* values, size_t count)
{
    Probe p;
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
    uint64_t mask[3];

    ProbeOrder(const Key& key, const Probe& probe)
        : k(key), p(probe), img(imageOf(key.f, probe.n, [&](size_t i) -> const Cell& { return probe.cells[i]; }))
    {
        for (uint32_t w = 0; w < 3; ++w) {
            const uint32_t from = 8 * w;
            const uint32_t bytes = img.len <= from ? 0 : img.len - from >= 8 ? 8 : img.len - from;
            mask[w] = bytes == 8 ? ~0ull : bytes == 0 ? 0 : ~(~0ull >> (8 * bytes));
        }
    }

    int operator()(const Entry& e) const
    {
        for (int w = 0; w < 3; ++w) {
            const uint64_t a = e.img[w] & mask[w];
            if (a != img.w[w])
                return a < img.w[w] ? -1 : 1;
        }
        return img.cut ? compareProbe(e.rec, k, p) : 0;
    }
};

MDRData* seek(MDArray* arr, int key, const MDRVar* values, size_t count, int* pos)
{
    if (pos)
        *pos = -1;
    if (!validKey(arr, key) || (!values && count))
        return nullptr;
    const Key& k = arr->b->keys[size_t(key)];
    const Probe p = probeOf(k, values, count);
    if (!p.fits || k.e.empty())
        return nullptr;
    auto it = k.e.begin();
    if (p.n) {
        const ProbeOrder order(k, p);
        it = std::lower_bound(k.e.begin(), k.e.end(), 0,
                              [&](const Entry& e, int) { return order(e) < 0; });
        if (it == k.e.end() || order(*it) != 0)
            return nullptr;
    }
    if (pos)
        *pos = int(it - k.e.begin());
    return &it->rec->h;
}

int setValue(const MDRField* f, MDRData* rec, const MDRVar* v)
{
    Body& b = *rec->array->b;
    Rec* r = asRec(rec);
    if (f->num < 0 || size_t(f->num) >= b.nfields())
        return -2;
    const size_t n = size_t(f->num);
    const int cls = classOf(b.fields[n]->type);
    Cell nc;
    if (!toCell(*v, cls, nc))
        return -2;
    b.fitCells(r);
    // Places of the record in the keys over this field, taken before it changes.
    std::vector<std::pair<Key*, size_t>> places;
    if (r->state == kStored)
        for (Key& k : b.keys)
            if (b.keyHasCell(k, int(n)))
                places.emplace_back(&k, b.placeOf(k, r));
    if (cls == kClsBytes && !nc.null)
        nc.v.p = b.copyText(nc.v.p, nc.len); // before the old text goes: it may be the source
    Cell& cell = r->cells[n];
    nc.user = cell.user;
    b.freeText(cell, uint8_t(cls));
    cell = nc;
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
    return guarded([&] {
        auto a = std::make_unique<MDArray>();
        a->b = std::make_unique<Body>();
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

uint8_t MDAFldCount(const MDArray* arr) { return arr ? uint8_t(arr->b->nfields()) : 0; }

int MDAKeyCount(const MDArray* arr) { return arr ? int(arr->b->keys.size()) : 0; }

int MDARecCount(const MDArray* arr, int key)
{
    return validKey(arr, key) ? int(arr->b->keys[size_t(key)].e.size()) : 0;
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
    keys.erase(keys.begin() + key);
    return 0;
}

MDRData* MDARec(MDArray* arr, int key, int i)
{
    if (!validKey(arr, key) || i < 0)
        return nullptr;
    const Key& k = arr->b->keys[size_t(key)];
    if (size_t(i) >= k.e.size())
        return nullptr;
    // Walks go forward: the records a few steps ahead are fetched meanwhile.
    if (size_t(i) + kAhead < k.e.size()) {
        const char* next = reinterpret_cast<const char*>(k.e[size_t(i) + kAhead].rec);
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
    }
    return &k.e[size_t(i)].rec->h;
}

MDRData* MDARecSeekV(MDArray* arr, int key, const MDRVar* values, int* pos)
{
    const size_t count = validKey(arr, key) ? arr->b->keys[size_t(key)].f.size() : 0;
    return seek(arr, key, values, count, pos);
}

MDRData* MDARecSeekVN(MDArray* arr, int key, const MDRVar* values, int count, int* pos)
{
    return seek(arr, key, values, count > 0 ? size_t(count) : 0, pos);
}

int MDARecTotal(const MDArray* arr) { return arr ? int(arr->b->all.size()) : 0; }

MDRData* MDARecAt(MDArray* arr, int i)
{
    if (!arr || i < 0 || size_t(i) >= arr->b->all.size())
        return nullptr;
    return &arr->b->all[size_t(i)]->h;
}

MDRData* MDARecNew(MDArray* arr)
{
    if (!arr)
        return nullptr;
    return guardedPtr<MDRData>([&] { return &arr->b->newRec()->h; });
}

MDRData* MDARecEdit(MDRData* rec) { return isArrayRec(rec) ? rec : nullptr; }

int MDARecPost(MDRData* rec, int64_t* out)
{
    if (!isArrayRec(rec))
        return -2;
    Body& b = *rec->array->b;
    Rec* r = asRec(rec);
    return guarded([&] {
        if (r->state != kStored)
            b.store(r);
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
    if (r->state == kStored)
        b.unstore(r);
    b.freeRec(r);
    return 0;
}

int MDACopy(MDArray* dst, const MDArray* src, int mode)
{
    if (!dst || !src || (mode != 0 && mode != 1 && mode != 3))
        return -2;
    if (dst == src)
        return 0;
    return guarded([&] {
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
    std::memset(v, 0, sizeof *v);
    if (!f || !rec)
        return -2;
    if (isPackedHeader(rec))
        return packedValue(rec, f->num, v);
    if (!isArrayRec(rec))
        return -2;
    const Body& b = *rec->array->b;
    if (f->num < 0 || size_t(f->num) >= b.nfields())
        return -2;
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

// ---- record lists ----

void MDLInit(MDList* list)
{
    if (!list)
        return;
    list->recs = nullptr;
    list->count = 0;
    list->capacity = 0;
}

void MDLClear(MDList* list)
{
    if (!list)
        return;
    std::free(list->recs);
    MDLInit(list);
}

namespace {
bool reserveList(MDList* list, int32_t n)
{
    if (n <= list->capacity)
        return true;
    void* p = std::realloc(list->recs, size_t(n) * sizeof(MDRData*));
    if (!p)
        return false;
    list->recs = static_cast<MDRData**>(p);
    list->capacity = n;
    return true;
}
} // namespace

int MDLCount(MDList* list, int n)
{
    if (!list || n < 0)
        return -2;
    if (!reserveList(list, n))
        return -1;
    for (int i = 0; i < n; ++i)
        list->recs[i] = nullptr;
    list->count = n;
    return 0;
}

int MDLAdd(MDList* list, MDRData* rec)
{
    if (!list)
        return -2;
    if (list->count == list->capacity) {
        if (list->capacity > 0x3FFFFFFF)
            return -1;
        if (!reserveList(list, list->capacity ? list->capacity * 2 : 16))
            return -1;
    }
    list->recs[list->count++] = rec;
    return 0;
}

int MDLRemove(MDList* list, MDRData* rec)
{
    if (!list)
        return -2;
    for (int i = 0; i < list->count; ++i)
        if (list->recs[i] == rec) {
            std::memmove(list->recs + i, list->recs + i + 1, size_t(list->count - i - 1) * sizeof(MDRData*));
            --list->count;
            return 0;
        }
    return -2;
}

// ---- session parameters ----

MDXCliParam* MDXParamNew(int32_t kind)
{
    return guardedPtr<MDXCliParam>([&] { return new MDXCliParam{kind, {}, {}}; });
}

void MDXParamFree(MDXCliParam* p) { delete p; }

MDXCliParam* MDXParamCopy(const MDXCliParam* p)
{
    if (!p)
        return nullptr;
    return guardedPtr<MDXCliParam>([&] {
        auto c = std::make_unique<MDXCliParam>();
        c->kind = p->kind;
        c->fields.resize(p->fields.size());
        for (size_t i = 0; i < p->fields.size(); ++i) {
            const ParamField& from = p->fields[i];
            ParamField& to = c->fields[i];
            to.kind = from.kind;
            to.i = from.i;
            if (!from.text.empty())
                to.text.assign(from.text.data(), from.text.size());
        }
        c->arrs.resize(p->arrs.size());
        for (size_t i = 0; i < p->arrs.size(); ++i) {
            const Attachment& from = p->arrs[i];
            Attachment& to = c->arrs[i];
            to.name = from.name;
            to.arr = from.arr;
            to.mode = from.mode;
            to.packed = from.packed;
            if (from.packed)
                to.bytes.assign(from.bytes.data(), from.bytes.size());
        }
        return c.release();
    });
}

int32_t MDXParamKind(const MDXCliParam* p) { return p ? p->kind : 0; }

int MDXParamFieldCount(const MDXCliParam* p) { return p ? int(p->fields.size()) : 0; }

namespace {
const ParamField* paramField(const MDXCliParam* p, int n)
{
    if (!p || n < 0 || size_t(n) >= p->fields.size())
        return nullptr;
    return &p->fields[size_t(n)];
}

ParamField* paramSlot(MDXCliParam* p, int n)
{
    if (size_t(n) >= p->fields.size())
        p->fields.resize(size_t(n) + 1);
    return &p->fields[size_t(n)];
}
} // namespace

int32_t MDRGetAsInt32(const MDXCliParam* p, int n)
{
    const ParamField* f = paramField(p, n);
    return f && f->kind == ParamField::kInt ? f->i : 0;
}

const char* MDRGetTextPtr(const MDXCliParam* p, int n)
{
    const ParamField* f = paramField(p, n);
    return f && f->kind == ParamField::kText ? f->text.data() : nullptr;
}

int MDRGetTextRef(const MDXCliParam* p, int n, int32_t* len, const char** ptr)
{
    const ParamField* f = paramField(p, n);
    const bool text = f && f->kind == ParamField::kText;
    if (len)
        *len = text ? f->text.size() : 0;
    if (ptr)
        *ptr = text ? f->text.data() : nullptr;
    return text ? 0 : -2;
}

int MDRSetAsText(MDXCliParam* p, int n, const char* text, int32_t len)
{
    if (!p || n < 0 || n > kMaxParamField || len < 0 || (len > 0 && !text))
        return -2;
    return guarded([&] {
        ParamField* f = paramSlot(p, n);
        f->text.assign(text, len);
        f->kind = ParamField::kText;
        f->i = 0;
        return 0;
    });
}

int MDRSetAsInt32(MDXCliParam* p, int n, int32_t value)
{
    if (!p || n < 0 || n > kMaxParamField)
        return -2;
    return guarded([&] {
        ParamField* f = paramSlot(p, n);
        f->text.clear();
        f->kind = ParamField::kInt;
        f->i = value;
        return 0;
    });
}

int MDXCliSetArr(MDXCliParam* p, const char* name, MDArray* arr, int mode)
{
    if (!p || !name || !*name || !arr || (mode != 0 && mode != 1 && mode != 3))
        return -2;
    return guarded([&] {
        Attachment* a = nullptr;
        for (Attachment& x : p->arrs)
            if (x.name == name)
                a = &x;
        if (!a) {
            p->arrs.emplace_back();
            a = &p->arrs.back();
            a->name = name;
        }
        a->arr = arr;
        a->mode = mode;
        a->packed = false;
        a->bytes.clear();
        return 0;
    });
}

int MDXCliPackArrs(MDXCliParam* p)
{
    if (!p)
        return -2;
    int rc = 0;
    for (Attachment& a : p->arrs) {
        if (a.packed || !a.arr)
            continue;
        const int r = guarded([&] {
            const int64_t size = packArray(*a.arr->b, nullptr, 0);
            if (size < 0)
                return int(size);
            packArray(*a.arr->b, a.bytes.replace(int32_t(size)), size);
            a.packed = true;
            a.arr = nullptr; // from here on the caller may free its array
            return 0;
        });
        if (r && !rc)
            rc = r;
    }
    return rc;
}

int MDXCliArrCount(const MDXCliParam* p) { return p ? int(p->arrs.size()) : 0; }

const char* MDXCliArrName(const MDXCliParam* p, int i)
{
    if (!p || i < 0 || size_t(i) >= p->arrs.size())
        return nullptr;
    return p->arrs[size_t(i)].name.c_str();
}

int MDXCliGetArr(const MDXCliParam* p, const char* name, MDArray* dst)
{
    if (!p || !name || !dst)
        return -2;
    for (const Attachment& a : p->arrs) {
        if (a.name != name)
            continue;
        if (a.packed)
            return guarded([&] { return unpackArray(dst, a.bytes.data(), size_t(a.bytes.size()), 1); });
        // Not sent yet: the same content as a pack and unpack would give.
        return a.arr ? MDACopy(dst, a.arr, 3) : -4;
    }
    return -2;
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

} // extern "C"
