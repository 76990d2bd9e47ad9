// How the grid follows its record list: keys and rows, records added,
// removed and refreshed between BeginUpdate and EndUpdate, an owner that
// takes over a new array, and the grid's own end.
#include "GridFixture.h"

using namespace gridtest;

// The tests start from a fixture with the records K1, K2 and K3. Most change the array or the list
// behind the grid first and then check how rows, keys and signals follow.
class TestGridRows : public QObject {
    Q_OBJECT

private slots:
    void keysAndRowsRoundTrip();
    void keysFollowSorting();
    void endUpdateAppendsNewRecord();
    void endUpdateRemovesDeletedRecordWhileSelected();
    void oneUpdateRemovesSeveralRecords();
    void announcedRowIsRefreshed();
    void updateViewRepaintsRowsOfKeys();
    void ownerTakingNewArrayLeavesNoDanglingRows();
    void clearAllEmptiesGrid();
    void destroyedGridLeavesViewUsable();
};

void TestGridRows::keysAndRowsRoundTrip()
{
    GridFixture f;
    for (const QString& key : {QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")}) {
        const QModelIndex index = f.grid->GetModelIndexByKeyLink(key);
        QVERIFY(index.isValid());
        QCOMPARE(index.column(), 0);
        QCOMPARE(f.grid->GetKeyLinkByModelIndex(index), key);
        // An index in any other column of the row, here PRICE, leads to the same key as column 0.
        QCOMPARE(f.grid->GetKeyLinkByModelIndex(f.model()->index(index.row(), PRICE)), key);
    }
    QVERIFY(!f.grid->GetModelIndexByKeyLink(QStringLiteral("K9")).isValid());
    // An empty key finds no row, and on the next lines neither does a key in the wrong case, while
    // an invalid index gives an empty key. Callers can test the result instead of checking
    // beforehand.
    QVERIFY(!f.grid->GetModelIndexByKeyLink(QString()).isValid());
    QVERIFY(!f.grid->GetModelIndexByKeyLink(QStringLiteral("k1")).isValid()); // keys compare exactly
    QVERIFY(f.grid->GetKeyLinkByModelIndex(QModelIndex()).isEmpty());
}

void TestGridRows::keysFollowSorting()
{
    GridFixture f;
    // Selected before sorting, so that the selection has to travel with the record when rows
    // change places.
    f.tvTab->selectionModel()->select(f.grid->GetModelIndexByKeyLink(QStringLiteral("K1")),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f.grid->SetSortByColumn(NAME, 0);
    // By name K1 comes last of the three. Row numbers change with sorting, which is why the index
    // is asked for again and not kept from before.
    QCOMPARE(f.grid->GetModelIndexByKeyLink(QStringLiteral("K1")).row(), 2);
    QCOMPARE(f.shown(QStringLiteral("K1"), NAME), QString::fromUtf8("Насос"));
    // The selection moves with its record.
    const QModelIndexList selected = f.tvTab->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(f.grid->GetKeyLinkByModelIndex(selected.first()), QStringLiteral("K1"));
}

void TestGridRows::endUpdateAppendsNewRecord()
{
    GridFixture f;
    // Sorting is switched on first: the new row must still land at the end, not at the place its
    // empty name would give it.
    f.grid->SetSortByColumn(NAME, 0);
    // The record gets its insert flag and key, is posted to the array and only then joins the
    // list. EndUpdate finds it there as a member that has no row yet.
    MDRData* rec = MDARecNew(f.records.array);
    MDRSetFlags(rec, MDR_FLAG_INSERT);
    setCell(f.records.array, rec, KEY, Val::text("K0"));
    f.records.RecPost(rec);
    MDLAdd(&f.list, rec);
    f.grid->BeginUpdate(rec);
    f.grid->EndUpdate(&f.list);

    QCOMPARE(f.model()->rowCount(), 4);
    // A new row comes at the end, where the user looks for it.
    QCOMPARE(f.grid->GetModelIndexByKeyLink(QStringLiteral("K0")).row(), 3);
    QCOMPARE(f.shown(QStringLiteral("K0"), KEY), QStringLiteral("K0"));
    QCOMPARE(f.shown(QStringLiteral("K0"), NAME), QString());
}

void TestGridRows::endUpdateRemovesDeletedRecordWhileSelected()
{
    GridFixture f;
    const QModelIndex row = f.grid->GetModelIndexByKeyLink(QStringLiteral("K2"));
    // The row must be both current and selected, so that its removal triggers selectionChanged and
    // with it the handler below.
    f.tvTab->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect
                                                        | QItemSelectionModel::Rows);
    // What the editor does on a deselection: read the keys of the rows.
    QStringList deselectedKeys;
    connect(f.tvTab->selectionModel(), &QItemSelectionModel::selectionChanged, f.grid.get(),
            [&](const QItemSelection&, const QItemSelection& deselected) {
                // A selected row contributes one index per column. Keeping column 0 only records
                // each key once.
                for (const QModelIndex& i : deselected.indexes())
                    if (i.column() == 0)
                        deselectedKeys << f.grid->GetKeyLinkByModelIndex(i);
            });

    MDRData* rec = f.record(QStringLiteral("K2"));
    f.grid->BeginUpdate(row);
    MDLRemove(&f.list, rec);
    MDARecDel(rec); // freed before the grid hears of it
    f.grid->EndUpdate(&f.list);

    // The handler ran during EndUpdate, when the record was already freed. The grid therefore has
    // to know the key of a vanishing row without reading the record.
    QCOMPARE(deselectedKeys, QStringList{QStringLiteral("K2")});
    QCOMPARE(f.model()->rowCount(), 2);
    QVERIFY(!f.grid->GetModelIndexByKeyLink(QStringLiteral("K2")).isValid());
    QCOMPARE(f.keysInRowOrder(), (QStringList{QStringLiteral("K1"), QStringLiteral("K3")}));
    // K3 has moved up into the place of K2, so this checks that the row still leads to its own
    // record.
    QCOMPARE(f.shown(QStringLiteral("K3"), COUNT), QStringLiteral("1234567"));
}

void TestGridRows::oneUpdateRemovesSeveralRecords()
{
    GridFixture f;
    // Adds K4 to K8, which makes eight records in rows 0 to 7. The list is then rebuilt and loaded
    // again, as these records are not announced one by one.
    for (int i = 4; i <= 8; ++i) {
        MDRData* rec = MDARecNew(f.records.array);
        setCell(f.records.array, rec, KEY, Val::text(QStringLiteral("K%1").arg(i)));
        f.records.RecPost(rec);
    }
    listAll(f.records, f.list);
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    QCOMPARE(f.model()->rowCount(), 8);

    QSignalSpy removed(f.model(), &QAbstractItemModel::rowsRemoved);
    // Only K8 is announced although four records go. EndUpdate has to find the others by comparing
    // its rows with the list.
    f.grid->BeginUpdate(f.grid->GetModelIndexByKeyLink(QStringLiteral("K8")));
    // Neither ascending nor descending, so the result cannot depend on the order of deletion.
    for (const char* key : {"K8", "K1", "K4", "K5"}) {
        MDRData* rec = f.record(QString::fromLatin1(key));
        MDLRemove(&f.list, rec);
        MDARecDel(rec);
    }
    f.grid->EndUpdate(&f.list);

    QCOMPARE(f.keysInRowOrder(), (QStringList{"K2", "K3", "K6", "K7"}));
    // Neighbouring rows leave in one step: row 7, rows 3 to 4 and row 0 give three signals for
    // four records.
    QCOMPARE(removed.count(), 3); // runs: K8, K4-K5, K1
    // K7 was at row 6. Three of the removed records, K1, K4 and K5, stood above it, so it ends at
    // row 3.
    QCOMPARE(f.grid->GetModelIndexByKeyLink(QStringLiteral("K7")).row(), 3);
}

// The record is changed in place and the list stays the same. The announcement alone makes the
// grid report the row, as one range that reaches to the last column.
void TestGridRows::announcedRowIsRefreshed()
{
    GridFixture f;
    MDRData* rec = f.record(QStringLiteral("K1"));
    setCell(f.records.array, rec, NAME, Val::text("Насос новый"));
    QSignalSpy changed(f.model(), &QAbstractItemModel::dataChanged);
    const QModelIndex row = f.grid->GetModelIndexByKeyLink(QStringLiteral("K1"));
    f.grid->BeginUpdate(row);
    f.grid->EndUpdate(&f.list);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), row.row());
    QCOMPARE(changed.first().at(1).toModelIndex().column(), COLS - 1);
    QCOMPARE(f.shown(QStringLiteral("K1"), NAME), QString::fromUtf8("Насос новый"));
    QCOMPARE(f.model()->rowCount(), 3);
}

