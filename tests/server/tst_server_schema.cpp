// Schema requests: creating, changing and dropping tables, and what they
// refuse.
#include <QtTest>

#include "ServerFixture.h"

using namespace fx;

namespace {

// Gives the column names in the order of the structure packet, so comparing the list checks order
// as well as presence. The packet's return code is dropped here; a test that wants to know whether
// a table exists calls packet itself and compares with 5.
QStringList columnsOf(CZunCliSes& ses, const QString& table)
{
    Arr arr;
    packet(ses, "TableStructure", table.toUtf8(), arr);
    return fieldNames(arr);
}

// Flattens four tables into one string, so that a refused request can be checked with a single
// comparison before and after. A null and an empty text look the same in it. Base, Ref and tables
// a test creates are not covered; a test that cares about those has to add its own check.
QString snapshot(CZunCliSes& ses)
{
    QStringList parts;
    // Without "order by" the database may return the rows in another order, and equal contents
    // would then compare as different. The columns need no such care, since a QVariantMap iterates
    // in key order.
    for (const char* sql : {"select * from Tables order by KeyLink", "select * from Fields order by KeyLink",
                            "select * from Leaf order by KeyLink", "select * from Mid order by KeyLink"})
        for (const QVariantMap& r : select(ses, sql))
            for (auto it = r.constBegin(); it != r.constEnd(); ++it)
                parts.append(it.key() + '=' + it.value().toString());
    return parts.join('|');
}

// Leaf as it stands: KeyLink, amount, flag, link (to Mid), _link.
QVector<FieldSpec> leafFields()
{
    FieldSpec link = field("Leaf", "link", "GUID_REF");
    link.ref = "$Tbl_Mid";
    // The tests below pick these by index (0 KeyLink, 1 amount, 2 flag, 3 link, 4 _link), and the
    // position of an entry stands for its stored "pos". Reordering the list would change what
    // those cases spoil.
    return {field("Leaf", "KeyLink", "GUID"), field("Leaf", "amount", "FLOAT"), field("Leaf", "flag", "BOOLEAN"), link,
            field("Leaf", "_link", "CHAR")};
}

} // namespace

