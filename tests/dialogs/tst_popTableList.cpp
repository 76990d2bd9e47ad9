// The table picker against a real server session: its folder tree, search,
// choice, actions and the deletion question.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <cstring>
#include <memory>

#include "CMDArray.h"
#include "PopMessageBox.h"
#include "TransModel.h"
#include "ZunCliApp.h"
#include "ZunCliMod.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunServer.h"
#include "popTableList.h"

namespace {

// fillChanges encodes record texts through this codec, one byte per character for Cyrillic, while
// request names in schemaRequest go out as UTF-8. Qt owns the codec, so callers must not delete
// it.
QTextCodec* cp1251() { return QTextCodec::codecForName("Windows-1251"); }

// Field name -> text; a field left out stays null.
using Row = QList<QPair<const char*, QString>>;

// A module window that answers the deletion question the way the editor
// does: it reads the picker's remembered key when the answer arrives.
class AnswerModule : public CZunCliMod {
    Q_OBJECT
public:
    using CZunCliMod::CZunCliMod;
    // Set by makePicker and cleared by QPointer when the picker dies, so a late answer cannot
    // reach a deleted picker. withoutModuleWindow leaves it null.
    QPointer<CPopTableList> picker; // whose question this module answers
    // Keys collected for Yes answers, in order; another button closes the question without adding
    // an entry.
    QStringList answers;

public slots:
    // The question finds this slot by name, and deletionQuestion checks that string, so neither
    // the name nor the argument list can change here alone.
    void slot_popMessageBoxTableDelete(QAbstractButton* button)
    {
        // The key is read now, at the answer, and not when the question was asked. That is what
        // lets the test see whether the picker kept the right table.
        if (MessageBox()->standardButton(button) == CPopMessageBox::Yes && picker)
            answers << picker->deleteKeyLink;
        MessageBox()->close();
    }
};

// One server, one session, one module window; the editor's Tables cache.
struct Backend {
    // Members are built in this order and destroyed in reverse: the session takes the server's
    // address, the app the session's address and the directory path, the module the app's address.
    // Moving one up would hand out an object that is not built yet.
    QTemporaryDir dir;
    ZunServer server;
    // An in-memory database, so a new Backend starts with no folders or tables and nothing carries
    // over between tests.
    bool opened = server.open(QStringLiteral(":memory:"));
    CZunCliSes session{&server};
    CZunCliApp app{&session, dir.path()};
    AnswerModule module{&app};
    CMDArray fields;
    CMDArray tables;

    // A failed open gives just a warning here, because a constructor cannot end the test; later
    // checks on the session then fail. Turning the echo off keeps log lines out of stderr, and
    // logLines() can still read them.
    Backend()
    {
        if (!opened)
            qWarning("server: %s", qPrintable(server.errorText()));
        if (auto* log = qobject_cast<CZunLogModule*>(app.LogModule()))
            log->SetEchoToStderr(false);
    }

    // Change records of a server table (flag 1 insert, 2 update, 4 delete)
    // in an array of that table's structure.
    void fillChanges(CMDArray& arr, const char* table, uint32_t flag, const QList<Row>& rows)
    {
        // The select is run for its structure: it gives the array the table's fields, so SetValF
        // can address them by name. The rows it brought are cleared before the change records are
        // added.
        arr = session.SqlRequest(QStringLiteral("select * from %1").arg(QLatin1String(table)).toUtf8().constData());
        // A failing check inside a helper returns from the helper alone. The failure is recorded,
        // but the calling code runs on.
        QVERIFY2(arr.result == 0, table);
        MDAClearRec(arr.array);
        for (const Row& row : rows) {
            MDRData* rec = MDARecNew(arr.array);
            MDRSetFlags(rec, flag);
            for (const auto& field : row) {
                const QByteArray text = cp1251()->fromUnicode(field.second);
                // v borrows the buffer of text, which lives for one pass of this loop. An empty
                // string still gives a value, with length 0, and that differs from a field left
                // out of the row.
                MDRVar v{};
                v.type = MDR_TEXT;
                v.v.t.len = text.size();
                v.v.t.ptr = text.constData();
                arr.SetValF(rec, field.first, v); // the array copies the text
            }
            arr.RecPost(rec);
        }
    }

