// Requests that would lose or alter data without saying so are refused and
// change nothing: type changes that would convert stored values, moving a
// table that holds records, NaN, a field given twice in one record, and names
// holding a zero byte. What stays allowed is shown beside each.
#include <QtTest>

#include <cmath>
#include <limits>

#include "ServerFixture.h"

using namespace fx;

namespace {

// Everything a request could touch: the schema records and every table's rows.
QString snapshot(CZunCliSes& ses)
{
    // The result is one string, so two snapshots taken around a request compare with a single
    // QCOMPARE. Sorting by KeyLink keeps equal contents in equal order.
    QStringList sql = {"select * from TablesType order by KeyLink", "select * from Tables order by KeyLink",
                       "select * from Fields order by KeyLink"};
    // Table names come from the Tables records at the time of the call, so a table that a request
    // added or removed also changes the snapshot.
    for (const QVariantMap& t : select(ses, "select nameLat from Tables order by nameLat"))
        sql.append("select * from " + t.value("nameLat").toString() + " order by KeyLink");
    QStringList parts;
    // The statement itself goes in before its rows, so a table shows up even when it is empty.
    // QVariantMap iterates in key order, which makes column order irrelevant. The type name is
    // added because the values alone could print alike: an integer 3 and a double 3.0 both give
    // "3".
    for (const QString& s : sql) {
        parts.append(s);
        for (const QVariantMap& r : select(ses, s))
            for (auto it = r.constBegin(); it != r.constEnd(); ++it)
                parts.append(it.key() + '=' + it.value().toString() + ':' + it.value().typeName());
    }
    return parts.join('|');
}

// Gives the bytes of an array as they are handed to sqlUpdate. The caller keeps ownership of the
// array.
QByteArray packed(MDArray* arr)
{
    // The first call has no buffer and only yields the size needed; the second fills a buffer of
    // exactly that size. The array must not change between the two.
    QByteArray buf(MDXArrayPack(arr, nullptr, 0), Qt::Uninitialized);
    MDXArrayPack(arr, buf.data(), buf.size());
    return buf;
}

// Reads the status in field 0 of a reply and frees the reply, so a call's result can be passed in
// directly and must not be used afterwards.
int statusOf(MDXCliParam* reply)
{
    // A null reply becomes -100, which differs from the statuses the tests compare with (0, 5 and
    // -2) and so can't pass for a success or a refusal.
    const int status = reply ? MDRGetAsInt32(reply, 0) : -100;
    MDXParamFree(reply);
    return status;
}

// Sets and marks the last field of the last record of an array (a field whose
// name an earlier field has too, so addRecord would not find it).
void setLast(MDArray* arr, const QVariant& value)
{
    // Needs at least one field and one record, so the extra field has to be defined and the record
    // added before this is called.
    MDRData* rec = MDARecAt(arr, MDARecTotal(arr) - 1);
    MDRField* f = MDAFldByNum(arr, MDAFldCount(arr) - 1);
    // The text variant below holds only a pointer into these bytes, so they must stay alive until
    // MDRSetVal has run.
    const QByteArray bytes = value.toString().toUtf8();
    MDRVar v{};
    // The field's own type decides which member of the variant is filled. The QVariant is
    // converted to fit, so 3.0 for a double field goes in as a double and "L7" for a text field as
    // UTF-8.
    v.type = MDRFldType(f);
    if (v.type == MDR_INT32)
        v.v.i = value.toInt();
    else if (v.type == MDR_DOUBLE)
        v.v.d = value.toDouble();
    else
        v.v.t = {int32_t(bytes.size()), bytes.constData()};
    MDRSetVal(f, rec, &v);
    MDRSetUser(f, rec, 1);
}

// A table "T" with KeyLink and "reading" of the given type, holding these values.
QString makeT(CZunCliSes& ses, const QString& type, const QVariantList& values)
{
    // An empty result means success; otherwise the text says which step failed. Callers compare it
    // with QString(), so a failed setup prints its reason.
    QString text;
    if (createTable(ses, "T", {field("T", "KeyLink", "GUID"), field("T", "reading", type)}, {}, {}, &text) != 0)
        return "create: " + text;
    QList<Values> records;
    // Keys are k0, k1 and so on, so reading back in KeyLink order gives the values in the order
    // passed. That holds for up to ten values, since "k10" sorts before "k2".
    for (int i = 0; i < values.size(); ++i)
        records.append({{"KeyLink", QStringLiteral("k%1").arg(i)}, {"reading", values.at(i)}});
    if (!records.isEmpty() && update(ses, "T", MDR_FLAG_INSERT, records) != 0)
        return QStringLiteral("insert failed");
    // Creating and filling the table leaves notes of its own. They are dropped here so that a test
    // sees just those of its type change.
    takeNotes(ses);
    return {};
}

int retypeT(CZunCliSes& ses, const QString& type, QString* text)
{
    // The new type has to appear twice in the request: in the full structure of the table and in
    // the update record for the field. Using one FieldSpec for both keeps them in agreement.
    const FieldSpec reading = field("T", "reading", type);
    return changeTable(ses, "T", "$Tbl_T", {}, {}, {field("T", "KeyLink", "GUID"), reading}, {{MDR_FLAG_UPDATE, reading}},
                       text);
}

// The Fields record of Leaf's "amount" as an update, with one field of the
// array given twice when `twice` names it.
int changeAmount(CZunCliSes& ses, const char* twice, const QVariant& first, const QVariant& second, QString* text)
{
    // The structures of Tables and Fields serve as the arrays that the schema records are added
    // to. If either can't be fetched the result is -100, which no caller takes for a refusal.
    Arr tbl, tables, fields;
    if (packet(ses, "TableStructure", "Tables", tables) || packet(ses, "TableStructure", "Fields", fields))
        return -100;
    // Just "nameLoc" is doubled in the Tables record; another name is looked up in the Fields
    // array, so it must be a field there.
    MDArray* target = qstrcmp(twice, "nameLoc") == 0 ? tables.get() : fields.get();
    // Adds a second field with the name and type of the first. This comes before the records are
    // added, so that the record has a place for both values.
    defineFields(target, {{twice, MDRFldType(MDAFldByName(target, twice))}});
    FieldSpec link = field("Leaf", "link", "GUID_REF");
    link.ref = "$Tbl_Mid";
    QVector<FieldSpec> structure = {field("Leaf", "KeyLink", "GUID"), field("Leaf", "amount", "FLOAT"),
                                    field("Leaf", "flag", "BOOLEAN"), link, field("Leaf", "_link", "CHAR")};
    // For a doubled name the table structure follows the second value. With "total" and "sum", the
    // structure says "sum", and the Fields record says first "total" and then "sum".
    if (qstrcmp(twice, "nameLat") == 0)
        structure[1].name = second.toString();
    structureOf(tbl, structure);
    // "$Tbl_Mid" is the parent Leaf already has, so the request asks for no move and can't be
    // refused for one.
    addTablesRecord(tables, MDR_FLAG_UPDATE, "$Tbl_Leaf", "Leaf", "$Tbl_Mid", {});
    addFieldRecord(fields, MDR_FLAG_UPDATE, "$Tbl_Leaf", structure.at(1), 1);
    // The first field of the name as found by name, the second one the last field.
    MDRData* rec = MDARecAt(target, MDARecTotal(target) - 1);
    // Kept in a local because the text variant points into it until MDRSetVal returns.
    QByteArray bytes = first.toString().toUtf8();
    MDRField* one = MDAFldByName(target, twice);
    MDRVar var{};
    // Handles 32-bit integers and text. A data row that doubles a field of another type needs a
    // branch here, as setLast has for doubles.
    var.type = MDRFldType(one);
    if (var.type == MDR_INT32)
        var.v.i = first.toInt();
    else
        var.v.t = {int32_t(bytes.size()), bytes.constData()};
    MDRSetVal(one, rec, &var);
    // This must come after the records are added, because it writes to the last record. The name
    // lookup above finds the first field, so the second can be reached by its position alone.
    setLast(target, second);
    return schemaRequest(ses, "TBL_CHANGE", "Leaf", tbl, tables, fields, text);
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and
// "_data". The refusal tests share one pattern: take a snapshot, send the request, expect a
// failure, then check that the snapshot is the same and that no notes were left.
class TestServerRefusals : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The counter gives every run its own database file
    // (db0.sqlite, db1.sqlite and so on), so nothing written by one row reaches the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start(false, m_dir.filePath(QStringLiteral("db%1.sqlite").arg(m_files++))));
        // The tests count on the tables Base, Mid, Leaf and Ref and on records such as L1, M1 and
        // R1 being there without creating them.
        QVERIFY(makeChain(*f->ses));
    }
    void cleanup() { f.reset(); }