// Each test sends its requests through the session of a fresh fixture and then looks at three
// things: the stored schema records, the table's own data and the notes sent to sessions. Refusals
// are told apart by code: 5 where a named table, field, parent or record is not found, -2 where
// the request itself is not acceptable. A refusal must also leave the snapshot as it was and send
// no note.
class TestServerSchema : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again before every data row, so no row sees
    // tables changed by another. A failed check here keeps the test itself from running.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start());
        QVERIFY(makeChain(*f->ses));
    }
    // Destroys the old fixture before the next init builds its own. With the assignment in init
    // alone, the new fixture would be constructed while the old one still existed.
    void cleanup() { f.reset(); }

    void createMakesTheTableAndTellsEverySession()
    {
        // The second session is opened before the table is created, because it is the one whose
        // notes are read further down.
        auto other = f->another(QStringLiteral("other"));
        QCOMPARE(createTable(*f->ses, "Pump",
                             {{"KeyLink", "GUID", 32}, {"label", "CHAR", 64}, {"power", "FLOAT"}, {"state", "INTEGER"}},
                             "$Tbl_Base"),
                 0);
        QCOMPARE(columnsOf(*f->ses, "Pump"), QStringList({"KeyLink", "label", "power", "state"}));
        const QVariantMap table = select(*f->ses, "select * from Tables where KeyLink = '$Tbl_Pump'").value(0);
        QCOMPARE(table.value("nameLat").toString(), QStringLiteral("Pump"));
        QCOMPARE(table.value("parent").toString(), QStringLiteral("$Tbl_Base"));
        QCOMPARE(table.value("nameLoc").toString(), QStringLiteral("Pump таблица"));
        const QList<QVariantMap> fields = select(*f->ses, "select * from Fields where TablesKey = '$Tbl_Pump' order by pos");
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(2).value("nameLat").toString(), QStringLiteral("power"));
        // Positions count from 0: KeyLink 0, label 1, power 2, state 3.
        QCOMPARE(fields.at(2).value("pos").toInt(), 2);

        const QList<Note> notes = takeNotes(*other);
        // One note for the Tables record and one for each of the four fields, 1 + 4 = 5. The table
        // comes first and the fields follow by position, so note 4 is the field with "pos" 3.
        QCOMPARE(notes.size(), 5);
        QCOMPARE(notes.at(0).code, 601);
        QCOMPARE(notes.at(0).key, QStringLiteral("$Tbl_Pump"));
        QCOMPARE(notes.at(0).text, QStringLiteral("NCI:Tables,tester"));
        // The insert note carries the complete Tables record, with every field marked, and not
        // just the values the request filled in.
        QCOMPARE(notes.at(0).fields.size(), 16);
        QVERIFY(notes.at(0).allMarked);
        QCOMPARE(notes.at(1).text, QStringLiteral("NCI:Fields,tester"));
        QCOMPARE(notes.at(1).record.value("nameLat").toString(), QStringLiteral("KeyLink"));
        QCOMPARE(notes.at(4).record.value("pos").toInt(), 3);

        // The new table holds records at once, and it is a chain table of Base.
        QCOMPARE(update(*f->ses, "Pump", MDR_FLAG_INSERT, {{{"KeyLink", "L1"}, {"power", 7.5}}}), 0);
        // Pump has no "name" column. The text arrives from the Base record with the same KeyLink,
        // L1, which makeChain stored, so this fails if the parent was not taken over.
        Arr view;
        QCOMPARE(tableView(*f->ses, "Pump", {}, view), 0);
        QCOMPARE(rows(view).value(0).value("name").toString(), QStringLiteral("Лист 1"));
    }

    void createRefused_data()
    {
        // The tag chooses what createRefused spoils, so its text must match the branch there
        // exactly. The first seven rows have no branch, as the name itself is at fault; the others
        // use the free name "New" so that only their own defect can be refused.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("taken name") << "Ref" << -2;
        QTest::newRow("taken in other case") << "ref" << -2;
        QTest::newRow("schema table") << "Fields" << -2;
        QTest::newRow("reserved name") << "__ZunFiles" << -2;
        QTest::newRow("not an identifier") << "1abc" << -2;
        QTest::newRow("too long") << QString(64, 'a') << -2;
        // Pasted into a quoted identifier, the quote after X would end the name and the rest would
        // run as statements of its own. The check on the columns of Fields at the end of
        // createRefused is there for this row and the field name one.
        QTest::newRow("injection in the name") << "X\" (a text); drop table \"Fields\"; --" << -2;
        QTest::newRow("duplicate field") << "New" << -2;
        QTest::newRow("duplicate field in other case") << "New" << -2;
        QTest::newRow("field not an identifier") << "New" << -2;
        QTest::newRow("injection in a field name") << "New" << -2;
        QTest::newRow("KeyLink not first") << "New" << -2;
        QTest::newRow("unknown type") << "New" << -2;
        QTest::newRow("missing parent") << "New" << 5;
        QTest::newRow("field missing from the structure") << "New" << -2;
        QTest::newRow("structure field without record") << "New" << -2;
        QTest::newRow("no fields array") << "New" << -2;
        QTest::newRow("name differs from the record") << "New" << -2;
        QTest::newRow("taken table key") << "New" << -2;
        QTest::newRow("taken field key") << "New" << -2;
        QTest::newRow("update record") << "New" << -2;
    }
    void createRefused()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVector<FieldSpec> fields = {field(name, "KeyLink", "GUID"), field(name, "name", "CHAR"), field(name, "n", "INTEGER")};
        // Two copies, because they go to different places: "structure" becomes the packet of
        // columns, "fields" the Fields records. A case about a bad name changes both, otherwise
        // the mismatch between them could be what gets refused; a case about a mismatch changes
        // just one.
        QVector<FieldSpec> structure = fields;
        QString tableKey = "$Tbl_" + name, recordName = name, parent;
        uint32_t tableFlags = MDR_FLAG_INSERT;
        bool withFields = true;
        if (tag == "duplicate field")
            fields[2].name = structure[2].name = "name";
        else if (tag == "duplicate field in other case")
            fields[2].name = structure[2].name = "Name";
        else if (tag == "field not an identifier")
            fields[2].name = structure[2].name = "na me";
        else if (tag == "injection in a field name")
            fields[2].name = structure[2].name = "n\" text); drop table \"Fields\"; --";
        else if (tag == "KeyLink not first")
            std::swap(structure[0], structure[1]);
        else if (tag == "unknown type")
            fields[2].type = "STRING";
        else if (tag == "missing parent")
            parent = "$Tbl_Nope";
        else if (tag == "field missing from the structure")
            structure.removeLast();
        else if (tag == "structure field without record")
            fields.removeLast();
        else if (tag == "no fields array")
            withFields = false;
        else if (tag == "name differs from the record")
            recordName = "Other";
        else if (tag == "taken table key")
            tableKey = "$Tbl_Ref";
        else if (tag == "taken field key")
            fields[1].key = fieldKey("Ref", "title");
        else if (tag == "update record")
            tableFlags = MDR_FLAG_UPDATE;

        // Taken after the request has been spoilt in memory but before anything is sent, so the
        // comparison below covers the request alone.
        const QString before = snapshot(*f->ses);
        Arr tbl, tables, fieldsArr;
        // The structure packets of Tables and Fields serve as containers with the right columns;
        // the records of the request are then added to them.
        QCOMPARE(packet(*f->ses, "TableStructure", "Tables", tables), 0);
        QCOMPARE(packet(*f->ses, "TableStructure", "Fields", fieldsArr), 0);
        structureOf(tbl, structure);
        addTablesRecord(tables, tableFlags, tableKey, recordName, parent, QString());
        for (int i = 0; i < fields.size(); ++i)
            addFieldRecord(fieldsArr, MDR_FLAG_INSERT, tableKey, fields.at(i), i);
        QString text;
        // "no fields array" passes a null pointer here, which is a different case from an array
        // without records.
        QCOMPARE(schemaRequest(*f->ses, "TBL_CREATE", name, tbl, tables, withFields ? fieldsArr.get() : nullptr, &text), code);
        QVERIFY(!text.isEmpty());
        QCOMPARE(snapshot(*f->ses), before);
        QCOMPARE(packet(*f->ses, "TableStructure", "New", nullptr), 5);
        // The snapshot reads records; this asks the server for the structure of Fields, which must
        // still have its 13 columns.
        QCOMPARE(columnsOf(*f->ses, "Fields").size(), 13);
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    void changeRenamesAddsDropsAndKeepsRecords()
    {
        QVector<FieldSpec> now = leafFields();
        // The last argument gives the new name the key of the stored field "amount". The key is
        // what makes this a rename that keeps the values, rather than a new column beside a lost
        // one.
        FieldSpec total = field("Leaf", "total", "FLOAT", fieldKey("Leaf", "amount"));
        FieldSpec note = field("Leaf", "note", "CHAR");
        QString text;
        // "link" moves from position 3 to 1 and "_link" from 4 to 3, but neither gets a change
        // record. The server has to notice such moves from the structure alone.
        QCOMPARE(changeTable(*f->ses, "Leaf", "$Tbl_Leaf", "$Tbl_Mid", QString(), {now[0], now[3], total, now[4], note},
                             {{MDR_FLAG_DELETE, now[2]}, {MDR_FLAG_INSERT, note}, {MDR_FLAG_UPDATE, total}}, &text),
                 0);
        QCOMPARE(columnsOf(*f->ses, "Leaf"), QStringList({"KeyLink", "link", "total", "_link", "note"}));
        const QList<QVariantMap> leaf = select(*f->ses, "select * from Leaf order by KeyLink");
        QCOMPARE(leaf.size(), 2);
        QCOMPARE(leaf.at(0).value("total").toDouble(), 1.5);
        QCOMPARE(leaf.at(0).value("link").toString(), QStringLiteral("L2"));
        QCOMPARE(leaf.at(0).value("_link").toString(), QStringLiteral("x"));
        // Records that existed before the column was added hold null in it.
        QVERIFY(leaf.at(0).value("note").isNull());
        QVERIFY(!leaf.at(0).contains("flag"));
        QCOMPARE(leaf.at(1).value("link").toString(), QStringLiteral("M1"));

        QStringList positions;
        for (const QVariantMap& r : select(*f->ses, "select nameLat, pos from Fields where TablesKey = '$Tbl_Leaf' order by pos"))
            positions.append(r.value("nameLat").toString() + r.value("pos").toString());
        QCOMPARE(positions, QStringList({"KeyLink0", "link1", "total2", "_link3", "note4"}));

        QStringList notes;
        for (const Note& n : takeNotes(*f->ses))
            notes.append(QString::number(n.code) + ' ' + n.key);
        // The table's own note comes first, then the changes in the order they were sent, then the
        // two fields that only moved. KeyLink stays at 0 and gets none. The renamed field is still
        // announced under its old key, F_Leaf_amount, since a rename leaves keys alone.
        QCOMPARE(notes, QStringList({"602 $Tbl_Leaf", "603 F_Leaf_flag", "601 F_Leaf_note", "602 F_Leaf_amount",
                                     "602 F_Leaf_link", "602 F_Leaf__link"}));
        Arr view;
        QCOMPARE(tableView(*f->ses, "Leaf", {"L1"}, view), 0);
        // Display columns put "_" before the field's name, and Leaf has a real column called
        // "_link", so the display text of "link" is found under "__link". L1 links to L2, hence
        // its name.
        QCOMPARE(rows(view).value(0).value("__link").toString(), QStringLiteral("Лист 2"));
    }

    // Each case lists the new structure by the stored names ("old>new" renames,
    // "name:size" resizes, "-name" deletes); the fields that changed go as
    // update records, as the constructor sends them.
    void changeKeepsEveryColumnsData_data()
    {
        // "order" is the request in short form, "record" what the record L1 must hold afterwards:
        // its columns after KeyLink, in their new order, each with its value.
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("record");
        QTest::newRow("rename") << QStringList{"KeyLink", "amount>total", "flag", "link", "_link"}
                                << QStringList{"total=1.5", "flag=true", "link=L2", "_link=x"};
        QTest::newRow("move") << QStringList{"KeyLink", "_link", "link", "flag", "amount"}
                              << QStringList{"_link=x", "link=L2", "flag=true", "amount=1.5"};
        // The new size of 1 still fits the stored value "x", so nothing may be cut.
        QTest::newRow("resize") << QStringList{"KeyLink", "amount", "flag", "link", "_link:1"}
                                << QStringList{"amount=1.5", "flag=true", "link=L2", "_link=x"};
        // Neither name is free before the other has been given up, so renaming one column after
        // the other would collide. The values follow the field and not the name: 1.5 ends up under
        // "flag" and true under "amount".
        QTest::newRow("swap two names") << QStringList{"KeyLink", "amount>flag", "flag>amount", "link", "_link"}
                                        << QStringList{"flag=1.5", "amount=true", "link=L2", "_link=x"};
        QTest::newRow("rename and move a reference") << QStringList{"KeyLink", "link>target:40", "amount", "flag", "_link"}
                                                     << QStringList{"target=L2", "amount=1.5", "flag=true", "_link=x"};
        // "flag" becomes free only through the delete in the same request. The old flag value must
        // vanish and not show up under the renamed amount.
        QTest::newRow("rename onto a deleted name") << QStringList{"KeyLink", "-flag", "amount>flag", "link", "_link"}
                                                    << QStringList{"flag=1.5", "link=L2", "_link=x"};
    }
    void changeKeepsEveryColumnsData()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, record);
        const QVector<FieldSpec> stored = leafFields();
        QVector<FieldSpec> structure;
        FieldChanges changes;
        QStringList expectFields;
        for (const QString& entry : order) {
            const bool deleted = entry.startsWith('-');
            // "link>target:40" is cut at the colon into "link>target" and "40", then at ">" into
            // "link" and "target". Without a ">" the first and last name are the same, so the
            // field keeps its name.
            const QStringList sized = entry.mid(deleted ? 1 : 0).split(':');
            const QStringList names = sized.first().split('>');
            // The result is used as an index straight away, so every entry in the data has to
            // begin with a name from leafFields.
            const int at = int(std::find_if(stored.begin(), stored.end(),
                                            [&](const FieldSpec& s) { return s.name == names.first(); })
                               - stored.begin());
            // A copy of the stored field, key included; only name and size are replaced below,
            // which is how the server can match it to the old column.
            FieldSpec s = stored.at(at);
            if (deleted) {
                changes.append({MDR_FLAG_DELETE, s});
                // A deleted field takes no place in the new structure, so the fields after it move
                // up by one.
                continue;
            }
            s.name = names.last();
            s.size = sized.size() > 1 ? sized.last().toInt() : s.size;
            // Before the append, structure.size() is the position this field is about to get, so a
            // difference from "at" means it has moved. With "-flag" in front, link is stored at 3
            // and lands at 2, and so is sent as an update although its name and size are
            // unchanged.
            if (names.size() > 1 || sized.size() > 1 || at != structure.size())
                changes.append({MDR_FLAG_UPDATE, s});
            expectFields.append(QStringLiteral("%1:%2:%3").arg(s.name).arg(structure.size()).arg(s.size));
            structure.append(s);
        }
        auto other = f->another(QStringLiteral("other"));
        QString text;
        QCOMPARE(changeTable(*f->ses, "Leaf", "$Tbl_Leaf", "$Tbl_Mid", QString(), structure, changes, &text), 0);

        QStringList names = {"KeyLink"};
        for (const QString& r : record)
            names.append(r.section('=', 0, 0));
        QCOMPARE(columnsOf(*f->ses, "Leaf"), names);
        const QList<QVariantMap> leaf = select(*f->ses, "select * from Leaf order by KeyLink");
        QCOMPARE(leaf.size(), 2);
        // The first record by KeyLink is L1, the one the expected values describe.
        for (const QString& r : record)
            QCOMPARE(r.section('=', 0, 0) + '=' + leaf.at(0).value(r.section('=', 0, 0)).toString(), r);
        QStringList fields;
        for (const QVariantMap& r : select(*f->ses, "select * from Fields where TablesKey = '$Tbl_Leaf' order by pos"))
            fields.append(QStringLiteral("%1:%2:%3").arg(r.value("nameLat").toString(), r.value("pos").toString(),
                                                         r.value("size_").toString()));
        QCOMPARE(fields, expectFields);
        // The chain still joins, and the other user heard of every change.
        Arr view;
        QCOMPARE(tableView(*f->ses, "Leaf", {"L1"}, view), 0);
        QCOMPARE(rows(view).value(0).value("name").toString(), QStringLiteral("Лист 1"));
        const QList<Note> notes = takeNotes(*other);
        QVERIFY(!notes.isEmpty());
        QCOMPARE(notes.first().code, 602);
        QCOMPARE(notes.first().key, QStringLiteral("$Tbl_Leaf"));
        // One note for the table and one for each change sent. "rename onto a deleted name" sends
        // a delete, the rename of amount, and the moved link and _link, 4 changes and so 5 notes.
        QCOMPARE(notes.size(), 1 + changes.size());
    }

    // A change that fails while it is being applied (here the unique index of
    // "Measurement" over values that repeat) leaves the table, its records and
    // the schema records as they were, and tells nobody.
    void changeFailingMidwayKeepsEverything()
    {
        // The column starts out as "n" so that the value 1 can be stored twice. Under the name
        // "locId" the second insert would already be refused, as
        // measurementStaysUniqueAfterAChange shows.
        QVector<FieldSpec> m = {field("Measurement", "KeyLink", "GUID"), field("Measurement", "n", "INTEGER")};
        QCOMPARE(createTable(*f->ses, "Measurement", m), 0);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "a"}, {"n", 1}}, {{"KeyLink", "b"}, {"n", 1}}}),
                 0);
        // Empties the notes of the create and the inserts; otherwise the last check for silence
        // would find those.
        takeNotes(*f->ses);
        // The snapshot does not cover Measurement, so its record count is appended.
        const QString before = snapshot(*f->ses) + select(*f->ses, "select count(*) as c from Measurement").value(0).value("c").toString();
        // Copying the stored field keeps its key, which makes this a rename of "n".
        FieldSpec locId = m[1];
        locId.name = "locId";
        QString text;
        QVERIFY(changeTable(*f->ses, "Measurement", "$Tbl_Measurement", QString(), QString(), {m[0], locId},
                            {{MDR_FLAG_UPDATE, locId}}, &text)
                != 0);
        QVERIFY(!text.isEmpty());
        QCOMPARE(snapshot(*f->ses) + select(*f->ses, "select count(*) as c from Measurement").value(0).value("c").toString(), before);
        QCOMPARE(columnsOf(*f->ses, "Measurement"), QStringList({"KeyLink", "n"}));
        QVERIFY(takeNotes(*f->ses).isEmpty());
        // The server's picture of the schema went back too: the old name still works.
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_UPDATE, {{{"KeyLink", "a"}, {"n", 2}}}), 0);
    }

    // Folders are plain records of "TablesType": the constructor sends each
    // change alone, outside any block, and it is committed at once.
    void folderChangesAreCommittedAlone()
    {
        auto other = f->another(QStringLiteral("other"));
        QCOMPARE(other->BlockBeg(), 0);
        // Leaf has no record "nope", yet inside a block the call still answers 0; the failure only
        // comes out at BlockEnd. Until then the block stays open while the first session makes its
        // changes.
        QCOMPARE(update(*other, "Leaf", MDR_FLAG_UPDATE, {{{"KeyLink", "nope"}, {"amount", 1.0}}}), 0);
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_INSERT,
                        {{{"KeyLink", "TABLES_T02"}, {"nameLoc", QStringLiteral("Новая папка")}, {"hide", false}}}),
                 0);
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_UPDATE,
                        {{{"KeyLink", "TABLES_T02"}, {"nameLoc", QStringLiteral("Насосы")}, {"hide", true}}}),
                 0);
        QVERIFY(other->BlockEnd(true, nullptr) != 0); // the other user's block fails on its own
        // Read after the other block has failed, to show that the folder changes were not undone
        // along with it.
        const QVariantMap folder = select(*f->ses, "select * from TablesType where KeyLink = 'TABLES_T02'").value(0);
        QCOMPARE(folder.value("nameLoc").toString(), QStringLiteral("Насосы"));
        QCOMPARE(folder.value("hide").toBool(), true);
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_DELETE, {{{"KeyLink", "TABLES_T02"}}}), 0);
        QCOMPARE(update(*f->ses, "TablesType", MDR_FLAG_DELETE, {{{"KeyLink", "TABLES_T02"}}}), 5); // gone already
        QStringList notes;
        for (const Note& n : takeNotes(*other))
            notes.append(QStringLiteral("%1 %2 %3 %4").arg(n.code).arg(n.key, n.text, n.record.value("nameLoc").toString()));
        // The delete note carries no "nameLoc", which is why the last text ends in a blank. The
        // second delete, answered with 5, adds no note.
        QCOMPARE(notes, QStringList({"601 TABLES_T02 NCI:TablesType,tester Новая папка",
                                     "602 TABLES_T02 NCI:TablesType,tester Насосы", "603 TABLES_T02 NCI:TablesType,tester "}));
    }

    void changeRefused_data()
    {
        // As in createRefused, the tags pick the branch by their exact text. A tag without a
        // branch of its own would fall into the last one and be run as "parent is the table
        // itself".
        QTest::addColumn<int>("code");
        QTest::newRow("column disappears without a delete record") << -2;
        QTest::newRow("structure names an undescribed field") << -2;
        QTest::newRow("delete of KeyLink") << -2;
        QTest::newRow("rename of KeyLink") << -2;
        QTest::newRow("rename onto another field") << -2;
        QTest::newRow("rename to a non-identifier") << -2;
        QTest::newRow("update of an unknown field") << 5;
        QTest::newRow("delete of another table's field") << 5;
        QTest::newRow("parent makes a cycle") << -2;
        QTest::newRow("parent is the table itself") << -2;
        QTest::newRow("missing parent") << 5;
        QTest::newRow("unknown table key") << 5;
        QTest::newRow("rename onto a taken table") << -2;
        QTest::newRow("insert record for the table") << -2;
        QTest::newRow("unknown type") << -2;
    }
    void changeRefused()
    {
        QFETCH(int, code);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Every case starts from a request that would change nothing and spoils one part of it, so
        // the code can be put down to that part.
        QVector<FieldSpec> structure = leafFields();
        FieldChanges changes;
        QString name = "Leaf", key = "$Tbl_Leaf", parent = "$Tbl_Mid";
        uint32_t tableFlags = MDR_FLAG_UPDATE;
        if (tag == "column disappears without a delete record") {
            structure.remove(2);
        } else if (tag == "structure names an undescribed field") {
            structure.append(field("Leaf", "extra", "CHAR"));
        } else if (tag == "delete of KeyLink") {
            // takeFirst removes KeyLink from the structure and hands it to the delete record. The
            // two agree, so what is refused is the loss of KeyLink itself.
            changes = {{MDR_FLAG_DELETE, structure.takeFirst()}};
        } else if (tag == "rename of KeyLink") {
            structure[0].name = "Id";
            changes = {{MDR_FLAG_UPDATE, structure[0]}};
        } else if (tag == "rename onto another field") {
            // Here "flag" keeps its own name, so two columns would share it. In "swap two names"
            // above the same rename is accepted because flag gives its name up in the same
            // request.
            structure[1].name = "flag";
            changes = {{MDR_FLAG_UPDATE, structure[1]}};
        } else if (tag == "rename to a non-identifier") {
            structure[1].name = "to tal";
            changes = {{MDR_FLAG_UPDATE, structure[1]}};
        } else if (tag == "update of an unknown field") {
            // The name "amount" is right and only the key is unknown. The answer 5 shows that the
            // key decides which field is meant.
            changes = {{MDR_FLAG_UPDATE, field("Leaf", "amount", "FLOAT", "no-such-key")}};
        } else if (tag == "delete of another table's field") {
            // This field does exist in Fields, but under Mid; the key alone must not be enough to
            // delete it through a request for Leaf.
            changes = {{MDR_FLAG_DELETE, field("Mid", "state", "INTEGER")}};
        } else if (tag == "unknown type") {
            structure[1].type = "STRING";
            changes = {{MDR_FLAG_UPDATE, structure[1]}};
        } else if (tag == "unknown table key") {
            key = "$Tbl_Nope";
        } else if (tag == "rename onto a taken table") {
            name = "Ref";
        } else if (tag == "insert record for the table") {
            tableFlags = MDR_FLAG_INSERT;
        } else {
            // Base is the root of Mid and Leaf: giving it a parent down its own chain.
            name = "Base";
            key = "$Tbl_Base";
            // With Leaf as the parent of Base the chain would run Base, Leaf, Mid and back to
            // Base.
            parent = tag == "parent makes a cycle" ? "$Tbl_Leaf" : tag == "missing parent" ? "$Tbl_Nope" : "$Tbl_Base";
            // Base's own columns replace those of Leaf, so that the structure is in order and the
            // parent is all there is to refuse.
            structure = {field("Base", "KeyLink", "GUID"), field("Base", "name", "CHAR"), field("Base", "memo", "MEMO"),
                         field("Base", "blob", "BLOB")};
        }
        const QString before = snapshot(*f->ses);
        QString text;
        QCOMPARE(changeTable(*f->ses, name, key, parent, QString(), structure, changes, &text, tableFlags), code);
        QVERIFY(!text.isEmpty());
        QCOMPARE(snapshot(*f->ses), before);
        QCOMPARE(columnsOf(*f->ses, "Leaf"), QStringList({"KeyLink", "amount", "flag", "link", "_link"}));
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    void renameTableKeepsRecordsAndReferences()
    {
        // The fields are those already stored, so the request has no field changes; only the
        // table's name differs while its key stays "$Tbl_Ref".
        const QVector<FieldSpec> ref = {field("Ref", "KeyLink", "GUID"), field("Ref", "title", "CHAR")};
        QCOMPARE(changeTable(*f->ses, "Reference", "$Tbl_Ref", QString(), "FIELDS=title", ref, {}), 0);
        QCOMPARE(packet(*f->ses, "TableStructure", "Ref", nullptr), 5);
        QCOMPARE(select(*f->ses, "select * from Reference order by KeyLink").value(0).value("title").toString(),
                 QStringLiteral("Первый"));
        // Mid names it by key, so its display texts still come through.
        Arr view;
        QCOMPARE(tableView(*f->ses, "Mid", {"L1"}, view), 0);
        QCOMPARE(rows(view).value(0).value("_ref").toString(), QStringLiteral("Первый"));
        // Differs from "Reference" in case only, and that counts as taken. The field is built
        // under "R2" so that its key does not clash with a stored one.
        QCOMPARE(createTable(*f->ses, "REFERENCE", {field("R2", "KeyLink", "GUID")}), -2); // the new name is taken
    }

    void measurementStaysUniqueAfterAChange()
    {
        QVector<FieldSpec> m = {field("Measurement", "KeyLink", "GUID"), field("Measurement", "locId", "INTEGER")};
        QCOMPARE(createTable(*f->ses, "Measurement", m), 0);
        const FieldSpec name = field("Measurement", "name", "CHAR");
        // Adding an unrelated column is enough to put the table through a change. The two inserts
        // below then differ in KeyLink but share locId 1, so the second can only be refused if
        // uniqueness outlived that change.
        QCOMPARE(changeTable(*f->ses, "Measurement", "$Tbl_Measurement", QString(), QString(), {m[0], m[1], name},
                             {{MDR_FLAG_INSERT, name}}),
                 0);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "a"}, {"locId", 1}}}), 0);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "b"}, {"locId", 1}}}), -2);
    }

    void dropTable()
    {
        auto request = [&](const QString& name) { return schemaRequest(*f->ses, "TBL_DELETE", name, nullptr, nullptr, nullptr); };
        // A table that is still somebody's parent cannot go, so a chain has to be dropped from its
        // end: Leaf first, then Mid, which succeeds in the last line.
        QCOMPARE(request("Mid"), -2); // Leaf names it as its parent
        QCOMPARE(request("Nope"), 5);
        QCOMPARE(request("Tables"), -2);
        // The whole text is looked up as one table name and not found, hence 5. That Mid was not
        // dropped by it shows in the count below.
        QCOMPARE(request("Leaf\"; drop table \"Mid"), 5);
        QVERIFY(takeNotes(*f->ses).isEmpty());

        QCOMPARE(request("Leaf"), 0);
        QCOMPARE(packet(*f->ses, "TableStructure", "Leaf", nullptr), 5);
        QVERIFY(select(*f->ses, "select * from Fields where TablesKey = '$Tbl_Leaf'").isEmpty());
        QVERIFY(select(*f->ses, "select * from Tables where KeyLink = '$Tbl_Leaf'").isEmpty());
        // The records' parts in the parent tables stay, as records of those tables.
        QCOMPARE(select(*f->ses, "select * from Mid").size(), 3);
        const QList<Note> notes = takeNotes(*f->ses);
        // Five fields and the table make 6. The table's note comes last here, the reverse of a
        // create.
        QCOMPARE(notes.size(), 6);
        for (const Note& n : notes)
            QCOMPARE(n.code, 603);
        QCOMPARE(notes.last().key, QStringLiteral("$Tbl_Leaf"));
        QCOMPARE(notes.last().text, QStringLiteral("NCI:Tables,tester"));
        QCOMPARE(request("Mid"), 0);
    }

private:
    std::unique_ptr<ServerFixture> f;
};

QTEST_MAIN(TestServerSchema)
#include "tst_server_schema.moc"
