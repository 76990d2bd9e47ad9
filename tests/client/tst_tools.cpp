// The host tools against a real server on an in-memory demo database:
// "GetTableView", "RecByKey", the file download of doLoadFile, and GenGuid32.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

#include "ClientFixture.h"
#include "ZunToolObject.h"

namespace {
// The helpers turn a column of a result array, or a file, into plain values that the tests can
// compare. Each test builds a tool on the module of its own ClientFixture, sets the inputs, calls
// Perform and then reads State() and result.array. Perform(false) has finished when it returns,
// while Perform(true) leaves the tool running until the event loop gets its turn. The download
// tests get their tool from doLoadFile instead and compare the local file under files/ with the
// server's copy.
QStringList TextsOf(MDArray* arr, const char* field, int key = 0)
{
    QStringList values;
    MDRField* f = MDAFldByName(arr, field);
    for (int i = 0; f && i < MDARecCount(arr, key); ++i) {
        MDRVar v{};
        MDRGetVal(f, MDARec(arr, key, i), &v);
        values << QString::fromLatin1(v.v.t.ptr, v.v.t.len);
    }
    return values;
}

QList<int> IntsOf(MDArray* arr, const char* field, int key = 0)
{
    QList<int> values;
    MDRField* f = MDAFldByName(arr, field);
    for (int i = 0; f && i < MDARecCount(arr, key); ++i) {
        MDRVar v{};
        MDRGetVal(f, MDARec(arr, key, i), &v);
        // A null becomes -1, which lets callers skip such records by testing for a negative value.
        values << (v.isNull ? -1 : v.v.i);
    }
    return values;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives this marker instead of an empty array, so it is not
    // mistaken for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as failure too. The QFile closes, and so flushes, when it goes out of
    // scope on return.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class TestTools : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void getTableViewAllRecords();
    void getTableViewChosenKeys();
    void getTableViewFailures_data();
    void getTableViewFailures();
    void resultTakeOverLeavesKeptRecords();
    void recByKeyFindsByValue();
    void recByKeyFailures_data();
    void recByKeyFailures();
    void asyncPerformRunsFromEventLoop();

    void loadFileWritesServerCopy();
    void loadFileLeavesLocalWhenServerHasNone();
    void loadFileRefusesPathsOutsideFiles_data();
    void loadFileRefusesPathsOutsideFiles();

    void guidFormatAndUniqueness();

private:
    // Read by plain SQL, past the tools, so that it can serve as the independent expectation for
    // what they return.
    QStringList measurementKeys() const { return m_fx->column("select KeyLink from Measurement", "KeyLink"); }

    ClientFixture* m_fx = nullptr;
};

void TestTools::init()
{
    m_fx = new ClientFixture;
    QVERIFY(m_fx->start());
}

void TestTools::cleanup()
{
    delete m_fx;
    m_fx = nullptr;
}

void TestTools::getTableViewAllRecords()
{
    QStringList expected = measurementKeys();
    QVERIFY(!expected.isEmpty());
    // Sorted because the tool's array is walked through its key 0, which is on KeyLink, and so
    // comes out in key order.
    expected.sort();

    CZunToolGetTableView tool(m_fx->module.get());
    QCOMPARE(tool.objectName(), QString("GetTableView"));
    QVERIFY(tool.result.array);
    // A tool starts with an empty array, not a null pointer, so its result can be read even before
    // it has run.
    QCOMPARE(MDARecCount(tool.result.array, 0), 0);
    tool.table = "Measurement";
    tool.Perform(false);
    QCOMPARE(int(tool.State()), 2);
    QCOMPARE(QByteArray(MDAKeyFields(tool.result.array, 0)), QByteArray("KeyLink"));
    QCOMPARE(TextsOf(tool.result.array, "KeyLink"), expected);
}

void TestTools::getTableViewChosenKeys()
{
    QStringList keys = measurementKeys();
    QVERIFY(keys.size() >= 3);
    keys.sort();
    // The first and third keys, with the second left out: a tool that returned a run of
    // neighbouring records, or all of them, would not pass.
    const QStringList chosen{keys.at(0), keys.at(2)};

    CZunToolGetTableView tool(m_fx->module.get());
    tool.table = "Measurement";
    tool.keys = QSet<QString>(chosen.begin(), chosen.end());
    tool.Perform(false);
    QCOMPARE(tool.State(), EZunToolState::success);
    // The set of keys has no order, but the result is read in KeyLink order, which is also the
    // order of chosen.
    QCOMPARE(TextsOf(tool.result.array, "KeyLink"), chosen);
}

void TestTools::getTableViewFailures_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("empty name") << "";
    QTest::newRow("unknown table") << "NoSuchTable";
    QTest::newRow("name with SQL") << "Tables; drop table Tables; --";
}

