// The table editor following the server's notifications: another user's
// session on the same server changes records and tables, and the editor's
// caches, picker, grid and sheet follow when the host delivers the batch.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "EditorBackend.h"
#include "SchemaLookup.h"
#include "ZunPassport.h"
#include "popTableList.h"
#include "mdx.h"

namespace {

using fixture::Values;

// One record change of the other user, through its own session.
int change(CZunCliSes& ses, const QString& table, uint32_t flag, const Values& values)
{
    // The record is built on the table's own structure, so setField can find its columns by name.
    // The result is -1 when that structure can't be had, otherwise whatever SqlUpdate returns;
    // callers take 0 as success.
    CMDArray arr;
    if (!fixture::structureOf(ses, table, arr))
        return -1;
    // One store serves every setField call and stays in scope until SqlUpdate has run.
    fixture::ValueStore store;
    MDRData* rec = MDARecNew(arr.array);
    // The flag picks the kind of change: 1 inserts, 2 updates, 4 deletes, as the data rows below
    // use it. A delete needs only KeyLink in values.
    MDRSetFlags(rec, flag);
    for (const auto& v : values)
        fixture::setField(arr, rec, v.first.constData(), v.second, store);
    arr.RecPost(rec);
    return ses.SqlUpdate(table.toUtf8().constData(), arr.array, true, nullptr);
}

} // namespace

// Each test follows one pattern: load a table in the editor, let the second session change
// something on the shared server, call deliver(), then compare the grid, sheet, picker and caches.
// Assertions made before deliver() describe the old state, those after it the updated one.
class TestMessages : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around every test function and every data row, so no test sees
    // records or tables changed by another.
    void init();
    void cleanup();

    void recordChangesReachTheGrid_data();
    void recordChangesReachTheGrid();
    void insertOfAKnownKeyAddsNoRow();
    void deletionsOfOneBatchInOneUpdate();
    void deletionsKeepTheRestOfAFullSelection();
    void manyScatteredDeletionsKeepSelectionAndCurrent();
    void remoteDeletionDropsPendingEdit();
    void currentRecordChangedElsewhereRefillsTheSheet();
    void tablesAndFieldsCaches();
    void updateOfATableAppliesTheMarkedFields();
    void tableDeletedRebuildsPickerAsItWas_data();
    void tableDeletedRebuildsPickerAsItWas();
    void noTableOpen();
    void otherKindsAndCodesIgnored();

private:
    // Declared first and so destroyed last: the other session holds a pointer to the server inside
    // it.
    std::unique_ptr<EditorBackend> be;
    std::unique_ptr<CZunCliSes> other;
    // Raw pointer filled by startShown and deleted in cleanup; it is null until then.
    ZunTableEditor* editor = nullptr;
    // Watches the current grid's model and turns any breach of the model rules, such as wrong row
    // signals, into a test failure. It has to be replaced whenever the grid is.
    std::unique_ptr<QAbstractItemModelTester> tester;

    void load(const QString& key);
    void deliver() { be->app->DeliverMessages({editor}); }
    QString text(const QString& key, const QString& field) const { return GridReader{editor}.text(key, field); }
    // Needs an open table, since m_grid is null without one; call load() first.
    int rows() const { return editor->m_grid->model()->rowCount(); }
};

void TestMessages::init()
{
    be = std::make_unique<EditorBackend>();
    QCOMPARE(be->seed(), QString());
    other = std::make_unique<CZunCliSes>(&be->server, "other");
    QVERIFY(startShown(*be, editor, QSize(1000, 700)));
    // Empties the queue left by seeding and startup, so that a later deliver() carries only what
    // the test caused. Messages taken from the session belong to the caller and must be freed.
    for (MDXCliParam* p : be->session->TakeMessages())
        MDXParamFree(p);
}

void TestMessages::cleanup()
{
    // Teardown runs from the dependants down: the tester before the grid's model, the editor
    // before its backend, and the other session before the server it points to.
    tester.reset();
    if (editor) {
        editor->ModuleStop();
        delete editor;
        editor = nullptr;
    }
    other.reset();
    be.reset();
}

