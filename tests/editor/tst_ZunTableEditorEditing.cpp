// Editing in the table editor against a real session and database: the
// property sheet, the edit state, new records, save with its uniqueness
// rule, cancel and record deletion.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "EditorBackend.h"
#include "PopMessageBox.h"
#include "TEmultiPasp.h"
#include "ZunPasspLinkEditor.h"
#include "ZunPassport.h"
#include "mdx.h"

namespace {

using fixture::NewField;
using fixture::NewTable;

// The closing 32 equals the length that newRecordInChainOfThree expects of a generated key. The
// seeded keys such as "m1" are shorter and are stored in the same field.
NewField keyField() { return NewField{"KeyLink", "GUID", "Ключ", {}, {}, 32}; }

// The four record actions as "new,delete,save,cancel" with 1 for enabled.
QString actionStates(ZunTableEditor* e)
{
    // The order of the list fixes the order of the digits. A record at rest reads "1,1,0,0" and
    // one with something to save or take back reads "0,0,1,1", so a single comparison covers all
    // four actions.
    QStringList s;
    for (QAction* a : {e->ui->actNewRec, e->ui->acDelRec, e->ui->actSave, e->ui->actCancel})
        s << (a->isEnabled() ? "1" : "0");
    return s.join(',');
}

// Types the text key by key, Cyrillic letters included.
void typeText(QWidget* w, const QString& text)
{
    // The character travels as the text of the key event, which is what a line edit inserts. The
    // key code stays unknown because a Cyrillic letter has no ASCII code to derive one from.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Empties the session's queue of notifications and frees them, since whoever takes the messages
// owns them. Tests that count notifications call this just before the step they measure, so that
// records inserted or edits saved earlier do not enter the count.
void dropMessages(CZunCliSes& ses)
{
    for (MDXCliParam* p : ses.TakeMessages())
        MDXParamFree(p);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test and around each data row. A row therefore starts from a freshly seeded database
// and a new editor, and tests may change or delete the seeded records freely.
class TestEditing : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sheetShowsStoredRecord();
    void sheetEditReachesGridAndDatabase();
    void gridEditReachesSheetWithoutSignal();
    void stateMachine_data();
    void stateMachine();
    void newRecordInChainOfThree();
    void newRecordCarriesClassName();
    void groupEditOfThreeRows();
    void commonValue_data();
    void commonValue();
    void uniqueness_data();
    void uniqueness();
    void refusedBlockKeepsEdits();
    void refusedSaveKeepsTheSelection();
    void failedLookUpRefusesTheSave();
    void cancelNewRecordByItsOwnKey();
    void selectionSavesPendingNewRecord();
    void deletion_data();
    void deletion();
    void deletionNo();
    void refusedDeletionSaysSo();
    void linkEditorFindsAndChooses();
    void sheetEditShowsDisplayTextInGrid_data();
    void sheetEditShowsDisplayTextInGrid();
    void newRecordShowsEnumerationText();
    void closeResetsEditState();
    void closeSavesPending_data();
    void closeSavesPending();
    void refusedSaveAtCloseKeepsTheTable();
    void refusedSaveAtLoadKeepsTheTable();
    void failedLoadSavesOnce();

private:
    // Holds the server, the session and the database the editor works on. It has to outlive the
    // editor, because stopping the editor can still send a save.
    std::unique_ptr<EditorBackend> be;
    // Set by startShown() and deleted by cleanup(). The null value tells cleanup() that there is
    // nothing to stop, as when init() failed before the editor was made.
    ZunTableEditor* editor = nullptr;
    // Checkers for the models of the grid and the sheet. They listen to the models' signals and
    // fail the running test when rows, indexes or parents are reported inconsistently, so the
    // tests cover this without checks of their own.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    void load(const QString& key);
    void select(const QStringList& keys);
    QTreeView* sheetView() const { return editor->ui->twPassp; }
    QModelIndex sheetCell(const QString& table, const QString& field) const;
    void typeInSheet(const QString& table, const QString& field, const QString& text);
    QVariant dbValue(const QString& table, const QString& key, const QString& field);
    int dbCount(const QString& table, const QString& key);
    QString addRootRecords(int n);
    QString createMeasurement();
};

// Brings up the backend, the seeded records and the editor window, in that order since each needs
// the one before. Qt Test does not run the test function when a check fails here.
void TestEditing::init()
{
    // Popup animations would outlive a test's widgets.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    be = std::make_unique<EditorBackend>();
    // An empty string means success. Otherwise the string holds the reason, and QCOMPARE prints it
    // with the failure.
    QCOMPARE(be->seed(), QString());
    // Clicks need rows on the screen.
    QVERIFY(startShown(*be, editor, QSize(1200, 800)));
    // Editors opened in the sheet and the completer's list depend on keyboard focus, which Qt
    // gives only to widgets of the active window.
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
}

// Takes everything down in the reverse order of init(). Some tests end with an edit still pending
// or refused, and ModuleStop() tries to save that, so the session must still be there when it
// runs. The backend goes last for this reason.
void TestEditing::cleanup()
{
    testers.clear();
    if (editor) {
        // Tests that stop the module themselves get here with it already stopped, so ModuleStop()
        // has to bear a second call on the same editor.
        editor->ModuleStop();
        delete editor;
        editor = nullptr;
    }
    be.reset();
}

// Loads a table by its key through the editor's own slot and puts checkers on the resulting
// models. A pending edit is saved by that slot first. The grid must exist afterwards, which is why
// failedLoadSavesOnce calls the slot directly instead.
void TestEditing::load(const QString& key)
{
    // The old checkers go before the load, because they are tied to the models of the table that
    // is about to be replaced.
    testers.clear();
    editor->on_signalLoadTable(key);
    QVERIFY(editor->m_grid);
    testers.push_back(std::make_unique<QAbstractItemModelTester>(editor->m_grid->model(),
                                                                 QAbstractItemModelTester::FailureReportingMode::QtTest));
    // The sheet may have no model yet at this point, and a checker cannot be made without one.
    if (sheetView()->model())
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            sheetView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
}

// Selects the rows as a user does: a click on the first, Ctrl+click on the others.
void TestEditing::select(const QStringList& keys)
{
    // The clicks run through the view's selection handling, so they have the same effects as a
    // user's: a pending edit is saved before the move, and a refused save puts the old selection
    // back. An empty list clicks nothing.
    QTreeView* view = editor->ui->tvTab;
    for (int i = 0; i < keys.size(); ++i) {
        const QModelIndex idx = editor->m_grid->GetModelIndexByKeyLink(keys[i]);
        QVERIFY2(idx.isValid(), qPrintable(keys[i]));
        // A row outside the visible area has no place in the viewport to click on, so it is
        // scrolled into view before its rectangle is taken.
        view->scrollTo(idx);
        const QRect r = view->visualRect(idx);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          r.center());
    }
}

// Finds the value cell of a field by the tooltip of its name cell, which reads "Table.Field",
// because the visible label is a translated title. Groups are the top level, one per chain table,
// with names in column 0 and values in column 1. An invalid index means that the sheet does not
// show the field, which is itself a result some tests look for.
QModelIndex TestEditing::sheetCell(const QString& table, const QString& field) const
{
    QAbstractItemModel* m = sheetView()->model();
    // The test of m inside the loop condition makes a sheet without a model end in the invalid
    // index below.
    for (int g = 0; m && g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        for (int r = 0; r < m->rowCount(group); ++r) {
            const QModelIndex cell = m->index(r, 1, group);
            const QString tip = m->index(r, 0, group).data(Qt::ToolTipRole).toString();
            if (tip.compare(table + '.' + field, Qt::CaseInsensitive) == 0)
                return cell;
        }
    }
    return {};
}

// Opens the value's editor in the sheet, types the text and commits it.
void TestEditing::typeInSheet(const QString& table, const QString& field, const QString& text)
{
    const QModelIndex cell = sheetCell(table, field);
    QVERIFY2(cell.isValid(), qPrintable(table + '.' + field));
    sheetView()->setCurrentIndex(cell);
    sheetView()->edit(cell);
    // The view is asked for the widget that belongs to this very cell. The search for a line edit
    // among its children is the second choice, for when the view gives none.
    QWidget* ed = sheetView()->indexWidget(cell);
    if (!ed)
        ed = sheetView()->findChild<QLineEdit*>();
    QVERIFY(ed);
    QWidget* target = ed;
    // A spin box keeps its text in an inner line edit, so the keys and the selection have to go
    // there and not to the box itself.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(ed))
        target = spin->findChild<QLineEdit*>();
    // With the old text selected the first key replaces it. Otherwise 42 typed over a stored 5
    // would join the old digit instead of standing alone.
    if (auto* line = qobject_cast<QLineEdit*>(target))
        line->selectAll();
    typeText(target, text);
    QTest::keyClick(target, Qt::Key_Return);
    // On Return Qt's item delegate queues the commit, so that the editor can handle the key first.
    // Without this turn of the event loop the model would still hold the old value when the helper
    // returns.
    QCoreApplication::processEvents();
}

// Reads one stored field through the session and past the editor's own arrays, so the result shows
// what really reached the database. A missing record, a failed request and a null field all come
// back as an invalid QVariant. dbCount() tells a missing record apart from the other two.
QVariant TestEditing::dbValue(const QString& table, const QString& key, const QString& field)
{
    const QByteArray sql = QStringLiteral("select \"%1\" from \"%2\" where \"KeyLink\" = '%3'").arg(field, table, key).toUtf8();
    CMDArray arr;
    arr = be->session->SqlRequest(sql.constData());
    if (!arr.array || MDARecTotal(arr.array) == 0)
        return QVariant();
    MDRVar v{};
    MDRGetVal(MDAFldByNum(arr.array, 0), MDARecAt(arr.array, 0), &v);
    if (v.isNull)
        return QVariant();
    // Booleans arrive in the integer member, so a stored false compares as 0 and a stored true as
    // 1.
    if (v.type == MDR_INT32 || v.type == MDR_BOOL)
        return v.v.i;
    if (v.type == MDR_DOUBLE)
        return v.v.d;
    // Text comes as bytes in code page 1251 with an explicit length. It has to be decoded here
    // before it can be compared with the Unicode literals of the tests.
    return fixture::cp1251()->toUnicode(v.v.t.ptr, v.v.t.len);
}

// Returns 0 for a record that is not there and -1 when the request itself gave no result. A test
// that expects 0 after a deletion thus does not pass because of a failed query.
int TestEditing::dbCount(const QString& table, const QString& key)
{
    const QByteArray sql = QStringLiteral("select \"KeyLink\" from \"%1\" where \"KeyLink\" = '%2'").arg(table, key).toUtf8();
    CMDArray arr;
    arr = be->session->SqlRequest(sql.constData());
    return arr.array ? MDARecTotal(arr.array) : -1;
}

// Adds R0, R1 and so on, with the index as the amount and a title of their own. The differing
// values let a group edit show both that the edited field became the same in all rows and that the
// others did not.
QString TestEditing::addRootRecords(int n)
{
    QList<fixture::Values> rows;
    for (int i = 0; i < n; ++i)
        rows.append({{"KeyLink", QStringLiteral("R%1").arg(i)}, {"title", QStringLiteral("Запись %1").arg(i)},
                     {"amount", i}, {"active", false}});
    const int rc = fixture::insertRecords(*be->session, "Root", rows);
    // The code is turned into text so that the caller can compare with an empty string in its own
    // body, where a failed check ends the test.
    return rc == 0 ? QString() : QString::number(rc);
}

// Makes the table for the tests of the uniqueness rule, with "locId" as the unique field. The
// values 7, 8 and 9 are taken by m1, m2 and m3, while m4 has none. The expectations of the tests
// rest on these numbers: 8 collides for m1, and 70 and 71 are free.
QString TestEditing::createMeasurement()
{
    QString why = fixture::createTable(*be->session, {"K_MEAS", "Measurement", "Измерение", {}, {}, "TT_T",
                                                      {keyField(), {"locId", "INTEGER", "Номер", {}, {}, 4},
                                                       {"name", "CHAR", "Имя", {}, {}, 20}}});
    if (!why.isEmpty())
        return why;
    const int rc = fixture::insertRecords(*be->session, "Measurement",
                                          {{{"KeyLink", "m1"}, {"locId", 7}, {"name", "a"}},
                                           {{"KeyLink", "m2"}, {"locId", 8}, {"name", "b"}},
                                           {{"KeyLink", "m3"}, {"locId", 9}, {"name", "c"}},
                                           {{"KeyLink", "m4"}, {"name", "d"}}});
    editor->loadTables(); // the new table in the caches
    return rc == 0 ? QString() : QString::number(rc);
}

// ---- the sheet ----

void TestEditing::sheetShowsStoredRecord()
{
    // K_LEAF ends a chain of three tables, so the record L1 is spread over Root, Mid and Leaf
    // under one key. The sheet has to join the parts, with the root's group first.
    load("K_LEAF");
    select({"L1"});
    QCOMPARE(editor->m_currentKey, QStringLiteral("L1"));
    QAbstractItemModel* m = sheetView()->model();
    QVERIFY(m);
    QStringList groups;
    for (int g = 0; g < m->rowCount(); ++g)
        groups << m->index(g, 0).data().toString();
    QCOMPARE(groups, QStringList({"Root", "Mid", "Leaf"}));
    QCOMPARE(m->index(1, 0, m->index(0, 0)).data().toString(), QStringLiteral("Название"));
    QCOMPARE(sheetCell("Root", "title").data().toString(), QStringLiteral("Лист-1"));
    QCOMPARE(sheetCell("Root", "amount").data().toString(), QStringLiteral("7"));
    // The sheet shows the text of an enumeration item here, not the raw number that the record
    // holds.
    QCOMPARE(sheetCell("Root", "mode").data().toString(), QStringLiteral("Авто"));
    QCOMPARE(sheetCell("Mid", "midName").data().toString(), QStringLiteral("Средний-1"));
    QCOMPARE(sheetCell("Leaf", "leafVal").data().toString(), QStringLiteral("10"));
    QVERIFY(!sheetCell("Root", "photo").isValid()); // blobs are not shown
    QVERIFY(!(sheetCell("Root", "KeyLink").flags() & Qt::ItemIsEditable));

    load("K_ROOT");
    select({"A1"});
    // A link has two faces: the display role gives the text of the linked record and the edit role
    // gives its key. The key is what a save writes.
    QCOMPARE(sheetCell("Root", "ref").data().toString(), QStringLiteral("Первый"));
    QCOMPARE(sheetCell("Root", "ref").data(Qt::EditRole).toString(), QStringLiteral("r1"));
    QCOMPARE(sheetCell("Root", "active").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(sheetCell("Root", "stamp").data().toString(), QStringLiteral("15.03.2023 12:00:00"));
    // A date and time is edited as one; the record keeps its days.
    const QModelIndex stamp = sheetCell("Root", "stamp");
    sheetView()->setCurrentIndex(stamp);
    sheetView()->edit(stamp);
    auto* when = sheetView()->findChild<QDateTimeEdit*>();
    QVERIFY(when);
    // The stored value is a plain count of days without a time zone. Comparing in UTC keeps the
    // local offset of the machine out of the result.
    QCOMPARE(when->dateTime(), QDateTime(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC));
    when->setDateTime(QDateTime(QDate(2023, 3, 16), QTime(18, 0)));
    // The value was set by the program and not by keys, so nothing commits it. Emitting the
    // delegate's signal makes the view write the editor's value into the model, as it does when a
    // user finishes editing.
    emit sheetView()->itemDelegate()->commitData(when);
    QCOMPARE(sheetCell("Root", "stamp").data().toString(), QStringLiteral("16.03.2023 18:00:00"));
    editor->ui->actSave->trigger();
    // The whole part counts days and the fraction is the time of day. 16 March 2023 is day 45001
    // and 18:00 is 18/24 = 0.75, which gives 45001.75.
    QCOMPARE(dbValue("Root", "A1", "stamp").toDouble(), 45001.75);
    // The chain of Root is a single table, so the logged block counts one.
    QVERIFY(be->logLines().join('\n').contains("enter7 countTables = 1"));
}

// Follows one sheet edit all the way: one signal from the sheet, the edit state and the actions,
// the text in the grid, and after the save the database and the notifications.
void TestEditing::sheetEditReachesGridAndDatabase()
{
    load("K_LEAF");
    select({"L1"});
    QSignalSpy changed(editor->m_passport, &ZunPassport::ZunPasspChanged1);
    typeInSheet("Mid", "midName", QStringLiteral("Новое"));
    QCOMPARE(changed.count(), 1);
    // 1 stands for an edit that began in the sheet, 2 for one that began in the grid and 0 for
    // none.
    QCOMPARE(editor->m_editSource, 1);
    QVERIFY(editor->m_changed);
    QCOMPARE(actionStates(editor), QStringLiteral("0,0,1,1"));
    QCOMPARE(GridReader{editor}.text("L1", "midName"), QStringLiteral("Новое"));
    dropMessages(*be->session); // what the seeding left
    editor->ui->actSave->trigger();
    QCOMPARE(dbValue("Mid", "L1", "midName").toString(), QStringLiteral("Новое"));
    // A part of the record in another chain table must come through the save unchanged, although
    // the save covers the whole chain.
    QCOMPARE(dbValue("Root", "L1", "title").toString(), QStringLiteral("Лист-1"));
    QCOMPARE(actionStates(editor), QStringLiteral("1,1,0,0"));
    QCOMPARE(editor->m_editSource, 0);
    QVERIFY(!editor->m_changed);
    // One update notification per chain table of the record.
    const QList<MDXCliParam*> sent = be->session->TakeMessages();
    QCOMPARE(sent.size(), 3);
    for (MDXCliParam* p : sent) {
        // Parameter 1 of a notification is its kind. The saves in these tests give 602 and the
        // deletions 603.
        QCOMPARE(MDRGetAsInt32(p, 1), 602);
        MDXParamFree(p);
    }
}

// The opposite direction: a value set in the grid has to appear in the sheet silently. If the
// sheet reported the value it was just given, one edit would be handled twice and could pass for a
// sheet edit.
void TestEditing::gridEditReachesSheetWithoutSignal()
{
    load("K_ROOT");
    select({"A1"});
    QSignalSpy sheetSignals(editor->m_passport, &ZunPassport::ZunPasspChanged);
    QAbstractItemModel* gm = editor->m_grid->model();
    // The column is looked up by field name because its place in the grid depends on the loaded
    // table.
    const QModelIndex cell = GridReader{editor}.cell("A1", GridReader{editor}.shown("title"));
    QVERIFY(gm->setData(cell, QStringLiteral("Бета")));
    QCOMPARE(sheetCell("Root", "title").data().toString(), QStringLiteral("Бета"));
    QCOMPARE(sheetSignals.count(), 0);
    QCOMPARE(editor->m_editSource, 2);
    editor->ui->actSave->trigger();
    QCOMPARE(dbValue("Root", "A1", "title").toString(), QStringLiteral("Бета"));
    QCOMPARE(dbValue("Root", "A1", "amount").toInt(), 5); // the rest of the record as it was
}

// ---- edit state ----

void TestEditing::stateMachine_data()
{
    // A row lists events that are played in order on the selected record A1, followed by the state
    // the editor must end in. The source is 0 for none, 1 for the sheet and 2 for the grid.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("newRecord");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("actions"); // new, delete, save, cancel

    QTest::newRow("idle") << QStringList{} << false << false << 0 << "1,1,0,0";
    QTest::newRow("grid edit") << QStringList{"grid"} << false << true << 2 << "0,0,1,1";
    QTest::newRow("sheet edit") << QStringList{"sheet"} << false << true << 1 << "0,0,1,1";
    // The first edit decides the source. The later grid edit joins the pending one and leaves the
    // 1 in place.
    QTest::newRow("sheet then grid keeps the sheet") << QStringList{"sheet", "grid"} << false << true << 1
                                                      << "0,0,1,1";
    QTest::newRow("edit, save") << QStringList{"grid", "save"} << false << false << 0 << "1,1,0,0";
    QTest::newRow("edit, cancel") << QStringList{"sheet", "cancel"} << false << false << 0 << "1,1,0,0";
    QTest::newRow("new") << QStringList{"new"} << true << false << 0 << "0,0,1,1";
    // The source is still 0 here, which means nothing was entered. The save does nothing and the
    // new record goes on waiting.
    QTest::newRow("new, save without an edit stays") << QStringList{"new", "save"} << true << false << 0
                                                     << "0,0,1,1";
    // An edit on a new record leaves the changed flag false and sets only the source. Code that
    // asks whether something is pending therefore has to look at both flags, newRecord and
    // changed.
    QTest::newRow("new, edit") << QStringList{"new", "sheet"} << true << false << 1 << "0,0,1,1";
    QTest::newRow("new, edit, save") << QStringList{"new", "sheet", "save"} << false << false << 0 << "1,1,0,0";
    QTest::newRow("new, cancel") << QStringList{"new", "cancel"} << false << false << 0 << "1,1,0,0";
    QTest::newRow("save with nothing") << QStringList{"save"} << false << false << 0 << "1,1,0,0";
}

// Plays the events of one row. Save and cancel are called as slots and not through their actions,
// since triggering a disabled action does nothing, and "save with nothing" must really reach the
// slot.
void TestEditing::stateMachine()
{
    QFETCH(QStringList, events);
    load("K_ROOT");
    select({"A1"});
    for (const QString& e : events) {
        if (e == "grid") {
            const int col = GridReader{editor}.shown("amount");
            // The key is read at each grid event, so the edit goes to the row that is current at
            // that moment.
            const QString key = editor->m_currentKey;
            QVERIFY(editor->m_grid->model()->setData(GridReader{editor}.cell(key, col), 77));
        } else if (e == "sheet") {
            typeInSheet("Root", "title", QStringLiteral("Из листа"));
        } else if (e == "new") {
            editor->ui->actNewRec->trigger();
        } else if (e == "save") {
            editor->on_actSave_triggered();
        } else if (e == "cancel") {
            editor->on_actCancel_triggered();
        }
    }
    QTEST(editor->m_newRecord, "newRecord");
    QTEST(editor->m_changed, "changed");
    QTEST(editor->m_editSource, "source");
    QTEST(actionStates(editor), "actions");
}

// A new record of a three-table chain is one row in the grid and one record in each chain array,
// all under the same generated key. The test follows it from the action to the three stored parts.
void TestEditing::newRecordInChainOfThree()
{
    load("K_LEAF");
    const int before = MDARecTotal(editor->m_records.array);
    editor->ui->actNewRec->trigger();
    const QString key = editor->m_newKey;
    QCOMPARE(key.size(), 32);
    QCOMPARE(MDARecTotal(editor->m_records.array), before + 1);
    // The chain arrays hold only the record in work, one part per table, while m_records holds all
    // rows of the grid.
    for (CMDArray* s : editor->m_chainArrays)
        QCOMPARE(MDARecTotal(s->array), 1);
    // The new row is current and selected, and the sheet shows the new record.
    QCOMPARE(editor->m_grid->GetKeyLinkByModelIndex(editor->ui->tvTab->currentIndex()), key);
    QCOMPARE(editor->m_selectedKeys, QStringList{key});
    QCOMPARE(editor->m_passport->key(), key);
    // The new record shows 0 in a number field before anything is typed, not an empty text.
    QCOMPARE(sheetCell("Root", "amount").data().toString(), QStringLiteral("0"));
    typeInSheet("Leaf", "leafVal", "42");
    QCOMPARE(GridReader{editor}.text(key, "leafVal"), QStringLiteral("42"));
    editor->ui->actSave->trigger();
    QVERIFY(!editor->m_newRecord);
    for (const char* t : {"Root", "Mid", "Leaf"})
        QCOMPARE(dbCount(t, key), 1);
    QCOMPARE(dbValue("Leaf", key, "leafVal").toInt(), 42);
    QCOMPARE(dbValue("Root", key, "active").toInt(), 0);
}

// Builds a chain of two tables in which the root has a ClassName field. The save must fill it with
// the name of the table the record was created in, here "Switch", though nobody types it and it
// lies in another table of the chain.
void TestEditing::newRecordCarriesClassName()
{
    QCOMPARE(fixture::createTable(*be->session, {"K_IO", "IdentifiedObject", "Объект", {}, {}, "TT_T",
                                                 {keyField(), {"ClassName", "CHAR", "Класс", {}, {}, 40},
                                                  {"name", "CHAR", "Имя", {}, {}, 40}}}),
             QString());
    QCOMPARE(fixture::createTable(*be->session, {"K_SW", "Switch", "Выключатель", "K_IO", {}, "TT_T",
                                                 {keyField(), {"open", "BOOLEAN", "Открыт", {}, {}, 1}}}),
             QString());
    // The tables were created behind the editor, so its lists have to be read again before K_SW
    // can be loaded by key.
    editor->loadTables();
    load("K_SW");
    editor->ui->actNewRec->trigger();
    const QString key = editor->m_newKey;
    typeInSheet("IdentifiedObject", "name", QStringLiteral("В-1"));
    editor->ui->actSave->trigger();
    QCOMPARE(dbValue("IdentifiedObject", key, "ClassName").toString(), QStringLiteral("Switch"));
    QCOMPARE(dbValue("IdentifiedObject", key, "name").toString(), QStringLiteral("В-1"));
    QCOMPARE(dbCount("Switch", key), 1);
}

// One value typed into the sheet goes to all selected rows. The amounts begin as 0, 1 and 2 and
// all become 42, while the titles stay apart and the unselected A1 keeps its 5.
void TestEditing::groupEditOfThreeRows()
{
    QCOMPARE(addRootRecords(3), QString());
    load("K_ROOT");
    select({"R0", "R1", "R2"});
    QCOMPARE(editor->m_selectedKeys, QStringList({"R0", "R1", "R2"}));
    typeInSheet("Root", "amount", "42");
    // Only the fields named here, as "Table.Field", are common to the group's edit. This is how
    // the differing titles survive the save.
    QCOMPARE(editor->m_groupChangedFields, QStringList{"Root.amount"});
    for (const char* k : {"R0", "R1", "R2"})
        QCOMPARE(GridReader{editor}.text(k, "amount"), QStringLiteral("42"));
    dropMessages(*be->session);
    editor->ui->actSave->trigger();
    for (int i = 0; i < 3; ++i) {
        const QString k = QStringLiteral("R%1").arg(i);
        QCOMPARE(dbValue("Root", k, "amount").toInt(), 42);
        QCOMPARE(dbValue("Root", k, "title").toString(), QStringLiteral("Запись %1").arg(i));
    }
    QCOMPARE(dbValue("Root", "A1", "amount").toInt(), 5);
    QStringList keys;
    for (MDXCliParam* p : be->session->TakeMessages()) {
        QCOMPARE(MDRGetAsInt32(p, 1), 602);
        // Parameter 4 carries the key of the record. The keys are sorted below because the order
        // of the three notifications is not part of what is tested.
        keys << QString::fromUtf8(MDRGetTextPtr(p, 4));
        MDXParamFree(p);
    }
    keys.sort();
    QCOMPARE(keys, QStringList({"R0", "R1", "R2"}));
}

void TestEditing::commonValue_data()
{
    // When all rows agree the expected text is their value. Otherwise it is the blank of the
    // field's type: an empty text, 0 for a number and "PartiallyChecked" for a boolean. A null
    // beside a 5 counts as a difference, so that row expects 0.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariantList>("values"); // one per selected row
    QTest::addColumn<QString>("expected");

    QTest::newRow("text differs") << "title" << QVariantList{"a", "a", "b"} << "";
    QTest::newRow("text agrees") << "title" << QVariantList{"a", "a", "a"} << "a";
    QTest::newRow("boolean differs") << "active" << QVariantList{true, false} << "PartiallyChecked";
    QTest::newRow("boolean agrees") << "active" << QVariantList{false, false} << "false";
    QTest::newRow("integer and null") << "amount" << QVariantList{5, QVariant()} << "0";
    QTest::newRow("integer agrees") << "amount" << QVariantList{5, 5} << "5";
    QTest::newRow("float agrees") << "price" << QVariantList{1.5, 1.5} << "1.5";
    QTest::newRow("float differs") << "price" << QVariantList{1.5, 2.0} << "0";
    QTest::newRow("link keys differ") << "ref" << QVariantList{"r1", "r2"} << "";
    QTest::newRow("one row") << "title" << QVariantList{"x"} << "x";
}

// Inserts one record per value, selects them all and asks TEmultiPasp for the common value. The
// sheet must then show the same result, as both describe the same selection.
void TestEditing::commonValue()
{
    QFETCH(QString, field);
    QFETCH(QVariantList, values);
    QList<fixture::Values> rows;
    QStringList keys;
    for (int i = 0; i < values.size(); ++i) {
        keys << QStringLiteral("C%1").arg(i);
        rows.append({{"KeyLink", keys.last()}, {field.toLatin1(), values[i]}});
    }
    QCOMPARE(fixture::insertRecords(*be->session, "Root", rows), 0);
    load("K_ROOT");
    select(keys);
    TEmultiPasp multi(editor, editor->ui->tvTab);
    // A start value that no row expects, so that a call which leaves the variable alone cannot
    // pass.
    QString value = QStringLiteral("untouched");
    QVERIFY(multi.func("Root." + field, value));
    QTEST(value, "expected");
    // The sheet shows the same over the selection.
    const QModelIndex cell = sheetCell("Root", field);
    // A boolean is shown as a check state and not as text, so the three possible strings are
    // mapped to the three states. A link is left out because the sheet shows the text of the
    // linked record where the common value is its key.
    if (field == "active")
        QCOMPARE(cell.data(Qt::CheckStateRole).toInt(),
                 int(value == "true" ? Qt::Checked : value == "false" ? Qt::Unchecked : Qt::PartiallyChecked));
    else if (field != "ref")
        QCOMPARE(cell.data().toString(), value);

    value = "x";
    // The key field is accepted in any letter case but gives an empty text. This holds in the data
    // row with a single selected record too, so the key is not treated as a common value.
    QVERIFY(multi.func("Root.KEYLINK", value));
    QCOMPARE(value, QString(""));
    value = "x";
    // Without a dot the name cannot be split into table and field. The call then returns false and
    // also clears the value. An unknown field of a known table returns false as well.
    QVERIFY(!multi.func("Roottitle", value));
    QCOMPARE(value, QString(""));
    value = "x";
    QVERIFY(!multi.func("Root.nothere", value));
}

void TestEditing::uniqueness_data()
{
    QTest::addColumn<QString>("kind"); // new or stored
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("locId"); // typed into the sheet; empty: not edited
    QTest::addColumn<bool>("saved");

    // Only the name is edited here. The save is still refused, because a record without a value in
    // the unique field does not pass the rule either.
    QTest::newRow("stored without locId") << "stored" << QStringList{"m4"} << "" << false;
    QTest::newRow("new with a taken locId") << "new" << QStringList{} << "8" << false;
    QTest::newRow("new with a free locId") << "new" << QStringList{} << "70" << true;
    // The record's own stored 7 must not count as a duplicate of itself.
    QTest::newRow("stored keeps its own") << "stored" << QStringList{"m1"} << "" << true;
    QTest::newRow("stored takes another's") << "stored" << QStringList{"m1"} << "8" << false;
    QTest::newRow("stored takes a free one") << "stored" << QStringList{"m1"} << "70" << true;
    // 70 is free in the database, yet both rows would end with it. The check therefore has to
    // compare the records of the block with one another and not only with the stored ones.
    QTest::newRow("group ends with one value twice") << "stored" << QStringList{"m1", "m2"} << "70" << false;
}

// Edits the name in every case, so that there is something to save and the stored "z" shows
// whether the save went through. Refused single records are then corrected to a free value and
// saved, which proves that the edits were kept.
void TestEditing::uniqueness()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, rows);
    QFETCH(QString, locId);
    QFETCH(bool, saved);
    QCOMPARE(createMeasurement(), QString());
    load("K_MEAS");
    if (kind == "new")
        editor->ui->actNewRec->trigger();
    else
        select(rows);
    typeInSheet("Measurement", "name", QStringLiteral("z"));
    if (!locId.isEmpty())
        typeInSheet("Measurement", "locId", locId);
    // The key of a new record is read before the save, while the editor still holds it as pending.
    const QString key = kind == "new" ? editor->m_newKey : rows.first();
    editor->ui->actSave->trigger();
    QCOMPARE(dbValue("Measurement", key, "name").toString() == "z", saved);
    if (saved) {
        // A save without a message may leave no box at all, so its existence is asked before its
        // visibility.
        QVERIFY(!editor->HasMessageBox() || !editor->MessageBox()->isVisible());
        return;
    }
    // Refused: the box says why, and the edits wait to be corrected.
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    QCOMPARE(box->text(), QStringLiteral("Попытка дублирования значения уникального поля"));
    // Either flag will do: a stored record is marked as changed, whereas a pending new record
    // keeps that flag false.
    QVERIFY(editor->m_changed || editor->m_newRecord);
    QCOMPARE(actionStates(editor), QStringLiteral("0,0,1,1"));
    QCOMPARE(sheetCell("Measurement", "name").data().toString(), QStringLiteral("z"));
    box->button(CPopMessageBox::Ok)->click();
    // The correction below types one value into all selected rows, which for a group would only
    // make the next duplicate.
    if (rows.size() > 1)
        return;
    typeInSheet("Measurement", "locId", "71");
    editor->ui->actSave->trigger();
    QCOMPARE(dbValue("Measurement", key, "name").toString(), QStringLiteral("z"));
    QCOMPARE(dbValue("Measurement", key, "locId").toInt(), 71);
}

