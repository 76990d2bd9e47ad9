// Opening a large table in the editor, beside Qt's own way of showing the
// same rows and beside reading them straight from SQLite.
//
// A three-table chain with 20 columns (references, an enumeration and a memo
// among them) is seeded into a SQLite file through the server, once per
// size. Seeding and each measurement run in child processes of their own: a
// process inherits its parent's peak memory, so the parent stays small and
// the peak of one way does not hide another's:
//   editor: the whole road of a load (chain walk, structures, "GetTableView"
//           on the in-process server, unpacking, keys, grid, first row
//           selected) up to the shown window; then the table is closed,
//           opened again and sorted by a text column;
//   qt:     a QSqlQueryModel on the same joined select, fetched to the end,
//           in a shown QTableView;
//   floor:  the same joined select read with SQLite's C interface, every
//           value copied into memory: what any way has to pay.
// Each child prints its figures (wall time, peak and kept resident memory);
// the parent prints the medians and their ratios.
//
//   bench_editor [--sizes N,N,...] [--runs N] [--dir DIR]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchClient.h"
#include "EditorFixture.h"
#include "ZunCliSes.h"
#include "ZunServer.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"

namespace {

using bench::currentRssKb;
using bench::peakRssKb;
using bench::resetPeak;

constexpr int kSeedBatch = 50000;
const char* const kStates[] = {"Норма", "Предупреждение", "Авария", "Отключено"};

QString seed(const QString& file, int rows)
{
    using fixture::NewField;
    ZunServer server;
    if (!server.open(file))
        return server.errorText();
    CZunCliSes ses(&server);
    auto key = [] { return NewField{"KeyLink", "GUID", "Ключ", {}, {}, 32}; };
    const QList<fixture::NewTable> tables = {
        {"K_BREF", "BRef", "Справочник", {}, "FIELDS=name", {}, {key(), {"name", "CHAR", "Имя", {}, {}, 60}}},
        {"K_BROOT", "BRoot", "Корень", {}, {}, {},
         {key(),
          {"title", "CHAR", "Название", {}, {}, 80},
          {"code", "INTEGER", "Код", {}, {}, 4},
          {"value", "FLOAT", "Значение", {}, {}, 8},
          {"flag", "BOOLEAN", "Признак", {}, {}, 1},
          {"stamp", "DATETIME", "Время", {}, {}, 8},
          {"ref", "GUID_REF", "Ссылка", "K_BREF", {}, 32},
          {"state", "INTEGER", "Состояние", {}, "\"ENUM=Норма,Предупреждение,Авария,Отключено\"", 4},
          {"note", "MEMO", "Примечание", {}, {}, 0}}},
        {"K_BMID", "BMid", "Середина", "K_BROOT", {}, {},
         {key(),
          {"m1", "CHAR", "Поле М1", {}, {}, 40},
          {"m2", "INTEGER", "Поле М2", {}, {}, 4},
          {"m3", "FLOAT", "Поле М3", {}, {}, 8},
          {"ref2", "GUID_REF", "Вторая ссылка", "K_BREF", {}, 32},
          {"m4", "CHAR", "Поле М4", {}, {}, 40}}},
        {"K_BLEAF", "BLeaf", "Лист", "K_BMID", {}, {},
         {key(),
          {"l1", "CHAR", "Поле Л1", {}, {}, 40},
          {"l2", "INTEGER", "Поле Л2", {}, {}, 4},
          {"l3", "FLOAT", "Поле Л3", {}, {}, 8},
          {"l4", "BOOLEAN", "Поле Л4", {}, {}, 1},
          {"l5", "CHAR", "Поле Л5", {}, {}, 40},
          {"l6", "INTEGER", "Поле Л6", {}, {}, 4}}}};
    for (const auto& t : tables) {
        const QString why = fixture::createTable(ses, t);
        if (!why.isEmpty())
            return t.nameLat + ": " + why;
    }
    QList<fixture::Values> refs;
    for (int i = 0; i < 1000; ++i)
        refs.append({{"KeyLink", QStringLiteral("R%1").arg(i)}, {"name", QStringLiteral("Объект справочника %1").arg(i)}});
    if (fixture::insertRecords(ses, "BRef", refs) != 0)
        return QStringLiteral("BRef records");
    // In batches, each its own block: one block of a million records would
    // hold every record and its notification in memory at once.
    for (int from = 0; from < rows; from += kSeedBatch) {
        QList<fixture::Values> root, mid, leaf;
        for (int i = from; i < std::min(rows, from + kSeedBatch); ++i) {
            const QString k = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
            root.append({{"KeyLink", k},
                         {"title", QStringLiteral("Запись номер %1 корневой таблицы").arg(i)},
                         {"code", i},
                         {"value", i * 0.25},
                         {"flag", i % 2 == 0},
                         {"stamp", 45000.0 + i / 1440.0},
                         {"ref", QStringLiteral("R%1").arg(i % 1000)},
                         {"state", i % 4},
                         {"note", QStringLiteral("Примечание к записи %1").arg(i)}});
            mid.append({{"KeyLink", k},
                        {"m1", QStringLiteral("М1-%1").arg(i)},
                        {"m2", i * 3},
                        {"m3", i / 7.0},
                        {"ref2", QStringLiteral("R%1").arg((i * 7) % 1000)},
                        {"m4", QStringLiteral("М4-%1").arg(i)}});
            leaf.append({{"KeyLink", k},
                         {"l1", QStringLiteral("Л1-%1").arg(i)},
                         {"l2", i % 97},
                         {"l3", i * 1.5},
                         {"l4", i % 3 == 0},
                         {"l5", QStringLiteral("Л5-%1").arg(i)},
                         {"l6", -i}});
        }
        const int rc = fixture::insertChainRecords(ses, {{"BRoot", root}, {"BMid", mid}, {"BLeaf", leaf}});
        for (MDXCliParam* m : ses.TakeMessages())
            ses.PrmFree(m);
        if (rc != 0)
            return QStringLiteral("chain records from %1: %2").arg(from).arg(rc);
    }
    return QString();
}

// One child's figures by name.
using bench::Figures;
using bench::report;

// Times one step and takes the peak it reached above the given base.
template <class Step>
void measure(Figures& f, const std::string& name, long baseKb, Step step)
{
    resetPeak();
    QElapsedTimer t;
    t.start();
    step();
    QApplication::processEvents();
    f[name + "_ms"] = t.nsecsElapsed() / 1e6;
    f[name + "_peak_mb"] = std::max(0L, peakRssKb() - baseKb) / 1024.0;
}

int gridColumn(ZunTabGroup_Lite* grid, const QString& name)
{
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        if (const ColumnParam* p = grid->GetColumnParam(i); p && p->name == name)
            return i;
    return -1;
}

int runEditor(const QString& file)
{
    bench::Client client;
    if (!client.open(file))
        return 2;
    auto editor = std::make_unique<ZunTableEditor>(client.app.get());
    editor->ModuleStart();
    editor->show();
    QApplication::processEvents();
    Figures f;
    const long baseKb = currentRssKb();
    measure(f, "open", baseKb, [&] { editor->on_signalLoadTable(QStringLiteral("K_BLEAF")); });
    f["rows"] = editor->m_grid ? editor->m_grid->model()->rowCount() : -1;
    f["after_mb"] = (currentRssKb() - baseKb) / 1024.0;
    editor->on_actCloseTable_triggered();
    QApplication::processEvents();
    f["kept_mb"] = (currentRssKb() - baseKb) / 1024.0;
    measure(f, "reopen", baseKb, [&] { editor->on_signalLoadTable(QStringLiteral("K_BLEAF")); });
    const int title = editor->m_grid ? gridColumn(editor->m_grid, QStringLiteral("title")) : -1;
    measure(f, "sort", baseKb, [&] { editor->m_grid->SetSortByColumn(title, 0); });
    f["sorted"] = title >= 0 && editor->m_grid->model()->index(0, title).data().toString()
                                    == QStringLiteral("Запись номер 0 корневой таблицы");
    report(f);
    editor->ModuleStop();
    return f["rows"] > 0 ? 0 : 3;
}

// The page cache the server gives its connection, given to every way: the
// join reads each parent's pages again and again, and a smaller cache would
// make a way slow for a reason of no interest here.
const char* const kCachePragma = "pragma cache_size = -8192";

// The select that shows what the editor shows: the chain joined, the
// references' names, the enumeration's item and the memo's first line.
QString joinedSelect()
{
    QString states = QStringLiteral("case r.\"state\"");
    for (int i = 0; i < 4; ++i)
        states += QStringLiteral(" when %1 then '%2'").arg(i).arg(QString::fromUtf8(kStates[i]));
    states += QStringLiteral(" end");
    return QStringLiteral(
               "select r.\"KeyLink\", r.\"title\", r.\"code\", r.\"value\", r.\"flag\", r.\"stamp\", r.\"ref\", "
               "b1.\"name\", r.\"state\", %1, r.\"note\", "
               "substr(replace(replace(r.\"note\", char(13), ' '), char(10), ' '), 1, 100), "
               "m.\"m1\", m.\"m2\", m.\"m3\", m.\"ref2\", b2.\"name\", m.\"m4\", "
               "l.\"l1\", l.\"l2\", l.\"l3\", l.\"l4\", l.\"l5\", l.\"l6\" "
               "from \"BLeaf\" l left join \"BMid\" m on m.\"KeyLink\" = l.\"KeyLink\" "
               "left join \"BRoot\" r on r.\"KeyLink\" = l.\"KeyLink\" "
               "left join \"BRef\" b1 on b1.\"KeyLink\" = r.\"ref\" "
               "left join \"BRef\" b2 on b2.\"KeyLink\" = m.\"ref2\"")
        .arg(states);
}

int runQt(const QString& file)
{
    Figures f;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(file);
        if (!db.open())
            return 2;
        QSqlQuery(db).exec(QString::fromLatin1(kCachePragma));
        auto view = std::make_unique<QTableView>();
        view->resize(1131, 813);
        view->show();
        QApplication::processEvents();
        const long baseKb = currentRssKb();
        QSqlQueryModel* model = nullptr;
        measure(f, "open", baseKb, [&] {
            model = new QSqlQueryModel(view.get());
            model->setQuery(joinedSelect(), db);
            while (model->canFetchMore())
                model->fetchMore();
            view->setModel(model);
        });
        f["rows"] = model->rowCount();
        f["after_mb"] = (currentRssKb() - baseKb) / 1024.0;
        if (model->lastError().isValid())
            std::fprintf(stderr, "%s\n", qPrintable(model->lastError().text()));
        view->setModel(nullptr);
        delete model;
        QApplication::processEvents();
        f["kept_mb"] = (currentRssKb() - baseKb) / 1024.0;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    report(f);
    return 0;
}

// Every value of the joined select copied into memory: numbers in cells,
// texts end to end in one buffer.
struct FloorCell {
    int type;
    int len;
    union {
        sqlite3_int64 i;
        double d;
        size_t at;
    };
};

// Filled in blocks that never move, as a program that does not know the
// row count in advance would.
template <class T>
class Blocks {
public:
    T* add(size_t n)
    {
        if (m_blocks.empty() || m_left < n) {
            m_cap = std::max(n, kBlock);
            m_blocks.emplace_back(new T[m_cap]);
            m_left = m_cap;
        }
        T* p = m_blocks.back().get() + (m_cap - m_left);
        m_left -= n;
        m_size += n;
        return p;
    }
    size_t size() const { return m_size; }
    void clear()
    {
        m_blocks.clear();
        m_left = m_size = 0;
    }

private:
    static constexpr size_t kBlock = 1 << 16;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_cap = 0;
    size_t m_left = 0;
    size_t m_size = 0;
};

int runFloor(const QString& file)
{
    Figures f;
    const long baseKb = currentRssKb();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 2;
    sqlite3_exec(db, kCachePragma, nullptr, nullptr, nullptr);
    Blocks<FloorCell> cells;
    Blocks<char> texts;
    int rc = SQLITE_OK;
    measure(f, "open", baseKb, [&] {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = joinedSelect().toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), sql.size(), &stmt, nullptr);
        const int n = sqlite3_column_count(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                FloorCell& cell = *cells.add(1);
                cell.type = sqlite3_column_type(stmt, c);
                cell.len = 0;
                if (cell.type == SQLITE_INTEGER) {
                    cell.i = sqlite3_column_int64(stmt, c);
                } else if (cell.type == SQLITE_FLOAT) {
                    cell.d = sqlite3_column_double(stmt, c);
                } else if (cell.type != SQLITE_NULL) {
                    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    cell.len = sqlite3_column_bytes(stmt, c);
                    cell.at = texts.size();
                    std::memcpy(texts.add(size_t(cell.len)), p, size_t(cell.len));
                }
            }
            f["rows"] += 1;
        }
        sqlite3_finalize(stmt);
    });
    f["after_mb"] = (currentRssKb() - baseKb) / 1024.0;
    sqlite3_close(db);
    cells.clear();
    texts.clear();
    f["kept_mb"] = (currentRssKb() - baseKb) / 1024.0;
    report(f);
    return rc == SQLITE_DONE ? 0 : 3;
}

