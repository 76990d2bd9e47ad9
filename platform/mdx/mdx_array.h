// Inside of the data-array library: records, keys and the array body.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mdx.h"
#include "mdx_pool.h"

struct MDRField {
    char name[64];
    uint8_t type;
    uint8_t size;
    int num;
};

namespace zmdx {

// Value classes: what a field of a type code holds and how it compares.
enum Cls : uint8_t { kClsNone = 0, kClsInt = 1, kClsReal = 2, kClsBytes = 3 };

// -1 for a type code the library does not know.
inline int classOf(uint8_t type)
{
    switch (type) {
    case MDR_NONE: return kClsNone;
    case MDR_BOOL:
    case MDR_INT32: return kClsInt;
    case MDR_DOUBLE: return kClsReal;
    case MDR_TEXT:
    case MDR_MEMO:
    case MDR_BLOB: return kClsBytes;
    default: return -1;
    }
}

// One field value of a record: 16 bytes, the record's cells lie in one block.
struct Cell {
    union {
        int32_t i;
        double d;
        const char* p; // texts: len bytes and a zero byte; never null when not null
    } v;
    int32_t len;
    uint8_t null;
    uint8_t user;
    uint8_t pad[2];
};
static_assert(sizeof(Cell) == 16, "cell is 16 bytes");

// kDead: deleted, still in the keys until the array settles (see Body::doomed).
enum RecState : uint8_t { kNew = 1, kStored = 2, kDead = 3 };

// A record of an array: the public header first, its cells right after it in
// the same block unless fields were added later.
struct Rec {
    MDRData h;
    uint64_t seq; // insertion order; 0 until stored
    Cell* cells;
    uint32_t block; // bytes of the block that holds the header
    uint16_t ncells;
    uint8_t state;
    uint8_t separate; // cells in a block of their own
};
constexpr size_t kRecHead = (sizeof(Rec) + 15) / 16 * 16;

inline Rec* asRec(MDRData* r) { return reinterpret_cast<Rec*>(r); }
inline const Rec* asRec(const MDRData* r) { return reinterpret_cast<const Rec*>(r); }

struct KField {
    uint16_t cell;
    uint8_t cls;
};

// The first bytes of a byte string that orders like the key values: per
// field 0x00 for null; numbers 0x01 and their bytes, most significant first;
// texts their bytes (0, 1 and 2 escaped as 2 followed by 1, 2 or 3) and 0x01.
// Equal images leave the order to the values themselves.
struct Image {
    static constexpr size_t kBytes = 24;
    uint64_t w[3]; // big-endian words, compared as numbers
    uint32_t len;  // bytes written, up to kBytes
    bool cut;      // the values needed more bytes than kBytes
};

// A key entry: the record and the image of its key values, so that most
// comparisons in a search never touch the record.
struct Entry {
    uint64_t img[3];
    Rec* rec;
};

struct Key {
    std::string text; // "a;b"
    int option = 0;
    std::vector<KField> f;
    std::vector<Entry> e; // every stored record, in key order
};

int compareCell(const Cell& a, const Cell& b, uint8_t cls);
// Image of the first n key fields, the i-th value being cellAt(i).
template <class CellAt>
Image imageOf(const std::vector<KField>& f, size_t n, CellAt cellAt);
Entry entryOf(const std::vector<KField>& f, Rec* r);

inline int compareImages(const uint64_t* a, const uint64_t* b)
{
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Key order: the fields in the key's order, then insertion order, so the
// order is total and a record's place can be found by binary search.
struct EntryLess {
    const Key* k;
    bool operator()(const Entry& a, const Entry& b) const
    {
        if (const int c = compareImages(a.img, b.img))
            return c < 0;
        for (const KField& f : k->f) {
            const int c = compareCell(a.rec->cells[f.cell], b.rec->cells[f.cell], f.cls);
            if (c)
                return c < 0;
        }
        return a.rec->seq < b.rec->seq;
    }
};

struct Body {
    MDArray* owner = nullptr;
    std::vector<std::unique_ptr<MDRField>> fields;
    std::vector<Key> keys;
    std::vector<Rec*> all; // stored records by insertion order (seq ascending)
    // Deleted records that still sit in `all` and in every key, their cells
    // intact so the order holds: a batch of deletions then costs one pass per
    // key at the next call that needs positions, not one shift per record.
    std::vector<Rec*> doomed;
    std::vector<size_t> scratch; // places of the doomed, sized with them so settling never allocates
    uint64_t nextSeq = 1;
    Pool pool;

    // A packed buffer (malloc'd) that the texts of records unpacked in place
    // point into; it goes with the records.
    char* inPlace = nullptr;
    size_t inPlaceLen = 0;

    Body() = default;
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    ~Body();

    size_t nfields() const { return fields.size(); }
    bool inPlaceText(const char* p) const { return inPlace && p >= inPlace && p < inPlace + inPlaceLen; }
    const char* copyText(const char* p, int32_t len);
    void freeText(Cell& c, uint8_t cls) noexcept;

    Rec* newRec();
    void freeRec(Rec* r) noexcept;
    // Gives a record a cell for every field of the array.
    void fitCells(Rec* r);

    int addFields(int count, const MDRFieldDef* defs);
    // All keys or none.
    int addKeys(int count, const MDKeyDesc* descs);
    void buildKey(Key& k);
    void sortKeys();

    void store(Rec* r);  // a new record into every key
    // Marks a stored record deleted; the array settles by itself once the
    // deleted outnumber the live.
    void doom(Rec* r);
    // Takes the doomed records out of every key and frees them.
    void settle() noexcept
    {
        if (!doomed.empty())
            settleDoomed();
    }
    void settleDoomed() noexcept;
    size_t live() const { return all.size() - doomed.size(); }
    size_t placeOf(const Key& k, const Rec* r) const;
    size_t ordinalOf(const Rec* r) const;
    void replace(Key& k, size_t i) noexcept;
    bool keyHasCell(const Key& k, int cell) const;
    void clearRecords() noexcept;
};

namespace detail {

struct ImageWriter {
    Image m{{0, 0, 0}, 0, false};
    uint8_t b[Image::kBytes] = {};
    bool put(uint8_t x)
    {
        if (m.len == Image::kBytes) {
            m.cut = true;
            return false;
        }
        b[m.len++] = x;
        return true;
    }
    bool putBig(uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            if (!put(uint8_t(v >> (8 * i))))
                return false;
        return true;
    }
    bool putCell(const Cell& c, uint8_t cls);
    Image finish()
    {
        for (int i = 0; i < 3; ++i) {
            uint64_t w = 0;
            for (int j = 0; j < 8; ++j)
                w = (w << 8) | b[8 * i + j];
            m.w[i] = w;
        }
        return m;
    }
};

} // namespace detail

template <class CellAt>
Image imageOf(const std::vector<KField>& f, size_t n, CellAt cellAt)
{
    detail::ImageWriter w;
    for (size_t i = 0; i < n && i < f.size(); ++i)
        if (!w.putCell(cellAt(i), f[i].cls))
            break;
    return w.finish();
}

extern const Cell kNullCell;

// A value as a cell of a field of class cls; false when it does not fit.
// Texts are not copied.
bool toCell(const MDRVar& v, int cls, Cell& c);

// A stored record's cell, or a null cell for a field the record predates.
inline const Cell& cellOf(const Rec* r, size_t i) { return i < r->ncells ? r->cells[i] : kNullCell; }

// mode 0 fields; 1 fields, keys and records; 3 as 1 with flags and user marks.
std::unique_ptr<Body> cloneBody(const Body& src, MDArray* owner, int mode);

// The fields of a record type.
struct TypeBody {
    std::string name;
    std::vector<std::unique_ptr<MDRField>> fields;
};

} // namespace zmdx

struct MDArray {
    std::unique_ptr<zmdx::Body> b;
};

namespace zmdx {
inline bool isArrayRec(const MDRData* rec) { return rec && rec->array && rec->array->b; }
} // namespace zmdx
