// The constructor following the server's notifications: its caches, its
// tree, its forms and its edit state, for its own saves and for the changes
// of another user.
#include <QtTest>

#include "CacheReader.h"
#include "SchemaFixture.h"

// Checks how the window follows changes made on the server, mostly by a second session. A change
// queues a message for the first session, and deliver() passes it to the window, which updates its
// record caches, then shows the result in the tree and the forms. Tests compare these layers
// separately, because pending edits hold the forms back while the caches and the tree move on.
// Nothing reaches the window before deliver() or a direct call of MessageData().
class TestConstructorMessages : public QObject {
    Q_OBJECT

private slots:
    void anotherUsersChanges_data();
    void anotherUsersChanges();
    void editsSurviveOtherChanges();
    void deletedCurrentTable();
    void insertOfACachedKeyIsAnUpdate();
    void ignoredMessages();
};

namespace {

// TBL_CHANGE of Pump's table record only (fields as stored).
int changePump(CZunCliSes& ses, const QString& name, const QString& folder)
{
    // tables gets one record and fields none, each on the structure fetched from the server; tbl
    // repeats Pump's columns unchanged. The record is identified by KeyLink, so another nameLat
    // renames the table and another TablesTypeKey moves it to that folder.
    Arr tbl, tables, fields;
    fx::packet(ses, "TableStructure", "Tables", tables);
    fx::packet(ses, "TableStructure", "Fields", fields);
    fx::structureOf(tbl, {{"KeyLink", "GUID", 32}, {"name", "CHAR"}, {"power", "FLOAT"}, {"state", "INTEGER"}});
    fx::addRecord(tables, MDR_FLAG_UPDATE,
                  {{"KeyLink", "$Tbl_Pump"}, {"nameLat", name}, {"nameLoc", QStringLiteral("Насос")}, {"TablesTypeKey", folder}});
    return fx::schemaRequest(ses, "TBL_CHANGE", name, tbl, tables, fields);
}

QString cached(const CMDArray& cache, QTextCodec* codec, const QString& key, const char* field)
{
    const CacheReader r(cache, codec);
    // A dash stands for a key that is not in the cache, which keeps a missing record apart from
    // one with an empty field.
    return r.seek(0, key) ? r.text(r.seek(0, key), field) : QStringLiteral("-");
}

} // namespace

// The tree column is the whole tree after the change, in the form of treeLines(). Boiler is
// expected before Tank, and the moved Pump2 after Pipe, while a new folder comes last.
void TestConstructorMessages::anotherUsersChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("tree");
    QTest::newRow("new folder") << "folder insert"
                                << QStringList{"Альфа", "  Pump, Насос", "  Valve, Задвижка", "Бета", "  Tank, Бак",
                                               "Гамма", "  Pipe, Труба", "Дельта"};
    QTest::newRow("renamed folder") << "folder update"
                                    << QStringList{"Альфа", "  Pump, Насос", "  Valve, Задвижка", "Бета 2", "  Tank, Бак",
                                                   "Гамма", "  Pipe, Труба"};
    QTest::newRow("new table") << "table create"
                               << QStringList{"Альфа", "  Pump, Насос", "  Valve, Задвижка", "Бета", "  Boiler, Котёл",
                                              "  Tank, Бак", "Гамма", "  Pipe, Труба"};
    QTest::newRow("renamed and moved table")
        << "table change" << QStringList{"Альфа", "  Valve, Задвижка", "Бета", "  Tank, Бак", "Гамма", "  Pipe, Труба",
                                         "  Pump2, Насос"};
    QTest::newRow("deleted table") << "table delete"
                                   << QStringList{"Альфа", "  Pump, Насос", "  Valve, Задвижка", "Бета", "Гамма",
                                                  "  Pipe, Труба"};
}

