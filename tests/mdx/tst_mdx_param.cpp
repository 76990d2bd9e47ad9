// Session parameters: numbered fields, attached arrays and a notification
// as the server builds it and a module reads it.
#include <QtTest>

#include "mdx_fixture.h"

using namespace fx;

class TestMdxParam : public QObject {
    Q_OBJECT

private slots:
    // One parameter goes through sets, reads, type changes and refused calls in turn, so later
    // checks rely on the fields set before them.
    void numberedFields();
    // Attaches two arrays, packs them, destroys the sources and compares dumps taken earlier.
    void attachedArraysArePackedInPlace();
    // Frees the source parameter before reading its copy, so texts or arrays shared between the
    // two would show up as failures.
    void copiesOwnTheirTexts();
    // Follows one changed record from packing, through a parameter, into a keyed cache record.
    void notificationRecordReachesACache();
};

void TestMdxParam::numberedFields()
{
    MDXCliParam* p = MDXParamNew(MDX_KIND_DATA_CHANGE);
    QCOMPARE(MDXParamKind(p), int32_t(10));
    QCOMPARE(*reinterpret_cast<const int32_t*>(p), int32_t(10)); // first member
    QCOMPARE(MDXParamFieldCount(p), 0);
    QCOMPARE(MDRSetAsInt32(p, 1, 602), 0);
    QCOMPARE(MDRSetAsText(p, 4, "{key}", 5), 0);
    // The count is the highest number set plus one, not the number of fields set: fields 1 and 4
    // give 5, with 0, 2 and 3 empty.
    QCOMPARE(MDXParamFieldCount(p), 5);
    QCOMPARE(MDRGetAsInt32(p, 1), 602);
    QCOMPARE(MDRGetAsInt32(p, 4), 0);  // a text is not a number
    QCOMPARE(MDRGetAsInt32(p, 9), 0);  // missing
    // Both a number field and a gap that was never set give a null text pointer.
    QVERIFY(!MDRGetTextPtr(p, 1));
    QVERIFY(!MDRGetTextPtr(p, 2));
    QCOMPARE(QByteArray(MDRGetTextPtr(p, 4)), QByteArray("{key}"));
    // Both outputs start with junk, so the checks prove that a failed read resets them and does
    // not merely leave them alone.
    int32_t len = 7;
    const char* ptr = "x";
    QCOMPARE(MDRGetTextRef(p, 3, &len, &ptr), -2);
    QCOMPARE(len, 0);
    QVERIFY(!ptr);

    // Bytes with zeros, counted; the zero after them is not.
    const QByteArray bytes("a\0b", 3);
    // The length must travel with the bytes: read as a C string, this three-byte value would end
    // after the "a".
    QCOMPARE(MDRSetAsText(p, 7, bytes.constData(), bytes.size()), 0);
    QCOMPARE(MDRGetTextRef(p, 7, &len, &ptr), 0);
    QCOMPARE(QByteArray(ptr, len), bytes);
    QCOMPARE(ptr[len], '\0');
    // A field set from its own text; a text replaced by a number and back.
    QCOMPARE(MDRSetAsText(p, 4, MDRGetTextPtr(p, 4) + 1, 3), 0);
    // The source pointer lay inside field 4's own text: one past "{", three bytes, gives "key".
    // The setter has to copy the new bytes before it releases the old ones.
    QCOMPARE(QByteArray(MDRGetTextPtr(p, 4)), QByteArray("key"));
    QCOMPARE(MDRSetAsInt32(p, 4, -1), 0);
    QVERIFY(!MDRGetTextPtr(p, 4));
    QCOMPARE(MDRGetAsInt32(p, 4), -1);
    // A null pointer with length 0 stores an empty text, which reads back as a valid pointer to a
    // zero byte and not as a missing field.
    QCOMPARE(MDRSetAsText(p, 4, nullptr, 0), 0);
    QCOMPARE(MDRGetTextRef(p, 4, &len, &ptr), 0);
    QCOMPARE(len, 0);
    QCOMPARE(ptr[0], '\0');

    // Refused with -2: a negative number, a negative length, a null text with a positive length, a
    // number as high as 1048576, and a null parameter.
    QCOMPARE(MDRSetAsText(p, -1, "x", 1), -2);
    QCOMPARE(MDRSetAsText(p, 0, "x", -1), -2);
    QCOMPARE(MDRSetAsText(p, 0, nullptr, 3), -2);
    QCOMPARE(MDRSetAsInt32(p, 1 << 20, 1), -2);
    QCOMPARE(MDRSetAsText(nullptr, 0, "x", 1), -2);
    MDXParamFree(p);
    MDXParamFree(nullptr);
}

