// The host's data-array library: arrays of typed records with sorted keys,
// record lists, session parameters and the packed form that travels between
// client and server.
//
// Plain functions with C linkage; the few calls that take either an array or a
// record type are C++ inline overloads at the end of this header.
//
// Result codes: 0 success; -1 out of memory; -2 bad parameters; -4 broken or
// unexpected structure (also a garbled packed buffer); -5 record of another
// array; positive values are never returned by this library.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(ZUNMDX_BUILD)
#define ZUNMDX_API __attribute__((visibility("default")))
#else
#define ZUNMDX_API
#endif

// Type codes of fields and values.
enum : uint8_t {
    MDR_NONE = 0,
    MDR_BOOL = 1,
    MDR_INT32 = 5,
    MDR_DOUBLE = 7, // FLOAT and DATETIME
    MDR_TEXT = 9,   // CHAR, GUID, GUID_REF
    MDR_MEMO = 10,
    MDR_BLOB = 11
};

// Change flags of a record.
enum : uint32_t { MDR_FLAG_INSERT = 1, MDR_FLAG_UPDATE = 2, MDR_FLAG_DELETE = 4 };

// Message kind of a data-change notification parameter.
enum : int32_t { MDX_KIND_DATA_CHANGE = 10 };

#pragma pack(push, 1)
// Value holder: 14 bytes, no padding, arrays of it are passed one element per
// key field.
struct MDRVar {
    uint8_t type;   // MDR_* code; 0 = none (field missing / matches anything in a seek)
    uint8_t isNull; // 1 = null
    union {
        int32_t i; // MDR_BOOL, MDR_INT32
        double d;  // MDR_DOUBLE
        struct {
            int32_t len;     // byte count
            const char* ptr; // bytes, not owned by the holder
        } t;                 // MDR_TEXT, MDR_MEMO, MDR_BLOB
    } v;
};

// Field definition handed to MDAFldAdd: 66 bytes, no padding.
struct MDRFieldDef {
    char name[64]; // zero-terminated, at most 63 bytes of name
    uint8_t size;
    uint8_t type; // MDR_* code
};
#pragma pack(pop)

static_assert(sizeof(MDRVar) == 14, "MDRVar is 14 bytes");
static_assert(offsetof(MDRVar, v) == 2, "MDRVar value at byte 2");
static_assert(sizeof(MDRFieldDef) == 66, "MDRFieldDef is 66 bytes");

// Key descriptor handed to MDAKeyAdd.
struct MDKeyDesc {
    char fields[384]; // field names joined by ';', zero-padded; not necessarily zero-terminated
    uint8_t flag;     // always 0
    uint8_t reserved[3];
    int32_t option; // 0: unique in practice ("KeyLink"); 8: duplicates allowed
};
static_assert(sizeof(MDKeyDesc) == 392, "key descriptor layout");
static_assert(offsetof(MDKeyDesc, option) == 388, "key option at byte 388");

struct MDArray;  // opaque
struct MDRField; // opaque: one field of an array or a record type

// A record. Records of an array are allocated by the array and stay valid
// until deleted, or until the array is cleared or destroyed. A header made with
// MDRRecInit/MDRRecSet refers to a packed record and copies nothing.
struct MDRData {
    MDArray* array; // owning array; null for a header over a packed record
    uint32_t flags; // change flags (MDR_FLAG_*)
    uint32_t priv0; // library-private from here on
    void* priv1;
    void* priv2;
};

// Record type built from a packed record (the fields of a notification).
struct MDRType {
    void* priv;
};

// Record list: the array of record pointers first, then the count.
struct MDList {
    MDRData** recs;
    int32_t count;
    int32_t capacity;
};

struct MDXCliParam; // opaque; its first member is the message kind (MDXParamKind)