    void changeFolders(uint32_t flag, const QList<Row>& rows)
    {
        CMDArray arr;
        fillChanges(arr, "TablesType", flag, rows);
        // Folders are plain rows, so a record update is enough; tables go through schemaRequest
        // instead. A result of 0 means the update was accepted.
        QCOMPARE(session.SqlUpdate("TablesType", arr.array, true, nullptr), 0);
    }

    // A schema request with the table's one-field structure and its records.
    void schemaRequest(const char* request, const QString& nameLat, const Row& table, const QList<Row>& fields)
    {
        // Three arrays travel with the request: tbl holds the structure of the table itself and no
        // records, tables its record in Tables, fieldArr the records in Fields.
        CMDArray tbl, tables, fieldArr;
        MDRFieldDef def{};
        std::strcpy(def.name, "KeyLink");
        def.size = 38;
        def.type = MDR_TEXT;
        MDAFldAdd(tbl.array, 1, &def);
        // TBL_CREATE sends its Tables record as an insert (1), another request sends it as an
        // update (2). An update names just the fields that change: after setParent, zeta is still
        // expected in its folder with its caption.
        fillChanges(tables, "Tables", std::strcmp(request, "TBL_CREATE") == 0 ? 1 : 2, {table});
        // Field records go in as inserts. For setParent the list is empty, so the array carries
        // the structure of Fields without records.
        fillChanges(fieldArr, "Fields", 1, fields);
        MDXCliParam* reply = nullptr;
        MDXCliParam* req = session.Request(request, &reply);
        QVERIFY(req);
        const QByteArray name = nameLat.toUtf8();
        MDRSetAsText(req, 0, name.constData(), name.size());
        MDXCliSetArr(req, "_TBL", tbl.array, 1);
        MDXCliSetArr(req, "_TABLES", tables.array, 1);
        MDXCliSetArr(req, "_FIELDS", fieldArr.array, 1);
        // The result is kept and checked last. The reason text must be copied out of the reply
        // before PrmFree, and a check placed earlier would return without freeing the reply.
        const bool posted = session.Post(req);
        const QString why = reply ? QString::fromUtf8(MDRGetTextPtr(reply, 2)) : QString();
        session.PrmFree(reply);
        QVERIFY2(posted, qPrintable(why));
    }

    // A table with the key field only; a null folder is left unset.
    void createTable(const QString& key, const QString& nameLat, const QString& nameLoc, const QString& folder,
                     const QString& parent = QString())
    {
        Row table{{"KeyLink", key}, {"nameLat", nameLat}, {"nameLoc", nameLoc}};
        // isNull, not isEmpty: a folder given as "" is appended as an empty text, while QString()
        // leaves the field out. Orphan and Metadata are seeded with one form each, and both must
        // end up unbound.
        if (!folder.isNull())
            table.append({"TablesTypeKey", folder});
        if (!parent.isNull())
            table.append({"parent", parent});
        // The field record needs a key of its own, made from the table's key: K_BASE gives
        // K_BASE_KeyLink.
        const Row keyField{{"KeyLink", key + QStringLiteral("_KeyLink")}, {"nameLat", "KeyLink"},
                           {"nameLoc", "Ключ"}, {"FieldsTypeKey", "$FieldsTypeGUID"}};
        schemaRequest("TBL_CREATE", nameLat, table, {keyField});
    }

    void setParent(const QString& key, const QString& nameLat, const QString& parent)
    {
        // The server changes at once, but the cached tables array does not. A test must call
        // reloadTables and hand the array to the picker again before it can see the new parent.
        schemaRequest("TBL_CHANGE", nameLat, {{"KeyLink", key}, {"nameLat", nameLat}, {"parent", parent}}, {});
    }

    void dropTable(const QString& nameLat)
    {
        const QByteArray name = nameLat.toUtf8();
        // Without a reply pointer a refusal shows just as false from Post, with no reason text.
        // The cached tables array keeps the dropped table until reloadTables.
        MDXCliParam* req = session.Request("TBL_DELETE", nullptr);
        QVERIFY(req);
        MDRSetAsText(req, 0, name.constData(), name.size());
        QVERIFY(session.Post(req));
    }

    // What the editor's Tables cache holds after a load.
    void reloadTables()
    {
        // The select result is assigned to the same member, so the address given to the picker
        // stays valid. The picker works on its own copy, though, and needs updateCmdArrayTb to
        // take in the new content.
        tables = session.SqlRequest("select * from Tables");
        tables.KeyLinkOnly();
        tables.KeyAdd("nameLat", 8);
    }

