// Runs the built zun-host as a user would start it, on a temporary database
// and base folder, and reads what it prints and leaves behind.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Checks the program from outside, by the exit status, exit code, printed text and files of a
// separate process. init() makes a new folder, and common() passes the paths inside it to the
// program, so a test's runs share one database and one base folder. run() starts a process, waits
// for its end and returns the result as a Run. seed() and tableKey() open the same SQLite file
// directly between runs, so seed() must come before tableKey() to have a database to read.
class TestHost : public QObject {
    Q_OBJECT
private slots:
    void init();

    void startsBothModulesAndQuitsCleanly();
    void namedModulesOnly_data();
    void namedModulesOnly();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void helpNamesTheOptions();
    void exitsCleanlyOnEveryPath_data();
    void exitsCleanlyOnEveryPath();
    void dbFolderMustExist();
    void optionsWorkWithoutDisplay_data();
    void optionsWorkWithoutDisplay();
    void installsQtRussianTexts();
    void twoHostsOnOneNewFile();

private:
    // The defaults describe a failure: code -1 and CrashExit stay in place when the process does
    // not start or end in time, so a check of either one fails without a separate flag.
    struct Run {
        int code = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QString out;
        QString err;
    };
    Run run(const QStringList& args, bool display = true);
    // The demo database made by a first start, then changed by `sql`.
    void seed(const QString& sql);
    QString tableKey(const QString& nameLat);
    // The file need not exist yet; the first successful run makes it.
    QString dbPath() const { return m_dir.filePath("zun.db"); }
    QString basePath() const { return m_dir.filePath("base"); }
    QStringList common() const { return {"--db", dbPath(), "--base", basePath()}; }

    // Owns the folder on disk, which is deleted with the object. m_dir holds only the path to it.
    QScopedPointer<QTemporaryDir> m_holder;
    QDir m_dir;
};

// Qt Test calls this before each test function and again for each data row, so no row sees a
// database left by another.
void TestHost::init()
{
    // The new folder is made before the old one is deleted, since the argument is evaluated first.
    m_holder.reset(new QTemporaryDir);
    QVERIFY(m_holder->isValid());
    m_dir = QDir(m_holder->path());
}

