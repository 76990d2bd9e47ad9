// What every fuzz target does with what a reader accepted: it reads all of
// it, byte by byte, so that a reader that let a bad length through is caught
// by the sanitizers at the read and not somewhere later; and it checks the
// promises the reader makes. A broken promise aborts with a message, which
// the driver and libFuzzer both take for a failure.
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mdx.h"

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "fuzz: %s:%d: broken promise: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace zfuzz {

// Sums the bytes so that no read of them is optimised away.
inline void touch(const char* p, size_t n)
{
    static volatile unsigned sink = 0;
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i)
        s += uint8_t(p[i]);
    sink = sink + s;
}

// A value as read: texts must be readable to their length and end in a zero byte.
inline void touchValue(const MDRVar& v)
{
    if (v.isNull || (v.type != MDR_TEXT && v.type != MDR_MEMO && v.type != MDR_BLOB))
        return;
    FUZZ_CHECK(v.v.t.len >= 0 && v.v.t.ptr);
    touch(v.v.t.ptr, size_t(v.v.t.len));
    FUZZ_CHECK(v.v.t.ptr[v.v.t.len] == 0);
}

inline bool sameValue(const MDRVar& a, const MDRVar& b)
{
    if (a.type != b.type || bool(a.isNull) != bool(b.isNull))
        return false;
    if (a.isNull)
        return true;
    switch (a.type) {
    case MDR_BOOL:
    case MDR_INT32: return a.v.i == b.v.i;
    case MDR_DOUBLE: return std::memcmp(&a.v.d, &b.v.d, sizeof a.v.d) == 0;
    case MDR_TEXT:
    case MDR_MEMO:
    case MDR_BLOB: return a.v.t.len == b.v.t.len && std::memcmp(a.v.t.ptr, b.v.t.ptr, size_t(a.v.t.len)) == 0;
    default: return true;
    }
}

// Names that a key's text ("a;b") names each once. (No key is over a field
// without a name or with ';' in it, so its text names every field it has.)
inline bool plainNames(const MDArray* a)
{
    std::set<std::string> names;
    for (int f = 0; f < MDAFldCount(a); ++f)
        if (!names.insert(MDRFldName(MDAFldByNum(a, f))).second)
            return false;
    return true;
}

// Every field, record, value and key of an array; a seek by each key finds
// the records it ordered.
inline void walkArray(MDArray* a)
{
    const int nf = MDAFldCount(a);
    for (int f = 0; f < nf; ++f) {
        const MDRField* fld = MDAFldByNum(a, f);
        FUZZ_CHECK(fld && MDRFldNum(fld) == f);
        touch(MDRFldName(fld), std::strlen(MDRFldName(fld)));
    }
    const int total = MDARecTotal(a);
    for (int i = 0; i < total; ++i) {
        const MDRData* rec = MDARecAt(a, i);
        FUZZ_CHECK(rec && MDRArray(rec) == a);
        for (int f = 0; f < nf; ++f) {
            MDRVar v{};
            bool user = false;
            FUZZ_CHECK(MDRGetVal(MDAFldByNum(a, f), rec, &v) == 0);
            touchValue(v);
            MDRIsUser(MDAFldByNum(a, f), rec, &user);
        }
    }
    const bool plain = plainNames(a);
    for (int k = 0; k < MDAKeyCount(a); ++k) {
        const int n = MDARecCount(a, k);
        FUZZ_CHECK(n == total); // every key orders all records
        const char* fields = MDAKeyFields(a, k);
        FUZZ_CHECK(fields);
        if (!n || !plain)
            continue;
        // The key's field values of its middle record, in key order.
        std::vector<MDRVar> values;
        MDRData* mid = MDARec(a, k, n / 2);
        FUZZ_CHECK(mid);
        const QList<QByteArray> names = QByteArray(fields).split(';');
        for (const QByteArray& name : names) {
            const MDRField* fld = MDAFldByName(a, name.constData());
            FUZZ_CHECK(fld);
            MDRVar v{};
            MDRGetVal(fld, mid, &v);
            values.push_back(v);
        }
        int pos = -1;
        MDRData* found = MDARecSeekVN(a, k, values.data(), int(values.size()), &pos);
        FUZZ_CHECK(found && pos >= 0 && pos <= n / 2);
    }
}

// Packed bytes of an array; empty when it cannot be packed.
inline QByteArray packed(const MDArray* a)
{
    const int32_t n = MDXArrayPack(a, nullptr, 0);
    if (n <= 0)
        return {};
    QByteArray out(n, '\0');
    FUZZ_CHECK(MDXArrayPack(a, out.data(), n) == n);
    return out;
}

// What a reader accepted packs again, and unpacks to the same bytes.
inline void roundTrip(const MDArray* a)
{
    const QByteArray once = packed(a);
    FUZZ_CHECK(!once.isEmpty());
    MDArray* b = nullptr;
    MDACreate(&b, 0);
    FUZZ_CHECK(MDXArrayUnPackN(b, once.constData(), once.size(), 3) == 0);
    FUZZ_CHECK(MDAFldCount(b) == MDAFldCount(a) && MDARecTotal(b) == MDARecTotal(a) && MDAKeyCount(b) == MDAKeyCount(a));
    const QByteArray twice = packed(b);
    MDADestroy(b);
    FUZZ_CHECK(twice == once);
}

} // namespace zfuzz
