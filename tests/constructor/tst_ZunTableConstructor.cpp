// The table constructor window against a real server session: its form and
// tool bar, start-up, the schema tree, the forms and the edit state, the
// field list and the key and type rules.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QSpinBox>
#include <QtTest>

#include <array>
#include <cstdlib>
#include <cstring>

#include "ConstructorBackend.h"
#include "PopMessageBox.h"

using fixture::NewTable;

namespace {

// Folders "KEY=nameLoc"; tables "KEY|nameLat|nameLoc|folder|parent".
QString seedSchema(ConstructorBackend& b, const QStringList& folders, const QStringList& tables)
{
    QList<QPair<QString, QString>> list;
    // The text splits at the first '=': "TT_A=Альфа" gives the key TT_A and the name Альфа. Any
    // later '=' would stay in the name.
    for (const QString& f : folders)
        list.append({f.section('=', 0, 0), f.section('=', 1)});
    QString why = b.folders(list);
    for (const QString& t : tables) {
        // value() returns an empty string for a part that is not there, so
        // "K1|Zeta|Последняя|TT_A" makes a table without a parent. After the first failure the
        // remaining tables are skipped and its text is returned.
        const QStringList p = t.split('|');
        if (why.isEmpty())
            why = b.table({p.value(0), p.value(1), p.value(2), p.value(4), {}, p.value(3), {}});
    }
    return why;
}

// A record written straight into a cache, as a notification would leave it.
void cacheRecord(CMDArray& arr, const QList<QPair<const char*, QString>>& texts)
{
    // MDRTextVar receives only a pointer and a length, so this list keeps the encoded texts alive
    // until the record is posted. Growing the list does not move the characters, which each
    // QByteArray holds on the heap.
    QList<QByteArray> bytes;
    MDRData* rec = MDARecNew(arr.array);
    for (const auto& t : texts) {
        bytes.append(fixture::cp1251()->fromUnicode(t.second));
        arr.SetValF(rec, t.first, MDRTextVar(bytes.last().constData(), bytes.last().size()));
    }
    arr.RecPost(rec);
}

QStringList tabTexts(const QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

QStringList enabledActions(ZunTableConstructor* w)
{
    QStringList out;
    // The search takes direct children only, which leaves out actions owned by the tool bar or the
    // menus, and skips unnamed ones. Sorting makes the result independent of creation order.
    for (QAction* a : w->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty() && a->isEnabled())
            out << a->objectName();
    out.sort();
    return out;
}

// The demo-like schema most tests start from: two folders (one of them
// empty), a parent chain Base <- Mid <- Leaf with a reference and hooks.
QString seedChain(ConstructorBackend& b)
{
    // Tables are made parent first, because the server refuses a table whose parent it cannot
    // find. TT_E stays without tables and serves the tests that need an empty folder.
    QString why = b.folders({{"TT_A", "Альфа"}, {"TT_E", "Пустая"}});
    NewTable base{"K_BASE", "Base", "База", {}, "FIELDS=name", "TT_A",
                  {{"name", "CHAR", "Имя", {}, {}, 40}, {"count", "INTEGER", "Число", {}, {}, 0}}};
    if (why.isEmpty())
        why = b.table(base);
    if (why.isEmpty())
        why = b.table({"K_MID", "Mid", "Средняя", "K_BASE", {}, "TT_A",
                       {{"ref", "GUID_REF", "Ссылка", "K_BASE", {}, 32}, {"note", "MEMO", "Заметка", {}, {}, 0}}});
    if (why.isEmpty())
        why = b.table({"K_LEAF", "Leaf", "Лист", "K_MID", {}, "TT_A", {{"flag", "BOOLEAN", "Флаг", {}, {}, 0}}});
    return why;
}

// The chain seeded and the window started; an empty text, or what failed.
QString startOnChain(ConstructorBackend& b)
{
    // Seeding has to come before start(), for the window fills its caches, tree and lists while
    // starting.
    const QString why = seedChain(b);
    if (!why.isEmpty())
        return why;
    return b.start() ? QString() : QStringLiteral("ModuleStart failed");
}

// Started on the chain and shown, the table picked and its field list open.
QString openFieldList(ConstructorBackend& b, const QString& table)
{
    const QString why = startOnChain(b);
    if (!why.isEmpty())
        return why;
    b.window->show();
    // The row is picked before the page is raised, because a pick decides which pages the tab
    // widget has: a folder shows no field page at all.
    b.pick(table);
    b.window->ui->tbWid->setCurrentWidget(b.window->ui->tbFields);
    return QString();
}

// The cell's editor, opened as the view opens it; null when none opened or
// it is of another kind.
template <class Editor> Editor* openEditor(QTreeView* view, const QModelIndex& cell)
{
    // indexWidget() also returns the editor a delegate has open on the cell. The cast gives null
    // both when nothing opened and when the editor is of another class; with QWidget as Editor it
    // accepts any kind.
    view->setCurrentIndex(cell);
    view->edit(cell);
    return qobject_cast<Editor*>(view->indexWidget(cell));
}

} // namespace

// Checks the window in steps: form, start-up, tree, edit state, field list, then the key and type
// helpers. Each test owns a ConstructorBackend, usually seeds the schema, starts the window and
// picks a row by key. Many then read or set the window's members directly to reach one rule at a
// time. m_editState runs through them: 0 means nothing to save, 1 a new item, 2 a changed stored
// one. The caches are copies of server tables, so cacheRecord() can add a record the server never
// had.
class TestZunTableConstructor : public QObject {
    Q_OBJECT

private slots:
    void formAndToolBar();
    void startUpLog();
    void failingStartUp_data();
    void failingStartUp();

    void schemaTree_data();
    void schemaTree();
    void comboBoxes_data();
    void comboBoxes();
    void keyIndexFollowsRows();
    void rememberedRowsGoWithThem();
    void deleteTreeItem_data();
    void deleteTreeItem();
    void updateTreeItem();

    void tableAndFolderForms();
    void parentOffersNoLoop_data();
    void parentOffersNoLoop();
    void serverRefusesLoop();
    void missingRecordClearsForm();
    void newTableStartsEmpty();
    void editState_data();
    void editState();
    void keyFollowsNewName();
    void clearingTheParent();
    void updateActions_data();
    void updateActions();

    void fieldListOfTable();
    void fieldListOfNewTable();
    void editorPerColumn_data();
    void editorPerColumn();
    void typeSetsSize_data();
    void typeSetsSize();
    void unknownTypeKept();
    void typingCommitsAndMarksOnce();
    void hideAndRefEditors();
    void fieldListProblems_data();
    void fieldListProblems();
    void modelsUnderTester();

    void newFolderKey_data();
    void newFolderKey();
    void newTableName();
    void typeForms_data();
    void typeForms();
    void addElem();
};

void TestZunTableConstructor::formAndToolBar()
{
    ConstructorBackend b;
    // The window is only constructed here, not started, so the form is checked as built, before
    // any data. Being declared after b, it is destroyed while the application object it was given
    // still exists.
    ZunTableConstructor w(b.app.get());
    QCOMPARE(w.objectName(), QStringLiteral("ZunTableConstructor"));
    QCOMPARE(w.size(), QSize(1164, 724));
    const QStringList actions = {"actAddTable",     "actAddFolder",    "actNewField",  "actDeleteTable",
                                 "actDeleteField",  "actDeleteFolder", "actSaveChanges", "actSearch",
                                 "actAddFolder1",   "actAddTable1",    "actDeleteTable1", "actNewField1",
                                 "actDeleteField1", "actDeleteFolder1"};
    QStringList made;
    for (QAction* a : w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!a->objectName().isEmpty())
            made << a->objectName();
    // The comparison fixes creation order too, since findChildren() lists children in the order
    // they were added.
    QCOMPARE(made, actions);
    QCOMPARE(w.ui->actAddFolder->iconText(), QStringLiteral("Папка"));
    QCOMPARE(w.ui->actSaveChanges->toolTip(), QStringLiteral("Сохранить изменения"));
    QCOMPARE(w.ui->lb4->text(), QStringLiteral("nameLat (имя таблицы):     "));
    // The trailing spaces are part of the label texts, so trimming them in the form would fail
    // these checks.
    QCOMPARE(w.ui->cbNoRes->text(), QStringLiteral("noRes") + QString(33, ' '));
    QCOMPARE(w.ui->lb5->text(), QStringLiteral("newBefore") + QString(18, ' '));
    QCOMPARE(w.ui->lb12->text(), QStringLiteral("nameLoc (имя папки):      "));
    QCOMPARE(w.ui->lb1->minimumWidth(), 165);
    QVERIFY(w.ui->leKeyLink->isReadOnly());
    QVERIFY(w.ui->leKeyFolder->isReadOnly());
    QStringList tabs;
    for (int i = 0; i < w.ui->tbWid->count(); ++i)
        tabs << w.ui->tbWid->tabText(i);
    QCOMPARE(tabs, QStringList({"Таблица", "Папка", "Поля"}));

    // Tool bar, left to right.
    QStringList bar;
    // A tool bar wraps an inserted widget in an action of its own, so the text is sought in three
    // places: the search box is recognised by pointer, a button inserted as a widget gives its own
    // text, and a button the bar made for a plain action gives the action's text.
    for (QAction* a : w.ui->toolBar->actions()) {
        QWidget* widget = w.ui->toolBar->widgetForAction(a);
        if (a->isSeparator())
            bar << "|";
        else if (widget == w.m_searchBox)
            bar << "search box";
        else if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction() != a)
            bar << button->text();
        else
            bar << a->text();
    }
    QCOMPARE(bar, QStringList({"search box", "Поиск", "|", "Новый", "Удалить", "|", "Сохранить"}));
    // The separator counts as a menu entry, so there are three commands among the four, and the
    // field command sits at index 3.
    QCOMPARE(w.m_menuNew->actions().size(), 4);
    QCOMPARE(w.m_menuNew->actions().at(0), w.ui->actAddFolder);
    QVERIFY(w.m_menuNew->actions().at(2)->isSeparator());
    QCOMPARE(w.m_menuDelete->actions().at(3), w.ui->actDeleteField);
    QCOMPARE(w.m_butSave->defaultAction(), w.ui->actSaveChanges);
}