// Blocks until the process ends, so two overlapping hosts cannot be had from it. With `display`
// false the child gets no hint of a platform or a screen.
TestHost::Run TestHost::run(const QStringList& args, bool display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        // All three have to go: a QT_QPA_PLATFORM inherited from the caller would still choose a
        // platform, and either of the others could lead to a real screen.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
    }
    // Keep the default data folder inside the test's own folder.
    env.insert("XDG_DATA_HOME", m_dir.filePath("xdg-data"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("xdg-config"));
    process.setProcessEnvironment(env);
    process.start(ZUN_HOST_PATH, args);
    Run result;
    // The limit for the run is 240000 ms, four minutes.
    if (!process.waitForStarted() || !process.waitForFinished(240000)) {
        // kill() only asks for the end; the wait after it lets the process go before the QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished();
        result.err = "zun-host did not start or did not end";
        return result;
    }
    result.code = process.exitCode();
    result.status = process.exitStatus();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// No module is named in the arguments, and both are expected to start.
void TestHost::startsBothModulesAndQuitsCleanly()
{
    const Run first = run(common() + QStringList{"--quit-after", "300"});
    QVERIFY2(first.status == QProcess::NormalExit && first.code == 0, qPrintable(first.err));
    QVERIFY2(first.out.contains("module TableEditor started"), qPrintable(first.out + first.err));
    QVERIFY2(first.out.contains("module TableConstructor started"), qPrintable(first.out + first.err));
    QVERIFY(first.out.contains("stopped"));
    QVERIFY(QFileInfo(dbPath()).isFile());
    // The test never creates the base folder, so this subfolder can only come from the host.
    QVERIFY(QFileInfo(basePath() + "/files/Options").isDir());

    // The modules' start-up went to the log under the base folder.
    QFile log(basePath() + "/zun-client.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY2(logged.contains("TableEditor:ModuleStart"), qPrintable(logged));

    // The database is kept: a second start opens it as it is.
    const qint64 size = QFileInfo(dbPath()).size();
    const Run second = run(common() + QStringList{"--quit-after", "0"});
    QVERIFY2(second.status == QProcess::NormalExit && second.code == 0, qPrintable(second.err));
    QVERIFY(second.out.contains("module TableEditor started"));
    // The second run may leave the file as it is or let it grow, but not shrink it.
    QVERIFY(QFileInfo(dbPath()).size() >= size);
}

void TestHost::namedModulesOnly_data()
{
    QTest::addColumn<QString>("module");
    // The module that was not named and so must not start.
    QTest::addColumn<QString>("other");
    QTest::newRow("editor") << "TableEditor" << "TableConstructor";
    // The name is matched without regard to case but printed as typed: contains() is
    // case-sensitive, and the text looked for is "module tableconstructor started".
    QTest::newRow("constructor, lower case") << "tableconstructor" << "TableEditor";
}

void TestHost::namedModulesOnly()
{
    QFETCH(QString, module);
    QFETCH(QString, other);
    const Run r = run(common() + QStringList{"--quit-after", "0", module});
    QVERIFY2(r.status == QProcess::NormalExit && r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QString("module %1 started").arg(module)), qPrintable(r.out));
    QVERIFY(!r.out.contains(QString("module %1 started").arg(other)));
}

void TestHost::refusesWhatItCannotOpen_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // A good name comes before the bad one, and still no "started" may be printed: the names have
    // to be checked before the first module starts.
    QTest::newRow("unknown module") << QStringList{"TableEditor", "NoSuchModule"} << "unknown module \"NoSuchModule\"";
    // One argument with a blank in it; it must be neither split in two nor joined into the valid
    // name.
    QTest::newRow("blank inside the name") << QStringList{"Table Editor"} << "unknown module \"Table Editor\"";
    QTest::newRow("missing library") << QStringList{"--library", "/nonexistent/libZunTableEditor.so.2"}
                                     << "cannot load /nonexistent/libZunTableEditor.so.2";
    // A library that exists but is no module. section() drops the last part of the path, so
    // /b/bin/zun-host gives /b/bin and the library is looked for beside the host.
    QTest::newRow("library without entry point")
        << QStringList{"--library", QString(ZUN_HOST_PATH).section('/', 0, -2) + "/libZunMdx_x64.so"}
        << "has no entry point CppCliModule";
    QTest::newRow("bad --quit-after") << QStringList{"--quit-after", "soon"} << "--quit-after";
}

void TestHost::refusesWhatItCannotOpen()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // `args` comes last, so in the "bad --quit-after" row the option is given twice, first with
    // the valid 0 and then with "soon", and must still be refused.
    const Run r = run(common() + QStringList{"--quit-after", "0"} + args);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!r.out.contains("started"));
}

void TestHost::helpNamesTheOptions()
{
    // Run without common(): the help needs neither a database nor a base folder.
    const Run r = run({"--help"});
    QCOMPARE(r.code, 0);
    for (const char* option : {"--db", "--base", "--quit-after", "--library", "MODULE"})
        QVERIFY2(r.out.contains(option), option);
}

// An empty `sql` leaves the demo database unchanged. A failed check in here marks the test as
// failed but returns from seed() only, and the caller goes on.
void TestHost::seed(const QString& sql)
{
    const Run first = run(common() + QStringList{"--quit-after", "0", "TableEditor"});
    QVERIFY2(first.code == 0, qPrintable(first.err));
    if (sql.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
        db.setDatabaseName(dbPath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    // Qt wants no QSqlDatabase or QSqlQuery object alive when a connection is removed, which is
    // why both live in the inner block above.
    QSqlDatabase::removeDatabase("seed");
}

// Returns an empty string when the database does not open, the query fails or no table has the
// name; the caller has to check for it.
QString TestHost::tableKey(const QString& nameLat)
{
    QString key;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "key");
        db.setDatabaseName(dbPath());
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("select KeyLink from Tables where nameLat = ?");
            q.addBindValue(nameLat);
            if (q.exec() && q.next())
                key = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("key");
    return key;
}

void TestHost::exitsCleanlyOnEveryPath_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("steps");
    // %KEY% stands for the key of the table Measurement.
    QTest::newRow("picker, then Отмена") << QString() << QStringList{"--click", "actLoadTable", "--click", "btnCancel"};
    QTest::newRow("table with rows") << QString() << QStringList{"--load", "%KEY%"};
    // The table stays and only its rows go, unlike the dropped table below.
    QTest::newRow("empty table") << "delete from Measurement" << QStringList{"--load", "%KEY%"};
    QTest::newRow("no such table") << QString() << QStringList{"--load", "nosuch"};
    // Only the data table is dropped. Its row in Tables stays, so tableKey() still finds a key,
    // and the load meets a known key with no table behind it.
    QTest::newRow("table gone from the database") << "drop table Measurement" << QStringList{"--load", "%KEY%"};
    // A failed load must leave the picker usable.
    QTest::newRow("picker after a failed load")
        << QString() << QStringList{"--load", "nosuch", "--click", "actLoadTable", "--click", "btnCancel"};
}

