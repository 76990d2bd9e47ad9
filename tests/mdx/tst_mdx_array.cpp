// Arrays, fields, keys, seeks, records and copies of the data-array library.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "mdx_fixture.h"

using namespace fx;

using Values = std::vector<MDRVar>;
// Drives the data-array library through its public calls and compares what comes back with results
// worked out by hand or by a small model. A test builds its own array, adds fields and keys, posts
// records, then reads them back by key position, by seek or by value, so no state passes between
// tests. The recurring device is an integer field "n" that holds the insertion index, which lets
// one list of integers describe the whole order of a key. Slots ending in _data supply rows to the
// slot of the same name, and the two metatypes registered here let MDRVar values travel in those
// rows.
Q_DECLARE_METATYPE(MDRVar)
Q_DECLARE_METATYPE(Values)

namespace {

// Values of field "n" in the order of key k.
QVector<int> order(MDArray* a, int k)
{
    QVector<int> out;
    const MDRField* n = MDAFldByName(a, "n");
    for (int i = 0; i < MDARecCount(a, k); ++i) {
        MDRVar v;
        MDRGetVal(n, MDARec(a, k, i), &v);
        out << int(v.v.i); // a copy: MDRVar is packed
    }
    return out;
}

// Sets the values on a new record first and stores it last, so the record enters the keys with its
// values in place. A refused value or a failed post both give null, and one QVERIFY around the
// call covers either. Fields left out of the list stay null, which the seek test uses to get its
// (B,null) record.
MDRData* post(MDArray* a, std::initializer_list<std::pair<const char*, MDRVar>> values, int64_t* out = nullptr)
{
    MDRData* r = MDARecNew(a);
    for (const auto& v : values)
        if (set(a, r, v.first, v.second) != 0)
            return nullptr;
    return MDARecPost(r, out) == 0 ? r : nullptr;
}

// Copies by length, so zero bytes inside the value survive. A null gives "<null>" and not an empty
// array, so a comparison with an empty text never matches a null field.
QByteArray textOf(MDArray* a, const MDRData* r, const char* field)
{
    MDRVar v;
    MDRGetVal(MDAFldByName(a, field), r, &v);
    return v.isNull ? QByteArray("<null>") : QByteArray(v.v.t.ptr, v.v.t.len);
}

// Picks the kind of starting value a field can accept: a text for these three types, a number for
// the others.
bool classOfText(int type) { return type == MDR_TEXT || type == MDR_MEMO || type == MDR_BLOB; }

// Does not look at isNull, so it is meant for records whose field has been set.
int intOf(MDArray* a, const MDRData* r, const char* field)
{
    MDRVar v;
    MDRGetVal(MDAFldByName(a, field), r, &v);
    return v.v.i;
}

} // namespace

// Qt Test finds the tests as private slots through the meta-object, so a new test has to be
// declared in that section to run. An array is released with its Arr at the end of the slot.
class TestMdxArray : public QObject {
    Q_OBJECT

private slots:
    void fieldsAndTheirLimit();
    void keyOrder_data();
    void keyOrder();
    void multiFieldKeyOrder();
    void prefixSeek_data();
    void prefixSeek();
    void keyDelRenumbers();
    void keyDescriptorOf384Bytes();
    void recordLifetimes();
    void editRePlacesRecord();
    void randomOperationsKeepEveryKey();
    void setValChecksTypes_data();
    void setValChecksTypes();
    void textsAreCopiedAndTerminated();
    void copyModes();
    void clearing();
    void fieldAddedToFilledArray();
    void recordLists();
};

void TestMdxArray::fieldsAndTheirLimit()
{
    Arr a;
    QCOMPARE(addFields(a, {def("KeyLink", MDR_TEXT, 40), def("pos", MDR_INT32)}), 0);
    QCOMPARE(int(MDAFldCount(a)), 2);
    QCOMPARE(MDRFldNum(MDAFldByName(a, "pos")), 1);
    // A lookup that ignored case would find "pos" here and confuse fields that differ only in
    // case.
    QVERIFY(!MDAFldByName(a, "POS")); // case-sensitive
    QCOMPARE(QByteArray(MDRFldName(MDAFldByNum(a, 0))), QByteArray("KeyLink"));
    QCOMPARE(int(MDRFldSize(MDAFldByNum(a, 0))), 40);
    QVERIFY(!MDAFldByNum(a, 2));

    MDRFieldDef bad = def("x", 3);
    QCOMPARE(MDAFldAdd(a, 1, &bad), -2);
    // Fills the whole name buffer with letters, leaving no room for a terminating zero. The
    // definition must be refused, not read past the end of the name.
    MDRFieldDef unterminated = def("x", MDR_TEXT);
    std::memset(unterminated.name, 'a', sizeof unterminated.name);
    QCOMPARE(MDAFldAdd(a, 1, &unterminated), -2);
    QCOMPARE(int(MDAFldCount(a)), 2);

    // Up to 255 fields; a batch that would pass the limit adds nothing.
    QVector<MDRFieldDef> many;
    // Builds 254 definitions, f2 to f255. With the two fields already present that makes 256, one
    // too many, so the whole batch is refused; without the last one it makes exactly 255 and
    // passes.
    for (int i = 2; i < 256; ++i)
        many << def(QByteArray("f" + QByteArray::number(i)).constData(), MDR_INT32);
    QCOMPARE(MDAFldAdd(a, many.size(), many.constData()), -2);
    QCOMPARE(int(MDAFldCount(a)), 2);
    QCOMPARE(MDAFldAdd(a, many.size() - 1, many.constData()), 0);
    QCOMPARE(int(MDAFldCount(a)), 255);
    QCOMPARE(MDAFldAdd(a, 1, &many.last()), -2);
    QCOMPARE(int(MDAFldCount(a)), 255);
    // The last name accepted, f254, can be found, so the lookup reaches the top of the range.
    QVERIFY(MDAFldByName(a, "f254"));
}

