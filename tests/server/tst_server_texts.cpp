// Names and SQL texts the server takes from a caller, and how it answers when
// the database is busy or a read runs away: a name is checked over its whole
// text, a double-quoted name is never a text, SQL is valid UTF-8, a busy
// database answers the timeout code, and a read stops at its time and row
// limits while the server goes on serving.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ServerFixture.h"

using namespace fx;

namespace {

// A runaway read: the recursion has no end.
const char* const kEndless = "select count(*) from (with recursive r(n) as (select 1 union all select n + 1 from r) "
                             "select n from r)";

QByteArray counting(int upTo)
{
    return QByteArray("select n from (with recursive r(n) as (select 1 union all select n + 1 from r where n < ")
           + QByteArray::number(upTo) + ") select n from r)";
}

// A server on a database file with the chain tables, one session, and what
// the server logged.
struct FileServer {
    QTemporaryDir dir;
    ZunServer server;
    std::unique_ptr<CZunCliSes> ses;
    QStringList log;

    QString path() const { return dir.filePath("texts.db"); }
    bool start()
    {
        server.setLogHandler([this](const QString& line) { log.append(line); });
        if (!dir.isValid() || !server.open(path()))
            return false;
        ses = std::make_unique<CZunCliSes>(&server, QStringLiteral("tester"));
        Arr folder;
        if (packet(*ses, "TableStructure", "TablesType", folder) != 0)
            return false;
        addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
        return ses->SqlUpdate("TablesType", folder, true, nullptr) == 0 && makeChain(*ses);
    }
};

// A connection of its own on the file (another process as far as the server
// can tell), for holding its lock or changing it behind the server's back.
struct OtherConnection {
    QSqlDatabase db;
    explicit OtherConnection(const QString& path)
    {
        db = QSqlDatabase::addDatabase("QSQLITE", "texts-other");
        db.setDatabaseName(path);
        db.open();
    }
    bool run(const QString& sql) { return QSqlQuery(db).exec(sql); }
    ~OtherConnection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("texts-other");
    }
};

// A key value as the editor sends it.
MDRVar keyValue(const char* key)
{
    MDRVar v{};
    v.type = MDR_TEXT;
    v.v.t.ptr = key;
    v.v.t.len = int32_t(strlen(key));
    return v;
}

// The status of a failed reply, its text in *text.
int replyText(const Prm& reply, QString* text)
{
    *text = QString::fromUtf8(MDRGetTextPtr(reply.p, 2));
    return MDRGetAsInt32(reply.p, 0);
}

int sqlCode(CZunCliSes& ses, const QByteArray& sql, int* rowCount = nullptr)
{
    Arr arr;
    arr.reset(ses.SqlRequest(sql.constData()));
    if (rowCount)
        *rowCount = arr.get() ? int(MDARecTotal(arr)) : -1;
    return ses.LastResult();
}

} // namespace

