// Inside an open block only record changes are taken: a schema request or a
// file store would be applied at once and stay whatever became of the
// block, so they are refused as a nested block is, and the block goes on.
#include <QtTest>

#include "ServerFixture.h"

using namespace fx;

namespace {

// The request by name on Ref; its reply code.
int ask(CZunCliSes& ses, const QString& what)
{
    const FieldSpec key = field("Ref", "KeyLink", "GUID"), title = field("Ref", "title", "CHAR"),
                    extra = field("Ref", "extra", "CHAR");
    if (what == "TBL_CREATE")
        return createTable(ses, "Fresh", {{"KeyLink", "GUID", 32}});
    if (what == "TBL_CHANGE")
        return changeTable(ses, "Ref", "$Tbl_Ref", {}, "FIELDS=title", {key, title, extra}, {{MDR_FLAG_INSERT, extra}});
    if (what == "TBL_DELETE")
        return schemaRequest(ses, "TBL_DELETE", "Ref", nullptr, nullptr, nullptr);
    const QByteArray data("<settings/>");
    return ses.FilePut("Options", "RefCfg.xml", data.constData(), data.size(), 0.0, nullptr, true);
}

// What the request would have left behind.
QString trace(CZunCliSes& ses)
{
    Arr ref, fresh, file;
    QStringList out;
    out.append(packet(ses, "TableStructure", "Ref", ref) == 0 ? fieldNames(ref).join(',') : QStringLiteral("no Ref"));
    out.append(packet(ses, "TableStructure", "Fresh", fresh) == 0 ? QStringLiteral("Fresh") : QStringLiteral("no Fresh"));
    out.append(packet(ses, "FileGet", "Options;RefCfg.xml", nullptr) == 0 ? QStringLiteral("file") : QStringLiteral("no file"));
    return out.join('|');
}

} // namespace

class TestServerInBlock : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start());
        QVERIFY(makeChain(*f->ses));
    }
    void cleanup() { f.reset(); }

    void refusedInsideABlock_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("after");
        QTest::newRow("TBL_CREATE") << "TBL_CREATE" << "KeyLink,title|Fresh|no file";
        QTest::newRow("TBL_CHANGE") << "TBL_CHANGE" << "KeyLink,title,extra|no Fresh|no file";
        QTest::newRow("TBL_DELETE") << "TBL_DELETE" << "no Ref|no Fresh|no file";
        QTest::newRow("FilePut") << "FilePut" << "KeyLink,title|no Fresh|file";
    }
    void refusedInsideABlock()
    {
        QFETCH(QString, what);
        QFETCH(QString, after);
        const QString before = trace(*f->ses);
        QCOMPARE(f->ses->BlockBeg(), 0);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R3"}, {"title", QStringLiteral("Третий")}}}), 0);
        QCOMPARE(ask(*f->ses, what), 6);
        QCOMPARE(trace(*f->ses), before);
        // The block is not spoilt: its records are written at its end.
        QCOMPARE(f->ses->BlockEnd(true, nullptr), 0);
        QCOMPARE(select(*f->ses, "select title from Ref where KeyLink = 'R3'").size(), 1);
        // Outside a block the same request goes through.
        QCOMPARE(ask(*f->ses, what), 0);
        QCOMPARE(trace(*f->ses), after);
    }

    // A block that fails leaves nothing of what was asked inside it.
    void aFailedBlockLeavesNothing_data()
    {
        QTest::addColumn<QString>("what");
        for (const char* w : {"TBL_CREATE", "TBL_CHANGE", "TBL_DELETE", "FilePut"})
            QTest::newRow(w) << QString(w);
    }
    void aFailedBlockLeavesNothing()
    {
        QFETCH(QString, what);
        const QString before = trace(*f->ses);
        QCOMPARE(f->ses->BlockBeg(), 0);
        QVERIFY(ask(*f->ses, what) != 0);
        QVERIFY(update(*f->ses, "Ref", MDR_FLAG_UPDATE, {{{"KeyLink", "nowhere"}}}) == 0);
        QVERIFY(f->ses->BlockEnd(true, nullptr) != 0);
        QCOMPARE(trace(*f->ses), before);
    }

private:
    std::unique_ptr<ServerFixture> f;
};

QTEST_GUILESS_MAIN(TestServerInBlock)
#include "tst_server_inblock.moc"