void TestMdxArray::keyOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Values>("values"); // inserted in this order, n = index
    QTest::addColumn<QVector<int>>("expected");  // n in key order

    // An MDRVar refers to its text by pointer and length, so the bytes have to outlive this slot;
    // hence static. The explicit lengths keep the zero bytes that a plain literal would be cut at.
    static const QByteArray upper("TABLES_T01"), lower("tables_t01"), short1("TABLES_T1");
    static const QByteArray ab("ab"), abz("ab\0", 3), abc("abc"), cyr("\xC0\xE1"), z("z"), empty(""), azc("a\0c", 3);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Sorted: null (2), INT32_MIN (4), -7 (1), 0 (3), 5 (0), INT32_MAX (5). The smallest integer
    // must not be mistaken for null or sort before it.
    QTest::newRow("integers, null first") << int(MDR_INT32)
        << Values{i32(5), i32(-7), null(MDR_INT32), i32(0), i32(INT32_MIN), i32(INT32_MAX)}
        << QVector<int>{2, 4, 1, 3, 0, 5};
    QTest::newRow("booleans") << int(MDR_BOOL)
        << Values{i32(1, MDR_BOOL), i32(0, MDR_BOOL), null(MDR_BOOL)} << QVector<int>{2, 1, 0};
    // Null comes first, then -infinity (1), -1e300 (7), both zeros (3, 5), 2.5 (0), 10 (4), and
    // NaN (2) at the very end. NaN compares false with everything, so a plain less-than could not
    // give it a fixed place.
    QTest::newRow("doubles numerically") << int(MDR_DOUBLE)
        << Values{real(2.5), real(-inf), real(nan), real(-0.0), real(10), real(0.0), null(MDR_DOUBLE), real(-1e300)}
        << QVector<int>{6, 1, 7, 3, 5, 0, 4, 2};
    // Capitals have lower byte values than small letters, so index 0 comes last. "TABLES_T01"
    // precedes "TABLES_T1" because '0' is below '1' at the first difference, although it is the
    // longer text.
    QTest::newRow("texts byte-wise, case-sensitive") << int(MDR_TEXT)
        << Values{text(lower), text(upper), text(short1), null()}
        << QVector<int>{3, 1, 2, 0};
    // "ab" (4) is a prefix of "ab\0" (2), which precedes "abc" (1) because zero is below 'c'. The
    // text starting with byte 0xC0 (0) sorts after "z" only if bytes are compared as unsigned.
    QTest::newRow("shorter text first, high bytes last") << int(MDR_TEXT)
        << Values{text(cyr), text(abc), text(abz), text(z), text(ab), text(empty)}
        << QVector<int>{5, 4, 2, 1, 3, 0};
    QTest::newRow("equal values keep insertion order") << int(MDR_TEXT)
        << Values{text(z), text(ab), text(z), null(), text(ab), null(), text(z)}
        << QVector<int>{3, 5, 1, 4, 0, 2, 6};
    // "a\0c" (2) goes first because its second byte is zero. Comparing only up to the first zero
    // would make "ab\0" (0) and "ab" (1) equal, and insertion order would then give 2, 0, 1.
    QTest::newRow("blobs with zero bytes") << int(MDR_BLOB)
        << Values{text(abz, MDR_BLOB), text(ab, MDR_BLOB), text(azc, MDR_BLOB)}
        << QVector<int>{2, 1, 0};
}

void TestMdxArray::keyOrder()
{
    QFETCH(int, type);
    QFETCH(Values, values);
    QFETCH(QVector<int>, expected);
    // Key added before and after the records: both must give the same order.
    Arr a;
    QCOMPARE(addFields(a, {def("v", uint8_t(type)), def("n", MDR_INT32)}), 0);
    QCOMPARE(addKey(a, "v"), 0);
    for (int i = 0; i < int(values.size()); ++i)
        QVERIFY(post(a, {{"v", values[size_t(i)]}, {"n", i32(i)}}));
    // The second key is on the same field but is built over records already stored, whereas key 0
    // grew with each post.
    QCOMPARE(addKey(a, "v"), 0);
    QCOMPARE(order(a, 0), expected);
    QCOMPARE(order(a, 1), expected);
    // A copy sorts nothing again, an unpacked array sorts once: same order.
    Arr c, u;
    QCOMPARE(MDACopy(c, a, 1), 0);
    QCOMPARE(order(c, 1), expected);
    const QByteArray bytes = pack(a);
    QCOMPARE(MDXArrayUnPackN(u, bytes.constData(), bytes.size(), 1), 0);
    QCOMPARE(order(u, 0), expected);
}

void TestMdxArray::multiFieldKeyOrder()
{
    Arr a;
    QCOMPARE(addFields(a, {def("t", MDR_TEXT), def("p", MDR_INT32), def("n", MDR_INT32)}), 0);
    const QByteArray x("x"), y("y");
    const QVector<std::pair<QByteArray, int>> rows{{y, 1}, {x, 2}, {x, 1}, {y, 0}, {x, 2}};
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY(post(a, {{"t", text(rows[i].first)}, {"p", i32(rows[i].second)}, {"n", i32(i)}}));
    QCOMPARE(addKey(a, "t;p"), 0);
    QCOMPARE(addKey(a, "p;t"), 0);
    // On "t;p" the rows sort as (x,1), (x,2), (x,2), (y,0), (y,1), and the two equal rows 1 and 4
    // keep insertion order. With the fields swapped p decides first, so (y,0), row 3, leads.
    QCOMPARE(order(a, 0), (QVector<int>{2, 1, 4, 3, 0}));
    QCOMPARE(order(a, 1), (QVector<int>{3, 2, 0, 1, 4}));
    QCOMPARE(QByteArray(MDAKeyFields(a, 1)), QByteArray("p;t"));
}

