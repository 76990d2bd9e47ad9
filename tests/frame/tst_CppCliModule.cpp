/*
 * Checks the factory that turns a module name into a window object. A server with an in-memory
 * database, a session on it and an application on the session are built once and shared by the
 * test slots. Each slot calls the factory, takes ownership of what it returns and checks the
 * class, the application and the identity of the window. The chain is taken down in reverse order
 * after the last test.
 */
#include <QtTest>

#include <memory>

#include "ZunCliApp.h"
#include "ZunCliMod.h"
#include "ZunCliSes.h"
#include "ZunServer.h"
#include "ZunTableConstructor.h"
#include "ZunTableEditor.h"
#include "modules.h"

class TestCppCliModule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void byName_data();
    void byName();
    void nullName();
    void everyCallMakesANewWindow();

private:
    // Each member below is built from those above it, apart from the server, which needs no
    // folder. Keep this order: destruction runs backwards, so the application goes before its
    // session and the session before its server.
    QTemporaryDir m_dir;
    std::unique_ptr<ZunServer> m_server;
    std::unique_ptr<CZunCliSes> m_session;
    std::unique_ptr<CZunCliApp> m_app;
};

// The host's application as the entry point gets it; the windows are only
// built here, never started.
void TestCppCliModule::initTestCase()
{
    // A failed check here makes Qt skip the test slots, so they can rely on the application being
    // there.
    QVERIFY(m_dir.isValid());
    m_server.reset(new ZunServer);
    QVERIFY(m_server->open(":memory:"));
    m_session.reset(new CZunCliSes(m_server.get()));
    m_app.reset(new CZunCliApp(m_session.get(), m_dir.path()));
}

// The application holds the session's pointer and the session the server's, so the user is
// released before what it uses.
void TestCppCliModule::cleanupTestCase()
{
    m_app.reset();
    m_session.reset();
    m_server.reset();
}

// An empty window column means that the factory must return null for that name.
void TestCppCliModule::byName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("window");
    QTest::newRow("editor") << QByteArray("TableEditor") << QByteArray("ZunTableEditor");
    QTest::newRow("editor lower") << QByteArray("tableeditor") << QByteArray("ZunTableEditor");
    QTest::newRow("editor upper") << QByteArray("TABLEEDITOR") << QByteArray("ZunTableEditor");
    QTest::newRow("editor mixed") << QByteArray("tAbLeEdItOr") << QByteArray("ZunTableEditor");
    QTest::newRow("constructor") << QByteArray("TableConstructor") << QByteArray("ZunTableConstructor");
    QTest::newRow("constructor lower") << QByteArray("tableconstructor") << QByteArray("ZunTableConstructor");
    QTest::newRow("constructor upper") << QByteArray("TABLECONSTRUCTOR") << QByteArray("ZunTableConstructor");
    // Letter case is ignored, but blanks are not trimmed or skipped, and a prefix is not enough.
    QTest::newRow("blank between") << QByteArray("Table Editor") << QByteArray();
    QTest::newRow("trailing blank") << QByteArray("TableEditor ") << QByteArray();
    QTest::newRow("leading blank") << QByteArray(" TableEditor") << QByteArray();
    QTest::newRow("empty") << QByteArray("") << QByteArray();
    QTest::newRow("prefix only") << QByteArray("Table") << QByteArray();
    QTest::newRow("other module") << QByteArray("TableViewer") << QByteArray();
    // Windows-1251 bytes of "Таблица".
    QTest::newRow("cyrillic") << QByteArray("\xD2\xE0\xE1\xEB\xE8\xF6\xE0") << QByteArray();
}

void TestCppCliModule::byName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, window);
    // The caller owns the window, so the smart pointer deletes it at the end of each row, while
    // the application still exists.
    std::unique_ptr<CZunCliMod> mod(CppCliModule(m_app.get(), name.constData()));
    if (window.isEmpty()) {
        QVERIFY(!mod);
        return;
    }
    QVERIFY(mod);
    // The meta-object gives the class of the actual object, although the pointer is to the base
    // class.
    QCOMPARE(QByteArray(mod->metaObject()->className()), window);
    QCOMPARE(mod->App(), m_app.get());
    QVERIFY(!mod->isVisible());
}

void TestCppCliModule::nullName()
{
    QVERIFY(!CppCliModule(m_app.get(), nullptr));
    // With a null name the result is null even when there is no application either.
    QVERIFY(!CppCliModule(nullptr, nullptr));
}

void TestCppCliModule::everyCallMakesANewWindow()
{
    // Both windows stay alive while compared; had the first been deleted, the second could have
    // received the same address.
    std::unique_ptr<CZunCliMod> first(CppCliModule(m_app.get(), "TableEditor"));
    std::unique_ptr<CZunCliMod> second(CppCliModule(m_app.get(), "TableEditor"));
    QVERIFY(first && second);
    QVERIFY(first.get() != second.get());
    QVERIFY(qobject_cast<ZunTableEditor*>(first.get()));
    QVERIFY(qobject_cast<ZunTableEditor*>(second.get()));
    std::unique_ptr<CZunCliMod> third(CppCliModule(m_app.get(), "TableConstructor"));
    std::unique_ptr<CZunCliMod> fourth(CppCliModule(m_app.get(), "tableconstructor"));
    QVERIFY(qobject_cast<ZunTableConstructor*>(third.get()));
    // Names that differ only in case also give separate windows.
    QVERIFY(third.get() != fourth.get());
}

QTEST_MAIN(TestCppCliModule)
#include "tst_CppCliModule.moc"
