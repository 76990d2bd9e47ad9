// The picker's tree model: rows are QObjects, values their properties.
#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "TransModel.h"

namespace {

// The values are dynamic properties, and names are case-sensitive, so "ObjectName" is not
// QObject's own objectName. Without a key the KeyLink property is not created at all, which is how
// the folders are made; an empty but non-null key would still be stored.
QObject* makeRow(const QString& name, const QString& key = QString())
{
    auto* row = new QObject;
    row->setProperty("ObjectName", name);
    if (!key.isNull())
        row->setProperty("KeyLink", key);
    return row;
}

// QIcon has no comparison operator, so icons are compared by the pixels they give at 16 x 16.
QImage iconImage(const QVariant& v) { return qvariant_cast<QIcon>(v).pixmap(16, 16).toImage(); }

} // namespace

// Every test gets a new model from init(), so tests may rename, remove or delete rows freely
// without affecting one another.
class TestTransModel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void indexBounds_data();
    void indexBounds();
    void emptyColumnsGiveNoIndex();
    void parentOfRows();
    void dataRoles();
    void keysAndLevels();
    void setDataRoles_data();
    void setDataRoles();
    void removeRowsWorksOnTopLevel();
    void removeRowsRefusesBadRanges_data();
    void removeRowsRefusesBadRanges();
    void headers_data();
    void headers();
    void flagsAndOwnership();

private:
    // Folders "A" (tables a1, a2), "B" (empty), "C" (table c1).
    TransModel* model = nullptr;
    // Watches the model for the whole test and reports a broken structure after any change as a
    // failure.
    QAbstractItemModelTester* tester = nullptr;
    // The index is built anew on each call, so after a removal it names whichever folder is now at
    // that row.
    QModelIndex folder(int row) const { return model->index(row, 0); }
};

void TestTransModel::init()
{
    model = new TransModel(nullptr);
    // The column list holds property names: a cell shows the row object's property named by its
    // column. Without columns there are no indexes, so folder(0) below could not serve as a
    // parent.
    model->SetColumns({QStringLiteral("ObjectName")});
    // Attached while the model is still empty, so that each addItem() below is checked as well.
    tester = new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->addItem(makeRow(QStringLiteral("A")));
    model->addItem(makeRow(QStringLiteral("B")));
    model->addItem(makeRow(QStringLiteral("C")));
    // Tables are added after the folders because their parent index must already exist. The row
    // objects have no QObject parent here; the model takes charge of deleting them.
    model->addItem(makeRow(QStringLiteral("a1, first"), QStringLiteral("K_A1")), folder(0));
    model->addItem(makeRow(QStringLiteral("a2, second"), QStringLiteral("K_A2")), folder(0));
    model->addItem(makeRow(QStringLiteral("c1, third"), QStringLiteral("K_C1")), folder(2));
}

void TestTransModel::cleanup()
{
    // The tester goes before the model it watches. Both pointers may already be null after
    // flagsAndOwnership(), and deleting a null pointer does nothing.
    delete tester;
    delete model;
    tester = nullptr;
    model = nullptr;
}

// The limits follow from init(): three folders, one column, two tables under folder 0 and none
// under folder 1. So row 1 under folder 0 is its last child, and row 2 is refused.
void TestTransModel::indexBounds_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("parentRow"); // -1: top level
    QTest::addColumn<bool>("valid");
    QTest::newRow("top first") << 0 << 0 << -1 << true;
    QTest::newRow("top last") << 2 << 0 << -1 << true;
    QTest::newRow("top past end") << 3 << 0 << -1 << false;
    QTest::newRow("negative row") << -1 << 0 << -1 << false;
    QTest::newRow("column past columns") << 0 << 1 << -1 << false;
    QTest::newRow("negative column") << 0 << -1 << -1 << false;
    QTest::newRow("child last") << 1 << 0 << 0 << true;
    QTest::newRow("child past end") << 2 << 0 << 0 << false;
    QTest::newRow("child of empty folder") << 0 << 0 << 1 << false;
}

void TestTransModel::indexBounds()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, parentRow);
    QFETCH(bool, valid);
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : folder(parentRow);
    QCOMPARE(model->index(row, column, parent).isValid(), valid);
}

void TestTransModel::emptyColumnsGiveNoIndex()
{
    TransModel bare(nullptr);
    QAbstractItemModelTester bareTester(&bare, QAbstractItemModelTester::FailureReportingMode::QtTest);
    bare.addItem(makeRow(QStringLiteral("A")));
    // The row is stored and counted even though no cell can address it, because rowCount() does
    // not depend on the columns.
    QCOMPARE(bare.rowCount(), 1);
    QCOMPARE(bare.columnCount(), 0);
    QVERIFY(!bare.index(0, 0).isValid());
}