void TestMdxArray::prefixSeek_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("count"); // -1: MDARecSeekV with one value per key field
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("n");

    // The rows refer to the seven records that prefixSeek() posts. A position and n of -1 mean
    // that no record may be found.
    static const QByteArray a("A"), b("B"), c("C"), lowerA("a");
    QTest::newRow("both values") << Values{text(b), i32(2)} << -1 << 5 << 5;
    QTest::newRow("first of equal records") << Values{text(b), i32(1)} << -1 << 3 << 1;
    // A trailing null places no condition on its field, so the seek stops at the first record with
    // t = B, position 2. A value of type 0 does the same.
    QTest::newRow("trailing null") << Values{text(b), null(MDR_INT32)} << -1 << 2 << 4;
    QTest::newRow("trailing type 0") << Values{text(b), none()} << -1 << 2 << 4;
    QTest::newRow("one value for two fields") << Values{text(c)} << 1 << 6 << 6;
    QTest::newRow("no such first value") << Values{text(lowerA), none()} << -1 << -1 << -1;
    QTest::newRow("no such second value") << Values{text(a), i32(2)} << -1 << -1 << -1;
    // With no condition left, the first record of the key matches, here the one whose t and p are
    // both null.
    QTest::newRow("all wildcards") << Values{null(), none()} << -1 << 0 << 3;
    QTest::newRow("integral double for an integer") << Values{text(b), real(2.0)} << -1 << 5 << 5;
    // A value whose type cannot match the field counts as not found, with position -1, like a
    // value that is absent.
    QTest::newRow("text for an integer") << Values{text(b), text(a)} << -1 << -1 << -1;
    QTest::newRow("number for a text") << Values{i32(1), none()} << -1 << -1 << -1;
}

void TestMdxArray::prefixSeek()
{
    QFETCH(Values, values);
    QFETCH(int, count);
    QFETCH(int, position);
    QFETCH(int, n);
    Arr arr;
    QCOMPARE(addFields(arr, {def("t", MDR_TEXT), def("p", MDR_INT32), def("n", MDR_INT32)}), 0);
    // Occupies key number 0, so the key under test is number 1 and a seek that ignored its key
    // argument would fail.
    QCOMPARE(addKey(arr, "n", 0), 0);
    QCOMPARE(addKey(arr, "t;p"), 0);
    // Key 1 order: (null,null) (A,1) (B,null) (B,1) (B,1) (B,2) (C,3)
    const QByteArray a("A"), b("B"), c("C");
    QVERIFY(post(arr, {{"t", text(a)}, {"p", i32(1)}, {"n", i32(0)}}));
    QVERIFY(post(arr, {{"t", text(b)}, {"p", i32(1)}, {"n", i32(1)}}));
    QVERIFY(post(arr, {{"t", text(b)}, {"p", i32(1)}, {"n", i32(2)}}));
    QVERIFY(post(arr, {{"n", i32(3)}}));
    QVERIFY(post(arr, {{"t", text(b)}, {"n", i32(4)}}));
    QVERIFY(post(arr, {{"t", text(b)}, {"p", i32(2)}, {"n", i32(5)}}));
    QVERIFY(post(arr, {{"t", text(c)}, {"p", i32(3)}, {"n", i32(6)}}));
    QCOMPARE(order(arr, 1), (QVector<int>{3, 0, 4, 1, 2, 5, 6}));

    // Starts at a value that no row expects, so a seek that leaves the position unwritten is
    // noticed, also when it finds nothing.
    int pos = 99;
    // MDARecSeekV is given no count, so the list must hold a value for every field of the key.
    // MDARecSeekVN is told how many leading fields to match.
    MDRData* r = count < 0 ? MDARecSeekV(arr, 1, values.data(), &pos)
                           : MDARecSeekVN(arr, 1, values.data(), count, &pos);
    QCOMPARE(pos, position);
    if (n < 0) {
        QVERIFY(!r);
        return;
    }
    QVERIFY(r);
    QCOMPARE(r, MDARec(arr, 1, pos));
    QCOMPARE(intOf(arr, r, "n"), n);
    // The position is optional: passing null for it must lead to the same record.
    QCOMPARE(r, count < 0 ? MDARecSeekV(arr, 1, values.data(), nullptr)
                          : MDARecSeekVN(arr, 1, values.data(), count, nullptr));
}

void TestMdxArray::keyDelRenumbers()
{
    Arr a;
    QCOMPARE(addFields(a, {def("KeyLink", MDR_TEXT), def("n", MDR_INT32), def("m", MDR_INT32)}), 0);
    QCOMPARE(addKey(a, "n"), 0);
    QCOMPARE(addKey(a, "m"), 0);
    // The key convention: "KeyLink" last, then the older keys go from the front.
    QCOMPARE(addKey(a, "KeyLink", 0), 0);
    QCOMPARE(MDAKeyCount(a), 3);
    // Each deletion moves the later keys down by one, so number 0 is the oldest one left and
    // "KeyLink" ends up there.
    while (MDAKeyCount(a) > 1)
        QCOMPARE(MDAKeyDel(a, 0), 0);
    QCOMPARE(QByteArray(MDAKeyFields(a, 0)), QByteArray("KeyLink"));
    QCOMPARE(MDAKeyOption(a, 0), 0);
    QCOMPARE(addKey(a, "m;n"), 0);
    QCOMPARE(addKey(a, "n"), 0);
    // The keys are now "KeyLink", "m;n" and "n". Removing the middle one makes "n" number 1, and
    // its option 8 has to move along with its field list.
    QCOMPARE(MDAKeyDel(a, 1), 0);
    QCOMPARE(QByteArray(MDAKeyFields(a, 1)), QByteArray("n"));
    QCOMPARE(MDAKeyOption(a, 1), 8);
    QCOMPARE(MDAKeyDel(a, 2), -2);
    QCOMPARE(MDAKeyDel(a, -1), -2);
    QVERIFY(!MDAKeyFields(a, 2));
    // Counting through a key number that does not exist gives 0 and no error code, so a loop over
    // it simply does not run.
    QCOMPARE(MDARecCount(a, 5), 0);
    // Unknown names are refused and add nothing; so is a batch with one bad key.
    QCOMPARE(addKey(a, "n;nope"), -2);
    QCOMPARE(addKey(a, ""), -2);
    // The first key is valid and the second differs from "KeyLink" in the case of one letter. The
    // count of 2 below shows that the valid one was not added by itself.
    const MDKeyDesc two[2] = {key("m"), key("Keylink")};
    QCOMPARE(MDAKeyAdd(a, 2, two), -2);
    QCOMPARE(MDAKeyCount(a), 2);
}