// Here the refusal comes from the server and not from the editor's own check. The edit, its source
// and the enabled save and cancel must be the same afterwards as before the attempt.
void TestEditing::refusedBlockKeepsEdits()
{
    load("K_ROOT");
    select({"A1"});
    typeInSheet("Root", "title", QStringLiteral("Гамма"));
    // Another user deletes the record meanwhile: the update matches no row.
    CZunCliSes other(&be->server, "other");
    CMDArray del;
    QVERIFY(fixture::structureOf(other, "Root", del));
    // A deletion is sent as a record of the table's structure that is flagged for deletion and has
    // only its key filled in.
    MDRData* r = MDARecNew(del.array);
    MDRSetFlags(r, MDR_FLAG_DELETE);
    fixture::ValueStore store;
    fixture::setField(del, r, "KeyLink", "A1", store);
    del.RecPost(r);
    QCOMPARE(other.SqlUpdate("Root", del.array, true, nullptr), 0);
    editor->ui->actSave->trigger();
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    QVERIFY(!box->text().isEmpty());
    QVERIFY(editor->m_changed);
    QCOMPARE(editor->m_editSource, 1);
    QCOMPARE(actionStates(editor), QStringLiteral("0,0,1,1"));
}

// Another row clicked while the pending edit cannot be saved: the edit and
// the rows it belongs to stay, so that the user can correct it.
void TestEditing::refusedSaveKeepsTheSelection()
{
    QCOMPARE(createMeasurement(), QString());
    load("K_MEAS");
    select({"m1"});
    // m2 holds 8, so the save that the next click sets off is bound to be refused.
    typeInSheet("Measurement", "locId", "8");
    select({"m3"});
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Попытка дублирования значения уникального поля"));
    QCOMPARE(editor->m_selectedKeys, QStringList{"m1"});
    QCOMPARE(editor->m_currentKey, QStringLiteral("m1"));
    // The view's current row has to go back as well. Otherwise the grid would point at m3 while
    // the sheet still edits m1.
    QCOMPARE(editor->m_grid->GetKeyLinkByModelIndex(editor->ui->tvTab->currentIndex()), QStringLiteral("m1"));
    QVERIFY(editor->m_changed);
    QCOMPARE(sheetCell("Measurement", "locId").data().toString(), QStringLiteral("8"));
    QCOMPARE(dbValue("Measurement", "m1", "locId").toInt(), 7);
    // Corrected, the move goes through and saves it.
    box->button(CPopMessageBox::Ok)->click();
    typeInSheet("Measurement", "locId", "70");
    // The same click as before. Now 70 is free, so the edit is stored first and the selection
    // moves afterwards.
    select({"m3"});
    QCOMPARE(dbValue("Measurement", "m1", "locId").toInt(), 70);
    QCOMPARE(editor->m_selectedKeys, QStringList{"m3"});
    QCOMPARE(sheetCell("Measurement", "locId").data().toString(), QStringLiteral("9"));
}

