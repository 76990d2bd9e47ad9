// The table constructor's start-up on a large schema, beside reading the same
// schema rows with a plain QSqlQuery.
//
// 2,000 tables of 30 fields in 20 folders are created through the server's
// schema requests in a SQLite file. Each measurement runs in a child process
// of its own:
//   constructor: ModuleStart (the four caches through "TableRecords", their
//                keys, the tree, the combo boxes), then selecting tables one
//                after another (form and field list);
//   qt:          select * from Tables, Fields, TablesType and FieldsType,
//                every value read.
// The parent prints the medians and the ratio.
//
//   bench_constructor [--tables N] [--fields N] [--runs N] [--db FILE]
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchChild.h"
#include "BenchClient.h"
#include "EditorFixture.h"
#include "NewTransModel.h"
#include "NewTreeModel.h"
#include "ZunCliSes.h"
#include "ZunServer.h"
#include "ZunTableConstructor.h"
#include "ui_ZunTableConstructor.h"

namespace {

const int kFolders = 20;

// The number is padded to four digits, so table 7 has the key $Tbl_BenchT0007. seed() builds
// parent and reference keys with the same function, so they match the keys of the tables created.
QString tableKey(int i) { return QStringLiteral("$Tbl_BenchT%1").arg(i, 4, 10, QLatin1Char('0')); }

// Fills the file through a server and session of its own and returns an empty string on success,
// otherwise the reason, which seedStatus() turns into the child's exit status. The folders go in
// before the tables that name them.
QString seed(const QString& file, int tables, int fields)
{
    using fixture::NewField;
    ZunServer server;
    if (!server.open(file))
        return server.errorText();
    CZunCliSes ses(&server);
    QList<fixture::Values> folders;
    for (int f = 0; f < kFolders; ++f)
        folders.append({{"KeyLink", QStringLiteral("TABLES_T%1").arg(f + 1, 2, 10, QLatin1Char('0'))},
                        {"nameLoc", QStringLiteral("Папка %1").arg(f + 1)},
                        {"hide", false}});
    if (fixture::insertRecords(ses, QStringLiteral("TablesType"), folders) != 0)
        return QStringLiteral("folders");
    const char* const types[] = {"CHAR", "INTEGER", "FLOAT", "BOOLEAN", "DATETIME", "MEMO", "GUID_REF"};
    for (int i = 0; i < tables; ++i) {
        fixture::NewTable t;
        t.key = tableKey(i);
        t.nameLat = QStringLiteral("BenchT%1").arg(i, 4, 10, QLatin1Char('0'));
        t.nameLoc = QStringLiteral("Таблица номер %1").arg(i);
        // Tables are dealt out to the folders in turn: table 0 goes to TABLES_T01, table 19 to
        // TABLES_T20 and table 20 to TABLES_T01 again. With 2,000 tables each folder gets 100.
        t.folderKey = QStringLiteral("TABLES_T%1").arg(i % kFolders + 1, 2, 10, QLatin1Char('0'));
        // Every tenth table inherits from the one before it.
        if (i % 10 == 9)
            t.parentKey = tableKey(i - 1);
        t.fields.append({"KeyLink", "GUID", QStringLiteral("Ключ"), {}, {}, 32});
        // Starts at 1 because the key field above counts as one of the fields: 30 fields are
        // KeyLink and f1 to f29.
        for (int f = 1; f < fields; ++f) {
            // The types repeat every seven fields: f1 is INTEGER, f6 GUID_REF, f7 CHAR. A table of
            // 30 fields thus has four references: f6, f13, f20 and f27.
            const QByteArray type = types[f % 7];
            NewField nf{"f" + QByteArray::number(f), type, QStringLiteral("Поле %1").arg(f), {}, {},
                        type == "CHAR" ? 40 : type == "GUID_REF" ? 32 : 0};
            // A reference points to the table created just before, so its target exists already;
            // table 0 has none before it and refers to itself.
            if (type == "GUID_REF")
                nf.refKey = tableKey(i > 0 ? i - 1 : 0);
            t.fields.append(nf);
        }
        const QString why = fixture::createTable(ses, t);
        if (!why.isEmpty())
            return t.nameLat + ": " + why;
    }
    return QString();
}

// A child's figures: time_ms (start-up, or reading), select_ms (one table
// selected, its form and fields shown), rows (tree rows, or schema rows read).
using bench::Figures;

// Measures start-up and selection in one child. Each failure returns its own code before report()
// is reached, so the parent gets no figures from such a run.
int runConstructor(const QString& file)
{
    bench::Client client;
    if (!client.open(file))
        return 2;
    auto window = std::make_unique<ZunTableConstructor>(client.app.get());
    window->show();
    // The empty window is shown and its events handled before the clock starts, so time_ms does
    // not include the first showing.
    QApplication::processEvents();
    Figures f{{"select_ms", 0}, {"rows", 0}};
    QElapsedTimer t;
    t.start();
    if (!window->ModuleStart())
        return 3;
    // Events that ModuleStart() left in the queue, such as repaints, belong to the start-up and
    // are handled before the clock is read.
    QApplication::processEvents();
    f["time_ms"] = t.nsecsElapsed() / 1e6;
    NewTreeModel* tree = window->m_treeModel;
    // Counts each top row and its direct children: a folder of 100 tables adds 101.
    for (int r = 0; r < tree->rowCount(); ++r)
        f["rows"] += 1 + tree->rowCount(tree->index(r, 0));
    // Tables spread over the tree, each selected as a click would.
    QList<QModelIndex> picks;
    for (int r = 0; r < tree->rowCount(); ++r) {
        const QModelIndex folder = tree->index(r, 0);
        // Takes every 25th child: of 100 in a folder, rows 0, 25, 50 and 75. The picks are
        // gathered before the clock restarts, so the search costs select_ms nothing. They are
        // plain indexes, valid only while the tree's rows stay as they are.
        for (int c = 0; c < tree->rowCount(folder); c += 25)
            picks << tree->index(c, 0, folder);
    }
    t.restart();
    for (const QModelIndex& pick : picks) {
        window->ui->tvTree->setCurrentIndex(pick);
        QApplication::processEvents();
    }
    // The mean over the picks, each with its events handled.
    f["select_ms"] = picks.isEmpty() ? 0 : t.nsecsElapsed() / 1e6 / picks.size();
    // After the last selection the field list must hold rows; an empty one means that the
    // selections did not show a table, and their time would say nothing.
    if (window->m_fltmodel->rowCount() == 0)
        return 4;
    bench::report(f);
    window->ModuleStop();
    return 0;
}

// The yardstick: the clock starts after the file is opened, as in runConstructor(), and every
// value is kept in memory until the time is taken.
int runQt(const QString& file)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(file);
        if (!db.open())
            return 2;
        Figures f{{"select_ms", 0}};
        QElapsedTimer t;
        t.start();
        QList<QVector<QVariant>> rows;
        for (const char* table : {"Tables", "Fields", "TablesType", "FieldsType"}) {
            QSqlQuery q(db);
            // Rows are read once from first to last, so Qt need not keep its own copy of them for
            // going back.
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select * from \"%1\"").arg(QLatin1String(table))))
                return 3;
            const int columns = q.record().count();
            while (q.next()) {
                QVector<QVariant> row(columns);
                for (int c = 0; c < columns; ++c)
                    row[c] = q.value(c);
                rows.append(row);
            }
        }
        f["time_ms"] = t.nsecsElapsed() / 1e6;
        f["rows"] = rows.size();
        bench::report(f);
    }
    // The block above has ended by now, so the connection object and its queries are gone; Qt
    // warns about a connection still in use if it is removed earlier.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return 0;
}

