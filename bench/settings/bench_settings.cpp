// Display settings touch columns only: applying a settings file, opening the
// settings dialog, its OK and "cancel changes" should cost the same on a
// table of 100,000 records as on one of 100.
//
// Two tables of 255 grid columns (the most a data array holds: "KeyLink"
// and 254 fields) are seeded into a SQLite file, one with few records and
// one with many. Each table is measured in a child process of its own,
// several times; a child loads its table into a shown editor, writes a
// settings file for all 255 columns (new orders, widths, fonts, colours,
// some hidden) and times, each repeated and the median kept:
//   apply:  reading the file and showing it in the grid (what "use
//           settings" and the load do);
//   open:   the settings dialog filled and shown;
//   ok:     every column staged, the list order changed, OK;
//   cancel: "cancel changes", back to the file's settings.
// The parent prints the medians of the runs and the large / small ratios.
//
//   bench_settings [--small N] [--large N] [--runs N] [--repeat N] [--db FILE]
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchChild.h"
#include "BenchClient.h"
#include "EditorFixture.h"
#include "SettingsFile.h"
#include "SettingsModel.h"
#include "ZunCliSes.h"
#include "ZunServer.h"
#include "ZunTabGroup_Lite.h"
#include "ZunTableEditor.h"
#include "popTableSettings.h"
#include "ui_ZunTableEditor.h"

namespace {

const int kFields = 254; // and KeyLink: 255 grid columns

QString fieldName(int i)
{
    return QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
}

QString tableOf(const QString& size)
{
    return size == "small" ? QStringLiteral("WideSmall") : QStringLiteral("WideLarge");
}

QString createWide(CZunCliSes& ses, const QString& name)
{
    fixture::NewTable t{"K_" + name, name, QStringLiteral("Широкая таблица"), {}, {}, {}, {}};
    t.fields.append({"KeyLink", "GUID", QStringLiteral("Ключ"), {}, {}, 32});
    for (int i = 1; i <= kFields; ++i)
        t.fields.append({fieldName(i).toLatin1(), i % 8 == 0 ? "CHAR" : "INTEGER",
                         QStringLiteral("Поле %1").arg(i), {}, {}, i % 8 == 0 ? 20 : 4});
    return fixture::createTable(ses, t);
}

// Records go in through SQLite directly: the server reads them as any other.
QString fillWide(const QString& file, const QString& name, int rows)
{
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(file);
        if (!db.open())
            return db.lastError().text();
        QStringList columns{QStringLiteral("\"KeyLink\"")}, marks{QStringLiteral("?")};
        for (int i = 1; i <= kFields; ++i) {
            columns << "\"" + fieldName(i) + "\"";
            marks << QStringLiteral("?");
        }
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into \"%1\" (%2) values (%3)").arg(name, columns.join(','), marks.join(',')));
        for (int r = 0; r < rows && why.isEmpty(); ++r) {
            q.bindValue(0, QStringLiteral("%1").arg(r, 32, 16, QLatin1Char('0')));
            for (int i = 1; i <= kFields; ++i)
                q.bindValue(i, i % 8 == 0 ? QVariant(QStringLiteral("т%1").arg(r % 1000)) : QVariant((r * i) % 1000));
            if (!q.exec())
                why = q.lastError().text();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return why;
}

QString seed(const QString& file, int small, int large)
{
    {
        ZunServer server;
        if (!server.open(file))
            return server.errorText();
        CZunCliSes ses(&server);
        for (const QString& name : {tableOf("small"), tableOf("large")}) {
            const QString why = createWide(ses, name);
            if (!why.isEmpty())
                return name + ": " + why;
        }
    }
    QString why = fillWide(file, tableOf("small"), small);
    return why.isEmpty() ? fillWide(file, tableOf("large"), large) : why;
}

// Settings for every column: reversed order, widths, styles, colours, a
// few hidden.
QByteArray settingsFor(const QList<flData>& records)
{
    QList<flData> changed = records;
    const int n = changed.size();
    for (int i = 0; i < n; ++i) {
        flData& r = changed[i];
        r.colOrder = n - 1 - r.ordinal;
        r.colWidth = 40 + i % 60;
        r.fontStyle = i % 4;
        r.underline = i % 3 == 0;
        r.fontColor = (i * 2654435761u) & 0xFFFFFF;
        r.visible = i % 10 != 0;
    }
    return SettingsFile::text(SettingsFile::build(changed, true));
}

// A child's figures: apply, open, ok, cancel (ms), rows, columns.
using bench::Figures;

template <typename F> double timed(int repeat, F f)
{
    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        QApplication::processEvents();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return bench::median(ms);
}