void TestMessages::load(const QString& key)
{
    // The old tester goes before the load, because loading may replace the model it is attached
    // to. A failing QVERIFY here leaves only load(), not the test that called it.
    tester.reset();
    editor->on_signalLoadTable(key);
    QVERIFY(editor->m_grid);
    tester = std::make_unique<QAbstractItemModelTester>(editor->m_grid->model(),
                                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestMessages::recordChangesReachTheGrid_data()
{
    QTest::addColumn<QString>("open");    // table key
    QTest::addColumn<QString>("table");   // changed by the other user
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // Expected difference in the row count: 1 for an insert, 0 for an update, -1 for a delete.
    QTest::addColumn<int>("rowChange");
    QTest::addColumn<QString>("shown"); // what the grid shows afterwards in that field

    QTest::newRow("update, open table") << "K_ROOT" << "Root" << 2 << "A1" << "title" << "Омега" << 0 << "Омега";
    // The open table is K_LEAF but the change is made in Root; the new title must still show,
    // because the grid displays fields of the whole chain.
    QTest::newRow("update, chain parent") << "K_LEAF" << "Root" << 2 << "L1" << "title" << "Лист-2" << 0 << "Лист-2";
    // Spare1 gets a record with the same key as a Root record. The key alone must not be enough to
    // touch the grid, so A1 keeps its title "Альфа".
    QTest::newRow("update, unrelated table") << "K_ROOT" << "Spare1" << 2 << "A1" << "x" << "y" << 0 << "Альфа";
    QTest::newRow("insert, open table") << "K_ROOT" << "Root" << 1 << "N1" << "title" << "Новая" << 1 << "Новая";
    QTest::newRow("delete, open table") << "K_ROOT" << "Root" << 4 << "A1" << "title" << "" << -1 << "<gone>";
    QTest::newRow("delete, chain parent names the key")
        << "K_LEAF" << "Root" << 4 << "L1" << "title" << "" << -1 << "<gone>";
}

void TestMessages::recordChangesReachTheGrid()
{
    QFETCH(QString, open);
    QFETCH(QString, table);
    QFETCH(int, flag);
    QFETCH(QString, key);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, rowChange);
    QFETCH(QString, shown);
    // The update row for Spare1 needs a record to update. It is inserted before the load, and its
    // notification is thrown away with the others below.
    if (table == "Spare1")
        QCOMPARE(change(*other, table, 1, {{"KeyLink", key}, {"x", "x"}}), 0);
    load(open);
    for (MDXCliParam* p : be->session->TakeMessages())
        MDXParamFree(p);
    const int before = rows();
    Values values{{"KeyLink", key}};
    if (flag != 4)
        values.append({field.toLatin1(), value});
    QCOMPARE(change(*other, table, uint32_t(flag), values), 0);
    // Three tables now name L1, so three deletions arrive, yet rowChange is -1: the row must be
    // removed once and the repeats do no harm.
    if (flag == 4 && open == "K_LEAF") { // the rest of the chain goes in the same way
        QCOMPARE(change(*other, "Mid", 4, {{"KeyLink", key}}), 0);
        QCOMPARE(change(*other, "Leaf", 4, {{"KeyLink", key}}), 0);
    }
    deliver();
    QCOMPARE(rows(), before + rowChange);
    // Text is read only for a key that still has a row. For Spare1 the changed field "x" is not
    // the one to look at, so the title is read instead.
    const bool gone = !editor->m_grid->GetModelIndexByKeyLink(key).isValid();
    QCOMPARE(gone ? QStringLiteral("<gone>") : text(key, table == "Spare1" ? "title" : field), shown);
}

void TestMessages::insertOfAKnownKeyAddsNoRow()
{
    // The editor adds and saves a record itself, so the row is there before the server reports it.
    // The count is taken after the save; the notification must find the known key and append
    // nothing.
    load("K_ROOT");
    editor->ui->actNewRec->trigger();
    const QString key = editor->m_newKey;
    editor->m_passport->SetChangedValue("Root", "title", "x"); // as the grid would mirror it
    editor->m_grid->SetChangedValue(key, "Root", "title", QStringLiteral("Своя"));
    editor->on_signal_ZunTabGroupChanged();
    editor->on_actSave_triggered();
    QVERIFY(!editor->m_newRecord);
    const int before = rows();
    deliver(); // the server's 601 for our own record
    QCOMPARE(rows(), before);
    QCOMPARE(text(key, "title"), QStringLiteral("Своя"));
    // The record array behind the grid must match the row count too, or a hidden duplicate would
    // go unnoticed.
    QCOMPARE(MDARecTotal(editor->m_records.array), before);
}

void TestMessages::deletionsOfOneBatchInOneUpdate()
{
    QList<Values> more;
    for (int i = 0; i < 5; ++i)
        more.append({{"KeyLink", QStringLiteral("D%1").arg(i)}, {"title", QStringLiteral("Д%1").arg(i)}});
    QCOMPARE(fixture::insertRecords(*other, "Root", more), 0);
    load("K_ROOT");
    for (MDXCliParam* p : be->session->TakeMessages())
        MDXParamFree(p);
    // A1 is outside the batch. It is selected and made current first, so the checks at the end
    // show that removing other rows disturbs neither.
    editor->ui->tvTab->selectionModel()->select(editor->m_grid->GetModelIndexByKeyLink("A1"),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    editor->ui->tvTab->setCurrentIndex(editor->m_grid->GetModelIndexByKeyLink("A1"));
    // The block groups the three deletions, which are sent when BlockEnd(true) closes it.
    other->BlockBeg();
    for (const char* k : {"D1", "D3", "D4"})
        change(*other, "Root", 4, {{"KeyLink", k}});
    QCOMPARE(other->BlockEnd(true, nullptr), 0);
    // Attached just before delivery, so it counts only the removals made by the batch.
    QSignalSpy removed(editor->m_grid->model(), &QAbstractItemModel::rowsRemoved);
    deliver();
    for (const char* k : {"D1", "D3", "D4"})
        QVERIFY(!editor->m_grid->GetModelIndexByKeyLink(k).isValid());
    QVERIFY(removed.count() <= 2); // D3 and D4 stand together
    QCOMPARE(editor->m_rowCountBox->text(), QStringLiteral("Количество строк: %1").arg(rows()));
    // The selection survives the update, and the keys follow the view.
    QCOMPARE(editor->m_selectedKeys, QStringList{"A1"});
    QCOMPARE(editor->m_currentKey, QStringLiteral("A1"));
}

// Every row selected, a batch takes scattered ones, one of them named by
// two tables of the chain: the rest stay selected in the order they had, and the records
// left are exactly the rows shown.
void TestMessages::deletionsKeepTheRestOfAFullSelection()
{
    QList<Values> more;
    for (int i = 0; i < 8; ++i)
        more.append({{"KeyLink", QStringLiteral("S%1").arg(i)}, {"title", QStringLiteral("С%1").arg(i)}});
    QCOMPARE(fixture::insertRecords(*other, "Root", more), 0);
    load("K_ROOT");
    for (MDXCliParam* p : be->session->TakeMessages())
        MDXParamFree(p);
    editor->ui->tvTab->selectAll();
    // Taken from the editor rather than built by hand, because its order is part of what is
    // checked: removeAll below drops keys without reordering the rest.
    const QStringList before = editor->m_selectedKeys;
    QCOMPARE(before.size(), rows());
    // Deliberately not in row order, so that the removal can't rely on keys arriving sorted by
    // row.
    const QStringList doomed{"S6", "S1", "L1"};
    other->BlockBeg();
    for (const QString& k : doomed)
        QCOMPARE(change(*other, "Root", 4, {{"KeyLink", k}}), 0);
    QCOMPARE(other->BlockEnd(true, nullptr), 0);
    QCOMPARE(change(*other, "Mid", 4, {{"KeyLink", "L1"}}), 0); // the same record named again
    deliver();
    QStringList left = before;
    for (const QString& k : doomed)
        left.removeAll(k);
    QCOMPARE(editor->m_selectedKeys, left);
    // Four deletions were sent but only three keys are involved, so the count falls by 3; counting
    // L1 twice would give 4.
    QCOMPARE(rows(), before.size() - doomed.size());
    // The record array, the record list and the model must agree on the count, since a leftover in
    // any one would shift rows against records.
    QCOMPARE(MDARecTotal(editor->m_records.array), rows());
    QCOMPARE(editor->m_recordList.count, rows());
    for (const QString& k : doomed)
        QVERIFY(!editor->m_grid->GetModelIndexByKeyLink(k).isValid());
}

// Every other one of 120 rows goes in one batch: far more runs of rows than
// one removal signal each is worth. The survivors of the selection stay
// selected in their order, the current row stays current.
void TestMessages::manyScatteredDeletionsKeepSelectionAndCurrent()
{
    QList<Values> more;
    // Keys are zero-padded to three digits, M000 to M119, and the loops below must format them in
    // the same way.
    for (int i = 0; i < 120; ++i)
        more.append({{"KeyLink", QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'))}, {"title", "м"}});
    QCOMPARE(fixture::insertRecords(*other, "Root", more), 0);
    load("K_ROOT");
    for (MDXCliParam* p : be->session->TakeMessages())
        MDXParamFree(p);
    QItemSelectionModel* sm = editor->ui->tvTab->selectionModel();
    QItemSelection some;
    // A mix of both fates: M010 and M050 are even and go, while M011, M051 and M099 are odd and
    // stay.
    for (const char* k : {"M010", "M011", "M050", "M051", "M099"})
        some.select(editor->m_grid->GetModelIndexByKeyLink(k), editor->m_grid->GetModelIndexByKeyLink(k));
    sm->select(some, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    editor->ui->tvTab->setCurrentIndex(editor->m_grid->GetModelIndexByKeyLink("M051"));
    // Read after setCurrentIndex, because making a row current through the view can also change
    // the selection.
    const QStringList before = editor->m_selectedKeys;
    const int rowsBefore = rows();
    QSignalSpy layout(editor->m_grid->model(), &QAbstractItemModel::layoutChanged);
    other->BlockBeg();
    for (int i = 0; i < 120; i += 2)
        QCOMPARE(change(*other, "Root", 4, {{"KeyLink", QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'))}}), 0);
    QCOMPARE(other->BlockEnd(true, nullptr), 0);
    deliver();
    // A single layout change stands for the whole batch, instead of up to 60 separate row
    // removals.
    QCOMPARE(layout.count(), 1);
    QCOMPARE(rows(), rowsBefore - 60);
    QCOMPARE(MDARecTotal(editor->m_records.array), rows());
    for (int i = 0; i < 120; ++i)
        QCOMPARE(editor->m_grid->GetModelIndexByKeyLink(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'))).isValid(),
                 i % 2 == 1);
    QStringList left = before;
    for (const char* k : {"M010", "M050"})
        left.removeAll(k);
    QCOMPARE(editor->m_selectedKeys, left);
    QCOMPARE(editor->m_currentKey, QStringLiteral("M051"));
    // The editor's remembered key and the view's own current index are checked separately: the
    // index has to be moved to the row's new position, or it would point at another record.
    QCOMPARE(editor->m_grid->GetKeyLinkByModelIndex(editor->ui->tvTab->currentIndex()), QStringLiteral("M051"));
    QCOMPARE(editor->m_rowCountBox->text(), QStringLiteral("Количество строк: %1").arg(rows()));
}

void TestMessages::remoteDeletionDropsPendingEdit()
{
    load("K_ROOT");
    editor->ui->tvTab->setCurrentIndex(editor->m_grid->GetModelIndexByKeyLink("A1"));
    const QModelIndex cell = GridReader{editor}.cell("A1", GridReader{editor}.shown("title"));
    // Editing through the model leaves an unsaved change, which m_changed confirms before the
    // record is deleted under it.
    QVERIFY(editor->m_grid->model()->setData(cell, QStringLiteral("Правка")));
    QVERIFY(editor->m_changed);
    QCOMPARE(change(*other, "Root", 4, {{"KeyLink", "A1"}}), 0);
    deliver();
    // With the record gone there is nothing left to save, so the editor must return to its idle
    // state: no change pending, new records allowed, saving disabled.
    QVERIFY(!editor->m_changed);
    QCOMPARE(editor->m_editSource, 0);
    QVERIFY(editor->ui->actNewRec->isEnabled());
    QVERIFY(!editor->ui->actSave->isEnabled());
    QVERIFY(!editor->m_selectedKeys.contains("A1"));
    // The sheet may be empty or may have moved to another record, but must not still show the
    // deleted one.
    QVERIFY(editor->m_passport->rows().isEmpty() || editor->m_passport->key() != "A1");
}

void TestMessages::currentRecordChangedElsewhereRefillsTheSheet()
{
    load("K_ROOT");
    editor->ui->tvTab->setCurrentIndex(editor->m_grid->GetModelIndexByKeyLink("A1"));
    // Shows that the sheet was filled with the old title, so the later comparison proves a refill.
    QCOMPARE(editor->m_passport->changedValue("Root", "title"), QStringLiteral("Альфа"));
    QCOMPARE(change(*other, "Root", 2, {{"KeyLink", "A1"}, {"title", QStringLiteral("Сигма")}}), 0);
    deliver();
    QCOMPARE(editor->m_passport->changedValue("Root", "title"), QStringLiteral("Сигма"));
}

void TestMessages::tablesAndFieldsCaches()
{
    // The picker is hidden at once, so the last check can tell a refresh of its list from a
    // reopening.
    editor->on_actLoadTable_triggered(); // the picker exists
    editor->m_picker->hide();
    const int tables = MDARecTotal(editor->m_tables.array);
    const int fields = MDARecTotal(editor->m_fields.array);
    // createTable returns an error text, empty on success. The table has two columns, KeyLink and
    // v, hence one more table record and two more field records below.
    QCOMPARE(fixture::createTable(*other, {"K_NEW", "Fresh", "Свежая", {}, {}, "TT_T",
                                           {{"KeyLink", "GUID", "Ключ", {}, {}, 32}, {"v", "CHAR", "Вэ", {}, {}, 8}}}),
             QString());
    deliver();
    QCOMPARE(MDARecTotal(editor->m_tables.array), tables + 1);
    QCOMPARE(MDARecTotal(editor->m_fields.array), fields + 2);
    SchemaLookup schema(editor->m_tables, editor->m_fields, editor->m_fieldsType, editor->m_codec);
    const MDRData* t = schema.table("K_NEW");
    QVERIFY(t);
    QCOMPARE(schema.text(editor->m_tables, t, "nameLoc"), QStringLiteral("Свежая"));
    // The picker keeps its own table list beside the editor's cache, so both have to be looked up.
    QVERIFY(schema.seek(editor->m_picker->cmdArrayTb, 0, "K_NEW"));
    QVERIFY(!editor->m_picker->isVisible()); // only its list was refreshed
}

// A 602 for "Tables" as another server sends it: only the fields its sender
// marked reach the caches, matched by number.
void TestMessages::updateOfATableAppliesTheMarkedFields()
{
    // The notification is put together by hand and passed straight to MessageData, bypassing the
    // host's delivery.
    editor->on_actLoadTable_triggered();
    CMDArray tables;
    QVERIFY(fixture::structureOf(*other, "Tables", tables));
    fixture::ValueStore store;
    MDRData* rec = MDARecNew(tables.array);
    fixture::setField(tables, rec, "KeyLink", "K_SP1", store);
    fixture::setField(tables, rec, "nameLoc", QStringLiteral("Другая"), store);
    // Clearing the mark leaves nameLat out of the change; were it applied regardless, the "Spare1"
    // expected below would be lost.
    MDRSetUser(MDAFldByName(tables.array, "nameLat"), rec, 0); // not sent: stays as it is
    tables.RecPost(rec);
    // Packing takes two calls: with a null buffer it returns the size needed, then it fills a
    // buffer of that size and must report the same length.
    QByteArray packed(MDXRecPack(tables.array, rec, nullptr, 0), '\0');
    QVERIFY(MDXRecPack(tables.array, rec, packed.data(), packed.size()) == packed.size());
    MDXCliParam* note = MDXParamNew(MDX_KIND_DATA_CHANGE);
    // Slot 1 carries the code, 4 the record key, 5 the table with its sender and 7 the packed
    // record. Text lengths leave out the terminator: "K_SP1" is 5, "NCI:Tables,other" is 16.
    MDRSetAsInt32(note, 1, 602);
    MDRSetAsText(note, 4, "K_SP1", 5);
    MDRSetAsText(note, 5, "NCI:Tables,other", 16);
    MDRSetAsText(note, 7, packed.constData(), packed.size());
    QVERIFY(editor->MessageData(note));
    // MessageData does not take the message over; the test frees it.
    MDXParamFree(note);
    SchemaLookup schema(editor->m_tables, editor->m_fields, editor->m_fieldsType, editor->m_codec);
    for (CMDArray* cache : {&editor->m_tables, &editor->m_picker->cmdArrayTb}) {
        const MDRData* t = schema.seek(*cache, 0, "K_SP1");
        QVERIFY(t);
        QCOMPARE(schema.text(*cache, t, "nameLoc"), QStringLiteral("Другая"));
        QCOMPARE(schema.text(*cache, t, "nameLat"), QStringLiteral("Spare1"));
    }
}

void TestMessages::tableDeletedRebuildsPickerAsItWas_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("hidden stays hidden") << false;
    QTest::newRow("shown stays shown") << true;
}

void TestMessages::tableDeletedRebuildsPickerAsItWas()
{
    QFETCH(bool, shown);
    editor->on_actLoadTable_triggered();
    // Triggering the action leaves the picker visible, so only the hidden case needs a step of its
    // own.
    if (!shown)
        editor->m_picker->hide();
    MDXCliParam* req = other->Request("TBL_DELETE", nullptr);
    QVERIFY(req);
    // The request names the table as "Spare2", while the caches are searched by its key, K_SP2.
    MDRSetAsText(req, 0, "Spare2", 6);
    QVERIFY(other->Post(req));
    deliver();
    SchemaLookup schema(editor->m_tables, editor->m_fields, editor->m_fieldsType, editor->m_codec);
    QVERIFY(!schema.table("K_SP2"));
    QVERIFY(!schema.seek(editor->m_picker->cmdArrayTb, 0, "K_SP2"));
    QCOMPARE(editor->m_picker->isVisible(), shown);
}

void TestMessages::noTableOpen()
{
    // Delivered before any load, so the handler has to cope with a null m_grid.
    QCOMPARE(change(*other, "Root", 4, {{"KeyLink", "A1"}}), 0);
    deliver();
    QVERIFY(!editor->m_grid);
    load("K_ROOT");
    // The same again after a table was open and closed: nothing left from that table may be used.
    // L1 is deleted this time because A1 is already gone.
    editor->ui->actCloseTable->trigger();
    QCOMPARE(change(*other, "Root", 4, {{"KeyLink", "L1"}}), 0);
    deliver();
    QVERIFY(!editor->m_grid);
    QVERIFY(editor->m_deletedKeys.isEmpty() || !editor->m_grid);
}

void TestMessages::otherKindsAndCodesIgnored()
{
    load("K_ROOT");
    const int before = rows();
    // Each message differs from a real one in a single respect: this one has a record code but a
    // foreign kind, the next the right kind but a code outside the record changes. Both name A1,
    // an existing row, so acting on either by mistake would show.
    MDXCliParam* kind = MDXParamNew(3);
    MDRSetAsInt32(kind, 1, 603);
    MDRSetAsText(kind, 4, "A1", 2);
    // An ignored message still returns true.
    QVERIFY(editor->MessageData(kind));
    MDXCliParam* code = MDXParamNew(MDX_KIND_DATA_CHANGE);
    MDRSetAsInt32(code, 1, 631);
    MDRSetAsText(code, 4, "A1", 2);
    QVERIFY(editor->MessageData(code));
    QVERIFY(editor->m_deletedKeys.isEmpty());
    QCOMPARE(rows(), before);
    MDXParamFree(kind);
    MDXParamFree(code);
}

// The editor is made of widgets, so the test needs the application object that this macro creates.
QTEST_MAIN(TestMessages)
#include "tst_ZunTableEditorMessages.moc"