class TestServerTexts : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<FileServer>();
        QVERIFY(f->start());
        f->log.clear();
    }
    void cleanup() { f.reset(); }

    void tableNamesAreWholeTexts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("table with a line break") << "Fresh\n" << "title";
        QTest::newRow("field with a line break") << "Fresh" << "title\n";
    }
    void tableNamesAreWholeTexts()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QString text;
        QCOMPARE(createTable(*f->ses, table, {{"KeyLink", "GUID", 32}, {field, "CHAR", 16}}, {}, {}, &text), -2);
        QVERIFY2(!text.isEmpty(), "the refusal says why");
        QCOMPARE(select(*f->ses, "select * from Tables where nameLat like 'Fresh%'").size(), 0);
        QCOMPARE(select(*f->ses, "select * from Fields where nameLat like 'title_%'").size(), 0);
        // The plain name is taken as ever.
        QCOMPARE(createTable(*f->ses, "Fresh", {{"KeyLink", "GUID", 32}, {"title", "CHAR", 16}}), 0);
    }

    void fileNamesAreWholeTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("line break after") << "LeafCfg.xml\n";
        QTest::newRow("line break in the table part") << "Leaf\nCfg.xml";
    }
    void fileNamesAreWholeTexts()
    {
        QFETCH(QString, name);
        const QByteArray n = name.toUtf8();
        QCOMPARE(f->ses->FilePut("Options", n.constData(), "x", 1, 0.0, nullptr, true), -2);
        QCOMPARE(packet(*f->ses, "FileGet", "Options;" + n, nullptr), -2);
        QCOMPARE(packet(*f->ses, "FileGet", n, nullptr), -2);
        QCOMPARE(select(*f->ses, "select * from __ZunFiles").size(), 0);
        QCOMPARE(f->ses->FilePut("Options", "LeafCfg.xml", "x", 1, 0.0, nullptr, true), 0);
    }

    void doubleQuotedNameIsNoText_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("selected") << QByteArray("select \"nosuch\" from Ref");
        QTest::newRow("compared") << QByteArray("select KeyLink from Ref where \"nosuch\" = 'nosuch'");
        QTest::newRow("ordered") << QByteArray("select KeyLink from Ref order by \"nosuch\"");
        QTest::newRow("in a function") << QByteArray("select length(\"nosuch\") from Ref");
    }
    void doubleQuotedNameIsNoText()
    {
        QFETCH(QByteArray, sql);
        int rows = 0;
        QCOMPARE(sqlCode(*f->ses, sql, &rows), -2);
        QCOMPARE(rows, -1);
        QVERIFY2(f->log.join('\n').contains("nosuch"), qPrintable(f->log.join('\n')));
        // A quoted name that is a column is read as ever.
        QCOMPARE(sqlCode(*f->ses, "select \"title\" from \"Ref\" where \"KeyLink\" = 'R1'", &rows), 0);
        QCOMPARE(rows, 1);
    }

    // A column the schema names but the file lacks (another process dropped
    // it) is an error, never the column's name as every row's value.
    void columnMissingFromTheFileIsAnError_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("TableRecords") << "TableRecords";
        QTest::newRow("RecByKey") << "RecByKey";
    }
    void columnMissingFromTheFileIsAnError()
    {
        QFETCH(QString, request);
        {
            OtherConnection other(f->path());
            QVERIFY2(other.run("alter table Ref drop column title"), qPrintable(other.db.lastError().text()));
        }
        Arr out;
        QString text;
        int code = 0;
        if (request == "TableRecords")
            code = packet(*f->ses, "TableRecords", "Ref", out, &text);
        else
            code = recByKey(*f->ses, "Ref", 0, {keyValue("R1")}, out);
        QVERIFY2(code != 0, qPrintable(rows(out).isEmpty() ? QString() : rows(out).first().value("title").toString()));
        QVERIFY2(f->log.join('\n').contains("title"), qPrintable(f->log.join('\n')));
    }

    void sqlTextNotUtf8IsRefused_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("stray byte") << QByteArray("select 'a\xff' as t");
        QTest::newRow("cut sequence") << QByteArray("select 'a\xd0' as t");
        QTest::newRow("overlong form") << QByteArray("select 'a\xc0\xaf' as t");
        QTest::newRow("surrogate") << QByteArray("select 'a\xed\xa0\x80' as t");
        QTest::newRow("in a comment") << QByteArray("select 1 as t -- \xfe");
    }
    void sqlTextNotUtf8IsRefused()
    {
        QFETCH(QByteArray, sql);
        int rows = 0;
        QCOMPARE(sqlCode(*f->ses, sql, &rows), -2);
        QCOMPARE(rows, -1);
        QVERIFY2(f->log.join('\n').contains("UTF-8"), qPrintable(f->log.join('\n')));
        // Valid UTF-8 beyond ASCII is run.
        const QList<QVariantMap> got = select(*f->ses, QStringLiteral("select 'Ёж' as t"));
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().value("t").toString(), QStringLiteral("Ёж"));
    }

    void zeroByteInSqlIsRefused()
    {
        // Only the server's own interface carries a zero byte; the session
        // passes a C string.
        int code = 0;
        MDArray* arr = f->server.sqlRequest(f->ses.get(), QByteArray("select 1 as n from Ref\0 where 0", 31), &code);
        QCOMPARE(code, -2);
        QVERIFY(!arr);
        QVERIFY2(f->log.join('\n').contains("нулевой байт"), qPrintable(f->log.join('\n')));
        // Zero bytes that only end the text are no part of it.
        arr = f->server.sqlRequest(f->ses.get(), QByteArray("select 1 as n\0\0", 15), &code);
        QCOMPARE(code, 0);
        QVERIFY(arr);
        QCOMPARE(MDARecTotal(arr), 1);
        MDADestroy(arr);
    }

    void trailingCommentIsAccepted_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("line comment") << QByteArray("select 1 as n; -- done");
        QTest::newRow("block comment") << QByteArray("select 1 as n; /* done */");
        QTest::newRow("line comment and line break") << QByteArray("select 1 as n ;\n-- done\n");
        QTest::newRow("both") << QByteArray("select 1 as n; /* a */ -- b");
        QTest::newRow("semicolon in the comment") << QByteArray("select 1 as n; -- a; b");
    }
    void trailingCommentIsAccepted()
    {
        QFETCH(QByteArray, sql);
        const QList<QVariantMap> got = select(*f->ses, QString::fromUtf8(sql));
        QCOMPARE(f->ses->LastResult(), 0);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().value("n").toInt(), 1);
        // A statement after the comment is still a second one.
        QCOMPARE(sqlCode(*f->ses, sql.left(sql.indexOf(';') + 1) + " /* x */ delete from Ref"), -2);
        QCOMPARE(select(*f->ses, "select * from Ref").size(), 2);
    }

    // Another process holds the write lock past the wait: every request that
    // needs the file answers the timeout code, and works once it is free.
    void busyAnswersTimeout_data()
    {
        QTest::addColumn<QString>("request");
        for (const char* r : {"SqlRequest", "SqlUpdate", "Block", "TableRecords", "RecByKeyLink", "LiteModel", "LinkFind",
                              "FileGet", "FilePut", "GetTableView", "RecByKey", "TBL_CREATE"})
            QTest::newRow(r) << QString(r);
    }
    void busyAnswersTimeout()
    {
        QFETCH(QString, request);
        QCOMPARE(f->ses->FilePut("Options", "LeafCfg.xml", "x", 1, 0.0, nullptr, true), 0);
        f->server.setBusyTimeout(50);
        OtherConnection other(f->path());
        QVERIFY(other.run("begin exclusive"));
        QString text;
        QCOMPARE(run(request, 1, &text), 7);
        if (request != "SqlRequest" && request != "RecByKey") // their failures carry no text
            QVERIFY2(text.contains("база данных занята другим процессом"), qPrintable(text));
        QVERIFY2(f->log.join('\n').contains("база данных занята другим процессом"), qPrintable(f->log.join('\n')));
        QVERIFY(other.run("rollback"));
        QCOMPARE(run(request, 2, &text), 0);
    }

    void readTimeLimitInterrupts()
    {
        f->server.setReadTimeLimit(1);
        int rows = 0;
        QCOMPARE(sqlCode(*f->ses, kEndless, &rows), 7);
        QCOMPARE(rows, -1);
        QVERIFY2(f->log.join('\n').contains("прерван"), qPrintable(f->log.join('\n')));
        // The server goes on: it reads and it writes.
        QCOMPARE(select(*f->ses, "select * from Ref").size(), 2);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R3"}, {"title", "c"}}}), 0);
        QCOMPARE(select(*f->ses, "select * from Ref").size(), 3);
    }

    void readRowLimitRefuses_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("code");
        QTest::newRow("at the limit") << counting(3) << 0;
        QTest::newRow("one past it") << counting(4) << -1;
        QTest::newRow("endless rows") << QByteArray("select n from (with recursive r(n) as (select 1 union all "
                                                    "select n + 1 from r) select n from r)")
                                      << -1;
    }
    void readRowLimitRefuses()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, code);
        f->server.setReadRowLimit(3);
        int rows = 0;
        QCOMPARE(sqlCode(*f->ses, sql, &rows), code);
        QCOMPARE(rows, code == 0 ? 3 : -1);
        if (code != 0)
            QVERIFY2(f->log.join('\n').contains("3"), qPrintable(f->log.join('\n')));
        QCOMPARE(select(*f->ses, "select * from Ref").size(), 2);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R3"}, {"title", "c"}}}), 0);
    }

    // What the editor reads of a large table stays well inside the defaults.
    void defaultLimitsLetALargeResultThrough()
    {
        int rows = 0;
        QCOMPARE(sqlCode(*f->ses, counting(100000), &rows), 0);
        QCOMPARE(rows, 100000);
    }