    void seed()
    {
        // Архив gets no table and must not appear in the tree. The keys TT_REF and tt_ref differ
        // in case alone, so a lookup that ignored case would mix omega with the tables of
        // Справочники.
        changeFolders(1, {{{"KeyLink", "TT_ARCH"}, {"nameLoc", "Архив"}},
                          {{"KeyLink", "TT_DISC"}, {"nameLoc", "Дискреты"}},
                          {{"KeyLink", "TT_REF"}, {"nameLoc", "Справочники"}},
                          {{"KeyLink", "tt_ref"}, {"nameLoc", "Misc"}}});
        // Base is the parent of Metadata and the one table in its folder, so Дискреты ends up as a
        // row without children.
        createTable("K_BASE", "Base", "База", "TT_DISC");
        createTable("K_ORPHAN", "Orphan", "Сирота", "");
        // zeta makes Orphan a parent. Orphan is nevertheless expected under the unbound tables,
        // since parents are left out of real folders but not out of that last group.
        createTable("K_ZETA", "zeta", "Зета", "TT_REF", "K_ORPHAN");
        createTable("K_ALPHA", "Alpha", "Альфа", "TT_REF");
        createTable("K_BETA", "beta", "Бета", "TT_REF");
        createTable("K_GAMMA", "Gamma", "Гамма", "TT_REF");
        createTable("K_OMEGA", "omega", "Омега", "tt_ref");
        createTable("K_META", "Metadata", "Метаданные", QString(), "K_BASE");
        // TT_NONE matches no folder row, so Lost must be absent both from the folders and from the
        // unbound group.
        createTable("K_LOST", "Lost", "Потеряна", "TT_NONE");
        reloadTables();
    }

    // The folder key of a table in the editor's cache.
    MDRVar folderKey(const char* key)
    {
        // Reads the raw value from the cache, so a test can tell a null folder key (isNull 1) from
        // an empty one (isNull 0, length 0), a difference that the finished tree does not show.
        MDRVar value{};
        value.type = MDR_TEXT;
        value.v.t.len = int(std::strlen(key));
        value.v.t.ptr = key;
        MDRVar out{};
        tables.GetVal(MDARecSeekV(tables.array, 0, &value, nullptr), "TablesTypeKey", out);
        return out;
    }

    QStringList logLines() const
    {
        auto* log = qobject_cast<CZunLogModule*>(app.LogModule());
        return log ? log->RecentLines() : QStringList();
    }
};

// The tree as text: "Folder{table=key;table=key}" per top-level row.
QStringList dumpTree(TransModel* model)
{
    // Walks two levels of the model, not of the view, so collapsed folders and the selection do
    // not affect the result. A folder without children still gives an entry, such as "Дискреты{}".
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex folder = model->index(r, 0);
        QStringList children;
        for (int c = 0; c < model->rowCount(folder); ++c) {
            const QModelIndex table = model->index(c, 0, folder);
            children << model->data(table).toString() + QLatin1Char('=') + model->getItemKeyLink(table);
        }
        out << model->data(folder).toString() + QLatin1Char('{') + children.join(QLatin1Char(';')) + QLatin1Char('}');
    }
    return out;
}

// Order matters here. Names sort by byte, so the capitals of Alpha and Gamma come before beta and
// zeta, and Latin Misc before the Cyrillic folders; the unbound group is last. The search tests
// expect their hits in this same order.
const QStringList kSeededTree = {
    QStringLiteral("Misc{omega, Омега=K_OMEGA}"),
    QStringLiteral("Дискреты{}"),
    QStringLiteral("Справочники{Alpha, Альфа=K_ALPHA;Gamma, Гамма=K_GAMMA;beta, Бета=K_BETA;zeta, Зета=K_ZETA}"),
    QStringLiteral("Не привязанные{Metadata, Метаданные=K_META;Orphan, Сирота=K_ORPHAN}"),
};

} // namespace

