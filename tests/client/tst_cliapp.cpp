// The application object and the module base: the log, the delivery of the
// server's notifications to the modules, and the base's own behaviour.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "ClientFixture.h"

namespace {
// Notes what arrives, as "key table" per message.
class Recorder : public CZunCliMod {
    Q_OBJECT
public:
    using CZunCliMod::CZunCliMod;

    QStringList seen;
    int messageOnCalls = 0;
    std::function<void()> insideMessageOn; // runs once, before MessageGet

    void MessageOn() override
    {
        ++messageOnCalls;
        // The function is copied and cleared before it runs. Clearing prevents a delivery nested
        // inside it from starting it again, and the local copy keeps the closure alive while it
        // executes.
        if (insideMessageOn) {
            const auto run = insideMessageOn;
            insideMessageOn = nullptr;
            run();
        }
        // MessageGet passes the messages of the current batch to MessageData one by one. It comes
        // after the nested function, so the outer batch must still be intact by then.
        MessageGet();
    }
    bool MessageData(MDXCliParam* param) override
    {
        seen << Describe(param);
        return true;
    }
    static QString Describe(MDXCliParam* param)
    {
        // Field 4 is the key. Of field 5 only the part before the first comma is kept, which gives
        // for example "F1 NCI:TablesType".
        return QStringLiteral("%1 %2").arg(QString::fromUtf8(MDRGetTextPtr(param, 4)),
                                           QString::fromUtf8(MDRGetTextPtr(param, 5)).section(',', 0, 0));
    }
};

// Overrides MessageData only: the base's MessageOn must still reach it.
class DataOnly : public CZunCliMod {
    Q_OBJECT
public:
    using CZunCliMod::CZunCliMod;
    QStringList seen;
    bool MessageData(MDXCliParam* param) override
    {
        seen << Recorder::Describe(param);
        return true;
    }
};
} // namespace

class TestCliApp : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function, so every test has its own
    // fixture with its own session, log and pending messages.
    void init();
    void cleanup();

    void deliveryHandsOneBatchToEachModule();
    void nestedDeliveryKeepsBothBatches();
    void baseMessageOnReachesMessageData();

    void logLineHasTimeLevelSourceAndText();
    void logKeepsTheLastLines();
    void logWithoutWritableFileStillRemembers();
    void basePathEndsInSlash_data();
    void basePathEndsInSlash();
    void baseDefaultsAreHarmless();

private:
    // A folder (TablesType record) inserted through the session, as a module would.
    bool insertFolder(const QString& key);

    ClientFixture* m_fx = nullptr;
};

void TestCliApp::init()
{
    m_fx = new ClientFixture;
    QVERIFY(m_fx->start());
}

void TestCliApp::cleanup()
{
    delete m_fx;
    m_fx = nullptr;
}

// Asks the server for the structure of TablesType, fills one record in the array built from it and
// sends that back as an insert. Each success leaves a notification pending in the session, which
// is what the delivery tests work with. Returns false if the request or the update fails.
bool TestCliApp::insertFolder(const QString& key)
{
    CZunCliSes* ses = m_fx->session.get();
    MDXCliParam* reply = nullptr;
    // The conditions run in order and stop at the first failure: sending, waiting for the answer,
    // then the result code in field 0, where 0 means success. Both ways out release the reply.
    if (!ses->PacketExec("TableStructure", "TablesType", 10, &reply) || !ses->WaitResult(&reply, -1)
        || MDRGetAsInt32(reply, 0) != 0) {
        ses->PrmFree(reply);
        return false;
    }
    MDArray* arr = nullptr;
    MDACreate(&arr, 0);
    // Field 2 of the reply carries the packed array. It must be unpacked before the next line
    // releases the reply.
    MDXArrayUnPack(arr, MDRGetTextPtr(reply, 2), 1);
    ses->PrmFree(reply);

    MDRData* rec = MDARecNew(arr);
    const QByteArray keyBytes = key.toLatin1();
    const QByteArray name = "Folder " + keyBytes;
    // The type is spelled out for the first pair only; the list takes its element type from it and
    // the second pair follows. The key F1 comes with the name "Folder F1".
    for (const auto& [field, text] : {std::pair<const char*, QByteArray>{"KeyLink", keyBytes}, {"nameLoc", name}}) {
        MDRVar v{};
        v.type = MDR_TEXT;
        v.v.t.len = text.size();
        v.v.t.ptr = text.constData();
        MDRField* f = MDAFldByName(arr, field);
        MDRSetVal(f, rec, &v);
        // Besides its value each field gets the user mark, and the record gets the insert flag
        // below, so the array says what is to be written and how.
        MDRSetUser(f, rec, 1);
    }
    MDRSetFlags(rec, MDR_FLAG_INSERT);
    MDARecPost(rec, nullptr);
    const int rc = ses->SqlUpdate("TablesType", arr, true, nullptr);
    // Destroyed only after SqlUpdate has returned; the result code was saved before.
    MDADestroy(arr);
    return rc == 0;
}

