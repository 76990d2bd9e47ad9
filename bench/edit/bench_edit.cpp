// Editing speed of the table editor, each figure beside its yardstick, on a
// three-table chain of 100,000 records in a SQLite file:
//   group:   one field edited in the property sheet over 1,000 selected rows
//            and saved as one block (every chain table's part of each record
//            travels, and the server writes the notifications);
//   raw:     the same 1,000 values in one transaction of prepared updates
//            through Qt SQL;
//   whole:   the same records written whole in one such transaction, every
//            field of every chain table, as the editor's block carries them;
//   updates: a batch of 10,000 updates by another user, applied to the open
//            table by MessageOn (one re-read, one grid update);
//   deletes: a batch of 10,000 deletions by another user, applied the same way;
//   reopen:  opening the same table again;
//   select:  one row selected and the sheet filled for it (from the server),
//            and every row selected, the sheet showing their common values.
// Every way runs in a child process of its own on a fresh copy of the file;
// the parent prints the medians and the ratios.
//
//   bench_edit [--rows N] [--runs N]
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include "BenchChild.h"
#include "BenchClient.h"
#include "EditorFixture.h"
#include "ZunCliSes.h"
#include "ZunPassport.h"
#include "ZunServer.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"
#include "ui_ZunTableEditor.h"

