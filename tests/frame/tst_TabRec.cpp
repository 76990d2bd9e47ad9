/*
 * Checks TabRec, a tree item that holds a row of values and a list of children, through its
 * bounds, its child and column edits and its position in the parent. The edit tests start from a
 * fresh Tree, whose uneven rows show how a column change travels down and where an item refuses
 * it. Edits are checked by their return value and by the counts left behind, since a refused edit
 * must change nothing.
 */
#include <QtTest>

#include "TabRec.h"

namespace {

// A root with three children of two columns; the middle child has two
// children of its own, the second of which has only one column.
struct Tree {
    // Held by value, and the children point back to its address, so a Tree has to stay where it
    // was built.
    TabRec root{QVector<QVariant>{"h0", "h1"}, nullptr};
    Tree()
    {
        root.insertChildren(0, 3, 2);
        TabRec* mid = root.child(1);
        // Appended by hand because insertChildren() makes rows of empty values and one width. The
        // constructor does not enter an item in its parent's list, so both the append and the
        // parent argument are needed; the tree then owns the item.
        mid->childItems.append(new TabRec({"a", "b"}, mid));
        mid->childItems.append(new TabRec({"c"}, mid));
    }
};

} // namespace

class TestTabRec : public QObject {
    Q_OBJECT
private slots:
    void newItem();
    void bounds_data();
    void bounds();
    void insertChildren_data();
    void insertChildren();
    void removeChildren_data();
    void removeChildren();
    void insertColumnsRecurses();
    void removeColumnsRecursesWhereAllowed();
    void childNumber();
};

void TestTabRec::newItem()
{
    TabRec root({"x"}, nullptr);
    QCOMPARE(root.checkState, Qt::Unchecked);
    // An item without a parent answers 0, unlike the -1 of an item its parent does not list.
    QCOMPARE(root.childNumber(), 0);
    QVERIFY(!root.parent());
    QCOMPARE(root.childCount(), 0);
    QCOMPARE(root.columnCount(), 1);
}

void TestTabRec::bounds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("valid");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("last") << 1 << true;
    QTest::newRow("count") << 2 << false;
    QTest::newRow("count+1") << 3 << false;
    QTest::newRow("huge") << std::numeric_limits<int>::max() << false;
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << false;
}

// child(), data() and setData() share the same bounds: two children, two columns.
void TestTabRec::bounds()
{
    QFETCH(int, index);
    QFETCH(bool, valid);
    TabRec root({"h0", "h1"}, nullptr);
    // Two children match the root's two columns, so one index tests both limits. The children's
    // own width of 1 plays no part.
    root.insertChildren(0, 2, 1);
    QCOMPARE(root.child(index) != nullptr, valid);
    QCOMPARE(root.data(index).isValid(), valid);
    QCOMPARE(root.setData(index, "v"), valid);
    if (valid)
        QCOMPARE(root.data(index).toString(), QStringLiteral("v"));
    // A refused setData() must not widen the row to make room for the index.
    QCOMPARE(root.columnCount(), 2);
}

void TestTabRec::insertChildren_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("children");
    // -1 means that no items are created, and the test then stops after the child count.
    QTest::addColumn<int>("newColumns");
    // A position equal to the child count is allowed and appends: 3 children plus 2 give 5, the
    // new ones at rows 3 and 4.
    QTest::newRow("append two of three") << 3 << 2 << 3 << true << 5 << 3;
    QTest::newRow("at front") << 0 << 1 << 2 << true << 4 << 2;
    QTest::newRow("past the end") << 4 << 1 << 3 << false << 3 << -1;
    QTest::newRow("negative position") << -1 << 1 << 3 << false << 3 << -1;
    QTest::newRow("zero count") << 1 << 0 << 3 << true << 3 << -1;
    // A count of zero or less succeeds and does nothing, as long as the position is valid.
    QTest::newRow("negative count") << 1 << -2 << 3 << true << 3 << -1;
    // A negative width is taken as 0, so the items are still created, without columns.
    QTest::newRow("negative columns") << 3 << 2 << -4 << true << 5 << 0;
}

void TestTabRec::insertChildren()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(bool, result);
    QFETCH(int, children);
    QFETCH(int, newColumns);
    Tree t;
    TabRec* const before = t.root.child(0);
    QCOMPARE(t.root.insertChildren(position, count, columns), result);
    QCOMPARE(t.root.childCount(), children);
    if (newColumns < 0)
        return;
    for (int row = position; row < position + count; ++row) {
        TabRec* item = t.root.child(row);
        QCOMPARE(item->parent(), &t.root);
        QCOMPARE(item->childNumber(), row);
        QCOMPARE(item->columnCount(), newColumns);
        for (int c = 0; c < newColumns; ++c)
            QVERIFY(!item->data(c).isValid());
    }
    // After an insert at the front the old first child must have moved up by count, still the same
    // object.
    if (position == 0)
        QCOMPARE(t.root.child(count), before);
}

