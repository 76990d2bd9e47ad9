// How the grid keeps unsaved edits: typed into a cell or set from the
// property sheet, shown in place of the stored value, handed over per chain
// table for saving, and dropped.
#include "GridFixture.h"

#include <QLineEdit>

using namespace gridtest;

namespace {

// MDRIsUser answers through its third argument. The flag starts as false, so a call that writes
// nothing counts as unmarked. The tests read this mark to tell an edited field from one that
// merely carries the stored value along.
bool isUser(MDArray* arr, const MDRData* rec, int field)
{
    bool on = false;
    MDRIsUser(MDAFldByNum(arr, field), rec, &on);
    return on;
}

// Collects the names by field number, so comparing the result with a list checks the order too.
// That matters because the tests below address fields by these positions.
QStringList fieldNames(MDArray* arr)
{
    QStringList names;
    for (int i = 0; i < MDAFldCount(arr); ++i)
        names << QString::fromLatin1(MDRFldName(MDAFldByNum(arr, i)));
    return names;
}

// Copied out of the packed holder, so that comparisons bind to aligned values.
int intOf(MDArray* arr, const MDRData* rec, int field)
{
    // Zeroed first, so a call that writes nothing yields 0 and not an indeterminate value. The
    // type tag is not checked when the int member is read: pass only a field that is held as an
    // integer, such as count or active.
    MDRVar v{};
    MDRGetVal(MDAFldByNum(arr, field), rec, &v);
    const int i = v.v.i;
    return i;
}

// The counterpart of intOf for a field held as a double, such as price. It reads the double member
// without looking at the type, so using it on an integer field would return meaningless bits.
double realOf(MDArray* arr, const MDRData* rec, int field)
{
    MDRVar v{};
    MDRGetVal(MDAFldByNum(arr, field), rec, &v);
    const double d = v.v.d;
    return d;
}

} // namespace

// Each test function builds its own GridFixture, so edits never carry over from one test to the
// next, nor from one data row to the next.
class TestGridEdits : public QObject {
    Q_OBJECT

private slots:
    void typingIntoCellShowsValueAndSignals();
    void numberEditorRefusesLetters();
    // Qt Test finds this slot by its _data suffix and runs it before the test of the same name,
    // which is then called once per row.
    void setDataEmitsOnlyForRealChanges_data();
    void setDataEmitsOnlyForRealChanges();
    void newValuesHoldMarkedRecordPerChainTable();
    void newValuesNameChainTableWithoutColumns();
    void sheetEditsReachGridWithoutSignal();
    void sheetEditsOfSeveralRecords();
    void clearChangesShowsStoredValuesAgain();
    void editsOfRemovedRecordAreDropped();
};

// Goes through the real editor widget and not through setData: open the cell, replace the text,
// commit with Return. It then checks both signals, the displayed text and the stored record.
void TestGridEdits::typingIntoCellShowsValueAndSignals()
{
    GridFixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QSignalSpy changed(f.grid.get(), &ZunTabGroup_Lite::signIsChanged);
    QSignalSpy changed1(f.grid.get(), &ZunTabGroup_Lite::signIsChanged1);
    // Two spies count their signals separately and cannot tell which came first. Both lambdas
    // append to this one list, which keeps the order of emission.
    QStringList order;
    connect(f.grid.get(), &ZunTabGroup_Lite::signIsChanged, this, [&] { order << "changed"; });
    connect(f.grid.get(), &ZunTabGroup_Lite::signIsChanged1, this, [&] { order << "changed1"; });

    const QModelIndex cell = f.cell(QStringLiteral("K1"), NAME);
    f.tvTab->setCurrentIndex(cell);
    f.tvTab->edit(cell);
    // Item views create their cell editors as children of the viewport, so the search starts
    // there. It finds one only after edit() has opened the cell.
    auto* editor = f.tvTab->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString::fromUtf8("Насос"));
    editor->selectAll();
    // The whole word travels as the text of a single key event without a key code, as these
    // letters have no key constant to click. Because everything is selected, it replaces the old
    // text instead of adding to it.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString::fromUtf8("Кран"), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on a queued call

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed1.count(), 1);
    // The second signal names the chain table and the field that own the value, followed by the
    // new text. The name column belongs to Base, although the grid shows it beside columns of
    // Item.
    QCOMPARE(changed1.first(), (QList<QVariant>{"Base", "name", QString::fromUtf8("Кран")}));
    QCOMPARE(order, (QStringList{"changed", "changed1"}));
    QCOMPARE(f.shown(QStringLiteral("K1"), NAME), QString::fromUtf8("Кран"));
    // The record itself is untouched until the module saves.
    QCOMPARE(textOf(f.records.array, f.record(QStringLiteral("K1")), NAME), QString::fromUtf8("Насос"));
}