void TestMdxArray::keyDescriptorOf384Bytes()
{
    // Six names of 62 bytes and one of 6 joined by ';' fill all 384 bytes.
    Arr a;
    QByteArray list;
    QVector<QByteArray> names;
    // The sizes add up as 6 * 62 + 6 = 378 bytes of names plus 6 separators, 384 in all, which
    // leaves no byte for a terminator.
    for (int i = 0; i < 7; ++i) {
        names << QByteArray(i < 6 ? 62 : 6, char('a' + i));
        QCOMPARE(addFields(a, {def(names.last().constData(), MDR_INT32)}), 0);
        list += (i ? ";" : "") + names.last();
    }
    QCOMPARE(list.size(), 384);
    MDKeyDesc d;
    std::memcpy(d.fields, list.constData(), 384);
    // Bytes after the list that would spoil the last name if read.
    d.flag = 'x';
    std::memset(d.reserved, 'y', sizeof d.reserved);
    d.option = 8;
    QCOMPARE(MDAKeyAdd(a, 1, &d), 0);
    QCOMPARE(QByteArray(MDAKeyFields(a, 0)), list);

    // The last name ends at byte 384 whatever follows it.
    d.fields[383] = 'h';
    QCOMPARE(MDAKeyAdd(a, 1, &d), -2);
    QCOMPARE(MDAKeyCount(a), 1);
}

void TestMdxArray::recordLifetimes()
{
    Arr a;
    QCOMPARE(addFields(a, {def("KeyLink", MDR_TEXT), def("n", MDR_INT32)}), 0);
    int64_t out = -1;
    // Without keys the position is the ordinal of storing.
    QVERIFY(post(a, {{"n", i32(10)}}, &out));
    QCOMPARE(out, int64_t(0));
    QVERIFY(post(a, {{"n", i32(11)}}, &out));
    QCOMPARE(out, int64_t(1));
    QCOMPARE(MDARecTotal(a), 2);
    QCOMPARE(addKey(a, "n"), 0);

    MDRData* fresh = MDARecNew(a);
    QCOMPARE(MDRArray(fresh), a.a);
    QCOMPARE(fresh->flags, 0u);
    MDRVar v;
    QCOMPARE(MDRGetVal(MDAFldByName(a, "n"), fresh, &v), 0);
    QVERIFY(v.isNull);
    QCOMPARE(MDARecCount(a, 0), 2); // not stored before posting
    QCOMPARE(set(a, fresh, "n", i32(5)), 0);
    QCOMPARE(MDARecPost(fresh, &out), 0);
    // 5 sorts before the stored 10 and 11. With a key present the reported position is the place
    // in key 0, no longer the ordinal of storing.
    QCOMPARE(out, int64_t(0)); // its place in key 0
    QCOMPARE(MDARecPost(fresh, &out), 0); // posting again stores nothing twice
    QCOMPARE(MDARecCount(a, 0), 3);

    // The stored record keeps its address while thousands follow and go.
    QVector<MDRData*> later;
    // Only seven different values are used, so the key holds long runs of equal entries. Every
    // second record is then deleted, which leaves 2500 of them beside the first three.
    for (int i = 0; i < 5000; ++i)
        later << post(a, {{"n", i32(i % 7)}});
    for (int i = 0; i < later.size(); i += 2)
        QCOMPARE(MDARecDel(later[i]), 0);
    QCOMPARE(MDARecCount(a, 0), 3 + 2500);
    QCOMPARE(intOf(a, fresh, "n"), 5);
    int pos = -1;
    const MDRVar five = i32(5);
    // Other surviving records also hold 5, for instance the one from i = 5, so the check is on the
    // value found and not on the address.
    MDRData* found = MDARecSeekV(a, 0, &five, &pos);
    QVERIFY(found);
    QCOMPARE(intOf(a, found, "n"), 5);

    // A new record can be discarded without ever being stored.
    MDRData* discard = MDARecNew(a);
    QCOMPARE(set(a, discard, "KeyLink", text("gone")), 0);
    QCOMPARE(MDARecDel(discard), 0);
    QCOMPARE(MDARecCount(a, 0), 2503);
    // A header that belongs to no array cannot be posted or deleted.
    MDRData header;
    MDRRecInit(&header);
    QCOMPARE(MDARecPost(&header, &out), -2);
    QCOMPARE(MDARecDel(&header), -2);
    QVERIFY(!MDARecEdit(&header));
}

