/*
 * Stores records in two ways: in the list all, ascending by sequence number, and in one sorted
 * vector of entries per key. An entry joins a record pointer to a 24-byte image of its first key
 * bytes, so a comparison can often be decided without reading the record. newRec makes a loose
 * record, store numbers it and enters it everywhere, and replace moves an entry after a value
 * changed. doom only marks a record; settleDoomed later removes and frees the marked ones
 * together, so positions are exact only after settling. Memory comes from the pool, except for
 * texts that lie inside the inPlace buffer.
 */
#include "mdx_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zmdx {

namespace {

// Shared by all empty texts, so it must not be released to the pool; freeText skips length 0 for
// that reason.
const char kEmptyText[1] = {0};

// Makes room for one more element ahead of time, so that the push or insert that follows cannot
// throw. Capacity doubles (16, 32, 64) to keep repeated calls cheap.
template <class V>
void roomForOne(V& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.empty() ? 16 : v.size() * 2);
}

// Maps a double to an integer with the same order as compareCell, so images can be compared as
// plain numbers.
uint64_t realImage(double d)
{
    if (d == 0)
        d = 0.0; // -0 and +0 are one value
    uint64_t bits;
    if (d != d)
        bits = 0x7FF8000000000000ull; // every NaN is one value, above all numbers
    else
        std::memcpy(&bits, &d, sizeof bits);
    // Negative numbers have all bits inverted, so a larger magnitude sorts lower; the others get
    // the top bit and land above them. -2.0 gives 0x3FFFFFFFFFFFFFFF, -1.0 gives
    // 0x400FFFFFFFFFFFFF and 1.0 gives 0xBFF0000000000000.
    return (bits >> 63) ? ~bits : bits | (1ull << 63);
}

void nullCell(Cell& c)
{
    std::memset(&c, 0, sizeof c);
    c.null = 1;
}

} // namespace

namespace detail {

// Appends one key field in a form whose byte order equals the order of compareCell. A null is 00
// and each other value starts higher, so nulls come first. The two functions must be changed
// together, or keys and seeks disagree.
bool ImageWriter::putCell(const Cell& c, uint8_t cls)
{
    if (c.null || cls == kClsNone)
        return put(0x00);
    switch (cls) {
    // Flipping the sign bit puts negatives below positives: -1 becomes 7FFFFFFF and 0 becomes
    // 80000000.
    case kClsInt: return put(0x01) && putBig(uint32_t(c.v.i) ^ 0x80000000u, 4);
    case kClsReal: return put(0x01) && putBig(realImage(c.v.d), 8);
    default:
        for (int32_t i = 0; i < c.len; ++i) {
            const uint8_t x = uint8_t(c.v.p[i]);
            // Bytes 0 to 2 are written as 02 followed by the byte plus one, which keeps 00 and 01
            // free as marks for null and end of text.
            if (x <= 2 ? !(put(2) && put(uint8_t(x + 1))) : !put(x))
                return false;
        }
        // The end mark is lower than any text byte written above, so a shorter text sorts first:
        // "a" is 61 01 and "ab" is 61 62 01.
        return put(0x01);
    }
}

} // namespace detail

// Reads the cells by number without a bounds check, so the record must have a cell for each key
// field; store calls fitCells first.
Entry entryOf(const std::vector<KField>& f, Rec* r)
{
    const Image m = imageOf(f, f.size(), [&](size_t i) -> const Cell& { return r->cells[f[i].cell]; });
    return Entry{{m.w[0], m.w[1], m.w[2]}, r};
}

