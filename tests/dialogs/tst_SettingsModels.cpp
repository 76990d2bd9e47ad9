// The settings dialog's column-list and property models: their tree over
// TabRec items, the roles and flags each serves, and requests the items
// refuse, which must never reach a view as a change.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "SettingsModel.h"
#include "SettingsProp1Model.h"
#include "TabRec.h"

namespace {

// Both models are handed out as TabRecModel, so one test body can run on either. Any kind other
// than "list" gives the property model. With a null parent the returned pointer is the only owner.
std::unique_ptr<TabRecModel> makeModel(const QString& kind, QObject* parent)
{
    if (kind == "list")
        return std::make_unique<SettingsModel>(QStringList{"caption", "number"}, parent);
    return std::make_unique<SettingsProp1Model>(QStringList{"caption", "name"}, parent);
}

// Two top rows; the second has two children, as "Шрифт" has.
void fill(TabRecModel& m)
{
    // Rows have to exist before setData() can fill them, since each value is stored in the item of
    // its row.
    QVERIFY(m.insertRows(0, 2));
    m.setData(m.index(0, 0), "Видимость");
    m.setData(m.index(0, 1), true);
    m.setData(m.index(1, 0), "Шрифт");
    // Inserting children under this row does not move the row itself, so the index stays usable
    // for all the calls below.
    const QModelIndex font = m.index(1, 0);
    QVERIFY(m.insertRows(0, 2, font));
    m.setData(m.index(0, 0, font), "Наименование");
    m.setData(m.index(0, 1, font), "Calibri");
    m.setData(m.index(1, 0, font), "Размер");
    m.setData(m.index(1, 1, font), 11);
}

} // namespace

// Most tests take the kind of model as data and run the same checks on both. The check mark is
// tested in detail on SettingsModel, and the removal of all columns on SettingsProp1Model.
class TestSettingsModels : public QObject {
    Q_OBJECT

private slots:
    void treeUnderTester_data();
    void treeUnderTester();
    void rolesAndFlags_data();
    void rolesAndFlags();
    void checkMarkBelongsToTheRow();
    void refusedRequestsAnnounceNothing_data();
    void refusedRequestsAnnounceNothing();
    void removingEveryColumnRemovesTheRows();
    void ownedByTheParent();
};

void TestSettingsModels::treeUnderTester_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("column list") << "list";
    QTest::newRow("property tree") << "prop";
}

void TestSettingsModels::treeUnderTester()
{
    QFETCH(QString, kind);
    auto m = makeModel(kind, nullptr);
    // The tester rechecks the model's structure whenever it signals a change and reports a
    // violation as a test failure. It is attached before fill() so that the insertions are checked
    // too, and it is destroyed before the model because it is declared later.
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(*m);
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->columnCount(), 2);
    const QModelIndex font = m->index(1, 0);
    QCOMPARE(m->rowCount(font), 2);
    // Children hang under column 0 only.
    QCOMPARE(m->rowCount(m->index(1, 1)), 0);
    QVERIFY(!m->index(0, 0, m->index(1, 1)).isValid());
    // The parent of a child in column 1 is still the column 0 index of its row, which is where the
    // children hang.
    QCOMPARE(m->parent(m->index(1, 1, font)), font);
    QVERIFY(!m->parent(font).isValid());
    QCOMPARE(m->getItem(m->index(1, 1)), m->getItem(font)); // one item per row
    // An invalid index stands for the root item, whose two values are the two header captions.
    QCOMPARE(m->getItem(QModelIndex())->columnCount(), 2);  // the root
    // A column beyond the values still names the row; it holds no value.
    const QModelIndex beyond = m->index(0, 5);
    // index() checks the row but lets the column run past the end: row 0, column 5 is valid, while
    // row 7 is not. Such an index must therefore be handled by data() and setData().
    QVERIFY(beyond.isValid());
    QVERIFY(!m->data(beyond, Qt::DisplayRole).isValid());
    QVERIFY(!m->data(beyond, Qt::EditRole).isValid());
    QVERIFY(!m->index(7, 0).isValid());
    // Headers.
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("caption"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), kind == "list" ? QStringLiteral("number") : QStringLiteral("name"));
    QVERIFY(!m->headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!m->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!m->headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
    // Display and Edit read and write one value.
    QVERIFY(m->setData(m->index(0, 1, font), "Arial", Qt::DisplayRole));
    // The text was written with DisplayRole and is read with EditRole, which proves there is no
    // separate copy for each role.
    QCOMPARE(m->data(m->index(0, 1, font), Qt::EditRole).toString(), QStringLiteral("Arial"));
    // Rows do not move.
    QVERIFY(!m->moveRows(QModelIndex(), 0, 1, QModelIndex(), 2));
    QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Видимость"));
    // A new row holds no values and no check mark.
    QVERIFY(m->insertRows(2, 1));
    QVERIFY(!m->data(m->index(2, 0)).isValid());
    // The mark is a field of the item itself, so it can be read for both kinds, although only the
    // column list serves it through data().
    QCOMPARE(m->getItem(m->index(2, 0))->checkState, Qt::Unchecked);
    // The range covers rows 0 to 2. Row 1 goes together with its two children, and the tester
    // checks the tree after the removal.
    QVERIFY(m->removeRows(0, 3));
    QCOMPARE(m->rowCount(), 0);
}

