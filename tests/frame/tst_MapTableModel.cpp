/*
 * Checks a table model whose rows are string-to-value maps and whose columns are objects
 * registered with it. Rows are stored under the text of their keyLink entry, so rows with the same
 * id show one shared map. The fixture wires four columns into a fresh model for each test, with
 * Qt's model tester listening throughout. Tests add rows, then read cells, flags and headers
 * through the usual model interface, and write through setData.
 */
#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

#include "MapTableModel.h"

namespace {

using Row = QMap<QString, QVariant>;

// An invalid key leaves the keyLink entry out altogether, which gives a row without an id.
Row row(const QVariant& key, const QString& type, int voltage)
{
    Row r{{"type", type}, {"voltage", voltage}};
    if (key.isValid())
        r.insert("keyLink", key);
    return r;
}

// A computed column: passes the role on, so the model's role handling shows.
class RoleColumn final : public AbstractColumn {
public:
    RoleColumn() : AbstractColumn("role") {}
    QVariant colData(const Row& r, int role) const override
    {
        // For a row of type "ТТ" and the tooltip role, which is 3, the result is "ТТ:3".
        return QStringLiteral("%1:%2").arg(r.value("type").toString()).arg(role);
    }
};

// The model is given pointers to the columns, so they are declared before it and outlive it. The
// tester comes last and is destroyed first, while its model still exists.
struct Fixture {
    SimpleColumn key{"keyLink"};
    SimpleColumn type{"type"};
    SimpleColumn voltage{"voltage"};
    RoleColumn computed;
    MapTableModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    Fixture()
    {
        // The order of registration sets the column numbers: keyLink 0, type 1, voltage 2 and the
        // computed one 3.
        for (AbstractColumn* c : std::initializer_list<AbstractColumn*>{&key, &type, &voltage, &computed})
            model.registerColumn(c);
    }
    QVariant cell(int r, int c, int role = Qt::DisplayRole) const { return model.data(model.index(r, c), role); }
};

} // namespace

class TestMapTableModel : public QObject {
    Q_OBJECT
private slots:
    void rowsAndCells();
    void sharedIds_data();
    void sharedIds();
    void setData();
    void headers();
    void colByName();
    void foreignIndex();
};