int compareCell(const Cell& a, const Cell& b, uint8_t cls)
{
    // If just one side is null it is the smaller one; two nulls are equal.
    if (a.null | b.null)
        return int(b.null) - int(a.null);
    switch (cls) {
    case kClsInt: return (a.v.i > b.v.i) - (a.v.i < b.v.i);
    case kClsReal: {
        const double x = a.v.d, y = b.v.d;
        if (x < y)
            return -1;
        if (x > y)
            return 1;
        if (x == y)
            return 0;
        return int(y == y) - int(x == x); // NaN after every number
    }
    case kClsBytes: {
        const int32_t n = a.len < b.len ? a.len : b.len;
        const int c = std::memcmp(a.v.p, b.v.p, size_t(n));
        if (c)
            return c < 0 ? -1 : 1;
        // When one text begins with the other, the shorter comes first.
        return (a.len > b.len) - (a.len < b.len);
    }
    default: return 0;
    }
}

// Returns bytes that the body owns, with a zero added after them. The length still counts, since a
// text may contain zero bytes itself.
const char* Body::copyText(const char* p, int32_t len)
{
    if (len <= 0)
        return kEmptyText;
    char* t = static_cast<char*>(pool.alloc(size_t(len) + 1));
    std::memcpy(t, p, size_t(len));
    t[len] = 0;
    return t;
}

Body::~Body() { std::free(inPlace); }

// Drops the text but leaves the null flag and user mark alone. The size given back must equal the
// len + 1 that copyText asked for, so len may not be changed before this call.
void Body::freeText(Cell& c, uint8_t cls) noexcept
{
    if (cls == kClsBytes && !c.null && c.len > 0 && !inPlaceText(c.v.p))
        pool.release(const_cast<char*>(c.v.p), size_t(c.len) + 1);
    c.v.p = nullptr;
    c.len = 0;
}

// The record and its cells share one pool block, the cells starting at kRecHead. The record is in
// no list yet: it takes part in counts and seeks only after store.
Rec* Body::newRec()
{
    const size_t n = nfields();
    const size_t block = kRecHead + n * sizeof(Cell);
    Rec* r = static_cast<Rec*>(pool.alloc(block));
    std::memset(&r->h, 0, sizeof r->h);
    r->h.array = owner;
    r->seq = 0;
    r->cells = reinterpret_cast<Cell*>(reinterpret_cast<char*>(r) + kRecHead);
    // Kept because the field count may have grown by the time the block is released.
    r->block = uint32_t(block);
    r->ncells = uint16_t(n);
    r->state = kNew;
    r->separate = 0;
    for (size_t i = 0; i < n; ++i)
        nullCell(r->cells[i]);
    return r;
}

void Body::freeRec(Rec* r) noexcept
{
    for (size_t i = 0; i < r->ncells; ++i) {
        // Cells can outnumber the fields when addFields had to back out. Those extra cells are
        // null and own no text.
        const uint8_t cls = i < nfields() ? uint8_t(classOf(fields[i]->type)) : uint8_t(kClsNone);
        freeText(r->cells[i], cls);
    }
    if (r->separate)
        pool.release(r->cells, r->ncells * sizeof(Cell));
    pool.release(r, r->block);
}

// Gives a record that is older than some fields the cells it lacks, all null. If the allocation
// throws, the record is unchanged.
void Body::fitCells(Rec* r)
{
    const size_t n = nfields();
    if (r->ncells >= n)
        return;
    Cell* c = static_cast<Cell*>(pool.alloc(n * sizeof(Cell)));
    // Text pointers move over with the cells; the texts themselves stay where they are.
    std::memcpy(c, r->cells, r->ncells * sizeof(Cell));
    for (size_t i = r->ncells; i < n; ++i)
        nullCell(c[i]);
    if (r->separate)
        pool.release(r->cells, r->ncells * sizeof(Cell));
    r->cells = c;
    r->ncells = uint16_t(n);
    r->separate = 1;
}

