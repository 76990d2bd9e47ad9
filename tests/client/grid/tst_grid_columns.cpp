// How the grid shows its columns: captions, hints, visibility, order, widths,
// fonts and colours from the column records, look-up of column records, and
// the cells of each type.
#include "GridFixture.h"

using namespace gridtest;

// Checks the grid from the outside: each test builds its own GridFixture, changes column records,
// sorting or the loaded list through the grid, and compares what the view, its header and its
// model then answer. No state passes between tests through the fixture, so they may run in any
// order. Slots ending in _data supply the rows for the slot of the same name. Most column settings
// wait in the record until AssignChangesColumnSet, and several tests check both sides of that
// call; hints and look-up by name follow the record at once.
class TestGridColumns : public QObject {
    Q_OBJECT

private slots:
    void headerShowsCaptionOrName_data();
    void headerShowsCaptionOrName();
    void headerHintFollowsColumnRecord();
    void rawColumnsHiddenDisplayColumnsShown();
    void hiddenColumnsSurviveReload();
    void positionsAppliedOnceInAscendingOrder();
    void widthsFontsAndColoursApplied();
    void userResizeKeptInColumnRecord();
    void columnLookupByIndexAndName();
    void enumerationNameAnswersVisibleColumn();
    void cellsShowRecordValues_data();
    void cellsShowRecordValues();
    void booleansShowAsCheckState();
    void viewShowsExactlyTheListedRecords();
    void sortingOrdersRowsByShownValue_data();
    void sortingOrdersRowsByShownValue();
    void sortingTextsIgnoresCaseThenUsesIt();
    void sortingReadsTextsPastTheirCommonStart_data();
    void sortingReadsTextsPastTheirCommonStart();
    void sortingUsesUnsavedEdits();
};

void TestGridColumns::headerShowsCaptionOrName_data()
{
    // The enum values below are cast to int because QFETCH needs the stored type to match the
    // column's declared type exactly.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("header");
    QTest::newRow("caption") << int(NAME) << QString::fromUtf8("Наименование");
    QTest::newRow("no caption shows name") << int(COUNT) << QStringLiteral("count");
    QTest::newRow("link display column") << int(REF_TEXT) << QString::fromUtf8("Ссылка");
    // A hidden column still has a header text, taken from the field name since mapColumns gives it
    // neither caption nor name.
    QTest::newRow("raw column keeps field name") << int(REF) << QStringLiteral("ref");
}

void TestGridColumns::headerShowsCaptionOrName()
{
    QFETCH(int, column);
    QFETCH(QString, header);
    GridFixture f;
    QCOMPARE(f.model()->headerData(column, Qt::Horizontal).toString(), header);
}