// The uniqueness of "locId" cannot be told: the save is refused, not passed.
void TestEditing::failedLookUpRefusesTheSave()
{
    // init() has already started a backend and an editor. Both are taken down and built anew,
    // since this test needs a database that a second connection can open by its file name.
    cleanup();
    be = std::make_unique<EditorBackend>(true);
    QCOMPARE(be->seed(), QString());
    QVERIFY(startShown(*be, editor, QSize(1200, 800)));
    QCOMPARE(createMeasurement(), QString());
    load("K_MEAS");
    select({"m1"});
    // 70 is a free value, so the refusal below can come only from the failed look-up and not from
    // a duplicate.
    typeInSheet("Measurement", "locId", "70");
    {
        // Behind the server's back the table goes, so the look-up fails.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
        db.setDatabaseName(be->databaseFile());
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("alter table \"Measurement\" rename to \"Gone\""));
        db.close();
    }
    // The connection may be removed only when no QSqlDatabase object uses it any more, or Qt warns
    // that it is still in use. The inner block exists to destroy db before this line.
    QSqlDatabase::removeDatabase("behind");
    editor->ui->actSave->trigger();
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    // This text differs from the one for a duplicate and names the field, so the user can tell a
    // failed check from a wrong value.
    QCOMPARE(box->text(), QStringLiteral("Не удалось проверить уникальность значения поля locId"));
    QVERIFY(editor->m_changed);
    QCOMPARE(actionStates(editor), QStringLiteral("0,0,1,1"));
}