void TestSettingsModels::rolesAndFlags_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("answer");
    const QVariant none;
    // The combined flags are turned into an int so that the variant holds a plain number to
    // compare with the model's answer.
    const QVariant aligned = int(Qt::AlignLeft | Qt::AlignVCenter);
    // Two kinds, two columns and six roles give 24 rows, named like "list column 0 display".
    for (const char* kind : {"list", "prop"}) {
        const bool list = QByteArray(kind) == "list";
        for (int column : {0, 1}) {
            const QByteArray at = QByteArray(kind) + " column " + QByteArray::number(column);
            // These are the values fill() writes into row 0: a text in column 0 and a boolean in
            // column 1.
            const QVariant shown = column == 0 ? QVariant("Видимость") : QVariant(true);
            QTest::newRow(at + " display") << kind << column << int(Qt::DisplayRole) << shown;
            QTest::newRow(at + " edit") << kind << column << int(Qt::EditRole) << shown;
            QTest::newRow(at + " alignment") << kind << column << int(Qt::TextAlignmentRole) << aligned;
            // The expected mark is the same in both columns because it belongs to the row. The
            // property model answers with an invalid variant, which makes a view draw no check
            // box.
            QTest::newRow(at + " check state")
                << kind << column << int(Qt::CheckStateRole) << (list ? QVariant(int(Qt::Checked)) : none);
            QTest::newRow(at + " tool tip") << kind << column << int(Qt::ToolTipRole) << none;
            QTest::newRow(at + " decoration") << kind << column << int(Qt::DecorationRole) << none;
        }
    }
}

void TestSettingsModels::rolesAndFlags()
{
    QFETCH(QString, kind);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, answer);
    auto m = makeModel(kind, nullptr);
    fill(*m);
    const bool list = kind == "list";
    // The mark is set through column 0 and then read through the column under test. The property
    // model refuses the role, so the expected result of the call is simply whether this is the
    // list.
    QCOMPARE(m->setData(m->index(0, 0), int(Qt::Checked), Qt::CheckStateRole), list);
    const QModelIndex cell = m->index(0, column);
    QCOMPARE(m->data(cell, role), answer);
    QVERIFY(!m->data(QModelIndex(), role).isValid());
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only the property model lets a view open an editor. setData() on the list still works from
    // code, since flags() guides views and does not block the call.
    QCOMPARE(m->flags(cell), list ? base : base | Qt::ItemIsEditable);
    QCOMPARE(m->flags(QModelIndex()), Qt::NoItemFlags);
    // Roles the model does not store are refused.
    QVERIFY(!m->setData(cell, "x", Qt::ToolTipRole));
    QVERIFY(!m->setData(QModelIndex(), "x", Qt::EditRole));
}