void TestGridColumns::headerHintFollowsColumnRecord()
{
    GridFixture f;
    // An empty hint must give no value at all and not an empty string, both at the start and after
    // clearing.
    QVERIFY(!f.model()->headerData(NAME, Qt::Horizontal, Qt::ToolTipRole).isValid());
    const QString hint = QString::fromUtf8("Наименование (Base.name)");
    f.grid->GetColumnParam(QStringLiteral("name"))->hint = hint;
    // No apply step: the header reads the hint whenever it shows it.
    QCOMPARE(f.model()->headerData(NAME, Qt::Horizontal, Qt::ToolTipRole).toString(), hint);
    f.grid->GetColumnParam(QStringLiteral("name"))->hint.clear();
    QVERIFY(!f.model()->headerData(NAME, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestGridColumns::rawColumnsHiddenDisplayColumnsShown()
{
    GridFixture f;
    for (int c = 0; c < COLS; ++c) {
        // The raw halves of the three pairs are hidden; their display columns, each one place to
        // the right, stay visible.
        const bool raw = c == REF || c == KIND || c == NOTE;
        QCOMPARE(f.tvTab->isColumnHidden(c), raw);
    }
    f.grid->GetColumnParam(QStringLiteral("name"))->visible = false;
    QVERIFY(!f.tvTab->isColumnHidden(NAME)); // shown until applied
    f.grid->AssignChangesColumnSet();
    QVERIFY(f.tvTab->isColumnHidden(NAME));
}

void TestGridColumns::hiddenColumnsSurviveReload()
{
    GridFixture f;
    // Loaded again without applying the column settings, so the hidden state has to come through
    // the reload by itself.
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    QVERIFY(f.tvTab->isColumnHidden(REF));
    QVERIFY(!f.tvTab->isColumnHidden(REF_TEXT));
}

void TestGridColumns::positionsAppliedOnceInAscendingOrder()
{
    GridFixture f;
    QHeaderView* header = f.tvTab->header();
    // Positions are asked for out of order, 2, 0, 1, and the apply must still end with name,
    // KeyLink, price.
    f.grid->setPosCol(f.grid->GetColumnParam(QStringLiteral("price")), 2);
    f.grid->setPosCol(f.grid->GetColumnParam(QStringLiteral("name")), 0);
    f.grid->setPosCol(f.grid->GetColumnParam(QStringLiteral("KeyLink")), 1);
    QCOMPARE(header->logicalIndex(0), int(KEY)); // nothing moves before the apply
    f.grid->AssignChangesColumnSet();
    QCOMPARE(header->logicalIndex(0), int(NAME));
    QCOMPARE(header->logicalIndex(1), int(KEY));
    QCOMPARE(header->logicalIndex(2), int(PRICE));

    // The user drags a column; applying other settings later keeps it there.
    header->moveSection(header->visualIndex(ACTIVE), 0);
    // A width change gives the second apply something to do. Were the old positions applied again,
    // name would go back to place 0; instead the order stays active, name, KeyLink, price.
    f.grid->GetColumnParam(QStringLiteral("name"))->width = 140;
    f.grid->AssignChangesColumnSet();
    QCOMPARE(header->logicalIndex(0), int(ACTIVE));
    QCOMPARE(header->logicalIndex(1), int(NAME));
}

void TestGridColumns::widthsFontsAndColoursApplied()
{
    GridFixture f;
    QHeaderView* header = f.tvTab->header();
    // Taken before the change, to prove that a width of -1 leaves the section as it was.
    const int countWidth = header->sectionSize(COUNT);
    ColumnParam* name = f.grid->GetColumnParam(QStringLiteral("name"));
    ColumnParam* price = f.grid->GetColumnParam(QStringLiteral("price"));
    name->width = 150;
    // Zero is a real width and is applied, unlike -1.
    price->width = 0;
    f.grid->GetColumnParam(QStringLiteral("count"))->width = -1;
    name->font.setBold(true);
    name->font.setItalic(true);
    name->font.setUnderline(true);
    name->textColor = QColor(0, 0, 255);
    const QModelIndex cell = f.cell(QStringLiteral("K1"), NAME);
    QVERIFY(!qvariant_cast<QFont>(cell.data(Qt::FontRole)).bold()); // applied only by the next call
    f.grid->AssignChangesColumnSet();

    QCOMPARE(header->sectionSize(NAME), 150);
    QCOMPARE(header->sectionSize(PRICE), 0);
    QCOMPARE(header->sectionSize(COUNT), countWidth);
    const QFont font = qvariant_cast<QFont>(cell.data(Qt::FontRole));
    QVERIFY(font.bold());
    QVERIFY(font.italic());
    QVERIFY(font.underline());
    QCOMPARE(qvariant_cast<QColor>(cell.data(Qt::ForegroundRole)), QColor(0, 0, 255));
    // A column without a colour of its own answers nothing, so the view falls back to its default
    // text colour.
    QVERIFY(!f.cell(QStringLiteral("K1"), COUNT).data(Qt::ForegroundRole).isValid());

    // Attributes must also be taken away by an apply, not only added.
    name->font.setBold(false);
    name->font.setItalic(false);
    f.grid->AssignChangesColumnSet();
    QVERIFY(!qvariant_cast<QFont>(cell.data(Qt::FontRole)).bold());
}

void TestGridColumns::userResizeKeptInColumnRecord()
{
    GridFixture f;
    // Resizing the section stands in for the user's drag. The new width must reach the record, or
    // the apply below, made for the colour, would bring back an older one.
    f.tvTab->header()->resizeSection(NAME, 222);
    QCOMPARE(f.grid->GetColumnParam(NAME)->width, 222);
    f.grid->GetColumnParam(NAME)->textColor = Qt::red;
    f.grid->AssignChangesColumnSet();
    QCOMPARE(f.tvTab->header()->sectionSize(NAME), 222);
}

void TestGridColumns::columnLookupByIndexAndName()
{
    GridFixture f;
    QCOMPARE(f.grid->ColumnCount(), int(COLS));
    // Both ends just outside the range, -1 and 11, and an unknown name answer null, so callers
    // must check the result.
    QVERIFY(!f.grid->GetColumnParam(-1));
    QVERIFY(!f.grid->GetColumnParam(int(COLS)));
    QVERIFY(!f.grid->GetColumnParam(QStringLiteral("missing")));
    // Names given by mapColumns lead to the display column, while the raw column is still found
    // under its field name.
    QCOMPARE(f.grid->GetColumnParam(QStringLiteral("_ref")), f.grid->GetColumnParam(REF_TEXT));
    QCOMPARE(f.grid->GetColumnParam(QStringLiteral("ref")), f.grid->GetColumnParam(REF));
    QCOMPARE(f.grid->GetColumnParam(QStringLiteral("_note")), f.grid->GetColumnParam(NOTE_TEXT));

    // A fresh column takes the field's name, number and type and is visible.
    const ColumnParam* price = f.grid->GetColumnParam(PRICE);
    QCOMPARE(price->fieldIndex, int(PRICE));
    QCOMPARE(price->fieldType, uint8_t(MDR_DOUBLE));
}

void TestGridColumns::enumerationNameAnswersVisibleColumn()
{
    GridFixture f;
    ColumnParam* raw = f.grid->GetColumnParam(KIND);
    ColumnParam* shown = f.grid->GetColumnParam(KIND_TEXT);
    // Both columns answer to "kind". The raw one has the lower index, 7 against 8, so taking the
    // first match would return the hidden column; visibility has to decide.
    QCOMPARE(raw->name, shown->name);
    QCOMPARE(f.grid->GetColumnParam(QStringLiteral("kind")), shown);
    // Swapping the flags swaps the answer with no apply, so the look-up reads the records and not
    // the state of the view.
    raw->visible = true;
    shown->visible = false;
    QCOMPARE(f.grid->GetColumnParam(QStringLiteral("kind")), raw);
}

void TestGridColumns::cellsShowRecordValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("russian text") << "K1" << int(NAME) << QString::fromUtf8("Насос");
    QTest::newRow("integer") << "K1" << int(COUNT) << "5";
    // Under the Russian locale set by the test, locale formatting would split this number into
    // groups of three digits.
    QTest::newRow("integer without group separators") << "K3" << int(COUNT) << "1234567";
    // A null number shows as empty text, not as 0.
    QTest::newRow("null integer") << "K2" << int(COUNT) << "";
    QTest::newRow("null text") << "K3" << int(NAME) << "";
    QTest::newRow("real") << "K1" << int(PRICE) << "2.5";
    // 0.1 has no exact binary form, so this catches output with too many digits, such as
    // 0.10000000000000001.
    QTest::newRow("real with short decimal") << "K2" << int(PRICE) << "0.1";
    QTest::newRow("link display") << "K1" << int(REF_TEXT) << QString::fromUtf8("Склад");
    QTest::newRow("enumeration display") << "K1" << int(KIND_TEXT) << QString::fromUtf8("Второй");
    QTest::newRow("memo display") << "K1" << int(NOTE_TEXT) << QString::fromUtf8("Длинный текст");
    QTest::newRow("key") << "K2" << int(KEY) << "K2";
}

void TestGridColumns::cellsShowRecordValues()
{
    QFETCH(QString, key);
    QFETCH(int, column);
    QFETCH(QString, text);
    // Set before the grid exists, so building and reading both happen under a locale with a
    // decimal comma; 2.5 must still not turn into "2,5".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    GridFixture f;
    QCOMPARE(f.shown(key, column), text);
    QLocale::setDefault(QLocale::c());
}

void TestGridColumns::booleansShowAsCheckState()
{
    GridFixture f;
    QCOMPARE(f.cell(QStringLiteral("K1"), ACTIVE).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(f.cell(QStringLiteral("K2"), ACTIVE).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // K3 holds null here and must look the same as false, with no third, partial state.
    QCOMPARE(f.cell(QStringLiteral("K3"), ACTIVE).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // No display value, or the word "true" or "false" would stand beside the box. The other way
    // round, a text cell offers no check state, so it gets no box.
    QVERIFY(!f.cell(QStringLiteral("K1"), ACTIVE).data().isValid());
    QVERIFY(!f.cell(QStringLiteral("K1"), NAME).data(Qt::CheckStateRole).isValid());
}

void TestGridColumns::viewShowsExactlyTheListedRecords()
{
    GridFixture f;
    // The view is set up as a flat table: rows of equal height, no branch marks and nothing to
    // expand.
    QVERIFY(f.tvTab->uniformRowHeights());
    QVERIFY(!f.tvTab->rootIsDecorated());
    QVERIFY(!f.tvTab->itemsExpandable());
    QCOMPARE(f.model()->rowCount(), 3);

    // A list with an empty slot and a repeated record, as a preview builds it.
    MDList part;
    MDLInit(&part);
    // Three slots give one row: the empty slot is passed over and the second K3 adds nothing.
    MDLCount(&part, 3);
    part.recs[0] = f.record(QStringLiteral("K3"));
    part.recs[1] = nullptr;
    part.recs[2] = f.record(QStringLiteral("K3"));
    f.grid->LoadData(&part, -1, nullptr, 0);
    QCOMPARE(f.keysInRowOrder(), QStringList{QStringLiteral("K3")});
    // Rows have no children, which keeps the tree view flat.
    QVERIFY(!f.model()->hasChildren(f.model()->index(0, 0)));

    // The full list goes back in before the local one is cleared, so the grid is not left on a
    // list that is gone.
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    MDLClear(&part);
    QCOMPARE(f.model()->rowCount(), 3);
}

void TestGridColumns::sortingOrdersRowsByShownValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("keys");
    // Null comes before any text when ascending and therefore last when descending, as the next
    // row shows.
    QTest::newRow("text, null first") << int(NAME) << 0 << QStringList{"K3", "K2", "K1"};
    QTest::newRow("text descending") << int(NAME) << 1 << QStringList{"K1", "K2", "K3"};
    // Numbers compare by value: 5 comes before 1234567, though as text "1234567" would come first.
    QTest::newRow("integer") << int(COUNT) << 0 << QStringList{"K2", "K1", "K3"};
    QTest::newRow("real") << int(PRICE) << 0 << QStringList{"K3", "K2", "K1"};
    QTest::newRow("real descending") << int(PRICE) << 1 << QStringList{"K1", "K2", "K3"};
    QTest::newRow("key") << int(KEY) << 0 << QStringList{"K1", "K2", "K3"};
}

void TestGridColumns::sortingOrdersRowsByShownValue()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, keys);
    GridFixture f;
    // Order 0 is ascending and 1 descending.
    f.grid->SetSortByColumn(column, order);
    QCOMPARE(f.keysInRowOrder(), keys);
    // A reload keeps the sort.
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    QCOMPARE(f.keysInRowOrder(), keys);
    // The header's arrow has to name the sorted column as well, or the user would see one sort and
    // get another.
    QCOMPARE(f.tvTab->header()->sortIndicatorSection(), column);
}

void TestGridColumns::sortingTextsIgnoresCaseThenUsesIt()
{
    GridFixture f;
    using V = Val;
    // Differs from K1 only in the case of its first letter, so the second, case-sensitive
    // comparison decides between them. K5 and K6 do the same with a letter that lies outside the
    // main Cyrillic run in Unicode.
    addRecord(f.records.array, {V::text("K4"), V::text("насос")});
    addRecord(f.records.array, {V::text("K5"), V::text("ёлка")});
    addRecord(f.records.array, {V::text("K6"), V::text("Ёлка")});
    // Empty but not null: it must follow K3 and come before every text with letters.
    addRecord(f.records.array, {V::text("K7"), V::text("")});
    // New records are in the array only; the list has to be built again before the grid can show
    // them.
    listAll(f.records, f.list);
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    f.grid->SetSortByColumn(NAME, 0);
    // Null first, then the shown texts ignoring case, then with case.
    QStringList keys{"K1", "K2", "K3", "K4", "K5", "K6", "K7"};
    // The expected order is worked out from the shown cells by the same three rules: null, then
    // text without case, then with case. By Unicode values this gives K3, K7, K2, K1, K4, K6, K5,
    // capitals ahead of small letters.
    std::stable_sort(keys.begin(), keys.end(), [&f](const QString& a, const QString& b) {
        const QModelIndex x = f.cell(a, NAME), y = f.cell(b, NAME);
        if (!x.data().isValid() || !y.data().isValid())
            return !x.data().isValid() && y.data().isValid();
        const QString s = x.data().toString(), t = y.data().toString();
        const int c = s.compare(t, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : s.compare(t, Qt::CaseSensitive) < 0;
    });
    QCOMPARE(f.keysInRowOrder(), keys);
    // Pins the null and the empty text by hand, so this part does not rest on the comparison
    // above.
    QCOMPARE(f.keysInRowOrder().mid(0, 2), (QStringList{"K3", "K7"}));
}

void TestGridColumns::sortingReadsTextsPastTheirCommonStart_data()
{
    QTest::addColumn<QStringList>("names"); // of K4, K5, K6, listed in that order
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("keys");
    // Longer than the characters a sort keys on: the ends decide.
    const QString s = QString::fromUtf8("Задвижка номер один, ");
    QTest::newRow("in order") << QStringList{s + "а", s + "б", s + "в"} << 0 << QStringList{"K4", "K5", "K6"};
    QTest::newRow("last out of order") << QStringList{s + "а", s + "в", s + "б"} << 0
                                       << QStringList{"K4", "K6", "K5"};
    // K4 and K5 are equal and stay in list order behind K6.
    QTest::newRow("ties keep their order") << QStringList{s + "б", s + "б", s + "а"} << 0
                                           << QStringList{"K6", "K4", "K5"};
    QTest::newRow("descending, in order") << QStringList{s + "в", s + "б", s + "а"} << 1
                                          << QStringList{"K4", "K5", "K6"};
    // Equal rows keep the list order when descending too: K4 stays ahead of K6 and is not reversed
    // along with the sort.
    QTest::newRow("descending, first out of order") << QStringList{s + "а", s + "в", s + "а"} << 1
                                                    << QStringList{"K5", "K4", "K6"};
}

void TestGridColumns::sortingReadsTextsPastTheirCommonStart()
{
    QFETCH(QStringList, names);
    QFETCH(int, order);
    QFETCH(QStringList, keys);
    GridFixture f;
    MDList part;
    MDLInit(&part);
    MDLCount(&part, names.size());
    // Row i gets key K4 plus i, clear of the fixture's K1 to K3. The records stay in the array,
    // but only this list is shown.
    for (int i = 0; i < names.size(); ++i)
        part.recs[i] = addRecord(f.records.array, {Val::text(QStringLiteral("K%1").arg(i + 4)), Val::text(names[i])});
    // Here the load itself is given the column and order, so sorting happens while loading; the
    // later call sorts rows already shown.
    f.grid->LoadData(&part, NAME, nullptr, order);
    QCOMPARE(f.keysInRowOrder(), keys);
    // Sorted again, rows already in order stay as they are.
    f.grid->SetSortByColumn(NAME, order);
    QCOMPARE(f.keysInRowOrder(), keys);
    // The grid must let go of the local list before it is cleared.
    f.grid->LoadData(&f.list, -1, nullptr, 0);
    MDLClear(&part);
}

void TestGridColumns::sortingUsesUnsavedEdits()
{
    GridFixture f;
    // The edit comes in as text and names its cell by key, table and column. Sorting must then
    // compare it as a number: null, -1, 5. With the stored 1234567, K3 would come last.
    f.grid->SetChangedValue(QStringLiteral("K3"), QStringLiteral("Base"), QStringLiteral("count"),
                            QStringLiteral("-1"));
    f.grid->SetSortByColumn(COUNT, 0);
    QCOMPARE(f.keysInRowOrder(), (QStringList{"K2", "K3", "K1"}));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestGridColumns)
#include "tst_grid_columns.moc"