namespace {

constexpr int kGroup = 1000;
constexpr int kBatch = 10000;

QString keyOf(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

QString seed(const QString& file, int rows)
{
    using fixture::NewField;
    ZunServer server;
    if (!server.open(file))
        return server.errorText();
    CZunCliSes ses(&server);
    auto key = [] { return NewField{"KeyLink", "GUID", "Ключ", {}, {}, 32}; };
    const QList<fixture::NewTable> tables = {
        {"K_EROOT", "ERoot", "Корень", {}, {}, {},
         {key(), {"title", "CHAR", "Название", {}, {}, 80}, {"code", "INTEGER", "Код", {}, {}, 4},
          {"value", "FLOAT", "Значение", {}, {}, 8}, {"flag", "BOOLEAN", "Признак", {}, {}, 1}}},
        {"K_EMID", "EMid", "Середина", "K_EROOT", {}, {},
         {key(), {"m1", "CHAR", "Поле М1", {}, {}, 40}, {"m2", "INTEGER", "Поле М2", {}, {}, 4}}},
        {"K_ELEAF", "ELeaf", "Лист", "K_EMID", {}, {},
         {key(), {"l1", "CHAR", "Поле Л1", {}, {}, 40}, {"l2", "INTEGER", "Поле Л2", {}, {}, 4}}}};
    for (const auto& t : tables) {
        const QString why = fixture::createTable(ses, t);
        if (!why.isEmpty())
            return t.nameLat + ": " + why;
    }
    QList<fixture::Values> root, mid, leaf;
    for (int i = 0; i < rows; ++i) {
        const QString k = keyOf(i);
        root.append({{"KeyLink", k}, {"title", QStringLiteral("Запись номер %1").arg(i)}, {"code", i},
                     {"value", i * 0.25}, {"flag", i % 2 == 0}});
        mid.append({{"KeyLink", k}, {"m1", QStringLiteral("М1-%1").arg(i)}, {"m2", i * 3}});
        leaf.append({{"KeyLink", k}, {"l1", QStringLiteral("Л1-%1").arg(i)}, {"l2", i % 97}});
    }
    const int rc = fixture::insertChainRecords(ses, {{"ERoot", root}, {"EMid", mid}, {"ELeaf", leaf}});
    return rc == 0 ? QString() : QStringLiteral("chain records: %1").arg(rc);
}

// An editor on the file with the leaf table open.
struct Session {
    bench::Client client;
    std::unique_ptr<ZunTableEditor> editor;

    bool open(const QString& file)
    {
        if (!client.open(file))
            return false;
        editor = std::make_unique<ZunTableEditor>(client.app.get());
        editor->ModuleStart();
        editor->resize(1200, 800);
        editor->show();
        editor->on_signalLoadTable(QStringLiteral("K_ELEAF"));
        QApplication::processEvents();
        return editor->m_grid != nullptr;
    }
    void drop()
    {
        for (MDXCliParam* p : client.ses->TakeMessages())
            MDXParamFree(p);
    }
    ~Session()
    {
        if (editor)
            editor->ModuleStop();
    }
};

double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

int report(double ms, bool ok)
{
    bench::report({{"time_ms", ms}});
    return ok ? 0 : 3;
}

int runGroup(const QString& file)
{
    Session s;
    if (!s.open(file))
        return 2;
    ZunTableEditor* e = s.editor.get();
    QItemSelectionModel* sm = e->ui->tvTab->selectionModel();
    QAbstractItemModel* gm = e->m_grid->model();
    sm->select(QItemSelection(gm->index(0, 0), gm->index(kGroup - 1, gm->columnCount() - 1)),
               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The sheet's own edit path, as the user's typing ends in it.
    QAbstractItemModel* sheet = e->ui->twPassp->model();
    QModelIndex code;
    for (int g = 0; sheet && g < sheet->rowCount() && !code.isValid(); ++g)
        for (int r = 0; r < sheet->rowCount(sheet->index(g, 0)); ++r)
            if (sheet->index(r, 0, sheet->index(g, 0)).data(Qt::ToolTipRole) == QLatin1String("ERoot.code"))
                code = sheet->index(r, 1, sheet->index(g, 0));
    if (!code.isValid() || !sheet->setData(code, QStringLiteral("424242")))
        return 4;
    const double ms = timed([&] { e->on_actSave_triggered(); });
    return report(ms, !e->m_changed && s.client.ses->PendingCount() == 3 * kGroup);
}

// One raw transaction of prepared updates: the code alone, or (whole) every
// field of the three chain tables.
int runRaw(const QString& file, bool whole)
{
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        if (!db.open())
            return 2;
        ms = timed([&] {
            db.transaction();
            QSqlQuery code(db), root(db), mid(db), leaf(db);
            code.prepare(QStringLiteral("update \"ERoot\" set \"code\" = ? where \"KeyLink\" = ?"));
            root.prepare(QStringLiteral("update \"ERoot\" set \"title\" = ?, \"code\" = ?, \"value\" = ?, \"flag\" = ? "
                                        "where \"KeyLink\" = ?"));
            mid.prepare(QStringLiteral("update \"EMid\" set \"m1\" = ?, \"m2\" = ? where \"KeyLink\" = ?"));
            leaf.prepare(QStringLiteral("update \"ELeaf\" set \"l1\" = ?, \"l2\" = ? where \"KeyLink\" = ?"));
            for (int i = 0; i < kGroup; ++i) {
                const QString k = keyOf(i);
                if (!whole) {
                    code.addBindValue(424242);
                    code.addBindValue(k);
                    code.exec();
                    continue;
                }
                for (const QVariant& v : QVariantList{QStringLiteral("Запись номер %1").arg(i), 424242, i * 0.25, i % 2 == 0, k})
                    root.addBindValue(v);
                root.exec();
                for (const QVariant& v : QVariantList{QStringLiteral("М1-%1").arg(i), i * 3, k})
                    mid.addBindValue(v);
                mid.exec();
                for (const QVariant& v : QVariantList{QStringLiteral("Л1-%1").arg(i), i % 97, k})
                    leaf.addBindValue(v);
                leaf.exec();
            }
            db.commit();
        });
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return report(ms, true);
}

// Another user's block: 10,000 updates of the root part, or deletions of
// every part, of the first records.
int otherUser(ZunServer& server, bool remove)
{
    CZunCliSes other(&server, QStringLiteral("other"));
    other.BlockBeg();
    const QStringList tables = remove ? QStringList{"ERoot", "EMid", "ELeaf"} : QStringList{"ERoot"};
    for (const QString& t : tables) {
        CMDArray arr;
        if (!fixture::structureOf(other, t, arr))
            return -1;
        fixture::ValueStore store;
        for (int i = 0; i < kBatch; ++i) {
            MDRData* rec = MDARecNew(arr.array);
            MDRSetFlags(rec, remove ? MDR_FLAG_DELETE : MDR_FLAG_UPDATE);
            fixture::setField(arr, rec, "KeyLink", keyOf(i), store);
            if (!remove)
                fixture::setField(arr, rec, "code", -i, store);
            arr.RecPost(rec);
        }
        other.SqlUpdate(t.toUtf8().constData(), arr.array, true, nullptr);
    }
    return other.BlockEnd(true, nullptr);
}

int runBatch(const QString& file, bool remove)
{
    Session s;
    if (!s.open(file))
        return 2;
    s.drop();
    if (otherUser(s.client.server, remove) != 0)
        return 4;
    const int before = s.editor->m_grid->model()->rowCount();
    const double ms = timed([&] {
        s.client.app->DeliverMessages({s.editor.get()});
        QApplication::processEvents();
    });
    const int after = s.editor->m_grid->model()->rowCount();
    return report(ms, remove ? after == before - kBatch : after == before);
}

int runSelect(const QString& file, bool all)
{
    Session s;
    if (!s.open(file))
        return 2;
    ZunTableEditor* e = s.editor.get();
    QAbstractItemModel* gm = e->m_grid->model();
    const int row = gm->rowCount() / 2;
    const double ms = timed([&] {
        if (all)
            e->ui->tvTab->selectAll();
        else
            e->ui->tvTab->setCurrentIndex(gm->index(row, 0));
        QApplication::processEvents();
    });
    return report(ms, e->m_selectedKeys.size() == (all ? gm->rowCount() : 1));
}

int runReopen(const QString& file)
{
    Session s;
    if (!s.open(file))
        return 2;
    const double ms = timed([&] {
        s.editor->on_signalLoadTable(QStringLiteral("K_ELEAF"));
        QApplication::processEvents();
    });
    return report(ms, s.editor->m_grid != nullptr);
}

double child(const QString& mode, const QString& master, const QString& work)
{
    QFile::remove(work);
    QFile::copy(master, work); // every run starts from the same records
    // ... and with them on disk: a commit's sync would otherwise also write
    // out the whole fresh copy, a cost of the copy and not of the way measured.
    QFile copy(work);
    if (copy.open(QIODevice::ReadWrite))
        ::fsync(copy.handle());
    int exitCode = 0;
    const bench::Figures f =
        bench::runChild({QStringLiteral("--child"), mode, QStringLiteral("--db"), work}, QString(), &exitCode);
    if (exitCode != 0)
        std::fprintf(stderr, "%s: exit %d\n", qPrintable(mode), exitCode);
    return exitCode == 0 ? bench::value(f, "time_ms", -1) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenByDefault();
    qputenv("QT_LOGGING_RULES", "*.debug=false"); // the editor's column dumps
    QApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"rows", "records of the chain", "N", "100000"},
                    {"runs", "runs of each way (the median is shown)", "N", "3"},
                    {"db", "database file", "FILE"},
                    {"child", "internal: one measurement", "MODE"}});
    cli.process(a);
    if (cli.isSet("child")) {
        const QString mode = cli.value("child"), file = cli.value("db");
        if (mode == "seed") {
            return bench::seedStatus(seed(file, cli.value("rows").toInt()));
        }
        if (mode == "group")
            return runGroup(file);
        if (mode == "raw" || mode == "whole")
            return runRaw(file, mode == "whole");
        if (mode == "reopen")
            return runReopen(file);
        if (mode == "select" || mode == "selectall")
            return runSelect(file, mode == "selectall");
        return runBatch(file, mode == "deletes");
    }
    QTemporaryDir dir;
    const QString master = dir.filePath("master.db"), work = dir.filePath("work.db");
    const double seconds = bench::seedInChild({"--db", master, "--rows", cli.value("rows")});
    if (seconds < 0)
        return 1;
    std::printf("seeded %d chain records in %.1f s\n", cli.value("rows").toInt(), seconds);
    const QStringList modes = {"group", "raw", "whole", "updates", "deletes", "reopen", "select", "selectall"};
    QMap<QString, QList<double>> runs;
    for (int i = 0; i < std::max(1, cli.value("runs").toInt()); ++i)
        for (const QString& m : modes)
            runs[m].append(child(m, master, work));
    QMap<QString, double> med;
    bool ok = true;
    for (const QString& m : modes) {
        const std::vector<double> r(runs[m].begin(), runs[m].end());
        med[m] = bench::median(r);
        ok = ok && *std::min_element(r.begin(), r.end()) >= 0;
    }
    std::printf("%-58s %10s\n", "", "time, ms");
    std::printf("%-58s %10.1f\n", "group edit of 1,000 rows saved as one block", med["group"]);
    std::printf("%-58s %10.1f\n", "the same 1,000 updates, one raw transaction (Qt SQL)", med["raw"]);
    std::printf("%-58s %10.1f\n", "the same records written whole, one raw transaction", med["whole"]);
    std::printf("%-58s %10.1f\n", "10,000 remote updates applied to the open table", med["updates"]);
    std::printf("%-58s %10.1f\n", "10,000 remote deletions applied to the open table", med["deletes"]);
    std::printf("%-58s %10.1f\n", "reopening the table", med["reopen"]);
    std::printf("%-58s %10.1f\n", "one row selected, its sheet filled", med["select"]);
    std::printf("%-58s %10.1f\n", "every row selected, the common values shown", med["selectall"]);
    std::printf("ratio save / raw transaction: %.2f (/ whole records: %.2f)\n", med["group"] / med["raw"],
                med["group"] / med["whole"]);
    std::printf("ratio update batch / reopen: %.2f, deletion batch / reopen: %.2f\n", med["updates"] / med["reopen"],
                med["deletes"] / med["reopen"]);
    return ok ? 0 : 1;
}