void TestZunTableConstructor::startUpLog()
{
    ConstructorBackend b;
    QCOMPARE(b.folders({{"TT_A", "Альфа"}}), QString());
    QCOMPARE(b.table({"K_A", "Alpha", "Первая", {}, {}, "TT_A", {}}), QString());
    QVERIFY(b.start());
    QCOMPARE(b.window->ModTitle(), QStringLiteral("Конструктор таблиц"));
    QStringList steps;
    // Only the last two words of a log line are kept, such as "End loadTables", which drops
    // whatever is printed before them. The list then shows that every step ended, and in this
    // order.
    for (const QString& line : b.logLines())
        if (line.contains("ZunTableConstructor::ModuleStart"))
            steps << line.section(' ', -2);
    QCOMPARE(steps, QStringList({"End loadTables", "End setTreeArrangement", "End fillListExcl", "End loadTableList",
                                 "End loadTableTypeList", "End loadInfo"}));
    QCOMPARE(b.window->m_editState, 0);
    QVERIFY(!b.window->m_loading);
    // Keys are addressed by number, so their order matters: a seek through key 0 of Tables, as
    // tableAndFolderForms() does, expects KeyLink there. Adding a key in front would silently
    // change what such a seek compares.
    QCOMPARE(MDAKeyFields(b.window->m_tables.array, 0), "KeyLink");
    QCOMPARE(MDAKeyFields(b.window->m_tables.array, 1), "TablesTypeKey;nameLat");
    QCOMPARE(MDAKeyFields(b.window->m_fields.array, 3), "TablesKey;nameLat");
    QCOMPARE(MDAKeyFields(b.window->m_fieldsType.array, 1), "nameLoc");
    // The testers listen to the models and turn any broken model rule into a test failure for as
    // long as they live. They are declared after b and so go before the models they watch.
    QAbstractItemModelTester treeTester(b.tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester fieldTester(b.fields(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Search has no handler: neither the action nor the box changes anything.
    const QStringList tree = b.treeLines();
    b.window->ui->actSearch->trigger();
    QTest::keyClicks(b.window->m_searchBox, "Alpha");
    QCOMPARE(b.treeLines(), tree);
    QCOMPARE(b.window->m_editState, 0);
    QVERIFY(!b.window->ui->tvTree->currentIndex().isValid());
}

void TestZunTableConstructor::failingStartUp_data()
{
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("keyedCaches");
    // The caches load in the order Tables, Fields, TablesType, FieldsType. The number of waits let
    // through therefore equals the number of caches already keyed when the failure comes.
    QTest::newRow("Tables") << 0 << "TABLES" << 0;
    QTest::newRow("Fields") << 1 << "FIELDS" << 1;
    QTest::newRow("FieldsType") << 3 << "FieldsType" << 3;
}

void TestZunTableConstructor::failingStartUp()
{
    QFETCH(int, passes);
    QFETCH(QString, logged);
    QFETCH(int, keyedCaches);
    ConstructorBackend b;
    // Must be set before start(), because the requests that are to fail are sent from there.
    b.session->FailWaitAfter(passes);
    QVERIFY(!b.start());
    QStringList failures;
    for (const QString& line : b.logLines())
        if (line.contains("TableConstructor:loadTables"))
            failures << line;
    // Exactly one line: the first failure stops the loading, so no later request adds a message of
    // its own.
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().endsWith("server request, error GetTableRecords " + logged), qPrintable(failures.first()));
    // The caches read before the failure stay keyed; the later ones are not read.
    const QList<CMDArray*> caches = {&b.window->m_tables, &b.window->m_fields, &b.window->m_tablesType,
                                     &b.window->m_fieldsType};
    // The list follows the load order. In the Fields case keyedCaches is 1, so Tables has keys and
    // the other three must have none.
    for (int i = 0; i < caches.size(); ++i)
        QCOMPARE(MDAKeyCount(caches[i]->array) > 0, i < keyedCaches);
    // The window tells the user and stays inert.
    QVERIFY(b.window->HasMessageBox());
    QCOMPARE(b.window->MessageBox()->title(), QStringLiteral("Ошибка"));
    QVERIFY(!b.window->m_treeModel);
    // Server messages may still reach a window whose start failed. With no tree model in place,
    // MessageData() has to answer true even for a null message, and MessageOn() has to get
    // through.
    QVERIFY(b.window->MessageData(nullptr));
    b.window->MessageOn();
}

void TestZunTableConstructor::schemaTree_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("tree");
    // Both lists are seeded out of order on purpose: Бета before Альфа and Zeta before Alpha. An
    // expected line is indented by two spaces when it stands for a table inside a folder.
    QTest::newRow("folders by nameLoc, tables by nameLat")
        << QStringList{"TT_B=Бета", "TT_A=Альфа"}
        << QStringList{"K1|Zeta|Последняя|TT_A", "K2|Alpha|Первая|TT_A", "K3|Mid|Средняя|TT_B"}
        << QStringList{"Альфа", "  Alpha, Первая", "  Zeta, Последняя", "Бета", "  Mid, Средняя"};
    // Folder keys are compared with case: "tt_a" is not "TT_A", so Lost has no folder and gets no
    // row.
    QTest::newRow("folder key differing in case")
        << QStringList{"TT_A=Альфа"} << QStringList{"K1|Shown|Видна|TT_A", "K2|Lost|Не видна|tt_a"}
        << QStringList{"Альфа", "  Shown, Видна"};
    QTest::newRow("empty folder keeps its row")
        << QStringList{"TT_A=Альфа", "TT_E=Пустая"} << QStringList{"K1|One|Одна|TT_A"}
        << QStringList{"Альфа", "  One, Одна", "Пустая"};
    // A table whose folder key matches no folder is left out of the tree, not shown at the top
    // level.
    QTest::newRow("table of no folder") << QStringList{"TT_A=Альфа"} << QStringList{"K1|Orphan|Сирота|TT_X"}
                                        << QStringList{"Альфа"};
    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
}

void TestZunTableConstructor::schemaTree()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, tree);
    ConstructorBackend b;
    QCOMPARE(seedSchema(b, folders, tables), QString());
    QVERIFY(b.start());
    QCOMPARE(b.treeLines(), tree);
    // The first folder is selected, not current: the form's pages stay.
    QTreeView* view = b.window->ui->tvTree;
    QVERIFY(!view->currentIndex().isValid());
    QCOMPARE(view->selectionModel()->isRowSelected(0, QModelIndex()), !tree.isEmpty());
    QCOMPARE(tabTexts(b.window->ui->tbWid), QStringList({"Таблица", "Папка", "Поля"}));
    // Column 1 holds the row's key and column 2 its new mark. Both are read by code and kept from
    // the user, while column 3 carries the visible text.
    QVERIFY(view->isColumnHidden(1) && view->isColumnHidden(2));
    for (int f = 0; f < b.tree()->rowCount(); ++f) {
        const QModelIndex folder = b.tree()->index(f, 0);
        // A round trip from row to key and back must end on the same row, which fails if the key
        // map and the rows disagree.
        QCOMPARE(b.tree()->getIndexByKeyLink(b.tree()->getItemKeyLink(folder)), folder);
        QCOMPARE(folder.data(Qt::DecorationRole).userType(), int(QMetaType::QIcon));
        QCOMPARE(b.tree()->index(f, 2).data().toInt(), 0);
    }
}