void TestMdxArray::editRePlacesRecord()
{
    Arr a;
    QCOMPARE(addFields(a, {def("KeyLink", MDR_TEXT), def("n", MDR_INT32), def("s", MDR_TEXT)}), 0);
    QCOMPARE(addKey(a, "KeyLink", 0), 0);
    QCOMPARE(addKey(a, "s;n"), 0);
    for (int i = 0; i < 6; ++i)
        QVERIFY(post(a, {{"KeyLink", text("k" + QByteArray::number(i))}, {"n", i32(i)}, {"s", text("m")}}));
    // The temporary list and its text live until the end of the full expression, which covers the
    // seek. The pointer from data() must not be kept beyond it.
    MDRData* r = MDARecSeekV(a, 0, Values{text("k2")}.data(), nullptr);
    QVERIFY(r);
    MDRData* e = MDARecEdit(r);
    // Editing hands back the same record, not a working copy, so pointers held elsewhere stay
    // valid and the changes go straight into it.
    QCOMPARE(e, r);
    QCOMPARE(set(a, e, "s", text("a")), 0);
    QCOMPARE(set(a, e, "KeyLink", text("k9")), 0);
    int64_t out = -1;
    QCOMPARE(MDARecPost(e, &out), 0);
    QCOMPARE(out, int64_t(5)); // last in KeyLink order now
    // Record 2 now has s = "a" and leads the "s;n" key. The others still share "m" and stay
    // ordered by n.
    QCOMPARE(order(a, 1), (QVector<int>{2, 0, 1, 3, 4, 5}));
    QCOMPARE(MDARec(a, 0, 5), r);
    QVERIFY(!MDARecSeekV(a, 0, Values{text("k2")}.data(), nullptr));
    // A stored record changed without an edit handle is re-placed as well.
    QCOMPARE(set(a, MDARec(a, 0, 0), "s", text("z")), 0);
    QCOMPARE(order(a, 1), (QVector<int>{2, 1, 3, 4, 5, 0}));
    QCOMPARE(set(a, MDARec(a, 0, 0), "n", i32(-1)), 0);
    // The moved record is still last because s decides before n. The list ends in -1 only because
    // order() prints n itself.
    QCOMPARE(order(a, 1), (QVector<int>{2, 1, 3, 4, 5, -1}));
    // Deleting an edited record leaves every key without it.
    QCOMPARE(MDARecDel(r), 0);
    QCOMPARE(order(a, 1), (QVector<int>{1, 3, 4, 5, -1}));
    QCOMPARE(MDARecCount(a, 0), 5);
}

// A reference model of records: every key must equal a stable sort of the
// stored records by that key's fields.
void TestMdxArray::randomOperationsKeepEveryKey()
{
    // Pairs a stored record with its own copy of the values it should hold. The value beside a set
    // null flag may be stale, so the flag has to be looked at first.
    struct Ref {
        MDRData* rec;
        int id;
        bool sNull, nNull, dNull;
        std::string s;
        int n;
        double d;
    };
    Arr a;
    QCOMPARE(addFields(a, {def("s", MDR_TEXT), def("n", MDR_INT32), def("d", MDR_DOUBLE), def("id", MDR_INT32)}), 0);
    const char* keys[] = {"s", "n;s", "d", "s;d;n"};
    for (const char* k : keys)
        QCOMPARE(addKey(a, k), 0);
    // The fixed seed and the plain remainder give the same sequence on every run and with every
    // standard library, so a failure can be repeated. pick(n) yields 0 to n - 1 and needs n above
    // 0.
    std::mt19937 rng(20240601);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Short and long texts, texts that differ only after 24 bytes, and the
    // low bytes that the key images escape.
    const QByteArray longText(30, 'x');
    const QVector<QByteArray> words{"", "a", "A", "ab", "abcdefgh", "abcdefgh1", "\xE0", "b",
                                    longText, longText + "1", longText + "0", QByteArray("a\0", 2),
                                    QByteArray("a\0b", 3), "a\x01", "a\x02", "a\x03", "\x02"};
    std::vector<Ref> model; // in storing order
    int nextId = 0;

    // Changes one random field in the record and in the model alike. The ranges are small on
    // purpose of ties: n runs from -2 to 2 and d from -1.5 to 1.5 in halves, with about one value
    // in six null, so equal keys are frequent.
    auto setRandom = [&](Ref& m) {
        switch (pick(3)) {
        case 0:
            m.sNull = pick(6) == 0;
            m.s = words[pick(words.size())].toStdString();
            QCOMPARE(set(a, m.rec, "s", m.sNull ? null() : text(QByteArray::fromStdString(m.s))), 0);
            break;
        case 1:
            m.nNull = pick(6) == 0;
            m.n = pick(5) - 2;
            QCOMPARE(set(a, m.rec, "n", m.nNull ? null(MDR_INT32) : i32(m.n)), 0);
            break;
        default:
            m.dNull = pick(6) == 0;
            m.d = (pick(7) - 3) * 0.5;
            QCOMPARE(set(a, m.rec, "d", m.dNull ? null(MDR_DOUBLE) : real(m.d)), 0);
        }
    };
    auto cmpField = [](const Ref& x, const Ref& y, char f) {
        const bool xn = f == 's' ? x.sNull : f == 'n' ? x.nNull : x.dNull;
        const bool yn = f == 's' ? y.sNull : f == 'n' ? y.nNull : y.dNull;
        // Puts nulls first: if only x is null this gives 0 - 1 = -1, and two nulls give 0, so the
        // next field of the key decides.
        if (xn || yn)
            return int(yn) - int(xn);
        // std::string compares its characters as unsigned bytes and over their full length, which
        // agrees with the byte-wise order expected of the keys.
        if (f == 's')
            return x.s.compare(y.s) < 0 ? -1 : x.s.compare(y.s) > 0;
        if (f == 'n')
            return (x.n > y.n) - (x.n < y.n);
        return (x.d > y.d) - (x.d < y.d);
    };
    auto check = [&]() {
        for (int k = 0; k < 4; ++k) {
            // Works because the names of the key fields are single letters: "s;d;n" becomes "sdn",
            // one character per field.
            const QByteArray fields = QByteArray(keys[k]).replace(";", "");
            std::vector<Ref> sorted = model;
            // The model stays in storing order, and editing does not move an entry. Equal records
            // must therefore follow the order in which they were first stored, even after one has
            // left a run of equals and come back.
            std::stable_sort(sorted.begin(), sorted.end(), [&](const Ref& x, const Ref& y) {
                for (char f : fields) {
                    const int c = cmpField(x, y, f);
                    if (c)
                        return c < 0;
                }
                return false;
            });
            QCOMPARE(MDARecCount(a, k), int(sorted.size()));
            for (size_t i = 0; i < sorted.size(); ++i)
                QCOMPARE(MDARec(a, k, int(i)), sorted[i].rec);
        }
    };

    for (int step = 0; step < 3000; ++step) {
        // An empty model forces an insertion, since the other operations need a record. Otherwise
        // 0 to 4 insert, 5 and 6 edit and post, 7 and 8 change a stored record directly, and 9
        // deletes.
        const int op = model.empty() ? 0 : pick(10);
        if (op < 5) {
            // All three null flags start true because a new record has no values yet. Up to three
            // random settings follow, which may hit the same field more than once.
            Ref m{MDARecNew(a), nextId++, true, true, true, {}, 0, 0};
            QCOMPARE(set(a, m.rec, "id", i32(m.id)), 0);
            for (int i = pick(4); i > 0; --i)
                setRandom(m);
            QCOMPARE(MDARecPost(m.rec, nullptr), 0);
            model.push_back(m);
        } else if (op < 9) {
            Ref& m = model[size_t(pick(int(model.size())))];
            MDRData* e = op < 7 ? MDARecEdit(m.rec) : m.rec;
            QCOMPARE(e, m.rec);
            setRandom(m);
            if (op < 7)
                QCOMPARE(MDARecPost(e, nullptr), 0);
        } else {
            const size_t i = size_t(pick(int(model.size())));
            QCOMPARE(MDARecDel(model[i].rec), 0);
            // Erases in place and keeps the rest in order; swapping with the last entry would
            // break the storing order that ties depend on.
            model.erase(model.begin() + ptrdiff_t(i));
        }
        if (step % 100 == 99)
            check();
    }
    check();
    // Seeks find the first record of each value in key order: on "s" and on
    // the first two fields of "s;d;n".
    for (const QByteArray& w : words) {
        for (int d = -4; d <= 4; ++d) {
            // d = -4 is used as the round that seeks on "s" alone. The rounds from -3 to 4 seek on
            // "s" and d * 0.5, and the last of them asks for 2.0, which is never stored, so the
            // not-found case is covered too.
            const int key = d < -3 ? 0 : 3;
            const MDRVar v[2] = {text(w), real(d * 0.5)};
            int pos = -1;
            MDRData* r = MDARecSeekVN(a, key, v, key ? 2 : 1, &pos);
            // Finds the expected place by walking the key from the front, which is independent of
            // how the seek searches. It stays -1 if nothing matches.
            int expected = -1;
            for (int i = 0; i < MDARecCount(a, key) && expected < 0; ++i) {
                MDRData* at = MDARec(a, key, i);
                MDRVar dv;
                MDRGetVal(MDAFldByName(a, "d"), at, &dv);
                if (textOf(a, at, "s") == w && (!key || (!dv.isNull && double(dv.v.d) == d * 0.5)))
                    expected = i;
            }
            QCOMPARE(pos, expected);
            QCOMPARE(r, expected < 0 ? nullptr : MDARec(a, key, expected));
        }
    }
}