// Each test gets a freshly seeded Backend from init, but creates the picker itself, so that it can
// first change the server or the backend. Tests then drive the real widgets and compare the tree,
// the current row, the sent signal and the module's answers. A test that calls LoadInfo must drop
// the model tester first and attach a new one after it.
class TestPopTableList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeFromSchema();
    void treeOfEmptySchema();
    void rebuildFollowsTableList();
    void searchSequence();
    void searchSingle_data();
    void searchSingle();
    void searchAfterRebuild();
    void choose_data();
    void choose();
    void cancelHides();
    void keysActAsTheButtons();
    void actionStates();
    void deletionQuestion();
    void deletionOfVanishedTable();
    void withoutModuleWindow();
    void contextMenu();

private:
    std::unique_ptr<Backend> be;
    QPointer<CPopTableList> picker; // null once its parent window took it along
    // Bound to one model object. It has to go before that model does, and watchModel replaces it
    // after a rebuild.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QList<QAction*> menuActions; // what the context menu showed, null for a separator

    void makePicker();
    void watchModel();
    QModelIndex tableIndex(const QString& folder, int row) const;
    QModelIndex folderIndex(const QString& folder) const;
    void clickRow(const QModelIndex& index);
    void pressSearch() { QTest::mouseClick(picker->searchButton, Qt::LeftButton); }
    // An empty string means there is no current row, because an invalid index yields no data;
    // searchSingle uses that for "nothing found".
    QString currentText() const { return picker->tw->currentIndex().data().toString(); }
};

void TestPopTableList::init()
{
    be = std::make_unique<Backend>();
    be->seed();
}

void TestPopTableList::cleanup()
{
    // The tester goes before the model it watches, and the picker before the Backend, whose module
    // is its parent and whose arrays it was given by address. Deleting a picker that is already
    // gone is harmless, as the QPointer is then null.
    tester.reset();
    delete picker;
    picker = nullptr;
    be.reset();
}

void TestPopTableList::makePicker()
{
    // The constructor gets the arrays as they are now, so changes to the schema must be made and
    // reloaded before this call to show up in the tree.
    picker = new CPopTableList(&be->module, &be->fields, &be->tables);
    be->module.picker = picker;
    watchModel();
    picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    // Rows inside a collapsed folder have no rectangle in the view, so a mouse position could not
    // be worked out for them.
    picker->tw->expandAll();
}