void TestZunTableConstructor::comboBoxes_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("parentItems");
    QTest::addColumn<QStringList>("folderItems");
    // The parent list has its clearing item even with no tables, while the folder list has nothing
    // of the kind and stays empty.
    QTest::newRow("empty caches") << QStringList{} << QStringList{} << QStringList{"<очистить>"} << QStringList{};
    // Both in KeyLink order.
    QTest::newRow("filled") << QStringList{"TT_B=Бета", "TT_A=Альфа"}
                            << QStringList{"K2|Second|Вторая|TT_A", "K1|First|Первая|TT_B"}
                            << QStringList{"<очистить>", "First", "Second"} << QStringList{"Альфа", "Бета"};
}

void TestZunTableConstructor::comboBoxes()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, parentItems);
    QFETCH(QStringList, folderItems);
    ConstructorBackend b;
    QCOMPARE(seedSchema(b, folders, tables), QString());
    QVERIFY(b.start());
    QCOMPARE(ConstructorBackend::comboItems(b.window->ui->cmtb), parentItems);
    QCOMPARE(ConstructorBackend::comboItems(b.window->ui->cmt), folderItems);
    // The clearing item carries no data, so choosing it yields an empty parent key. Every real
    // item carries the key of its table or folder.
    QVERIFY(!b.window->ui->cmtb->itemData(0).isValid());
    if (!folderItems.isEmpty())
        QCOMPARE(b.window->ui->cmt->itemData(0).toString(), QStringLiteral("TT_A"));
    // Filling them marked nothing.
    QCOMPARE(b.window->m_editState, 0);
}

void TestZunTableConstructor::keyIndexFollowsRows()
{
    ConstructorBackend b;
    QCOMPARE(seedSchema(b, {"TT_A=Альфа", "TT_B=Бета"}, {"K1|One|Одна|TT_A", "K2|Two|Две|TT_A", "K3|Three|Три|TT_B"}),
             QString());
    QVERIFY(b.start());
    NewTreeModel* m = b.tree();
    // A row inserted before others moves them; the map follows.
    QVERIFY(m->insertRows(0, 1));
    // A fresh row has no key until column 1 is set. With TT_NEW at 0, TT_A moves to 1 and TT_B to
    // 2, which the lookup must report.
    m->setData(m->index(0, 1), QStringLiteral("TT_NEW"), Qt::DisplayRole);
    QCOMPARE(m->getIndexByKeyLink("TT_B").row(), 2);
    QCOMPARE(m->getItemKeyLink(m->getIndexByKeyLink("TT_B")), QStringLiteral("TT_B"));
    QCOMPARE(m->getItemKeyLink(m->getIndexByKeyLink("K2")), QStringLiteral("K2"));
    // Removing a folder forgets its tables' keys too.
    QVERIFY(m->removeRows(m->getIndexByKeyLink("TT_A").row(), 1));
    for (const char* gone : {"TT_A", "K1", "K2"})
        QVERIFY2(!m->getIndexByKeyLink(gone).isValid(), gone);
    // The map itself is inspected, because a lookup could return an invalid index and still leave
    // a stale entry behind.
    QVERIFY(!m->keyIndex.contains("K1"));
    QCOMPARE(m->getItemKeyLink(m->getIndexByKeyLink("K3")), QStringLiteral("K3"));
    QVERIFY(m->hasChildren(QModelIndex()));
    QVERIFY(m->nodeIsUpperLevel(QModelIndex()));
    QVERIFY(m->getItemKeyLink(QModelIndex()).isNull());
    // Moving rows is refused; a change of place has to be made by removing and inserting.
    QVERIFY(!m->moveRows(QModelIndex(), 0, 1, QModelIndex(), 2));
}

void TestZunTableConstructor::rememberedRowsGoWithThem()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    ZunTableConstructor* w = b.window.get();
    // A temporary folder with one table goes in at the top, so that removing it later both
    // destroys a remembered row and shifts the ones behind it.
    QVERIFY(b.tree()->insertRows(0, 1));
    b.tree()->setData(b.tree()->index(0, 1), "TT_0", Qt::DisplayRole);
    QVERIFY(b.tree()->insertRows(0, 1, b.tree()->index(0, 0)));
    b.tree()->setData(b.tree()->index(0, 1, b.tree()->index(0, 0)), "K_0", Qt::DisplayRole);
    w->m_prevIndex = b.row("K_0");
    w->m_nextIndex = b.row("K_MID");
    b.pick("K_MID");
    // K_MID lists KeyLink, ref and note, and the last row becomes current, hence 2.
    QCOMPARE(w->m_fltCurrent.row(), 2);
    // The folder of the remembered table goes: the index goes with it and
    // never names the row that moves up.
    QVERIFY(b.tree()->removeRows(0, 1));
    // Remembered rows have to behave as persistent indexes do. A plain QModelIndex would keep its
    // old numbers and point at whatever moved into that place.
    QVERIFY(!w->m_prevIndex.isValid());
    QVERIFY(!b.row("K_0").isValid());
    QCOMPARE(b.tree()->getItemKeyLink(w->m_nextIndex), QStringLiteral("K_MID"));
    // A field row removed before the current one moves it along.
    QVERIFY(b.fields()->removeRows(0, 1));
    // Removing KeyLink moves note from row 2 to row 1, and the remembered index must still name
    // note.
    QCOMPARE(w->m_fltCurrent.row(), 1);
    QCOMPARE(b.fieldCell(w->m_fltCurrent.row(), FcName), QStringLiteral("note"));
    w->Clear_m_fltmodel();
    QVERIFY(!w->m_fltCurrent.isValid());
}

void TestZunTableConstructor::deleteTreeItem_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("tree");
    const QStringList two = {"TT_A=Альфа", "TT_B=Бета"};
    // When a folder loses its last table, the folder itself is shown next.
    QTest::newRow("last table of a folder") << two << QStringList{"K1|One|Одна|TT_A", "K3|Three|Три|TT_B"} << "K1"
                                            << "TT_A" << QStringList{"Альфа", "Бета", "  Three, Три"};
    // The only top-level row is not removed, and the invalid index returned tells the caller that
    // there is nothing else to show.
    QTest::newRow("only folder stays") << QStringList{"TT_A=Альфа"} << QStringList{} << "TT_A" << QString()
                                       << QStringList{"Альфа"};
    // With no row after the removed one, the row before it is shown.
    QTest::newRow("last of several") << two << QStringList{"K1|One|Одна|TT_A", "K2|Two|Две|TT_A"} << "K2" << "K1"
                                     << QStringList{"Альфа", "  One, Одна", "Бета"};
    // With a row after the removed one, that row is shown, here TT_B, which moves up into the
    // freed place.
    QTest::newRow("middle row") << two << QStringList{} << "TT_A" << "TT_B" << QStringList{"Бета"};
    QTest::newRow("unknown key") << two << QStringList{} << "NOPE" << QString() << QStringList{"Альфа", "Бета"};
}

void TestZunTableConstructor::deleteTreeItem()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, tables);
    QFETCH(QString, removed);
    QFETCH(QString, next);
    QFETCH(QStringList, tree);
    ConstructorBackend b;
    QCOMPARE(seedSchema(b, folders, tables), QString());
    QVERIFY(b.start());
    const QModelIndex shown = b.window->deleteTreeItem(removed);
    QCOMPARE(b.tree()->getItemKeyLink(shown), next.isEmpty() ? QString() : next);
    QCOMPARE(shown.isValid(), !next.isEmpty());
    QCOMPARE(b.treeLines(), tree);
    // An invalid index must be harmless: nothing is removed and an invalid index comes back.
    QVERIFY(!b.window->deleteTreeItem(QModelIndex()).isValid());
}

