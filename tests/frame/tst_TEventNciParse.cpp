/*
 * Builds client parameters by hand, hands them to TEventNciParse and checks what it takes from
 * fields 1, 4, 5 and 7. The rows of decode_data() say what goes into those fields, and decode()
 * sets the ones that are present before it constructs the parser. Field 7 starts as a real packed
 * record, made through a CMDArray, which field7() passes on whole or damages. Two further tests
 * read values out of a decoded record and construct the parser from a null pointer.
 */
#include <QtTest>

#include <cstring>

#include "CMDArray.h"
#include "TEventNciParse.h"

namespace {

// None leaves field 7 unset, while Empty sets it with zero bytes; the last three are damaged forms
// of the Valid record.
enum Packed { None, Valid, Empty, Garbled, Short, Truncated };

MDRVar text(const char* s) { return MDRTextVar(s, static_cast<int32_t>(std::strlen(s))); }

// One changed record of a table with the fields KeyLink and nameLat, both
// marked as set, and nameLoc left unmarked; in packed form.
QByteArray packedRecord()
{
    CMDArray a;
    MDRFieldDef defs[3] = {};
    const char* names[] = {"KeyLink", "nameLat", "nameLoc"};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(defs[i].name, names[i]);
        defs[i].type = MDR_TEXT;
        defs[i].size = 64;
    }
    MDAFldAdd(a.array, 3, defs);
    a.KeyLinkOnly();
    MDRData* rec = MDARecNew(a.array);
    a.SetValF(rec, "KeyLink", text("$Tbl_Table3"));
    a.SetValF(rec, "nameLat", text("Table3"));
    // nameLoc goes in through MDRSetVal instead of SetValF, so it holds a value but no mark.
    // decodedRecordFields() relies on that difference.
    MDRVar loc = text("local");
    MDRSetVal(MDAFldByName(a.array, "nameLoc"), rec, &loc);
    a.RecPost(rec);
    rec = MDARec(a.array, 0, 0);
    // The call with a null buffer gives the size needed, and the second call fills a buffer of
    // that size. A size of zero or less leaves the result empty.
    const int32_t size = MDXRecPack(a.array, rec, nullptr, 0);
    QByteArray out(size > 0 ? size : 0, '\0');
    MDXRecPack(a.array, rec, out.data(), out.size());
    return out;
}

QByteArray field7(Packed kind)
{
    const QByteArray valid = packedRecord();
    switch (kind) {
    case Valid: return valid;
    case Empty: return QByteArray("");
    case Garbled: {
        QByteArray g = valid;
        // Overwrites bytes 0, 3, 6 and so on with 0xA5, 0xA6, 0xA3 and so on, whatever they held.
        // The length stays that of a valid record, so this row tests bad content and not a bad
        // size.
        for (int i = 0; i < g.size(); i += 3)
            g[i] = char(0xA5 ^ i);
        return g;
    }
    case Short: return valid.left(3);
    case Truncated: return valid.left(valid.size() / 2);
    case None: break;
    }
    return QByteArray();
}

struct Param {
    // Owned here and freed with the struct. The parser keeps the same pointer in its param member,
    // so the tests declare the Param before the parser and it is destroyed after it.
    MDXCliParam* p = MDXParamNew(10);
    ~Param() { MDXParamFree(p); }
    // The length is passed along, so zero bytes inside a packed record do not end it early.
    void setText(int n, const QByteArray& t) { MDRSetAsText(p, n, t.constData(), t.size()); }
};

// Marks a field that is not to be set at all, as opposed to one set to empty text. It is compared
// by content, so no row can use this text as a real value.
const QByteArray kMissing("<missing>");

} // namespace

// Needed to use Packed as a test data column; it has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Packed)

class TestTEventNciParse : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodedRecordFields();
    void nullParam();
};

