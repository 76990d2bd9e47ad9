// Two servers on one database file, as two host programs run them: each
// reads the schema once, and must see what the other changed in it before
// it answers from it or plans a change on it, without waiting for the
// other's notices. Two servers in one process hold two connections, which
// the database tells apart as it tells processes apart; one case runs the
// other server in a process of its own.
#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

#include "ServerFixture.h"

using namespace fx;

namespace {

const QString kT = QStringLiteral("$Tbl_T");

// The folder "F1", table T (KeyLink, v) with records T1 and T2, and the
// empty roots P and Q.
bool fill(CZunCliSes& ses)
{
    Arr folder;
    if (packet(ses, "TableStructure", "TablesType", folder) != 0)
        return false;
    addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
    return ses.SqlUpdate("TablesType", folder, true, nullptr) == 0
           && createTable(ses, "T", {field("T", "KeyLink", "GUID"), field("T", "v", "CHAR")}) == 0
           && update(ses, "T", MDR_FLAG_INSERT,
                     {{{"KeyLink", "T1"}, {"v", QStringLiteral("один")}}, {{"KeyLink", "T2"}, {"v", QStringLiteral("два")}}})
                  == 0
           && createTable(ses, "P", {field("P", "KeyLink", "GUID")}) == 0
           && createTable(ses, "Q", {field("Q", "KeyLink", "GUID")}) == 0;
}

// The first server's change, by name; 0 when it went through.
int change(CZunCliSes& ses, const QString& what)
{
    const FieldSpec key = field("T", "KeyLink", "GUID"), v = field("T", "v", "CHAR");
    if (what == "add") { // a column, with values
        const FieldSpec w = field("T", "w", "INTEGER");
        const int code = changeTable(ses, "T", kT, {}, {}, {key, v, w}, {{MDR_FLAG_INSERT, w}});
        return code ? code
                    : update(ses, "T", MDR_FLAG_UPDATE, {{{"KeyLink", "T1"}, {"w", 7}}, {{"KeyLink", "T2"}, {"w", 8}}});
    }
    if (what == "rename") {
        FieldSpec v2 = v;
        v2.name = "v2";
        return changeTable(ses, "T", kT, {}, {}, {key, v2}, {{MDR_FLAG_UPDATE, v2}});
    }
    if (what == "drop")
        return changeTable(ses, "T", kT, {}, {}, {key}, {{MDR_FLAG_DELETE, v}});
    if (what == "child") // a table under T
        return createTable(ses, "C", {field("C", "KeyLink", "GUID")}, kT);
    if (what == "table")
        return createTable(ses, "N", {field("N", "KeyLink", "GUID"), field("N", "n", "CHAR")});
    if (what == "move") // P under Q: only the Tables record changes
        return changeTable(ses, "P", "$Tbl_P", "$Tbl_Q", {}, {field("P", "KeyLink", "GUID")}, {});
    return -100;
}

// T as the session's server describes it now, plus a new field x.
int addColumn(CZunCliSes& ses)
{
    Arr now;
    if (packet(ses, "TableStructure", "T", now) != 0)
        return -100;
    QVector<FieldSpec> structure;
    for (const QString& name : fieldNames(now))
        structure.append(field("T", name, "CHAR"));
    structure.append(field("T", "x", "CHAR"));
    return changeTable(ses, "T", kT, {}, {}, structure, {{MDR_FLAG_INSERT, structure.last()}});
}

// One record, of the fields named, as a client that knows them sends it.
int save(CZunCliSes& ses, const char* table, uint32_t flags, const Values& values)
{
    Arr arr;
    QList<QByteArray> names;
    QVector<Col> cols;
    for (const auto& v : values) {
        names.append(v.first.toUtf8());
        cols.append({names.last().constData(), v.second.type() == QVariant::Int ? uint8_t(MDR_INT32) : uint8_t(MDR_TEXT)});
    }
    defineFields(arr, cols);
    addRecord(arr, flags, values);
    return ses.SqlUpdate(table, arr, true, nullptr);
}

QString contents(const QStringList& names, const QList<QVariantMap>& rows)
{
    QStringList lines = {names.join(',')};
    for (const QVariantMap& r : rows) {
        QStringList values;
        for (const QString& n : names)
            values.append(r.value(n).toString());
        lines.append(values.join(','));
    }
    return lines.join('|');
}

// What a session reads of T: its records, or its view.
QString readThrough(CZunCliSes& ses, bool view)
{
    Arr arr;
    const int code = view ? tableView(ses, "T", {"T1", "T2"}, arr) : packet(ses, "TableRecords", "T", arr);
    return code ? QStringLiteral("code %1").arg(code) : contents(fieldNames(arr), rows(arr));
}

// Another process that takes the write lock, says so, and only then adds the
// column w with values, as a server would, committing a moment later.
int holdMain(const QString& file)
{
    int code = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "hold");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (!db.open() || !q.exec("begin immediate"))
            return 92;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        QThread::msleep(500);
        for (const char* sql : {"alter table \"T\" add column \"w\" integer",
                                "insert into \"Fields\" values ('F_T_w', '$Tbl_T', 'w', 'w', '$FieldsTypeINTEGER', 2, 0, "
                                "null, 0, '', '', '', '')",
                                "update \"T\" set \"w\" = case \"KeyLink\" when 'T1' then 7 else 8 end", "commit"})
            if (!q.exec(sql))
                code = 93;
    }
    QSqlDatabase::removeDatabase("hold");
    return code;
}