void TestZunTableConstructor::updateTreeItem()
{
    ConstructorBackend b;
    QCOMPARE(seedSchema(b, {"TT_A=Альфа"}, {"K1|One|Одна|TT_A"}), QString());
    QVERIFY(b.start());
    // A table saved under a new key: the cache holds it, the row still the old key.
    cacheRecord(b.window->m_tables, {{"KeyLink", "$Tbl_Renamed"}, {"nameLat", "Renamed"}, {"nameLoc", "Новая"}});
    QModelIndex row = b.row("K1");
    // The new mark is set first, so that the check below can see updateTreeItem() clear it.
    b.tree()->setData(b.tree()->index(row.row(), 2, row.parent()), 1, Qt::DisplayRole);
    b.window->updateTreeItem(row, "$Tbl_Renamed");
    QCOMPARE(b.treeLines(), QStringList({"Альфа", "  Renamed, Новая"}));
    // The same row answers to the new key, so it was changed in place and not removed and inserted
    // again.
    QCOMPARE(b.row("$Tbl_Renamed"), row);
    QCOMPARE(b.tree()->index(row.row(), 2, row.parent()).data().toInt(), 0);
    // A key of no record leaves the row.
    b.window->updateTreeItem(row, "NOPE");
    QCOMPARE(b.treeLines(), QStringList({"Альфа", "  Renamed, Новая"}));
}

// ---- forms and edit state ----

void TestZunTableConstructor::tableAndFolderForms()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    // Hooks and flags as a notification would have brought them.
    MDRData* rec = MDARecEdit(MDARecSeekV(b.window->m_tables.array, 0, std::array<MDRVar, 2>{
                                              MDRTextVar("K_MID", 5), MDRVar{}}.data(), nullptr));
    // Each hook field receives its own name as its value, so a line edit bound to the wrong field
    // shows the wrong word.
    for (const char* hook : {"newBefore", "newAfter", "updBefore", "updAfter", "delBefore", "delAfter"})
        b.window->m_tables.SetValF(rec, hook, MDRTextVar(hook, int(strlen(hook))));
    MDRVar on{};
    on.type = MDR_BOOL;
    on.v.i = 1;
    b.window->m_tables.SetValF(rec, "recArr", on);
    b.window->m_tables.SetValF(rec, "param", MDRTextVar("x=1", 3));
    // The edits begun with MDARecEdit are posted here, before the row is picked, because the form
    // is filled from the cache at that moment.
    MDARecPost(rec, nullptr);

    Ui_ZunTableConstructor* ui = b.window->ui;
    b.pick("K_MID");
    // The pages depend on the row: a table shows its own page and the field page, a folder only
    // the folder page, as seen further down.
    QCOMPARE(tabTexts(ui->tbWid), QStringList({"Таблица", "Поля"}));
    QCOMPARE(ui->leNameLat->text(), QStringLiteral("Mid"));
    QCOMPARE(ui->leKeyLink->text(), QStringLiteral("K_MID"));
    QCOMPARE(ui->leNameLoc->text(), QStringLiteral("Средняя"));
    QCOMPARE(ui->leTabTypeKey->text(), QStringLiteral("TT_A"));
    QCOMPARE(ui->cmt->currentText(), QStringLiteral("Альфа"));
    QCOMPARE(ui->leParentKey->text(), QStringLiteral("K_BASE"));
    QCOMPARE(ui->cmtb->currentText(), QStringLiteral("Base"));
    QCOMPARE(ui->teParams->toPlainText(), QStringLiteral("x=1"));
    QVERIFY(ui->cbRecArr->isChecked());
    QVERIFY(!ui->cbNoRes->isChecked() && !ui->cbHide->isChecked() && !ui->cbNoResComp->isChecked());
    QCOMPARE(ui->leNewBefore->text(), QStringLiteral("newBefore"));
    QCOMPARE(ui->leDelAfter->text(), QStringLiteral("delAfter"));
    QCOMPARE(ui->leUpdBefore->text(), QStringLiteral("updBefore"));
    // Filling the form is no change, though its widgets signalled.
    QCOMPARE(b.window->m_editState, 0);
    QVERIFY(!ui->actSaveChanges->isEnabled());

    // A table without parent: no parent item, empty key.
    b.pick("K_BASE");
    // Index -1 means that nothing is shown. It differs from index 0, which is the clearing item
    // that a user can choose.
    QCOMPARE(ui->cmtb->currentIndex(), -1);
    QCOMPARE(ui->leParentKey->text(), QString());
    QCOMPARE(ui->teParams->toPlainText(), QStringLiteral("FIELDS=name"));
    QVERIFY(!ui->cbRecArr->isChecked());

    b.pick("TT_E");
    QCOMPARE(tabTexts(ui->tbWid), QStringList({"Папка"}));
    QCOMPARE(ui->leKeyFolder->text(), QStringLiteral("TT_E"));
    QCOMPARE(ui->leNameFolder->text(), QStringLiteral("Пустая"));
    QVERIFY(!ui->cbHideFolder->isChecked());
    QCOMPARE(b.window->m_editState, 0);
}

void TestZunTableConstructor::parentOffersNoLoop_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("offered");
    // A table may not inherit from itself or from a table below it. For K_MID that removes Mid and
    // Leaf and leaves Base; the root has only tables below it and is offered none.
    QTest::newRow("root of the chain") << "K_BASE" << QStringList{"<очистить>"};
    QTest::newRow("middle") << "K_MID" << QStringList{"<очистить>", "Base"};
    QTest::newRow("leaf") << "K_LEAF" << QStringList{"<очистить>", "Base", "Mid"};
}

void TestZunTableConstructor::parentOffersNoLoop()
{
    QFETCH(QString, shown);
    QFETCH(QStringList, offered);
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    b.pick(shown);
    QCOMPARE(ConstructorBackend::comboItems(b.window->ui->cmtb), offered);
}

void TestZunTableConstructor::serverRefusesLoop()
{
    ConstructorBackend b;
    QCOMPARE(seedChain(b), QString());
    // Base's parent set to Leaf, which inherits from Base: a change the
    // parent list never offers and the server refuses.
    CMDArray tbl, tables, fields;
    // The change needs the structure of the table itself and of the two schema tables. Only the
    // Tables array gets a record, since no field changes.
    QVERIFY(fixture::structureOf(*b.session, "Base", tbl));
    QVERIFY(fixture::structureOf(*b.session, "Tables", tables));
    QVERIFY(fixture::structureOf(*b.session, "Fields", fields));
    MDRData* rec = MDARecNew(tables.array);
    // The flag marks the record as a change of a stored one. KeyLink says which one, and parent is
    // the value that would close the loop.
    MDRSetFlags(rec, MDR_FLAG_UPDATE);
    fixture::ValueStore store;
    fixture::setField(tables, rec, "KeyLink", "K_BASE", store);
    fixture::setField(tables, rec, "nameLat", "Base", store);
    fixture::setField(tables, rec, "parent", "K_LEAF", store);
    tables.RecPost(rec);
    MDXCliParam* reply = nullptr;
    // A failing QVERIFY returns from the test at once, so the guard is in place before the request
    // fills in reply.
    ReplyGuard guard(b.session.get(), reply);
    QVERIFY(!EditorRequests::schemaRequest(b.session.get(), "TBL_CHANGE", "Base", tbl.array, tables.array,
                                           fields.array, &reply));
    QVERIFY(reply);
    // Column 0 of the reply is the status, where anything but 0 is a refusal, and column 2 is the
    // explanation in UTF-8.
    QVERIFY(MDRGetAsInt32(reply, 0) != 0);
    QVERIFY2(QString::fromUtf8(MDRGetTextPtr(reply, 2)).contains(QStringLiteral("цикл")), MDRGetTextPtr(reply, 2));
    QVERIFY(b.start());
    b.pick("K_BASE");
    // The window starts only after the refusal, so an empty parent here shows that the server
    // stored nothing of the change.
    QCOMPARE(b.window->ui->leParentKey->text(), QString());
}

void TestZunTableConstructor::missingRecordClearsForm()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    Ui_ZunTableConstructor* ui = b.window->ui;
    b.pick("K_MID");
    QVERIFY(!ui->leKeyLink->text().isEmpty());
    // An unknown key must empty the form. Leaving the fields of Mid in place would show one
    // table's values under another one's row.
    b.window->loadTabTbObj("NOPE");
    for (QLineEdit* edit : {ui->leNameLat, ui->leKeyLink, ui->leNameLoc, ui->leTabTypeKey, ui->leParentKey})
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    QCOMPARE(ui->teParams->toPlainText(), QString());
    QCOMPARE(ui->cmtb->currentIndex(), -1);
    b.pick("TT_E");
    b.window->loadTabTbFolder("NOPE");
    QVERIFY(ui->leKeyFolder->text().isEmpty() && ui->leNameFolder->text().isEmpty());
}

