// The packed forms of arrays and records, and how they stand up to broken input.
#include <QtTest>

#include <memory>
#include <random>

#include "mdx_fixture.h"

using namespace fx;

namespace {

// Every kind of value: all types, nulls, user marks, flags, zero bytes, high bytes.
void fillRich(MDArray* a)
{
    addFields(a, {def("KeyLink", MDR_TEXT, 40), def("flag", MDR_BOOL), def("pos", MDR_INT32),
                  def("val", MDR_DOUBLE, 8), def("memo", MDR_MEMO), def("blob", MDR_BLOB), def("none", MDR_NONE)});
    addKey(a, "KeyLink", 0);
    addKey(a, "pos;val");
    for (int i = 0; i < 12; ++i) {
        MDRData* r = MDARecNew(a);
        const QByteArray key = "{" + QByteArray::number(i * 7919 % 1000) + "}";
        set(a, r, "KeyLink", text(key));
        set(a, r, "flag", i % 3 ? i32(i % 2, MDR_BOOL) : null(MDR_BOOL));
        set(a, r, "pos", i % 4 ? i32(i / 3 - 1) : null(MDR_INT32));
        set(a, r, "val", real(i * -0.25));
        if (i % 2)
            set(a, r, "memo", text("Запись \xE9 " + QByteArray::number(i), MDR_MEMO));
        set(a, r, "blob", text(QByteArray("\0\x01\xFF", 3).repeated(i), MDR_BLOB));
        MDRSetUser(MDAFldByName(a, i % 2 ? "pos" : "none"), r, 1);
        MDRSetFlags(r, uint32_t(1 << (i % 3)));
        MDARecPost(r, nullptr);
    }
}

// The buffer in a block of exactly its size, so that a read past it is caught.
std::unique_ptr<char[]> exact(const QByteArray& bytes, int len)
{
    std::unique_ptr<char[]> p(new char[size_t(len)]);
    std::memcpy(p.get(), bytes.constData(), size_t(len));
    return p;
}

template <class T>
void poke(QByteArray& b, int at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

QByteArray packRecord(MDArray* a, const MDRData* r)
{
    const int32_t n = MDXRecPack(a, r, nullptr, 0);
    QByteArray buf(n, '\0');
    MDXRecPack(a, r, buf.data(), n);
    return buf;
}

// Reads every field of a packed record through its type.
QString readAll(const MDRData* h)
{
    MDRType t;
    MDRTypInit(&t);
    MDRTypGen(&t, "NCI", h);
    QStringList out;
    for (int i = 0; i < MDTFldCount(&t); ++i) {
        MDRVar v;
        bool user = false;
        MDRGetVal(MDRFldByNum(&t, i), h, &v);
        MDRIsUser(MDRFldByNum(&t, i), h, &user);
        out << QString(MDRFldName(MDRFldByNum(&t, i))) + "=" + show(v) + (user ? "*" : "");
    }
    MDRTypFree(&t);
    return out.join(",");
}

} // namespace

class TestMdxPack : public QObject {
    Q_OBJECT

private slots:
    void arrayRoundTrip();
    void recordRoundTrip();
    void boundByParameterText();
    void unpackInPlace();
    void truncatedAtEveryLength();
    void garbledHeaders_data();
    void garbledHeaders();
    void keyOverAFieldWithoutAName();
    void randomMutations();
};

void TestMdxPack::arrayRoundTrip()
{
    Arr src;
    fillRich(src);
    const QByteArray bytes = pack(src);
    QVERIFY(bytes.size() > 16);
    // A buffer that is too small is not written past; the size still comes back.
    QByteArray small(bytes.size() + 8, 'x');
    QCOMPARE(MDXArrayPack(src, small.data(), bytes.size() - 1), int32_t(bytes.size()));
    QCOMPARE(small.right(9), QByteArray(9, 'x'));
    QCOMPARE(MDXArrayPack(src, small.data(), small.size()), int32_t(bytes.size()));
    QCOMPARE(small.left(bytes.size()), bytes);

    Arr dst;
    fillOld(dst);
    QCOMPARE(MDXArrayUnPackN(dst, bytes.constData(), bytes.size(), 1), 0);
    QCOMPARE(dump(dst), dump(src));
    QCOMPARE(MDRArray(MDARec(dst, 1, 0)), dst.a);
    const MDRVar probe[2] = {i32(2), real(-2.75)};
    MDRData* r = MDARecSeekV(dst, 1, probe, nullptr);
    QVERIFY(r);
    QCOMPARE(showRec(dst, r), showRec(src, MDARecSeekV(src, 1, probe, nullptr)));
    // Unpacked records take edits and new records like any other.
    QCOMPARE(MDAUnpackForWrite(dst), 0);
    QCOMPARE(set(dst, MDARecEdit(r), "pos", i32(-5)), 0);
    QCOMPARE(MDARecPost(r, nullptr), 0);
    const MDRVar moved[2] = {i32(-5), real(-2.75)};
    int pos = -1;
    QCOMPARE(MDARecSeekV(dst, 1, moved, &pos), r);
    QCOMPARE(pos, 3); // after the three records whose pos is null
    MDRData* fresh = MDARecNew(dst);
    QCOMPARE(set(dst, fresh, "KeyLink", text("{}")), 0);
    QCOMPARE(MDARecPost(fresh, nullptr), 0);
    QCOMPARE(MDARecCount(dst, 0), 13);

    // Mode 0 takes the fields only; an empty array goes and comes back empty.
    Arr fieldsOnly, empty, back;
    QCOMPARE(MDXArrayUnPackN(fieldsOnly, bytes.constData(), bytes.size(), 0), 0);
    QCOMPARE(int(MDAFldCount(fieldsOnly)), 7);
    QCOMPARE(MDARecTotal(fieldsOnly), 0);
    QCOMPARE(MDAKeyCount(fieldsOnly), 0);
    const QByteArray none = pack(empty);
    fillOld(back);
    QCOMPARE(MDXArrayUnPackN(back, none.constData(), none.size(), 1), 0);
    QCOMPARE(dump(back), QString());
    QCOMPARE(MDXArrayUnPackN(back, bytes.constData(), bytes.size(), 2), -2);
}

void TestMdxPack::recordRoundTrip()
{
    Arr a, other;
    fillRich(a);
    fillOld(other);
    MDRData* r = MDARec(a, 0, 3);
    QCOMPARE(MDXRecPack(other, r, nullptr, 0), -5);
    const QByteArray bytes = packRecord(a, r);

    MDRData h;
    MDRRecInit(&h);
    QCOMPARE(MDRRecSetN(&h, bytes.constData(), bytes.size()), 0);
    QCOMPARE(h.flags, r->flags);
    QVERIFY(!MDRArray(&h));
    QStringList expected;
    for (int i = 0; i < MDAFldCount(a); ++i) {
        MDRVar v;
        bool user = false;
        MDRGetVal(MDAFldByNum(a, i), r, &v);
        MDRIsUser(MDAFldByNum(a, i), r, &user);
        expected << QString(MDRFldName(MDAFldByNum(a, i))) + "=" + show(v) + (user ? "*" : "");
    }
    QCOMPARE(readAll(&h), expected.join(","));

    MDRType t;
    MDRTypInit(&t);
    QCOMPARE(MDRTypGen(&t, "NCI", &h), 0);
    QCOMPARE(MDTFldCount(&t), 7);
    QCOMPARE(MDRFldNum(MDRFldByName(&t, "memo")), 4);
    QCOMPARE(int(MDRFldType(MDRFldByName(&t, "val"))), int(MDR_DOUBLE));
    QCOMPARE(int(MDRFldSize(MDRFldByName(&t, "KeyLink"))), 40);
    QVERIFY(!MDRFldByName(&t, "keylink"));
    QVERIFY(!MDRFldByNum(&t, 7));
    // Texts point into the packed bytes and end with a zero byte.
    MDRVar v;
    QCOMPARE(MDRGetVal(MDRFldByName(&t, "memo"), &h, &v), 0);
    QVERIFY(v.v.t.ptr > bytes.constData() && v.v.t.ptr < bytes.constData() + bytes.size());
    MDRVar source;
    MDRGetVal(MDAFldByName(a, "memo"), r, &source);
    QVERIFY(QByteArray(v.v.t.ptr).startsWith("Запись \xE9 "));
    QCOMPARE(QByteArray(v.v.t.ptr), QByteArray(source.v.t.ptr, source.v.t.len));
    // The header is read-only, and a field past its count reads nothing.
    QCOMPARE(MDRSetVal(MDRFldByName(&t, "pos"), &h, &v), -2);
    QCOMPARE(MDRSetUser(MDRFldByName(&t, "pos"), &h, 1), -2);
    MDRTypFree(&t);
    QVERIFY(!t.priv);
    QCOMPARE(MDRGetVal(MDAFldByNum(a, 0), &h, &v), 0);
    Arr wide;
    addFields(wide, {def("a", 1), def("b", 1), def("c", 1), def("d", 1), def("e", 1), def("f", 1), def("g", 1), def("h", 1)});
    QCOMPARE(MDRGetVal(MDAFldByNum(wide, 7), &h, &v), -2);
    QCOMPARE(int(v.type), 0);

    // A type can be made from an array record too, and an empty header gives none.
    QCOMPARE(MDRTypGen(&t, "REC", r), 0);
    QCOMPARE(MDTFldCount(&t), 7);
    MDRRecInit(&h);
    QCOMPARE(MDRTypGen(&t, "NCI", &h), -2);
    QCOMPARE(MDTFldCount(&t), 0);
    QVERIFY(!MDRFldByNum(&t, 0));
    MDRTypFree(&t);
}

void TestMdxPack::boundByParameterText()
{
    Arr src, dst;
    fillRich(src);
    fillOld(dst);
    const QString before = dump(dst);
    const QByteArray bytes = pack(src);
    MDXCliParam* reply = MDXParamNew(0);
    QCOMPARE(MDRSetAsText(reply, 2, bytes.constData(), bytes.size()), 0);
    Arr whole;
    QCOMPARE(MDXArrayUnPack(whole, MDRGetTextPtr(reply, 2), 1), 0);
    QCOMPARE(dump(whole), dump(src));

    // A parameter text shorter than the header claims: refused, nothing read past it.
    for (int cut : {1, 17, bytes.size() / 2}) {
        QCOMPARE(MDRSetAsText(reply, 2, bytes.constData(), bytes.size() - cut), 0);
        QCOMPARE(MDXArrayUnPack(dst, MDRGetTextPtr(reply, 2), 1), -4);
        QCOMPARE(dump(dst), before);
    }
    // A packed form inside a longer text is bounded by the rest of that text.
    QCOMPARE(MDRSetAsText(reply, 3, ("xyz" + bytes).constData(), bytes.size() + 3), 0);
    QCOMPARE(MDXArrayUnPack(dst, MDRGetTextPtr(reply, 3) + 3, 1), 0);
    QCOMPARE(dump(dst), dump(src));

    // The same for a record.
    const QByteArray rec = packRecord(src, MDARec(src, 0, 5));
    QCOMPARE(MDRSetAsText(reply, 7, rec.constData(), rec.size()), 0);
    MDRData h;
    QCOMPARE(MDRRecSet(&h, MDRGetTextPtr(reply, 7)), 0);
    QCOMPARE(readAll(&h).count('='), 7);
    QCOMPARE(MDRSetAsText(reply, 7, rec.constData(), rec.size() - 1), 0);
    QCOMPARE(MDRRecSet(&h, MDRGetTextPtr(reply, 7)), -4);
    QVERIFY(!h.priv1 && !h.array);
    QCOMPARE(readAll(&h), QString());
    QCOMPARE(MDRSetAsText(reply, 7, "", 0), 0);
    QCOMPARE(MDRRecSet(&h, MDRGetTextPtr(reply, 7)), -4);
    QCOMPARE(MDXArrayUnPack(dst, MDRGetTextPtr(reply, 7), 1), -4);
    MDXParamFree(reply);
}

// Records read where the parameter holds them: the same records as a copy,
// living on after the parameter, edited, deleted and cleared like any other.
void TestMdxPack::unpackInPlace()
{
    Arr src;
    fillRich(src);
    const QByteArray bytes = pack(src);
    MDXCliParam* reply = MDXParamNew(0);
    QCOMPARE(MDRSetAsText(reply, 2, bytes.constData(), bytes.size()), 0);
    Arr dst;
    fillOld(dst);
    QCOMPARE(MDXArrayUnPackFrom(dst, reply, 2, 1), 0);
    QVERIFY(!MDRGetTextPtr(reply, 2)); // the buffer went with the records
    MDXParamFree(reply);
    QCOMPARE(dump(dst), dump(src));

    MDRData* r = MDARec(dst, 0, 4);
    QCOMPARE(set(dst, MDARecEdit(r), "memo", text("новый текст", MDR_MEMO)), 0);
    QCOMPARE(set(dst, r, "KeyLink", text("{zz}")), 0);
    QCOMPARE(MDARecPost(r, nullptr), 0);
    QCOMPARE(showRec(dst, MDARec(dst, 0, 11)), showRec(dst, r));
    QCOMPARE(MDARecDel(MDARec(dst, 0, 0)), 0);
    Arr copy;
    QCOMPARE(MDACopy(copy, dst, 3), 0);
    QCOMPARE(dump(copy), dump(dst));
    QCOMPARE(MDAClearRec(dst), 0);
    QCOMPARE(MDARecTotal(dst), 0);
    QCOMPARE(MDARecTotal(copy), 11);

    // A garbled buffer changes neither the array nor the parameter; a field
    // without a text is refused; mode 0 keeps the fields and drops the rest.
    reply = MDXParamNew(0);
    QByteArray garbled = bytes;
    garbled[garbled.size() / 2] = char(0x7F);
    garbled.chop(1);
    QCOMPARE(MDRSetAsText(reply, 2, garbled.constData(), garbled.size()), 0);
    Arr old;
    fillOld(old);
    const QString before = dump(old);
    QCOMPARE(MDXArrayUnPackFrom(old, reply, 2, 1), -4);
    QCOMPARE(dump(old), before);
    QCOMPARE(QByteArray(MDRGetTextPtr(reply, 2), garbled.size()), garbled);
    QCOMPARE(MDXArrayUnPackFrom(old, reply, 5, 1), -2);
    QCOMPARE(MDRSetAsInt32(reply, 3, 7), 0);
    QCOMPARE(MDXArrayUnPackFrom(old, reply, 3, 1), -2);
    QCOMPARE(MDRSetAsText(reply, 2, bytes.constData(), bytes.size()), 0);
    QCOMPARE(MDXArrayUnPackFrom(old, reply, 2, 0), 0);
    QCOMPARE(int(MDAFldCount(old)), 7);
    QCOMPARE(MDARecTotal(old), 0);
    MDXParamFree(reply);
}

void TestMdxPack::truncatedAtEveryLength()
{
    Arr src, dst;
    fillRich(src);
    fillOld(dst);
    const QString before = dump(dst);
    const QByteArray bytes = pack(src);
    const QByteArray rec = packRecord(src, MDARec(src, 0, 7));
    for (int len = 0; len < bytes.size(); ++len) {
        auto cut = exact(bytes, len);
        QCOMPARE(MDXArrayUnPackN(dst, cut.get(), len, 1), -4);
        // The same cut with a header that claims exactly what is there.
        if (len >= 16) {
            QByteArray claimed = bytes.left(len);
            poke(claimed, 8, uint32_t(len));
            auto c = exact(claimed, len);
            QCOMPARE(MDXArrayUnPackN(dst, c.get(), len, 1), -4);
            QCOMPARE(MDXArrayUnPack(dst, c.get(), 1), -4);
        }
    }
    QCOMPARE(dump(dst), before);
    for (int len = 0; len < rec.size(); ++len) {
        auto cut = exact(rec, len);
        MDRData h;
        QCOMPARE(MDRRecSetN(&h, cut.get(), len), -4);
        QVERIFY(!h.priv1);
        if (len >= 16) {
            QByteArray claimed = rec.left(len);
            poke(claimed, 8, uint32_t(len));
            auto c = exact(claimed, len);
            QCOMPARE(MDRRecSetN(&h, c.get(), len), -4);
            QCOMPARE(MDRRecSet(&h, c.get()), -4);
        }
    }
}

void TestMdxPack::garbledHeaders_data()
{
    // The packed form of one integer field "n", key "n", one record of 7:
    // head 0-15, counts 16-23, field 24-27, key 28-33, record 34-42.
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("bytes");

    auto u16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    QTest::newRow("magic") << 0 << QByteArray("XMDX");
    QTest::newRow("version") << 4 << u16(3);
    QTest::newRow("array of the version without text ends") << 4 << u16(1);
    QTest::newRow("record kind") << 6 << u16(2);
    QTest::newRow("longer than given") << 8 << u32(44);
    QTest::newRow("shorter than a head") << 8 << u32(15);
    QTest::newRow("huge length") << 8 << u32(0xFFFFFFFF);
    QTest::newRow("reserved word") << 12 << u32(1);
    QTest::newRow("256 fields") << 16 << u16(256);
    QTest::newRow("more fields than bytes") << 16 << u16(200);
    QTest::newRow("no fields") << 16 << u16(0);
    QTest::newRow("many keys") << 18 << u16(0xFFFF);
    QTest::newRow("no keys") << 18 << u16(0);
    QTest::newRow("huge record count") << 20 << u32(0xFFFFFFFF);
    QTest::newRow("two records") << 20 << u32(2);
    QTest::newRow("no records") << 20 << u32(0);
    QTest::newRow("name of 64 bytes") << 24 << QByteArray("\x40");
    QTest::newRow("name with a zero byte") << 25 << QByteArray("\0", 1);
    QTest::newRow("type code 3") << 26 << QByteArray("\x03");
    QTest::newRow("key of no fields") << 32 << QByteArray("\0", 1);
    QTest::newRow("key on a missing field") << 33 << QByteArray("\x01");
    QTest::newRow("key on a field named \";\"") << 25 << QByteArray(";");
    QTest::newRow("unknown tag bits") << 38 << QByteArray("\x04");
    QTest::newRow("null tag with a value after") << 38 << QByteArray("\x01");
}

// A field without a name is taken, but no key can be over it: its text would
// leave the field out and a seek by that text would find nothing.
void TestMdxPack::keyOverAFieldWithoutAName()
{
    const QByteArray packed = QByteArray::fromBase64(
        "Wk1EWAIAAQA/AAAAAAAAAAIAAQABAAAAAAkIB0tleUxpbmsJIAAAAAACAAEAAAAAAAEAAABhAAACAAAASzEA");
    Arr dst;
    fillOld(dst);
    const QString before = dump(dst);
    QCOMPARE(MDXArrayUnPackN(dst, packed.constData(), packed.size(), 1), -4);
    QCOMPARE(dump(dst), before);
    QCOMPARE(MDXArrayUnPackNoKeys(dst, packed.constData(), packed.size()), -4);
    QCOMPARE(dump(dst), before);
}

void TestMdxPack::garbledHeaders()
{
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    Arr src, dst;
    addFields(src, {def("n", MDR_INT32)});
    addKey(src, "n");
    QVERIFY(MDARecPost([&] {
        MDRData* r = MDARecNew(src);
        set(src, r, "n", i32(7));
        return r;
    }(), nullptr) == 0);
    QByteArray packed = pack(src);
    QCOMPARE(packed.size(), 43);
    Arr check;
    QCOMPARE(MDXArrayUnPackN(check, packed.constData(), packed.size(), 1), 0);
    packed.replace(at, bytes.size(), bytes);
    fillOld(dst);
    const QString before = dump(dst);
    auto buf = exact(packed, packed.size());
    QCOMPARE(MDXArrayUnPackN(dst, buf.get(), packed.size(), 1), -4);
    QCOMPARE(dump(dst), before);
    // One byte more than the header claims is left alone; a claim of it is not.
    QByteArray longer = pack(src) + '\0';
    QCOMPARE(MDXArrayUnPackN(check, longer.constData(), longer.size(), 1), 0);
    poke(longer, 8, uint32_t(longer.size()));
    QCOMPARE(MDXArrayUnPackN(dst, longer.constData(), longer.size(), 1), -4);
}

// Random damage to a valid buffer: either a consistent array or an error
// with the target untouched; never a crash or a read out of bounds.
void TestMdxPack::randomMutations()
{
    Arr src, dst, ref;
    fillRich(src);
    fillOld(ref);
    QCOMPARE(MDACopy(dst, ref, 3), 0);
    const QString before = dump(dst);
    const QByteArray bytes = pack(src);
    const QByteArray rec = packRecord(src, MDARec(src, 0, 4));
    std::mt19937 rng(424242);
    int accepted = 0;
    for (int round = 0; round < 6000; ++round) {
        const bool isRec = round % 3 == 2;
        QByteArray m = isRec ? rec : bytes;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const int at = int(rng() % unsigned(m.size()));
            switch (rng() % 4) {
            case 0: m[at] = char(rng()); break;
            case 1: m[at] = char(m[at] ^ (1 << (rng() % 8))); break;
            case 2: m.truncate(at); break;
            default: m.insert(at, char(rng()));
            }
            if (m.isEmpty())
                break;
        }
        auto buf = exact(m, m.size());
        if (isRec) {
            MDRData h;
            if (MDRRecSetN(&h, buf.get(), m.size()) == 0)
                readAll(&h); // every value readable
            else
                QVERIFY(!h.priv1);
            continue;
        }
        const int rc = MDXArrayUnPackN(dst, buf.get(), m.size(), 1);
        QVERIFY(rc == 0 || rc == -4);
        if (rc == 0) {
            ++accepted;
            dump(dst); // every value readable
            for (int k = 0; k < MDAKeyCount(dst); ++k)
                QCOMPARE(MDARecCount(dst, k), MDARecTotal(dst));
            QCOMPARE(MDACopy(dst, ref, 3), 0);
        } else {
            QCOMPARE(dump(dst), before);
        }
    }
    qInfo("%d of the damaged arrays were still well-formed", accepted);
}

QTEST_APPLESS_MAIN(TestMdxPack)
#include "tst_mdx_pack.moc"