void TestConstructorMessages::anotherUsersChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, tree);
    SchemaFixture s;
    QVERIFY(s.seed());
    // With Beta selected, the changes also touch what is on screen: its name is edited, or a table
    // is added to it or removed from it.
    s.pick("F_B"); // Beta's form is shown
    CZunCliSes& other = *s.other;
    if (change == "folder insert")
        QCOMPARE(fx::update(other, "TablesType", MDR_FLAG_INSERT, {{{"KeyLink", "F_D"}, {"nameLoc", QStringLiteral("Дельта")}}}),
                 0);
    else if (change == "folder update")
        QCOMPARE(fx::update(other, "TablesType", MDR_FLAG_UPDATE, {{{"KeyLink", "F_B"}, {"nameLoc", QStringLiteral("Бета 2")}}}),
                 0);
    else if (change == "table create")
        QCOMPARE(fixture::createTable(other, {"$Tbl_Boiler", "Boiler", QStringLiteral("Котёл"), {}, {}, "F_B",
                                              {{"KeyLink", "GUID", {}, {}, {}, 32}}}),
                 QString());
    else if (change == "table change")
        QCOMPARE(changePump(other, "Pump2", "F_C"), 0);
    else
        QCOMPARE(fx::schemaRequest(other, "TBL_DELETE", "Tank", nullptr, nullptr, nullptr), 0);
    // The server already holds the change, but the window learns of it here.
    s.deliver();
    QCOMPARE(s.treeLines(), tree);
    ZunTableConstructor& w = *s.window;
    if (change == "folder insert") {
        QCOMPARE(cached(w.m_tablesType, w.m_codec, "F_D", "nameLoc"), QStringLiteral("Дельта"));
        // The folder box on the table form must offer the new folder too, not just the tree.
        QVERIFY(SchemaFixture::comboItems(w.ui->cmt).contains(QStringLiteral("Дельта")));
    }
    if (change == "folder update") {
        QCOMPARE(cached(w.m_tablesType, w.m_codec, "F_B", "nameLoc"), QStringLiteral("Бета 2"));
        QCOMPARE(w.ui->leNameFolder->text(), QStringLiteral("Бета 2")); // the shown form follows
    }
    if (change == "table create") {
        QCOMPARE(cached(w.m_tables, w.m_codec, "$Tbl_Boiler", "nameLat"), QStringLiteral("Boiler"));
        // Column 1 of the field cache holds the table's key, so this finds a field record of
        // Boiler. The new table's fields have to arrive together with its own record.
        QVERIFY(CacheReader(w.m_fields, w.m_codec).seek(1, "$Tbl_Boiler"));
    }
    if (change == "table change")
        QCOMPARE(cached(w.m_tables, w.m_codec, "$Tbl_Pump", "TablesTypeKey"), QStringLiteral("F_C"));
    if (change == "table delete") {
        QCOMPARE(cached(w.m_tables, w.m_codec, "$Tbl_Tank", "nameLat"), QStringLiteral("-"));
        QVERIFY(!CacheReader(w.m_fields, w.m_codec).seek(1, "$Tbl_Tank"));
    }
    // Nothing was being edited, and nothing is now.
    QCOMPARE(w.m_editState, 0);
    QCOMPARE(s.tree()->getItemKeyLink(w.ui->tvTree->currentIndex()), QStringLiteral("F_B"));
    QCOMPARE(s.tabs(), QStringList({"Папка"}));
}

// Another user's changes while this one edits: the caches and the tree
// follow, the forms keep the edits, and Save still saves them.
void TestConstructorMessages::editsSurviveOtherChanges()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Pump");
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral(" мой"));
    s.pickField(3);
    s.window->ui->actNewField->trigger();
    // The record sent still has the old nameLoc, so a form that followed it would lose the word
    // just typed.
    QCOMPARE(changePump(*s.other, "Pump", "F_A"), 0); // touches Pump's record
    QCOMPARE(fx::update(*s.other, "TablesType", MDR_FLAG_UPDATE, {{{"KeyLink", "F_A"}, {"nameLoc", QStringLiteral("Альфа 2")}}}),
             0);
    s.deliver();
    QCOMPARE(s.window->m_editState, 2);
    QCOMPARE(s.window->ui->leNameLoc->text(), QStringLiteral("Насос мой"));
    // Four stored fields and the unsaved Field1; reloading the list from the cache would drop the
    // new one.
    QCOMPARE(s.fields()->rowCount(), 5);
    QCOMPARE(s.treeLines().first(), QStringLiteral("Альфа 2"));
    s.window->ui->actSaveChanges->trigger();
    QCOMPARE(s.box()->text(), QStringLiteral("Операция на сервере завершена успешно."));
    QCOMPARE(s.columns("Pump"), QStringList({"KeyLink", "name", "power", "state", "Field1"}));
    // The window's own save comes back as a notification as well, and the tree takes the new name
    // from it.
    s.deliver();
    QCOMPARE(s.treeLines().at(1), QStringLiteral("  Pump, Насос мой"));
    QCOMPARE(s.window->ui->leNameLoc->text(), QStringLiteral("Насос мой"));

    // A renamed folder that is being edited keeps the user's name, and the
    // edit state is left alone.
    s.pick("F_C");
    SchemaFixture::type(s.window->ui->leNameFolder, QStringLiteral("!"));
    QCOMPARE(fx::update(*s.other, "TablesType", MDR_FLAG_UPDATE, {{{"KeyLink", "F_C"}, {"nameLoc", QStringLiteral("Гамма 2")}}}),
             0);
    s.deliver();
    // The other user's name would read "Гамма 2"; the form keeps the old name with the typed mark.
    QCOMPARE(s.window->ui->leNameFolder->text(), QStringLiteral("Гамма!"));
    QCOMPARE(s.window->m_editState, 2);
}

