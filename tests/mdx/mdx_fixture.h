// Small helpers shared by the data-array tests: building arrays and values,
// and a full text dump of an array to compare states.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstring>
#include <string>
#include <vector>

#include "mdx.h"

namespace fx {

// Turns short literals into the structs the array functions take, and a whole array back into
// text, so that two states compare as strings. The value builders start from the zeroed none(),
// and addFields(), addKey() and set() pass their results on and return the status of the call.
// dump() writes records through showRec(), which writes values through show(); pack() gives the
// array as packed bytes instead. A name too long for its field is cut here, leaving room for the
// closing zero.
inline MDRFieldDef def(const char* name, uint8_t type, uint8_t size = 0)
{
    MDRFieldDef d;
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.name, name, strnlen(name, sizeof d.name - 1));
    d.type = type;
    d.size = size;
    return d;
}

// Unlike def(), this may fill the whole of `fields`, and then no closing zero is left.
inline MDKeyDesc key(const char* fields, int option = 8)
{
    MDKeyDesc d;
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.fields, fields, strnlen(fields, sizeof d.fields));
    d.option = option;
    return d;
}

inline MDRVar none()
{
    MDRVar v;
    std::memset(&v, 0, sizeof v);
    return v;
}

inline MDRVar null(uint8_t type = MDR_TEXT)
{
    MDRVar v = none();
    v.type = type;
    v.isNull = 1;
    return v;
}

// Serves MDR_BOOL as well, which show() reads from the same member.
inline MDRVar i32(int32_t i, uint8_t type = MDR_INT32)
{
    MDRVar v = none();
    v.type = type;
    v.v.i = i;
    return v;
}

inline MDRVar real(double d)
{
    MDRVar v = none();
    v.type = MDR_DOUBLE;
    v.v.d = d;
    return v;
}

// The bytes must outlive the value.
inline MDRVar text(const QByteArray& bytes, uint8_t type = MDR_TEXT)
{
    MDRVar v = none();
    v.type = type;
    v.v.t.len = bytes.size();
    v.v.t.ptr = bytes.constData();
    return v;
}

// An owned array, destroyed at the end of the scope.
struct Arr {
    MDArray* a = nullptr;
    Arr() { MDACreate(&a, 0); }
    ~Arr() { MDADestroy(a); }
    Arr(const Arr&) = delete;
    Arr& operator=(const Arr&) = delete;
    operator MDArray*() const { return a; }
};

inline int addFields(MDArray* a, std::initializer_list<MDRFieldDef> defs)
{
    const std::vector<MDRFieldDef> v(defs);
    return MDAFldAdd(a, int(v.size()), v.data());
}

inline int addKey(MDArray* a, const char* fields, int option = 8)
{
    const MDKeyDesc d = key(fields, option);
    return MDAKeyAdd(a, 1, &d);
}

inline int set(MDArray* a, MDRData* r, const char* field, const MDRVar& v)
{
    return MDRSetVal(MDAFldByName(a, field), r, &v);
}

// One value as text: "null", a number, or the bytes in quotes.
inline QString show(const MDRVar& v)
{
    // Checked before isNull, so a value without a type never shows as "null".
    if (v.type == MDR_NONE)
        return "none";
    if (v.isNull)
        return "null";
    switch (v.type) {
    case MDR_BOOL:
    case MDR_INT32: return QString::number(v.v.i);
    // 17 significant digits tell any two different doubles apart.
    case MDR_DOUBLE: return QString::number(v.v.d, 'g', 17);
    // The bytes go out as hex, so "ab" shows as '6162', and zero bytes or broken text stay visible
    // in a comparison.
    default: return "'" + QString::fromLatin1(QByteArray(v.v.t.ptr, v.v.t.len).toHex()) + "'";
    }
}

// The record's flags come first, then the fields in order, with a star on those marked as user:
// flags 0 with a null and a marked 5 give "0:null,5*".
inline QString showRec(const MDArray* a, const MDRData* r)
{
    QStringList cells;
    for (int i = 0; i < MDAFldCount(a); ++i) {
        MDRVar v;
        const MDRField* f = MDAFldByNum(a, i);
        MDRGetVal(f, r, &v);
        bool user = false;
        MDRIsUser(f, r, &user);
        cells << show(v) + (user ? "*" : "");
    }
    return QString::number(r->flags) + ":" + cells.join(",");
}

// Everything an array holds, record order included.
inline QString dump(MDArray* a)
{
    // Records are listed under each key in that key's order and once more as "R" lines by
    // position, so a difference in a key's order alone also shows.
    QStringList out;
    for (int i = 0; i < MDAFldCount(a); ++i) {
        const MDRField* f = MDAFldByNum(a, i);
        out << QString("F %1 %2 %3").arg(MDRFldName(f)).arg(MDRFldType(f)).arg(MDRFldSize(f));
    }
    for (int k = 0; k < MDAKeyCount(a); ++k) {
        out << QString("K %1 %2").arg(MDAKeyFields(a, k)).arg(MDAKeyOption(a, k));
        for (int i = 0; i < MDARecCount(a, k); ++i)
            out << "  " + showRec(a, MDARec(a, k, i));
    }
    for (int i = 0; i < MDARecTotal(a); ++i)
        out << "R " + showRec(a, MDARecAt(a, i));
    return out.join("\n");
}

// Something for a refused unpack to leave alone.
inline void fillOld(MDArray* a)
{
    addFields(a, {def("old", MDR_TEXT)});
    addKey(a, "old");
    MDRData* r = MDARecNew(a);
    set(a, r, "old", text("keep me"));
    MDARecPost(r, nullptr);
}

inline QByteArray pack(const MDArray* a)
{
    // The call without a buffer only gives the size. The second call must write exactly that many
    // bytes; otherwise the result is empty, as it is when the size is not positive.
    const int32_t n = MDXArrayPack(a, nullptr, 0);
    QByteArray buf(n > 0 ? n : 0, '\0');
    if (n > 0 && MDXArrayPack(a, buf.data(), n) != n)
        return QByteArray();
    return buf;
}

} // namespace fx
