/*
 * Holds a session parameter's numbered integer and text fields and its named arrays, and bounds a
 * bare pointer by the text buffer it points into. Text storage enters through TextBuf::adopt,
 * which records address and length in one process-wide map, and leaves through release or clear,
 * which drop the entry. Setters grow the field list through paramSlot, while getters go through
 * paramField and change nothing. An array attached by MDXCliSetArr is borrowed until
 * MDXCliPackArrs turns it into bytes, and getArr reads either state. The mutex guards the map
 * alone, so threads that share one parameter need their own locking.
 */
#include "mdx_param.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "mdx_array.h"
#include "mdx_guard.h"
#include "mdx_pack.h"

namespace zmdx {

namespace {

// start -> length of every live parameter text; sessions may live on other
// threads than the arrays that read from them.
struct Registry {
    std::mutex m;
    std::map<uintptr_t, size_t> spans;
};

Registry& registry()
{
    static Registry* r = new Registry; // outlives every static parameter
    return *r;
}

} // namespace

// Finds the last start not above p, since a span holding p cannot begin later. With a 10-byte text
// at 1000, 1004 gives 6, 1010 gives 0 and still true, and 1011 gives false. The lock is gone on
// return, so the answer holds only while the buffer lives.
bool registeredBound(const char* p, size_t* bound)
{
    if (!p)
        return false;
    Registry& r = registry();
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.spans.upper_bound(at);
    // The map is empty or its first start lies above p; stepping back from begin() would be
    // undefined.
    if (it == r.spans.begin())
        return false;
    --it;
    // The terminating zero byte counts as inside, with nothing left to read.
    if (at > it->first + it->second)
        return false;
    *bound = it->first + it->second - at;
    return true;
}

// The heap block keeps its address, so its registry entry stays right without taking the lock.
// Emptying o keeps its destructor from dropping that entry and freeing the block.
TextBuf::TextBuf(TextBuf&& o) noexcept : data_(o.data_), len_(o.len_)
{
    o.data_ = nullptr;
    o.len_ = 0;
}

TextBuf& TextBuf::operator=(TextBuf&& o) noexcept
{
    if (this != &o) {
        clear();
        data_ = o.data_;
        len_ = o.len_;
        o.data_ = nullptr;
        o.len_ = 0;
    }
    return *this;
}

TextBuf::~TextBuf() { clear(); }

// p may be null when len is 0. The result is then a one-byte buffer that is not empty(), which is
// how a zero-length text differs from no text.
void TextBuf::assign(const char* p, int32_t len)
{
    char* d = static_cast<char*>(std::malloc(size_t(len) + 1));
    if (!d)
        throw std::bad_alloc();
    if (len > 0)
        std::memcpy(d, p, size_t(len));
    d[len] = 0;
    adopt(d, len);
}

char* TextBuf::replace(int32_t len)
{
    char* d = static_cast<char*>(std::malloc(size_t(len) + 1));
    if (!d)
        throw std::bad_alloc();
    d[len] = 0;
    adopt(d, len);
    return d;
}

// Registers the new block before dropping the old one, so a failed map insertion leaves the old
// text untouched. The lock's scope ends before clear(), which takes the same non-recursive mutex
// and would deadlock.
void TextBuf::adopt(char* d, int32_t len)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.m);
        try {
            r.spans[reinterpret_cast<uintptr_t>(d)] = size_t(len);
        } catch (...) {
            std::free(d);
            throw;
        }
    }
    clear();
    data_ = d;
    len_ = len;
}

// Once released, the bytes are unknown to registeredBound, so the caller must carry the length
// along. Without a buffer this gives null and a length of 0.
char* TextBuf::release(int32_t* len) noexcept
{
    char* d = data_;
    *len = len_;
    if (d) {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.m);
        r.spans.erase(reinterpret_cast<uintptr_t>(d));
    }
    data_ = nullptr;
    len_ = 0;
    return d;
}

void TextBuf::clear() noexcept
{
    if (!data_)
        return;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.m);
        // The entry goes before the block is freed: a freed address could be handed to another
        // thread's buffer, whose new entry this erase would then remove.
        r.spans.erase(reinterpret_cast<uintptr_t>(data_));
    }
    std::free(data_);
    data_ = nullptr;
    len_ = 0;
}

} // namespace zmdx

using namespace zmdx;

namespace {
// Highest field index a setter accepts, which caps the growth in paramSlot at 4096 fields.
constexpr int kMaxParamField = 4095;
} // namespace