void TestMdxParam::attachedArraysArePackedInPlace()
{
    MDXCliParam* req = MDXParamNew(0);
    MDArray* tbl = nullptr;
    MDArray* fields = nullptr;
    QCOMPARE(MDACreate(&tbl, 0), 0);
    QCOMPARE(MDACreate(&fields, 0), 0);
    addFields(tbl, {def("nameLat", MDR_TEXT)});
    MDRData* r = MDARecNew(tbl);
    set(tbl, r, "nameLat", text("Measurement"));
    // The mark and the insert flag are set so that the dump after unpacking can show whether
    // packing kept them.
    MDRSetUser(MDAFldByName(tbl, "nameLat"), r, 1);
    MDRSetFlags(r, MDR_FLAG_INSERT);
    MDARecPost(r, nullptr);
    addFields(fields, {def("KeyLink", MDR_TEXT), def("pos", MDR_INT32)});
    addKey(fields, "KeyLink", 0);

    QCOMPARE(MDXCliSetArr(req, "_TBL", fields, 1), 0);
    QCOMPARE(MDXCliSetArr(req, "_FIELDS", fields, 1), 0);
    QCOMPARE(MDXCliSetArr(req, "_TBL", tbl, 1), 0); // the same name again replaces
    // An empty name and a null array are refused and add no entry, so the count below is still 2.
    QCOMPARE(MDXCliSetArr(req, "", tbl, 1), -2);
    QCOMPARE(MDXCliSetArr(req, "_X", nullptr, 1), -2);
    QCOMPARE(MDXCliArrCount(req), 2);
    // The replaced attachment keeps its old place: _TBL stays at index 0 although it was set last.
    QCOMPARE(QByteArray(MDXCliArrName(req, 0)), QByteArray("_TBL"));
    QCOMPARE(QByteArray(MDXCliArrName(req, 1)), QByteArray("_FIELDS"));
    QVERIFY(!MDXCliArrName(req, 2));

    // Before the send the attachment reads as the array itself.
    Arr early;
    QCOMPARE(MDXCliGetArr(req, "_TBL", early), 0);
    // The dumps are taken now because both arrays are destroyed before the later comparisons.
    const QString tblDump = dump(tbl);
    const QString fieldsDump = dump(fields);
    QCOMPARE(dump(early), tblDump);

    QCOMPARE(MDXCliPackArrs(req), 0);
    MDADestroy(tbl); // the caller's arrays may go once packed
    MDADestroy(fields);
    // Packing again succeeds with the source arrays already gone, so a second call must not go
    // back to them.
    QCOMPARE(MDXCliPackArrs(req), 0);
    Arr got, got2;
    QCOMPARE(MDXCliGetArr(req, "_TBL", got), 0);
    QCOMPARE(dump(got), tblDump);
    QVERIFY(dump(got).contains("1:'4d6561737572656d656e74'*")); // flag and mark travel
    QCOMPARE(MDXCliGetArr(req, "_FIELDS", got2), 0);
    QCOMPARE(dump(got2), fieldsDump);
    // An unknown name returns -2 and leaves the target array as it was, still holding the fields
    // from the call before.
    QCOMPARE(MDXCliGetArr(req, "_TABLES", got2), -2);
    QCOMPARE(dump(got2), fieldsDump);
    MDXParamFree(req);
}

void TestMdxParam::copiesOwnTheirTexts()
{
    Arr a;
    addFields(a, {def("n", MDR_INT32)});
    MDRData* r = MDARecNew(a);
    set(a, r, "n", i32(5));
    MDARecPost(r, nullptr);
    MDXCliParam* p = MDXParamNew(10);
    MDRSetAsInt32(p, 1, 601);
    // The same array travels two ways, as packed bytes in field 2 and as the attachment _A, so the
    // copy is checked for both kinds of content.
    const QByteArray packed = pack(a);
    MDRSetAsText(p, 2, packed.constData(), packed.size());
    MDXCliSetArr(p, "_A", a, 1);
    MDXCliPackArrs(p);
    MDXCliParam* c = MDXParamCopy(p);
    MDXParamFree(p);
    QCOMPARE(MDXParamKind(c), int32_t(10));
    QCOMPARE(MDRGetAsInt32(c, 1), 601);
    Arr fromText, fromArr;
    QCOMPARE(MDXArrayUnPack(fromText, MDRGetTextPtr(c, 2), 1), 0);
    QCOMPARE(dump(fromText), dump(a));
    QCOMPARE(MDXCliGetArr(c, "_A", fromArr), 0);
    QCOMPARE(dump(fromArr), dump(a));
    MDXParamFree(c);
}