void TestZunTableConstructor::newTableStartsEmpty()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    Ui_ZunTableConstructor* ui = b.window->ui;
    b.pick("K_MID");
    QVERIFY(!ui->leParentKey->text().isEmpty());
    // A row as the add-table command leaves it, then shown.
    const QModelIndex folder = b.row("TT_A");
    const int n = b.tree()->rowCount(folder);
    QVERIFY(b.tree()->insertRows(n, 1, folder));
    // Column 1 is the key, column 3 the visible text and column 2 the new mark. No cache record
    // exists for this key, so the form has only these cells and the parent row to draw on.
    b.tree()->setData(b.tree()->index(n, 1, folder), "$Tbl_Table1", Qt::DisplayRole);
    b.tree()->setData(b.tree()->index(n, 3, folder), "Table1, Новая таблица", Qt::DisplayRole);
    b.tree()->setData(b.tree()->index(n, 2, folder), 1, Qt::DisplayRole);
    ui->tbWid->clear();
    QModelIndex row = b.tree()->index(n, 0, folder);
    b.window->updateTabsAndActions(row);
    // The mark in column 2 is what makes this a new item with state 1, and not a changed stored
    // one.
    QCOMPARE(b.window->m_editState, 1);
    // The visible text splits at the comma: "Table1, Новая таблица" gives nameLat and nameLoc.
    QCOMPARE(ui->leNameLat->text(), QStringLiteral("Table1"));
    QCOMPARE(ui->leNameLoc->text(), QStringLiteral("Новая таблица"));
    QCOMPARE(ui->leKeyLink->text(), QStringLiteral("$Tbl_Table1"));
    // The folder key comes from the row the table hangs under.
    QCOMPARE(ui->leTabTypeKey->text(), QStringLiteral("TT_A"));
    QCOMPARE(ui->cmt->currentText(), QStringLiteral("Альфа"));
    QCOMPARE(ui->cmtb->currentIndex(), -1);
    // Nothing of the table shown before.
    QCOMPARE(ui->leParentKey->text(), QString());
    QCOMPARE(ui->teParams->toPlainText(), QString());
    for (QLineEdit* hook : {ui->leNewBefore, ui->leNewAfter, ui->leUpdBefore, ui->leUpdAfter, ui->leDelBefore,
                            ui->leDelAfter})
        QVERIFY(hook->text().isEmpty());
    // Its field list: the key field alone, current.
    QCOMPARE(b.fields()->rowCount(), 1);
    QVERIFY(ui->actSaveChanges->isEnabled());
    QVERIFY(!ui->actAddTable->isEnabled());
}

void TestZunTableConstructor::editState_data()
{
    QTest::addColumn<bool>("startNew");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("state");
    const QStringList events = {"type nameLat", "type nameLoc", "type hook", "type param", "toggle flag",
                                "choose folder", "choose parent", "edit field"};
    // Each event runs twice, because the same edit turns a stored table from 0 to 2 but must leave
    // a new one at 1. Falling to 2 would make the save treat a table the server has never seen as
    // a stored one.
    for (const QString& e : events) {
        QTest::newRow(qPrintable("stored: " + e)) << false << e << 2;
        QTest::newRow(qPrintable("new: " + e)) << true << e << 1;
    }
    QTest::newRow("stored: folder name") << false << "type folder" << 2;
    QTest::newRow("stored: folder flag") << false << "toggle folder flag" << 2;
}

void TestZunTableConstructor::editState()
{
    QFETCH(bool, startNew);
    QFETCH(QString, event);
    QFETCH(int, state);
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    b.window->show();
    Ui_ZunTableConstructor* ui = b.window->ui;
    if (event == "type folder" || event == "toggle folder flag") {
        b.pick("TT_E");
    } else if (startNew) {
        b.pick("K_LEAF");
        // A stored table is made to look new through the mark in column 2. The state is put to 0
        // first, so that the 1 checked below comes from updateTabsAndActions().
        b.window->m_editState = 0;
        QModelIndex row = b.row("K_LEAF");
        b.tree()->setData(b.tree()->index(row.row(), 2, row.parent()), 1, Qt::DisplayRole);
        b.tree()->setData(b.tree()->index(row.row(), 3, row.parent()), "Leaf, Лист", Qt::DisplayRole);
        ui->tbWid->clear();
        b.window->updateTabsAndActions(row);
        QCOMPARE(b.window->m_editState, 1);
    } else {
        b.pick("K_LEAF");
    }
    QCOMPARE(b.window->m_editState, startNew ? 1 : 0);
    // A combo box signals only when its index changes, so item 1 is chosen to differ from what is
    // shown: folder TT_E instead of TT_A, and parent Base instead of Mid.
    if (event == "type nameLat")
        QTest::keyClicks(ui->leNameLat, "x");
    else if (event == "type nameLoc")
        QTest::keyClicks(ui->leNameLoc, "x");
    else if (event == "type hook")
        QTest::keyClicks(ui->leUpdAfter, "x");
    else if (event == "type param")
        QTest::keyClicks(ui->teParams, "x");
    else if (event == "toggle flag")
        ui->cbNoRes->click();
    else if (event == "choose folder")
        ui->cmt->setCurrentIndex(1);
    else if (event == "choose parent")
        ui->cmtb->setCurrentIndex(1);
    else if (event == "type folder")
        QTest::keyClicks(ui->leNameFolder, "x");
    else if (event == "toggle folder flag")
        ui->cbHideFolder->click();
    else if (event == "edit field") {
        ui->tbWid->setCurrentWidget(ui->tbFields);
        // A new table lists its key field alone, which has no editor.
        if (startNew)
            QVERIFY(b.fields()->insertRows(1, 1));
        const QModelIndex cell = b.fields()->index(1, FcName);
        auto* editor = openEditor<QLineEdit>(b.window->flt, cell);
        QVERIFY(editor);
        QTest::keyClicks(editor, "x");
    }
    // Any edit also turns Save on and the add actions off, so a second item cannot be started
    // while this one is unsaved.
    QCOMPARE(b.window->m_editState, state);
    QVERIFY(ui->actSaveChanges->isEnabled());
    QVERIFY(!ui->actAddFolder->isEnabled());
    if (event == "choose folder")
        QCOMPARE(ui->leTabTypeKey->text(), ui->cmt->itemData(1).toString());
    if (event == "choose parent")
        QCOMPARE(ui->leParentKey->text(), ui->cmtb->itemData(1).toString());
}

void TestZunTableConstructor::keyFollowsNewName()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    Ui_ZunTableConstructor* ui = b.window->ui;
    b.pick("K_LEAF");
    QTest::keyClicks(ui->leNameLat, "Z");
    QCOMPARE(b.window->m_editState, 2);
    // The key of a stored table stays when its name changes, because records, fields and child
    // tables refer to it by that key.
    QCOMPARE(ui->leKeyLink->text(), QStringLiteral("K_LEAF"));
    // Forced to look like a new table, the same line edit now rebuilds the key with each letter,
    // as "$Tbl_" and the name: "Ab" gives "$Tbl_Ab".
    b.window->m_editState = 1;
    ui->leNameLat->clear();
    QTest::keyClicks(ui->leNameLat, "Ab");
    QCOMPARE(ui->leKeyLink->text(), QStringLiteral("$Tbl_Ab"));
    QCOMPARE(b.window->m_editState, 1);
}

void TestZunTableConstructor::clearingTheParent()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    Ui_ZunTableConstructor* ui = b.window->ui;
    b.pick("K_LEAF");
    QCOMPARE(ui->leParentKey->text(), QStringLiteral("K_MID"));
    ui->cmtb->setCurrentIndex(0); // "<очистить>"
    // The clearing item does not stay selected: the box falls back to -1, just as for a table that
    // never had a parent, and the key is emptied with it.
    QCOMPARE(ui->cmtb->currentIndex(), -1);
    QCOMPARE(ui->leParentKey->text(), QString());
    QCOMPARE(b.window->m_editState, 2);
}

