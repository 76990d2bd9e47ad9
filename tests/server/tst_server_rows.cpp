// Reading result rows: the direct SQLite road and the Qt SQL road give the
// same view, the same values as the table's own records, every key asked
// for, and a failure rather than a short table when a read breaks off.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "DamagedFile.h"
#include "ServerFixture.h"
#include "ServerView.h"

using namespace fx;

namespace {

// A file database with the test chain, written through a server that is
// gone again, so that the file can be read or spoilt behind its back.
struct FileChain {
    QTemporaryDir dir;
    QString path = dir.filePath("rows.db");

    bool make(const std::function<bool(CZunCliSes&)>& more = {})
    {
        ZunServer server;
        if (!server.open(path))
            return false;
        CZunCliSes ses(&server);
        Arr folder;
        if (packet(ses, "TableStructure", "TablesType", folder) != 0)
            return false;
        addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
        return ses.SqlUpdate("TablesType", folder, true, nullptr) == 0 && makeChain(ses) && (!more || more(ses));
    }

    // Runs sql on the file through a connection of its own.
    bool exec(const QStringList& sql)
    {
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
            db.setDatabaseName(path);
            ok = db.open();
            for (const QString& s : sql)
                ok = ok && QSqlQuery(db).exec(s);
        }
        QSqlDatabase::removeDatabase("behind");
        return ok;
    }
};

// The server's own pieces over a file: its schema and one connection.
struct Reader {
    zunsrv::ServerDb sdb;

    explicit Reader(const QString& path)
    {
        sdb.db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        sdb.db.setDatabaseName(path);
        if (sdb.db.open())
            sdb.schema.load(sdb.db);
    }
    ~Reader()
    {
        zunsrv::dropRowStatements(sdb);
        sdb.db.close();
        sdb.db = QSqlDatabase();
        QSqlDatabase::removeDatabase("reader");
    }

    // The packed view, or its failure's text after a "!".
    QByteArray view(const QString& table, const QStringList& keys, zunsrv::RowEngine engine)
    {
        zunsrv::ViewPlan plan;
        zunsrv::PackOut out;
        zunsrv::Status st = zunsrv::planView(sdb.schema, sdb.schema.table(table), plan);
        if (st.ok())
            st = zunsrv::runView(sdb, plan, keys, out, engine);
        if (!st.ok())
            return "!" + st.text.toUtf8();
        Prm p;
        p.p = MDXParamNew(0);
        return out.moveInto(p.p, 0) ? QByteArray(MDRGetTextPtr(p.p, 0)) + paramBytes(p.p) : QByteArray("!pack");
    }

private:
    static QByteArray paramBytes(const MDXCliParam* p)
    {
        int32_t len = 0;
        const char* ptr = nullptr;
        return MDRGetTextRef(p, 0, &len, &ptr) == 0 ? QByteArray(ptr, len) : QByteArray();
    }
};

// Values the server itself never writes, stored behind its back: numbers
// and words as texts, a real where an integer belongs, line ends of both
// kinds in a memo, and texts the code page lacks.
const QStringList kOddValues = {
    "update \"Base\" set \"name\" = 12 where \"KeyLink\" = 'L2'",
    "update \"Base\" set \"memo\" = 'a' || char(13) || char(10) || 'b' || char(13) || 'c' || char(10) || 'd😀中' "
    "where \"KeyLink\" = 'M1'",
    "update \"Mid\" set \"state\" = 1.6 where \"KeyLink\" = 'L2'",
    "update \"Mid\" set \"state\" = ' 2 ' where \"KeyLink\" = 'M1'",
    "update \"Leaf\" set \"amount\" = '2.25' where \"KeyLink\" = 'L2'",
    "update \"Leaf\" set \"flag\" = 'false' where \"KeyLink\" = 'L1'",
    "update \"Leaf\" set \"_link\" = 0.1 where \"KeyLink\" = 'L2'",
};

} // namespace