void TestGridRows::updateViewRepaintsRowsOfKeys()
{
    GridFixture f;
    QSignalSpy changed(f.model(), &QAbstractItemModel::dataChanged);
    // K9 has no row and is passed over, so a single signal for K3 remains.
    f.grid->UpdateView({QStringLiteral("K3"), QStringLiteral("K9")});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), f.grid->GetModelIndexByKeyLink("K3").row());
    changed.clear();
    // An empty list of keys means the whole grid: one range from the first cell to the last column
    // of row 2.
    f.grid->UpdateView({});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex(), f.model()->index(0, 0));
    QCOMPARE(changed.first().at(1).toModelIndex(), f.model()->index(2, COLS - 1));
}

void TestGridRows::ownerTakingNewArrayLeavesNoDanglingRows()
{
    GridFixture f;
    MDArray* fresh = nullptr;
    QCOMPARE(MDACreate(&fresh, 0), 0);
    addFields(fresh);
    addRecord(fresh, {Val::text("N1"), Val::text("Кран")});
    // With this assignment f.records takes over the new array, so the test does not destroy it.
    f.records = fresh; // the old records are freed here; the grid's list still names them

    // The row count stays at 3 until the next LoadData, but the cells have no data. Rows and list
    // are out of step here, and reading must not follow the old record pointers.
    QCOMPARE(f.model()->rowCount(), 3);
    QVERIFY(!f.model()->index(0, NAME).data().isValid());
    f.tvTab->grab(); // paints without touching the freed records

    f.records.KeyLinkOnly();
    listAll(f.records, f.list);
    // Loading the rebuilt list replaces the three leftover rows with the single new one.
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    QCOMPARE(f.keysInRowOrder(), QStringList{QStringLiteral("N1")});
    QCOMPARE(f.shown(QStringLiteral("N1"), NAME), QString::fromUtf8("Кран"));
}