void TestZunTableConstructor::updateActions_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("fieldRow");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("enabled");
    // Each command has two actions, the second with a 1 in its name, and both must be switched
    // together.
    const QStringList add = {"actAddFolder", "actAddFolder1", "actAddTable", "actAddTable1"};
    const QStringList field = {"actDeleteField", "actDeleteField1", "actNewField", "actNewField1"};
    const QStringList table = {"actDeleteTable", "actDeleteTable1"};
    const QStringList folder = {"actDeleteFolder", "actDeleteFolder1"};
    // The add actions need a current row and state 0, the field actions a table with a current
    // field row, and Save any state but 0.
    QTest::newRow("table, field row") << "K_BASE" << true << 0 << (add + field + table);
    QTest::newRow("table, no field row") << "K_BASE" << false << 0 << (add + table);
    QTest::newRow("table, changed") << "K_BASE" << true << 2 << (field + table + QStringList{"actSaveChanges"});
    // A folder that still holds tables offers no deletion; only an empty one does.
    QTest::newRow("folder with tables") << "TT_A" << false << 0 << add;
    QTest::newRow("empty folder") << "TT_E" << false << 0 << (add + folder);
    QTest::newRow("empty folder, new") << "TT_E" << false << 1 << (folder + QStringList{"actSaveChanges"});
    QTest::newRow("no row") << QString() << false << 0 << QStringList{};
    // Save depends on the state alone, so it stays available even without a current row.
    QTest::newRow("no row, changed") << QString() << false << 2 << QStringList{"actSaveChanges"};
}

void TestZunTableConstructor::updateActions()
{
    QFETCH(QString, row);
    QFETCH(bool, fieldRow);
    QFETCH(int, state);
    QFETCH(QStringList, enabled);
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    b.pick("K_BASE");
    QVERIFY(b.window->m_fltCurrent.isValid());
    if (!fieldRow)
        b.window->flt->setCurrentIndex(QModelIndex());
    // The state is set by hand and updateActions() called directly, so the result depends on the
    // row, the field row and the state alone.
    b.window->m_editState = state;
    QModelIndex index = row.isEmpty() ? QModelIndex() : b.row(row);
    b.window->updateActions(index);
    // actSearch is never touched.
    enabled << "actSearch";
    enabled.sort();
    QCOMPARE(enabledActions(b.window.get()), enabled);
}

// ---- field list ----

void TestZunTableConstructor::fieldListOfTable()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    b.pick("K_MID");
    NewTransModel* m = b.fields();
    // The seed named two fields; KeyLink is the third and stands first at position 0.
    QCOMPARE(m->rowCount(), 3);
    const QStringList names = {"KeyLink", "ref", "note"};
    const QStringList types = {"GUID", "GUID_REF", "MEMO"};
    const QStringList refs = {"", "Base", ""};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(m->index(r, FcPos).data().toInt(), r);
        QCOMPARE(b.fieldCell(r, FcName), names[r]);
        QCOMPARE(b.fieldCell(r, FcType), types[r]);
        // The seed gave the reference as the key K_BASE, while the list shows the table's name.
        QCOMPARE(b.fieldCell(r, FcRefTable), refs[r]);
        QCOMPARE(b.fieldCell(r, FcKeyLink), QStringLiteral("F_Mid_") + names[r]);
        QCOMPARE(m->index(r, FcIsNew).data().toInt(), 0);
        QCOMPARE(m->index(r, FcIsChanged).data().toInt(), 0);
        // The value must be a real bool and not a number or a text, for the list has to display it
        // and compare it as one.
        QCOMPARE(m->index(r, FcHide).data().userType(), int(QMetaType::Bool));
    }
    QCOMPARE(m->index(1, FcSize).data().toInt(), 32);
    QCOMPARE(b.fieldCell(1, FcDescription), QStringLiteral("Ссылка"));
    // The last row is current.
    QCOMPARE(b.window->flt->currentIndex().row(), 2);
    QCOMPARE(b.window->m_fltCurrent.row(), 2);
    QCOMPARE(m->headerData(FcKeyLink, Qt::Horizontal).toString(), QStringLiteral("Key"));
    QCOMPARE(m->headerData(FcAction, Qt::Horizontal).toString(), QString());
    QVERIFY(b.window->flt->isColumnHidden(FcIsNew) && b.window->flt->isColumnHidden(FcIsChanged));
    QCOMPARE(m->index(0, FcAction).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(m->index(0, FcName).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    // Another table replaces the rows.
    b.pick("K_LEAF");
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(b.fieldCell(1, FcType), QStringLiteral("BOOLEAN"));
    // A table the server does not know: one log line, an empty list.
    cacheRecord(b.window->m_tables, {{"KeyLink", "K_GHOST"}, {"nameLat", "Ghost"}});
    // The cache knows this table but the server does not, so the field request itself fails and
    // the rows of K_LEAF must not remain.
    b.window->loadTabTbFields("K_GHOST");
    QCOMPARE(m->rowCount(), 0);
    QVERIFY(b.logLines().last().contains("Ghost"));
}

void TestZunTableConstructor::fieldListOfNewTable()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    QModelIndex unused;
    // The index passed is invalid, so the key row must come from fixed values and a generated key
    // of 32 characters.
    b.window->loadTabTbFieldsNew(unused);
    NewTransModel* m = b.fields();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, FcPos).data().toInt(), 0);
    QCOMPARE(b.fieldCell(0, FcKeyLink).size(), 32);
    QCOMPARE(b.fieldCell(0, FcName), QStringLiteral("KeyLink"));
    QCOMPARE(b.fieldCell(0, FcDescription), QStringLiteral("Идентификатор"));
    QCOMPARE(b.fieldCell(0, FcType), QStringLiteral("GUID"));
    QCOMPARE(m->index(0, FcSize).data().toInt(), 32);
    QCOMPARE(m->index(0, FcHide).data(), QVariant(false));
    // The row is new but not changed: IsNew tells that the server lacks the field, while IsChanged
    // is raised only by an edit.
    QCOMPARE(m->index(0, FcIsNew).data().toInt(), 1);
    QCOMPARE(m->index(0, FcIsChanged).data().toInt(), 0);
    QCOMPARE(b.window->flt->currentIndex().row(), 0);
}

void TestZunTableConstructor::editorPerColumn_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("editor");
    // The key field is fixed, so no column of row 0 may open an editor, even those that open one
    // on row 1. An empty class name stands for no editor.
    QTest::newRow("key row, name") << 0 << int(FcName) << "";
    QTest::newRow("key row, type") << 0 << int(FcType) << "";
    for (int c : {FcName, FcDescription, FcParam, FcHint, FcCimSpace, FcCimName})
        QTest::newRow(qPrintable(QStringLiteral("text %1").arg(c))) << 1 << c << "QLineEdit";
    QTest::newRow("size") << 1 << int(FcSize) << "QSpinBox";
    QTest::newRow("type") << 1 << int(FcType) << "QComboBox";
    QTest::newRow("ref table") << 1 << int(FcRefTable) << "QComboBox";
    QTest::newRow("hide") << 1 << int(FcHide) << "QComboBox";
    // These columns are kept by the program: the action icon, the position, the key and the two
    // marks.
    for (int c : {FcAction, FcPos, FcKeyLink, FcIsNew, FcIsChanged})
        QTest::newRow(qPrintable(QStringLiteral("none %1").arg(c))) << 1 << c << "";
}

void TestZunTableConstructor::editorPerColumn()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, editor);
    ConstructorBackend b;
    QCOMPARE(openFieldList(b, "K_MID"), QString());
    const QModelIndex cell = b.fields()->index(row, column);
    const QVariant before = cell.data();
    // The spy counts the delegate's own signal, which reports a user's edit. Merely opening a cell
    // must leave it at 0, or looking at a field would mark the table as changed.
    QSignalSpy changed(b.window->m_fltdelegate, SIGNAL(dataChanged()));
    QWidget* w = openEditor<QWidget>(b.window->flt, cell);
    QCOMPARE(w ? QString::fromLatin1(w->metaObject()->className()) : QString(), editor);
    // Opening an editor commits nothing.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(cell.data(), before);
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        QCOMPARE(spin->minimum(), 0);
        // The box accepts 256, one more than a field may have. fieldListProblem() is the place
        // that reports such a size before a save.
        QCOMPARE(spin->maximum(), 256);
        QCOMPARE(spin->value(), before.toInt());
    }
}

