// A change array that declares many keys: the server reads its records
// without building a key, so a small array costs what its bytes do.
#include <QtTest>

#include "ServerFixture.h"
#include "mdx_declared_keys.h"

using namespace fx;

namespace {

QByteArray packOf(MDArray* arr)
{
    const int32_t n = MDXArrayPack(arr, nullptr, 0);
    QByteArray buf(n > 0 ? n : 0, '\0');
    if (n <= 0 || MDXArrayPack(arr, buf.data(), n) != n)
        return {};
    return buf;
}

} // namespace

class TestServerDeclaredKeys : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start());
        QCOMPARE(createTable(*f->ses, "Measurement", {{"KeyLink", "GUID", 32}, {"locId", "INTEGER"}, {"name", "CHAR", 32}}), 0);
        takeNotes(*f->ses);
    }
    void cleanup() { f.reset(); }

    void changeArrayDeclaringManyKeys_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<bool>("garbledKey");
        QTest::addColumn<int>("code");

        // Keys over all three fields: some 700 KB that would ask for 4 GB of
        // key entries if they were built.
        QTest::newRow("60000 keys over 2000 records") << 60000 << false << 0;
        QTest::newRow("every key there can be") << 65535 << false << 0;
        QTest::newRow("no key") << 0 << false << 0;
        // Keys that are not built are still checked.
        QTest::newRow("a key on a missing field") << 100 << true << -4;
    }

    void changeArrayDeclaringManyKeys()
    {
        QFETCH(int, keys);
        QFETCH(bool, garbledKey);
        QFETCH(int, code);
        Arr arr;
        defineFields(arr, {{"KeyLink", MDR_TEXT}, {"locId", MDR_INT32}, {"name", MDR_TEXT}});
        for (int i = 0; i < 2000; ++i)
            addRecord(arr, MDR_FLAG_INSERT, {{"KeyLink", QStringLiteral("K%1").arg(i)}, {"locId", i}});
        QVector<QVector<uint8_t>> on = {{0}, {1, 2}, {2, 1, 0}};
        if (garbledKey)
            on = {{0}, {3}};
        const QByteArray packed = withDeclaredKeys(packOf(arr), keys, on);
        QVERIFY(packed.size() < 1024 * 1024);

        QString text;
        QCOMPARE(f->server.sqlUpdate(f->ses.get(), "Measurement", packed, &text), code);
        const QList<QVariantMap> stored = select(*f->ses, "select KeyLink, locId from Measurement order by locId");
        if (code != 0) {
            QVERIFY(stored.isEmpty());
            QVERIFY(!text.isEmpty());
            return;
        }
        QCOMPARE(stored.size(), 2000);
        QCOMPARE(stored.last().value("KeyLink").toString(), QStringLiteral("K1999"));
        QCOMPARE(stored.last().value("locId").toInt(), 1999);
        QCOMPARE(takeNotes(*f->ses).size(), 2000);
    }

private:
    std::unique_ptr<ServerFixture> f;
};

QTEST_MAIN(TestServerDeclaredKeys)
#include "tst_server_declared_keys.moc"