// The second server in a process of its own: the change, then the exit code.
int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qstrcmp(argv[3], "hold") == 0)
        return holdMain(QString::fromLocal8Bit(argv[2]));
    ZunServer server;
    if (!server.open(QString::fromLocal8Bit(argv[2])))
        return 90;
    CZunCliSes ses(&server, QStringLiteral("другой"));
    const int code = change(ses, QString::fromLatin1(argv[3]));
    return code ? 91 : 0;
}

} // namespace

class TestServerStale : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        as = std::make_unique<ZunServer>();
        QVERIFY(as->open(file()));
        sa = std::make_unique<CZunCliSes>(as.get(), QStringLiteral("Анна"));
        QVERIFY(fill(*sa));
        bs = std::make_unique<ZunServer>();
        QVERIFY(bs->open(file())); // reads the schema as it is now
        sb = std::make_unique<CZunCliSes>(bs.get(), QStringLiteral("Борис"));
        QVERIFY(select(*sb, "select KeyLink from T").size() == 2);
    }
    void cleanup()
    {
        sa.reset();
        sb.reset();
        as.reset();
        bs.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        dir.reset();
    }

    // The second server acts on the first one's change before any notice
    // could reach it; what it does goes by the schema as it is now.
    void theOtherServerGoesByTheSchemaAsItIs_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        const QString t = "select * from T order by KeyLink";
        QTest::newRow("column added, then another added") << "add" << "column" << 0 << t
                                                          << "KeyLink,v,w,x|T1,один,7,|T2,два,8,";
        QTest::newRow("column renamed, then another added") << "rename" << "column" << 0 << t
                                                            << "KeyLink,v2,x|T1,один,|T2,два,";
        QTest::newRow("column dropped, then another added") << "drop" << "column" << 0 << t << "KeyLink,x|T1,|T2,";
        QTest::newRow("column added, then saved into") << "add" << "save" << 0 << t << "KeyLink,v,w|T1,один,9|T2,два,8";
        QTest::newRow("column renamed, then saved into") << "rename" << "save" << 0 << t << "KeyLink,v2|T1,б|T2,два";
        QTest::newRow("column added, then read") << "add" << "read" << 0 << t << "KeyLink,v,w|T1,один,7|T2,два,8";
        QTest::newRow("column renamed, then read") << "rename" << "read" << 0 << t << "KeyLink,v2|T1,один|T2,два";
        QTest::newRow("column added, then viewed") << "add" << "view" << 0 << t << "KeyLink,v,w|T1,один,7|T2,два,8";
        QTest::newRow("table made, then saved into") << "table" << "save" << 0 << "select * from N"
                                                     << "KeyLink,n|N1,н";
        // A parent keeps its table; a loop of parents is refused.
        QTest::newRow("child made, then the parent dropped") << "child" << "drop" << -2 << t
                                                              << "KeyLink,v|T1,один|T2,два";
        QTest::newRow("moved under Q, then Q under it")
            << "move" << "loop" << -2 << "select KeyLink, parent from Tables where KeyLink in ('$Tbl_P', '$Tbl_Q') order by KeyLink"
            << "KeyLink,parent|$Tbl_P,$Tbl_Q|$Tbl_Q,";
    }
    void theOtherServerGoesByTheSchemaAsItIs()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(int, code);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        QCOMPARE(change(*sa, first), 0);
        if (then == "column") {
            QCOMPARE(addColumn(*sb), code);
        } else if (then == "save") {
            const Values record = first == "add"      ? Values{{"KeyLink", "T1"}, {"w", 9}}
                                  : first == "rename" ? Values{{"KeyLink", "T1"}, {"v2", QStringLiteral("б")}}
                                                      : Values{{"KeyLink", "N1"}, {"n", QStringLiteral("н")}};
            const bool made = first == "table";
            QCOMPARE(save(*sb, made ? "N" : "T", made ? MDR_FLAG_INSERT : MDR_FLAG_UPDATE, record), code);
        } else if (then == "read" || then == "view") {
            QCOMPARE(readThrough(*sb, then == "view"), expected);
        } else if (then == "drop") {
            QCOMPARE(schemaRequest(*sb, "TBL_DELETE", "T", nullptr, nullptr, nullptr), code);
        } else if (then == "loop") {
            QCOMPARE(changeTable(*sb, "Q", "$Tbl_Q", "$Tbl_P", {}, {field("Q", "KeyLink", "GUID")}, {}), code);
        }
        QCOMPARE(raw(check), expected);
    }

    // A change of the Tables and Fields records alone (a size, a table's
    // parameters) leaves the SQL schema as it was; the other server's
    // answers follow it all the same.
    void aChangeOfTheRecordsAloneIsSeen()
    {
        FieldSpec v = field("T", "v", "CHAR");
        v.size = 40;
        QCOMPARE(changeTable(*sa, "T", kT, {}, "FIELDS=v", {field("T", "KeyLink", "GUID"), v}, {{MDR_FLAG_UPDATE, v}}), 0);
        Arr now;
        QCOMPARE(packet(*sb, "TableStructure", "T", now), 0);
        QCOMPARE(int(MDRFldSize(MDAFldByName(now, "v"))), 40);
    }

    // A block is written at its end, on the schema as it is then: a record
    // made for a column that another server has since replaced by one of
    // another type is refused, never stored as it came.
    void aBlockGoesByTheSchemaAtItsEnd()
    {
        QCOMPARE(sb->BlockBeg(), 0);
        QCOMPARE(save(*sb, "T", MDR_FLAG_UPDATE, {{"KeyLink", "T1"}, {"v", QStringLiteral("abc")}}), 0);
        QCOMPARE(change(*sa, "drop"), 0);
        FieldSpec number = field("T", "v", "INTEGER");
        number.key = "F_T_number";
        QCOMPARE(changeTable(*sa, "T", kT, {}, {}, {field("T", "KeyLink", "GUID"), number}, {{MDR_FLAG_INSERT, number}}), 0);
        QVERIFY(sb->BlockEnd(true, nullptr) != 0);
        QCOMPARE(raw("select * from T order by KeyLink"), QStringLiteral("KeyLink,v|T1,|T2,"));
    }

    // The done-when case: a second server process adds a column with values,
    // this one (which read the schema before) then changes the table.
    void aSecondProcessAddsAColumn()
    {
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {"--change", file(), "add"});
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
        QCOMPARE(addColumn(*sa), 0);
        QCOMPARE(raw("select * from T order by KeyLink"), QStringLiteral("KeyLink,v,w,x|T1,один,7,|T2,два,8,"));
        QCOMPARE(readThrough(*sa, false), QStringLiteral("KeyLink,v,w,x|T1,один,7,|T2,два,8,"));
    }

    // A change that waits for another process's write lock plans on what that
    // process committed, not on what was read before: the column it added
    // is never dropped.
    void aChangeAfterTheLockPlansOnWhatItFinds()
    {
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {"--change", file(), "hold"});
        QVERIFY(other.waitForReadyRead(60000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("locked"));
        addColumn(*sb); // may be refused: its structure leaves w out
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        QVERIFY2(raw("select KeyLink, w from T order by KeyLink") == "KeyLink,w|T1,7|T2,8",
                 qPrintable(raw("select * from T")));
    }

private:
    QString file() const { return dir->filePath("stale.db"); }

    // The file as it is, read past both servers.
    QString raw(const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::contains("raw") ? QSqlDatabase::database("raw")
                                                         : QSqlDatabase::addDatabase("QSQLITE", "raw");
        db.setDatabaseName(file());
        if (!db.isOpen() && !db.open())
            return "cannot open";
        QSqlQuery q(db);
        if (!q.exec(sql))
            return "cannot read";
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names.append(q.record().fieldName(i));
        QList<QVariantMap> found;
        while (q.next()) {
            QVariantMap r;
            for (int i = 0; i < names.size(); ++i)
                r.insert(names.at(i), q.value(i));
            found.append(r);
        }
        return contents(names, found);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZunServer> as, bs;
    std::unique_ptr<CZunCliSes> sa, sb;
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--change") == 0)
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestServerStale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_server_stale.moc"
