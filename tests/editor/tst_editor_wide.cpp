// The table editor when an INTEGER field of a record holds a number past 32
// bits (stored behind the server's back): the grid never shows it wrapped,
// neither on opening the table nor when the record is read again after
// another user's change.
#include <QAbstractItemModelTester>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

#include "EditorBackend.h"
#include "PopMessageBox.h"

namespace {

// Runs sql on the database file through a connection of its own.
bool behind(const QString& file, const QString& sql)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
        db.setDatabaseName(file);
        ok = db.open() && QSqlQuery(db).exec(sql);
    }
    QSqlDatabase::removeDatabase("behind");
    return ok;
}

QString setAmount(const QString& key, const QString& literal)
{
    return QStringLiteral("update \"Root\" set \"amount\" = %1 where \"KeyLink\" = '%2'").arg(literal, key);
}

} // namespace

class TestEditorWide : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        be = std::make_unique<EditorBackend>(true);
        QCOMPARE(be->seed(), QString());
        editor = new ZunTableEditor(be->app.get());
        QVERIFY(editor->ModuleStart());
        editor->show();
    }
    void cleanup()
    {
        tester.reset();
        closeEditor(editor);
        be.reset();
    }

    // Opening the table: the value, or the table stays closed and the box
    // names the field and what it holds.
    void openingShowsNoWrappedNumber_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<bool>("fits");
        QTest::newRow("2^31-1") << "2147483647" << true;
        QTest::newRow("3000000000") << "3000000000" << false;
        QTest::newRow("-2^31-1") << "-2147483649" << false;
        QTest::newRow("2^53+1") << "9007199254740993" << false;
    }
    void openingShowsNoWrappedNumber()
    {
        QFETCH(QString, literal);
        QFETCH(bool, fits);
        QVERIFY(behind(be->databaseFile(), setAmount("A1", literal)));
        loadUnderTester(editor, "K_ROOT", tester);
        if (fits) {
            QVERIFY(editor->m_grid);
            QCOMPARE(GridReader{editor}.text("A1", "amount"), literal);
            return;
        }
        QVERIFY(!editor->m_grid);
        QVERIFY(editor->HasMessageBox());
        const QString text = editor->MessageBox()->text();
        QVERIFY2(text.contains("Root.amount") && text.contains(literal), qPrintable(text));
    }

    // The record read again after another user changed its own table's
    // field: it keeps what it showed rather than a wrapped number.
    void rereadKeepsWhatItShowed()
    {
        loadUnderTester(editor, "K_LEAF", tester);
        QVERIFY(editor->m_grid);
        QCOMPARE(GridReader{editor}.text("L1", "amount"), QStringLiteral("7"));
        QVERIFY(behind(be->databaseFile(), setAmount("L1", "3000000000")));
        CZunCliSes other(&be->server, "other");
        QCOMPARE(fixture::changeRecords(other, "Leaf", MDR_FLAG_UPDATE, {{{"KeyLink", "L1"}, {"leafVal", 11}}}), 0);
        be->app->DeliverMessages({editor});
        QCOMPARE(GridReader{editor}.text("L1", "amount"), QStringLiteral("7"));
    }

private:
    std::unique_ptr<EditorBackend> be;
    ZunTableEditor* editor = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

QTEST_MAIN(TestEditorWide)
#include "tst_editor_wide.moc"