void TestMdxArray::setValChecksTypes_data()
{
    QTest::addColumn<int>("fieldType");
    QTest::addColumn<MDRVar>("value");
    QTest::addColumn<int>("result");
    // Texts are written as hex bytes in quotes: "x" is '78', and the starting value "old" is
    // '6f6c64'. A refused row expects the starting value, so a failed set must leave the field
    // untouched.
    QTest::addColumn<QString>("stored");

    static const QByteArray t("x");
    QTest::newRow("text into text") << int(MDR_TEXT) << text(t) << 0 << "'78'";
    QTest::newRow("memo into text") << int(MDR_TEXT) << text(t, MDR_MEMO) << 0 << "'78'";
    QTest::newRow("text into blob") << int(MDR_BLOB) << text(t) << 0 << "'78'";
    QTest::newRow("number into text") << int(MDR_TEXT) << i32(1) << -2 << "'6f6c64'";
    QTest::newRow("text into integer") << int(MDR_INT32) << text(t) << -2 << "7";
    QTest::newRow("boolean into integer") << int(MDR_INT32) << i32(1, MDR_BOOL) << 0 << "1";
    // Rounds to the nearest integer; cutting off the fraction would give 41.
    QTest::newRow("double into integer") << int(MDR_INT32) << real(41.6) << 0 << "42";
    // 1e12 lies beyond the 32-bit range, whose top is 2147483647, so it is refused and not wrapped
    // or clamped.
    QTest::newRow("huge double into integer") << int(MDR_INT32) << real(1e12) << -2 << "7";
    QTest::newRow("integer into double") << int(MDR_DOUBLE) << i32(3) << 0 << "3";
    // The type of a null value is not held against the field: a null text clears a boolean.
    QTest::newRow("null into any") << int(MDR_BOOL) << null(MDR_TEXT) << 0 << "null";
    // Type 0 acts as a wildcard in a seek, but here it carries no value to store and is refused.
    QTest::newRow("type 0 not null") << int(MDR_DOUBLE) << none() << -2 << "7";
    QTest::newRow("unknown value type") << int(MDR_INT32) << i32(3, 4) << -2 << "7";
    MDRVar negative = text(t);
    negative.v.t.len = -1;
    QTest::newRow("negative length") << int(MDR_TEXT) << negative << -2 << "'6f6c64'";
    MDRVar missing = text(t);
    missing.v.t.ptr = nullptr;
    QTest::newRow("bytes without pointer") << int(MDR_TEXT) << missing << -2 << "'6f6c64'";
}