// The server packs the changed record with every field marked; a module
// copies the marked fields by number into its cache record.
void TestMdxParam::notificationRecordReachesACache()
{
    Arr table;
    addFields(table, {def("KeyLink", MDR_TEXT), def("nameLat", MDR_TEXT), def("pos", MDR_INT32), def("hide", MDR_BOOL)});
    MDRData* changed = MDARecNew(table);
    set(table, changed, "KeyLink", text("$Tbl_Table1"));
    set(table, changed, "nameLat", text("Table1"));
    set(table, changed, "hide", null(MDR_BOOL));
    // Only pos (number 2) stays unmarked, and it has no value either; the cache must therefore
    // keep its own pos.
    for (int i = 0; i < 4; ++i)
        MDRSetUser(MDAFldByNum(table, i), changed, i != 2);
    MDARecPost(changed, nullptr);
    // With a null buffer the call only returns the size needed; the second call fills a buffer of
    // exactly that size and returns the same number.
    const int32_t n = MDXRecPack(table, changed, nullptr, 0);
    QByteArray packed(n, '\0');
    QCOMPARE(MDXRecPack(table, changed, packed.data(), n), n);

    // Field 1 holds the code, 4 the record's key, 5 a text and 7 the packed record, the same
    // numbers that takeNotes reads.
    MDXCliParam* note = MDXParamNew(MDX_KIND_DATA_CHANGE);
    MDRSetAsInt32(note, 1, 602);
    MDRSetAsText(note, 4, "$Tbl_Table1", 11);
    MDRSetAsText(note, 5, "NCI:Tables,admin", 16);
    MDRSetAsText(note, 7, packed.constData(), packed.size());
    packed.fill('\xFF'); // the parameter holds its own copy

    // The cache has the same fields in the same order as the table, because the loop below pairs
    // them by number and not by name.
    Arr cache;
    addFields(cache, {def("KeyLink", MDR_TEXT), def("nameLat", MDR_TEXT), def("pos", MDR_INT32), def("hide", MDR_BOOL)});
    addKey(cache, "KeyLink", 0);
    // This second key lets the last check see whether a changed nameLat is indexed again.
    addKey(cache, "nameLat");
    MDRData* old = MDARecNew(cache);
    set(cache, old, "KeyLink", text("$Tbl_Table1"));
    set(cache, old, "nameLat", text("Old"));
    set(cache, old, "pos", i32(3));
    set(cache, old, "hide", i32(1, MDR_BOOL));
    MDARecPost(old, nullptr);

    MDRData rec;
    MDRType type;
    MDRRecInit(&rec);
    MDRTypInit(&type);
    QCOMPARE(MDRRecSet(&rec, MDRGetTextPtr(note, 7)), 0);
    // The field list is generated from the packed record itself, so the reader needs no separate
    // table definition.
    QCOMPARE(MDRTypGen(&type, "NCI", &rec), 0);
    // The vector is a temporary whose data lasts until the end of this statement, which is long
    // enough for the seek.
    MDRData* target = MDARecEdit(MDARecSeekV(cache, 0, std::vector<MDRVar>{text("$Tbl_Table1")}.data(), nullptr));
    QVERIFY(target);
    for (int i = 0; i < MDTFldCount(&type); ++i) {
        bool user = false;
        MDRIsUser(MDRFldByNum(&type, i), &rec, &user);
        if (!user)
            continue;
        // A marked null is copied like any other value; that is how hide turns from 1 into null in
        // the cache.
        MDRVar v;
        QCOMPARE(MDRGetVal(MDRFldByNum(&type, i), &rec, &v), 0);
        QCOMPARE(MDRSetVal(MDRFldByNum(cache, i), target, &v), 0);
        MDRSetUser(MDRFldByNum(cache, i), target, 1);
    }
    QCOMPARE(MDARecPost(target, nullptr), 0);
    // The type is freed only after the loop, which takes its field pointers from it.
    MDRTypFree(&type);
    MDXParamFree(note);
    // pos keeps its 3 and has no asterisk because the loop skipped it; the three copied fields
    // carry the mark.
    QCOMPARE(showRec(cache, target), QString("0:'2454626c5f5461626c6531'*,'5461626c6531'*,3,null*"));
    // Key 1 finds the same record under its new name, so posting the edit also updated the index
    // that held "Old".
    QCOMPARE(MDARecSeekV(cache, 1, std::vector<MDRVar>{text("Table1")}.data(), nullptr), target);
}

// Runs without an application object, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestMdxParam)
#include "tst_mdx_param.moc"