void TestTransModel::parentOfRows()
{
    QVERIFY(!model->parent(folder(2)).isValid());
    QVERIFY(!model->parent(QModelIndex()).isValid());
    const QModelIndex c1 = model->index(0, 0, folder(2));
    QCOMPARE(model->parent(c1), folder(2));

    // With two columns the parent is still the folder's column 0.
    model->SetColumns({QStringLiteral("ObjectName"), QStringLiteral("KeyLink")});
    // Row 1 in column 1 is the key cell of a2. Its parent must be in column 0, since that is the
    // index under which views look for children.
    const QModelIndex a2key = model->index(1, 1, folder(0));
    QVERIFY(a2key.isValid());
    QCOMPARE(model->parent(a2key), model->index(0, 0));
    // The second column shows KeyLink simply because that name was passed to SetColumns(); the row
    // objects themselves were not changed.
    QCOMPARE(model->data(a2key).toString(), QStringLiteral("K_A2"));
}

void TestTransModel::dataRoles()
{
    const QModelIndex a1 = model->index(0, 0, folder(0));
    QCOMPARE(model->data(a1).toString(), QStringLiteral("a1, first"));
    QCOMPARE(model->data(folder(1)).toString(), QStringLiteral("B"));
    // An editor opened on a cell starts empty.
    QVERIFY(!model->data(a1, Qt::EditRole).isValid());
    QVERIFY(!model->data(a1, Qt::ToolTipRole).isValid());
    QVERIFY(!model->data(QModelIndex()).isValid());

    // The decoration differs by kind of row: a folder gets the closed folder picture and a table
    // inside it the table picture.
    const QVariant folderIcon = model->data(folder(0), Qt::DecorationRole);
    const QVariant tableIcon = model->data(a1, Qt::DecorationRole);
    QCOMPARE(folderIcon.userType(), qMetaTypeId<QIcon>());
    QCOMPARE(tableIcon.userType(), qMetaTypeId<QIcon>());
    QCOMPARE(iconImage(folderIcon), QIcon(QStringLiteral(":/buttons/closedfolder.png")).pixmap(16, 16).toImage());
    QCOMPARE(iconImage(tableIcon), QIcon(QStringLiteral(":/buttons/table-item-edit.png")).pixmap(16, 16).toImage());
}

void TestTransModel::keysAndLevels()
{
    // Callers can tell three cases apart: a table returns its key, a folder an empty string, and
    // an invalid index a null string.
    const QModelIndex a1 = model->index(0, 0, folder(0));
    QCOMPARE(model->getItemKeyLink(a1), QStringLiteral("K_A1"));
    // A folder has no key: empty, but not null like an invalid index.
    QVERIFY(model->getItemKeyLink(folder(0)).isEmpty());
    QVERIFY(!model->getItemKeyLink(folder(0)).isNull());
    QVERIFY(model->getItemKeyLink(QModelIndex()).isNull());

    QVERIFY(model->nodeIsUpperLevel(QModelIndex()));
    // Folder B has no children and still counts as upper level, so the answer depends on where the
    // row stands and not on what it contains. The invalid index counts as upper level too.
    QVERIFY(model->nodeIsUpperLevel(folder(1)));
    QVERIFY(!model->nodeIsUpperLevel(a1));

    QVERIFY(model->hasChildren(QModelIndex()));
    QVERIFY(model->hasChildren(folder(0)));
    // An empty folder reports no children, so a view has no reason to draw an expander for it.
    QVERIFY(!model->hasChildren(folder(1)));
    QVERIFY(!model->hasChildren(a1));
    QCOMPARE(model->itemFromIndex(a1)->property("KeyLink").toString(), QStringLiteral("K_A1"));
}

void TestTransModel::setDataRoles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("display") << int(Qt::DisplayRole) << true;
    QTest::newRow("edit") << int(Qt::EditRole) << true;
    QTest::newRow("decoration") << int(Qt::DecorationRole) << false;
    QTest::newRow("tool tip") << int(Qt::ToolTipRole) << false;
}

// An accepted write sends one dataChanged for exactly the edited cell. A refused one sends nothing
// and leaves the old text.
void TestTransModel::setDataRoles()
{
    QFETCH(int, role);
    QFETCH(bool, accepted);
    const QModelIndex c1 = model->index(0, 0, folder(2));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model->setData(c1, QStringLiteral("renamed"), role), accepted);
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE(model->data(c1).toString(), accepted ? QStringLiteral("renamed") : QStringLiteral("c1, third"));
    if (accepted) {
        QCOMPARE(changed.first().at(0).toModelIndex(), c1);
        QCOMPARE(changed.first().at(1).toModelIndex(), c1);
        // An empty list of roles means that any role may have changed, so views refresh the whole
        // cell.
        QVERIFY(changed.first().at(2).value<QVector<int>>().isEmpty());
    }
    // The invalid index is refused for every role in the table, even those accepted on a real row.
    QVERIFY(!model->setData(QModelIndex(), QStringLiteral("x"), role));
}