// Cancel has to find the row to remove by the key of the new record. The current key is changed to
// A1 on purpose: a cancel that relied on it would take a stored record out of the grid.
void TestEditing::cancelNewRecordByItsOwnKey()
{
    load("K_ROOT");
    const int rows = editor->m_grid->model()->rowCount();
    editor->ui->actNewRec->trigger();
    const QString key = editor->m_newKey;
    QCOMPARE(editor->m_grid->model()->rowCount(), rows + 1);
    editor->m_currentKey = QStringLiteral("A1"); // whatever became current meanwhile
    editor->ui->actCancel->trigger();
    QCOMPARE(editor->m_grid->model()->rowCount(), rows);
    QVERIFY(!editor->m_grid->GetModelIndexByKeyLink(key).isValid());
    QVERIFY(editor->m_grid->GetModelIndexByKeyLink("A1").isValid());
    QCOMPARE(actionStates(editor), QStringLiteral("1,1,0,0"));
    // The arrays of the chain stay in place and only their records go, ready for the next new
    // record.
    for (CMDArray* s : editor->m_chainArrays)
        QCOMPARE(MDARecTotal(s->array), 0);
    QVERIFY(!editor->m_newRecord);
}

// Moving to another row settles a pending new record in one of two ways: it is saved if something
// was entered and dropped if not. Both are played here one after the other on the same editor.
void TestEditing::selectionSavesPendingNewRecord()
{
    load("K_ROOT");
    editor->ui->actNewRec->trigger();
    const QString key = editor->m_newKey;
    typeInSheet("Root", "title", QStringLiteral("Новая"));
    select({"A1"});
    QCOMPARE(dbValue("Root", key, "title").toString(), QStringLiteral("Новая"));
    QVERIFY(!editor->m_newRecord);
    QCOMPARE(editor->m_passport->key(), QStringLiteral("A1"));
    QCOMPARE(sheetCell("Root", "title").data().toString(), QStringLiteral("Альфа"));
    // A new record on which nothing was entered goes when the user moves on.
    editor->ui->actNewRec->trigger();
    const QString empty = editor->m_newKey;
    select({"A1"});
    QVERIFY(!editor->m_newRecord);
    QVERIFY(!editor->m_grid->GetModelIndexByKeyLink(empty).isValid());
    QCOMPARE(dbCount("Root", empty), 0);
}

