// The server on a real database file when the file fails it: a damaged data
// page, another process holding its lock, two processes seeding one new file.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <memory>
#include <thread>

#include "DamagedFile.h"
#include "ServerFixture.h"

namespace {

// Also fixes which record is damaged: the one at kRows / 2, which is 25.
const int kRows = 50;

// A text that stands once in the file's records and so leads to the page of one record: marker(25)
// gives "row-025-". The dash at the end and the fixed width keep one marker from being part of
// another.
QByteArray marker(int row) { return QStringLiteral("row-%1-").arg(row, 3, 10, QLatin1Char('0')).toLatin1(); }

// A server and a session on a database file, with the folder F1.
struct FileServer {
    // Declared before the session, and so destroyed after it: the session holds a pointer to this
    // server.
    ZunServer server;
    std::unique_ptr<CZunCliSes> ses;

    // The session is made only when the file could be opened; after a failure ses stays null and
    // must not be used.
    bool open(const QString& path)
    {
        if (!server.open(path))
            return false;
        ses = std::make_unique<CZunCliSes>(&server, QStringLiteral("tester"));
        return true;
    }
    // Takes the field list from the server itself and fills in one record. makeBigTable calls this
    // before it creates its table.
    bool addFolder()
    {
        Arr folder;
        if (fx::packet(*ses, "TableStructure", "TablesType", folder) != 0)
            return false;
        fx::addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
        return ses->SqlUpdate("TablesType", folder, true, nullptr) == 0;
    }
};

// Holds the write lock of a file on a connection of its own (another process
// as far as the server can tell) until released.
struct LockHolder {
    QSqlDatabase db;
    // The connection name is fixed, so there can be only one holder at a time.
    explicit LockHolder(const QString& path)
    {
        db = QSqlDatabase::addDatabase("QSQLITE", "holder");
        db.setDatabaseName(path);
        db.open();
    }
    // An exclusive transaction, not merely a writing one: with a rollback journal it keeps readers
    // out too, and the tests wait on a read.
    bool lock() { return QSqlQuery(db).exec("begin exclusive"); }
    void release() { QSqlQuery(db).exec("rollback"); }
    ~LockHolder()
    {
        // The order matters: Qt complains that a connection is still in use if removeDatabase is
        // called while a QSqlDatabase handle refers to it, so the member is emptied first.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("holder");
    }
};

} // namespace

class TestServerFailures : public QObject {
    Q_OBJECT
private slots:
    // Makes only a new directory. Each test opens its own servers on the file, since some need two
    // or must close one in between.
    void init();

    void damagedPageIsNoEndOfRows_data();
    void damagedPageIsNoEndOfRows();
    void lockedFileIsWaitedFor();
    void lockedPastTheWaitIsSaidPlainly();
    void twoServersSeedOneNewFileOnce();

private:
    QString path() const { return m_dir->filePath("big.db"); }
    // The table Big with kRows records of about 1500 bytes each, so that it
    // spans many pages; the server is closed again.
    void makeBigTable();
    // Returns the server's code for a view of all of Big. The row count is set after a failure
    // too, so that a message can tell how far the reading got.
    int view(FileServer& fs, QString* text, int* rows);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServerFailures::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestServerFailures::makeBigTable()
{
    FileServer fs;
    QVERIFY2(fs.open(path()), qPrintable(fs.server.errorText()));
    QVERIFY(fs.addFolder());
    QString why;
    QCOMPARE(fx::createTable(*fs.ses, "Big", {{"KeyLink", "GUID", 32}, {"n", "INTEGER"}, {"body", "CHAR", 2000}}, {}, {},
                             &why),
             0);
    // A body is the eight characters of its marker and 1500 more, 1508 in all, which fits the 2000
    // of the column.
    QList<fx::Values> records;
    for (int i = 0; i < kRows; ++i)
        records.append({{"KeyLink", QStringLiteral("k%1").arg(i)},
                        {"n", i},
                        {"body", QString::fromLatin1(marker(i)) + QString(1500, QLatin1Char('x'))}});
    QCOMPARE(fx::update(*fs.ses, "Big", MDR_FLAG_INSERT, records), 0);
}

int TestServerFailures::view(FileServer& fs, QString* text, int* rows)
{
    Arr out;
    const int code = fx::tableView(*fs.ses, "Big", {}, out, text);
    *rows = MDARecCount(out, 0);
    return code;
}

void TestServerFailures::damagedPageIsNoEndOfRows_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("SqlRequest") << "SqlRequest";
    QTest::newRow("TableRecords") << "TableRecords";
    QTest::newRow("GetTableView") << "GetTableView";
}