void TestTransModel::removeRowsWorksOnTopLevel()
{
    // The objects are remembered before the removal, because the indexes that lead to them are no
    // longer valid afterwards.
    QPointer<QObject> folderA = model->itemFromIndex(folder(0));
    QPointer<QObject> a1 = model->itemFromIndex(model->index(0, 0, folder(0)));
    QSignalSpy aboutToRemove(model, &QAbstractItemModel::rowsAboutToBeRemoved);

    // Asked under folder C, it removes the first top-level row and says so.
    QVERIFY(model->removeRows(0, 1, folder(2)));
    QCOMPARE(aboutToRemove.count(), 1);
    // The signal must name the parent that really loses rows. That is the top level, not the
    // folder C passed to the call; otherwise views would drop the wrong rows.
    QVERIFY(!aboutToRemove.first().at(0).toModelIndex().isValid());
    QCOMPARE(aboutToRemove.first().at(1).toInt(), 0);
    QCOMPARE(aboutToRemove.first().at(2).toInt(), 0);
    // Deleting folder A deletes its tables with it, so a1 is gone although only one row was asked
    // for.
    QVERIFY(folderA.isNull());
    QVERIFY(a1.isNull());
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(folder(0)).toString(), QStringLiteral("B"));
    // B and C have moved up to rows 0 and 1. C still has its table, which shows that the folder
    // passed as parent was not touched.
    QCOMPARE(model->rowCount(folder(1)), 1);

    QVERIFY(model->removeRows(0, 2));
    QCOMPARE(model->rowCount(), 0);
}

// With three top rows the last valid start is 2, and a range from 2 of length 2 would end at 4. A
// count of zero is refused here, whereas the settings models accept it.
void TestTransModel::removeRowsRefusesBadRanges_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::newRow("nothing") << 0 << 0;
    QTest::newRow("negative count") << 1 << -1;
    QTest::newRow("negative row") << -1 << 1;
    QTest::newRow("row past end") << 3 << 1;
    QTest::newRow("range past end") << 2 << 2;
}

void TestTransModel::removeRowsRefusesBadRanges()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QSignalSpy aboutToRemove(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QVERIFY(!model->removeRows(row, count, QModelIndex()));
    // The check has to come before the removal is announced: after rowsAboutToBeRemoved a view
    // expects rows to disappear.
    QCOMPARE(aboutToRemove.count(), 0);
    QCOMPARE(model->rowCount(), 3);
}

// The captions are fixed by section number and do not follow SetColumns(): sections 0 to 4 answer
// although the model under test has one column. Only section 0 has a tool tip, and vertical
// headers are empty.
void TestTransModel::headers_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    const int h = Qt::Horizontal;
    const int v = Qt::Vertical;
    const int display = Qt::DisplayRole;
    const int tip = Qt::ToolTipRole;
    QTest::newRow("0") << 0 << h << display << QVariant(QStringLiteral("Список таблиц"));
    QTest::newRow("1") << 1 << h << display << QVariant(QStringLiteral("Name"));
    QTest::newRow("2") << 2 << h << display << QVariant(QStringLiteral("Description"));
    QTest::newRow("3") << 3 << h << display << QVariant(QStringLiteral("Size"));
    QTest::newRow("4") << 4 << h << display << QVariant(QStringLiteral("Type"));
    QTest::newRow("5") << 5 << h << display << QVariant();
    QTest::newRow("tip 0") << 0 << h << tip << QVariant(QStringLiteral("Список таблиц"));
    QTest::newRow("tip 1") << 1 << h << tip << QVariant();
    QTest::newRow("edit 0") << 0 << h << int(Qt::EditRole) << QVariant();
    QTest::newRow("vertical 0") << 0 << v << display << QVariant();
    QTest::newRow("vertical tip") << 0 << v << tip << QVariant();
}

void TestTransModel::headers()
{
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    // The orientation travels through the table as a plain int and becomes the Qt enum again here.
    QCOMPARE(model->headerData(section, Qt::Orientation(orientation), role), expected);
}

void TestTransModel::flagsAndOwnership()
{
    const QModelIndex a1 = model->index(0, 0, folder(0));
    // Rows are editable and selectable, while the invalid index, which stands for the space
    // outside any row, must not be editable.
    QVERIFY(model->flags(a1) & Qt::ItemIsEditable);
    QVERIFY(model->flags(a1) & Qt::ItemIsSelectable);
    QVERIFY(!(model->flags(QModelIndex()) & Qt::ItemIsEditable));

    // Deleting the model deletes every row object.
    QPointer<QObject> row = model->itemFromIndex(a1);
    // One table and one folder are watched, so the deletion is proved on both levels of the tree.
    QPointer<QObject> top = model->itemFromIndex(folder(1));
    delete tester;
    // The pointers are cleared because cleanup() still runs after this test and would otherwise
    // delete both objects a second time.
    tester = nullptr;
    delete model;
    model = nullptr;
    QVERIFY(row.isNull());
    QVERIFY(top.isNull());
}

// The icons are turned into pixmaps, which need a running GUI application; this macro creates the
// application object before the tests start.
QTEST_MAIN(TestTransModel)
#include "tst_TransModel.moc"
