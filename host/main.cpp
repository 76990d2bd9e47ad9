// zun-host [--db FILE] [--base DIR] [--library FILE] [--quit-after MS]
//          [--load KEY ...] [--click NAME ...] [MODULE ...]
//
// Opens (or creates and seeds) the database, attaches a session, loads the
// module library from the program's folder and shows each named module.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunHost.h"
#include "ZunServer.h"

namespace {
// A quitAfterMs of -1 means that --quit-after was not given. ParseOptions refuses negative values,
// so the two cases cannot be confused.
struct Options {
    QString db;
    QString base;
    QString library;
    bool dbGiven = false;
    QStringList modules;
    QStringList loadKeys;
    QStringList clicks;
    int quitAfterMs = -1;
};

void Say(FILE* to, const QString& text)
{
    // The text goes out in the locale's encoding, and the flush below makes each line reach a pipe
    // at once instead of waiting in stdio's buffer.
    const QByteArray line = "zun-host: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), to);
    std::fflush(to);
}

// Returns the exit code as well, so that main can report and leave in one statement.
int Fail(const QString& text)
{
    Say(stderr, text);
    return 1;
}

// Fills *out from the command line. It returns false only for a bad --quit-after; --help and
// unknown options end the process inside parser.process() and do not come back here.
bool ParseOptions(const QStringList& arguments, Options* out, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Desktop client of the SCADA system: shows the named modules."));
    parser.addHelpOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("Database file; a new file gets the demo database. "
                                               "Default: zun.db in the user's data folder."),
                                QStringLiteral("FILE"));
    const QCommandLineOption base(QStringLiteral("base"),
                                  QStringLiteral("Folder of the client's files (log, files/Options/). "
                                                 "Default: the user's data folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption library(QStringLiteral("library"),
                                     QStringLiteral("Module library. Default: libZunTableEditor.so.2 "
                                                    "beside the program."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption quit(QStringLiteral("quit-after"),
                                  QStringLiteral("Quit cleanly after MS milliseconds (for tests)."),
                                  QStringLiteral("MS"));
    const QCommandLineOption load(QStringLiteral("load"),
                                  QStringLiteral("After start, load the table of this key in the table editor "
                                                 "(for tests; may be repeated)."),
                                  QStringLiteral("KEY"));
    const QCommandLineOption click(QStringLiteral("click"),
                                   QStringLiteral("After the loads, trigger the action or click the button of "
                                                  "this object name (for tests; may be repeated)."),
                                   QStringLiteral("NAME"));
    parser.addOptions({db, base, library, quit, load, click});
    parser.addPositionalArgument(QStringLiteral("MODULE"),
                                 QStringLiteral("Modules to open. Default: TableEditor TableConstructor."),
                                 QStringLiteral("[MODULE ...]"));
    parser.process(arguments); // --help and unknown options end here

    // This folder depends on the application name, so ReadOptions has to set the name before it
    // calls this function.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    out->base = parser.isSet(base) ? parser.value(base) : data;
    // Kept apart from the path because CheckDbPath treats the two origins differently: a default
    // folder is created, a given one must exist.
    out->dbGiven = parser.isSet(db);
    out->db = out->dbGiven ? parser.value(db) : data + QStringLiteral("/zun.db");
    // values() returns every occurrence in command-line order, so --load A --load B gives A, B;
    // value() would return the last one only.
    out->loadKeys = parser.values(load);
    out->clicks = parser.values(click);
    out->library = parser.isSet(library)
        ? parser.value(library)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/libZunTableEditor.so.2");
    out->modules = parser.positionalArguments();
    if (out->modules.isEmpty())
        out->modules = QStringList{QStringLiteral("TableEditor"), QStringLiteral("TableConstructor")};
    if (parser.isSet(quit)) {
        bool ok = false;
        // Zero is accepted and quits as soon as the steps are done. "abc" fails the conversion,
        // and -5 converts but is refused, because main reads a negative number as no limit.
        out->quitAfterMs = parser.value(quit).toInt(&ok);
        if (!ok || out->quitAfterMs < 0) {
            *error = QStringLiteral("--quit-after wants a number of milliseconds, not \"%1\"").arg(parser.value(quit));
            return false;
        }
    }
    return true;
}

// Parsed before the window system is reached, so that --help and a wrong
// option work without a display.
bool ReadOptions(int argc, char** argv, Options* out, QString* error)
{
    // A temporary application object that lets the parser and the standard paths work. It is gone
    // on return, which main needs, since Qt allows one application object at a time.
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zun-host"));
    return ParseOptions(QCoreApplication::arguments(), out, error);
}

// Qt ends the process with a bare abort when it finds no display; say what
// to do instead.
bool DisplayReachable(QString* error)
{
    // Only the environment is looked at; no connection to a display is tried. Any non-empty
    // platform name passes.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() || qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return true;
    *error = QStringLiteral("no display: start it in a desktop session (DISPLAY set), "
                            "or without one with QT_QPA_PLATFORM=offscreen");
    return false;
}

// A database file given on the command line must go into a folder that
// exists: a mistyped path is not a reason for a new demo database.
bool CheckDbPath(const Options& options, QString* error)
{
    const QFileInfo file(options.db);
    if (!options.dbGiven) {
        // On a first start the user's data folder may not exist yet, so it is made with its
        // parents.
        QDir().mkpath(file.absolutePath());
        return true;
    }
    if (file.isDir()) {
        *error = QStringLiteral("--db %1 is a folder, not a database file").arg(options.db);
        return false;
    }
    // Only the folder has to exist: with /data present, --db /data/new.db passes whether or not
    // new.db is there.
    if (!file.absoluteDir().exists()) {
        *error = QStringLiteral("--db %1: the folder %2 does not exist").arg(options.db, file.absolutePath());
        return false;
    }
    return true;
}

QString UserName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("user") : user;
}
} // namespace

// Returns 1 when setup fails, otherwise the event loop's status, which is 1 after a failed step
// and 0 after a normal quit.
int main(int argc, char** argv)
{
    Options options;
    QString error;
    // The order matters: CheckDbPath reads what ReadOptions filled in, and the display check must
    // come before QApplication is constructed. The first failure stops the chain, so error holds
    // its text.
    if (!ReadOptions(argc, argv, &options, &error) || !DisplayReachable(&error) || !CheckDbPath(options, &error))
        return Fail(error);

    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zun-host"));
    QApplication::setQuitOnLastWindowClosed(true);
    if (!ZunHost::InstallQtTranslations())
        Say(stderr, QStringLiteral("no Russian translations of Qt in %1")
                        .arg(QLibraryInfo::location(QLibraryInfo::TranslationsPath)));

    // The closing slash is needed because paths are formed by joining strings: --base work,
    // started in /srv, gives /srv/work/files/Options/.
    const QString base = QDir(options.base).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(base + QStringLiteral("files/Options/")))
        return Fail(QStringLiteral("cannot create %1files/Options/").arg(base));