void TestEditing::deletion_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("question");
    // A single record is named by its key in the question, while several are only counted.
    QTest::newRow("one") << QStringList{"L1"} << "Вы действительно хотите удалить элемент L1";
    QTest::newRow("three") << QStringList{"L1", "X1", "X2"} << "Вы действительно хотите удалить 3 элемент(ов)?";
}

// X1 and X2 are added for both rows of data, each as one record in all three tables. The deletion
// is sent only after Yes, and it has to remove the record's part from every table of the chain.
void TestEditing::deletion()
{
    QFETCH(QStringList, rows);
    for (const char* k : {"X1", "X2"})
        QCOMPARE(fixture::insertChainRecords(*be->session, {{"Root", {{{"KeyLink", k}}}},
                                                            {"Mid", {{{"KeyLink", k}}}},
                                                            {"Leaf", {{{"KeyLink", k}}}}}),
                 0);
    load("K_LEAF");
    select(rows);
    dropMessages(*be->session);
    editor->ui->acDelRec->trigger();
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Предупреждение"));
    QTEST(box->text(), "question");
    box->button(CPopMessageBox::Yes)->click();
    QVERIFY(!box->isVisible());
    for (const QString& k : rows)
        for (const char* t : {"Root", "Mid", "Leaf"})
            QCOMPARE(dbCount(t, k), 0);
    // Root first: the notifications follow the order of the block.
    QStringList order;
    for (MDXCliParam* p : be->session->TakeMessages()) {
        QCOMPARE(MDRGetAsInt32(p, 1), 603);
        // Parameter 5 begins with "NCI:" and the table's name, up to the first comma.
        order << QString::fromUtf8(MDRGetTextPtr(p, 5)).section(',', 0, 0);
        MDXParamFree(p);
    }
    // One notification per record and table: 3 for a single record and 9 for three.
    QCOMPARE(order.size(), rows.size() * 3);
    QCOMPARE(order.first(), QStringLiteral("NCI:Root"));
    QCOMPARE(order.last(), QStringLiteral("NCI:Leaf"));
    QVERIFY(editor->m_selectedKeys.isEmpty());
}