void TestPopTableList::watchModel()
{
    // In QtTest mode a broken model rule is reported as a failure of the running test.
    tester = std::make_unique<QAbstractItemModelTester>(picker->tableModel,
                                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
}

QModelIndex TestPopTableList::folderIndex(const QString& folder) const
{
    // Without the recursive flag match() looks at top-level rows alone, so a table with the same
    // text is not taken for a folder.
    const QModelIndexList hits =
        picker->tableModel->match(picker->tableModel->index(0, 0), Qt::DisplayRole, folder, 1, Qt::MatchExactly);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QModelIndex TestPopTableList::tableIndex(const QString& folder, int row) const
{
    // The folder must exist: an invalid parent would make this address the top-level rows instead.
    return picker->tableModel->index(row, 0, folderIndex(folder));
}

void TestPopTableList::clickRow(const QModelIndex& index)
{
    QVERIFY(index.isValid());
    // QTreeView::scrollTo also opens collapsed parents, so a table row can be clicked without
    // expandAll, as rebuildFollowsTableList does after LoadInfo.
    picker->tw->scrollTo(index);
    QTest::mouseClick(picker->tw->viewport(), Qt::LeftButton, {}, picker->tw->visualRect(index).center());
    // Proves that the click landed on the intended row, so a later failure is not caused by a
    // wrong position.
    QCOMPARE(picker->tw->currentIndex(), index);
}

void TestPopTableList::treeFromSchema()
{
    // The two kinds of unbound table really differ on the way in.
    QCOMPARE(int(be->folderKey("K_META").isNull), 1);
    // Orphan's folder key is set but has length 0, while Metadata's is null. If the server folded
    // the two into one, the tree check below would cover a single case.
    QCOMPARE(int(be->folderKey("K_ORPHAN").isNull), 0);
    QCOMPARE(be->folderKey("K_ORPHAN").v.t.len, 0);
    makePicker();
    // No row for the folder without tables, an empty row for the folder of
    // parent tables, byte order of names, null and empty folder keys alike
    // unbound, a table of an unknown folder nowhere.
    QCOMPARE(dumpTree(picker->tableModel), kSeededTree);
    // The list holds the keys of parent tables. K_ORPHAN belongs to it through zeta, even though
    // Orphan stays visible in the unbound group.
    QVERIFY(picker->listExcl.contains(QStringLiteral("K_BASE")));
    QVERIFY(picker->listExcl.contains(QStringLiteral("K_ORPHAN")));
    QCOMPARE(picker->listExcl.size(), 2);
    QCOMPARE(picker->tw->model(), picker->tableModel);
    QVERIFY(picker->tw->isHeaderHidden());
    QCOMPARE(picker->tw->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestPopTableList::treeOfEmptySchema()
{
    // The new Backend is complete before the old one is destroyed. This is possible because no
    // picker refers to the old arrays yet.
    be = std::make_unique<Backend>();
    be->reloadTables();
    makePicker();
    // The unbound group has its row even when there is no table at all.
    QCOMPARE(dumpTree(picker->tableModel), QStringList{QStringLiteral("Не привязанные{}")});
    QVERIFY(!picker->searchPos.isValid());
    QTest::keyClicks(picker->search, QStringLiteral("a"));
    pressSearch();
    QVERIFY(!picker->tw->currentIndex().isValid());
}

void TestPopTableList::rebuildFollowsTableList()
{
    makePicker();
    clickRow(tableIndex(QStringLiteral("Справочники"), 2));
    // These pointers turn null when their objects are destroyed, so the checks after LoadInfo show
    // that neither the old model nor its selection model is left behind.
    QPointer<QItemSelectionModel> oldSelection = picker->tw->selectionModel();
    QPointer<TransModel> oldModel = picker->tableModel;

    // Metadata goes (Base is no longer a parent), Alpha becomes a parent.
    be->dropTable("Metadata");
    // zeta moves from Orphan to Alpha. Orphan thereby leaves the exclusion list, and Alpha enters
    // it and vanishes from Справочники, while Base returns to Дискреты because Metadata is gone.
    be->setParent("K_ZETA", "zeta", "K_ALPHA");
    be->reloadTables();
    picker->updateCmdArrayTb(&be->tables);
    QCOMPARE(dumpTree(picker->tableModel), kSeededTree); // recopy alone does not rebuild

    // LoadInfo destroys the model that the tester is watching, so the tester is dropped first.
    tester.reset();
    picker->LoadInfo();
    watchModel();
    QVERIFY(oldModel.isNull());
    QVERIFY(oldSelection.isNull());
    QCOMPARE(picker->tw->model(), picker->tableModel);
    QCOMPARE(dumpTree(picker->tableModel),
             (QStringList{QStringLiteral("Misc{omega, Омега=K_OMEGA}"), QStringLiteral("Дискреты{Base, База=K_BASE}"),
                          QStringLiteral("Справочники{Gamma, Гамма=K_GAMMA;beta, Бета=K_BETA;zeta, Зета=K_ZETA}"),
                          QStringLiteral("Не привязанные{Orphan, Сирота=K_ORPHAN}")}));
    QCOMPARE(picker->listExcl, QList<QString>{QStringLiteral("K_ALPHA")});

    // The new selection model still drives the actions.
    clickRow(folderIndex(QStringLiteral("Misc")));
    QVERIFY(!picker->actDel->isEnabled());
    clickRow(tableIndex(QStringLiteral("Misc"), 0));
    QVERIFY(picker->actDel->isEnabled());
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_OMEGA"));
}

void TestPopTableList::searchSequence()
{
    makePicker();
    // The text occurs in beta, zeta and Metadata, in two different folders, so the search has to
    // continue past the end of a folder.
    QTest::keyClicks(picker->search, QStringLiteral("ta"));
    const QStringList expected = {QStringLiteral("beta, Бета"), QStringLiteral("zeta, Зета"),
                                  QStringLiteral("Metadata, Метаданные")};
    for (const QString& hit : expected) {
        pressSearch();
        QCOMPARE(currentText(), hit);
        // The hit must be selected as well as current, as the user sees the selection.
        QVERIFY(picker->tw->selectionModel()->isSelected(picker->tw->currentIndex()));
    }
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_META"));

    // Run out: the current row stays, and so it does on a further press.
    pressSearch();
    QCOMPARE(currentText(), expected.last());
    pressSearch();
    QCOMPARE(currentText(), expected.last());

    // Editing the text starts again at the first table.
    QTest::keyClick(picker->search, Qt::Key_Backspace);
    // The box reads "ta" again, the same text as before. The edit itself, and not a different
    // text, is what sends the search back to the start.
    QTest::keyClicks(picker->search, QStringLiteral("a"));
    pressSearch();
    QCOMPARE(currentText(), expected.first());
    pressSearch();
    QCOMPARE(currentText(), expected.at(1));
}

void TestPopTableList::searchSingle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hit"); // empty: nothing found
    QTest::newRow("lower finds upper") << QStringLiteral("alpha") << QStringLiteral("Alpha, Альфа");
    QTest::newRow("upper finds lower") << QStringLiteral("OMEGA") << QStringLiteral("omega, Омега");
    // Several names contain the letter; omega wins because Misc is the first folder of the tree,
    // not because of the alphabet.
    QTest::newRow("first of several") << QStringLiteral("a") << QStringLiteral("omega, Омега");
    QTest::newRow("folder name only") << QStringLiteral("Misc") << QString();
    QTest::newRow("unknown folder's table") << QStringLiteral("Lost") << QString();
    // Base is a parent and has no row, so the search must not report it although the table exists.
    QTest::newRow("excluded parent") << QStringLiteral("Base") << QString();
}

void TestPopTableList::searchSingle()
{
    QFETCH(QString, text);
    QFETCH(QString, hit);
    makePicker();
    QTest::keyClicks(picker->search, text);
    pressSearch();
    QCOMPARE(currentText(), hit);
}

void TestPopTableList::searchAfterRebuild()
{
    makePicker();
    QTest::keyClicks(picker->search, QStringLiteral("ta"));
    pressSearch();
    // The second press stands on zeta, so a position kept across the rebuild would next give
    // Metadata. The expected beta shows that the search starts over.
    pressSearch();
    QCOMPARE(currentText(), QStringLiteral("zeta, Зета"));
    tester.reset();
    picker->LoadInfo();
    watchModel();
    picker->tw->expandAll();
    pressSearch();
    QCOMPARE(currentText(), QStringLiteral("beta, Бета"));
}

void TestPopTableList::choose_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("row"); // row under "Справочники", -1 the folder itself
    QTest::addColumn<QString>("key");
    QTest::newRow("OK on a table") << false << 0 << QStringLiteral("K_ALPHA");
    // Row 3 is zeta, the last child of Справочники in byte order.
    QTest::newRow("double click on a table") << true << 3 << QStringLiteral("K_ZETA");
    QTest::newRow("OK on a folder") << false << -1 << QString();
    QTest::newRow("double click on a folder") << true << -1 << QString();
}

void TestPopTableList::choose()
{
    QFETCH(bool, doubleClick);
    QFETCH(int, row);
    QFETCH(QString, key);
    makePicker();
    QSignalSpy sent(picker, &CPopTableList::SendTableName);

    // Nothing selected yet: OK does nothing.
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QCOMPARE(sent.count(), 0);
    QVERIFY(picker->isVisible());

    const QModelIndex folder = folderIndex(QStringLiteral("Справочники"));
    const QModelIndex index = row < 0 ? folder : picker->tableModel->index(row, 0, folder);
    clickRow(index);
    if (doubleClick) {
        // Remembered before the double click, because on a folder that click must still toggle the
        // expansion and do nothing more.
        const bool wasExpanded = picker->tw->isExpanded(folder);
        QTest::mouseDClick(picker->tw->viewport(), Qt::LeftButton, {}, picker->tw->visualRect(index).center());
        if (row < 0)
            QCOMPARE(picker->tw->isExpanded(folder), !wasExpanded);
    } else {
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    }

    // An empty key in the data stands for "no table chosen": nothing is sent and the picker stays
    // open.
    if (key.isEmpty()) {
        QCOMPARE(sent.count(), 0);
        QVERIFY(picker->isVisible());
        return;
    }
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(0).toString(), key);
    QVERIFY(picker->isHidden());
    // The handler's own log lines are picked out by their prefix; the enter1 line must carry the
    // chosen key, and an enter2 line must be there too.
    const QStringList lines = be->logLines().filter(QStringLiteral("CPopTableList:on_btnOK_clicked"));
    QVERIFY(!lines.filter(QStringLiteral("enter1 NameTable = %1").arg(key)).isEmpty());
    QVERIFY(!lines.filter(QStringLiteral("enter2")).isEmpty());
}

void TestPopTableList::cancelHides()
{
    makePicker();
    QSignalSpy sent(picker, &CPopTableList::SendTableName);
    clickRow(tableIndex(QStringLiteral("Справочники"), 1));
    QTest::mouseClick(picker->btnCancel, Qt::LeftButton);
    QVERIFY(picker->isHidden());
    QCOMPARE(sent.count(), 0);
    // Hidden, not rebuilt: the row is still current when shown again.
    picker->show();
    QCOMPARE(currentText(), QStringLiteral("Gamma, Гамма"));
}

void TestPopTableList::keysActAsTheButtons()
{
    makePicker();
    QSignalSpy sent(picker, &CPopTableList::SendTableName);
    // Enter in the search box searches, and chooses nothing.
    picker->search->setFocus();
    QTest::keyClicks(picker->search, "Gamma");
    QTest::keyClick(picker->search, Qt::Key_Return);
    QCOMPARE(currentText(), QStringLiteral("Gamma, Гамма"));
    QCOMPARE(sent.count(), 0);
    QVERIFY(picker->isVisible());

    // Enter on a folder row chooses nothing either.
    picker->tw->setFocus();
    // The search has left the table Gamma current, so the current row is moved to a folder first.
    // Otherwise Return would choose Gamma.
    picker->tw->setCurrentIndex(folderIndex(QStringLiteral("Справочники")));
    QTest::keyClick(picker->tw, Qt::Key_Return);
    QCOMPARE(sent.count(), 0);
    QVERIFY(picker->isVisible());

    // Enter on a table row acts as OK.
    clickRow(tableIndex(QStringLiteral("Справочники"), 1));
    // Key_Enter is the keypad key; the steps above use Key_Return. Both have to work.
    QTest::keyClick(picker->tw, Qt::Key_Enter);
    QCOMPARE(sent.count(), 1);
    QVERIFY(picker->isHidden());

    // Escape acts as Cancel, from the tree and from the search box; shown
    // again, the picker has the keyboard at once.
    QWidget other;
    // Another window is made active first, so the wait for the picker passes only if show() brings
    // it the keyboard again after it was hidden.
    for (QWidget* from : {static_cast<QWidget*>(picker->tw), static_cast<QWidget*>(picker->search)}) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        picker->show();
        QVERIFY(QTest::qWaitForWindowActive(picker));
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Escape);
        QVERIFY(picker->isHidden());
    }
    QCOMPARE(sent.count(), 1);
}