// The exit status is not asked for: an empty result is how main() learns that a run failed.
Figures child(const QString& mode, const QString& file)
{
    return bench::runChild({QStringLiteral("--child"), mode, QStringLiteral("--db"), file});
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenByDefault();
    QApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"tables", "tables of the schema", "N", "2000"},
                    {"fields", "fields of each table", "N", "30"},
                    {"runs", "runs of each way (medians are shown)", "N", "3"},
                    {"db", "database file (seeded when it does not exist)", "FILE"},
                    {"child", "internal: one measurement", "MODE"}});
    cli.process(a);
    // The same program is parent and child. A child does its one task and returns here, before the
    // parent's temporary folder is made.
    if (cli.isSet("child")) {
        const QString mode = cli.value("child");
        if (mode == "seed") {
            return bench::seedStatus(
                seed(cli.value("db"), cli.value("tables").toInt(), cli.value("fields").toInt()));
        }
        return mode == "constructor" ? runConstructor(cli.value("db")) : runQt(cli.value("db"));
    }
    QTemporaryDir dir;
    const QString file = cli.isSet("db") ? cli.value("db") : dir.filePath("bench.db");
    // An existing file is measured as it is; --tables and --fields then have no effect.
    if (!QFile::exists(file)) {
        const double s =
            bench::seedInChild({"--db", file, "--tables", cli.value("tables"), "--fields", cli.value("fields")});
        if (s < 0)
            return 1;
        std::printf("seeded %d tables of %d fields in %.1f s\n", cli.value("tables").toInt(),
                    cli.value("fields").toInt(), s);
    }
    // At least one run, even for 0 or a text that is no number (toInt() gives 0), because last()
    // and at() below need a result.
    const int runs = std::max(1, cli.value("runs").toInt());
    QList<Figures> constructorRuns, qtRuns;
    // The two ways take turns, so a slow spell of the machine is likelier to touch both than one
    // alone.
    for (int i = 0; i < runs; ++i) {
        constructorRuns << child("constructor", file);
        qtRuns << child("qt", file);
        if (constructorRuns.last().empty() || qtRuns.last().empty())
            return 1;
    }
    const Figures cm = bench::medianOfEach(constructorRuns), qm = bench::medianOfEach(qtRuns);
    const double c = cm.at("time_ms"), q = qm.at("time_ms");
    // The row counts come from the last run, not from a median, since every run reads the same
    // file.
    const int treeRows = int(constructorRuns.last().at("rows")), schemaRows = int(qtRuns.last().at("rows"));
    std::printf("%-44s %10s %8s\n", "", "time, ms", "rows");
    std::printf("%-44s %10.1f %8d\n", "constructor start-up (caches, keys, tree)", c, treeRows);
    std::printf("%-44s %10.1f %8d\n", "QSqlQuery, the four schema tables", q, schemaRows);
    std::printf("%-44s %10.2f\n", "one table selected (form, field list)", cm.at("select_ms"));
    std::printf("ratio constructor / QSqlQuery: %.2f\n", c / q);
    std::printf("(the constructor's figures include the in-process stand-in server)\n");
    return 0;
}