// Rows read before the damaged page must not pass for the whole table: each kind of request has to
// report a failure, not a shorter result.
void TestServerFailures::damagedPageIsNoEndOfRows()
{
    QFETCH(QString, request);
    makeBigTable();
    {
        // Reads the whole file once while it is intact, so a later failure can be put down to the
        // damage. The scope closes this server before the file is altered.
        FileServer sound;
        QVERIFY(sound.open(path()));
        QString text;
        int rows = 0;
        QCOMPARE(view(sound, &text, &rows), 0);
        QCOMPARE(rows, kRows);
    }
    // A record from the middle is chosen, so that there are good rows before the bad page and a
    // reader that took the error for the end would return some of them.
    QVERIFY(damage::overwritePageHolding(path(), marker(kRows / 2)));

    FileServer fs;
    QVERIFY2(fs.open(path()), qPrintable(fs.server.errorText()));
    int code = 0;
    QString text;
    int rows = -1;
    if (request == "SqlRequest") {
        Arr out;
        MDArray* got = fs.ses->SqlRequest("select * from Big");
        code = fs.ses->LastResult();
        // The count is taken for the message, then out becomes the owner, so the array is freed
        // even when the check below leaves the function.
        rows = got ? MDARecCount(got, 0) : -1;
        out.reset(got);
        QVERIFY2(!got, qPrintable(QString("%1 of %2 rows").arg(rows).arg(kRows)));
    } else if (request == "TableRecords") {
        Arr out;
        code = fx::packet(*fs.ses, "TableRecords", "Big", out, &text);
    } else {
        code = view(fs, &text, &rows);
    }
    QVERIFY2(code != 0, qPrintable(QString("%1 of %2 rows").arg(rows).arg(kRows)));
    // The SqlRequest branch fills no text, so there the code alone is checked.
    if (!text.isEmpty())
        QVERIFY2(text.contains("ошибка чтения базы данных: файл базы данных повреждён"), qPrintable(text));
}

void TestServerFailures::lockedFileIsWaitedFor()
{
    makeBigTable();
    FileServer fs;
    QVERIFY(fs.open(path()));
    // Another process writes for a moment; the read waits for it.
    std::promise<bool> locked;
    // Qt allows a database connection to be used only in the thread that created it, so this
    // thread opens, uses and removes its own.
    std::thread other([&] {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
            db.setDatabaseName(path());
            ok = db.open() && QSqlQuery(db).exec("begin exclusive");
            // Set whether or not the lock was obtained; otherwise the main thread would wait for
            // the value without end.
            locked.set_value(ok);
            if (ok) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                QSqlQuery(db).exec("rollback");
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("other");
    });
    // Waiting here makes sure that the read starts while the lock is held and not before.
    const bool wasLocked = locked.get_future().get();
    QString text;
    int rows = 0;
    const int code = view(fs, &text, &rows);
    // Joined ahead of the checks, because a failing QVERIFY returns at once and destroying a
    // thread that is still joinable ends the program.
    other.join();
    QVERIFY(wasLocked);
    QVERIFY2(code == 0, qPrintable(text));
    QCOMPARE(rows, kRows);
}

void TestServerFailures::lockedPastTheWaitIsSaidPlainly()
{
    makeBigTable();
    FileServer fs;
    QVERIFY(fs.open(path()));
    LockHolder other(path());
    QVERIFY(other.lock());
    QString text;
    int rows = 0;
    // The lock is released by this same thread further down, so it can't go away during the call,
    // and the server's wait has to run out with code 7.
    QCOMPARE(view(fs, &text, &rows), 7);
    QVERIFY2(text.contains("база данных занята другим процессом"), qPrintable(text));
    other.release();
    // The same server must work again once the lock is gone; a failed wait leaves nothing stuck.
    QCOMPARE(view(fs, &text, &rows), 0);
    QCOMPARE(rows, kRows);
}

void TestServerFailures::twoServersSeedOneNewFileOnce()
{
    // Both found the new file empty before either filled it.
    FileServer first, second;
    QVERIFY(first.open(path()));
    QVERIFY(second.open(path()));
    QVERIFY(first.server.isEmpty());
    QVERIFY(second.server.isEmpty());
    // Both flags start as the opposite of what is expected, so the calls must really set them.
    bool firstMade = false, secondMade = true;
    QVERIFY2(first.server.seedDemoIfEmpty(&firstMade), qPrintable(first.server.errorText()));
    // Finding the file already filled is a success that made nothing: it returns true with the
    // flag false. A second filling would show below as more than 50 measurements.
    QVERIFY2(second.server.seedDemoIfEmpty(&secondMade), qPrintable(second.server.errorText()));
    QVERIFY(firstMade);
    QVERIFY(!secondMade);
    QVERIFY(!second.server.isEmpty());
    QCOMPARE(fx::select(*second.ses, "select * from Measurement").size(), 50);
    QCOMPARE(fx::select(*second.ses, "select * from FieldsType").size(), 9);
}

QTEST_MAIN(TestServerFailures)
#include "tst_server_failures.moc"