extern "C" {

// ---- session parameters ----

MDXCliParam* MDXParamNew(int32_t kind)
{
    return guardedPtr<MDXCliParam>([&] { return new MDXCliParam{kind, {}, {}}; });
}

void MDXParamFree(MDXCliParam* p) { delete p; }

// Texts and packed bytes are copied, but an array not yet packed is shared by pointer, so the
// caller's array must live until both parameters are done with it.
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
            // Tests for a buffer, not for a length, so a zero-length text is copied too.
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

// The caller has checked p and the range of n. Setting field 3 of an empty parameter makes four
// fields, with 0 to 2 of kind kMissing. Growth moves the fields, so ParamField pointers go stale,
// while pointers into their texts stay good.
ParamField* paramSlot(MDXCliParam* p, int n)
{
    if (size_t(n) >= p->fields.size())
        p->fields.resize(size_t(n) + 1);
    return &p->fields[size_t(n)];
}
} // namespace

// A missing field and a text field give 0 as well, the same as a stored 0.
int32_t MDRGetAsInt32(const MDXCliParam* p, int n)
{
    const ParamField* f = paramField(p, n);
    return f && f->kind == ParamField::kInt ? f->i : 0;
}

// The pointer belongs to the parameter and dies when the field is set again, its buffer is handed
// on, or the parameter is freed.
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
        // The copy comes first because it may throw; an existing field then keeps its kind, number
        // and text. The source may lie in this same parameter.
        f->text.assign(text, len);
        f->kind = ParamField::kText;
        f->i = 0;
        return 0;
    });
}

// Uses up a non-null out on success and failure alike, even when p or n is bad, so the caller must
// not touch it afterwards.
int MDXPackToParam(MDXPackOut* out, MDXCliParam* p, int n)
{
    if (!out)
        return -2;
    const int rc = !p || n < 0 || n > kMaxParamField ? -2 : guarded([&] {
        ParamField* f = paramSlot(p, n);
        f->text.clear(); // the old text goes before the new one is registered
        int32_t len = 0;
        char* bytes = finishPack(out, &len);
        f->text.take(bytes, len);
        f->kind = ParamField::kText;
        f->i = 0;
        return 0;
    });
    MDXPackFree(out);
    return rc;
}

// Hands the field's buffer to dst instead of copying it. On success the field becomes kMissing, so
// a second call gives -2; on a nonzero result the buffer is registered again and the field stays a
// text.
int MDXArrayUnPackFrom(MDArray* dst, MDXCliParam* p, int n, int mode)
{
    if (!dst || !p || n < 0 || n > kMaxParamField || (mode != 0 && mode != 1 && mode != 3))
        return -2;
    ParamField* f = n < int(p->fields.size()) ? &p->fields[size_t(n)] : nullptr;
    if (!f || f->kind != ParamField::kText || f->text.empty())
        return -2;
    return guarded([&] {
        int32_t len = 0;
        char* bytes = f->text.release(&len);
        const int rc = unpackArray(dst, bytes, size_t(len), mode, bytes);
        if (rc != 0)
            f->text.take(bytes, len); // back where it was
        else
            f->kind = ParamField::kMissing;
        return rc;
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

// Attaching under a name already present reuses its entry, which keeps names unique, and drops
// bytes packed earlier. The array is borrowed and must stay alive until MDXCliPackArrs has packed
// it.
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

// Carries on past a failure and returns the first error. An array that failed stays borrowed, and
// a later call tries it again while skipping the packed ones.
int MDXCliPackArrs(MDXCliParam* p)
{
    if (!p)
        return -2;
    int rc = 0;
    for (Attachment& a : p->arrs) {
        if (a.packed || !a.arr)
            continue;
        const int r = guarded([&] {
            // The first call has no buffer and just measures; the second fills a buffer of that
            // size.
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

namespace {

// Leaves the attachment in place, so the same array can be fetched repeatedly. An unknown name
// gives -2, like a null argument.
int getArr(const MDXCliParam* p, const char* name, MDArray* dst, UnpackKeys keys)
{
    if (!p || !name || !dst)
        return -2;
    for (const Attachment& a : p->arrs) {
        if (a.name != name)
            continue;
        if (a.packed)
            return guarded([&] { return unpackArray(dst, a.bytes.data(), size_t(a.bytes.size()), 1, nullptr, keys); });
        // Not sent yet: the same content as a pack and unpack would give.
        const int rc = a.arr ? MDACopy(dst, a.arr, 3) : -4;
        // Keys that came with the copy are dropped, to match what a skipping unpack leaves.
        if (rc == 0 && keys == UnpackKeys::Skip)
            dst->b->keys.clear();
        return rc;
    }
    return -2;
}

} // namespace

int MDXCliGetArr(const MDXCliParam* p, const char* name, MDArray* dst)
{
    return getArr(p, name, dst, UnpackKeys::Build);
}

int MDXCliGetArrNoKeys(const MDXCliParam* p, const char* name, MDArray* dst)
{
    return getArr(p, name, dst, UnpackKeys::Skip);
}

} // extern "C"