// No must leave both the record and the selection alone, so that the user can go on with the same
// row.
void TestEditing::deletionNo()
{
    load("K_ROOT");
    select({"A1"});
    editor->ui->acDelRec->trigger();
    CPopMessageBox* box = editor->MessageBox();
    box->button(CPopMessageBox::No)->click();
    QVERIFY(!box->isVisible());
    QCOMPARE(dbCount("Root", "A1"), 1);
    QCOMPARE(editor->m_selectedKeys, QStringList{"A1"});
    // A second Yes after No sends nothing either: the question was answered.
    QMetaObject::invokeMethod(editor, "slot_popMessageBoxDeleteAction", Q_ARG(QAbstractButton*, box->button(CPopMessageBox::Yes)));
    QCOMPARE(dbCount("Root", "A1"), 1);
}

// The chosen records go to the server as one block, so they are deleted together or not at all.
// With A1 already gone the block fails, and L1, which could have been deleted, must stay in the
// database, the grid and the selection.
void TestEditing::refusedDeletionSaysSo()
{
    load("K_ROOT");
    select({"A1", "L1"});
    // Another user deletes one of them first: the whole block is refused.
    CZunCliSes other(&be->server, "other");
    CMDArray del;
    QVERIFY(fixture::structureOf(other, "Root", del));
    fixture::ValueStore store;
    MDRData* r = MDARecNew(del.array);
    MDRSetFlags(r, MDR_FLAG_DELETE);
    fixture::setField(del, r, "KeyLink", "A1", store);
    del.RecPost(r);
    QCOMPARE(other.SqlUpdate("Root", del.array, true, nullptr), 0);
    editor->ui->acDelRec->trigger();
    CPopMessageBox* box = editor->MessageBox();
    box->button(CPopMessageBox::Yes)->click();
    // The box that asked the question is used again for the error, so it is visible once more
    // after the click on Yes.
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    QVERIFY(box->text().startsWith(QStringLiteral("Записи не удалены: ")));
    QCOMPARE(dbCount("Root", "L1"), 1); // nothing of the block was applied
    QVERIFY(editor->m_grid->GetModelIndexByKeyLink("L1").isValid());
    QCOMPARE(editor->m_selectedKeys, QStringList({"A1", "L1"}));
}