void TestZunTableConstructor::typeSetsSize_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("size");
    // The type list as the server keeps it, plus the spellings a schema may hold.
    QTest::newRow("GUID_REF") << "GUID_REF" << 32;
    QTest::newRow("guid_ref") << "guid_Ref" << 32;
    QTest::newRow("GUID") << "GUID" << 32;
    QTest::newRow("MEMO") << "MEMO" << 0;
    QTest::newRow("memo") << "memo" << 0;
    QTest::newRow("INTEGER") << "INTEGER" << 0;
    QTest::newRow("DATETIME") << "DATETIME" << 0;
    QTest::newRow("BOOLEAN") << "BOOLEAN" << 0;
    QTest::newRow("CHAR keeps") << "CHAR" << 40;
}

void TestZunTableConstructor::typeSetsSize()
{
    QFETCH(QString, type);
    QFETCH(int, size);
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    // The type names as the cache offers them, whatever their case.
    if (type != type.toUpper())
        cacheRecord(b.window->m_fieldsType, {{"KeyLink", "$FieldsType" + type}, {"nameLoc", type}});
    // The spelling under test was cached above, before the editor opens, because the editor's list
    // is filled from the cache.
    b.window->show();
    b.pick("K_BASE");
    b.window->ui->tbWid->setCurrentWidget(b.window->ui->tbFields);
    const QModelIndex cell = b.fields()->index(1, FcType); // "name", CHAR 40
    QCOMPARE(b.fields()->index(1, FcSize).data().toInt(), 40);
    auto* box = openEditor<QComboBox>(b.window->flt, cell);
    QVERIFY(box);
    QCOMPARE(box->currentText(), QStringLiteral("CHAR"));
    QSignalSpy changed(b.window->m_fltdelegate, SIGNAL(dataChanged()));
    // The match is exact in case, so "memo" cannot be taken for the "MEMO" that the same list
    // holds.
    const int item = box->findText(type, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY(item >= 0);
    // The cell already shows CHAR, and choosing it again would signal nothing, so the box goes
    // through MEMO. That sets the size to 0 and CHAR then keeps what it finds: 40, 0, 0. The
    // expected size becomes 0 for this reason.
    if (type == "CHAR")
        box->setCurrentIndex(box->findText("MEMO")), box->setCurrentIndex(item), size = 0;
    else
        box->setCurrentIndex(item);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(b.fieldCell(1, FcType), type);
    QCOMPARE(b.fields()->index(1, FcSize).data().toInt(), size);
    QCOMPARE(b.fields()->index(1, FcIsChanged).data().toInt(), 1);
    QCOMPARE(b.window->m_editState, 2);
}

void TestZunTableConstructor::unknownTypeKept()
{
    ConstructorBackend b;
    QCOMPARE(openFieldList(b, "K_BASE"), QString());
    const QModelIndex cell = b.fields()->index(1, FcType);
    // No cached type has this name. The editor must show it all the same, or opening and closing
    // the cell would replace it with another type.
    b.fields()->setData(cell, "DECIMAL", Qt::EditRole);
    auto* box = openEditor<QComboBox>(b.window->flt, cell);
    QVERIFY(box);
    QCOMPARE(box->currentText(), QStringLiteral("DECIMAL"));
    // Closing the editor writes back what it shows.
    b.window->flt->setCurrentIndex(b.fields()->index(2, FcName));
    QCOMPARE(b.fieldCell(1, FcType), QStringLiteral("DECIMAL"));
    // An unknown type has no size rule, so the 40 stays.
    QCOMPARE(b.fields()->index(1, FcSize).data().toInt(), 40);
}

void TestZunTableConstructor::typingCommitsAndMarksOnce()
{
    ConstructorBackend b;
    QCOMPARE(openFieldList(b, "K_BASE"), QString());
    const QModelIndex cell = b.fields()->index(1, FcName);
    // Two signals are told apart: the model's, which makes views and listeners react, and the
    // delegate's, which reports each edit of the user.
    QSignalSpy modelChanged(b.fields(), SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)));
    QSignalSpy edited(b.window->m_fltdelegate, SIGNAL(dataChanged()));
    auto* editor = openEditor<QLineEdit>(b.window->flt, cell);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "ab");
    // Two letters, two reports: every keystroke is committed at once, without waiting for the
    // editor to close.
    QCOMPARE(edited.count(), 2);
    QCOMPARE(b.fieldCell(1, FcName), QStringLiteral("ab"));
    // Marked once: the save icon and IsChanged 1; the values themselves go silently.
    QCOMPARE(b.fields()->index(1, FcIsChanged).data().toInt(), 1);
    QCOMPARE(b.fields()->index(1, FcAction).data(Qt::DecorationRole).userType(), int(QMetaType::QIcon));
    // Of the two commits only the first marks the row, and only the icon cell is announced. The
    // text changes without a model signal, so the open editor is not refreshed under the user's
    // cursor.
    QCOMPARE(modelChanged.count(), 1);
    QCOMPARE(modelChanged.first().first().value<QModelIndex>().column(), int(FcAction));
    // A row marked for deletion stays so.
    b.fields()->setData(b.fields()->index(1, FcIsChanged), 2, Qt::EditRole);
    QTest::keyClicks(editor, "c");
    QCOMPARE(b.fields()->index(1, FcIsChanged).data().toInt(), 2);
}

void TestZunTableConstructor::hideAndRefEditors()
{
    ConstructorBackend b;
    QCOMPARE(openFieldList(b, "K_MID"), QString());
    QTreeView* view = b.window->flt;
    const QModelIndex hide = b.fields()->index(1, FcHide);
    auto* box = openEditor<QComboBox>(view, hide);
    QVERIFY(box);
    QCOMPARE(ConstructorBackend::comboItems(box), QStringList({"false", "true"}));
    QCOMPARE(box->currentIndex(), 0);
    box->setCurrentIndex(1);
    // The list shows the texts "false" and "true", but the cell receives a bool.
    QCOMPARE(hide.data(), QVariant(true));

    const QModelIndex ref = b.fields()->index(1, FcRefTable);
    box = openEditor<QComboBox>(view, ref);
    QVERIFY(box);
    // The first item is empty and clears the reference. The names follow in alphabetical order and
    // include Mid itself, so a field may refer to its own table.
    QCOMPARE(ConstructorBackend::comboItems(box), QStringList({"", "Base", "Leaf", "Mid"}));
    QCOMPARE(box->currentText(), QStringLiteral("Base"));
    box->setCurrentIndex(0);
    QCOMPARE(b.fieldCell(1, FcRefTable), QString());
    box->setCurrentIndex(3);
    QCOMPARE(b.fieldCell(1, FcRefTable), QStringLiteral("Mid"));
}

void TestZunTableConstructor::fieldListProblems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("problem");
    QTest::newRow("fits") << "name" << 255 << "";
    // The upper bound is 255, so 255 passes above and 256 is the first size reported.
    QTest::newRow("size 256") << "wide" << 256 << "Поле wide: размер 256 вне пределов 0–255.";
    QTest::newRow("63 bytes") << QString(63, 'n') << 10 << "";
    QTest::newRow("64 bytes") << QString(64, 'n') << 10 << "Поле " + QString(64, 'n') + ": имя длиннее 63 байт.";
    // The limit counts bytes and not letters: 32 Cyrillic letters take two bytes each in UTF-8, 64
    // in all, one too many.
    QTest::newRow("32 Cyrillic letters") << QString(32, QChar(0x0436)) << 10
                                         << "Поле " + QString(32, QChar(0x0436)) + ": имя длиннее 63 байт.";
}

void TestZunTableConstructor::fieldListProblems()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, problem);
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    b.pick("K_BASE");
    // The untouched list must pass first, so that a text returned later can only come from the
    // edit of row 2.
    QCOMPARE(b.window->fieldListProblem(), QString());
    b.fields()->setData(b.fields()->index(2, FcName), name, Qt::EditRole);
    b.fields()->setData(b.fields()->index(2, FcSize), size, Qt::EditRole);
    QCOMPARE(b.window->fieldListProblem(), problem);
    // A row marked for deletion is not sent.
    b.fields()->setData(b.fields()->index(2, FcIsChanged), 2, Qt::EditRole);
    // The same bad values are ignored once the row is marked 2, so a user can get past a faulty
    // field by deleting it.
    QCOMPARE(b.window->fieldListProblem(), QString());
}

