// The table editor's output on a large table, each beside another way of
// doing the same in the same run:
//   export:  CSV of every row of the open grid (the editor's "Экспорт" ->
//            "Все строки"), beside the sqlite3 shell writing the same joined
//            rows with -csv straight from the database file;
//   preview: the print preview of every row, shown with its first page
//            painted, beside a QTextDocument holding the same rows as a
//            table, laid out on pages of the same paper.
// The chain of 100,000 records is the one bench_editor seeds (it is asked to
// seed the file). Each way runs in a child process of its own, so that one's
// peak memory does not hide the other's; each child prints its wall time and
// its peak resident memory, the parent the medians of the runs and the
// ratios.
//
//   bench_output [--rows N] [--runs N] [--db FILE]
#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPageSize>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchChild.h"
#include "BenchClient.h"
#include "GridExport.h"
#include "ZunCliSes.h"
#include "ZunPreview.h"
#include "ZunServer.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"
#include "ui_ZunTableEditor.h"

namespace {

// The peak resident memory of the children waited for: the shell's own.
long childrenPeakKb()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

// A child's figures: time_ms, peak_kb (growth of the peak over the resident
// memory before the step), bytes (file written, or pages laid out), rows.
using bench::Figures;
using bench::currentRssKb;
using bench::resetPeak;

// The editor with the chain's leaf table open, as a user has it before the
// export or the preview.
struct OpenTable {
    bench::Client client;
    std::unique_ptr<ZunTableEditor> editor;

    explicit OpenTable(const QString& file)
    {
        client.open(file);
        editor = std::make_unique<ZunTableEditor>(client.app.get());
        editor->ModuleStart();
        editor->show();
        editor->on_signalLoadTable(QStringLiteral("K_BLEAF"));
        QApplication::processEvents();
    }
    ~OpenTable() { editor->ModuleStop(); }
    int rows() const { return editor->m_grid ? editor->m_grid->model()->rowCount() : -1; }
};

int runExport(const QString& file)
{
    OpenTable t(file);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("export.csv"));
    t.editor->m_askExportFile = [&path](QWidget*) { return path; };
    Figures f;
    const long base = currentRssKb();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    t.editor->on_actExportAll_triggered();
    f["time_ms"] = timer.nsecsElapsed() / 1e6;
    f["peak_kb"] = bench::peakRssKb() - base;
    f["bytes"] = QFileInfo(path).size();
    f["rows"] = t.rows();
    bench::report(f);
    return f["bytes"] > 0 ? 0 : 3;
}

// What the editor writes: the visible columns in the grid's order, the
// references' names, the enumeration's item, the memo's first line.
QString shellSelect()
{
    const char* const states[] = {"Норма", "Предупреждение", "Авария", "Отключено"};
    QString state = QStringLiteral("case r.\"state\"");
    for (int i = 0; i < 4; ++i)
        state += QStringLiteral(" when %1 then '%2'").arg(i).arg(QString::fromUtf8(states[i]));
    state += QStringLiteral(" end");
    const QString flag = QStringLiteral("case %1 when 1 then 'true' when 0 then 'false' end");
    return QStringLiteral(
               "select r.\"KeyLink\", r.\"title\", r.\"code\", r.\"value\", %2, r.\"stamp\", b1.\"name\", %1, "
               "substr(replace(replace(r.\"note\", char(13), ' '), char(10), ' '), 1, 100), "
               "m.\"m1\", m.\"m2\", m.\"m3\", b2.\"name\", m.\"m4\", "
               "l.\"l1\", l.\"l2\", l.\"l3\", %3, l.\"l5\", l.\"l6\" "
               "from \"BLeaf\" l left join \"BMid\" m on m.\"KeyLink\" = l.\"KeyLink\" "
               "left join \"BRoot\" r on r.\"KeyLink\" = l.\"KeyLink\" "
               "left join \"BRef\" b1 on b1.\"KeyLink\" = r.\"ref\" "
               "left join \"BRef\" b2 on b2.\"KeyLink\" = m.\"ref2\" order by 1")
        .arg(state, flag.arg(QStringLiteral("r.\"flag\"")), flag.arg(QStringLiteral("l.\"l4\"")));
}

int runShell(const QString& file)
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("shell.csv"));
    QProcess p;
    p.setStandardOutputFile(path);
    Figures f;
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), file, shellSelect()});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return 2;
    }
    f["time_ms"] = timer.nsecsElapsed() / 1e6;
    f["peak_kb"] = childrenPeakKb();
    f["bytes"] = QFileInfo(path).size();
    QFile csv(path);
    f["rows"] = csv.open(QIODevice::ReadOnly) ? csv.readAll().count('\n') - 1 : 0;
    bench::report(f);
    return 0;
}