// Letters are refused while typing, not at commit. Of the keys 4, x and 2 only x is dropped, so
// the editor reads 42 and Return commits that number.
void TestGridEdits::numberEditorRefusesLetters()
{
    GridFixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    const QModelIndex cell = f.cell(QStringLiteral("K1"), COUNT);
    f.tvTab->setCurrentIndex(cell);
    f.tvTab->edit(cell);
    auto* editor = f.tvTab->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    // One key event per character: the refusal of x must not take the digits around it along. The
    // selection made before lets the first digit replace the stored value.
    QTest::keyClicks(editor, "4x2");
    QCOMPARE(editor->text(), QStringLiteral("42"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(f.shown(QStringLiteral("K1"), COUNT), QStringLiteral("42"));
}

// Each row describes one setData call on record K1: the column, the value and role passed in, the
// expected return value, the signalled text and the text shown afterwards. Refused input must
// leave the stored value visible, as with "abc", where 5 remains.
void TestGridEdits::setDataEmitsOnlyForRealChanges_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QVariant>("signalled"); // the value text, or invalid for no signal
    QTest::addColumn<QString>("shown");
    const int edit = Qt::EditRole;
    QTest::newRow("integer") << int(COUNT) << QVariant("42") << edit << true << QVariant("42") << "42";
    // QVariant("") is valid and so stands for one signal with an empty text, whereas QVariant()
    // stands for no signal. Clearing a number is thus a real change.
    QTest::newRow("integer cleared") << int(COUNT) << QVariant("") << edit << true << QVariant("") << "";
    QTest::newRow("integer refuses text") << int(COUNT) << QVariant("abc") << edit << false << QVariant() << "5";
    // The number is beyond the 2147483647 that a 32-bit integer can hold. It is refused like a
    // text, not cut down to some other number.
    QTest::newRow("integer out of range")
        << int(COUNT) << QVariant("99999999999") << edit << false << QVariant() << "5";
    // The comma is accepted as a decimal separator on input, but the signal and the display both
    // use a point: 3,75 becomes 3.75.
    QTest::newRow("real with decimal comma")
        << int(PRICE) << QVariant("3,75") << edit << true << QVariant("3.75") << "3.75";
    // Writing the text that is already there succeeds without counting as a change, so the call
    // returns true and no signal follows.
    QTest::newRow("same text") << int(NAME) << QVariant(QString::fromUtf8("Насос")) << edit << true << QVariant()
                               << QString::fromUtf8("Насос");
    // A boolean is edited through its check state. The signal carries the word false, while the
    // cell's display text stays empty.
    QTest::newRow("boolean") << int(ACTIVE) << QVariant(int(Qt::Unchecked)) << int(Qt::CheckStateRole) << true
                             << QVariant("false") << "";
    QTest::newRow("boolean needs check role") << int(ACTIVE) << QVariant("false") << edit << false << QVariant()
                                              << "";
    QTest::newRow("key is read-only") << int(KEY) << QVariant("K7") << edit << false << QVariant() << "K1";
    QTest::newRow("display column is read-only")
        << int(REF_TEXT) << QVariant("x") << edit << false << QVariant() << QString::fromUtf8("Склад");
}

// Every row starts from a fresh grid, so the signal count covers exactly one setData call.
void TestGridEdits::setDataEmitsOnlyForRealChanges()
{
    QFETCH(int, column);
    QFETCH(QVariant, input);
    QFETCH(int, role);
    QFETCH(bool, accepted);
    QFETCH(QVariant, signalled);
    QFETCH(QString, shown);
    GridFixture f;
    QSignalSpy changed1(f.grid.get(), &ZunTabGroup_Lite::signIsChanged1);
    const QModelIndex cell = f.cell(QStringLiteral("K1"), column);
    QCOMPARE(f.model()->setData(cell, input, role), accepted);
    QCOMPARE(changed1.count(), signalled.isValid() ? 1 : 0);
    // The value text is the third argument of the signal, after table and field.
    if (signalled.isValid())
        QCOMPARE(changed1.first().at(2).toString(), signalled.toString());
    QCOMPARE(cell.data().toString(), shown);
}

// Three edits of one record fall into two tables: name and count into Base, price into Item.
// GetNewValues fills two parallel lists, where the table name at a position belongs to the array
// at the same position.
void TestGridEdits::newValuesHoldMarkedRecordPerChainTable()
{
    GridFixture f;
    QVERIFY(f.model()->setData(f.cell(QStringLiteral("K1"), COUNT), "42"));
    QVERIFY(f.model()->setData(f.cell(QStringLiteral("K1"), PRICE), "3.5"));
    QVERIFY(f.model()->setData(f.cell(QStringLiteral("K1"), NAME), QString::fromUtf8("Кран")));

    // The list starts with a foreign entry to show that the call replaces its contents; appending
    // would leave three names.
    QStringList tables{"stale"};
    QList<MDArray*> arrays;
    f.grid->GetNewValues(tables, arrays);
    QCOMPARE(tables, (QStringList{"Base", "Item"}));
    QCOMPARE(arrays.size(), 2);

    MDArray* base = arrays[0];
    // The key comes first, then the table's own columns. The positions 1 and 2 used below are
    // therefore name and count.
    QCOMPARE(fieldNames(base), (QStringList{"KeyLink", "name", "count"}));
    QCOMPARE(QString::fromLatin1(MDAKeyFields(base, 0)), QStringLiteral("KeyLink"));
    // Edits are gathered per record: two changed Base fields of K1 still make one row.
    QCOMPARE(MDARecCount(base, 0), 1);
    const MDRData* b = MDARec(base, 0, 0);
    QCOMPARE(textOf(base, b, 0), QStringLiteral("K1"));
    QVERIFY(isUser(base, b, 0));
    QCOMPARE(textOf(base, b, 1), QString::fromUtf8("Кран")); // Windows-1251 in the array
    QVERIFY(isUser(base, b, 1));
    QCOMPARE(intOf(base, b, 2), 42);
    QVERIFY(isUser(base, b, 2));

    MDArray* item = arrays[1];
    QCOMPARE(fieldNames(item), (QStringList{"KeyLink", "price", "active", "ref", "kind", "note"}));
    QCOMPARE(MDARecCount(item, 0), 1);
    const MDRData* r = MDARec(item, 0, 0);
    QCOMPARE(textOf(item, r, 0), QStringLiteral("K1"));
    QCOMPARE(realOf(item, r, 1), 3.5);
    QVERIFY(isUser(item, r, 1));
    // Unedited fields carry the stored values, unmarked.
    QCOMPARE(intOf(item, r, 2), 1);
    QVERIFY(!isUser(item, r, 2));
    QCOMPARE(textOf(item, r, 3), QStringLiteral("R1"));
    QCOMPARE(textOf(item, r, 5), QString::fromUtf8("Длинный текст"));

    // A second call hands out fresh arrays; the grid frees the old ones.
    f.grid->GetNewValues(tables, arrays);
    // The pointers base and item refer to the arrays of the first call, so nothing may read them
    // from here on.
    QCOMPARE(arrays.size(), 2);
}

// A table that adds no columns of its own must still be handed over with the record's key, so that
// the chain from Base to Item has no gap.
void TestGridEdits::newValuesNameChainTableWithoutColumns()
{
    GridFixture f;
    // Item inherits from Mid, which has no field but its key, and Mid from Base.
    CMDArray tables;
    const MDRFieldDef defs[3] = {def("KeyLink", MDR_TEXT, 32), def("nameLat", MDR_TEXT, 64),
                                 def("parent", MDR_TEXT, 32)};
    QCOMPARE(MDAFldAdd(tables.array, 3, defs), 0);
    tables.KeyLinkOnly();
    // The parent field holds the KeyLink of the table above: TM for Item, TB for Mid, none for
    // Base. The rows are added out of chain order, so the expected order Base, Mid, Item can only
    // come from following these links.
    addRecord(tables.array, {Val::text("TI"), Val::text("Item"), Val::text("TM")});
    addRecord(tables.array, {Val::text("TB"), Val::text("Base"), Val::null()});
    addRecord(tables.array, {Val::text("TM"), Val::text("Mid"), Val::text("TB")});
    f.grid->BindTablesGroup(&tables, nullptr, nullptr);
    QVERIFY(f.model()->setData(f.cell(QStringLiteral("K1"), COUNT), "7"));

    QStringList names;
    QList<MDArray*> arrays;
    f.grid->GetNewValues(names, arrays);
    QCOMPARE(names, (QStringList{"Base", "Mid", "Item"}));
    QCOMPARE(fieldNames(arrays[1]), QStringList{"KeyLink"});
    QCOMPARE(MDARecCount(arrays[1], 0), 1);
    QCOMPARE(textOf(arrays[1], MDARec(arrays[1], 0, 0), 0), QStringLiteral("K1"));
    // The key plus the five Item columns price, active, ref, kind and note.
    QCOMPARE(fieldNames(arrays[2]).size(), 6);
}

// SetChangedValue addresses a value by record key, table and field. The spellings "base" and
// "NAME" still reach Base and name, so case does not matter for these two.
void TestGridEdits::sheetEditsReachGridWithoutSignal()
{
    GridFixture f;
    QSignalSpy changed(f.grid.get(), &ZunTabGroup_Lite::signIsChanged);
    f.grid->SetChangedValue(QStringLiteral("K2"), QStringLiteral("base"), QStringLiteral("NAME"),
                            QString::fromUtf8("Кран"));
    f.grid->SetChangedValue(QStringLiteral("K2"), QStringLiteral("Item"), QStringLiteral("kind"), "1");
    // This field and the record K9 on the next line do not exist. Both calls must pass without
    // effect, which the single record checked further down confirms for K9.
    f.grid->SetChangedValue(QStringLiteral("K2"), QStringLiteral("Item"), QStringLiteral("missing"), "1");
    f.grid->SetChangedValue(QStringLiteral("K9"), QStringLiteral("Base"), QStringLiteral("name"), "x");
    f.grid->UpdateView({});
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.shown(QStringLiteral("K2"), NAME), QString::fromUtf8("Кран"));
    // The enumeration's raw column takes the value; its text stays the stored one.
    QCOMPARE(f.cell(QStringLiteral("K2"), KIND).data().toString(), QStringLiteral("1"));
    QCOMPARE(f.shown(QStringLiteral("K2"), KIND_TEXT), QString::fromUtf8("Первый"));

    QStringList tables;
    QList<MDArray*> arrays;
    f.grid->GetNewValues(tables, arrays);
    QCOMPARE(MDARecCount(arrays[0], 0), 1);
    QCOMPARE(textOf(arrays[0], MDARec(arrays[0], 0, 0), 0), QStringLiteral("K2"));
    // Position 4 is kind, in the order KeyLink, price, active, ref, kind, note.
    QVERIFY(isUser(arrays[1], MDARec(arrays[1], 0, 0), 4));
}