// All definitions are checked before the array changes, so one bad definition means none is added.
int Body::addFields(int count, const MDRFieldDef* defs)
{
    if (count < 0 || (count > 0 && !defs))
        return -2;
    // With 250 fields present, adding 5 is accepted and adding 6 is refused.
    if (nfields() + size_t(count) > 255)
        return -2;
    std::vector<std::unique_ptr<MDRField>> add;
    add.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const MDRFieldDef& d = defs[i];
        // strcpy below relies on the zero byte that is looked for here.
        if (!std::memchr(d.name, 0, sizeof d.name) || classOf(d.type) < 0)
            return -2;
        auto f = std::make_unique<MDRField>();
        std::memset(f->name, 0, sizeof f->name);
        std::strcpy(f->name, d.name);
        f->type = d.type;
        f->size = d.size;
        f->num = int(nfields()) + i;
        add.push_back(std::move(f));
    }
    fields.reserve(nfields() + add.size());
    const size_t before = nfields();
    for (auto& f : add)
        fields.push_back(std::move(f));
    try {
        for (Rec* r : all)
            fitCells(r);
    } catch (...) {
        // Takes the new fields off again. Records already widened keep their extra null cells,
        // which a later fitCells simply counts as present.
        fields.resize(before);
        throw;
    }
    return 0;
}

