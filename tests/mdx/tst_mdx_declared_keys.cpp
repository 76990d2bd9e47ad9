// What unpacking costs when a small buffer declares many keys: the full
// unpack builds only what the bytes pay for and refuses the rest; the unpack
// without keys reads and checks them but builds none.
#include <QtTest>

#include <memory>

#include "mdx_declared_keys.h"
#include "mdx_fixture.h"

using namespace fx;

namespace {

// `fields` integer fields "n0".., `records` records with n0 = i and the
// other fields null; no key.
QByteArray packedRecords(int fields, int records)
{
    Arr a;
    std::vector<MDRFieldDef> defs;
    std::vector<QByteArray> names;
    for (int i = 0; i < fields; ++i) {
        names.push_back("n" + QByteArray::number(i));
        defs.push_back(def(names.back().constData(), MDR_INT32));
    }
    MDAFldAdd(a, int(defs.size()), defs.data());
    for (int i = 0; i < records; ++i) {
        MDRData* r = MDARecNew(a);
        set(a, r, "n0", i32(i));
        MDRSetFlags(r, MDR_FLAG_INSERT);
        MDARecPost(r, nullptr);
    }
    return pack(a);
}

// Every record's n0 in stored order is its ordinal.
bool ordinalsInOrder(MDArray* a)
{
    const MDRField* f = MDAFldByName(a, "n0");
    for (int i = 0; i < MDARecTotal(a); ++i) {
        MDRVar v;
        if (MDRGetVal(f, MDARecAt(a, i), &v) != 0 || v.isNull || v.v.i != i || MDARecAt(a, i)->flags != MDR_FLAG_INSERT)
            return false;
    }
    return true;
}

// The array a full unpack gives, without its keys: what the unpack without
// keys must give.
QString withoutKeys(const QByteArray& packed)
{
    Arr a;
    if (MDXArrayUnPackN(a, packed.constData(), packed.size(), 3) != 0)
        return "refused";
    while (MDAKeyCount(a) > 0)
        MDAKeyDel(a, 0);
    return dump(a);
}

void richArray(MDArray* a)
{
    addFields(a, {def("KeyLink", MDR_TEXT, 40), def("pos", MDR_INT32), def("val", MDR_DOUBLE), def("memo", MDR_MEMO)});
    addKey(a, "KeyLink", 0);
    addKey(a, "pos;val");
    for (int i = 0; i < 9; ++i) {
        MDRData* r = MDARecNew(a);
        set(a, r, "KeyLink", text("{" + QByteArray::number(9 - i) + "}"));
        set(a, r, "pos", i % 3 ? i32(i % 4) : null(MDR_INT32));
        set(a, r, "val", real(i * 0.5));
        set(a, r, "memo", text("Запись " + QByteArray::number(i), MDR_MEMO));
        MDRSetUser(MDAFldByName(a, i % 2 ? "pos" : "memo"), r, 1);
        MDRSetFlags(r, uint32_t(1 << (i % 3)));
        MDARecPost(r, nullptr);
    }
}

} // namespace

class TestMdxDeclaredKeys : public QObject {
    Q_OBJECT

private slots:
    void keysAgainstRecordBytes_data();
    void keysAgainstRecordBytes();
    void withoutKeysSameRecords();
    void withoutKeysChecksEveryByte();
    void attachmentWithoutKeys();
};

void TestMdxDeclaredKeys::keysAgainstRecordBytes_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("built"); // the full unpack builds them; else it refuses

    // Under 400 KB of keys over 2000 records: 120 million key entries,
    // nearly 4 GB, if they were built.
    QTest::newRow("60000 keys over 2000 records") << 8 << 60000 << 2000 << false;
    QTest::newRow("every key there can be over 20000 records") << 8 << 65535 << 20000 << false;
    QTest::newRow("1000 keys over 10 records") << 8 << 1000 << 10 << true;
    QTest::newRow("3 keys over 30000 small records") << 1 << 3 << 30000 << true;
    // Records of 9 bytes each: one entry per byte of them and 65536 more.
    QTest::newRow("just within the bound") << 1 << 25 << 4096 << true;
    QTest::newRow("just past the bound") << 1 << 26 << 4096 << false;
}

