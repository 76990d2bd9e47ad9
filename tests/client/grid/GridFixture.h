// A form like the table editor's (a vertical layout holding the tree view
// "tvTab") with a grid over a small records array of two chain tables,
// "Base" (KeyLink, name, count) and "Item" (price, active, a reference, an
// enumeration and a memo, each of the last three with its display field).
#pragma once

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTextCodec>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

#include "CMDArray.h"
#include "ZunTabGroup_Lite.h"
#include "mdx.h"

namespace gridtest {

// Builds a grid bound to a tree view in a form that is never shown, filled with three known
// records, so that tests can drive the grid and read back what the view's model answers. The
// GridFixture constructor runs the steps in a fixed order: records into the array, the array into
// a list, the grid bound to the form, columns set up and applied, the list loaded. Enum values are
// field numbers in the array and column numbers in the grid at once, so their order, the
// definitions in addFields and the rows in mapColumns must change together.
enum Col { KEY, NAME, COUNT, PRICE, ACTIVE, REF, REF_TEXT, KIND, KIND_TEXT, NOTE, NOTE_TEXT, COLS };

inline QTextCodec* cp1251() { return QTextCodec::codecForName("Windows-1251"); }

inline MDRFieldDef def(const char* name, uint8_t type, uint8_t size = 0)
{
    MDRFieldDef d;
    // Zeroing first and copying at most one character less than the buffer keeps a long name
    // terminated, as strncpy adds no terminator after a cut.
    std::memset(&d, 0, sizeof d);
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.type = type;
    d.size = size;
    return d;
}

inline void addFields(MDArray* arr)
{
    // A definition's place is its field number: ref_text is entry 6, which is REF_TEXT. The array
    // has COLS entries whatever is written here, so a forgotten definition would leave a zeroed
    // one at the end.
    const MDRFieldDef defs[COLS] = {
        def("KeyLink", MDR_TEXT, 32), def("name", MDR_TEXT, 64), def("count", MDR_INT32),
        def("price", MDR_DOUBLE),     def("active", MDR_BOOL),   def("ref", MDR_TEXT, 32),
        def("ref_text", MDR_TEXT),    def("kind", MDR_INT32),    def("kind_text", MDR_TEXT),
        def("note", MDR_MEMO),        def("note_text", MDR_TEXT)};
    // A failed check leaves only this helper; the caller carries on with the next step.
    QCOMPARE(MDAFldAdd(arr, COLS, defs), 0);
}

// A cell value for a record: null, a number or a text (Windows-1251).
struct Val {
    // Null is the default, so a fresh Val is an empty cell. Flags share i with whole numbers, as 1
    // or 0.
    enum Kind { Null, Int, Real, Bool, Text } kind = Null;
    int i = 0;
    double d = 0;
    QString s;
    static Val null() { return Val(); }
    static Val num(int v) { Val x; x.kind = Int; x.i = v; return x; }
    static Val real(double v) { Val x; x.kind = Real; x.d = v; return x; }
    static Val flag(bool v) { Val x; x.kind = Bool; x.i = v ? 1 : 0; return x; }
    static Val text(const QString& v) { Val x; x.kind = Text; x.s = v; return x; }
};

inline void setCell(MDArray* arr, MDRData* rec, int field, const Val& v)
{
    const MDRField* f = MDAFldByNum(arr, field);
    MDRVar var{};
    // The type comes from the field and not from the Val, so the kind passed must suit the field;
    // text() serves text and memo fields alike.
    var.type = MDRFldType(f);
    // Declared outside the switch because the value only points into these bytes, which must live
    // until MDRSetVal has run.
    QByteArray bytes;
    switch (v.kind) {
    case Val::Null:
        var.isNull = 1;
        break;
    case Val::Int:
    case Val::Bool:
        var.v.i = v.i;
        break;
    case Val::Real:
        var.v.d = v.d;
        break;
    case Val::Text:
        bytes = cp1251()->fromUnicode(v.s);
        var.v.t.len = bytes.size();
        var.v.t.ptr = bytes.constData();
        break;
    }
    QCOMPARE(MDRSetVal(f, rec, &var), 0);
}

inline MDRData* addRecord(MDArray* arr, const std::vector<Val>& cells)
{
    // Cells fill the fields from number 0 upwards and a shorter list leaves the rest unset: two
    // cells give just KeyLink and name. They are set before the post, so the record is posted with
    // its key.
    MDRData* rec = MDARecNew(arr);
    for (size_t i = 0; i < cells.size(); ++i)
        setCell(arr, rec, int(i), cells[i]);
    MDARecPost(rec, nullptr);
    return rec;
}

// For text and memo fields only, as it reads the text member whatever the type. Null gives a null
// string, an empty text an empty one.
inline QString textOf(MDArray* arr, const MDRData* rec, int field)
{
    MDRVar v{};
    MDRGetVal(MDAFldByNum(arr, field), rec, &v);
    if (v.isNull)
        return QString();
    return cp1251()->toUnicode(v.v.t.ptr, v.v.t.len);
}

// Three records; the list takes them in key order (K1, K2, K3).
inline void fillRecords(CMDArray& records)
{
    addFields(records.array);
    records.KeyLinkOnly();
    using V = Val;
    addRecord(records.array, {V::text("K2"), V::text("Задвижка"), V::null(), V::real(0.1), V::flag(false),
                              V::null(), V::null(), V::num(0), V::text("Первый"), V::null(), V::null()});
    addRecord(records.array, {V::text("K1"), V::text("Насос"), V::num(5), V::real(2.5), V::flag(true),
                              V::text("R1"), V::text("Склад"), V::num(1), V::text("Второй"),
                              V::text("Длинный текст"), V::text("Длинный текст")});
    addRecord(records.array, {V::text("K3"), V::null(), V::num(1234567), V::null(), V::null(), V::null(),
                              V::null(), V::null(), V::null(), V::null(), V::null()});
}

inline void listAll(CMDArray& records, MDList& list)
{
    // Sized first, then filled slot by slot in the order of key 0. The slots point at the array's
    // own records, so the array must outlive the list.
    MDLClear(&list);
    const int n = MDARecCount(records.array, 0);
    MDLCount(&list, n);
    for (int i = 0; i < n; ++i)
        list.recs[i] = MDARec(records.array, 0, i);
}

// What the table editor does after Initialization: captions, tables, the
// hidden raw columns and the display columns' names and kinds.
inline void mapColumns(ZunTabGroup_Lite& grid)
{
    struct Map {
        const char* caption;
        const char* table;
        const char* name; // null keeps the grid's
        bool visible;
        int kind; // 0 plain, 1 link, 2 enumeration, 3 memo
    };
    // One row per column, in enum order. An empty caption makes the header fall back to the name.
    // KIND keeps its field name "kind" and KIND_TEXT is given the same one, so two columns share
    // it on purpose.
    static const Map maps[COLS] = {
        {"Ключ", "Base", "KeyLink", true, 0},       {"Наименование", "Base", "name", true, 0},
        {"", "Base", "count", true, 0},              {"Цена", "Item", "price", true, 0},
        {"Активен", "Item", "active", true, 0},      {"", "Item", nullptr, false, 0},
        {"Ссылка", "Item", "_ref", true, 1},         {"", "Item", nullptr, false, 0},
        {"Вид", "Item", "kind", true, 2},            {"", "Item", nullptr, false, 0},
        {"Примечание", "Item", "_note", true, 3}};
    for (int i = 0; i < COLS; ++i) {
        ColumnParam* p = grid.GetColumnParam(i);
        QVERIFY(p);
        p->caption = QString::fromUtf8(maps[i].caption);
        p->tableName = QString::fromUtf8(maps[i].table);
        if (maps[i].name)
            p->name = QString::fromUtf8(maps[i].name);
        p->visible = maps[i].visible;
        p->isLink = maps[i].kind == 1;
        p->isEnum = maps[i].kind == 2;
        p->isMemo = maps[i].kind == 3;
    }
}

struct GridFixture {
    CMDArray records;
    MDList list;
    QWidget form;
    QVBoxLayout* layout = nullptr;
    QTreeView* tvTab = nullptr;
    std::unique_ptr<ZunTabGroup_Lite> grid;

