// What the server answers without changing anything: SqlRequest, the
// packets, the two tools and the files.
#include <QtTest>

#include "ServerFixture.h"

using namespace fx;

// All tests read the chain of records that makeChain sets up. Those that need a further table,
// such as Measurement, create it themselves.
class TestServerRead : public QObject {
    Q_OBJECT

private slots:
    // Unlike the tests of changes, this leaves the notes in place, because nothing here counts
    // them.
    void init()
    {
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start());
        QVERIFY(makeChain(*f->ses));
    }
    // Runs after each data row too, so files and records stored by one row are not there for the
    // next.
    void cleanup() { f.reset(); }

    // The field types of a result must follow the declared columns and not the values found, or a
    // column would change its type with the data in it.
    void sqlRequestTypesFromSchema()
    {
        Arr arr;
        // SqlRequest hands over the array; reset makes arr its owner and lets go of the one
        // before.
        arr.reset(f->ses->SqlRequest("select * from Fields"));
        QVERIFY(arr.get());
        QCOMPARE(fieldNames(arr), QStringList({"KeyLink", "TablesKey", "nameLat", "nameLoc", "FieldsTypeKey", "pos", "size_",
                                               "TablesRefKey", "hide", "param", "hint", "cimspace", "cimname"}));
        // Field 5 is pos and field 8 is hide in the list above.
        QCOMPARE(fieldTypes(arr).at(5), uint8_t(MDR_INT32));
        QCOMPARE(fieldTypes(arr).at(8), uint8_t(MDR_BOOL));

        // With every amount null the column keeps its type.
        QCOMPARE(update(*f->ses, "Leaf", MDR_FLAG_UPDATE, {{{"KeyLink", "L1"}, {"amount", QVariant()}}}), 0);
        // Had the types been taken from the values, amount would have nothing to show that it is a
        // double.
        arr.reset(f->ses->SqlRequest("select amount, flag, link from Leaf"));
        QVERIFY(arr.get());
        QCOMPARE(fieldTypes(arr), QVector<uint8_t>({MDR_DOUBLE, MDR_BOOL, MDR_TEXT}));
        for (const QVariantMap& r : rows(arr))
            QVERIFY(r.value("amount").isNull());

        // Texts arrive as Windows-1251; an expression is typed by what the database says.
        const QList<QVariantMap> titles = select(*f->ses, "select title, length(title) as n from Ref order by title");
        QCOMPARE(titles.size(), 2);
        // "Второй" comes first because the order is by letter, not by meaning: В stands before П
        // in the alphabet.
        QCOMPARE(titles.at(0).value("title").toString(), QStringLiteral("Второй"));
        QCOMPARE(f->ses->LastResult(), 0);
    }

    // The rule is one statement that begins with select. Some rows are turned down although they
    // would only read, such as the one that begins with "with", so the test fixes the form and not
    // just the effect.
    void sqlRequestRefusesAllButOneSelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("select") << "select * from Tables" << true;
        QTest::newRow("trailing semicolon") << "select * from Tables ;  " << true;
        // A semicolon inside quotes, or in the comment of the next row, does not end the
        // statement, so splitting the text at semicolons would refuse good requests.
        QTest::newRow("semicolon in a literal") << "select 'a;b' as t from Tables" << true;
        QTest::newRow("comment after") << "select 1 -- ; delete from Tables" << true;
        QTest::newRow("order by number") << "select * from TablesType order by 2" << true;
        QTest::newRow("delete") << "delete from Tables" << false;
        QTest::newRow("update") << "update Tables set nameLat = 'x'" << false;
        QTest::newRow("drop") << "drop table Fields" << false;
        QTest::newRow("second statement") << "select 1; delete from Tables" << false;
        // The reverse case: the literal is closed, so the semicolon after it does begin a second
        // statement.
        QTest::newRow("second statement after literal") << "select 'x'; drop table Fields" << false;
        QTest::newRow("comment first") << "/* select */ delete from Tables" << false;
        QTest::newRow("pragma") << "pragma writable_schema = 1" << false;
        QTest::newRow("with") << "with x as (select 1) select * from x" << false;
        QTest::newRow("into") << "select * into Copy from Tables" << false;
        QTest::newRow("empty") << "   " << false;
        // A literal that never closes has no certain end, so the text is refused.
        QTest::newRow("open literal") << "select 'abc" << false;
        QTest::newRow("attach") << "attach database 'x.db' as x" << false;
    }
    void sqlRequestRefusesAllButOneSelect()
    {
        QFETCH(QString, sql);
        QFETCH(bool, accepted);
        // Counted before the request, because the refused rows include deletes and drops aimed at
        // these two tables.
        const int tables = select(*f->ses, "select * from Tables").size();
        const int fields = select(*f->ses, "select * from Fields").size();
        Arr arr;
        arr.reset(f->ses->SqlRequest(sql.toUtf8().constData()));
        QCOMPARE(arr.get() != nullptr, accepted);
        // An array comes back exactly when the code is 0. The code is read before the next select
        // on this session.
        QCOMPARE(f->ses->LastResult() == 0, accepted);
        QCOMPARE(select(*f->ses, "select * from Tables").size(), tables);
        QCOMPARE(select(*f->ses, "select * from Fields").size(), fields);
    }

    void tableStructure_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("TablesType") << "TablesType" << 0 << QStringList({"KeyLink", "nameLoc", "hide"});
        QTest::newRow("FieldsType") << "FieldsType" << 0 << QStringList({"KeyLink", "nameLoc"});
        QTest::newRow("Tables") << "Tables" << 0
                                << QStringList({"KeyLink", "nameLat", "nameLoc", "TablesTypeKey", "parent", "param", "hide",
                                                "noRes", "noResComp", "recArr", "newBefore", "newAfter", "updBefore",
                                                "updAfter", "delBefore", "delAfter"});
        // The fields that Mid has from its parent Base, such as name and memo, are not part of its
        // structure; tableView is what joins them.
        QTest::newRow("own fields only") << "Mid" << 0 << QStringList({"KeyLink", "state", "ref"});
        QTest::newRow("unknown") << "Nope" << 5 << QStringList();
        // Table names must match in case, although SQLite itself takes names in either case.
        QTest::newRow("case differs") << "mid" << 5 << QStringList();
        QTest::newRow("injection") << "Mid; drop table Fields" << 5 << QStringList();
        QTest::newRow("empty") << "" << 5 << QStringList();
    }
    void tableStructure()
    {
        QFETCH(QString, table);
        QFETCH(int, status);
        QFETCH(QStringList, fields);
        Arr arr;
        QString text;
        QCOMPARE(packet(*f->ses, "TableStructure", table.toUtf8(), arr, &text), status);
        // On a failure the expected list is empty, so the array must come back without fields.
        QCOMPARE(fieldNames(arr), fields);
        // The packet carries the fields and no records, even for tables that have some.
        QCOMPARE(MDARecTotal(arr), 0);
        // There is a text exactly when there is a failure.
        QCOMPARE(text.isEmpty(), status == 0);
    }

    void tableRecordsCarriesKeyLink()
    {
        Arr arr;
        QCOMPARE(packet(*f->ses, "TableRecords", "FieldsType", arr), 0);
        QCOMPARE(MDARecCount(arr, 0), 9);
        QCOMPARE(QString::fromUtf8(MDAKeyFields(arr, 0)), QStringLiteral("KeyLink"));
        // The records come in key order, which puts BLOB first among the nine types.
        QCOMPARE(rows(arr).first().value("KeyLink").toString(), QStringLiteral("$FieldsTypeBLOB"));
        QCOMPARE(packet(*f->ses, "TableRecords", "Nope", arr), 5);
        // An unknown packet name gets the same code as an unknown table.
        QCOMPARE(packet(*f->ses, "NoSuchPacket", "Tables", arr), 5);
    }

    void tableViewColumnsAndDisplayTexts()
    {
        Arr arr;
        QCOMPARE(tableView(*f->ses, "Leaf", {}, arr), 0);
        // Root first; no BLOB, no KeyLink of a parent; display fields after their raw field,
        // named so that they clash with nothing (Leaf has a field "_link").
        QCOMPARE(fieldNames(arr), QStringList({"KeyLink", "name", "memo", "_memo", "state", "_state", "ref", "_ref", "amount",
                                               "flag", "link", "__link", "_link"}));
        // Field 5 is _state: the display field is text although the raw field before it is a
        // number.
        QCOMPARE(fieldTypes(arr).at(5), uint8_t(MDR_TEXT));
        QCOMPARE(QString::fromUtf8(MDAKeyFields(arr, 0)), QStringLiteral("KeyLink"));
        const QList<QVariantMap> r = rows(arr);
        QCOMPARE(r.size(), 2);
        QCOMPARE(r.at(0).value("KeyLink").toString(), QStringLiteral("L1"));
        // The line break in the memo has become a blank, so the text fits on one line of a grid.
        QCOMPARE(r.at(0).value("_memo").toString(), QStringLiteral("строка1 строка2"));
        QCOMPARE(r.at(0).value("_state").toString(), QStringLiteral("Ремонт"));
        QCOMPARE(r.at(0).value("_ref").toString(), QStringLiteral("Первый"));
        // The link goes to Mid, whose display field lives in its parent Base.
        QCOMPARE(r.at(0).value("__link").toString(), QStringLiteral("Лист 2"));
        // The second record is L2. Its link is resolved through Mid and then Base, just as that of
        // L1 is.
        QCOMPARE(r.at(1).value("__link").toString(), QStringLiteral("Средний"));
        // Where the raw value is missing the display text is null, not an empty text. A false
        // flag, on the other hand, is a value and stays false.
        QVERIFY(r.at(1).value("_memo").isNull());
        QVERIFY(r.at(1).value("_state").isNull());
        QVERIFY(r.at(1).value("_ref").isNull());
        QCOMPARE(r.at(1).value("flag").toBool(), false);
    }

    void tableViewMemoIsCut()
    {
        // The text has 60 + 1 + 80 = 141 characters. The line break lies within the first 100, so
        // the test covers both the cut and the replaced break.
        const QString longText = QString(60, QLatin1Char('a')) + QLatin1Char('\n') + QString(80, QLatin1Char('b'));
        QCOMPARE(update(*f->ses, "Base", MDR_FLAG_UPDATE, {{{"KeyLink", "L2"}, {"memo", longText}}}), 0);
        Arr arr;
        QCOMPARE(tableView(*f->ses, "Leaf", {"L2"}, arr), 0);
        const QString shown = rows(arr).value(0).value("_memo").toString();
        QCOMPARE(shown.size(), 100);
        QVERIFY(!shown.contains(QLatin1Char('\n')));
        // Only the display field is shortened; an editor that reads memo still gets the whole
        // text.
        QCOMPARE(rows(arr).value(0).value("memo").toString(), longText);
    }

    void tableViewKeysAndFailures_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("all of Mid") << "Mid" << QStringList() << 0 << QStringList({"L1", "L2", "M1"});
        // The rows come in key order, not in the order asked for, and a key without a record is
        // passed over without an error.
        QTest::newRow("some keys") << "Mid" << QStringList({"M1", "L2", "nope"}) << 0 << QStringList({"L2", "M1"});
        // M1 has a record in Mid but none in Leaf, so a view of Leaf must not show it.
        QTest::newRow("key of a parent only") << "Leaf" << QStringList({"M1"}) << 0 << QStringList();
        // The quotes belong to the key that is looked for. No record has such a key, so none is
        // found, where pasted SQL would have matched them all.
        QTest::newRow("quote in a key") << "Leaf" << QStringList({"L1' or '1'='1"}) << 0 << QStringList();
        QTest::newRow("unknown table") << "Nope" << QStringList() << 5 << QStringList();
        QTest::newRow("empty name") << "" << QStringList() << 5 << QStringList();
        QTest::newRow("injection") << "Leaf\" where 1=1 --" << QStringList() << 5 << QStringList();
    }
    void tableViewKeysAndFailures()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        QFETCH(int, status);
        QFETCH(QStringList, found);
        Arr arr;
        QString text;
        QCOMPARE(tableView(*f->ses, table, keys, arr, &text), status);
        QStringList got;
        for (const QVariantMap& r : rows(arr))
            got.append(r.value("KeyLink").toString());
        // Compares the order as well as the keys.
        QCOMPARE(got, found);
        QCOMPARE(text.isEmpty(), status == 0);
    }

    // No records is not a failure: the code is 0 and the fields are still described, so a caller
    // can set up its columns.
    void tableViewOfAnEmptyTableSucceeds()
    {
        QCOMPARE(createTable(*f->ses, "Empty", {{"KeyLink", "GUID", 32}, {"x", "INTEGER"}}), 0);
        Arr arr;
        QCOMPARE(tableView(*f->ses, "Empty", {}, arr), 0);
        QCOMPARE(fieldNames(arr), QStringList({"KeyLink", "x"}));
        QCOMPARE(MDARecCount(arr, 0), 0);
    }

    void tableViewEnumEndsAtTheNextQuote()
    {
        // A param with a further quoted entry: the items end where the
        // editor's column records end them, so the columns line up.
        QCOMPARE(createTable(*f->ses, "Two",
                             {{"KeyLink", "GUID", 32}, {"mode", "INTEGER", 0, {}, "\"ENUM=Авто,Ручной\";\"HINT=a,b\""}}),
                 0);
        // Items count from 0: "Авто" is 0 and "Ручной" is 1, so mode 1 has a text and mode 2 is
        // one past the end.
        QCOMPARE(update(*f->ses, "Two", MDR_FLAG_INSERT, {{{"KeyLink", "E1"}, {"mode", 1}}, {{"KeyLink", "E2"}, {"mode", 2}}}),
                 0);
        Arr arr;
        QCOMPARE(tableView(*f->ses, "Two", {}, arr), 0);
        QCOMPARE(fieldNames(arr), QStringList({"KeyLink", "mode", "_mode"}));
        const QList<QVariantMap> r = rows(arr);
        QCOMPARE(r.size(), 2);
        QCOMPARE(r.at(0).value("_mode").toString(), QStringLiteral("Ручной"));
        // Past the last item: no text, not the next entry's.
        QVERIFY(r.at(1).value("_mode").isNull());
    }

    void tableViewRefusesBadKeyCount()
    {
        Prm args, reply;
        // The arguments are the table name, the number of keys and then the keys. The request is
        // built by hand because the tableView helper takes a list and has no way to state a wrong
        // count.
        args.p = MDXParamNew(0);
        MDRSetAsText(args.p, 0, "Leaf", 4);
        MDRSetAsInt32(args.p, 1, 3); // three keys announced, none given
        // The call returns false but still fills in the reply, so the code can be read there.
        QVERIFY(!f->ses->ToolExec("GetTableView", args.p, reply.slot()));
        QCOMPARE(MDRGetAsInt32(reply.p, 0), -2);
        // Without a reply slot the code is to be had from LastResult alone.
        QVERIFY(!f->ses->ToolExec("NoSuchTool", args.p, nullptr));
        QCOMPARE(f->ses->LastResult(), 5);
    }

    // L1 has records in Base, Mid and Leaf, and the answer must come from Leaf, the last of them.
    // The last field name shows which table answered: _link for Leaf, and _ref for M1, whose chain
    // ends at Mid.
    void recByKeyLinkFindsTheMostDerivedTable()
    {
        Arr arr;
        QCOMPARE(packet(*f->ses, "RecByKeyLink", "L1", arr), 0);
        QCOMPARE(fieldNames(arr).last(), QStringLiteral("_link"));
        QCOMPARE(MDARecCount(arr, 0), 1);
        QCOMPARE(rows(arr).first().value("amount").toDouble(), 1.5);
        QCOMPARE(packet(*f->ses, "RecByKeyLink", "M1", arr), 0);
        QCOMPARE(fieldNames(arr).last(), QStringLiteral("_ref"));
        // A key that is found nowhere is no error: the code is 0 and there are no records.
        QCOMPARE(packet(*f->ses, "RecByKeyLink", "nowhere", arr), 0);
        // Such an answer may come without any key, so records are counted by key 0 only if there
        // is one.
        QCOMPARE(MDAKeyCount(arr) > 0 ? MDARecCount(arr, 0) : 0, 0);
    }

    void liteModelHasOnePartPerChainTable()
    {
        Prm reply;
        QVERIFY(f->ses->PacketExec("LiteModel", "obj=L1", 6, reply.slot()));
        QCOMPARE(MDRGetAsInt32(reply.p, 0), 0);
        int32_t len = 0;
        const char* ptr = nullptr;
        // The length is fetched along with the pointer, because packed arrays may contain zero
        // bytes and can't be read as a C string.
        QCOMPARE(MDRGetTextRef(reply.p, 2, &len, &ptr), 0);
        const QByteArray bytes(ptr, len);
        QStringList parts;
        // The parts stand one after another with nothing between them, so each part's own length
        // leads to the next.
        for (int at = 0; at < bytes.size();) {
            quint32 size = 0; // the total length stands after the magic, version and kind
            // Copied and not read through a cast pointer, since a part may begin at an address
            // that does not suit a 32-bit number.
            memcpy(&size, bytes.constData() + at + 8, 4);
            Arr part;
            QCOMPARE(MDXArrayUnPackN(part, bytes.constData() + at, int32_t(size), 1), 0);
            // The first part describes the fields of the whole chain, 4 of Base, 3 of Mid and 5 of
            // Leaf, 12 records in all. Each later part holds the single record of its table.
            QCOMPARE(parts.isEmpty() ? MDARecTotal(part) : MDARecCount(part, 0), parts.isEmpty() ? 12 : 1);
            parts.append(fieldNames(part).join(','));
            at += int(size);
        }
        // The description of every field leads; then one part per chain table, root first.
        QCOMPARE(parts, QStringList({"table,field,caption,type,link,display,items", "KeyLink,name,memo,blob",
                                     "KeyLink,state,ref", "KeyLink,amount,flag,link,_link"}));
        // The prefixes obj and tbl are understood but nothing is found, so the code is 5; the
        // prefix key is not understood, so it is -2.
        QCOMPARE(packet(*f->ses, "LiteModel", "obj=nowhere", nullptr), 5);
        QCOMPARE(packet(*f->ses, "LiteModel", "tbl=nowhere", nullptr), 5);
        QCOMPARE(packet(*f->ses, "LiteModel", "key=L1", nullptr), -2);
    }

    // Key number 1 of Measurement finds a record by its locId. The table is created here since
    // makeChain does not provide it.
    void recByKeyMeasurementLocId()
    {
        QCOMPARE(createTable(*f->ses, "Measurement", {{"KeyLink", "GUID", 32}, {"locId", "INTEGER"}, {"name", "CHAR", 32}}), 0);
        QCOMPARE(update(*f->ses, "Measurement", MDR_FLAG_INSERT,
                        {{{"KeyLink", "m1"}, {"locId", 7}, {"name", "a"}}, {{"KeyLink", "m2"}, {"locId", 8}}}),
                 0);
        MDRVar seven{};
        seven.type = MDR_INT32;
        seven.v.i = 7;
        Arr arr;
        QCOMPARE(recByKey(*f->ses, "Measurement", 1, {seven}, arr), 0);
        // Although the search went by key 1, the array that comes back has KeyLink as its key 0.
        QCOMPARE(QString::fromUtf8(MDAKeyFields(arr, 0)), QStringLiteral("KeyLink"));
        QCOMPARE(MDARecCount(arr, 0), 1);
        QCOMPARE(rows(arr).first().value("KeyLink").toString(), QStringLiteral("m1"));
        // No record has locId 9: the answer is a success with no records, unlike the missing key
        // or table below.
        seven.v.i = 9;
        QCOMPARE(recByKey(*f->ses, "Measurement", 1, {seven}, arr), 0);
        QCOMPARE(MDARecCount(arr, 0), 0);
        QCOMPARE(recByKey(*f->ses, "Leaf", 1, {seven}, arr), 5);     // no such key there
        QCOMPARE(recByKey(*f->ses, "Nope", 1, {seven}, arr), 5);
        QCOMPARE(recByKey(*f->ses, "Measurement", 1, {}, arr), -2); // no value given
    }

    void filesRoundTrip_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("folder and name") << "Options;LeafCfg.xml";
        // The folder may be left out; the same file must be found.
        QTest::newRow("name alone") << "LeafCfg.xml";
    }
    // Stores two contents under one name and reads back the second, so a later FilePut replaces
    // the file. The second content is the shorter one, so any remains of the first would show in
    // the comparison.
    void filesRoundTrip()
    {
        QFETCH(QString, payload);
        const QByteArray first("<settings a=\"1\"/>"), second("<settings/>");
        QCOMPARE(f->ses->FilePut("Options", "LeafCfg.xml", first.constData(), first.size(), 0.0, nullptr, true), 0);
        QCOMPARE(f->ses->FilePut("Options", "LeafCfg.xml", second.constData(), second.size(), 0.0, nullptr, true), 0);
        Prm reply;
        QVERIFY(f->ses->PacketExec("FileGet", payload.toUtf8().constData(), payload.toUtf8().size(), reply.slot()));
        QVERIFY(f->ses->WaitResult(reply.slot(), -1));
        QCOMPARE(MDRGetAsInt32(reply.p, 0), 0);
        int32_t len = 0;
        const char* ptr = nullptr;
        QCOMPARE(MDRGetTextRef(reply.p, 2, &len, &ptr), 0);
        QCOMPARE(QByteArray(ptr, len), second);
    }

    // The names taken are those of a table followed by Cfg.xml, in the folder Options; each row
    // breaks one part of that.
    void filesRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("other folder") << "Data" << "LeafCfg.xml";
        QTest::newRow("path in name") << "Options" << "../LeafCfg.xml";
        QTest::newRow("not a settings file") << "Options" << "Leaf.xml";
        QTest::newRow("blank in name") << "Options" << "Le af Cfg.xml";
        QTest::newRow("no table part") << "Options" << "Cfg.xml";
        QTest::newRow("quote") << "Options" << "a'Cfg.xml";
    }
    void filesRefused()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        Prm put;
        QCOMPARE(f->ses->FilePut(folder.toUtf8().constData(), name.toUtf8().constData(), "x", 1, 0.0, put.slot(), true), -2);
        QCOMPARE(MDRGetAsInt32(put.p, 0), -2);
        QVERIFY(MDRGetTextPtr(put.p, 2));
        // Reading refuses the same names as storing. A well-formed name with no file behind it, on
        // the next line, gets 5 instead of -2.
        QCOMPARE(packet(*f->ses, "FileGet", (folder + ';' + name).toUtf8(), nullptr), -2);
        QCOMPARE(packet(*f->ses, "FileGet", "Options;MissingCfg.xml", nullptr), 5);
    }

    // FailNextWait affects one wait only. The reply must outlive the failure and still belong to
    // the caller, who can wait on it again or free it.
    void waitFailureLeavesTheReplyToFree()
    {
        Prm reply;
        f->ses->FailNextWait();
        QVERIFY(f->ses->PacketExec("TableStructure", "Leaf", 4, reply.slot()));
        QVERIFY(!f->ses->WaitResult(reply.slot(), -1));
        QVERIFY(reply.p);
        QVERIFY(f->ses->WaitResult(reply.slot(), -1));
        QVERIFY(!f->ses->PacketExec("TableStructure", "Leaf", 4, nullptr));
        // Freeing null must do no harm, so callers need no check of their own.
        f->ses->PrmFree(nullptr);
    }

    void demoDatabase()
    {
        // A fixture of its own, filled with the demo data, beside the one from init.
        ServerFixture demo;
        QVERIFY(demo.start(true));
        QVERIFY(!demo.server.isEmpty());
        Arr arr;
        QCOMPARE(tableView(*demo.ses, "Breaker", {}, arr), 0);
        QCOMPARE(MDARecCount(arr, 0), 40);
        const QStringList names = fieldNames(arr);
        for (const char* shown : {"_description", "_state", "_substation", "_feeder"})
            QVERIFY2(names.contains(QLatin1String(shown)), shown);
        QVERIFY(!names.contains("photo"));
        const QVariantMap first = rows(arr).first();
        QVERIFY(first.value("_substation").toString().startsWith(QStringLiteral("ПС ")));
        QVERIFY(first.value("_feeder").toString().startsWith(QStringLiteral("Трансформатор")));
        QCOMPARE(select(*demo.ses, "select * from Measurement").size(), 50);
        // seedDemo returns false on a database that has data, whereas seedDemoIfEmpty treats that
        // case as a success.
        QVERIFY(!demo.server.seedDemo()); // a second seeding changes nothing
        QCOMPARE(select(*demo.ses, "select * from Measurement").size(), 50);
    }

    void fileDatabaseKeepsItsData()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("zun.db");
        {
            // The scope ends the first server before the next one opens the file, so what is read
            // later has come from the disk.
            ZunServer server;
            QVERIFY(server.open(path));
            QVERIFY(server.isEmpty());
            QVERIFY(server.seedDemo());
            QVERIFY(!server.open(path)); // already open
        }
        ZunServer again;
        QVERIFY(again.open(path));
        QVERIFY(!again.isEmpty());
        // Declared after the server it points to, so it is destroyed first.
        CZunCliSes ses(&again);
        QCOMPARE(select(ses, "select * from Breaker").size(), 40);

        QFile junk(dir.filePath("junk.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // One block of the letter x, without the header that begins an SQLite file. It is closed
        // before the server opens it, so that the bytes are really written.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        ZunServer bad;
        QVERIFY(!bad.open(junk.fileName()));
        QVERIFY(!bad.errorText().isEmpty());
        // A session on a server that failed to open answers with 2, the same code as a session
        // that has no server at all.
        CZunCliSes idle(&bad);
        QVERIFY(!idle.SqlRequest("select 1"));
        QCOMPARE(idle.LastResult(), 2);
    }

private:
    // Made anew in init for each test; demoDatabase and fileDatabaseKeepsItsData use servers of
    // their own instead.
    std::unique_ptr<ServerFixture> f;
};

QTEST_MAIN(TestServerRead)
#include "tst_server_read.moc"