// When the current table disappears the selection must land on a row that still exists. First a
// table is left above it, then the folder has no table left.
void TestConstructorMessages::deletedCurrentTable()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    s.pick("$Tbl_Valve");
    QCOMPARE(fx::schemaRequest(*s.other, "TBL_DELETE", "Valve", nullptr, nullptr, nullptr), 0);
    s.deliver();
    // The row above takes its place and shows; the field records go from the cache.
    QCOMPARE(s.tree()->getItemKeyLink(s.window->ui->tvTree->currentIndex()), QStringLiteral("$Tbl_Pump"));
    QCOMPARE(s.shownName(), QStringLiteral("Pump"));
    QVERIFY(!CacheReader(s.window->m_fields, s.window->m_codec).seek(1, "$Tbl_Valve"));

    // A table deleted while being edited cannot be saved any more: its edits go.
    SchemaFixture::type(s.window->ui->leNameLoc, QStringLiteral("!"));
    QCOMPARE(fx::schemaRequest(*s.other, "TBL_DELETE", "Pump", nullptr, nullptr, nullptr), 0);
    s.deliver();
    QCOMPARE(s.window->m_editState, 0);
    // Pump was the last table in F_A, so the folder itself becomes current and its form replaces
    // the table's.
    QCOMPARE(s.tree()->getItemKeyLink(s.window->ui->tvTree->currentIndex()), QStringLiteral("F_A"));
    QCOMPARE(s.tabs(), QStringList({"Папка"}));
    // Its folder is empty now, and may go too.
    QVERIFY(s.window->ui->actDeleteFolder->isEnabled());
    QVERIFY(!s.window->ui->actDeleteTable->isEnabled());
}

void TestConstructorMessages::insertOfACachedKeyIsAnUpdate()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    ZunTableConstructor& w = *s.window;
    // The count is taken first, so the check can tell one added record from two.
    const int before = MDARecCount(w.m_tablesType.array, 0);
    // A folder insert that reaches the window twice (two servers on one file,
    // say): the second is applied as an update.
    QCOMPARE(fx::update(*s.other, "TablesType", MDR_FLAG_INSERT, {{{"KeyLink", "F_D"}, {"nameLoc", QStringLiteral("Дельта")}}}), 0);
    // The queue is emptied, and each message is put back twice, copy first. Both then reach the
    // window in a single delivery, with the second insert meeting a key that the first has already
    // cached.
    QList<MDXCliParam*> copies;
    for (MDXCliParam* p : s.session->TakeMessages()) {
        copies << MDXParamCopy(p) << p;
    }
    for (MDXCliParam* p : copies)
        s.session->enqueue(p);
    s.deliver();
    QCOMPARE(MDARecCount(w.m_tablesType.array, 0), before + 1);
    QCOMPARE(s.treeLines().count(QStringLiteral("Дельта")), 1);
    QCOMPARE(w.m_editState, 0);
}

// Messages are handed straight to MessageData() here. It returns true for ignored ones as well, so
// the tree and the cache have to show whether anything was applied.
void TestConstructorMessages::ignoredMessages()
{
    SchemaFixture s;
    QVERIFY(s.seed());
    ZunTableConstructor& w = *s.window;
    const QStringList tree = s.treeLines();
    QCOMPARE(fx::update(*s.other, "TablesType", MDR_FLAG_UPDATE, {{{"KeyLink", "F_A"}, {"nameLoc", QStringLiteral("Новое")}}}), 0);
    // Taking the messages keeps the real one from being delivered. It serves as a pattern for the
    // altered copies, and the test frees them all at the end.
    const QList<MDXCliParam*> queued = s.session->TakeMessages();
    QCOMPARE(queued.size(), 1);
    // Another message kind, another code, another table: nothing changes.
    MDXCliParam* kind = MDXParamCopy(queued.first());
    MDXCliParam* other = MDXParamNew(0);
    MDRSetAsInt32(other, 1, 602);
    MDXCliParam* code = MDXParamCopy(queued.first());
    MDRSetAsInt32(code, 1, 631);
    QVERIFY(w.MessageData(other));
    QVERIFY(w.MessageData(code));
    QCOMPARE(s.treeLines(), tree);
    // The server already stores the new name, so the old one in the cache proves that neither
    // message was acted on.
    QCOMPARE(cached(w.m_tablesType, w.m_codec, "F_A", "nameLoc"), QStringLiteral("Альфа"));
    // The table's name is matched without regard to case.
    const QByteArray lower = "NCI:tablestype,other";
    // Field 5 of the message names the table and field 4 the record's key; both are rewritten in
    // this copy, one after the other.
    MDRSetAsText(kind, 5, lower.constData(), lower.size());
    QVERIFY(w.MessageData(kind));
    QCOMPARE(cached(w.m_tablesType, w.m_codec, "F_A", "nameLoc"), QStringLiteral("Новое"));
    QCOMPARE(s.treeLines().first(), QStringLiteral("Новое"));
    // An update of a record the window never had changes nothing either.
    const QByteArray unknown = "F_NONE";
    MDRSetAsText(kind, 4, unknown.constData(), unknown.size());
    const int folders = MDARecCount(w.m_tablesType.array, 0);
    // Cleared so that the check after the call speaks for this message alone, not for the update
    // applied before it.
    w.m_dataArrived = false;
    QVERIFY(w.MessageData(kind));
    QCOMPARE(MDARecCount(w.m_tablesType.array, 0), folders);
    QVERIFY(!w.m_dataArrived);
    QCOMPARE(s.tree()->rowCount(), 3);
    for (MDXCliParam* p : {kind, other, code, queued.first()})
        MDXParamFree(p);
}

QTEST_MAIN(TestConstructorMessages)
#include "tst_ConstructorMessages.moc"