void TestMdxArray::setValChecksTypes()
{
    QFETCH(int, fieldType);
    QFETCH(MDRVar, value);
    QFETCH(int, result);
    QFETCH(QString, stored);
    Arr a;
    QCOMPARE(addFields(a, {def("f", uint8_t(fieldType))}), 0);
    MDRData* r = MDARecNew(a);
    const QByteArray old("old");
    const MDRVar first = classOfText(fieldType) ? text(old) : i32(7);
    QCOMPARE(set(a, r, "f", first), 0);
    QCOMPARE(set(a, r, "f", value), result);
    MDRVar v;
    QCOMPARE(MDRGetVal(MDAFldByName(a, "f"), r, &v), 0);
    // The value read back has the type of the field, whatever type was given; a memo stored in a
    // text field comes back as a text.
    QCOMPARE(int(v.type), fieldType);
    QCOMPARE(show(v), stored);
    QCOMPARE(MDARecDel(r), 0);
}

void TestMdxArray::textsAreCopiedAndTerminated()
{
    Arr a;
    QCOMPARE(addFields(a, {def("t", MDR_TEXT), def("b", MDR_BLOB)}), 0);
    MDRData* r = MDARecNew(a);
    QByteArray source("Проверка");
    QCOMPARE(set(a, r, "t", text(source)), 0);
    QByteArray blob("a\0b\0", 4);
    QCOMPARE(set(a, r, "b", text(blob, MDR_BLOB)), 0);
    // Overwrites the callers' buffers after the values were set. If the record had kept pointers
    // to them, it would now read as '#' characters.
    source.fill('#');
    blob.fill('#');
    QCOMPARE(MDARecPost(r, nullptr), 0);
    MDRVar v;
    MDRGetVal(MDAFldByName(a, "t"), r, &v);
    QCOMPARE(QByteArray(v.v.t.ptr, v.v.t.len), QByteArray("Проверка"));
    // The terminating zero stands just after the counted bytes and is not part of the length.
    QCOMPARE(v.v.t.ptr[v.v.t.len], '\0');
    QCOMPARE(QByteArray(v.v.t.ptr), QByteArray("Проверка"));
    MDRGetVal(MDAFldByName(a, "b"), r, &v);
    QCOMPARE(QByteArray(v.v.t.ptr, v.v.t.len), QByteArray("a\0b\0", 4));
    QCOMPARE(v.v.t.ptr[4], '\0');
    // A field set from its own text, an empty text and a null text.
    QCOMPARE(set(a, r, "t", v), 0);
    MDRGetVal(MDAFldByName(a, "t"), r, &v);
    QCOMPARE(QByteArray(v.v.t.ptr, v.v.t.len), QByteArray("a\0b\0", 4));
    QCOMPARE(set(a, r, "t", text("")), 0);
    MDRGetVal(MDAFldByName(a, "t"), r, &v);
    // An empty text and a null both have length 0 and a readable pointer to a zero byte; only
    // isNull tells them apart.
    QVERIFY(!v.isNull);
    QCOMPARE(int(v.v.t.len), 0);
    QVERIFY(v.v.t.ptr && v.v.t.ptr[0] == '\0');
    QCOMPARE(set(a, r, "t", null()), 0);
    MDRGetVal(MDAFldByName(a, "t"), r, &v);
    QVERIFY(v.isNull);
    QCOMPARE(int(v.v.t.len), 0);
    QVERIFY(v.v.t.ptr && v.v.t.ptr[0] == '\0');
}

void TestMdxArray::copyModes()
{
    Arr src;
    QCOMPARE(addFields(src, {def("KeyLink", MDR_TEXT), def("n", MDR_INT32)}), 0);
    QCOMPARE(addKey(src, "KeyLink", 0), 0);
    QCOMPARE(addKey(src, "n"), 0);
    for (int i = 0; i < 4; ++i) {
        MDRData* r = MDARecNew(src);
        set(src, r, "KeyLink", text("k" + QByteArray::number(i)));
        set(src, r, "n", i32(3 - i));
        MDRSetUser(MDAFldByName(src, "n"), r, 1);
        // Records 0 and 2 carry the insert flag, 1 and 3 the update flag. The search for "k1"
        // further down relies on this.
        MDRSetFlags(r, i % 2 ? MDR_FLAG_UPDATE : MDR_FLAG_INSERT);
        QCOMPARE(MDARecPost(r, nullptr), 0);
    }

    Arr dst;
    QCOMPARE(addFields(dst, {def("old", MDR_DOUBLE)}), 0);
    QVERIFY(post(dst, {{"old", real(1)}}));
    // Mode 2 is refused. Mode 0 takes over the fields only and drops the old field and its record.
    QCOMPARE(MDACopy(dst, src, 2), -2);
    QCOMPARE(MDACopy(dst, src, 0), 0);
    QCOMPARE(int(MDAFldCount(dst)), 2);
    QCOMPARE(MDAKeyCount(dst), 0);
    QCOMPARE(MDARecTotal(dst), 0);

    // Mode 1 brings keys and records but resets the record flags and the user marks; mode 3 below
    // keeps them as well.
    QCOMPARE(MDACopy(dst, src, 1), 0);
    QCOMPARE(MDAKeyCount(dst), 2);
    QCOMPARE(order(dst, 1), (QVector<int>{0, 1, 2, 3}));
    for (int i = 0; i < MDARecTotal(dst); ++i) {
        MDRData* r = MDARecAt(dst, i);
        QCOMPARE(MDRArray(r), dst.a);
        QCOMPARE(r->flags, 0u);
        // Starts true, so the call has to write false for the check to pass.
        bool user = true;
        MDRIsUser(MDAFldByName(dst, "n"), r, &user);
        QVERIFY(!user);
    }

    Arr keep;
    QCOMPARE(MDACopy(keep, src, 3), 0);
    QCOMPARE(dump(keep), dump(src));
    // The copies are independent of the source.
    QCOMPARE(set(src, MDARec(src, 0, 0), "KeyLink", text("zz")), 0);
    QCOMPARE(MDAClearRec(src), 0);
    MDRData* r = MDARecSeekV(keep, 0, Values{text("k1")}.data(), nullptr);
    QVERIFY(r);
    QCOMPARE(r->flags, uint32_t(MDR_FLAG_UPDATE));
    QCOMPARE(textOf(keep, MDARec(keep, 0, 0), "KeyLink"), QByteArray("k0"));
    // Copying an array onto itself must not clear the source before it has been read; all four
    // records remain.
    QCOMPARE(MDACopy(keep, keep, 1), 0);
    QCOMPARE(MDARecTotal(keep), 4);
}