private:
    int run(const QString& request, int attempt, QString* text);

    std::unique_ptr<FileServer> f;
};

int TestServerTexts::run(const QString& request, int attempt, QString* text)
{
    CZunCliSes& ses = *f->ses;
    const QString key = QStringLiteral("N%1").arg(attempt);
    Arr out;
    Prm reply;
    if (request == "SqlRequest")
        return sqlCode(ses, "select * from Ref");
    if (request == "SqlUpdate" || request == "Block") {
        Arr arr;
        if (packet(ses, "TableStructure", "Ref", arr) != 0)
            return -100;
        addRecord(arr, MDR_FLAG_INSERT, {{"KeyLink", key}, {"title", "t"}});
        int code = 0;
        if (request == "SqlUpdate")
            code = ses.SqlUpdate("Ref", arr, true, reply.slot());
        else if (ses.BlockBeg() != 0 || ses.SqlUpdate("Ref", arr, true, nullptr) != 0)
            return -100;
        else
            code = ses.BlockEnd(true, reply.slot());
        return code == 0 ? 0 : replyText(reply, text);
    }
    if (request == "TableRecords")
        return packet(ses, "TableRecords", "Ref", out, text);
    if (request == "RecByKeyLink")
        return packet(ses, "RecByKeyLink", "L1", out, text);
    if (request == "LiteModel")
        return packet(ses, "LiteModel", "obj=L1", nullptr, text);
    if (request == "LinkFind")
        return packet(ses, "LinkFind", "Ref", out, text);
    if (request == "FileGet")
        return packet(ses, "FileGet", "Options;LeafCfg.xml", nullptr, text);
    if (request == "FilePut") {
        const int code = ses.FilePut("Options", "LeafCfg.xml", "y", 1, 0.0, reply.slot(), true);
        return code == 0 ? 0 : replyText(reply, text);
    }
    if (request == "GetTableView")
        return tableView(ses, "Leaf", {}, out, text);
    if (request == "RecByKey")
        return recByKey(ses, "Leaf", 0, {keyValue("L1")}, out);
    if (request == "TBL_CREATE")
        return createTable(ses, "Fresh" + key, {{"KeyLink", "GUID", 32}}, {}, {}, text);
    return -100;
}

QTEST_MAIN(TestServerTexts)
#include "tst_server_texts.moc"