void TestTabRec::removeChildren_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("children");
    QTest::newRow("all") << 0 << 3 << true << 0;
    QTest::newRow("middle subtree") << 1 << 1 << true << 2;
    // Rows 1 to 3 are asked for but the last row is 2. The whole request is refused, not cut down
    // to the two rows that exist.
    QTest::newRow("one past the end") << 1 << 3 << false << 3;
    QTest::newRow("negative position") << -1 << 1 << false << 3;
    QTest::newRow("zero count") << 2 << 0 << true << 3;
    // 1 plus the largest int does not fit in an int, so the range check must hold without relying
    // on that sum.
    QTest::newRow("huge count") << 1 << std::numeric_limits<int>::max() << false << 3;
}

// Deleting subtrees is checked by the sanitizer build (no leak, no double free).
void TestTabRec::removeChildren()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, result);
    QFETCH(int, children);
    Tree t;
    // Compared by address, and only in the row that removes the middle child; where all children
    // go, this pointer is dangling and is not used.
    TabRec* const last = t.root.child(2);
    QCOMPARE(t.root.removeChildren(position, count), result);
    QCOMPARE(t.root.childCount(), children);
    if (position == 1 && count == 1)
        QCOMPARE(t.root.child(1), last);
}

void TestTabRec::insertColumnsRecurses()
{
    Tree t;
    // A position equal to the column count appends. The result is true even though one grandchild
    // refuses, so it speaks for the root's own row and not for the whole subtree.
    QVERIFY(t.root.insertColumns(t.root.columnCount(), 1));
    QCOMPARE(t.root.columnCount(), 3);
    QCOMPARE(t.root.data(0).toString(), QStringLiteral("h0"));
    QVERIFY(!t.root.data(2).isValid());
    TabRec* mid = t.root.child(1);
    QCOMPARE(mid->columnCount(), 3);
    QCOMPARE(mid->child(0)->columnCount(), 3);
    // The one-column grandchild refuses position 2 and keeps its value.
    QCOMPARE(mid->child(1)->columnCount(), 1);
    QCOMPARE(mid->child(1)->data(0).toString(), QStringLiteral("c"));

    QVERIFY(!t.root.insertColumns(-1, 1));
    // The root now has 3 columns, so 3 would still append and 4 is the first position refused.
    QVERIFY(!t.root.insertColumns(4, 1));
    QVERIFY(t.root.insertColumns(0, -3));
    QCOMPARE(t.root.columnCount(), 3);
}

void TestTabRec::removeColumnsRecursesWhereAllowed()
{
    Tree t;
    // Removes "h1" at the root and "b" in the first grandchild. As with inserting, a refusal
    // further down does not turn the result false.
    QVERIFY(t.root.removeColumns(1, 1));
    QCOMPARE(t.root.columnCount(), 1);
    TabRec* mid = t.root.child(1);
    QCOMPARE(mid->child(0)->columnCount(), 1);
    QCOMPARE(mid->child(0)->data(0).toString(), QStringLiteral("a"));
    QCOMPARE(mid->child(1)->columnCount(), 1); // refused: it has no column 1

    // The same call fails the second time, since column 0 is the only one left.
    QVERIFY(!t.root.removeColumns(1, 1));
    QVERIFY(!t.root.removeColumns(-1, 1));
    QVERIFY(!t.root.removeColumns(0, std::numeric_limits<int>::max()));
    QVERIFY(t.root.removeColumns(0, 0));
    QCOMPARE(t.root.columnCount(), 1);
}

void TestTabRec::childNumber()
{
    Tree t;
    TabRec* mid = t.root.child(1);
    QCOMPARE(mid->childNumber(), 1);
    // Counted within its own parent: the second child of mid is 1, whatever its place in the whole
    // tree.
    QCOMPARE(mid->child(1)->childNumber(), 1);
    // An item that names a parent whose list does not hold it.
    TabRec stray({}, &t.root);
    // The parent is known but the search through its list finds nothing. As the list does not hold
    // this stack object, the tree will not delete it either.
    QCOMPARE(stray.childNumber(), -1);
    stray.setCheckState(Qt::Checked);
    QCOMPARE(stray.checkState, Qt::Checked);
}

// Runs without an application object, as nothing here needs an event loop. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTabRec)
#include "tst_TabRec.moc"
