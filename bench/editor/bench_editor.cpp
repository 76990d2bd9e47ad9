// Opening a large table in the editor, beside Qt's own way of showing the
// same rows.
//
// A three-table chain of 100,000 records with 20 columns (references and an
// enumeration among them) is seeded into a SQLite file through the server.
// Seeding and each measurement run in child processes of their own: a
// process inherits its parent's peak memory, so the parent stays small and
// the peak of one does not hide the other's:
//   editor: the whole road of a load (chain walk, structures, "GetTableView"
//           on the in-process server, unpacking, keys, grid) up to the shown
//           window;
//   qt:     a QSqlQueryModel on the same joined select, fetched to the end,
//           in a shown QTableView.
// Each child prints its wall time and its peak resident memory; the parent
// prints the figures and their ratio.
//
//   bench_editor [--rows N] [--runs N] [--db FILE]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "EditorFixture.h"
#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunLogModule.h"
#include "ZunServer.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"

namespace {

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long currentRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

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
    QList<fixture::Values> root, mid, leaf;
    for (int i = 0; i < rows; ++i) {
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
    return rc == 0 ? QString() : QStringLiteral("chain records: %1").arg(rc);
}

struct Figures {
    double ms = 0;
    long peakKb = 0;
    long baseKb = 0;
    long afterKb = 0; // resident once the rows are shown
    int rows = 0;
};

void report(const Figures& f)
{
    std::printf("time_ms=%.1f peak_kb=%ld base_kb=%ld after_kb=%ld rows=%d\n", f.ms, f.peakKb, f.baseKb, f.afterKb,
                f.rows);
    std::fflush(stdout);
}

int runEditor(const QString& file)
{
    ZunServer server;
    if (!server.open(file))
        return 2;
    CZunCliSes ses(&server);
    QTemporaryDir base;
    CZunCliApp app(&ses, base.path());
    if (auto* log = qobject_cast<CZunLogModule*>(app.LogModule()))
        log->SetEchoToStderr(false);
    auto editor = std::make_unique<ZunTableEditor>(&app);
    editor->ModuleStart();
    editor->show();
    QApplication::processEvents();
    Figures f;
    f.baseKb = currentRssKb();
    QElapsedTimer t;
    t.start();
    editor->on_signalLoadTable(QStringLiteral("K_BLEAF"));
    QApplication::processEvents();
    f.ms = t.nsecsElapsed() / 1e6;
    f.peakKb = peakRssKb();
    f.afterKb = currentRssKb();
    f.rows = editor->m_grid ? editor->m_grid->model()->rowCount() : -1;
    report(f);
    editor->ModuleStop();
    return f.rows > 0 ? 0 : 3;
}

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
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(file);
        if (!db.open())
            return 2;
        QTableView view;
        view.resize(1131, 813);
        view.show();
        QApplication::processEvents();
        Figures f;
        f.baseKb = currentRssKb();
        QElapsedTimer t;
        t.start();
        auto* model = new QSqlQueryModel(&view);
        model->setQuery(joinedSelect(), db);
        while (model->canFetchMore())
            model->fetchMore();
        view.setModel(model);
        QApplication::processEvents();
        f.ms = t.nsecsElapsed() / 1e6;
        f.peakKb = peakRssKb();
        f.afterKb = currentRssKb();
        f.rows = model->rowCount();
        if (model->lastError().isValid())
            std::fprintf(stderr, "%s\n", qPrintable(model->lastError().text()));
        report(f);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return 0;
}

bool parse(const QByteArray& line, Figures& f)
{
    return std::sscanf(line.constData(), "time_ms=%lf peak_kb=%ld base_kb=%ld after_kb=%ld rows=%d", &f.ms,
                       &f.peakKb, &f.baseKb, &f.afterKb, &f.rows)
        == 5;
}

Figures child(const QString& mode, const QString& file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, QStringLiteral("--db"), file});
    p.waitForFinished(-1);
    Figures f;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (parse(line, f))
            return f;
    f.rows = -1;
    return f;
}

Figures median(QList<Figures> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.ms < b.ms; });
    return runs.at(runs.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"rows", "records of the chain", "N", "100000"},
                    {"runs", "runs of each way (the run of median time is shown)", "N", "3"},
                    {"db", "database file (seeded when it does not exist)", "FILE"},
                    {"child", "internal: one measurement", "MODE"}});
    cli.process(a);
    if (cli.isSet("child")) {
        const QString mode = cli.value("child");
        if (mode == "seed") {
            const QString why = seed(cli.value("db"), cli.value("rows").toInt());
            if (!why.isEmpty())
                std::fprintf(stderr, "seeding failed: %s\n", qPrintable(why));
            return why.isEmpty() ? 0 : 1;
        }
        return mode == "editor" ? runEditor(cli.value("db")) : runQt(cli.value("db"));
    }
    QTemporaryDir dir;
    const QString file = cli.isSet("db") ? cli.value("db") : dir.filePath("bench.db");
    if (!QFile::exists(file)) {
        QElapsedTimer t;
        t.start();
        // Seeded in a child too: a child inherits the peak memory of its
        // parent, so the parent stays small.
        if (QProcess::execute(QCoreApplication::applicationFilePath(),
                              {"--child", "seed", "--db", file, "--rows", cli.value("rows")})
            != 0)
            return 1;
        std::printf("seeded %d chain records in %.1f s\n", cli.value("rows").toInt(), t.elapsed() / 1000.0);
    }
    const int runs = std::max(1, cli.value("runs").toInt());
    QList<Figures> editorRuns, qtRuns;
    for (int i = 0; i < runs; ++i) {
        editorRuns << child("editor", file);
        qtRuns << child("qt", file);
    }
    const Figures e = median(editorRuns), q = median(qtRuns);
    std::printf("%-34s %10s %10s %12s %12s %8s\n", "", "time, ms", "peak, MB", "growth, MB", "after, MB", "rows");
    auto line = [](const char* what, const Figures& f) {
        std::printf("%-34s %10.1f %10.1f %12.1f %12.1f %8d\n", what, f.ms, f.peakKb / 1024.0,
                    (f.peakKb - f.baseKb) / 1024.0, (f.afterKb - f.baseKb) / 1024.0, f.rows);
    };
    line("editor (whole road, grid)", e);
    line("Qt (QSqlQueryModel, QTableView)", q);
    std::printf("ratio editor / Qt: time %.2f, peak %.2f, growth %.2f, after %.2f\n", e.ms / q.ms,
                double(e.peakKb) / q.peakKb, double(e.peakKb - e.baseKb) / std::max(1L, q.peakKb - q.baseKb),
                double(e.afterKb - e.baseKb) / std::max(1L, q.afterKb - q.baseKb));
    std::printf("(the editor's figures include the in-process stand-in server)\n");
    return e.rows > 0 && q.rows == e.rows ? 0 : 1;
}