void TestGridEdits::sheetEditsOfSeveralRecords()
{
    GridFixture f;
    // K1 already holds the value: only K3 and K2 change.
    for (const QString& key : {QStringLiteral("K3"), QStringLiteral("K1"), QStringLiteral("K2")})
        f.grid->SetChangedValue(key, QStringLiteral("Item"), QStringLiteral("active"), "true");
    QStringList tables;
    QList<MDArray*> arrays;
    f.grid->GetNewValues(tables, arrays);
    QCOMPARE(arrays.size(), 2);
    // Only a field of Item was changed, yet Base gets a row for each changed record as well: two
    // rows in both arrays.
    for (MDArray* arr : arrays)
        QCOMPARE(MDARecCount(arr, 0), 2);
    // The edits came in the order K3, K1, K2, but K2 stands at row 0 and K3 at row 1, so the rows
    // do not follow the order of editing.
    const MDRData* k3 = MDARec(arrays[1], 0, 1);
    QCOMPARE(textOf(arrays[1], k3, 0), QStringLiteral("K3"));
    QCOMPARE(intOf(arrays[1], k3, 2), 1);
    QVERIFY(isUser(arrays[1], k3, 2));
    QCOMPARE(textOf(arrays[0], MDARec(arrays[0], 0, 0), 0), QStringLiteral("K2"));
}