// Columns go as well as rows. Afterwards GetColumnParam gives null even for column 0, so callers
// have to check its result.
void TestGridRows::clearAllEmptiesGrid()
{
    GridFixture f;
    f.grid->ClearAll();
    QCOMPARE(f.model()->rowCount(), 0);
    QCOMPARE(f.model()->columnCount(), 0);
    QVERIFY(!f.grid->GetColumnParam(0));
    QVERIFY(!f.grid->GetModelIndexByKeyLink(QStringLiteral("K1")).isValid());
}

void TestGridRows::destroyedGridLeavesViewUsable()
{
    GridFixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.tvTab->edit(f.cell(QStringLiteral("K1"), NAME)); // an open editor of the grid's delegate
    // The grid dies while its editor is still open; the view lives on and has to paint without it.
    f.grid.reset();
    QVERIFY(!f.tvTab->model()); // the view is back on its empty model
    f.tvTab->grab();

    // The editor builds a new grid on the same view for the next table.
    f.grid = std::make_unique<ZunTabGroup_Lite>(nullptr, true);
    // The new grid is bound to the layout, then given the records and finally loaded. It must pick
    // up the view already in that layout, as the check of the view's model shows.
    f.grid->BindVBoxlLayout(f.layout, QAbstractItemView::SelectRows);
    f.grid->Initialization(&f.records);
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    QCOMPARE(f.tvTab->model(), f.grid->model());
    QCOMPARE(f.model()->rowCount(), 3);
    f.tvTab->grab();
}

QTEST_MAIN(TestGridRows)
#include "tst_grid_rows.moc"