void TestCliApp::deliveryHandsOneBatchToEachModule()
{
    Recorder a(m_fx->app.get()), b(m_fx->app.get());
    QVERIFY(insertFolder("F1"));
    QVERIFY(insertFolder("F2"));
    QCOMPARE(m_fx->session->PendingCount(), 2);

    // The null entry between the modules must be skipped without stopping the delivery to b.
    m_fx->app->DeliverMessages({&a, nullptr, &b});
    const QStringList expected{"F1 NCI:TablesType", "F2 NCI:TablesType"};
    QCOMPARE(a.seen, expected);
    QCOMPARE(b.seen, expected);
    // Both modules saw the same two messages, though the queue is emptied only once: the batch is
    // taken out first and then shown to each module.
    QCOMPARE(m_fx->session->PendingCount(), 0);
    QVERIFY(m_fx->app->CurrentMessages().isEmpty());

    // Outside a delivery there is nothing to get; with nothing pending no module is called.
    a.MessageGet();
    m_fx->app->DeliverMessages({&a, &b});
    QCOMPARE(a.seen, expected);
    // The recorded messages alone would not reveal a call with an empty batch. The call counts do.
    QCOMPARE(a.messageOnCalls, 1);
    QCOMPARE(b.messageOnCalls, 1);
}

void TestCliApp::nestedDeliveryKeepsBothBatches()
{
    Recorder a(m_fx->app.get()), b(m_fx->app.get());
    QVERIFY(insertFolder("F1"));
    // While a handles the first batch, a new change arrives and is delivered at once.
    a.insideMessageOn = [&] {
        QVERIFY(insertFolder("F3"));
        // This inner delivery goes to b only and runs while the outer batch with F1 is still being
        // handled.
        m_fx->app->DeliverMessages({&b});
    };
    m_fx->app->DeliverMessages({&a, &b});
    QCOMPARE(a.seen, QStringList{"F1 NCI:TablesType"});
    // b sees F3 first, from inside a's MessageOn, and F1 when its own turn in the outer delivery
    // comes. The outer batch must therefore be restored after the inner one.
    QCOMPARE(b.seen, (QStringList{"F3 NCI:TablesType", "F1 NCI:TablesType"}));
    QVERIFY(m_fx->app->CurrentMessages().isEmpty());
}

void TestCliApp::baseMessageOnReachesMessageData()
{
    DataOnly module(m_fx->app.get());
    QVERIFY(insertFolder("F9"));
    m_fx->app->DeliverMessages({&module});
    QCOMPARE(module.seen, QStringList{"F9 NCI:TablesType"});
}