void TestHost::exitsCleanlyOnEveryPath()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, steps);
    seed(sql);
    const QString key = tableKey("Measurement");
    QVERIFY(!key.isEmpty());
    // Replaces the mark inside each string of the list; rows without it pass through unchanged.
    steps.replaceInStrings("%KEY%", key);
    const Run r = run(common() + steps + QStringList{"--quit-after", "100", "TableEditor"});
    // Exit code 0 is expected for the failed loads too: a table that cannot be loaded does not
    // make the run a failure.
    QVERIFY2(r.status == QProcess::NormalExit && r.code == 0, qPrintable(QString("exit %1\n%2").arg(r.code).arg(r.err)));
    QVERIFY(r.out.contains("stopped"));
}

void TestHost::dbFolderMustExist()
{
    const QString missing = m_dir.filePath("no-such-folder/zun.db");
    // common() cannot be used here, because it brings its own --db.
    const Run refused = run({"--db", missing, "--base", basePath(), "--quit-after", "0"});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("does not exist"), qPrintable(refused.err));
    // The refusal must not create the missing folder on the way.
    QVERIFY(!QFileInfo::exists(m_dir.filePath("no-such-folder")));

    const Run folder = run({"--db", m_dir.path(), "--base", basePath(), "--quit-after", "0"});
    QCOMPARE(folder.code, 1);
    QVERIFY2(folder.err.contains("is a folder"), qPrintable(folder.err));

    // Here the folder exists and only the file is missing, so the host makes the database and says
    // so; the next run finds it and must not say it again.
    const Run made = run(common() + QStringList{"--quit-after", "0"});
    QCOMPARE(made.code, 0);
    QVERIFY2(made.out.contains("demo database made in " + dbPath()), qPrintable(made.out));
    const Run again = run(common() + QStringList{"--quit-after", "0"});
    QCOMPARE(again.code, 0);
    QVERIFY(!again.out.contains("demo database made"));
}

void TestHost::optionsWorkWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "--quit-after";
    QTest::newRow("unknown option") << QStringList{"--no-such-option"} << 1 << "no-such-option";
    QTest::newRow("bad --quit-after") << QStringList{"--quit-after", "soon"} << 1 << "--quit-after";
    // The options are valid here, so the run gets as far as needing a display; it must end with
    // code 1 and a hint, not with a crash.
    QTest::newRow("a run") << QStringList{"--quit-after", "0"} << 1 << "QT_QPA_PLATFORM=offscreen";
}

void TestHost::optionsWorkWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Run r = run(common() + args, false);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, code);
    // Both streams are searched because the rows cover help as well as errors.
    QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
}

void TestHost::installsQtRussianTexts()
{
    const Run r = run(common() + QStringList{"--quit-after", "0"});
    QCOMPARE(r.code, 0);
    QVERIFY2(!r.err.contains("no Russian translations"), qPrintable(r.err));
}

void TestHost::twoHostsOnOneNewFile()
{
    // Started together: one makes the demo database, the other waits for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Plain QProcess objects instead of run(), which would wait for the first host to end before
    // the second could start.
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->start(ZUN_HOST_PATH, common() + QStringList{"--quit-after", "0", "TableEditor"});
    }
    QString made;
    for (QProcess* p : {&first, &second}) {
        QVERIFY(p->waitForFinished(240000));
        const QString err = QString::fromLocal8Bit(p->readAllStandardError());
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, qPrintable(err));
        made += QString::fromLocal8Bit(p->readAllStandardOutput());
    }
    // Counted over the output of both: 0 would mean that neither reported making the database, 2
    // that both did.
    QCOMPARE(made.count("demo database made"), 1);
}

// A QCoreApplication is enough for processes and SQL, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