void TestEditing::linkEditorFindsAndChooses()
{
    // The chooser on its own: typing asks the server for matching records.
    {
        QWidget host;
        ZunPasspLinkEditor chooser(be->session.get(), "Ref", &host);
        // The completer can show its list only beside a visible widget, so the chooser gets a
        // shown window of its own.
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        chooser.setFocus();
        typeText(&chooser, QStringLiteral("вто"));
        // The matches do not have to be there as soon as the last key is sent, so the check is
        // repeated until it holds or times out. "вто" in small letters finds "Второй", so letter
        // case does not matter.
        QTRY_COMPARE(chooser.chooser()->completionModel()->rowCount(), 1);
        const QModelIndex hit = chooser.chooser()->completionModel()->index(0, 0);
        QCOMPARE(hit.data().toString(), QStringLiteral("Второй"));
        QSignalSpy chosen(&chooser, &ZunPasspLinkEditor::chosen);
        // Stands for picking the row in the completer's list. The chooser then takes over both the
        // key and the text, and reports the choice once.
        emit chooser.chooser()->activated(hit);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chooser.key(), QStringLiteral("r2"));
        QCOMPARE(chooser.text(), QStringLiteral("Второй"));
        chooser.clear();
        // fetch() is called directly here and its result is checked without waiting, unlike the
        // typed search above.
        chooser.fetch(); // an empty text lists the first records by their text
        QCOMPARE(chooser.chooser()->completionModel()->rowCount(), 3);
    }
    // In the sheet: the chosen key is the value, its text what the row shows.
    load("K_ROOT");
    select({"A1"});
    const QModelIndex cell = sheetCell("Root", "ref");
    sheetView()->setCurrentIndex(cell);
    sheetView()->edit(cell);
    // The view may destroy its editor once a value is committed. The guarded pointer turns null in
    // that case and does not dangle.
    QPointer<ZunPasspLinkEditor> link = sheetView()->findChild<ZunPasspLinkEditor*>();
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("Первый"));
    link->setLink("r2", QStringLiteral("Второй"));
    emit sheetView()->itemDelegate()->commitData(link);
    QCOMPARE(sheetCell("Root", "ref").data(Qt::EditRole).toString(), QStringLiteral("r2"));
    QCOMPARE(sheetCell("Root", "ref").data().toString(), QStringLiteral("Второй"));
    editor->ui->actSave->trigger();
    QCOMPARE(dbValue("Root", "A1", "ref").toString(), QStringLiteral("r2"));
}

// For an enumeration the text appears in the field's own column. For a link the grid has a
// separate display column, "_ref", so the two names differ. The row with the first item is there
// because its raw value is 0, which must not be taken for a missing value.
void TestEditing::sheetEditShowsDisplayTextInGrid_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("column"); // the grid's display column
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("enumeration") << "mode" << "mode" << QStringLiteral("Вкл") << QStringLiteral("Авто");
    QTest::newRow("enumeration, first item") << "mode" << "mode" << QStringLiteral("Вкл") << QStringLiteral("Выкл");
    QTest::newRow("enumeration with a further entry") << "kind" << "kind" << QStringLiteral("Один")
                                                      << QStringLiteral("Два");
    QTest::newRow("link") << "ref" << "_ref" << QStringLiteral("Первый") << QStringLiteral("Второй");
}

// The row shows a pending value's text at once, before the save's
// notification, and only the edited row is repainted.
void TestEditing::sheetEditShowsDisplayTextInGrid()
{
    QFETCH(QString, field);
    QFETCH(QString, column);
    QFETCH(QString, before);
    QFETCH(QString, after);
    load("K_ROOT");
    select({"A1"});
    const GridReader grid{editor};
    QCOMPARE(grid.text("A1", column), before);
    // L1 is not edited. Its text is kept to show that the change did not spread to another row.
    const QString otherBefore = grid.text("L1", column);
    const QModelIndex cell = sheetCell("Root", field);
    QVERIFY(cell.isValid());
    sheetView()->setCurrentIndex(cell);
    sheetView()->edit(cell);
    QWidget* ed = nullptr;
    // The kind of field decides which editor the sheet opened: a link editor for "ref" and a combo
    // box for the enumerations.
    if (auto* link = sheetView()->findChild<ZunPasspLinkEditor*>()) {
        link->setLink("r2", after); // as chosen from the chooser's list
        ed = link;
    } else {
        auto* box = sheetView()->findChild<QComboBox*>();
        QVERIFY(box);
        box->setCurrentIndex(box->findText(after));
        ed = box;
    }
    // The spy is created only now, so that it records what the commit causes and nothing from
    // selecting the row or opening the editor.
    QSignalSpy repaint(editor->m_grid->model(), &QAbstractItemModel::dataChanged);
    emit sheetView()->itemDelegate()->commitData(ed);
    QVERIFY(editor->ui->actSave->isEnabled());
    QCOMPARE(grid.text("A1", column), after);
    QCOMPARE(grid.text("L1", column), otherBefore);
    const int row = editor->m_grid->GetModelIndexByKeyLink("A1").row();
    QVERIFY(!repaint.isEmpty());
    for (const QList<QVariant>& args : repaint) {
        // The first two arguments are the corners of the changed area. Both must lie in the row of
        // A1, so a repaint of the whole table would fail here.
        QCOMPARE(args.at(0).toModelIndex().row(), row);
        QCOMPARE(args.at(1).toModelIndex().row(), row);
    }
}

void TestEditing::newRecordShowsEnumerationText()
{
    load("K_ROOT");
    editor->ui->actNewRec->trigger();
    QVERIFY(editor->m_newRecord);
    const GridReader grid{editor};
    // The sheet and the grid show the raw 0 as the same first item.
    QCOMPARE(sheetCell("Root", "mode").data().toString(), QStringLiteral("Выкл"));
    // The server has not seen this record yet, so the editor itself must supply the item text for
    // the raw 0.
    QCOMPARE(grid.text(editor->m_newKey, "mode"), QStringLiteral("Выкл"));
    QCOMPARE(grid.text(editor->m_newKey, "kind"), QStringLiteral("Один"));
    // Stored records keep the server's text.
    QCOMPARE(grid.text("A1", "mode"), QStringLiteral("Вкл"));
    QCOMPARE(grid.text("L1", "kind"), QString()); // no value: no text
}