    // Each would turn at least one stored value into another one.
    void typeChangeThatAltersAValueIsRefused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QVariantList>("values");
        const double inf = std::numeric_limits<double>::infinity();
        // One bad value is enough: 3.0 would fit an integer, 2.7 would not, and the whole change
        // is refused.
        QTest::newRow("fraction to INTEGER") << "FLOAT" << "INTEGER" << QVariantList{3.0, 2.7};
        QTest::newRow("past 32 bits to INTEGER") << "FLOAT" << "INTEGER" << QVariantList{1e12};
        // 2147483648 is 2^31, one more than the largest signed 32-bit integer. The largest one
        // itself appears among the changes that are allowed.
        QTest::newRow("just past 32 bits to INTEGER") << "FLOAT" << "INTEGER" << QVariantList{2147483648.0};
        QTest::newRow("infinity to INTEGER") << "FLOAT" << "INTEGER" << QVariantList{inf};
        // The fraction .25 is the time part of the value and would be lost in an integer.
        QTest::newRow("time of day to INTEGER") << "DATETIME" << "INTEGER" << QVariantList{45000.25};
        QTest::newRow("text with junk to INTEGER") << "CHAR" << "INTEGER" << QVariantList{"12", "12abc"};
        QTest::newRow("empty text to INTEGER") << "CHAR" << "INTEGER" << QVariantList{""};
        QTest::newRow("text past 32 bits to INTEGER") << "CHAR" << "INTEGER" << QVariantList{"3000000000"};
        // "007" would become 7 and read back as "7", so the text is altered even though its number
        // is not.
        QTest::newRow("text with leading zero to INTEGER") << "CHAR" << "INTEGER" << QVariantList{"007"};
        QTest::newRow("memo to INTEGER") << "MEMO" << "INTEGER" << QVariantList{"abc"};
        QTest::newRow("text with junk to FLOAT") << "CHAR" << "FLOAT" << QVariantList{"2.5kg"};
        QTest::newRow("word to BOOLEAN") << "CHAR" << "BOOLEAN" << QVariantList{QStringLiteral("да")};
        // 1 has an exact BOOLEAN counterpart. 2 could only become true, which is indistinguishable
        // from 1 afterwards.
        QTest::newRow("two to BOOLEAN") << "INTEGER" << "BOOLEAN" << QVariantList{1, 2};
        QTest::newRow("fraction to BOOLEAN") << "FLOAT" << "BOOLEAN" << QVariantList{0.5};
        // As a double, 0.1 + 0.2 is 0.30000000000000004. Written with 15 significant digits it
        // becomes 0.3, which is a different double.
        QTest::newRow("digits lost in the text") << "FLOAT" << "CHAR" << QVariantList{0.1 + 0.2};
        QTest::newRow("Cyrillic text to BLOB") << "CHAR" << "BLOB" << QVariantList{QStringLiteral("Щит")};
        QTest::newRow("number to BLOB") << "INTEGER" << "BLOB" << QVariantList{5};
        // The byte 0xff never occurs in valid UTF-8, so these bytes have no faithful text form.
        QTest::newRow("bytes to CHAR") << "BLOB" << "CHAR" << QVariantList{QByteArray("\xff\x01", 2)};
    }
    void typeChangeThatAltersAValueIsRefused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QVariantList, values);
        // A helper's failure shows up here as text, before anything about the type change itself
        // is checked.
        QCOMPARE(makeT(*f->ses, from, values), QString());
        const QString before = snapshot(*f->ses);
        QString text;
        // -2 is the status these tests expect for a refusal. The message must also name the field,
        // so that the sender can tell which one stood in the way.
        QCOMPARE(retypeT(*f->ses, to, &text), -2);
        QVERIFY2(text.contains("reading"), qPrintable(text));
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
        // The table still takes its old type's values.
        QCOMPARE(update(*f->ses, "T", MDR_FLAG_UPDATE, {{{"KeyLink", "k0"}, {"reading", values.first()}}}), 0);
    }

    // Each keeps every value as the client reads it back.
    void typeChangeThatKeepsTheValuesIsDone_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QVariantList>("after");
        const QVariant none;
        // With no records there is no value to alter, so even a pair of types that is refused for
        // some texts goes through.
        QTest::newRow("empty table, CHAR to INTEGER") << "CHAR" << "INTEGER" << QVariantList{} << QVariantList{};
        // -2147483648 is the smallest 32-bit integer and still fits. It is written as -2147483647
        // - 1 because the literal 2147483648 alone is too big for an int. The unset value must
        // stay unset and not turn into 0.
        QTest::newRow("whole numbers to INTEGER")
            << "FLOAT" << "INTEGER" << QVariantList{3.0, -2147483648.0, none} << QVariantList{3, int(-2147483647 - 1), none};
        // A double holds every 32-bit integer exactly, so the largest one survives the change.
        QTest::newRow("INTEGER to FLOAT") << "INTEGER" << "FLOAT" << QVariantList{7, 2147483647}
                                          << QVariantList{7.0, 2147483647.0};
        QTest::newRow("INTEGER to CHAR") << "INTEGER" << "CHAR" << QVariantList{7, -1} << QVariantList{"7", "-1"};
        QTest::newRow("FLOAT to CHAR") << "FLOAT" << "CHAR" << QVariantList{2.5} << QVariantList{"2.5"};
        QTest::newRow("digits to INTEGER") << "CHAR" << "INTEGER" << QVariantList{"12", "-40", none}
                                           << QVariantList{12, -40, none};
        QTest::newRow("numbers to FLOAT") << "CHAR" << "FLOAT" << QVariantList{"2.5", "2"} << QVariantList{2.5, 2.0};
        QTest::newRow("0 and 1 to BOOLEAN") << "INTEGER" << "BOOLEAN" << QVariantList{0, 1} << QVariantList{false, true};
        QTest::newRow("BOOLEAN to INTEGER") << "BOOLEAN" << "INTEGER" << QVariantList{true, false} << QVariantList{1, 0};
        QTest::newRow("CHAR to MEMO") << "CHAR" << "MEMO" << QVariantList{QStringLiteral("а\nб")}
                                      << QVariantList{QStringLiteral("а\nб")};
        // Plain Latin text is allowed into a BLOB, in contrast to the Cyrillic text in the refused
        // rows.
        QTest::newRow("Latin text to BLOB") << "CHAR" << "BLOB" << QVariantList{"abc"} << QVariantList{QByteArray("abc")};
        QTest::newRow("DATETIME to FLOAT") << "DATETIME" << "FLOAT" << QVariantList{45000.25} << QVariantList{45000.25};
    }
    void typeChangeThatKeepsTheValuesIsDone()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QVariantList, values);
        QFETCH(QVariantList, after);
        QCOMPARE(makeT(*f->ses, from, values), QString());
        QString text;
        QCOMPARE(retypeT(*f->ses, to, &text), 0);
        QVariantList read;
        for (const QVariantMap& r : select(*f->ses, "select reading from T order by KeyLink"))
            read.append(r.value("reading"));
        QCOMPARE(read, after);
        // Besides the values, the schema record must show the new type. Its key is "$FieldsType"
        // plus the type name, for example "$FieldsTypeINTEGER".
        QCOMPARE(select(*f->ses, "select FieldsTypeKey from Fields where KeyLink = 'F_T_reading'").value(0).value("FieldsTypeKey"),
                 QVariant("$FieldsType" + to));
        // A type change leaves two notes, and their order is part of the check: the one for the
        // field's record comes second.
        const QList<Note> notes = takeNotes(*f->ses);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(1).key, QStringLiteral("F_T_reading"));
    }

    // Its records would lose their rows in the new chain.
    void moveOfATableWithRecordsIsRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("newParent");
        QTest::newRow("under another parent") << "Leaf" << "$Tbl_Mid" << "$Tbl_Base";
        QTest::newRow("out of its chain") << "Leaf" << "$Tbl_Mid" << "";
        QTest::newRow("a root under a parent") << "Ref" << "" << "$Tbl_Base";
    }
    void moveOfATableWithRecordsIsRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, parent);
        QFETCH(QString, newParent);
        Arr structure;
        QCOMPARE(packet(*f->ses, "TableStructure", table.toUtf8(), structure), 0);
        QVector<FieldSpec> fields;
        // Rebuilds the structure from the stored Fields records in their stored order, so that the
        // request differs from the present state in its parent alone and a refusal can have no
        // other cause.
        for (const QVariantMap& r : select(*f->ses, "select * from Fields where TablesKey = '$Tbl_" + table + "' order by pos")) {
            // Cuts off the 11 characters of "$FieldsType", so "$FieldsTypeGUID" gives "GUID", the
            // form that field() takes.
            FieldSpec s = field(table, r.value("nameLat").toString(), r.value("FieldsTypeKey").toString().mid(11));
            s.ref = r.value("TablesRefKey").toString();
            fields.append(s);
        }
        // The table's param is sent back as stored for the same reason: a different one would be a
        // second change in the request.
        const QString param = select(*f->ses, "select param from Tables where nameLat = '" + table + "'").value(0).value("param").toString();
        const QString before = snapshot(*f->ses);
        QString text;
        // The list of field changes is empty, and the message must name the table, since no field
        // is at fault.
        QCOMPARE(changeTable(*f->ses, table, "$Tbl_" + table, newParent, param, fields, {}, &text), -2);
        QVERIFY2(text.contains(table), qPrintable(text));
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
        // Sent with the parent it has, the same request goes through.
        QCOMPARE(changeTable(*f->ses, table, "$Tbl_" + table, parent, param, fields, {}, &text), 0);
    }

    void moveOfAnEmptyTableIsDone()
    {
        const QVector<FieldSpec> pump = {field("Pump", "KeyLink", "GUID"), field("Pump", "power", "FLOAT")};
        QCOMPARE(createTable(*f->ses, "Pump", pump, "$Tbl_Base"), 0);
        // A record goes in and out again before the move. What counts is that the table is empty
        // when the request comes, not that it never held anything.
        QCOMPARE(update(*f->ses, "Pump", MDR_FLAG_INSERT, {{{"KeyLink", "L1"}, {"power", 2.0}}}), 0);
        QCOMPARE(update(*f->ses, "Pump", MDR_FLAG_DELETE, {{{"KeyLink", "L1"}}}), 0);
        // Drops the notes of the creation, the insert and the delete, which would upset the count
        // after the move.
        takeNotes(*f->ses);
        QCOMPARE(changeTable(*f->ses, "Pump", "$Tbl_Pump", "$Tbl_Mid", {}, pump, {}), 0);
        QCOMPARE(select(*f->ses, "select parent from Tables where KeyLink = '$Tbl_Pump'").value(0).value("parent").toString(),
                 QStringLiteral("$Tbl_Mid"));
        // One note, as no field changes with the move; a type change gives two.
        QCOMPARE(takeNotes(*f->ses).size(), 1);
        // The new chain is joined: a record of Mid's chain shows its state.
        QCOMPARE(update(*f->ses, "Pump", MDR_FLAG_INSERT, {{{"KeyLink", "M1"}, {"power", 3.0}}}), 0);
        Arr view;
        QCOMPARE(tableView(*f->ses, "Pump", {}, view), 0);
        // Pump has no "name" field of its own, so this value can come only through the join with
        // the table's new chain.
        QCOMPARE(rows(view).value(0).value("name").toString(), QStringLiteral("Средний"));
        QCOMPARE(rows(view).value(0).value("state").toInt(), 0);
    }

    void notANumberIsRefused_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("asText");
        // L9 is a key not yet in use, for inserts; L1 belongs to an existing record, for updates.
        QTest::newRow("insert") << uint(MDR_FLAG_INSERT) << "L9" << false;
        QTest::newRow("update") << uint(MDR_FLAG_UPDATE) << "L1" << false;
        QTest::newRow("insert of the text nan") << uint(MDR_FLAG_INSERT) << "L9" << true;
        QTest::newRow("update to the text nan") << uint(MDR_FLAG_UPDATE) << "L1" << true;
    }
    void notANumberIsRefused()
    {
        QFETCH(uint, flags);
        QFETCH(QString, key);
        QFETCH(bool, asText);
        const QString before = snapshot(*f->ses);
        Arr arr;
        // The array is built by hand so that "amount" can be sent either as a double or as text.
        // The text "nan" must not slip in as a number by conversion.
        defineFields(arr, {{"KeyLink", MDR_TEXT}, {"amount", asText ? uint8_t(MDR_TEXT) : uint8_t(MDR_DOUBLE)}});
        addRecord(arr, flags,
                  {{"KeyLink", key},
                   {"amount", asText ? QVariant("nan") : QVariant(std::numeric_limits<double>::quiet_NaN())}});
        QCOMPARE(f->ses->SqlUpdate("Leaf", arr, true, nullptr), -2);
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    // An infinity is kept as it was sent and read back as sent.
    void infinityIsKept()
    {
        const double inf = std::numeric_limits<double>::infinity();
        // Both signs are sent in one request, so a mix-up between them would show as well.
        QCOMPARE(update(*f->ses, "Leaf", MDR_FLAG_UPDATE, {{{"KeyLink", "L1"}, {"amount", inf}}, {{"KeyLink", "L2"}, {"amount", -inf}}}),
                 0);
        const QList<QVariantMap> leaf = select(*f->ses, "select amount from Leaf order by KeyLink");
        QCOMPARE(leaf.value(0).value("amount").toDouble(), inf);
        QCOMPARE(leaf.value(1).value("amount").toDouble(), -inf);
        // There is one note per record, in the order sent. The first carries L1's value, so an
        // infinity also has to survive the way into the notes.
        const QList<Note> notes = takeNotes(*f->ses);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(0).record.value("amount").toDouble(), inf);
    }

    // Two fields of one name in a change array: one of the values would be dropped.
    void fieldTwiceInAChangeIsRefused_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("second");
        QTest::newRow("insert") << uint(MDR_FLAG_INSERT) << "amount";
        QTest::newRow("update") << uint(MDR_FLAG_UPDATE) << "amount";
        QTest::newRow("update of KeyLink") << uint(MDR_FLAG_UPDATE) << "KeyLink";
        // SQLite compares column names without regard to case, so "Amount" and "amount" are the
        // same column.
        QTest::newRow("the name in other case") << uint(MDR_FLAG_UPDATE) << "Amount";
    }
    void fieldTwiceInAChangeIsRefused()
    {
        QFETCH(uint, flags);
        QFETCH(QString, second);
        const QString before = snapshot(*f->ses);
        // Held in a local because the field definition below takes a pointer into it.
        const QByteArray name = second.toUtf8();
        const bool key = second == "KeyLink";
        Arr arr;
        defineFields(arr, {{"KeyLink", MDR_TEXT}, {"amount", MDR_DOUBLE}, {name.constData(), key ? uint8_t(MDR_TEXT) : uint8_t(MDR_DOUBLE)}});
        // addRecord finds fields by name and leaves the doubled one alone, so setLast fills that
        // in. For "amount" the record then says both 2.0 and 3.0; for "KeyLink" it says both L1
        // and L7.
        addRecord(arr, flags, {{"KeyLink", flags == MDR_FLAG_INSERT ? "L9" : "L1"}, {"amount", 2.0}});
        setLast(arr, key ? QVariant("L7") : QVariant(3.0));
        QString text;
        QCOMPARE(f->server.sqlUpdate(f->ses.get(), "Leaf", packed(arr), &text), -2);
        // Case is ignored because the message may name the field in either spelling.
        QVERIFY2(text.contains(second, Qt::CaseInsensitive), qPrintable(text));
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    // The same in the records of a schema request, and a field named twice
    // by two records of one request.
    void fieldTwiceInASchemaRequestIsRefused_data()
    {
        QTest::addColumn<QString>("twice");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::newRow("Tables record") << "nameLoc" << QVariant("Leaf one") << QVariant("Leaf two");
        // Two names for one field: whichever was kept, the other rename would be lost.
        QTest::newRow("Fields record, its name") << "nameLat" << QVariant("total") << QVariant("sum");
        QTest::newRow("Fields record, its size") << "size_" << QVariant(8) << QVariant(16);
    }
    void fieldTwiceInASchemaRequestIsRefused()
    {
        QFETCH(QString, twice);
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        const QString before = snapshot(*f->ses);
        QString text;
        QCOMPARE(changeAmount(*f->ses, twice.toUtf8().constData(), first, second, &text), -2);
        QVERIFY2(text.contains(twice), qPrintable(text));
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    void oneFieldChangedByTwoRecordsIsRefused()
    {
        const QString before = snapshot(*f->ses);
        FieldSpec link = field("Leaf", "link", "GUID_REF");
        link.ref = "$Tbl_Mid";
        // The last argument is the key of "amount", which makes this a rename of the existing
        // field and not a new one.
        FieldSpec total = field("Leaf", "total", "FLOAT", fieldKey("Leaf", "amount"));
        // The copy keeps that key, so both update records are about the same field: one calls it
        // "sum", the other "total".
        FieldSpec sum = total;
        sum.name = "sum";
        const QVector<FieldSpec> structure = {field("Leaf", "KeyLink", "GUID"), total, field("Leaf", "flag", "BOOLEAN"),
                                              link, field("Leaf", "_link", "CHAR")};
        QString text;
        // The structure matches the second record, so the request would look consistent if the
        // first were simply overwritten.
        QCOMPARE(changeTable(*f->ses, "Leaf", "$Tbl_Leaf", "$Tbl_Mid", {}, structure,
                             {{MDR_FLAG_UPDATE, sum}, {MDR_FLAG_UPDATE, total}}, &text),
                 -2);
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
    }

    // A zero byte inside a name never cuts it short: "Ref\0junk" is no "Ref".
    void nameWithAZeroByteIsRefused_data()
    {
        QTest::addColumn<QString>("entry");
        // Each name must have a branch in ask(), which stops the program on a name it doesn't
        // know.
        for (const char* entry : {"TBL_DELETE", "TBL_CHANGE", "TBL_CREATE", "request name", "packet name", "TableStructure",
                                  "TableRecords", "LinkFind", "RecByKeyLink", "GetTableView table", "GetTableView key",
                                  "RecByKey", "SqlUpdate", "FilePut", "FileGet"})
            QTest::newRow(entry) << QString::fromLatin1(entry);
    }
    void nameWithAZeroByteIsRefused()
    {
        QFETCH(QString, entry);
        prepare();
        // A failed QCOMPARE inside prepare() returns from prepare() alone, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // Taken after prepare(), so that the file and table made there don't count as changes.
        const QString before = snapshot(*f->ses);
        // The zero byte is added as a counted byte because a literal "\0junk" would end at its
        // first character.
        QCOMPARE(ask(entry, QByteArray(1, '\0') + "junk"), false);
        QCOMPARE(snapshot(*f->ses), before);
        QVERIFY(takeNotes(*f->ses).isEmpty());
        QCOMPARE(statusOf(f->server.packet(f->ses.get(), "FileGet", "Options;panelCfg.xml")), 0);
        // ask() tries to store junkCfg.xml in its "FilePut" branch. Status 5 here, against 0 for
        // the file that prepare() stored, shows that nothing was kept under that name.
        QCOMPARE(statusOf(f->server.packet(f->ses.get(), "FileGet", "Options;junkCfg.xml")), 5);
    }

    // Zero bytes after the name, as a client counting the terminator sends them.
    // (Names of requests and packets come as C strings.)
    void trailingZeroBytesAreNoPartOfTheName_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char* entry : {"TBL_DELETE", "TBL_CHANGE", "TBL_CREATE", "TableStructure", "TableRecords", "LinkFind",
                                  "RecByKeyLink", "GetTableView table", "GetTableView key", "RecByKey", "SqlUpdate",
                                  "FilePut", "FileGet"})
            QTest::newRow(entry) << QString::fromLatin1(entry);
    }
    void trailingZeroBytesAreNoPartOfTheName()
    {
        QFETCH(QString, entry);
        prepare();
        if (QTest::currentTestFailed())
            return;
        // No snapshot is compared here: these requests are meant to succeed, and some of them
        // change data.
        QCOMPARE(ask(entry, QByteArray(2, '\0')), true);
    }