void TestTools::getTableViewFailures()
{
    QFETCH(QString, table);
    CZunToolGetTableView tool(m_fx->module.get());
    tool.table = table;
    tool.Perform(false);
    QVERIFY(tool.State() != EZunToolState::success);
    QVERIFY(!tool.ErrorText().isEmpty());
    // The result stays the empty array it was.
    QVERIFY(tool.result.array);
    QCOMPARE(MDARecCount(tool.result.array, 0), 0);
    QCOMPARE(int(MDAFldCount(tool.result.array)), 0);
    // Runs for every row, but matters most after the name with SQL: the Tables table must still be
    // there and hold records.
    QVERIFY(!m_fx->column("select KeyLink from Tables", "KeyLink").isEmpty());
}

void TestTools::resultTakeOverLeavesKeptRecords()
{
    const int count = measurementKeys().size();
    MDArray* kept = nullptr;
    {
        auto tool = std::make_unique<CZunToolGetTableView>(m_fx->module.get());
        tool->table = "Measurement";
        tool->Perform(false);
        QCOMPARE(tool->State(), EZunToolState::success);
        kept = tool->result.array;
        // The records now belong to the test through kept. The tool gets a new empty array in
        // their place, so that its destructor at the end of this block frees that one and not the
        // records still in use.
        MDACreate(&tool->result.array, 0);
    }
    QCOMPARE(MDARecCount(kept, 0), count);
    QCOMPARE(TextsOf(kept, "KeyLink").size(), count);

    // A tool whose array was taken without a new one still runs.
    CZunToolGetTableView again(m_fx->module.get());
    MDADestroy(again.result.array);
    // Cleared after the destroy, as the pointer would otherwise dangle; Perform must then make an
    // array itself.
    again.result.array = nullptr;
    again.table = "Measurement";
    again.Perform(false);
    QCOMPARE(again.State(), EZunToolState::success);
    QCOMPARE(MDARecCount(again.result.array, 0), count);
    MDADestroy(kept);
}

void TestTools::recByKeyFindsByValue()
{
    MDArray* rows = m_fx->session->SqlRequest("select KeyLink, locId from Measurement");
    QVERIFY(rows);
    // Both columns are read through this same key, so position i in locIds and in keys means the
    // same record.
    const int key = ClientFixture::AddKey(rows, "KeyLink");
    const QList<int> locIds = IntsOf(rows, "locId", key);
    const QStringList keys = TextsOf(rows, "KeyLink", key);
    MDADestroy(rows);
    int row = 0;
    // Skips records without a locId, which IntsOf reports as -1: for -1, -1, 7 the loop stops at
    // row 2. The check after it fails the test if no record has a value.
    while (row < locIds.size() && locIds.at(row) < 0)
        ++row;
    QVERIFY(row < locIds.size());

    CToolRecByKey tool(m_fx->module.get());
    QCOMPARE(tool.objectName(), QString("RecByKey"));
    QCOMPARE(tool.options.size(), 6);
    QCOMPARE(tool.options.count(true), 0);
    tool.table = "Measurement";
    tool.keyNumber = 1;
    MDRVar value{};
    value.type = MDR_INT32;
    value.v.i = locIds.at(row);
    tool.keyValues = {value};
    tool.Perform(false);
    QCOMPARE(tool.State(), EZunToolState::success);
    QVERIFY(MDARecCount(tool.result.array, 0) >= 1);
    // Several records may share the value, so the count is only checked to be at least one. Every
    // record returned must carry the locId, and the one it was taken from must be among them.
    for (int id : IntsOf(tool.result.array, "locId"))
        QCOMPARE(id, locIds.at(row));
    QVERIFY(TextsOf(tool.result.array, "KeyLink").contains(keys.at(row)));

    // A value no record has: found nothing.
    value.v.i = 0x7fffffff;
    tool.keyValues = {value};
    tool.Perform(false);
    QCOMPARE(tool.State(), EZunToolState::success);
    QCOMPARE(MDARecCount(tool.result.array, 0), 0);
}

void TestTools::recByKeyFailures_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("keyNumber");
    QTest::newRow("unknown table") << QByteArray("NoSuchTable") << 1;
    QTest::newRow("name with SQL") << QByteArray("Measurement\" --") << 1;
    // The table is the one that works with key number 1 above, so here the number alone causes the
    // failure.
    QTest::newRow("no such key") << QByteArray("Measurement") << 99;
}