void TestZunTableConstructor::modelsUnderTester()
{
    ConstructorBackend b;
    QCOMPARE(startOnChain(b), QString());
    QAbstractItemModelTester treeTester(b.tree(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester fieldTester(b.fields(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    b.pick("K_MID");
    b.pick("TT_E");
    b.pick("K_LEAF");
    // K_LEAF has two rows; inserting two makes four and removing one leaves three. Row 5 then lies
    // past the end, and five rows from row 2 are more than there are, so both calls must refuse
    // and change nothing.
    QVERIFY(b.fields()->insertRows(1, 2));
    QVERIFY(b.fields()->removeRows(0, 1));
    QVERIFY(!b.fields()->insertRows(5, 1));
    QVERIFY(!b.fields()->removeRows(2, 5));
    // A header text is set only for the horizontal header and the edit role; each of these two
    // calls misses one of the conditions.
    QVERIFY(!b.fields()->setHeaderData(1, Qt::Horizontal, "x", Qt::DisplayRole));
    QVERIFY(!b.fields()->setHeaderData(1, Qt::Vertical, "x", Qt::EditRole));
    // setData() reports success although it sends no signal for the value, so its result and not a
    // signal tells whether the value was taken.
    QVERIFY(b.fields()->setData(b.fields()->index(0, 3), "silent", Qt::EditRole));
    QVERIFY(!b.fields()->moveRows(QModelIndex(), 0, 1, QModelIndex(), 2));
    b.window->deleteTreeItem(QStringLiteral("K_BASE"));
    // Inserting under a folder just after a table has left it exercises the parent links while the
    // tester is listening.
    QVERIFY(b.tree()->insertRows(0, 1, b.row("TT_A")));
    // The last column removed takes every row with it.
    QVERIFY(b.fields()->removeColumns(0, b.fields()->columnCount()));
    QCOMPARE(b.fields()->rowCount(), 0);
}

// ---- key and type rules ----

void TestZunTableConstructor::newFolderKey_data()
{
    QTest::addColumn<QList<int>>("taken");
    QTest::addColumn<QString>("key");
    QTest::newRow("none") << QList<int>{} << "TABLES_T01";
    // The lowest free number is taken, not the highest plus one: with 1 and 3 in use the answer is
    // 2.
    QTest::newRow("gap") << QList<int>{1, 3} << "TABLES_T02";
    QTest::newRow("T09 -> T10") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << "TABLES_T10";
    QList<int> all;
    for (int i = 1; i <= 99; ++i)
        all << i;
    // Two digits are a minimum width, not a limit: with 1 to 99 in use the key grows to T100.
    QTest::newRow("T100") << all << "TABLES_T100";
}

void TestZunTableConstructor::newFolderKey()
{
    QFETCH(QList<int>, taken);
    QFETCH(QString, key);
    ConstructorBackend b;
    QVERIFY(b.start());
    // The keys are written as the window forms them, with a zero in front of a single digit: 9
    // gives T09 and 10 gives T10. Without it they would not collide with the keys it tries.
    for (int n : taken)
        cacheRecord(b.window->m_tablesType,
                    {{"KeyLink", n <= 9 ? QStringLiteral("TABLES_T0%1").arg(n) : QStringLiteral("TABLES_T%1").arg(n)}});
    // A key differing in case takes nothing.
    cacheRecord(b.window->m_tablesType, {{"KeyLink", key.toLower()}});
    QCOMPARE(b.window->getNewFolderKey(), key);
}

void TestZunTableConstructor::newTableName()
{
    ConstructorBackend b;
    QCOMPARE(b.folders({{"TT_A", "Альфа"}}), QString());
    // Named Table1, keyed otherwise: the name stays free.
    QCOMPARE(b.table({"K_T1", "Table1", "", {}, {}, "TT_A", {}}), QString());
    QVERIFY(b.start());
    // Only keys are tested: the candidate Table1 is free as long as "$Tbl_Table1" is not in the
    // cache, even though a table of that name exists under K_T1.
    QCOMPARE(b.window->getNewTableKey(), QStringLiteral("Table1"));
    cacheRecord(b.window->m_tables, {{"KeyLink", "$Tbl_Table1"}, {"nameLat", "x"}});
    cacheRecord(b.window->m_tables, {{"KeyLink", "$Tbl_Table2"}, {"nameLat", "y"}});
    // Differs from "$Tbl_Table3" in case only and so does not take it. Numbers 1 and 2 are in use,
    // hence Table3.
    cacheRecord(b.window->m_tables, {{"KeyLink", "$Tbl_table3"}, {"nameLat", "z"}});
    QCOMPARE(b.window->getNewTableKey(), QStringLiteral("Table3"));
}

void TestZunTableConstructor::typeForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("code");
    // Several types share one code, as CHAR, GUID and GUID_REF do, so the code cannot be turned
    // back into a type name; the key can.
    QTest::newRow("CHAR") << "CHAR" << "$FieldsTypeCHAR" << 9;
    QTest::newRow("GUID") << "GUID" << "$FieldsTypeGUID" << 9;
    QTest::newRow("GUID_REF") << "GUID_REF" << "$FieldsTypeGUID_REF" << 9;
    QTest::newRow("BLOB") << "BLOB" << "$FieldsTypeBLOB" << 11;
    QTest::newRow("BOOLEAN") << "BOOLEAN" << "$FieldsTypeBOOLEAN" << 1;
    QTest::newRow("DATETIME") << "DATETIME" << "$FieldsTypeDATETIME" << 7;
    QTest::newRow("FLOAT") << "FLOAT" << "$FieldsTypeFLOAT" << 7;
    QTest::newRow("INTEGER") << "INTEGER" << "$FieldsTypeINTEGER" << 5;
    QTest::newRow("MEMO") << "MEMO" << "$FieldsTypeMEMO" << 10;
    // Names are matched with case: "Char" is treated like a name that does not exist, with a null
    // key and code 0.
    QTest::newRow("lower-case name") << "Char" << "" << 0;
    QTest::newRow("unknown") << "DECIMAL" << "" << 0;
}

void TestZunTableConstructor::typeForms()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(int, code);
    ConstructorBackend b;
    // The window is not started, so these conversions must work without the cached type list.
    ZunTableConstructor& w = *(b.window = std::make_unique<ZunTableConstructor>(b.app.get()));
    QCOMPARE(w.getTypeKey(name), key.isEmpty() ? QString() : key);
    // QCOMPARE treats a null and an empty string as equal, so the null that marks an unknown name
    // is checked separately.
    QCOMPARE(w.getTypeKey(name).isNull(), key.isEmpty());
    QCOMPARE(w.getMDRFldType(name), code);
    if (!key.isEmpty()) {
        QCOMPARE(w.convertTypeKey(key), name);
        // The way back from key to name is just as strict about case, and it needs the full key
        // with its prefix.
        QVERIFY(w.convertTypeKey(key.toLower()).isNull());
    }
    // The bare name is no key.
    QVERIFY(w.convertTypeKey(name).isNull());
}

void TestZunTableConstructor::addElem()
{
    ConstructorBackend b;
    ZunTableConstructor w(b.app.get());
    // The second argument is the number of elements already there; the result has room for one
    // more, and a null array starts a new one.
    MDRFieldDef* defs = w.add_elem(nullptr, 0);
    std::strcpy(defs[0].name, "KeyLink");
    defs[0].size = 32;
    defs[0].type = MDR_TEXT;
    defs = w.add_elem(defs, 1);
    std::strcpy(defs[1].name, "value");
    defs[1].size = 0;
    defs[1].type = MDR_DOUBLE;
    // Growing may move the array, so only the returned pointer is used from here on. The elements
    // filled earlier must have come along unchanged, which the next lines check.
    MDRFieldDef* grown = w.add_elem(defs, 2);
    QCOMPARE(QByteArray(grown[0].name), QByteArray("KeyLink"));
    QCOMPARE(int(grown[0].size), 32);
    QCOMPARE(QByteArray(grown[1].name), QByteArray("value"));
    QCOMPARE(int(grown[1].type), int(MDR_DOUBLE));
    // The new last element is for the caller to fill; a table can be defined from them.
    std::strcpy(grown[2].name, "note");
    grown[2].type = MDR_MEMO;
    CMDArray arr;
    // Three elements are passed although add_elem() was last told 2, because the count given to it
    // leaves out the element being added.
    QCOMPARE(MDAFldAdd(arr.array, 3, grown), 0);
    QCOMPARE(int(MDAFldCount(arr.array)), 3);
    // The array belongs to the caller and comes from the C allocator, so it is released with
    // free() and not with delete[].
    std::free(grown);
}

QTEST_MAIN(TestZunTableConstructor)
#include "tst_ZunTableConstructor.moc"