void TestGridEdits::clearChangesShowsStoredValuesAgain()
{
    GridFixture f;
    QVERIFY(f.model()->setData(f.cell(QStringLiteral("K1"), NAME), "x"));
    // Created after the edit, so that it counts only the repaint caused by ClearChanges.
    QSignalSpy repainted(f.model(), &QAbstractItemModel::dataChanged);
    f.grid->ClearChanges();
    QCOMPARE(repainted.count(), 1);
    QCOMPARE(f.shown(QStringLiteral("K1"), NAME), QString::fromUtf8("Насос"));
    QStringList tables;
    QList<MDArray*> arrays;
    f.grid->GetNewValues(tables, arrays);
    // Without edits the lists stay empty; there are no arrays without rows.
    QVERIFY(tables.isEmpty());
    QVERIFY(arrays.isEmpty());
}

void TestGridEdits::editsOfRemovedRecordAreDropped()
{
    GridFixture f;
    QVERIFY(f.model()->setData(f.cell(QStringLiteral("K2"), NAME), "x"));
    // The record is fetched first, as it is needed for the announcement, the unlinking and the
    // deletion. It has to leave the list before it is freed, or EndUpdate would be given a list
    // that names freed memory.
    MDRData* rec = f.record(QStringLiteral("K2"));
    f.grid->BeginUpdate(rec);
    MDLRemove(&f.list, rec);
    MDARecDel(rec);
    f.grid->EndUpdate(&f.list);
    QStringList tables;
    QList<MDArray*> arrays;
    f.grid->GetNewValues(tables, arrays);
    // The edit of K2 was the only one, so an empty result means that it went together with its
    // record.
    QVERIFY(arrays.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestGridEdits)
#include "tst_grid_edits.moc"