void TestMdxArray::clearing()
{
    Arr a;
    QCOMPARE(addFields(a, {def("s", MDR_TEXT), def("n", MDR_INT32)}), 0);
    QCOMPARE(addKey(a, "s"), 0);
    // The texts run from 1 to 50 letters, each length six times, so the clearing has both varied
    // texts and equal keys to drop.
    for (int i = 0; i < 300; ++i)
        QVERIFY(post(a, {{"s", text(QByteArray(i % 50 + 1, 'q'))}, {"n", i32(i)}}));
    MDARecNew(a); // a pending record goes with the clearing as well
    QCOMPARE(MDAClearRec(a), 0);
    QCOMPARE(int(MDAFldCount(a)), 2);
    QCOMPARE(MDAKeyCount(a), 1);
    QCOMPARE(MDARecCount(a, 0), 0);
    // Posting again after the clearing shows that the remaining key still works: "a" is stored
    // second but comes first.
    QVERIFY(post(a, {{"s", text("b")}, {"n", i32(1)}}));
    QVERIFY(post(a, {{"s", text("a")}, {"n", i32(2)}}));
    QCOMPARE(order(a, 0), (QVector<int>{2, 1}));
    QCOMPARE(MDAClearAll(a), 0);
    QCOMPARE(int(MDAFldCount(a)), 0);
    QCOMPARE(MDAKeyCount(a), 0);
    QCOMPARE(MDARecTotal(a), 0);
    QCOMPARE(addFields(a, {def("n", MDR_INT32)}), 0);
    QVERIFY(post(a, {{"n", i32(3)}}));
}

void TestMdxArray::fieldAddedToFilledArray()
{
    Arr a;
    QCOMPARE(addFields(a, {def("n", MDR_INT32)}), 0);
    QCOMPARE(addKey(a, "n"), 0);
    for (int i = 0; i < 3; ++i)
        QVERIFY(post(a, {{"n", i32(i)}}));
    // Created before field "s" exists, so the field has to be added to pending records as well as
    // to stored ones.
    MDRData* pending = MDARecNew(a);
    QCOMPARE(addFields(a, {def("s", MDR_TEXT)}), 0);
    MDRVar v;
    QCOMPARE(MDRGetVal(MDAFldByName(a, "s"), MDARec(a, 0, 1), &v), 0);
    QVERIFY(v.isNull);
    QCOMPARE(set(a, pending, "s", text("late")), 0);
    QCOMPARE(set(a, pending, "n", i32(-1)), 0);
    QCOMPARE(MDARecPost(pending, nullptr), 0);
    // Key 0 now reads -1, 0, 1, 2, so position 3 is the record with n = 2. On "s" the two nulls
    // come first in storing order, then "a", then "late", which gives 0, 1, 2, -1.
    QCOMPARE(set(a, MDARec(a, 0, 3), "s", text("a")), 0);
    QCOMPARE(addKey(a, "s"), 0);
    QCOMPARE(order(a, 1), (QVector<int>{0, 1, 2, -1}));
    QCOMPARE(order(a, 0), (QVector<int>{-1, 0, 1, 2}));
}

void TestMdxArray::recordLists()
{
    Arr a;
    QCOMPARE(addFields(a, {def("n", MDR_INT32)}), 0);
    MDRData* r[3] = {post(a, {{"n", i32(0)}}), post(a, {{"n", i32(1)}}), post(a, {{"n", i32(2)}})};
    MDList l;
    MDLInit(&l);
    QCOMPARE(l.count, 0);
    // A list may hold the same record many times; the three records are added in turn until there
    // are 40 entries.
    for (int i = 0; i < 40; ++i)
        QCOMPARE(MDLAdd(&l, r[i % 3]), 0);
    QCOMPARE(l.count, 40);
    // Takes out only the first occurrence and closes the gap, so the start r0, r1, r2, r0 becomes
    // r0, r2, r0.
    QCOMPARE(MDLRemove(&l, r[1]), 0);
    QCOMPARE(l.count, 39);
    QCOMPARE(l.recs[0], r[0]);
    QCOMPARE(l.recs[1], r[2]);
    QCOMPARE(l.recs[2], r[0]);
    MDLClear(&l);
    QCOMPARE(l.count, 0);
    QCOMPARE(MDLRemove(&l, r[1]), -2);
    // Sets the length directly, and the new entries are null until they are filled in. A negative
    // count is refused and leaves the list as it was.
    QCOMPARE(MDLCount(&l, 5), 0);
    QCOMPARE(l.count, 5);
    for (int i = 0; i < 5; ++i)
        QVERIFY(!l.recs[i]);
    l.recs[4] = r[2];
    QCOMPARE(MDLCount(&l, -1), -2);
    QCOMPARE(MDLRemove(&l, r[2]), 0);
    QCOMPARE(l.count, 4);
    MDLClear(&l);
}

// Runs the slots without creating an application object, which these tests do not need. The moc
// include after it is required because a class with Q_OBJECT is defined in this source and not in
// a header.
QTEST_APPLESS_MAIN(TestMdxArray)
#include "tst_mdx_array.moc"
