#include <QtTest>

#include <cstring>
#include <string>

#include "CMDArray.h"

namespace {

MDRVar text(const char* s) { return MDRTextVar(s, static_cast<int32_t>(std::strlen(s))); }

MDRVar int32(int32_t i)
{
    MDRVar v{};
    v.type = MDR_INT32;
    v.v.i = i;
    return v;
}

MDRFieldDef def(const char* name, uint8_t type, uint8_t size)
{
    MDRFieldDef d{};
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.type = type;
    d.size = size;
    return d;
}

MDKeyDesc key(const char* fields, int option) { return CMDArray::MakeKeyDesc(fields, option); }

// An array as a query delivers it: fields KeyLink, nameLat, pos; keys
// "nameLat" and "pos"; `count` records k0.., t0.., 0...
MDArray* delivered(int count)
{
    MDArray* arr = nullptr;
    MDACreate(&arr, 0);
    const MDRFieldDef defs[] = {def("KeyLink", MDR_TEXT, 38), def("nameLat", MDR_TEXT, 64), def("pos", MDR_INT32, 4)};
    MDAFldAdd(arr, 3, defs);
    const MDKeyDesc keys[] = {key("nameLat", 8), key("pos", 8)};
    MDAKeyAdd(arr, 1, &keys[0]);
    MDAKeyAdd(arr, 1, &keys[1]);
    for (int i = 0; i < count; ++i) {
        MDRData* rec = MDARecNew(arr);
        const std::string k = "k" + std::to_string(i), n = "t" + std::to_string(count - i);
        MDRVar v = text(k.c_str());
        MDRSetVal(MDAFldByNum(arr, 0), rec, &v);
        v = text(n.c_str());
        MDRSetVal(MDAFldByNum(arr, 1), rec, &v);
        v = int32(i);
        MDRSetVal(MDAFldByNum(arr, 2), rec, &v);
        MDARecPost(rec, nullptr);
    }
    return arr;
}

QString textOf(CMDArray& a, MDRData* rec, const char* field)
{
    MDRVar v{};
    a.GetVal(rec, field, v);
    return v.type == MDR_TEXT ? QString::fromLatin1(v.v.t.ptr, v.v.t.len) : QString();
}

} // namespace

class TestCMDArray : public QObject {
    Q_OBJECT
private slots:
    void construction();
    void assignment_data();
    void assignment();
    void assignmentTakesOver();
    void recPost();
    void missingFields();
    void setValMarksUser();
    void keyConvention();
    void keyConventionAfterFailedReload();
    void keyConventionOnAFailedFirstLoad();
    void keyDescriptor_data();
    void keyDescriptor();
};

void TestCMDArray::construction()
{
    CMDArray a;
    QVERIFY(a.array);
    QCOMPARE(a.result, 0);
    QCOMPARE(MDARecCount(a.array, 0), 0);
    static_assert(std::is_standard_layout<CMDArray>::value, "the grid reads the handle in place");
    static_assert(offsetof(CMDArray, array) == 0, "the handle comes first");
}

void TestCMDArray::assignment_data()
{
    QTest::addColumn<bool>("same");
    QTest::newRow("null") << false;
    QTest::newRow("the array held") << true;
}

// A refused assignment (a failed reload) keeps the cache as it was.
void TestCMDArray::assignment()
{
    QFETCH(bool, same);
    CMDArray a;
    a = delivered(3);
    QCOMPARE(a.result, 0);
    MDArray* held = a.array;
    a = same ? held : nullptr;
    QCOMPARE(a.result, -3);
    QCOMPARE(a.array, held);
    QCOMPARE(MDARecCount(a.array, 0), 3);
}

// The sanitizer build shows the old array freed once and the new one kept.
void TestCMDArray::assignmentTakesOver()
{
    CMDArray a;
    a.result = 7;
    MDArray* first = delivered(2);
    a = first;
    QCOMPARE(a.array, first);
    QCOMPARE(a.result, 0);
    MDArray* second = delivered(5);
    a = second;
    QCOMPARE(a.array, second);
    QCOMPARE(MDARecCount(a.array, 0), 5);
}

void TestCMDArray::recPost()
{
    CMDArray a, b;
    a = delivered(2);
    b = delivered(2);
    a.result = 11;
    MDRData* foreign = MDARecEdit(MDARec(b.array, 0, 0));
    QCOMPARE(a.RecPost(foreign), int64_t(0));
    QCOMPARE(a.result, 11);
    QCOMPARE(a.RecPost(nullptr), int64_t(0));
    QCOMPARE(a.result, 11);
    QCOMPARE(b.RecPost(foreign), int64_t(0)); // close the edit in its own array
    QCOMPARE(b.result, 0);

    MDRData* rec = MDARecNew(a.array);
    a.SetValF(rec, "KeyLink", text("k9"));
    a.SetValF(rec, "nameLat", text("a0")); // sorts first by nameLat, last by KeyLink
    a.RecPost(rec);
    QCOMPARE(a.result, 0);
    QCOMPARE(MDARecCount(a.array, 0), 3);
    QCOMPARE(textOf(a, MDARec(a.array, 0, 0), "KeyLink"), QStringLiteral("k9"));
}

void TestCMDArray::missingFields()
{
    CMDArray a;
    a = delivered(1);
    MDRData* rec = MDARec(a.array, 0, 0);
    MDRVar v = int32(42);
    v.isNull = 1;
    a.GetVal(rec, "nameLoc", v);
    QCOMPARE(int(v.type), int(MDR_NONE));
    QCOMPARE(int(v.isNull), 1); // only the type is set
    QCOMPARE(v.v.i, 42);

    MDRData* edit = MDARecEdit(rec);
    a.SetValF(edit, "nameLoc", text("x"));
    a.SetValF(edit, 3, text("x"));
    a.SetValF(edit, 255, text("x"));
    a.RecPost(edit);
    QCOMPARE(MDAFldCount(a.array), uint8_t(3));
    QCOMPARE(textOf(a, MDARec(a.array, 0, 0), "nameLat"), QStringLiteral("t1"));
}