void TestSettingsModels::checkMarkBelongsToTheRow()
{
    SettingsModel m({"caption", "number"}, nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(m);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // The mark is set through column 1 on purpose: it must appear in both columns of row 0 and
    // leave row 1 alone.
    QVERIFY(m.setData(m.index(0, 1), int(Qt::Checked), Qt::CheckStateRole));
    QCOMPARE(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m.data(m.index(0, 1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m.data(m.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Column 0, which shows the mark, is repainted.
    QCOMPARE(changed.size(), 1);
    // The first argument of dataChanged is the top left index. It names column 0 although the call
    // was made on column 1.
    QCOMPARE(changed[0][0].toModelIndex(), m.index(0, 0));
    // A value past the row's columns is refused without a change announced.
    changed.clear();
    // Column 5 gives a valid index, so the refusal has to come from storing the value, and
    // dataChanged may be sent only after that has succeeded.
    QVERIFY(!m.setData(m.index(0, 5), "x", Qt::DisplayRole));
    QCOMPARE(changed.size(), 0);
    QVERIFY(m.setData(m.index(0, 1), 4, Qt::EditRole));
    QCOMPARE(changed.size(), 1);
}

// Each case starts from the two rows and two columns of fill(). Inserting at 2 would append, so 3
// is the first position past the end. Removing two from position 1 would need 1 + 2 = 3 entries
// and is refused as a whole, not cut short.
void TestSettingsModels::refusedRequestsAnnounceNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("result");
    for (const char* kind : {"list", "prop"}) {
        auto row = [&](const char* name) { return QByteArray(kind) + ": " + name; };
        QTest::newRow(row("rows inserted past the end")) << kind << "insertRows" << 3 << 1 << false;
        QTest::newRow(row("rows inserted before the start")) << kind << "insertRows" << -1 << 1 << false;
        QTest::newRow(row("rows removed past the end")) << kind << "removeRows" << 1 << 2 << false;
        QTest::newRow(row("rows removed before the start")) << kind << "removeRows" << -1 << 1 << false;
        // 1 + INT_MAX does not fit in an int, so this row covers a range whose end cannot be
        // computed by simple addition.
        QTest::newRow(row("huge removal")) << kind << "removeRows" << 1 << INT_MAX << false;
        // A count of zero succeeds but stays silent, since there is no range a view could be told
        // about.
        QTest::newRow(row("no rows inserted")) << kind << "insertRows" << 0 << 0 << true;
        QTest::newRow(row("no rows removed")) << kind << "removeRows" << 0 << 0 << true;
        QTest::newRow(row("columns inserted past the end")) << kind << "insertColumns" << 3 << 1 << false;
        QTest::newRow(row("columns removed past the end")) << kind << "removeColumns" << 1 << 2 << false;
        QTest::newRow(row("columns removed before the start")) << kind << "removeColumns" << -1 << 1 << false;
    }
}

void TestSettingsModels::refusedRequestsAnnounceNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, call);
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, result);
    auto m = makeModel(kind, nullptr);
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(*m);
    // The spies are attached after fill(), so its own insertions are not counted. They are held by
    // shared pointers because a QSignalSpy cannot be copied into a list.
    QList<std::shared_ptr<QSignalSpy>> spies;
    // All eight signals have the same parameter list, which is what allows their pointers to stand
    // in one braced list. The "about to" signals matter as well: once one is sent, a view expects
    // the change to follow.
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted,
                        &QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved,
                        &QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsInserted,
                        &QAbstractItemModel::columnsAboutToBeRemoved, &QAbstractItemModel::columnsRemoved})
        spies << std::make_shared<QSignalSpy>(m.get(), signal);
    bool done = false;
    if (call == "insertRows") done = m->insertRows(position, count);
    else if (call == "removeRows") done = m->removeRows(position, count);
    else if (call == "insertColumns") done = m->insertColumns(position, count);
    else done = m->removeColumns(position, count);
    QCOMPARE(done, result);
    for (const auto& spy : spies)
        QCOMPARE(spy->size(), 0);
    // The size is checked besides the signals, because a silent change would leave views with a
    // wrong picture of the model.
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->columnCount(), 2);
}

void TestSettingsModels::removingEveryColumnRemovesTheRows()
{
    SettingsProp1Model m({"caption", "name"}, nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(m);
    // Position 2 equals the column count, so the column is appended. Rows that already exist get
    // an empty value there, which setData() can then fill.
    QVERIFY(m.insertColumns(2, 1));
    QCOMPARE(m.columnCount(), 3);
    QVERIFY(!m.data(m.index(0, 2)).isValid());
    QVERIFY(m.setData(m.index(0, 2), "третий"));
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    // Taking columns 0 to 2 leaves none, and the rows go with them.
    QVERIFY(m.removeColumns(0, 3));
    QCOMPARE(m.columnCount(), 0);
    QCOMPARE(m.rowCount(), 0);
    // One signal covers both top rows as a single range; the two children under the second row are
    // not announced separately.
    QCOMPARE(removed.size(), 1);
}

void TestSettingsModels::ownedByTheParent()
{
    auto* owner = new QObject;
    // The models are created on the heap because the owner deletes them as its children. QPointer
    // turns null when its object dies, so it can be asked safely afterwards.
    QPointer<SettingsModel> list = new SettingsModel({"caption", "number"}, owner);
    QPointer<SettingsProp1Model> prop = new SettingsProp1Model({"caption", "name"}, owner);
    fill(*list);
    fill(*prop);
    delete owner;
    QVERIFY(list.isNull());
    QVERIFY(prop.isNull());
}

QTEST_MAIN(TestSettingsModels)
#include "tst_SettingsModels.moc"