void TestMdxDeclaredKeys::keysAgainstRecordBytes()
{
    QFETCH(int, fields);
    QFETCH(int, keys);
    QFETCH(int, records);
    QFETCH(bool, built);
    QVector<QVector<uint8_t>> on;
    for (int i = 0; i < fields; ++i)
        on.append(QVector<uint8_t>{uint8_t(i)});
    const QByteArray packed = withDeclaredKeys(packedRecords(fields, records), keys, on);

    Arr full;
    fillOld(full);
    const QString before = dump(full);
    const int rc = MDXArrayUnPackN(full, packed.constData(), packed.size(), 1);
    if (built) {
        QCOMPARE(rc, 0);
        QCOMPARE(MDAKeyCount(full), keys);
        QCOMPARE(MDARecCount(full, keys - 1), records);
        QVERIFY(ordinalsInOrder(full));
    } else {
        QCOMPARE(rc, -4);
        QCOMPARE(dump(full), before);
    }

    // Without keys it is read whatever it declares, and no key is built.
    Arr bare;
    fillOld(bare);
    QCOMPARE(MDXArrayUnPackNoKeys(bare, packed.constData(), packed.size()), 0);
    QCOMPARE(MDAKeyCount(bare), 0);
    QCOMPARE(int(MDAFldCount(bare)), fields);
    QCOMPARE(MDARecTotal(bare), records);
    QVERIFY(ordinalsInOrder(bare));
}

void TestMdxDeclaredKeys::withoutKeysSameRecords()
{
    Arr src;
    richArray(src);
    const QByteArray packed = pack(src);
    Arr bare;
    QCOMPARE(MDXArrayUnPackNoKeys(bare, packed.constData(), packed.size()), 0);
    QCOMPARE(MDAKeyCount(bare), 0);
    QCOMPARE(dump(bare), withoutKeys(packed));
    // Its records can still be changed and keyed afterwards.
    QCOMPARE(addKey(bare, "pos"), 0);
    QCOMPARE(MDARecCount(bare, 0), 9);
}

void TestMdxDeclaredKeys::withoutKeysChecksEveryByte()
{
    Arr src;
    richArray(src);
    const QByteArray packed = pack(src);
    Arr dst;
    fillOld(dst);
    const QString before = dump(dst);
    for (int len = 0; len < packed.size(); ++len) {
        std::unique_ptr<char[]> cut(new char[size_t(len) + 1]);
        std::memcpy(cut.get(), packed.constData(), size_t(len));
        QCOMPARE(MDXArrayUnPackNoKeys(dst, cut.get(), len), -4);
        if (len >= 16) { // a header that claims exactly what is there
            QByteArray claimed = packed.left(len);
            const uint32_t total = uint32_t(len);
            std::memcpy(claimed.data() + 8, &total, sizeof total);
            QCOMPARE(MDXArrayUnPackNoKeys(dst, claimed.constData(), len), -4);
        }
    }
    // Keys it does not build are still checked: on a missing field, of no field.
    const QByteArray plain = packedRecords(2, 3);
    const QByteArray missing = withDeclaredKeys(plain, 5, {{1}, {2}});
    QCOMPARE(MDXArrayUnPackNoKeys(dst, missing.constData(), missing.size()), -4);
    const QByteArray noField = withDeclaredKeys(plain, 1, {{}});
    QCOMPARE(MDXArrayUnPackNoKeys(dst, noField.constData(), noField.size()), -4);
    QCOMPARE(MDXArrayUnPackNoKeys(nullptr, plain.constData(), plain.size()), -2);
    QCOMPARE(MDXArrayUnPackNoKeys(dst, nullptr, 0), -2);
    QCOMPARE(MDXArrayUnPackNoKeys(dst, plain.constData(), -1), -2);
    QCOMPARE(dump(dst), before);
}

// A request's attachment, sent (packed) or not yet: the same records, no key.
void TestMdxDeclaredKeys::attachmentWithoutKeys()
{
    Arr src;
    richArray(src);
    const QString expected = withoutKeys(pack(src));
    for (bool packed : {false, true}) {
        MDXCliParam* p = MDXParamNew(2);
        QCOMPARE(MDXCliSetArr(p, "_A", src, 1), 0);
        if (packed)
            QCOMPARE(MDXCliPackArrs(p), 0);
        Arr dst;
        QCOMPARE(MDXCliGetArrNoKeys(p, "_A", dst), 0);
        QCOMPARE(MDAKeyCount(dst), 0);
        QCOMPARE(dump(dst), expected);
        QCOMPARE(MDXCliGetArrNoKeys(p, "_B", dst), -2);
        MDXParamFree(p);
    }
    QCOMPARE(MDAKeyCount(src), 2); // the sender's array keeps its keys
}

QTEST_APPLESS_MAIN(TestMdxDeclaredKeys)
#include "tst_mdx_declared_keys.moc"
