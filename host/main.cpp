// zun-host [--db FILE] [--base DIR] [--library FILE] [--quit-after MS] [MODULE ...]
//
// Opens (or creates and seeds) the database, attaches a session, loads the
// module library from the program's folder and shows each named module.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include "ZunCliApp.h"
#include "ZunCliSes.h"
#include "ZunHost.h"
#include "ZunServer.h"

namespace {
struct Options {
    QString db;
    QString base;
    QString library;
    QStringList modules;
    int quitAfterMs = -1;
};

void Say(FILE* to, const QString& text)
{
    const QByteArray line = "zun-host: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), to);
    std::fflush(to);
}

int Fail(const QString& text)
{
    Say(stderr, text);
    return 1;
}

bool ParseOptions(const QApplication& app, Options* out, QString* error)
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
    parser.addOptions({db, base, library, quit});
    parser.addPositionalArgument(QStringLiteral("MODULE"),
                                 QStringLiteral("Modules to open. Default: TableEditor TableConstructor."),
                                 QStringLiteral("[MODULE ...]"));
    parser.process(app); // --help ends here

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    out->base = parser.isSet(base) ? parser.value(base) : data;
    out->db = parser.isSet(db) ? parser.value(db) : data + QStringLiteral("/zun.db");
    out->library = parser.isSet(library)
        ? parser.value(library)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/libZunTableEditor.so.2");
    out->modules = parser.positionalArguments();
    if (out->modules.isEmpty())
        out->modules = QStringList{QStringLiteral("TableEditor"), QStringLiteral("TableConstructor")};
    if (parser.isSet(quit)) {
        bool ok = false;
        out->quitAfterMs = parser.value(quit).toInt(&ok);
        if (!ok || out->quitAfterMs < 0) {
            *error = QStringLiteral("--quit-after wants a number of milliseconds, not \"%1\"").arg(parser.value(quit));
            return false;
        }
    }
    return true;
}

QString UserName()
{
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("user") : user;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zun-host"));
    QApplication::setQuitOnLastWindowClosed(true);

    Options options;
    QString error;
    if (!ParseOptions(qapp, &options, &error))
        return Fail(error);

    const QString base = QDir(options.base).absolutePath() + QLatin1Char('/');
    if (!QDir().mkpath(base + QStringLiteral("files/Options/")))
        return Fail(QStringLiteral("cannot create %1files/Options/").arg(base));
    QDir().mkpath(QFileInfo(options.db).absolutePath());

    ZunServer server;
    if (!server.open(options.db))
        return Fail(QStringLiteral("cannot open database %1: %2").arg(options.db, server.errorText()));
    // A new file has no table of its own yet.
    if (server.isEmpty()) {
        if (!server.seedDemo())
            return Fail(QStringLiteral("cannot fill the demo database %1: %2").arg(options.db, server.errorText()));
        Say(stdout, QStringLiteral("demo database made in %1").arg(options.db));
    }

    CZunCliSes session(&server, UserName());
    CZunCliApp app(&session, base);

    // Declared last, so that the modules stop and go before the application,
    // the session and the server.
    ZunHost host(&app);
    if (!host.LoadLibrary(options.library, &error) || !host.CreateModules(options.modules, &error))
        return Fail(error);
    QStringList failed;
    const int running = host.StartModules(&failed);
    for (const QString& name : failed)
        Say(stderr, QStringLiteral("module %1 did not start").arg(name));
    if (running == 0)
        return Fail(QStringLiteral("no module started"));
    for (const QString& name : host.Names())
        Say(stdout, QStringLiteral("module %1 started").arg(name));

    QObject::connect(&session, &CZunCliSes::messagesPending, &host, &ZunHost::DeliverMessages, Qt::QueuedConnection);
    host.ShowWindow();
    host.DeliverMessages();
    if (options.quitAfterMs >= 0)
        QTimer::singleShot(options.quitAfterMs, &qapp, &QCoreApplication::quit);

    const int status = qapp.exec();
    host.Stop();
    Say(stdout, QStringLiteral("stopped"));
    return status;
}