// Closing the table first saves what is pending and then clears the whole edit state. The order
// matters, as the save still needs the key and the selection.
void TestEditing::closeResetsEditState()
{
    load("K_ROOT");
    select({"A1"});
    typeInSheet("Root", "title", QStringLiteral("При закрытии"));
    editor->ui->actCloseTable->trigger();
    QCOMPARE(editor->m_editSource, 0);
    QVERIFY(!editor->m_changed);
    QVERIFY(editor->m_selectedKeys.isEmpty());
    QVERIFY(editor->m_currentKey.isEmpty());
    QVERIFY(!sheetView()->model());
    // The slots that reach the grid do nothing without one.
    editor->on_signal_ZunPasspChanged1("A1", "Root", "title", "x");
    editor->on_actSave_triggered();
    editor->on_actNewRec_triggered();
    editor->on_acDelRec_triggered();
    QCOMPARE(dbValue("Root", "A1", "title").toString(), QStringLiteral("При закрытии"));
}

// What is pending when the table or the window goes is saved, as a load of
// another table or a move to another row does.
void TestEditing::closeSavesPending_data()
{
    QTest::addColumn<QString>("how"); // "table": the close action; "window": the host stops the module
    QTest::addColumn<QString>("source"); // where the value was edited
    QTest::newRow("table closed, sheet edit") << "table" << "sheet";
    QTest::newRow("table closed, grid edit") << "table" << "grid";
    QTest::newRow("window closed, sheet edit") << "window" << "sheet";
    QTest::newRow("window closed, grid edit") << "window" << "grid";
    QTest::newRow("table closed, new record") << "table" << "new";
    QTest::newRow("window closed, new record") << "window" << "new";
}

// Runs each way of closing against each place of editing. The result is the same in all of them:
// the value is stored, the edit state is cleared, the grid is gone and no message is shown.
void TestEditing::closeSavesPending()
{
    QFETCH(QString, how);
    QFETCH(QString, source);
    load("K_ROOT");
    QString key = QStringLiteral("A1");
    if (source == "new") {
        editor->ui->actNewRec->trigger();
        // The key is copied before the close, since the database can be asked for the new record
        // only by this key.
        key = editor->m_newKey;
        QVERIFY(!key.isEmpty());
    } else {
        select({key});
    }
    if (source == "grid") {
        const QModelIndex cell = GridReader{editor}.cell(key, GridReader{editor}.shown("title"));
        QVERIFY(editor->m_grid->model()->setData(cell, QStringLiteral("Закрыто")));
    } else {
        typeInSheet("Root", "title", QStringLiteral("Закрыто"));
    }
    QVERIFY(editor->ui->actSave->isEnabled());
    if (how == "table")
        editor->ui->actCloseTable->trigger();
    else
        QVERIFY(editor->ModuleStop());
    QCOMPARE(dbValue("Root", key, "title").toString(), QStringLiteral("Закрыто"));
    QVERIFY(!editor->m_grid);
    QVERIFY(!editor->m_changed && !editor->m_newRecord);
    QVERIFY(!editor->MessageBox()->isVisible());
}

// A refused save at the close says why; the table stays open with the edit
// to be corrected. The window's close goes on all the same.
void TestEditing::refusedSaveAtCloseKeepsTheTable()
{
    QCOMPARE(createMeasurement(), QString());
    load("K_MEAS");
    select({"m1"});
    typeInSheet("Measurement", "locId", "8");
    editor->ui->actCloseTable->trigger();
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Ошибка"));
    QCOMPARE(box->text(), QStringLiteral("Попытка дублирования значения уникального поля"));
    QVERIFY(editor->m_grid);
    QCOMPARE(editor->m_tableName, QStringLiteral("Measurement"));
    QVERIFY(editor->m_changed);
    QCOMPARE(editor->m_selectedKeys, QStringList{"m1"});
    QCOMPARE(actionStates(editor), QStringLiteral("0,0,1,1"));
    // The close action must stay enabled, because the user needs it again after correcting the
    // value.
    QVERIFY(editor->ui->actCloseTable->isEnabled());
    QCOMPARE(sheetCell("Measurement", "locId").data().toString(), QStringLiteral("8"));
    QCOMPARE(dbValue("Measurement", "m1", "locId").toInt(), 7);
    // Corrected, the close saves it and goes through.
    box->button(CPopMessageBox::Ok)->click();
    typeInSheet("Measurement", "locId", "70");
    editor->ui->actCloseTable->trigger();
    QCOMPARE(dbValue("Measurement", "m1", "locId").toInt(), 70);
    QVERIFY(!editor->m_grid);

    load("K_MEAS");
    select({"m2"});
    // 9 belongs to m3, so this save is refused too. The module still stops and returns true. The
    // edit is given up, which leaves the stored 8 in place and a line in the log.
    typeInSheet("Measurement", "locId", "9");
    QVERIFY(editor->ModuleStop());
    QVERIFY(editor->MessageBox()->isVisible());
    QVERIFY(!editor->m_grid);
    QCOMPARE(dbValue("Measurement", "m2", "locId").toInt(), 8);
    QVERIFY(be->logLines().join('\n').contains("pending edits not saved"));
}

// Choosing another table while a refused edit is pending loses nothing: the
// open table stays with the edit, and the other table is not loaded.
void TestEditing::refusedSaveAtLoadKeepsTheTable()
{
    QCOMPARE(createMeasurement(), QString());
    load("K_MEAS");
    select({"m1"});
    typeInSheet("Measurement", "locId", "8");
    editor->on_signalLoadTable(QStringLiteral("K_ROOT"));
    CPopMessageBox* box = editor->MessageBox();
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Попытка дублирования значения уникального поля"));
    QCOMPARE(editor->m_tableName, QStringLiteral("Measurement"));
    QVERIFY(editor->m_grid);
    QVERIFY(editor->m_changed);
    QCOMPARE(sheetCell("Measurement", "locId").data().toString(), QStringLiteral("8"));
    QCOMPARE(dbValue("Measurement", "m1", "locId").toInt(), 7);
    // Corrected, the next choice saves it and loads the other table.
    box->button(CPopMessageBox::Ok)->click();
    typeInSheet("Measurement", "locId", "70");
    editor->on_signalLoadTable(QStringLiteral("K_ROOT"));
    QCOMPARE(dbValue("Measurement", "m1", "locId").toInt(), 70);
    QCOMPARE(editor->m_tableName, QStringLiteral("Root"));
}

// A load that fails after the pending edit was saved closes the table
// without sending the edit again.
void TestEditing::failedLoadSavesOnce()
{
    load("K_ROOT");
    select({"A1"});
    typeInSheet("Root", "title", QStringLiteral("Один раз"));
    dropMessages(*be->session); // what the seeding left
    // No table has this key. The slot saves the pending edit before it looks for the new table, so
    // the stored title is already there when the load fails and the old table is closed.
    editor->on_signalLoadTable(QStringLiteral("K_NOWHERE"));
    QCOMPARE(dbValue("Root", "A1", "title").toString(), QStringLiteral("Один раз"));
    QVERIFY(!editor->m_grid);
    QVERIFY(!editor->m_changed);
    const QList<MDXCliParam*> sent = be->session->TakeMessages();
    QCOMPARE(sent.size(), 1); // one update notification: one save of the one-table chain
    for (MDXCliParam* p : sent)
        MDXParamFree(p);
}

// Supplies main() with a QApplication and runs the slots of the class. The class is declared in a
// source file and not in a header, so the moc output has to be included below it.
QTEST_MAIN(TestEditing)
#include "tst_ZunTableEditorEditing.moc"