int runPreview(const QString& file)
{
    OpenTable t(file);
    Figures f;
    const long base = currentRssKb();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    t.editor->on_actPreviewAll_triggered();
    QApplication::processEvents(); // the window shown, its first pages painted
    f["time_ms"] = timer.nsecsElapsed() / 1e6;
    f["peak_kb"] = bench::peakRssKb() - base;
    f["bytes"] = t.editor->m_preview->document().pageCount();
    f["rows"] = t.editor->m_preview->document().rowCount();
    bench::report(f);
    return f["rows"] > 0 ? 0 : 3;
}

int runTextDocument(const QString& file)
{
    OpenTable t(file);
    QTreeView* view = t.editor->ui->tvTab;
    const QAbstractItemModel* model = view->model();
    const GridExport grid(view);
    const QVector<int> columns = grid.columns();
    Figures f;
    const long base = currentRssKb();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    QTextTableFormat format;
    format.setHeaderRowCount(1); // repeated on every page
    format.setCellPadding(2);
    const int rows = model->rowCount();
    QTextTable* table = cursor.insertTable(rows + 1, columns.size(), format);
    for (int c = 0; c < columns.size(); ++c)
        table->cellAt(0, c).firstCursorPosition().insertText(
            model->headerData(columns[c], Qt::Horizontal, Qt::DisplayRole).toString());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns.size(); ++c)
            table->cellAt(r + 1, c).firstCursorPosition().insertText(
                GridExport::cellText(model->index(r, columns[c])));
    // Pages of the same paper as the preview's, laid out.
    doc.setPageSize(QPageSize(QPageSize::A4).size(QPageSize::Point).transposed());
    f["bytes"] = doc.pageCount();
    f["time_ms"] = timer.nsecsElapsed() / 1e6;
    f["peak_kb"] = bench::peakRssKb() - base;
    f["rows"] = rows;
    bench::report(f);
    return 0;
}

Figures child(const QString& mode, const QString& file)
{
    return bench::runChild({QStringLiteral("--child"), mode, QStringLiteral("--db"), file});
}

// The run of median time, with its own other figures.
Figures median(const QList<Figures>& runs)
{
    return bench::runOfMedian(runs, "time_ms");
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenByDefault();
    QApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"rows", "records of the chain", "N", "100000"},
                    {"runs", "runs of each way (the run of median time is shown)", "N", "3"},
                    {"db", "database file (seeded when it does not exist)", "FILE"},
                    {"child", "internal: one measurement", "MODE"}});
    cli.process(a);
    if (cli.isSet("child")) {
        const QString mode = cli.value("child");
        const QString file = cli.value("db");
        if (mode == "export")
            return runExport(file);
        if (mode == "shell")
            return runShell(file);
        if (mode == "preview")
            return runPreview(file);
        return runTextDocument(file);
    }
    QTemporaryDir dir;
    const QString file = cli.isSet("db") ? cli.value("db") : dir.filePath("bench.db");
    if (!QFile::exists(file)) {
        const double seconds = bench::seedInChild({"--db", file, "--rows", cli.value("rows")}, QStringLiteral(BENCH_EDITOR));
        if (seconds < 0)
            return 1;
        std::printf("seeded %d chain records in %.1f s\n", cli.value("rows").toInt(), seconds);
    }
    const int runs = std::max(1, cli.value("runs").toInt());
    QList<Figures> exports, shells, previews, documents;
    for (int i = 0; i < runs; ++i) {
        exports << child("export", file);
        shells << child("shell", file);
        previews << child("preview", file);
        documents << child("textdoc", file);
    }
    const Figures e = median(exports), s = median(shells), p = median(previews), d = median(documents);
    std::printf("%-40s %10s %14s %12s %8s\n", "", "time, ms", "peak +, MB", "size", "rows");
    auto ms = [](const Figures& f) { return bench::value(f, "time_ms"); };
    auto peakKb = [](const Figures& f) { return bench::value(f, "peak_kb"); };
    auto rowsOf = [](const Figures& f) { return int(bench::value(f, "rows", -1)); };
    auto line = [&](const char* what, const Figures& f, const char* unit) {
        std::printf("%-40s %10.1f %14.1f %9ld %s %8d\n", what, ms(f), peakKb(f) / 1024.0, long(bench::value(f, "bytes")),
                    unit, rowsOf(f));
    };
    line("export, the editor (open grid to CSV)", e, "B ");
    line("export, sqlite3 -csv (file to CSV)", s, "B ");
    line("preview, the editor (shown, page 1)", p, "pp");
    line("preview, QTextDocument table, laid out", d, "pp");
    std::printf("ratio export editor / sqlite3: time %.2f\n", ms(e) / ms(s));
    std::printf("ratio preview editor / QTextDocument: time %.4f, peak growth %.3f\n", ms(p) / ms(d),
                peakKb(p) / std::max(1.0, peakKb(d)));
    std::printf("(the shell's peak is its whole process; the others' the growth over the open table)\n");
    const bool same = rowsOf(e) == rowsOf(s) && rowsOf(p) == rowsOf(e) && rowsOf(d) == rowsOf(e) && rowsOf(e) > 0;
    return same ? 0 : 1;
}