int runChild(const QString& file, const QString& size, int repeat)
{
    bench::Client client;
    if (!client.open(file))
        return 2;
    auto editor = std::make_unique<ZunTableEditor>(client.app.get());
    editor->ModuleStart();
    editor->resize(1131, 813);
    editor->show();
    editor->on_signalLoadTable("K_" + tableOf(size));
    QApplication::processEvents();
    if (!editor->m_grid)
        return 3;
    Figures f;
    f["rows"] = editor->m_grid->model()->rowCount();
    f["columns"] = editor->m_flst.size();
    QDir().mkpath(editor->m_optionsDir);
    QFile out(editor->m_optionsDir + tableOf(size) + "Cfg.xml");
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    out.write(settingsFor(editor->m_flst));
    out.close();

    f["apply"] = timed(repeat, [&] {
        editor->loadSettings();
        editor->updateGroupTableColumnParams();
        editor->updateColumnsParams();
    });
    f["open"] = timed(repeat, [&] {
        editor->ui->actOpenSettings->trigger();
        editor->m_settingsPopup->hide();
    });
    f["ok"] = timed(repeat, [&] {
        editor->ui->actOpenSettings->trigger();
        CpopTableSettings* d = editor->m_settingsPopup;
        for (int r = 0; r < d->colsModel->rowCount(); ++r) {
            const int i = d->colsModel->index(r, 1).data(Qt::EditRole).toInt();
            flData rec = editor->m_flst[i];
            rec.colWidth = 30 + r % 50;
            rec.visible = !rec.visible;
            d->changedFields.insert(QString::number(i), rec);
        }
        d->curRow = d->colsModel->rowCount() / 2;
        d->on_actShiftUp_triggered();
        d->btnOK->click();
    });
    f["cancel"] = timed(repeat, [&] { editor->on_actCancelChanges_triggered(); });
    bench::report(f);
    editor->ModuleStop();
    return 0;
}

Figures child(const QString& file, const QString& size, int repeat)
{
    return bench::runChild({"--child", size, "--db", file, "--repeat", QString::number(repeat)});
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenByDefault();
    QApplication a(argc, argv);
    QCommandLineParser cli;
    cli.addOptions({{"small", "records of the small table", "N", "100"},
                    {"large", "records of the large table", "N", "100000"},
                    {"runs", "child processes per table (the median is shown)", "N", "3"},
                    {"repeat", "repetitions of each operation in a child (its median is kept)", "N", "9"},
                    {"db", "database file (seeded when it does not exist)", "FILE"},
                    {"child", "internal: one measurement", "SIZE"}});
    cli.process(a);
    if (cli.isSet("child")) {
        if (cli.value("child") == "seed") {
            return bench::seedStatus(seed(cli.value("db"), cli.value("small").toInt(), cli.value("large").toInt()));
        }
        return runChild(cli.value("db"), cli.value("child"), std::max(1, cli.value("repeat").toInt()));
    }
    QTemporaryDir dir;
    const QString file = cli.isSet("db") ? cli.value("db") : dir.filePath("settings.db");
    if (!QFile::exists(file)) {
        const double seconds =
            bench::seedInChild({"--db", file, "--small", cli.value("small"), "--large", cli.value("large")});
        if (seconds < 0)
            return 1;
        std::printf("seeded %s and %s records of 255 columns in %.1f s\n", qPrintable(cli.value("small")),
                    qPrintable(cli.value("large")), seconds);
    }
    const int runs = std::max(1, cli.value("runs").toInt());
    const int repeat = std::max(1, cli.value("repeat").toInt());
    QList<Figures> small, large;
    bool reported = true;
    for (int i = 0; i < runs; ++i) {
        small << child(file, "small", repeat);
        large << child(file, "large", repeat);
        reported = reported && !small.last().empty() && !large.last().empty();
    }
    const Figures s = bench::medianOfEach(small), l = bench::medianOfEach(large);
    std::printf("%-26s %10s %10s %10s %10s %8s %8s\n", "", "apply, ms", "open, ms", "OK, ms", "cancel, ms", "rows",
                "columns");
    auto line = [](const char* what, const Figures& f) {
        std::printf("%-26s %10.2f %10.2f %10.2f %10.2f %8d %8d\n", what, bench::value(f, "apply"),
                    bench::value(f, "open"), bench::value(f, "ok"), bench::value(f, "cancel"),
                    int(bench::value(f, "rows", -1)), int(bench::value(f, "columns")));
    };
    line("small table", s);
    line("large table", l);
    auto ratio = [&](const char* name) { return bench::value(l, name) / bench::value(s, name); };
    std::printf("ratio large / small: apply %.2f, open %.2f, OK %.2f, cancel %.2f\n", ratio("apply"), ratio("open"),
                ratio("ok"), ratio("cancel"));
    return reported && bench::value(s, "rows", -1) > 0 && bench::value(l, "rows", -1) > 0 ? 0 : 1;
}
