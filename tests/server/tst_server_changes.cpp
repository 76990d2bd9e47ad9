// Record changes, alone and in blocks, and the notifications they send.
#include <QtTest>

#include "ServerFixture.h"

using namespace fx;

namespace {
// Reads the keys back in key order, so a test can compare them with a plain list whatever order
// the rows were written in. The table name goes into the SQL without quotes, so pass only plain
// names.
QStringList keysOf(CZunCliSes& ses, const QString& table)
{
    QStringList keys;
    for (const QVariantMap& r : select(ses, "select KeyLink from " + table + " order by KeyLink"))
        keys.append(r.value("KeyLink").toString());
    return keys;
}
} // namespace

// Every test starts from the same records and an empty list of notes, so it can count notes from
// zero and change or delete records without regard to the other tests.
class TestServerChanges : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before every test and again before every data row. When a check in here
    // fails, the test body is not run.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start());
        QVERIFY(makeChain(*f->ses));
        // Measurement makes the fifth table beside Base, Mid, Leaf and Ref; the tests that expect
        // five rows in Tables count on it. Nothing in these field specs asks for a unique locId,
        // yet measurementLocIdIsUnique expects one.
        QCOMPARE(createTable(*f->ses, "Measurement", {{"KeyLink", "GUID", 32}, {"locId", "INTEGER"}, {"name", "CHAR", 32}}), 0);
        // Drains whatever notes the set-up has left. Without this the tests that expect exactly
        // three notes, or none, would count them too.
        takeNotes(*f->ses);
    }
    // Sessions that a test gets from another() are locals of that test, so they are gone before
    // the fixture and its server go here.
    void cleanup() { f.reset(); }

    // Two sessions change the same record in turn: one inserts and updates R3, the other deletes
    // it. Both must then hold the same three notes in the order of the calls, so a session is told
    // of its own changes as well as of those made by others.
    void insertUpdateDeleteAndTheirNotifications()
    {
        auto other = f->another(QStringLiteral("Пётр"));
        // The spies have to be in place before the first change, or a signal sent early, inside a
        // call, would go unseen and the check for zero below would prove nothing.
        QSignalSpy pending(f->ses.get(), &CZunCliSes::messagesPending);
        QSignalSpy otherPending(other.get(), &CZunCliSes::messagesPending);

        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R3"}, {"title", QStringLiteral("Третий")}}}), 0);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_UPDATE, {{{"KeyLink", "R3"}, {"title", QStringLiteral("Новый")}}}), 0);
        QCOMPARE(update(*other, "Ref", MDR_FLAG_DELETE, {{{"KeyLink", "R3"}}}), 0);
        // Announced from the event loop, once, never inside the calls.
        QCOMPARE(pending.count(), 0);
        // QTRY_COMPARE turns the event loop while it waits, which is what lets the signal out.
        // Three changes lead to one signal, so a receiver must take all notes at once and not
        // expect one signal per change.
        QTRY_COMPARE(pending.count(), 1);
        QTRY_COMPARE(otherPending.count(), 1);

        for (CZunCliSes* s : {f->ses.get(), other.get()}) {
            const QList<Note> notes = takeNotes(*s);
            QCOMPARE(notes.size(), 3);
            // The code tells the kind of change: 601 for the insert, 602 for the update, 603 for
            // the delete. The kind field is the same for all three.
            QCOMPARE(notes.at(0).code, 601);
            QCOMPARE(notes.at(1).code, 602);
            QCOMPARE(notes.at(2).code, 603);
            for (const Note& n : notes) {
                QCOMPARE(n.kind, int(MDX_KIND_DATA_CHANGE));
                QCOMPARE(n.key, QStringLiteral("R3"));
            }
            // The text names the table and the user whose session made the change, not the one who
            // reads the note: both sessions see "tester" on the insert and "Пётр" on the delete.
            QCOMPARE(notes.at(0).text, QStringLiteral("NCI:Ref,tester"));
            QCOMPARE(notes.at(2).text, QStringLiteral("NCI:Ref,Пётр"));
            QCOMPARE(notes.at(0).fields, QStringList({"KeyLink", "title"}));
            QVERIFY(notes.at(0).allMarked);
            // Each note holds the values as of its own change. The first still says "Третий"
            // although the record had been renamed and deleted by the time the notes were taken.
            QCOMPARE(notes.at(0).record.value("title").toString(), QStringLiteral("Третий"));
            QCOMPARE(notes.at(1).record.value("title").toString(), QStringLiteral("Новый"));
            // A delete carries the key and no fields, so a receiver can't learn from it what the
            // record held.
            QVERIFY(notes.at(2).fields.isEmpty());
        }
        QVERIFY(!keysOf(*f->ses, "Ref").contains("R3"));
    }

    // What an update binds decides how SQLite keeps the value: a number read
    // back as text, or a blob as text, would differ from what was sent.
    void updateStoresEachTypeAsItsColumnHolds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        // The storage class as SQLite's typeof() names it, which may differ from the declared
        // column type.
        QTest::addColumn<QString>("storage");

        QTest::newRow("CHAR") << "Base" << "name" << QVariant(QStringLiteral("Имя")) << "text";
        // An empty text and a null are kept apart: this row must be stored as text, the next as
        // null.
        QTest::newRow("empty CHAR") << "Base" << "name" << QVariant(QString("")) << "text";
        QTest::newRow("null CHAR") << "Base" << "name" << QVariant() << "null";
        QTest::newRow("MEMO") << "Base" << "memo" << QVariant(QStringLiteral("а\nб")) << "text";
        // The length is given because the data begins with a zero byte; taken as a C string it
        // would be empty.
        QTest::newRow("BLOB") << "Base" << "blob" << QVariant(QByteArray("\x00\x01\xff", 3)) << "blob";
        QTest::newRow("INTEGER") << "Mid" << "state" << QVariant(2) << "integer";
        QTest::newRow("GUID_REF") << "Mid" << "ref" << QVariant("R2") << "text";
        QTest::newRow("FLOAT") << "Leaf" << "amount" << QVariant(2.5) << "real";
        // SQLite has no storage class for booleans, so false is expected as an integer.
        QTest::newRow("BOOLEAN") << "Leaf" << "flag" << QVariant(false) << "integer";
    }

    void updateStoresEachTypeAsItsColumnHolds()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, storage);
        // L1 has a record in each of Base, Mid and Leaf, so one key serves all the data rows.
        QCOMPARE(update(*f->ses, table.toLatin1().constData(), MDR_FLAG_UPDATE, {{{"KeyLink", "L1"}, {field, value}}}), 0);
        const QVariantMap row = select(*f->ses, QStringLiteral("select typeof(\"%1\") as t, \"%1\" as v from \"%2\" where KeyLink = 'L1'")
                                                    .arg(field, table))
                                    .value(0);
        QCOMPARE(row.value("t").toString(), storage);
        // Bytes are compared as bytes, since 0xff is not valid UTF-8 and would not survive the way
        // through a string. For the other types text will do, but null and empty both read as an
        // empty string there; only the typeof check above tells them apart.
        if (value.type() == QVariant::ByteArray)
            QCOMPARE(row.value("v").toByteArray(), value.toByteArray());
        else
            QCOMPARE(row.value("v").toString(), value.toString());
    }

    // The array has every field of Leaf, but its record sets just KeyLink and amount. The fields
    // left unset must keep the values L1 had before, flag true and link L2, and not be overwritten
    // with null.
    void updateSetsOnlyTheMarkedFields()
    {
        Arr arr;
        QCOMPARE(packet(*f->ses, "TableStructure", "Leaf", arr), 0);
        addRecord(arr, MDR_FLAG_UPDATE, {{"KeyLink", "L1"}, {"amount", 2.25}});
        // An unmarked field that the table does not have is no harm.
        QCOMPARE(f->ses->SqlUpdate("Leaf", arr, true, nullptr), 0);
        const QVariantMap row = select(*f->ses, "select * from Leaf where KeyLink = 'L1'").value(0);
        QCOMPARE(row.value("amount").toDouble(), 2.25);
        QCOMPARE(row.value("flag").toBool(), true);
        QCOMPARE(row.value("link").toString(), QStringLiteral("L2"));
    }

    // Each row is one change that must be refused. Code 5 goes with something that is not found (a
    // record, a table, a field), -2 with a change that is turned down for another reason. The
    // flags are plain numbers so that wrong ones can be given: 1 inserts, 2 updates, 4 deletes, 3
    // is two at once and 8 is none of them.
    void badChangesChangeNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("shape"); // the table whose structure the array takes (empty: state as text)
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("update of a missing record") << "Ref" << "Ref" << 2u << "X9" << "title" << QVariant("x") << 5;
        QTest::newRow("delete of a missing record") << "Ref" << "Ref" << 4u << "X9" << "" << QVariant() << 5;
        QTest::newRow("unknown table") << "Nope" << "Ref" << 1u << "X9" << "title" << QVariant("x") << 5;
        // Placed between quotes in a statement, this name would end the quoted part early and turn
        // the rest into SQL. It is expected to fare like any other unknown table, with code 5.
        QTest::newRow("name with a quote") << "Ref\" set title='x' --" << "Ref" << 1u << "X9" << "title" << QVariant("x") << 5;
        QTest::newRow("schema table Tables") << "Tables" << "Tables" << 4u << "$Tbl_Ref" << "" << QVariant() << -2;
        QTest::newRow("schema table Fields") << "Fields" << "Fields" << 4u << "F_Ref_title" << "" << QVariant() << -2;
        QTest::newRow("schema table FieldsType") << "FieldsType" << "FieldsType" << 4u << "$FieldsTypeCHAR" << "" << QVariant() << -2;
        // The field "nope" is in the array, because the test adds it to every array, but not in
        // the table Ref.
        QTest::newRow("unknown field") << "Ref" << "Ref" << 1u << "X9" << "nope" << QVariant("x") << 5;
        QTest::newRow("no flags") << "Ref" << "Ref" << 0u << "X9" << "title" << QVariant("x") << -2;
        QTest::newRow("two flags") << "Ref" << "Ref" << 3u << "X9" << "title" << QVariant("x") << -2;
        QTest::newRow("unknown flag") << "Ref" << "Ref" << 8u << "X9" << "title" << QVariant("x") << -2;
        QTest::newRow("no key") << "Ref" << "Ref" << 1u << "" << "title" << QVariant("x") << -2;
        // With an empty shape the array declares state as text while Mid holds it as an integer,
        // so the value has to be turned into a number, and "два" can't be.
        QTest::newRow("text into an integer") << "Mid" << "" << 1u << "X9" << "state" << QVariant("два") << -2;
        QTest::newRow("insert of a taken key") << "Ref" << "Ref" << 1u << "R1" << "title" << QVariant("x") << -2;
    }
    void badChangesChangeNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, shape);
        QFETCH(uint, flags);
        QFETCH(QString, key);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, code);
        Arr arr;
        if (shape.isEmpty())
            defineFields(arr, {{"KeyLink", MDR_TEXT}, {"state", MDR_TEXT}});
        else
            QCOMPARE(packet(*f->ses, "TableStructure", shape.toUtf8(), arr), 0);
        // Added to every array so that the "unknown field" row has something to set. In the other
        // rows no record sets it, so it must not sway their codes.
        defineFields(arr, {{"nope", MDR_TEXT}});
        Values values;
        // An empty key or field in the data means that the value is left out of the record, not
        // that it is set to an empty text.
        if (!key.isEmpty())
            values.append({"KeyLink", key});
        if (!field.isEmpty())
            values.append({field, value});
        addRecord(arr, flags, values);
        // Whole rows are kept, not counts, because a stray update would alter a value and leave
        // the number of rows as it was.
        const QList<QVariantMap> before = select(*f->ses, "select * from Ref");
        const QList<QVariantMap> fields = select(*f->ses, "select * from Fields");
        Prm reply;
        QCOMPARE(f->ses->SqlUpdate(table.toUtf8().constData(), arr, true, reply.slot()), code);
        // The same code must come back three ways: as the return value, from LastResult and as
        // value 0 of the reply. LastResult is read before the selects below use the same session.
        QCOMPARE(f->ses->LastResult(), code);
        QCOMPARE(MDRGetAsInt32(reply.p, 0), code);
        // A QByteArray made from a null pointer is empty, so a missing text fails this check
        // instead of crashing the test.
        QVERIFY(QByteArray(MDRGetTextPtr(reply.p, 2)).size() > 0);
        QCOMPARE(select(*f->ses, "select * from Ref"), before);
        QCOMPARE(select(*f->ses, "select * from Fields"), fields);
        QCOMPARE(keysOf(*f->ses, "Mid"), QStringList({"L1", "L2", "M1"}));
        QCOMPARE(select(*f->ses, "select * from Tables").size(), 5);
        QCOMPARE(select(*f->ses, "select * from FieldsType").size(), 9);
        // Notifications are announced from the event loop, so it gets a turn before the test
        // concludes that there were none.
        QCoreApplication::processEvents();
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    void garbledArraysAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("noise") << QByteArray("\x01\x02\x03\x04 not an array at all", 24);
        Arr arr;
        defineFields(arr, {{"KeyLink", MDR_TEXT}, {"title", MDR_TEXT}});
        addRecord(arr, MDR_FLAG_INSERT, {{"KeyLink", "G1"}, {"title", "x"}});
        // The first call, without a buffer, only returns the size needed; the second one fills a
        // buffer of that size.
        const int32_t size = MDXArrayPack(arr, nullptr, 0);
        QByteArray packed(size, '\0');
        MDXArrayPack(arr, packed.data(), size);
        QTest::newRow("cut short") << packed.left(size - 5);
        // Xor with 0x55 changes the byte whatever it holds, so the length the array states no
        // longer agrees with the bytes that are sent.
        QByteArray flipped = packed;
        flipped[8] = char(flipped[8] ^ 0x55); // the total length
        QTest::newRow("length changed") << flipped;
        QByteArray renamed = packed;
        renamed.replace("title", "ti\0le");
        QTest::newRow("zero in a name") << renamed;
    }
    // Calls the server directly with raw bytes, because the session's SqlUpdate takes an array
    // object and could not pass on broken ones. All rows expect -4 and an explaining text, and the
    // key G1 of the packed record must not turn up in Ref.
    void garbledArraysAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QString text;
        QCOMPARE(f->server.sqlUpdate(f->ses.get(), "Ref", bytes, &text), -4);
        QVERIFY(!text.isEmpty());
        QCOMPARE(keysOf(*f->ses, "Ref"), QStringList({"R1", "R2"}));
    }

    void blockIsAllOrNothing_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<int>("code");
        QTest::newRow("fails when applied (taken key)") << 0 << -2;
        QTest::newRow("fails when read (unknown field)") << 1 << 5;
        QTest::newRow("fails on a missing record") << 2 << 5;
    }
    // The first three changes are good ones. Inside a block SqlUpdate answers 0 for a change it
    // has merely taken in, so the verdict on the whole comes from BlockEnd, which must then undo
    // or withhold all of them.
    void blockIsAllOrNothing()
    {
        QFETCH(int, failAt);
        QFETCH(int, code);
        QCOMPARE(f->ses->BlockBeg(), 0);
        QCOMPARE(update(*f->ses, "Base", MDR_FLAG_INSERT, {{{"KeyLink", "N1"}, {"name", "n"}}}), 0);
        QCOMPARE(update(*f->ses, "Mid", MDR_FLAG_INSERT, {{{"KeyLink", "N1"}, {"state", 1}}}), 0);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_DELETE, {{{"KeyLink", "R2"}}}), 0);
        if (failAt == 0) {
            QCOMPARE(update(*f->ses, "Leaf", MDR_FLAG_INSERT, {{{"KeyLink", "L1"}}}), 0); // known only when applied
        } else if (failAt == 1) {
            // Here the fault shows at once: SqlUpdate returns 5 for the unknown field. The good
            // insert after it is still taken with 0, yet BlockEnd must return 5, so a block
            // remembers an early failure and later good changes don't clear it.
            Arr arr;
            QCOMPARE(packet(*f->ses, "TableStructure", "Leaf", arr), 0);
            defineFields(arr, {{"nope", MDR_INT32}});
            addRecord(arr, MDR_FLAG_INSERT, {{"KeyLink", "N1"}, {"nope", 1}});
            QCOMPARE(f->ses->SqlUpdate("Leaf", arr, true, nullptr), 5);
            QCOMPARE(update(*f->ses, "Leaf", MDR_FLAG_INSERT, {{{"KeyLink", "N1"}}}), 0);
        } else {
            // No such key exists in Leaf, but the call still answers 0; the missing record is
            // reported by BlockEnd as 5.
            QCOMPARE(update(*f->ses, "Leaf", MDR_FLAG_UPDATE, {{{"KeyLink", "nowhere"}, {"flag", true}}}), 0);
        }
        Prm reply;
        QCOMPARE(f->ses->BlockEnd(true, reply.slot()), code);
        QCOMPARE(MDRGetAsInt32(reply.p, 0), code);
        // N1 must be in neither table and R2 must still be there, so inserts and deletes are both
        // covered.
        QVERIFY(!keysOf(*f->ses, "Base").contains("N1"));
        QVERIFY(!keysOf(*f->ses, "Mid").contains("N1"));
        QCOMPARE(keysOf(*f->ses, "Ref"), QStringList({"R1", "R2"}));
        QCoreApplication::processEvents();
        QVERIFY(takeNotes(*f->ses).isEmpty());
        // The session is out of its block again.
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 6);
    }

    // A record of Leaf is made of one record in each table of its chain, all under the same key.
    // They are sent root first, Base, Mid, Leaf, and the block makes them appear together.
    void blockOfAChainRecord()
    {
        auto other = f->another(QStringLiteral("other"));
        QCOMPARE(f->ses->BlockBeg(), 0);
        QCOMPARE(update(*f->ses, "Base", MDR_FLAG_INSERT, {{{"KeyLink", "N1"}, {"name", QStringLiteral("Новый")}}}), 0);
        QCOMPARE(update(*f->ses, "Mid", MDR_FLAG_INSERT, {{{"KeyLink", "N1"}, {"state", 1}}}), 0);
        QCOMPARE(update(*f->ses, "Leaf", MDR_FLAG_INSERT, {{{"KeyLink", "N1"}, {"amount", 3.0}}}), 0);
        // Nothing is written before the block ends.
        QVERIFY(!keysOf(*other, "Base").contains("N1"));
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 0);
        Arr view;
        QCOMPARE(tableView(*other, "Leaf", {"N1"}, view), 0);
        // The display text belongs to state 1, which was sent to Mid, so the view of Leaf has
        // joined the new parts.
        QCOMPARE(rows(view).value(0).value("_state").toString(), QStringLiteral("Откл"));
        const QList<Note> notes = takeNotes(*other);
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes.at(0).text, QStringLiteral("NCI:Base,tester"));
        QCOMPARE(notes.at(1).text, QStringLiteral("NCI:Mid,tester"));
        QCOMPARE(notes.at(2).text, QStringLiteral("NCI:Leaf,tester"));
        // The insert set only KeyLink and amount, but its note lists all five fields of Leaf; the
        // ones left out, such as flag, arrive as null.
        QCOMPARE(notes.at(2).fields, QStringList({"KeyLink", "amount", "flag", "link", "_link"}));
        QVERIFY(notes.at(2).record.value("flag").isNull());

        // Deleting it: one delete record per chain table, root first.
        QCOMPARE(f->ses->BlockBeg(), 0);
        for (const char* t : {"Base", "Mid", "Leaf"})
            QCOMPARE(update(*f->ses, t, MDR_FLAG_DELETE, {{{"KeyLink", "N1"}}}), 0);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_DELETE, {}), 0); // an empty array is no change
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 0);
        // Three deletes give three notes; the empty array on Ref adds none.
        QCOMPARE(takeNotes(*other).size(), 3);
        QCOMPARE(tableView(*other, "Leaf", {"N1"}, view), 0);
        QCOMPARE(MDARecCount(view, 0), 0);
    }

    // Code 6 answers a call out of turn: an end without a beginning, or a beginning inside an open
    // block. The delete sent after the refused second BlockBeg is still written at the end, which
    // shows that the first block was left as it was.
    void blockOrder()
    {
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 6);
        QCOMPARE(f->ses->BlockBeg(), 0);
        QCOMPARE(f->ses->BlockBeg(), 6); // nested: refused, the open block goes on
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_DELETE, {{{"KeyLink", "R2"}}}), 0);
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 0);
        QCOMPARE(keysOf(*f->ses, "Ref"), QStringList({"R1"}));
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 6);
    }

    void blockWithoutEndChangesNothing()
    {
        {
            // The inner scope destroys the session while its block is open. The delete it had
            // gathered must go with it.
            auto other = f->another(QStringLiteral("other"));
            QCOMPARE(other->BlockBeg(), 0);
            QCOMPARE(update(*other, "Ref", MDR_FLAG_DELETE, {{{"KeyLink", "R1"}}}), 0);
        }
        QCOMPARE(keysOf(*f->ses, "Ref"), QStringList({"R1", "R2"}));
        // Another session's block is its own.
        auto second = f->another(QStringLiteral("second"));
        QCOMPARE(second->BlockBeg(), 0);
        QCOMPARE(f->ses->BlockBeg(), 0);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_DELETE, {{{"KeyLink", "R1"}}}), 0);
        // Both sessions have a block open at this point. Ending the empty one succeeds and must
        // not write the delete that waits in the other.
        QCOMPARE(second->BlockEnd(true, nullptr), 0);
        QCOMPARE(keysOf(*f->ses, "Ref"), QStringList({"R1", "R2"}));
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 0);
        QCOMPARE(keysOf(*f->ses, "Ref"), QStringList({"R2"}));
    }

    // Uniqueness has to hold for updates as well as inserts. The refused insert of m2 must leave
    // nothing behind, or the second try with the same key and locId 6 would meet a taken key. In
    // the end the table holds locId 5 and 6.
    void measurementLocIdIsUnique()
    {
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "m1"}, {"locId", 5}}}), 0);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "m2"}, {"locId", 5}}}), -2);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "m2"}, {"locId", 6}}}), 0);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_UPDATE, {{{"KeyLink", "m2"}, {"locId", 5}}}), -2);
        QCOMPARE(select(*f->ses, "select locId from Measurement order by locId").size(), 2);
    }

    // F1 is refused because tables still lie in it; F2, made here and left empty, can be deleted.
    // One folder remains.
    void folderWithTablesIsKept()
    {
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_DELETE, {{{"KeyLink", "F1"}}}), -2);
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_INSERT, {{{"KeyLink", "F2"}, {"nameLoc", QStringLiteral("Пустая")}}}), 0);
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_DELETE, {{{"KeyLink", "F2"}}}), 0);
        QCOMPARE(select(*f->ses, "select * from TablesType").size(), 1);
    }

    void sessionWithoutServer()
    {
        // A session with no server must answer each call with a failure, code 2, and not reach
        // through the null pointer.
        CZunCliSes lone(nullptr);
        QVERIFY(!lone.SqlRequest("select 1"));
        QCOMPARE(lone.LastResult(), 2);
        QVERIFY(!lone.Request("TBL_DELETE", nullptr));
        QCOMPARE(lone.BlockBeg(), 2);
        // This session does have a server, so the code is -2, for a bad argument, and not 2.
        QVERIFY(!f->ses->Post(nullptr));
        QCOMPARE(f->ses->LastResult(), -2);
        // A request dropped before it is posted is gone for good.
        MDXCliParam* req = f->ses->Request("TBL_DELETE", nullptr);
        // A request that is not posted stays with the caller, who has to free it. Freeing must not
        // carry it out: all five tables are still there.
        f->ses->PrmFree(req);
        QCOMPARE(select(*f->ses, "select * from Tables").size(), 5);
    }

private:
    // Made in init and dropped in cleanup, so it is null outside a running test.
    std::unique_ptr<ServerFixture> f;
};

// The class with Q_OBJECT stands in a .cpp file, so moc's output has to be included below, after
// the class.
QTEST_MAIN(TestServerChanges)
#include "tst_server_changes.moc"
