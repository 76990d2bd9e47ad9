// The table editor after its session's queue overflowed: what the queue
// merged still brings the grid to the records the server holds.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include "EditorBackend.h"

using fixture::Values;

// Two sessions work on one server: the editor's own, inside be, and other, which makes the changes
// the editor is notified about.
class TestEditorOverflow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergedNotificationsKeepTheGridRight();

private:
    // The other session is built on be's server, so cleanup releases it before be.
    std::unique_ptr<EditorBackend> be;
    std::unique_ptr<CZunCliSes> other;
    ZunTableEditor* editor = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Returns the result code of the change, 0 on success. An empty title is left out of the
    // record, which suits deletion, where the key alone is enough.
    int change(uint32_t flag, const QString& key, const QString& title = {})
    {
        Values v = {{"KeyLink", key}};
        if (!title.isEmpty())
            v.append({"title", title});
        return fixture::changeRecords(*other, QStringLiteral("Root"), flag, {v});
    }
    QString text(const QString& key) const { return GridReader{editor}.text(key, QStringLiteral("title")); }
};

void TestEditorOverflow::init()
{
    be = std::make_unique<EditorBackend>();
    QCOMPARE(be->seed(), QString());
    other = std::make_unique<CZunCliSes>(&be->server, "other");
    QVERIFY(startShown(*be, editor, QSize(1000, 700)));
    loadUnderTester(editor, QStringLiteral("K_ROOT"), tester);
    QVERIFY(editor->m_grid);
    // Messages left from start and loading would count towards the limit set later, so they are
    // taken out and freed here.
    for (MDXCliParam* p : be->session->TakeMessages())
        MDXParamFree(p);
}

void TestEditorOverflow::cleanup()
{
    tester.reset();
    closeEditor(editor);
    other.reset();
    be.reset();
}

void TestEditorOverflow::mergedNotificationsKeepTheGridRight()
{
    QCOMPARE(editor->m_grid->model()->rowCount(), 2); // A1, L1
    // Four places suffice for the first four changes, each to a different record: N1, N2, N3 and
    // A1.
    be->session->SetMessageLimit(4);
    // The queue fills up while the host delivers nothing.
    QCOMPARE(change(MDR_FLAG_INSERT, "N1", "n1"), 0);
    QCOMPARE(change(MDR_FLAG_INSERT, "N2", "n2"), 0);
    QCOMPARE(change(MDR_FLAG_INSERT, "N3", "n3"), 0);
    QCOMPARE(change(MDR_FLAG_UPDATE, "A1", QStringLiteral("Омега")), 0);
    // Qt needs the expected message announced before the call that prints it, and fails the test
    // if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("заполнена \\(4\\)"));
    // From here on each change goes into the queued notification of its record.
    QCOMPARE(change(MDR_FLAG_UPDATE, "N1", "n1-b"), 0);
    QCOMPARE(change(MDR_FLAG_DELETE, "N2"), 0);
    QCOMPARE(change(MDR_FLAG_UPDATE, "A1", QStringLiteral("Омега-2")), 0);
    QCOMPARE(change(MDR_FLAG_UPDATE, "N3", "n3-b"), 0);
    QCOMPARE(change(MDR_FLAG_UPDATE, "N3", "n3-c"), 0);
    // Nine changes were made, yet four notifications wait: the last five were merged.
    QCOMPARE(be->session->PendingCount(), 4);
    QCOMPARE(be->session->LostMessages(), 0);
    QCOMPARE(be->logLines().filter(QStringLiteral("заполнена (4)")).size(), 1);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("объединено 5, потеряно 0"));
    be->app->DeliverMessages({editor});
    // Two rows at the start plus N1 and N3 make four; N2 was inserted and deleted before delivery.
    QCOMPARE(editor->m_grid->model()->rowCount(), 4);
    QCOMPARE(text("A1"), QStringLiteral("Омега-2"));
    QCOMPARE(text("L1"), QStringLiteral("Лист-1"));
    QCOMPARE(text("N1"), QStringLiteral("n1-b"));
    QCOMPARE(text("N3"), QStringLiteral("n3-c"));
    QVERIFY(!editor->m_grid->GetModelIndexByKeyLink("N2").isValid());
    QCOMPARE(editor->m_rowCountBox->text(), QStringLiteral("Количество строк: 4"));
}

QTEST_MAIN(TestEditorOverflow)
#include "tst_editor_overflow.moc"