void TestPopTableList::actionStates()
{
    makePicker();
    QVERIFY(!picker->actProp->isEnabled());
    QVERIFY(!picker->actDel->isEnabled());
    QVERIFY(picker->actNew->isEnabled());

    clickRow(tableIndex(QStringLiteral("Справочники"), 0));
    QVERIFY(picker->actProp->isEnabled());
    QVERIFY(picker->actDel->isEnabled());
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_ALPHA"));

    clickRow(folderIndex(QStringLiteral("Справочники")));
    QVERIFY(!picker->actProp->isEnabled());
    QVERIFY(!picker->actDel->isEnabled());
    QVERIFY(picker->curKeyLink.isNull());
    QVERIFY(picker->actNew->isEnabled());

    // The action of a folder row asks nothing.
    picker->on_actDel_triggered();
    // The slot was called directly, since trigger() does nothing on a disabled action. The check
    // therefore covers the slot's own handling of a folder row.
    QVERIFY(!be->module.HasMessageBox());
}

void TestPopTableList::deletionQuestion()
{
    makePicker();
    clickRow(tableIndex(QStringLiteral("Справочники"), 0));
    picker->actDel->trigger();

    QVERIFY(be->module.HasMessageBox());
    CPopMessageBox* box = be->module.MessageBox();
    QCOMPARE(box->title(), QStringLiteral("Предупреждение"));
    // The question names the table by its Latin name, without the localized part that the tree row
    // shows.
    QCOMPARE(box->text(), QStringLiteral("Вы действительно хотите удалить таблицу Alpha"));
    QCOMPARE(box->iconCode(), 2);
    QCOMPARE(box->typeCode(), 5);
    // The leading 1 is the code that Qt's SLOT() macro puts before a slot's signature.
    QCOMPARE(box->slotName(), QByteArray("1slot_popMessageBoxTableDelete(QAbstractButton*)"));
    QVERIFY(box->isVisible());
    QCOMPARE(picker->deleteKeyLink, QStringLiteral("K_ALPHA"));

    // The user moves on while the question is open; the answer still names Alpha.
    clickRow(tableIndex(QStringLiteral("Справочники"), 2));
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_BETA"));
    // curKeyLink follows the selection, deleteKeyLink stays with the question. If the module read
    // the former, a Yes would go to beta.
    QCOMPARE(picker->deleteKeyLink, QStringLiteral("K_ALPHA"));
    QTest::mouseClick(box->button(CPopMessageBox::Yes), Qt::LeftButton);
    QCOMPARE(be->module.answers, QStringList{QStringLiteral("K_ALPHA")});

    // A new question remembers its own table.
    picker->actDel->trigger();
    // box is still the pointer from the first question, so the module reuses its message box after
    // it was closed.
    QCOMPARE(box->text(), QStringLiteral("Вы действительно хотите удалить таблицу beta"));
    QCOMPARE(picker->deleteKeyLink, QStringLiteral("K_BETA"));
}