class TestServerRows : public QObject {
    Q_OBJECT

private slots:
    void bothEnginesReadAlike_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("odd");
        QTest::newRow("Leaf, all") << "Leaf" << QStringList() << false;
        QTest::newRow("Leaf, all, odd values") << "Leaf" << QStringList() << true;
        QTest::newRow("Mid, some keys, odd values") << "Mid" << QStringList({"M1", "L2", "none"}) << true;
        QTest::newRow("Ref") << "Ref" << QStringList() << false;
    }
    void bothEnginesReadAlike()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        QFETCH(bool, odd);
        FileChain file;
        QVERIFY(file.make());
        if (odd)
            QVERIFY(file.exec(kOddValues));
        Reader r(file.path);
        const QByteArray native = r.view(table, keys, zunsrv::RowEngine::Native);
        QVERIFY2(!native.startsWith('!'), native.constData());
        QCOMPARE(native, r.view(table, keys, zunsrv::RowEngine::QtSql));
        // Again from the statement kept prepared: the same answer.
        QCOMPARE(r.view(table, keys, zunsrv::RowEngine::Native), native);
    }

    // The view's raw columns hold what the table's own records hold, however
    // the database stored the value.
    void viewValuesAreTheTablesValues()
    {
        FileChain file;
        QVERIFY(file.make());
        QVERIFY(file.exec(kOddValues));
        ZunServer server;
        QVERIFY(server.open(file.path));
        CZunCliSes ses(&server);
        Arr view;
        QCOMPARE(tableView(ses, "Leaf", {}, view), 0);
        const QList<QVariantMap> shown = rows(view);
        QCOMPARE(shown.size(), 2);
        for (const char* table : {"Base", "Mid", "Leaf"}) {
            Arr own;
            QCOMPARE(packet(ses, "TableRecords", table, own), 0);
            for (const QVariantMap& rec : rows(own)) {
                const QString key = rec.value("KeyLink").toString();
                const auto row = std::find_if(shown.begin(), shown.end(),
                                              [&](const QVariantMap& m) { return m.value("KeyLink") == key; });
                if (row == shown.end())
                    continue; // M1 is no Leaf
                for (auto it = rec.begin(); it != rec.end(); ++it)
                    if (it.key() != "blob")
                        QCOMPARE(qMakePair(key + "." + it.key(), row->value(it.key())), qMakePair(key + "." + it.key(), it.value()));
            }
        }
        // The display texts of what was stored oddly.
        const QVariantMap l2 = shown.at(1);
        QCOMPARE(l2.value("_state").toString(), QStringLiteral("Ремонт")); // 1.6 rounds to 2
        QCOMPARE(l2.value("name").toString(), QStringLiteral("12"));
        QCOMPARE(l2.value("amount").toDouble(), 2.25);
        QCOMPARE(shown.at(0).value("flag").toBool(), false);
    }

    void memoDisplayIsOneLine()
    {
        FileChain file;
        QVERIFY(file.make());
        QVERIFY(file.exec(kOddValues));
        ZunServer server;
        QVERIFY(server.open(file.path));
        CZunCliSes ses(&server);
        Arr view;
        QCOMPARE(tableView(ses, "Mid", {"M1"}, view), 0);
        const QVariantMap m1 = rows(view).value(0);
        // One blank for each line end, "\r\n" included; what the code page
        // lacks becomes "?", one for each character.
        QCOMPARE(m1.value("_memo").toString(), QStringLiteral("a b c d??"));
        QCOMPARE(m1.value("_state").toString(), QStringLiteral("Ремонт")); // " 2 " reads as 2
    }

    // Batches of keys, as the editor re-reads updated records: every key
    // asked for and no other, across the batch sizes.
    void keySetsOfEverySize_data()
    {
        QTest::addColumn<int>("count");
        for (int n : {1, 2, 8, 9, 64, 65, 499, 500, 501, 1300})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void keySetsOfEverySize()
    {
        QFETCH(int, count);
        ServerFixture f;
        QVERIFY(f.start());
        QCOMPARE(createTable(*f.ses, "Many", {{"KeyLink", "GUID", 32}, {"n", "INTEGER"}}), 0);
        QList<Values> recs;
        for (int i = 0; i < 1400; ++i)
            recs.append({{"KeyLink", QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'))}, {"n", i}});
        QCOMPARE(update(*f.ses, "Many", MDR_FLAG_INSERT, recs), 0);
        takeNotes(*f.ses);
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys.append(QStringLiteral("K%1").arg((i * 3) % 1400, 4, 10, QLatin1Char('0')));
        QStringList wanted = keys;
        keys.append("K9999"); // none such
        keys.append(keys.first()); // twice, in another batch when there are several
        Arr arr;
        QCOMPARE(tableView(*f.ses, "Many", keys, arr), 0);
        QStringList got;
        for (const QVariantMap& r : rows(arr)) {
            got.append(r.value("KeyLink").toString());
            QCOMPARE(r.value("n").toInt(), r.value("KeyLink").toString().mid(1).toInt());
        }
        got.sort();
        wanted.sort();
        QCOMPARE(got, wanted);
    }

    // A read that breaks off in the middle of the rows (here a damaged page
    // of the table) is a failure with the database's reason on both roads,
    // never the rows read so far.
    void readBrokenOffMidwayFails_data()
    {
        QTest::addColumn<int>("engine");
        QTest::newRow("SQLite directly") << int(zunsrv::RowEngine::Native);
        QTest::newRow("Qt SQL") << int(zunsrv::RowEngine::QtSql);
    }
    void readBrokenOffMidwayFails()
    {
        QFETCH(int, engine);
        FileChain file;
        QVERIFY(file.make([](CZunCliSes& ses) {
            if (createTable(ses, "Big", {{"KeyLink", "GUID", 32}, {"text", "CHAR", 255}}) != 0)
                return false;
            QList<Values> recs;
            for (int i = 0; i < 300; ++i)
                recs.append({{"KeyLink", QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'))},
                             {"text", QStringLiteral("big-%1-").arg(i, 5, 10, QLatin1Char('0')) + QString(3000, 'a')}});
            return update(ses, "Big", MDR_FLAG_INSERT, recs) == 0;
        }));
        {
            Reader sound(file.path);
            QVERIFY(!sound.view("Big", {}, zunsrv::RowEngine(engine)).startsWith('!'));
        }
        QVERIFY(damage::overwritePageHolding(file.path, "big-00200-"));
        Reader r(file.path);
        const QByteArray got = r.view("Big", {}, zunsrv::RowEngine(engine));
        QVERIFY2(got.startsWith("!") && got.contains("ошибка чтения базы данных"), got.left(200).constData());
    }
};

QTEST_MAIN(TestServerRows)
#include "tst_server_rows.moc"