void TestTools::recByKeyFailures()
{
    QFETCH(QByteArray, table);
    QFETCH(int, keyNumber);
    CToolRecByKey tool(m_fx->module.get());
    tool.table = table.toStdString();
    tool.keyNumber = keyNumber;
    MDRVar value{};
    value.type = MDR_INT32;
    value.v.i = 1;
    tool.keyValues = {value};
    tool.Perform(false);
    QVERIFY(tool.State() != EZunToolState::success);
    QVERIFY(!tool.ErrorText().isEmpty());
    QCOMPARE(MDARecCount(tool.result.array, 0), 0);
}

void TestTools::asyncPerformRunsFromEventLoop()
{
    CZunToolGetTableView tool(m_fx->module.get());
    tool.table = "Measurement";
    // Attached before Perform, so that a signal sent too early would be caught and fail the
    // isEmpty check below.
    QSignalSpy finished(&tool, &CZunToolObject::finished);
    tool.Perform(true);
    QCOMPARE(tool.State(), EZunToolState::running);
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait());
    QCOMPARE(tool.State(), EZunToolState::success);
}

void TestTools::loadFileWritesServerCopy()
{
    const QByteArray server = "<Configuration ColumnAutoWidth=\"1\"/>\n";
    MDXCliParam* reply = nullptr;
    m_fx->session->FilePut("Options", "MeasurementCfg.xml", server.constData(), server.size(), 0.0, &reply, true);
    m_fx->session->PrmFree(reply);

    const QString local = m_fx->app->BasePath() + "files/Options/MeasurementCfg.xml";
    // The local file starts with other contents, so equality with the server's bytes can only come
    // from the download.
    QVERIFY(WriteFile(local, "old local copy"));
    // doLoadFile hands the tool over to the caller, who has to delete it; the unique_ptr does so,
    // also when reset() puts the next tool in.
    std::unique_ptr<CZunToolObject> tool(
        m_fx->module->doLoadFile("Options/MeasurementCfg.xml", "Options", ""));
    QVERIFY(tool);
    tool->Perform(false);
    QCOMPARE(tool->State(), EZunToolState::success);
    QCOMPARE(ReadFile(local), server);

    // Into a folder that does not exist yet.
    QDir(m_fx->app->BasePath() + "files").removeRecursively();
    tool.reset(m_fx->module->doLoadFile("Options/MeasurementCfg.xml", "Options", ""));
    tool->Perform(false);
    QCOMPARE(ReadFile(local), server);
}

void TestTools::loadFileLeavesLocalWhenServerHasNone()
{
    const QString local = m_fx->app->BasePath() + "files/Options/OtherCfg.xml";
    QVERIFY(WriteFile(local, "kept"));
    std::unique_ptr<CZunToolObject> tool(m_fx->module->doLoadFile("Options/OtherCfg.xml", "Options", ""));
    QVERIFY(tool);
    tool->Perform(false);
    QVERIFY(tool->State() != EZunToolState::success);
    // A failed download must not truncate or remove the local copy, so the target may not be
    // opened for writing before the server's bytes are there.
    QCOMPARE(ReadFile(local), QByteArray("kept"));

    // No local file either: none is made.
    const QString absent = m_fx->app->BasePath() + "files/Options/AbsentCfg.xml";
    tool.reset(m_fx->module->doLoadFile("Options/AbsentCfg.xml", "Options", ""));
    tool->Perform(false);
    QVERIFY(!QFile::exists(absent));
}

void TestTools::loadFileRefusesPathsOutsideFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("parent") << "../evilCfg.xml";
    // Starts inside a proper folder, but the two steps up cancel Options and then leave files/,
    // giving ../evilCfg.xml. Looking at the start of the path alone would not catch it.
    QTest::newRow("parent inside") << "Options/../../evilCfg.xml";
    QTest::newRow("absolute") << "/tmp/evilCfg.xml";
    QTest::newRow("empty") << "";
    QTest::newRow("folder only") << "Options/";
}

void TestTools::loadFileRefusesPathsOutsideFiles()
{
    QFETCH(QString, path);
    std::unique_ptr<CZunToolObject> tool(m_fx->module->doLoadFile(path, "Options", ""));
    // A refused path gives a null pointer instead of a tool that fails later, so callers have to
    // test the result before Perform; the reason goes to the log.
    QVERIFY(!tool);
    QVERIFY(m_fx->log()->RecentLines().last().contains("CZunCliMod:doLoadFile"));
}

void TestTools::guidFormatAndUniqueness()
{
    // Exactly 32 uppercase hex digits, without the dashes or braces of the usual GUID notation.
    const QRegularExpression form("^[0-9A-F]{32}$");
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString guid = GenGuid32();
        QVERIFY2(form.match(guid).hasMatch(), qPrintable(guid));
        seen.insert(guid);
    }
    // A set keeps one copy of equal values, so a single repeat among the 2000 would leave 1999.
    QCOMPARE(seen.size(), 2000);
}

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