Figures child(const QString& mode, const QString& file)
{
    const Figures f = bench::runChild({QStringLiteral("--child"), mode, QStringLiteral("--db"), file});
    return f.count("open_ms") ? f : Figures{{"rows", -1}};
}

// Each figure's own median over the runs.
Figures median(const QList<Figures>& runs)
{
    return bench::medianOfEach(runs);
}

struct SizeFigures {
    int rows = 0;
    Figures editor, qt, floor;
};

bool seedFile(const QString& file, int rows)
{
    if (QFile::exists(file))
        return true;
    // Seeded in a child too: a child inherits the peak memory of its parent,
    // so the parent stays small.
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    const double seconds = bench::seedInChild({"--db", part, "--rows", QString::number(rows)});
    if (seconds < 0 || !QFile::rename(part, file))
        return false;
    std::printf("seeded %d chain records in %.1f s\n", rows, seconds);
    std::fflush(stdout);
    return true;
}

void printSize(const SizeFigures& s)
{
    const Figures &e = s.editor, &q = s.qt, &fl = s.floor;
    std::printf("\n%d records (median of the runs)\n", s.rows);
    std::printf("%-36s %10s %10s %10s %10s\n", "", "time, ms", "peak, MB", "after, MB", "kept, MB");
    auto line = [](const char* what, const Figures& f) {
        std::printf("%-36s %10.1f %10.1f %10.1f %10.1f\n", what, f.at("open_ms"), f.at("open_peak_mb"),
                    f.at("after_mb"), f.at("kept_mb"));
    };
    line("editor (whole road, grid)", e);
    line("Qt (QSqlQueryModel, QTableView)", q);
    line("floor (SQLite C interface, copy)", fl);
    std::printf("ratio editor / floor: time %.2f\n", e.at("open_ms") / fl.at("open_ms"));
    std::printf("ratio editor / Qt:    time %.2f, peak %.2f, kept %.2f\n", e.at("open_ms") / q.at("open_ms"),
                e.at("open_peak_mb") / q.at("open_peak_mb"), e.at("kept_mb") / std::max(0.1, q.at("kept_mb")));
    std::printf("editor: close and reopen %.1f ms, reopen peak %.1f MB (first open %.1f MB, ratio %.2f); "
                "sort by a text column %.1f ms%s\n",
                e.at("reopen_ms"), e.at("reopen_peak_mb"), e.at("open_peak_mb"),
                e.at("reopen_peak_mb") / e.at("open_peak_mb"), e.at("sort_ms"), e.at("sorted") ? "" : " (WRONG ORDER)");
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenByDefault();
    QApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"sizes", "record counts of the chain, separated by commas", "N,N", "10000,100000,1000000"},
                    {"runs", "runs of each way (each figure is the median)", "N", "3"},
                    {"dir", "folder of the seeded database files (kept; seeded when missing)", "DIR"},
                    {"db", "internal: database file of a child", "FILE"},
                    {"rows", "internal: records to seed", "N"},
                    {"child", "internal: one measurement", "MODE"}});
    cli.process(a);
    if (cli.isSet("child")) {
        const QString mode = cli.value("child");
        if (mode == "seed") {
            return bench::seedStatus(seed(cli.value("db"), cli.value("rows").toInt()));
        }
        if (mode == "floor")
            return runFloor(cli.value("db"));
        return mode == "editor" ? runEditor(cli.value("db")) : runQt(cli.value("db"));
    }
    QTemporaryDir tmp;
    const QString dir = cli.isSet("dir") ? cli.value("dir") : tmp.path();
    QDir().mkpath(dir);
    const int runs = std::max(1, cli.value("runs").toInt());
    QList<SizeFigures> sizes;
    bool ok = true;
    for (const QString& n : cli.value("sizes").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        SizeFigures s;
        s.rows = n.toInt();
        const QString file = QDir(dir).filePath(QStringLiteral("chain-%1.db").arg(s.rows));
        if (s.rows <= 0 || !seedFile(file, s.rows))
            return 1;
        QList<Figures> e, q, fl;
        // Interleaved, so that a busy spell of the machine falls on every way.
        for (int i = 0; i < runs; ++i) {
            e << child("editor", file);
            q << child("qt", file);
            fl << child("floor", file);
        }
        s.editor = median(e);
        s.qt = median(q);
        s.floor = median(fl);
        ok = ok && s.editor.at("rows") == s.rows && s.qt.at("rows") == s.rows && s.floor.at("rows") == s.rows;
        printSize(s);
        sizes << s;
    }
    if (sizes.size() > 1) {
        std::printf("\ncost per 1,000 records, ms (editor / Qt / floor):");
        for (const SizeFigures& s : sizes)
            std::printf("  %d: %.2f / %.2f / %.2f", s.rows, s.editor.at("open_ms") * 1000 / s.rows,
                        s.qt.at("open_ms") * 1000 / s.rows, s.floor.at("open_ms") * 1000 / s.rows);
        std::printf("\n");
    }
    std::printf("(the editor's figures include the in-process stand-in server)\n");
    return ok ? 0 : 1;
}
