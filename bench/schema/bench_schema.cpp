// Renaming one field of a large table, the way the constructor saves it,
// beside the same change made by hand in SQLite.
//
// A table of 100,000 records and eight columns is seeded into a SQLite file
// through the server. Each measurement works on a fresh copy of that file in
// a child process of its own:
//   server: "TBL_CHANGE" as the constructor sends it (the structures of
//           "Tables" and "Fields" fetched, the new structure, the table's
//           record and the renamed field's record) up to the reply, on the
//           in-process server (its checks, the rebuilt table, the schema
//           records, the notifications);
//   sqlite: in one transaction a new table with the renamed column, the
//           records copied, the old table dropped, the new one renamed, and
//           the field's "Fields" record renamed too.
// Each child prints its wall time; the parent prints the medians and their
// ratio.
//
//   bench_schema [--rows N] [--runs N]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "BenchChild.h"
#include "ServerFixture.h"

namespace {

using fx::FieldSpec;

const QString kTable = QStringLiteral("Big");
const QString kOld = QStringLiteral("title");
const QString kNew = QStringLiteral("caption");

QVector<FieldSpec> fieldsOf(const QString& titleName)
{
    return {{"KeyLink", "GUID", 32, {}, {}, fx::fieldKey(kTable, "KeyLink")},
            {titleName, "CHAR", 80, {}, {}, fx::fieldKey(kTable, kOld)},
            {"code", "INTEGER", 0, {}, {}, fx::fieldKey(kTable, "code")},
            {"value", "FLOAT", 0, {}, {}, fx::fieldKey(kTable, "value")},
            {"flag", "BOOLEAN", 0, {}, {}, fx::fieldKey(kTable, "flag")},
            {"stamp", "DATETIME", 0, {}, {}, fx::fieldKey(kTable, "stamp")},
            {"note", "MEMO", 0, {}, {}, fx::fieldKey(kTable, "note")},
            {"ref", "GUID_REF", 32, "$Tbl_Big", {}, fx::fieldKey(kTable, "ref")}};
}

QString seed(const QString& file, int rows)
{
    ZunServer server;
    if (!server.open(file))
        return server.errorText();
    CZunCliSes ses(&server);
    Arr folder;
    if (fx::packet(ses, "TableStructure", "TablesType", folder) != 0)
        return QStringLiteral("TablesType");
    fx::addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
    if (ses.SqlUpdate("TablesType", folder, true, nullptr) != 0)
        return QStringLiteral("folder");
    QString why;
    if (fx::createTable(ses, kTable, fieldsOf(kOld), {}, {}, &why) != 0)
        return why;
    QList<fx::Values> records;
    for (int i = 0; i < rows; ++i) {
        const QString k = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        records.append({{"KeyLink", k},
                        {kOld, QStringLiteral("Запись номер %1 большой таблицы").arg(i)},
                        {"code", i},
                        {"value", i * 0.25},
                        {"flag", i % 2 == 0},
                        {"stamp", 45000.0 + i / 1440.0},
                        {"note", QStringLiteral("Примечание к записи %1").arg(i)},
                        {"ref", QStringLiteral("%1").arg(i / 2, 32, 16, QLatin1Char('0'))}});
    }
    if (fx::update(ses, kTable.toUtf8().constData(), MDR_FLAG_INSERT, records) != 0)
        return QStringLiteral("records");
    fx::takeNotes(ses);
    return {};
}

// A child's figures: time_ms, and rows, the records that carry the renamed
// column afterwards.
using bench::Figures;

// Records that carry the renamed column with its values, read back by hand.
int checkRenamed(const QString& file)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open()
            && q.exec(QStringLiteral("select count(*) from \"Big\" where \"caption\" like 'Запись номер %' "
                                     "and (select count(*) from \"Fields\" where \"nameLat\" = 'caption') = 1"))
            && q.next())
            rows = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

int runServer(const QString& file)
{
    Figures f;
    {
        ZunServer server;
        if (!server.open(file))
            return 2;
        CZunCliSes ses(&server, QStringLiteral("bench"));
        QElapsedTimer t;
        t.start();
        Arr tbl, tables, fields;
        if (fx::packet(ses, "TableStructure", "Tables", tables) || fx::packet(ses, "TableStructure", "Fields", fields))
            return 3;
        const QVector<FieldSpec> now = fieldsOf(kNew);
        fx::structureOf(tbl, now);
        fx::addTablesRecord(tables, MDR_FLAG_UPDATE, "$Tbl_Big", kTable, {}, {});
        fx::addFieldRecord(fields, MDR_FLAG_UPDATE, "$Tbl_Big", now.at(1), 1);
        QString why;
        const int status = fx::schemaRequest(ses, "TBL_CHANGE", kTable, tbl, tables, fields, &why);
        f["time_ms"] = t.nsecsElapsed() / 1e6;
        if (status != 0) {
            std::fprintf(stderr, "TBL_CHANGE: %d %s\n", status, qPrintable(why));
            return 4;
        }
    }
    f["rows"] = checkRenamed(file);
    bench::report(f);
    return 0;
}