private:
    // A stored file and a table with a second key, for the requests that need them.
    void prepare()
    {
        QCOMPARE(f->ses->FilePut("Options", "panelCfg.xml", "<a/>", 4, 0.0, nullptr, true), 0);
        QCOMPARE(createTable(*f->ses, "Measurement",
                             {field("Measurement", "KeyLink", "GUID"), field("Measurement", "locId", "INTEGER")}),
                 0);
        // The locId of 4 is the value that the "RecByKey" branch of ask() looks for.
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT, {{{"KeyLink", "m1"}, {"locId", 4}}}), 0);
        takeNotes(*f->ses);
    }

    // The request of `entry` on a name (or key) followed by `tail`; whether it succeeded.
    bool ask(const QString& entry, const QByteArray& tail)
    {
        CZunCliSes* ses = f->ses.get();
        ZunServer& server = f->server;
        QString text;
        if (entry.startsWith("TBL_")) {
            Arr tbl, tables, fields;
            // A creation needs a name not in use, hence "New"; the other requests work on the
            // existing "Ref".
            const bool create = entry == "TBL_CREATE";
            const QString name = create ? QStringLiteral("New") : QStringLiteral("Ref");
            const QVector<FieldSpec> spec = {field(name, "KeyLink", "GUID"), field(name, "title", "CHAR")};
            Prm reply;
            MDXCliParam* req = ses->Request(entry.toUtf8().constData(), reply.slot());
            const QByteArray bytes = name.toUtf8() + tail;
            // The length is passed explicitly, so the bytes from the first zero on are sent too.
            MDRSetAsText(req, 0, bytes.constData(), bytes.size());
            if (entry != "TBL_DELETE") {
                packet(*ses, "TableStructure", "Tables", tables);
                packet(*ses, "TableStructure", "Fields", fields);
                structureOf(tbl, spec);
                // The tail is put on the request's name alone. The records carry the plain name,
                // so the outcome depends on how the request's name is read.
                addTablesRecord(tables, create ? MDR_FLAG_INSERT : MDR_FLAG_UPDATE, "$Tbl_" + name, name, {}, "FIELDS=title");
                // Runs for a creation only; a change sends the Fields array without records.
                for (int i = 0; create && i < spec.size(); ++i)
                    addFieldRecord(fields, MDR_FLAG_INSERT, "$Tbl_New", spec.at(i), i);
                MDXCliSetArr(req, "_TBL", tbl, 1);
                MDXCliSetArr(req, "_TABLES", tables, 1);
                MDXCliSetArr(req, "_FIELDS", fields, 1);
            }
            // The reply arrives through the slot given to Request, so it is read only after Post.
            // A reply that is still null counts as failure.
            ses->Post(req);
            return reply.p && MDRGetAsInt32(reply.p, 0) == 0;
        }
        if (entry == "request name") {
            Prm req;
            req.p = MDXParamNew(0);
            MDRSetAsText(req.p, 0, "Ref", 3);
            return statusOf(server.request(ses, "TBL_DELETE" + tail, req.p)) == 0;
        }
        if (entry == "packet name")
            return statusOf(server.packet(ses, "TableStructure" + tail, "Ref")) == 0;
        if (entry == "TableStructure" || entry == "TableRecords")
            return statusOf(server.packet(ses, entry.toUtf8(), "Ref" + tail)) == 0;
        if (entry == "LinkFind") // the zero bytes after the search text are the payload's tail
            return statusOf(server.packet(ses, "LinkFind", tail.count('\0') == tail.size() ? "Ref\n" + tail : "Ref" + tail + "\n")) == 0;
        // Status 0 is not enough here: exactly one record must come back, so an empty answer
        // counts as not found.
        if (entry == "RecByKeyLink") {
            Arr out;
            return packet(*ses, "RecByKeyLink", "R1" + tail, out) == 0 && MDARecTotal(out) == 1;
        }
        if (entry.startsWith("GetTableView")) {
            // The tail goes on either the table or the key while the other stays plain, so each is
            // tested by itself.
            const bool byKey = entry.endsWith("key");
            Prm args;
            args.p = MDXParamNew(0);
            const QByteArray table = byKey ? QByteArray("Ref") : "Ref" + tail;
            const QByteArray key = byKey ? "R1" + tail : QByteArray("R1");
            MDRSetAsText(args.p, 0, table.constData(), table.size());
            MDRSetAsInt32(args.p, 1, 1);
            MDRSetAsText(args.p, 2, key.constData(), key.size());
            MDXCliParam* reply = server.tool(ses, "GetTableView", args.p);
            Arr out;
            int32_t len = 0;
            const char* ptr = nullptr;
            // The checks build on each other: the status, then the packed array in field 2, then
            // its unpacking, then the count of one record.
            const bool found = reply && MDRGetAsInt32(reply, 0) == 0 && MDRGetTextRef(reply, 2, &len, &ptr) == 0
                               && MDXArrayUnPackN(out, ptr, len, 1) == 0 && MDARecTotal(out) == 1;
            // Freed only after unpacking, because the pointer refers to text held by the reply.
            MDXParamFree(reply);
            return found;
        }
        if (entry == "RecByKey") {
            Arr values;
            defineFields(values, {{"v0", MDR_INT32}});
            addRecord(values, 0, {{"v0", 4}});
            Prm args;
            args.p = MDXParamNew(0);
            const QByteArray table = "Measurement" + tail;
            MDRSetAsText(args.p, 0, table.constData(), table.size());
            MDRSetAsInt32(args.p, 1, 1);
            MDXCliSetArr(args.p, "_VALUES", values, 1);
            return statusOf(server.tool(ses, "RecByKey", args.p)) == 0;
        }
        if (entry == "SqlUpdate") {
            Arr arr;
            packet(*ses, "TableStructure", "Ref", arr);
            // Deletes R2 for real when the name is accepted, so a tail wrongly cut off would show
            // in the caller's snapshot.
            addRecord(arr, MDR_FLAG_DELETE, {{"KeyLink", "R2"}});
            return server.sqlUpdate(ses, "Ref" + tail, packed(arr), &text) == 0;
        }
        if (entry == "FilePut")
            return server.filePut(ses, "Options", "junkCfg.xml" + tail, "<b/>", 0.0, &text) == 0
                   || server.filePut(ses, "Options" + tail, "junkCfg.xml", "<b/>", 0.0, &text) == 0;
        if (entry == "FileGet")
            return statusOf(server.packet(ses, "FileGet", "Options;panelCfg.xml" + tail)) == 0;
        // Returning false for an unknown entry would look like a refusal and let
        // nameWithAZeroByteIsRefused pass without testing anything, so the program is stopped
        // instead.
        qFatal("no entry %s", qPrintable(entry));
        return false;
    }

    // One directory serves the whole run and is removed with the test object. It is declared
    // before the fixture, so it outlives it.
    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<ServerFixture> f;
};

// The include after it brings in the moc output, which is needed because a class with Q_OBJECT is
// declared in this .cpp and not in a header.
QTEST_MAIN(TestServerRefusals)
#include "tst_server_refusals.moc"