void TestCliApp::logLineHasTimeLevelSourceAndText()
{
    // A module logs through the application's logging module.
    m_fx->module->LogFile(5, "TableEditor:ModuleStart", "after loadtables()");
    const QStringList lines = m_fx->log()->RecentLines();
    QVERIFY(!lines.isEmpty());
    // The expected form is date, time with milliseconds, level in brackets, source, colon and
    // text. The anchors at both ends rule out anything extra.
    const QRegularExpression form(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[5\] TableEditor:ModuleStart: after loadtables\(\)$)");
    QVERIFY2(form.match(lines.last()).hasMatch(), qPrintable(lines.last()));

    m_fx->app->LogModule()->LogFile(3, "CPopTableList:on_btnOK_clicked", "таблица выбрана");
    QFile file(m_fx->app->LogFilePath());
    QVERIFY(file.fileName().startsWith(m_fx->app->BasePath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList inFile = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The line logged through the module and the one logged directly end up in the same file, and
    // nothing else does.
    QCOMPARE(inFile.size(), 2);
    QCOMPARE(inFile.at(0), lines.last());
    QVERIFY(inFile.at(1).endsWith("[3] CPopTableList:on_btnOK_clicked: таблица выбрана"));
}

void TestCliApp::logKeepsTheLastLines()
{
    // The last argument limits the lines kept in memory to 3. After five calls the first two have
    // been dropped and 3, 4 and 5 remain.
    CZunLogModule log(m_fx->app.get(), m_fx->dir.filePath("small.log"), 3);
    log.SetEchoToStderr(false);
    for (int i = 1; i <= 5; ++i)
        log.LogFile(5, "src", QString::number(i));
    const QStringList lines = log.RecentLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith("src: 3"));
    QVERIFY(lines.at(2).endsWith("src: 5"));

    // The file keeps them all.
    QFile file(log.FilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 5);
}

void TestCliApp::logWithoutWritableFileStillRemembers()
{
    // The log's folder is a plain file: nothing can be written below it.
    const QString blocker = m_fx->dir.filePath("blocker");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    CZunLogModule log(m_fx->app.get(), blocker + "/sub/x.log");
    log.SetEchoToStderr(false);
    log.LogFile(5, "src", "one");
    log.LogFile(5, "src", "two");
    // Failing to write must neither stop the caller nor cost a line in memory, also on the second
    // attempt.
    QCOMPARE(log.RecentLines().size(), 2);
    QVERIFY(!QFile::exists(blocker + "/sub/x.log"));
}

void TestCliApp::basePathEndsInSlash_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("without") << "/tmp/zun" << "/tmp/zun/";
    QTest::newRow("with") << "/tmp/zun/" << "/tmp/zun/";
}

// A missing slash is added and an existing one is not doubled. The log path is formed by simply
// appending to the base path, so it depends on this.
void TestCliApp::basePathEndsInSlash()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    CZunCliApp app(nullptr, given);
    QCOMPARE(app.BasePath(), expected);
    CZunCliMod module(&app);
    QCOMPARE(module.BasePath(), expected);
    QCOMPARE(app.LogFilePath(), expected + "zun-client.log");
    app.DeliverMessages({&module}); // no session: nothing to deliver
}

void TestCliApp::baseDefaultsAreHarmless()
{
    CZunCliMod& m = *m_fx->module;
    QVERIFY(m.ModuleStart());
    QVERIFY(m.ModuleStop());
    // Stopping a module a second time must succeed as well.
    QVERIFY(m.ModuleStop());
    QVERIFY(m.ModDataEditPost());
    QVERIFY(m.ModDataEditCancel());
    QVERIFY(m.GetAlarmsList().isEmpty());
    m.SetParamMod("a");
    m.SetParamProfile("b");
    m.SetParamState("c");
    // Joining the three values shows that each setter feeds its own getter; a mix-up would change
    // the order of the letters.
    QCOMPARE(m.GetParamMod() + m.GetParamProfile() + m.GetParamState(), QString("abc"));
    m.MessageOn(); // no delivery running: nothing happens
    m.slot_popMessageBoxClicked(nullptr); // no box yet: still none
    QVERIFY(!m.HasMessageBox());

    m.SetModTitle("Редактор таблиц", "Table1 - Редактор таблиц");
    QCOMPARE(m.windowTitle(), QString("Редактор таблиц"));
    QCOMPARE(m.ModSubTitle(), QString("Table1 - Редактор таблиц"));

    // An error set on a module also goes to the log.
    m.SetError(-4, "broken");
    QVERIFY(m_fx->log()->RecentLines().last().contains("broken"));
}

QTEST_MAIN(TestCliApp)
#include "tst_cliapp.moc"
