// The property sheet's record model read from the server's "LiteModel"
// reply: what it holds, how much it hands out, and the replies it refuses.
#include <QTextCodec>
#include <QtTest>

#include "CLiteModel.h"
#include "ClientFixture.h"

namespace {

// Each test gets a fresh ClientFixture from init(), which keeps the key of the first Breaker and
// the packed reply for it in key and reply. The tests load that reply, or a cut or altered copy of
// it, into a CLiteModel of their own and then ask for tables, fields and records. The two helpers
// return bytes copied out of the library's structures before those are freed, and an empty array
// on failure, which init() turns into a failed test.
QByteArray liteModel(CZunCliSes& ses, const QByteArray& payload, int* status = nullptr)
{
    MDXCliParam* reply = nullptr;
    QByteArray bytes;
    if (ses.PacketExec("LiteModel", payload.constData(), payload.size(), &reply) && ses.WaitResult(&reply, -1)) {
        int32_t len = 0;
        const char* ptr = nullptr;
        // Written only once a reply has arrived, so a caller that starts with -1 and then sees 0
        // knows that the server did answer.
        if (status)
            *status = MDRGetAsInt32(reply, 0);
        // QByteArray(ptr, len) makes a deep copy of an explicit length: the bytes outlive PrmFree
        // below, and a zero byte inside the packed model does not end them.
        if (MDRGetTextRef(reply, 2, &len, &ptr) == 0)
            bytes = QByteArray(ptr, len);
    }
    ses.PrmFree(reply);
    return bytes;
}

QByteArray firstKey(CZunCliSes& ses, const char* sql)
{
    MDArray* arr = ses.SqlRequest(sql);
    QByteArray key;
    MDRVar v{};
    if (arr && MDARecTotal(arr) > 0 && MDRGetVal(MDAFldByNum(arr, 0), MDARecAt(arr, 0), &v) == 0)
        key = QByteArray(v.v.t.ptr, v.v.t.len);
    MDADestroy(arr);
    return key;
}

} // namespace

class TestLiteModel : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ClientFixture>();
        QVERIFY(f->start());
        // The ordering makes the chosen record the same on every run over the same data.
        key = firstKey(*f->session, "select KeyLink from Breaker order by KeyLink");
        QVERIFY(!key.isEmpty());
        reply = liteModel(*f->session, "obj=" + key);
        QVERIFY(!reply.isEmpty());
    }
    void cleanup() { f.reset(); }

    void holdsTheChainOfTheRecord()
    {
        CLiteModel m(QTextCodec::codecForName("Windows-1251"));
        QVERIFY(m.LoadFromBuff(reply.constData(), reply.size()));
        QCOMPARE(m.Tables(), QStringList({"IdentifiedObject", "Equipment", "Breaker"}));
        TModelRecord recs[3];
        // One record per table of the chain, base table first: recs[0] belongs to IdentifiedObject
        // and recs[2] to Breaker.
        QCOMPARE(m.GetRecordsByKey(key, recs, 3), 3);
        QCOMPARE(recs[0].table, QStringLiteral("IdentifiedObject"));
        QVERIFY(recs[2].record);
        QCOMPARE(MDRArray(recs[2].record), recs[2].array);
        bool named = false, linked = false;
        for (const CLiteModel::Field& fd : m.Fields()) {
            named = named || (fd.field == "name" && fd.caption == QStringLiteral("Наименование"));
            linked = linked || (fd.typeName == "GUID_REF" && !fd.link.isEmpty() && !fd.display.isEmpty());
        }
        QVERIFY(named);
        QVERIFY(linked);
        QCOMPARE(m.GetRecordsByKey("nowhere", recs, 3), 0);
    }

    void neverWritesPastItsCapacity()
    {
        CLiteModel m(QTextCodec::codecForName("Windows-1251"));
        QVERIFY(m.LoadFromBuff(reply.constData(), reply.size()));
        TModelRecord recs[2];
        // A marker in the slot just past the capacity of 1 given below; a write beyond it would
        // replace the text.
        recs[1].table = QStringLiteral("untouched");
        QCOMPARE(m.GetRecordsByKey(key, recs, 1), 3); // how many there are
        QCOMPARE(recs[0].table, QStringLiteral("IdentifiedObject"));
        QCOMPARE(recs[1].table, QStringLiteral("untouched"));
        QCOMPARE(m.GetRecordsByKey(key, nullptr, 0), 3);
    }

    void refusesWhatIsNotARecordModel_data()
    {
        QTest::addColumn<QString>("kind");
        // "empty" has no branch in the test itself, so its bytes stay the default empty array.
        for (const char* k : {"empty", "cut short", "a byte more", "description only", "parts without description",
                              "garbled part", "length past the end", "not packed at all"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }
    void refusesWhatIsNotARecordModel()
    {
        QFETCH(QString, kind);
        quint32 first = 0;
        // The four bytes at offset 8 serve as the length of the description, so the first part
        // begins at that offset. memcpy avoids an unaligned read.
        memcpy(&first, reply.constData() + 8, 4);
        QByteArray bytes;
        if (kind == "cut short")
            bytes = reply.left(reply.size() - 1);
        else if (kind == "a byte more")
            bytes = reply + 'x';
        else if (kind == "description only")
            bytes = reply.left(int(first));
        else if (kind == "parts without description")
            bytes = reply.mid(int(first));
        else if (kind == "garbled part")
            (bytes = reply)[int(first) + 2] = 'X'; // the first part's magic
        else if (kind == "length past the end")
            (bytes = reply).replace(8, 4, QByteArray("\xff\xff\xff\x0f", 4));
        else if (kind == "not packed at all")
            bytes = "obj=1234567890abcdef";
        CLiteModel m(QTextCodec::codecForName("Windows-1251"));
        // A good reply goes in first; otherwise a refusal that wiped the model could not be told
        // from one that left it alone.
        QVERIFY(m.LoadFromBuff(reply.constData(), reply.size()));
        QVERIFY(!m.LoadFromBuff(bytes.constData(), bytes.size()));
        // What it held stays.
        QCOMPARE(m.Tables().size(), 3);
        QCOMPARE(m.GetRecordsByKey(key, nullptr, 0), 3);
    }

    void newRecordDescriptionAndUnknownKey()
    {
        int status = -1;
        const QByteArray tbl = liteModel(*f->session, "tbl=Breaker", &status);
        QCOMPARE(status, 0);
        CLiteModel m(QTextCodec::codecForName("Windows-1251"));
        QVERIFY(m.LoadFromBuff(tbl.constData(), tbl.size()));
        QCOMPARE(m.Tables().size(), 3);
        // The description of a new record brings the three tables without any records, so even a
        // key that exists in the database finds none here.
        QCOMPARE(m.GetRecordsByKey(key, nullptr, 0), 0); // fields only
        liteModel(*f->session, "obj=nowhere", &status);
        QCOMPARE(status, 5);
    }

private:
    std::unique_ptr<ClientFixture> f;
    QByteArray key;
    QByteArray reply;
};

QTEST_MAIN(TestLiteModel)
#include "tst_litemodel.moc"