void TestMapTableModel::rowsAndCells()
{
    Fixture f;
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    f.model.addRow(row("k1", "ТТ", 110));
    f.model.addRow(row("k2", "ТН", 35));
    QCOMPARE(inserted.count(), 2);
    // Argument 1 of rowsInserted is the first new row, so the second row was announced at position
    // 1.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.columnCount(), 4);
    // The table is flat: a valid cell as parent has neither rows nor columns beneath it.
    QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 0);
    QCOMPARE(f.model.columnCount(f.model.index(0, 0)), 0);
    QCOMPARE(f.model.idByRow(1), QStringLiteral("k2"));
    QCOMPARE(f.model.nameByCol(2), QStringLiteral("voltage"));
    QCOMPARE(f.cell(0, 0).toString(), QStringLiteral("k1"));
    QCOMPARE(f.cell(1, 1).toString(), QStringLiteral("ТН"));
    QCOMPARE(f.cell(1, 2).toInt(), 35);
    // A simple column answers the display role but gives nothing for the edit role, while the
    // computed column below receives the role unchanged.
    QVERIFY(!f.cell(0, 1, Qt::EditRole).isValid());
    QCOMPARE(f.cell(0, 3, Qt::ToolTipRole).toString(), QStringLiteral("ТТ:%1").arg(int(Qt::ToolTipRole)));
    QCOMPARE(f.model.flags(f.model.index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(f.model.flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(!f.model.data(QModelIndex()).isValid());
    // A map without the column's entry gives an invalid value.
    f.model.addRow(Row{{"keyLink", "k3"}});
    QVERIFY(!f.cell(2, 1).isValid());
}

void TestMapTableModel::sharedIds_data()
{
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QString>("id");
    // Without a keyLink both rows get the empty id, so they share a map just as rows with equal
    // keys do.
    QTest::newRow("no keyLink") << QVariant() << QString();
    QTest::newRow("same keyLink") << QVariant("k1") << QStringLiteral("k1");
    // The number 7 becomes the id "7".
    QTest::newRow("numeric keyLink") << QVariant(7) << QStringLiteral("7");
}

// Rows with one id share the map stored last under it.
void TestMapTableModel::sharedIds()
{
    QFETCH(QVariant, key);
    QFETCH(QString, id);
    Fixture f;
    f.model.addRow(row(key, "old", 10));
    f.model.addRow(row(key, "new", 20));
    QCOMPARE(f.model.rowCount(), 2);
    QCOMPARE(f.model.idByRow(0), id);
    QCOMPARE(f.model.idByRow(1), id);
    // Row 0 was added with "old" and 10, but the second map replaced the first under their common
    // id, so it now shows "new".
    QCOMPARE(f.cell(0, 1).toString(), QStringLiteral("new"));
    QCOMPARE(f.cell(1, 2).toInt(), 20);
}

void TestMapTableModel::setData()
{
    Fixture f;
    // Both rows have one id and no type entry, so the cell starts out invalid.
    f.model.addRow(Row{{"keyLink", "k1"}});
    f.model.addRow(Row{{"keyLink", "k1"}});
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    const QModelIndex cell = f.model.index(0, 1);
    // Only the edit role writes; a refused write leaves the map alone and sends no signal.
    QVERIFY(!f.model.setData(cell, "ТТ", Qt::DisplayRole));
    QVERIFY(!f.cell(0, 1).isValid());
    QCOMPARE(changed.count(), 0);
    QVERIFY(f.model.setData(cell, "ТТ", Qt::EditRole));
    QCOMPARE(changed.count(), 1);
    // Argument 0 of dataChanged is the top left cell of the changed range.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), cell);
    QCOMPARE(f.cell(0, 1).toString(), QStringLiteral("ТТ"));
    QCOMPARE(f.cell(1, 1).toString(), QStringLiteral("ТТ")); // the same map
    QVERIFY(!f.model.setData(QModelIndex(), "x", Qt::EditRole));
}

void TestMapTableModel::headers()
{
    Fixture f;
    // The last title belongs to the computed column, which the fixture registers as "role".
    const QStringList expected{"KeyLink", "Тип", "Напряжение", "Кол-во обмоток"};
    for (int s = 0; s < expected.size(); ++s)
        QCOMPARE(f.model.headerData(s, Qt::Horizontal).toString(), expected.at(s));
    // Sections 4 and -1 lie just outside the four columns and give an invalid value.
    QVERIFY(!f.model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!f.model.headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!f.model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!f.model.headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
}

void TestMapTableModel::colByName()
{
    Fixture f;
    QCOMPARE(f.model.colByName("voltage"), 2);
    // The search is case-sensitive and returns -1 when no column has the name.
    QCOMPARE(f.model.colByName("Voltage"), -1);
    QCOMPARE(f.model.colByName("keylink"), -1);
    QCOMPARE(f.model.colByName(QString()), -1);
}

// An index of another model, or one left over from before, reads nothing.
void TestMapTableModel::foreignIndex()
{
    Fixture f;
    f.model.addRow(row("k1", "ТТ", 110));
    QStandardItemModel other(5, 5);
    // Row 0 and column 1 also exist in the tested model, so only the check of the index's own
    // model can turn it away.
    const QModelIndex foreign = other.index(0, 1);
    QVERIFY(!f.model.data(foreign).isValid());
    QCOMPARE(f.model.flags(foreign), Qt::NoItemFlags);
    QVERIFY(!f.model.setData(foreign, "x", Qt::EditRole));
}

QTEST_GUILESS_MAIN(TestMapTableModel)
#include "tst_MapTableModel.moc"