    GridFixture()
    {
        MDLInit(&list);
        layout = new QVBoxLayout(&form);
        // The form owns the view and the layout, so neither is deleted by hand.
        tvTab = new QTreeView(&form);
        tvTab->setObjectName(QStringLiteral("tvTab"));
        layout->addWidget(tvTab);
        form.resize(1200, 400);
        fillRecords(records);
        listAll(records, list);
        grid = std::make_unique<ZunTabGroup_Lite>(nullptr, true);
        grid->BindVBoxlLayout(layout, QAbstractItemView::SelectRows);
        // Attached before the columns and rows arrive, so it checks the model through those
        // changes too and reports a breach as a test failure. The grid is its parent and deletes
        // it.
        new QAbstractItemModelTester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     grid.get());
        // The column records that mapColumns edits must exist by then, and its edits reach the
        // view only through AssignChangesColumnSet.
        grid->Initialization(&records);
        mapColumns(*grid);
        grid->AssignChangesColumnSet();
        grid->LoadData(&list, -1, nullptr, 0);
    }

    ~GridFixture()
    {
        // The grid goes first, while the list, the records and the view it works on still exist.
        grid.reset();
        MDLClear(&list);
    }

    QAbstractItemModel* model() const { return tvTab->model(); }
    QModelIndex cell(const QString& key, int column) const
    {
        // Only the row is taken from the look-up. An unknown key gives an invalid index, which
        // shown() turns into an empty string.
        const QModelIndex row = grid->GetModelIndexByKeyLink(key);
        return row.isValid() ? model()->index(row.row(), column) : QModelIndex();
    }
    QString shown(const QString& key, int column) const { return cell(key, column).data().toString(); }
    MDRData* record(const QString& key) const
    {
        // Keys are stored in Windows-1251, so the sought text is encoded the same way; the bytes
        // must live through the seek.
        const QByteArray bytes = cp1251()->fromUnicode(key);
        MDRVar v{};
        v.type = MDR_TEXT;
        v.v.t.len = bytes.size();
        v.v.t.ptr = bytes.constData();
        return MDARecSeekV(records.array, 0, &v, nullptr);
    }
    QStringList keysInRowOrder() const
    {
        // Reads the rows from top to bottom, so the result shows the current sort and not the
        // order of the list.
        QStringList keys;
        for (int r = 0; r < model()->rowCount(); ++r)
            keys << grid->GetKeyLinkByModelIndex(model()->index(r, 0));
        return keys;
    }
};

} // namespace gridtest