    ZunServer server;
    if (!server.open(options.db))
        return Fail(QStringLiteral("cannot open database %1: %2").arg(options.db, server.errorText()));
    // A new file has no table of its own yet.
    bool made = false;
    if (!server.seedDemoIfEmpty(&made))
        return Fail(QStringLiteral("cannot fill the demo database %1: %2").arg(options.db, server.errorText()));
    if (made)
        Say(stdout, QStringLiteral("demo database made in %1").arg(options.db));

    CZunCliSes session(&server, UserName());
    CZunCliApp app(&session, base);

    // Declared last, so that the modules stop and go before the application,
    // the session and the server.
    ZunHost host(&app);
    // CreateModules needs the entry point that LoadLibrary finds, so the library comes first.
    if (!host.LoadLibrary(options.library, &error) || !host.CreateModules(options.modules, &error))
        return Fail(error);
    QStringList failed;
    // A partial start is accepted: modules that fail are reported and the rest run. Only a count
    // of zero ends the program.
    const int running = host.StartModules(&failed);
    for (const QString& name : failed)
        Say(stderr, QStringLiteral("module %1 did not start").arg(name));
    if (running == 0)
        return Fail(QStringLiteral("no module started"));
    for (const QString& name : host.Names())
        Say(stdout, QStringLiteral("module %1 started").arg(name));

    // Queued, so that delivery runs from the event loop and not inside the call that emitted the
    // signal. Signals emitted before this connection are not seen, which is why DeliverMessages is
    // also called once directly below.
    QObject::connect(&session, &CZunCliSes::messagesPending, &host, &ZunHost::DeliverMessages, Qt::QueuedConnection);
    host.ShowWindow();
    host.DeliverMessages();
    // --quit-after counts from the end of the steps.
    QTimer::singleShot(0, &host, [&] {
        // Runs on the first turn of the event loop, because exit() has no effect before exec() has
        // started. The captured references stay valid since main's locals outlive exec().
        host.RunSteps(options.loadKeys, options.clicks, [&](bool ok, const QString& why) {
            if (!ok) {
                Say(stderr, why);
                qapp.exit(1);
            } else if (options.quitAfterMs >= 0) {
                // With --quit-after 500 the 500 ms start after the last step, however long the
                // steps took. Without the option the program stays until its last window is
                // closed.
                QTimer::singleShot(options.quitAfterMs, &qapp, &QCoreApplication::quit);
            }
        });
    });

    const int status = qapp.exec();
    // Stopped explicitly, while session and application still exist, so that the line below is
    // printed only after the modules have been stopped.
    host.Stop();
    Say(stdout, QStringLiteral("stopped"));
    return status;
}