bool execAll(QSqlDatabase& db, const QStringList& statements)
{
    QSqlQuery q(db);
    for (const QString& s : statements)
        if (!q.exec(s)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(s), qPrintable(q.lastError().text()));
            return false;
        }
    return true;
}

int runSqlite(const QString& file)
{
    Figures f;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(file);
        if (!db.open())
            return 2;
        // The server's page cache, so that both ways copy with the same memory.
        execAll(db, {QStringLiteral("pragma cache_size = -65536")});
        QElapsedTimer t;
        t.start();
        const bool ok = db.transaction()
                        && execAll(db, {QStringLiteral("create table \"Big_new\" (\"KeyLink\" text not null primary key, "
                                                       "\"caption\" text, \"code\" integer, \"value\" float, "
                                                       "\"flag\" boolean, \"stamp\" float, \"note\" text, \"ref\" text)"),
                                        QStringLiteral("insert into \"Big_new\" (\"KeyLink\", \"caption\", \"code\", "
                                                       "\"value\", \"flag\", \"stamp\", \"note\", \"ref\") "
                                                       "select \"KeyLink\", \"title\", \"code\", \"value\", \"flag\", "
                                                       "\"stamp\", \"note\", \"ref\" from \"Big\""),
                                        QStringLiteral("drop table \"Big\""),
                                        QStringLiteral("alter table \"Big_new\" rename to \"Big\""),
                                        QStringLiteral("update \"Fields\" set \"nameLat\" = 'caption' "
                                                       "where \"KeyLink\" = 'F_Big_title'")})
                        && db.commit();
        f["time_ms"] = t.nsecsElapsed() / 1e6;
        db.close();
        if (!ok)
            return 4;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    f["rows"] = checkRenamed(file);
    bench::report(f);
    return 0;
}

Figures child(const QString& mode, const QString& seeded, const QString& work)
{
    QFile::remove(work);
    if (!QFile::copy(seeded, work))
        return {};
    return bench::runChild({QStringLiteral("--child"), mode, QStringLiteral("--db"), work});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"rows", "records of the table", "N", "100000"},
                    {"runs", "runs of each way (the median is shown)", "N", "3"},
                    {"db", "internal: the database of one measurement", "FILE"},
                    {"child", "internal: one measurement", "MODE"}});
    cli.process(a);
    if (cli.isSet("child")) {
        const QString mode = cli.value("child");
        if (mode == "seed") {
            return bench::seedStatus(seed(cli.value("db"), cli.value("rows").toInt()));
        }
        return mode == "server" ? runServer(cli.value("db")) : runSqlite(cli.value("db"));
    }
    QTemporaryDir dir;
    const QString seeded = dir.filePath("seeded.db"), work = dir.filePath("work.db");
    const int rows = cli.value("rows").toInt();
    const double seconds = bench::seedInChild({"--db", seeded, "--rows", QString::number(rows)});
    if (seconds < 0)
        return 1;
    std::printf("seeded %d records in %.1f s\n", rows, seconds);
    const int runs = std::max(1, cli.value("runs").toInt());
    QList<Figures> serverRuns, sqliteRuns;
    for (int i = 0; i < runs; ++i) {
        serverRuns << child("server", seeded, work);
        sqliteRuns << child("sqlite", seeded, work);
    }
    const Figures s = bench::runOfMedian(serverRuns, "time_ms"), q = bench::runOfMedian(sqliteRuns, "time_ms");
    const double sMs = bench::value(s, "time_ms", -1), qMs = bench::value(q, "time_ms", -1);
    const int sRows = int(bench::value(s, "rows", -1)), qRows = int(bench::value(q, "rows", -1));
    std::printf("%-44s %10s %8s\n", "rename of one field", "time, ms", "rows");
    std::printf("%-44s %10.1f %8d\n", "TBL_CHANGE (structures, request, reply)", sMs, sRows);
    std::printf("%-44s %10.1f %8d\n", "by hand (new table, copy, drop, rename)", qMs, qRows);
    std::printf("ratio TBL_CHANGE / by hand: %.2f\n", sMs / qMs);
    std::printf("(TBL_CHANGE includes the in-process stand-in server)\n");
    return sRows == rows && qRows == rows ? 0 : 1;
}