namespace {

// The field list of a descriptor: never past its 384 bytes.
bool parseKey(const Body& b, const MDKeyDesc& d, Key& k)
{
    const void* z = std::memchr(d.fields, 0, sizeof d.fields);
    const size_t len = z ? size_t(static_cast<const char*>(z) - d.fields) : sizeof d.fields;
    const std::string list(d.fields, len);
    size_t from = 0;
    while (from <= list.size()) {
        size_t to = list.find(';', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string name = list.substr(from, to - from);
        from = to + 1;
        // Empty names are skipped, so "a;;b;" gives the fields a and b and the text "a;b".
        if (name.empty())
            continue;
        const MDRField* hit = nullptr;
        for (const auto& f : b.fields)
            if (name == f->name) {
                hit = f.get();
                break;
            }
        if (!hit)
            return false;
        k.f.push_back({uint16_t(hit->num), uint8_t(classOf(hit->type))});
        if (!k.text.empty())
            k.text += ';';
        k.text += name;
    }
    // Kept for MDAKeyOption only. store enters records with equal key values whatever the option
    // says.
    k.option = d.option;
    return !k.f.empty();
}

} // namespace

// The new keys are parsed and built apart from keys and moved in at the end, so an unknown field
// name or a failed allocation adds none of them.
int Body::addKeys(int count, const MDKeyDesc* descs)
{
    if (count < 1 || !descs)
        return -2;
    settle(); // a new key is built from the live records
    std::vector<Key> add(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!parseKey(*this, descs[i], add[size_t(i)]))
            return -2;
    for (Key& k : add)
        buildKey(k);
    keys.reserve(keys.size() + add.size());
    for (Key& k : add)
        keys.push_back(std::move(k));
    return 0;
}

// Rebuilds the entries from all and discards what the key held.
void Body::buildKey(Key& k)
{
    k.e.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        k.e[i] = entryOf(k.f, all[i]);
    // Records often come in key order already (a table read in the order
    // it was filled): one pass then instead of a sort.
    const EntryLess less{&k};
    if (!std::is_sorted(k.e.begin(), k.e.end(), less))
        std::sort(k.e.begin(), k.e.end(), less);
}

void Body::sortKeys()
{
    for (Key& k : keys)
        buildKey(k);
}

// All room is reserved before the record is numbered, so the inserts below cannot fail halfway and
// leave it in some keys only.
void Body::store(Rec* r)
{
    fitCells(r);
    roomForOne(all);
    for (Key& k : keys)
        roomForOne(k.e);
    // Numbers only go up and the record is appended to all, which keeps all sorted by seq as
    // ordinalOf requires.
    r->seq = nextSeq++;
    r->state = kStored;
    for (Key& k : keys) {
        const Entry e = entryOf(k.f, r);
        k.e.insert(std::upper_bound(k.e.begin(), k.e.end(), e, EntryLess{&k}), e);
    }
    all.push_back(r);
}

// Searches with the record's present values, so it must run before a value changes or after
// replace has moved the entry. Returns e.size() when the record is not in the key.
size_t Body::placeOf(const Key& k, const Rec* r) const
{
    const Entry probe = entryOf(k.f, const_cast<Rec*>(r));
    auto it = std::lower_bound(k.e.begin(), k.e.end(), probe, EntryLess{&k});
    if (it != k.e.end() && it->rec == r)
        return size_t(it - k.e.begin());
    // Only reached if a key lost its order; finding the record still matters more.
    for (size_t i = 0; i < k.e.size(); ++i)
        if (k.e[i].rec == r)
            return i;
    return k.e.size();
}

// For a record that is not in all this is merely the place where its number would go, so
// settleDoomed checks what stands there.
size_t Body::ordinalOf(const Rec* r) const
{
    auto it = std::lower_bound(all.begin(), all.end(), r->seq,
                               [](const Rec* a, uint64_t s) { return a->seq < s; });
    return size_t(it - all.begin());
}

// Marks the record and leaves its entries and values in place, so the keys remain sorted and
// searchable.
void Body::doom(Rec* r)
{
    roomForOne(doomed);
    // settleDoomed must not throw and writes one place per doomed record into scratch, so the room
    // is reserved here, while the record is still unmarked.
    if (scratch.capacity() < doomed.capacity())
        scratch.reserve(doomed.capacity());
    r->state = kDead;
    doomed.push_back(r);
    // With 100 records the first 50 deletions only mark; the 51st makes 102 > 100 and settles them
    // all, r included. One pass is thus shared by many deletions.
    if (doomed.size() * 2 > all.size())
        settleDoomed();
}

namespace {

// Drops the entries at the given sorted places in one pass.
template <class T>
void eraseAt(std::vector<T>& v, std::vector<size_t>& at)
{
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    while (!at.empty() && at.back() >= v.size())
        at.pop_back(); // not found: nothing to drop there
    if (at.empty())
        return;
    // Each stretch between two dropped places is moved down once. For 6 elements and places 1 and
    // 4, elements 2 and 3 go to 1 and 2, element 5 goes to 3, and the size becomes 4.
    size_t to = at.front();
    for (size_t j = 0; j < at.size(); ++j) {
        const size_t from = at[j] + 1;
        const size_t end = j + 1 < at.size() ? at[j + 1] : v.size();
        std::move(v.begin() + ptrdiff_t(from), v.begin() + ptrdiff_t(end), v.begin() + ptrdiff_t(to));
        to += end - from;
    }
    v.resize(to);
}

} // namespace

void Body::settleDoomed() noexcept
{
    // A few among many are found by binary search; many are cheaper to
    // recognise in one pass over every entry.
    size_t logN = 1;
    // Ends as the number of halving steps of a search. For 1000 records it is 10, so up to 99
    // doomed records are searched for (990 < 1000) and from 100 on the full pass is taken.
    while ((size_t(1) << logN) < all.size())
        ++logN;
    const bool search = doomed.size() * logN < all.size();
    const auto dead = [](const Rec* r) { return r->state == kDead; };
    for (Key& k : keys) {
        if (search) {
            scratch.clear();
            for (const Rec* r : doomed)
                scratch.push_back(placeOf(k, r));
            eraseAt(k.e, scratch);
        } else
            k.e.erase(std::remove_if(k.e.begin(), k.e.end(), [&](const Entry& e) { return dead(e.rec); }), k.e.end());
    }
    if (search) {
        scratch.clear();
        for (const Rec* r : doomed) {
            const size_t i = ordinalOf(r);
            scratch.push_back(i < all.size() && all[i] == r ? i : all.size());
        }
        eraseAt(all, scratch);
    } else
        all.erase(std::remove_if(all.begin(), all.end(), dead), all.end());
    // Freed last, because the searches and the dead test above still read these records.
    for (Rec* r : doomed)
        freeRec(r);
    doomed.clear();
}

// The record at i changed its key values: move it to its new place, shifting
// only the entries between the old and the new place.
void Body::replace(Key& k, size_t i) noexcept
{
    Entry& cur = k.e[i];
    // The stored image still shows the old values and has to be rebuilt before any comparison.
    cur = entryOf(k.f, cur.rec);
    const EntryLess less{&k};
    auto at = k.e.begin() + ptrdiff_t(i);
    // The neighbours tell the direction. If 7 in 1 3 5 7 became 2, it is less than 5, the search
    // gives place 1, and the rotation leaves 1 2 3 5. The other entries are still sorted, so
    // searching one side is enough.
    if (i > 0 && less(*at, *(at - 1))) {
        auto to = std::upper_bound(k.e.begin(), at, *at, less);
        std::rotate(to, at, at + 1);
    } else if (i + 1 < k.e.size() && less(*(at + 1), *at)) {
        auto to = std::lower_bound(at + 1, k.e.end(), *at, less);
        std::rotate(at, at + 1, to);
    }
}

bool Body::keyHasCell(const Key& k, int cell) const
{
    for (const KField& f : k.f)
        if (f.cell == cell)
            return true;
    return false;
}

// Records are not freed one by one; resetting the pool takes them and their texts together, new
// records not yet stored included. Fields and key definitions stay.
void Body::clearRecords() noexcept
{
    std::vector<Rec*>().swap(all);
    std::vector<Rec*>().swap(doomed);
    std::vector<size_t>().swap(scratch);
    for (Key& k : keys)
        std::vector<Entry>().swap(k.e);
    pool.reset();
    std::free(inPlace);
    inPlace = nullptr;
    inPlaceLen = 0;
}

const Cell kNullCell = {{0}, 0, 1, 0, {0, 0}};

namespace {

Rec* cloneRec(Body& b, const Rec* s, int mode)
{
    Rec* c = b.newRec();
    c->seq = s->seq;
    c->state = kStored;
    c->h.flags = mode == 3 ? s->h.flags : 0;
    for (size_t i = 0; i < b.nfields(); ++i) {
        const Cell& from = cellOf(s, i);
        Cell& to = c->cells[i];
        if (!from.null) {
            // Brings the source's text pointer along, so a text must get its own copy before the
            // source can go.
            to = from;
            if (classOf(b.fields[i]->type) == kClsBytes)
                to.v.p = b.copyText(from.v.p, from.len);
        }
        to.user = mode == 3 ? from.user : 0;
    }
    return c;
}

} // namespace

// Fills a separate body and leaves the source unchanged. Fields are copied with their numbers, so
// the cell numbers in the copied keys still fit.
std::unique_ptr<Body> cloneBody(const Body& src, MDArray* owner, int mode)
{
    auto b = std::make_unique<Body>();
    b->owner = owner;
    b->fields.reserve(src.nfields());
    for (const auto& f : src.fields)
        b->fields.push_back(std::make_unique<MDRField>(*f));
    if (mode == 0)
        return b;
    // Deleted records that wait for the source to settle are left out.
    b->all.reserve(src.live());
    // Maps a place in src.all to the copied record; null stands for a deleted one, whose key
    // entries are then skipped below.
    std::vector<Rec*> copyOf(src.all.size(), nullptr);
    for (size_t i = 0; i < src.all.size(); ++i)
        if (src.all[i]->state != kDead) {
            copyOf[i] = cloneRec(*b, src.all[i], mode);
            b->all.push_back(copyOf[i]);
        }
    // Records stored in the copy later must be numbered above the ones taken over.
    b->nextSeq = src.nextSeq;
    // The copies keep their sources' order numbers, so each key's order
    // carries over entry by entry without sorting again.
    b->keys.reserve(src.keys.size());
    for (const Key& k : src.keys) {
        Key nk;
        nk.text = k.text;
        nk.option = k.option;
        nk.f = k.f;
        nk.e.reserve(src.live());
        for (const Entry& e : k.e)
            if (Rec* c = copyOf[src.ordinalOf(e.rec)])
                nk.e.push_back(Entry{{e.img[0], e.img[1], e.img[2]}, c});
        b->keys.push_back(std::move(nk));
    }
    return b;
}

} // namespace zmdx