void TestPopTableList::deletionOfVanishedTable()
{
    makePicker();
    clickRow(tableIndex(QStringLiteral("Справочники"), 1));
    be->dropTable("Gamma");
    be->reloadTables();
    picker->updateCmdArrayTb(&be->tables);
    // The row is still there (no rebuild), but the table is gone: no question.
    QCOMPARE(picker->curKeyLink, QStringLiteral("K_GAMMA"));
    picker->actDel->trigger();
    QVERIFY(!be->module.HasMessageBox());
    // A question that could not be asked must not leave a key behind for a later answer.
    QVERIFY(picker->deleteKeyLink.isEmpty());
}

void TestPopTableList::withoutModuleWindow()
{
    // An ordinary window that is no client module: the picker finds no application behind it, and
    // so no session, log or message box.
    QMainWindow plain;
    picker = new CPopTableList(&plain, &be->fields, &be->tables);
    watchModel();
    picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    picker->tw->expandAll();
    QVERIFY(picker->application == nullptr);
    // No session to read the folders with: only the unbound tables.
    QCOMPARE(dumpTree(picker->tableModel), QStringList{kSeededTree.last()});

    const int logged = be->logLines().size();
    // Row 1 of the unbound group is Orphan; Metadata comes first.
    clickRow(tableIndex(QStringLiteral("Не привязанные"), 1));
    picker->actDel->trigger();
    QVERIFY(picker->deleteKeyLink.isEmpty());
    QSignalSpy sent(picker, &CPopTableList::SendTableName);
    QTest::mouseClick(picker->btnOK, Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(0).toString(), QStringLiteral("K_ORPHAN"));
    // The choice is still sent without an application, but no line reaches the log of the Backend.
    QCOMPARE(be->logLines().size(), logged);

    tester.reset();
    // plain is a local object and the picker's parent, so the picker is deleted here, before plain
    // goes out of scope.
    delete picker;
    picker = nullptr;
}