void TestTEventNciParse::decode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Packed>("packed");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("decoded");

    // The table name starts at byte 4, after the prefix, and ends before the first comma: here
    // bytes 4 to 9, "Tables", with the comma at byte 10.
    const QByteArray k("$Tbl_Table3"), t("NCI:Tables,admin");
    QTest::newRow("601 insert") << 601 << k << t << Valid << "Tables" << true;
    QTest::newRow("602 update") << 602 << k << t << Valid << "Tables" << true;
    QTest::newRow("631 like update") << 631 << k << t << Valid << "Tables" << true;
    // With code 603 the table name is still read, but a valid field 7 must leave the type without
    // fields.
    QTest::newRow("603 keeps field 7 undecoded") << 603 << k << t << Valid << "Tables" << false;
    QTest::newRow("603 without field 7") << 603 << k << t << None << "Tables" << false;
    QTest::newRow("604 not a data change") << 604 << k << t << Valid << "" << false;
    QTest::newRow("no code") << 0 << k << t << Valid << "" << false;
    QTest::newRow("comma at byte 4") << 602 << k << QByteArray("NCI:,admin") << Valid << "" << true;
    // The first comma is at byte 1, before the name could start. The later one at byte 10 must not
    // be used in its place.
    QTest::newRow("comma inside the prefix") << 602 << k << QByteArray("N,I:Tables,x") << Valid << "" << true;
    QTest::newRow("no comma") << 602 << k << QByteArray("NCI:Tables") << Valid << "" << true;
    QTest::newRow("first comma ends the name") << 602 << k << QByteArray("NCI:Fields,a,b") << Valid << "Fields" << true;
    QTest::newRow("name in UTF-8") << 601 << k << QByteArray("NCI:Таблица,u") << Valid << "Таблица" << true;
    QTest::newRow("field 5 shorter than the prefix") << 602 << k << QByteArray("N,") << Valid << "" << true;
    QTest::newRow("field 5 empty") << 602 << k << QByteArray("") << Valid << "" << true;
    QTest::newRow("field 5 missing") << 602 << k << kMissing << Valid << "" << true;
    QTest::newRow("field 4 missing") << 601 << kMissing << t << Valid << "Tables" << true;
    QTest::newRow("field 7 missing") << 602 << k << t << None << "Tables" << false;
    QTest::newRow("field 7 empty") << 602 << k << t << Empty << "Tables" << false;
    // A record that cannot be unpacked must not cost the table name, which comes from field 5
    // alone.
    QTest::newRow("field 7 garbled") << 602 << k << t << Garbled << "Tables" << false;
    QTest::newRow("field 7 of 3 bytes") << 601 << k << t << Short << "Tables" << false;
    QTest::newRow("field 7 cut in half") << 601 << k << t << Truncated << "Tables" << false;
    QTest::newRow("all missing") << 602 << kMissing << kMissing << None << "" << false;
}

void TestTEventNciParse::decode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, text);
    QFETCH(Packed, packed);
    QFETCH(QString, table);
    QFETCH(bool, decoded);

    Param prm;
    // Code 0 leaves field 1 unset, so the "no code" row checks that a missing field reads as 0.
    if (code)
        MDRSetAsInt32(prm.p, 1, code);
    if (key != kMissing)
        prm.setText(4, key);
    if (text != kMissing)
        prm.setText(5, text);
    if (packed != None)
        prm.setText(7, field7(packed));

    const TEventNciParse e(prm.p);
    QCOMPARE(e.param, prm.p);
    QCOMPARE(e.code, code);
    // Checked apart from the contents, because a null and an empty QByteArray compare equal: a
    // null pointer would pass the next two comparisons.
    QVERIFY(e.key && e.text);
    QCOMPARE(QByteArray(e.key), key == kMissing ? QByteArray() : key);
    QCOMPARE(QByteArray(e.text), text == kMissing ? QByteArray() : text);
    QCOMPARE(e.table, table);
    // Looking up by name and by number must agree: after a failed decode the type has no first
    // field either, so nothing half read is left in it.
    QCOMPARE(MDRFldByName(&e.type, "nameLat") != nullptr, decoded);
    QCOMPARE(MDRFldByNum(&e.type, 0) != nullptr, decoded);
}

// A consumer copies exactly the fields that the sender set.
void TestTEventNciParse::decodedRecordFields()
{
    Param prm;
    MDRSetAsInt32(prm.p, 1, 602);
    prm.setText(4, "$Tbl_Table3");
    prm.setText(5, "NCI:Tables,admin");
    prm.setText(7, field7(Valid));
    const TEventNciParse e(prm.p);

    const MDRField* nameLat = MDRFldByName(&e.type, "nameLat");
    const MDRField* nameLoc = MDRFldByName(&e.type, "nameLoc");
    // The unmarked field is still part of the type. What tells the two apart is the mark in the
    // record, not their presence.
    QVERIFY(nameLat && nameLoc);
    QVERIFY(!MDRFldByName(&e.type, "pos"));
    MDRVar v{};
    QCOMPARE(MDRGetVal(nameLat, &e.record, &v), 0);
    QCOMPARE(QByteArray(v.v.t.ptr, v.v.t.len), QByteArray("Table3"));
    // Starts false so that the true for nameLat has to come from the call. It is still true when
    // nameLoc is asked, so the false has to be written as well.
    bool user = false;
    MDRIsUser(nameLat, &e.record, &user);
    QVERIFY(user);
    MDRIsUser(nameLoc, &e.record, &user);
    QVERIFY(!user);
}

void TestTEventNciParse::nullParam()
{
    // Without a parameter the members must still be usable: code 0, empty key and table, and a
    // type without fields.
    const TEventNciParse e(nullptr);
    QCOMPARE(e.code, 0);
    QCOMPARE(QByteArray(e.key), QByteArray());
    QVERIFY(e.table.isEmpty());
    QVERIFY(!MDRFldByNum(&e.type, 0));
}

QTEST_APPLESS_MAIN(TestTEventNciParse)
#include "tst_TEventNciParse.moc"