void TestCMDArray::setValMarksUser()
{
    CMDArray a;
    a = delivered(1);
    MDRData* rec = MDARecEdit(MDARec(a.array, 0, 0));
    a.SetValF(rec, "nameLat", text("renamed"));
    a.SetValF(rec, 256 + 2, int32(77)); // the number is one byte: field 2
    a.RecPost(rec);
    rec = MDARec(a.array, 0, 0);
    bool user = false;
    MDRIsUser(MDAFldByName(a.array, "nameLat"), rec, &user);
    QVERIFY(user);
    MDRIsUser(MDAFldByName(a.array, "pos"), rec, &user);
    QVERIFY(user);
    MDRIsUser(MDAFldByName(a.array, "KeyLink"), rec, &user);
    QVERIFY(!user);
    MDRVar v{};
    a.GetVal(rec, "pos", v);
    QCOMPARE(v.v.i, 77);
    QCOMPARE(textOf(a, rec, "nameLat"), QStringLiteral("renamed"));
}

void TestCMDArray::keyConvention()
{
    CMDArray a;
    a = delivered(4);
    QCOMPARE(MDAKeyCount(a.array), 2);
    a.KeyLinkOnly();
    QCOMPARE(MDAKeyCount(a.array), 1);
    QCOMPARE(QByteArray(MDAKeyFields(a.array, 0)), QByteArray("KeyLink"));
    QCOMPARE(MDAKeyOption(a.array, 0), 0);
    QCOMPARE(a.KeyAdd("nameLat", 8), 0);
    QCOMPARE(a.KeyAdd("pos;nameLat", 8), 0);
    QCOMPARE(MDAKeyCount(a.array), 3);
    QCOMPARE(QByteArray(MDAKeyFields(a.array, 2)), QByteArray("pos;nameLat"));
    QCOMPARE(MDAKeyOption(a.array, 1), 8);
    // Walk by key 0 and seek by key 1.
    QCOMPARE(textOf(a, MDARec(a.array, 0, 0), "KeyLink"), QStringLiteral("k0"));
    QCOMPARE(textOf(a, MDARec(a.array, 1, 0), "nameLat"), QStringLiteral("t1"));
    const MDRVar seek = text("t2");
    int pos = -1;
    MDRData* found = MDARecSeekV(a.array, 1, &seek, &pos);
    QVERIFY(found);
    QCOMPARE(pos, 1);
    QCOMPARE(textOf(a, found, "KeyLink"), QStringLiteral("k2"));
}

// A reload refused with -3 keeps the old array, which takes the convention
// again: the second "KeyLink" replaces the first.
void TestCMDArray::keyConventionAfterFailedReload()
{
    CMDArray a;
    a = delivered(3);
    a.KeyLinkOnly();
    a.KeyAdd("nameLat", 8);
    a = nullptr;
    QCOMPARE(a.result, -3);
    a.KeyLinkOnly();
    QCOMPARE(MDAKeyCount(a.array), 1);
    QCOMPARE(QByteArray(MDAKeyFields(a.array, 0)), QByteArray("KeyLink"));
    QCOMPARE(MDARecCount(a.array, 0), 3);
}

// A cache whose first query failed holds an array without fields; it still
// gets key 0, and a seek on it finds nothing as on an empty table.
void TestCMDArray::keyConventionOnAFailedFirstLoad()
{
    CMDArray a;
    a = nullptr;
    QCOMPARE(a.result, -3);
    a.KeyLinkOnly();
    QCOMPARE(a.result, 0);
    QCOMPARE(MDAKeyCount(a.array), 1);
    QCOMPARE(QByteArray(MDAKeyFields(a.array, 0)), QByteArray("KeyLink"));
    QCOMPARE(MDARecCount(a.array, 0), 0);
    const MDRVar seek = text("k0");
    int pos = 5;
    QVERIFY(!MDARecSeekV(a.array, 0, &seek, &pos));
    // Keys on fields the array lacks are refused and leave key 0 alone.
    QVERIFY(a.KeyAdd("TablesKey", 8) != 0);
    QCOMPARE(MDAKeyCount(a.array), 1);
}

void TestCMDArray::keyDescriptor_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("short") << 7;
    QTest::newRow("383") << 383;
    QTest::newRow("384") << 384;
    QTest::newRow("385") << 385;
    QTest::newRow("1000") << 1000;
}

// A list of 384 bytes or more is cut at 384; the flag byte stays zero and
// the array is not led to read past the list.
void TestCMDArray::keyDescriptor()
{
    QFETCH(int, length);
    const std::string fields(static_cast<size_t>(length), 'f');
    const MDKeyDesc d = CMDArray::MakeKeyDesc(fields.c_str(), 8);
    const size_t kept = std::min<size_t>(fields.size(), sizeof d.fields);
    QCOMPARE(std::memcmp(d.fields, fields.data(), kept), 0);
    for (size_t i = kept; i < sizeof d.fields; ++i)
        QCOMPARE(int(d.fields[i]), 0);
    QCOMPARE(int(d.flag), 0);
    QCOMPARE(d.option, 8);

    CMDArray a;
    a = delivered(1);
    QVERIFY(a.KeyAdd(fields.c_str(), 8) != 0); // no such field
    QCOMPARE(MDAKeyCount(a.array), 2);
}

QTEST_APPLESS_MAIN(TestCMDArray)
#include "tst_CMDArray.moc"