void TestPopTableList::contextMenu()
{
    makePicker();
    const QModelIndex alpha = tableIndex(QStringLiteral("Справочники"), 0);
    clickRow(alpha);
    menuActions.clear();
    // Armed before the event is sent, because the menu runs its own event loop and sendEvent
    // returns after it closes. If no menu opens, the list stays empty and the size check fails.
    QTimer::singleShot(0, this, [this] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // The separator goes with the menu: keep it as null.
            for (QAction* action : menu->actions())
                menuActions << (action->isSeparator() ? nullptr : action);
            menu->close();
        }
    });
    // The event needs both positions: the one in the viewport picks the row, the global one places
    // the menu.
    const QPoint pos = picker->tw->visualRect(alpha).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, picker->tw->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(picker->tw->viewport(), &event);

    QCOMPARE(menuActions.size(), 4);
    QCOMPARE(menuActions.at(0), picker->actNew);
    QCOMPARE(menuActions.at(1), picker->actProp);
    QCOMPARE(menuActions.at(2), nullptr);
    QCOMPARE(menuActions.at(3), picker->actDel);
    QVERIFY(picker->actDel->isEnabled());
}

// Supplies main() with a QApplication and runs the private slots in order. The moc file is
// included below because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestPopTableList)
#include "tst_popTableList.moc"