extern "C" {

// ---- arrays ----
ZUNMDX_API int MDACreate(MDArray** arr, int mode);
ZUNMDX_API int MDADestroy(MDArray* arr);
ZUNMDX_API uint8_t MDAFldCount(const MDArray* arr);
ZUNMDX_API int MDAKeyCount(const MDArray* arr);
// Records ordered by key `key`; 0 when the key does not exist.
ZUNMDX_API int MDARecCount(const MDArray* arr, int key);
ZUNMDX_API const char* MDAKeyFields(const MDArray* arr, int key); // "a;b", null when no such key
ZUNMDX_API int MDAKeyOption(const MDArray* arr, int key);

// Fields: a 256th field is refused (-2), the count never wraps.
ZUNMDX_API int MDAFldAdd(MDArray* arr, int count, const MDRFieldDef* defs);
ZUNMDX_API MDRField* MDAFldByName(const MDArray* arr, const char* name); // exact, case-sensitive
ZUNMDX_API MDRField* MDAFldByNum(const MDArray* arr, int n);

// Keys: added after the existing ones; deleting key n moves the later ones down.
ZUNMDX_API int MDAKeyAdd(MDArray* arr, int count, const MDKeyDesc* descs);
ZUNMDX_API int MDAKeyDel(MDArray* arr, int key);

// i-th record in key order, O(1); null out of range.
ZUNMDX_API MDRData* MDARec(MDArray* arr, int key, int i);
// Prefix seek by binary search: one value per key field; trailing values of
// type 0 or null match anything (the first such value ends the prefix). First
// match in key order, or null; *pos (may be null) gets its position or -1.
ZUNMDX_API MDRData* MDARecSeekV(MDArray* arr, int key, const MDRVar* values, int* pos);
// As MDARecSeekV with `count` values given (fewer than the key's fields make a
// prefix seek); reads no value past values[count - 1].
ZUNMDX_API MDRData* MDARecSeekVN(MDArray* arr, int key, const MDRVar* values, int count, int* pos);
// Stored records in the order they were stored, O(1): also for arrays that
// have no key.
ZUNMDX_API int MDARecTotal(const MDArray* arr);
ZUNMDX_API MDRData* MDARecAt(MDArray* arr, int i);

// New record (flags 0, all fields null) not yet stored; MDARecPost stores it.
ZUNMDX_API MDRData* MDARecNew(MDArray* arr);
// Opens a stored record for changes; the keys follow at MDARecPost.
ZUNMDX_API MDRData* MDARecEdit(MDRData* rec);
// Stores a new or edited record; *out (may be null) gets its position in key 0
// (or its ordinal when the array has no key).
ZUNMDX_API int MDARecPost(MDRData* rec, int64_t* out);
// Removes and frees a stored record (or discards a new one).
ZUNMDX_API int MDARecDel(MDRData* rec);

// mode 0: fields only; 1: fields, keys and records, replacing what dst held;
// 3: as 1, and the copies keep their change flags and user marks.
ZUNMDX_API int MDACopy(MDArray* dst, const MDArray* src, int mode);
ZUNMDX_API int MDAClearAll(MDArray* arr); // fields, keys and records
ZUNMDX_API int MDAClearRec(MDArray* arr); // records only
// Prepares records that came from a packed form for local changes.
ZUNMDX_API int MDAUnpackForWrite(MDArray* arr);

// ---- fields and values ----
ZUNMDX_API MDRField* MDTFldByName(const MDRType* type, const char* name);
ZUNMDX_API MDRField* MDTFldByNum(const MDRType* type, int n);
ZUNMDX_API int MDTFldCount(const MDRType* type); // 0 for an empty type
ZUNMDX_API const char* MDRFldName(const MDRField* f);
ZUNMDX_API uint8_t MDRFldType(const MDRField* f);
ZUNMDX_API uint8_t MDRFldSize(const MDRField* f);
ZUNMDX_API int MDRFldNum(const MDRField* f);

// Texts handed out point into the record and stay valid until that field of
// the record changes or the record goes; each is followed by a zero byte.
ZUNMDX_API int MDRGetVal(const MDRField* f, const MDRData* rec, MDRVar* v);
// Copies texts. The value's type must fit the field's (texts into text, memo
// and blob fields; numbers into number fields), else -2.
ZUNMDX_API int MDRSetVal(const MDRField* f, MDRData* rec, const MDRVar* v);
ZUNMDX_API int MDRSetUser(const MDRField* f, MDRData* rec, int on);
ZUNMDX_API int MDRIsUser(const MDRField* f, const MDRData* rec, bool* on);
ZUNMDX_API int MDRSetFlags(MDRData* rec, uint32_t flags);
ZUNMDX_API MDArray* MDRArray(const MDRData* rec);

// ---- packed records and record types ----
ZUNMDX_API void MDRRecInit(MDRData* rec);
// Points a header at a packed record (MDXRecPack); copies nothing. -4 when the
// bytes are not a valid packed record (the header is then left empty).
ZUNMDX_API int MDRRecSet(MDRData* rec, const char* packed);
ZUNMDX_API int MDRRecSetN(MDRData* rec, const char* packed, int32_t len);
ZUNMDX_API void MDRTypInit(MDRType* type);
ZUNMDX_API int MDRTypGen(MDRType* type, const char* name, const MDRData* rec);
ZUNMDX_API void MDRTypFree(MDRType* type);

// ---- record lists ----
ZUNMDX_API void MDLInit(MDList* list);
ZUNMDX_API void MDLClear(MDList* list);
ZUNMDX_API int MDLCount(MDList* list, int n); // n slots (null), filled by the caller
ZUNMDX_API int MDLAdd(MDList* list, MDRData* rec);
ZUNMDX_API int MDLRemove(MDList* list, MDRData* rec); // first occurrence; -2 when absent

// ---- session parameters ----
ZUNMDX_API MDXCliParam* MDXParamNew(int32_t kind);
ZUNMDX_API void MDXParamFree(MDXCliParam* p); // null accepted
// A copy with its own texts and packed attachments (one per receiving session);
// attachments not packed yet still refer to the caller's arrays.
ZUNMDX_API MDXCliParam* MDXParamCopy(const MDXCliParam* p);
ZUNMDX_API int32_t MDXParamKind(const MDXCliParam* p);
ZUNMDX_API int MDXParamFieldCount(const MDXCliParam* p);
ZUNMDX_API int32_t MDRGetAsInt32(const MDXCliParam* p, int n); // 0 when missing or not a number
// Text in place, zero-terminated; null when the field is missing.
ZUNMDX_API const char* MDRGetTextPtr(const MDXCliParam* p, int n);
// 0 when the field holds a text (*len, *ptr set), -2 otherwise (*len 0, *ptr null).
ZUNMDX_API int MDRGetTextRef(const MDXCliParam* p, int n, int32_t* len, const char** ptr);
ZUNMDX_API int MDRSetAsText(MDXCliParam* p, int n, const char* text, int32_t len);
ZUNMDX_API int MDRSetAsInt32(MDXCliParam* p, int n, int32_t value);
// Attaches an array under a name; the caller keeps the array, which must live
// until MDXCliPackArrs (the session packs when it sends).
ZUNMDX_API int MDXCliSetArr(MDXCliParam* p, const char* name, MDArray* arr, int mode);
ZUNMDX_API int MDXCliPackArrs(MDXCliParam* p);
ZUNMDX_API int MDXCliArrCount(const MDXCliParam* p);
ZUNMDX_API const char* MDXCliArrName(const MDXCliParam* p, int i);
// Unpacks a packed attachment into dst; -2 when there is no such attachment.
ZUNMDX_API int MDXCliGetArr(const MDXCliParam* p, const char* name, MDArray* dst);
// As MDXCliGetArr, dst getting no key (as MDXArrayUnPackNoKeys).
ZUNMDX_API int MDXCliGetArrNoKeys(const MDXCliParam* p, const char* name, MDArray* dst);

// ---- packed form ----
// Writes the packed array into buf when cap is large enough; returns the
// packed size in bytes (negative on error). A buffer that is too small may
// have been written to in part.
ZUNMDX_API int32_t MDXArrayPack(const MDArray* arr, char* buf, int32_t cap);
// A single record with the array's field definitions and its user marks.
ZUNMDX_API int32_t MDXRecPack(const MDArray* arr, const MDRData* rec, char* buf, int32_t cap);
// Unpacks into dst (replacing fields, keys and records). The buffer is checked
// in full before dst changes. MDXArrayUnPack bounds the read by the parameter
// text that holds `packed` when it is one (MDRGetTextPtr), else by the header.
ZUNMDX_API int MDXArrayUnPack(MDArray* dst, const char* packed, int mode);
ZUNMDX_API int MDXArrayUnPackN(MDArray* dst, const char* packed, int32_t len, int mode);
// As MDXArrayUnPackN in mode 3, for a reader that walks the records only in
// their stored order (MDARecTotal, MDARecAt): the keys are read and checked
// but not built, so dst has none, and a buffer that declares many keys costs
// no more than one that declares none.
ZUNMDX_API int MDXArrayUnPackNoKeys(MDArray* dst, const char* packed, int32_t len);
// As MDXArrayUnPack of text field n of p, without copying a text: dst takes
// the field's buffer over and its records point into it (the field is left
// empty). A garbled buffer leaves dst and the field as they were.
ZUNMDX_API int MDXArrayUnPackFrom(MDArray* dst, MDXCliParam* p, int n, int mode);

// ---- packed form written record by record ----
// For a producer that never needs the records as an array (a server reply):
// the fields and keys come first, then each record straight into its packed
// bytes, so no array is built only to be packed and dropped. Unpacking the
// result sorts each key once, or not at all when the records came in order.
struct MDXPackOut; // opaque
// Null when a definition or key is invalid (as MDAFldAdd and MDAKeyAdd judge).
ZUNMDX_API MDXPackOut* MDXPackOpen(int nfields, const MDRFieldDef* defs, int nkeys, const MDKeyDesc* keys);
// One value per field, as MDRSetVal takes them; flags 0, no user marks.
ZUNMDX_API int MDXPackRow(MDXPackOut* out, const MDRVar* values);
ZUNMDX_API int32_t MDXPackRowCount(const MDXPackOut* out);
// Finishes the packed form and moves its bytes, without copying them, into
// text field n of p. Frees out either way.
ZUNMDX_API int MDXPackToParam(MDXPackOut* out, MDXCliParam* p, int n);
ZUNMDX_API void MDXPackFree(MDXPackOut* out); // null accepted

} // extern "C"

// A text value over bytes that the caller keeps alive (a seek value, say).
inline MDRVar MDRTextVar(const char* bytes, int32_t len)
{
    MDRVar v{};
    v.type = MDR_TEXT;
    v.isNull = 0;
    v.v.t.len = len;
    v.v.t.ptr = bytes;
    return v;
}

// Either an array or a record type.
inline MDRField* MDRFldByName(const MDArray* arr, const char* name) { return MDAFldByName(arr, name); }
inline MDRField* MDRFldByName(const MDRType* type, const char* name) { return MDTFldByName(type, name); }
inline MDRField* MDRFldByNum(const MDArray* arr, int n) { return MDAFldByNum(arr, n); }
inline MDRField* MDRFldByNum(const MDRType* type, int n) { return MDTFldByNum(type, n); }
