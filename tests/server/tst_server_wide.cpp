// Integers past 32 bits in the database, stored behind the server's back or
// left by a type change: no reader wraps them. A result of its own columns
// carries one as a double where the double is exact; a field typed INTEGER
// fails the read, naming table and field; a value past 2^53 fails
// everywhere. And a key list of several batches gives each record once.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "ServerFixture.h"
#include "ServerView.h"

using namespace fx;

namespace {

enum Fit { Fits, Exact, Inexact }; // in 32 bits; past them, held exactly by a double; neither

// Runs sql on a database file through a connection of its own.
QVariant behind(const QString& path, const QString& sql)
{
    QVariant first;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "behind");
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            first = q.value(0);
        else if (q.lastError().isValid())
            first = QStringLiteral("!") + q.lastError().text();
    }
    QSqlDatabase::removeDatabase("behind");
    return first;
}

// The table Wide (KeyLink, n INTEGER, name) with the records W1 and W2 on a
// file; W1's n is then set to a number literal behind the server's back.
struct WideFile {
    QTemporaryDir dir;
    QString path = dir.filePath("wide.db");
    ZunServer server;
    std::unique_ptr<CZunCliSes> ses;

    bool make(const QString& literal)
    {
        {
            ZunServer maker;
            if (!maker.open(path))
                return false;
            CZunCliSes s(&maker);
            Arr folder;
            if (packet(s, "TableStructure", "TablesType", folder) != 0)
                return false;
            addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
            if (s.SqlUpdate("TablesType", folder, true, nullptr) != 0)
                return false;
            if (createTable(s, "Wide", {{"KeyLink", "GUID", 32}, {"n", "INTEGER"}, {"name", "CHAR", 16}}) != 0)
                return false;
            const QList<Values> recs = {{{"KeyLink", "W1"}, {"n", 1}, {"name", "a"}},
                                        {{"KeyLink", "W2"}, {"n", 2}, {"name", "b"}}};
            if (update(s, "Wide", MDR_FLAG_INSERT, recs) != 0)
                return false;
        }
        if (behind(path, QStringLiteral("update \"Wide\" set \"n\" = %1 where \"KeyLink\" = 'W1'").arg(literal)).isValid())
            return false;
        if (!server.open(path))
            return false;
        ses = std::make_unique<CZunCliSes>(&server, QStringLiteral("tester"));
        return true;
    }
    // n of W1 as the file holds it, with its storage class.
    QString stored() const
    {
        return behind(path, "select typeof(\"n\") || ':' || \"n\" from \"Wide\" where \"KeyLink\" = 'W1'").toString();
    }
};

void valueCases()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<int>("fit");
    QTest::newRow("2^31-1") << "2147483647" << int(Fits);
    QTest::newRow("-2^31") << "-2147483648" << int(Fits);
    QTest::newRow("2^31") << "2147483648" << int(Exact);
    QTest::newRow("-2^31-1") << "-2147483649" << int(Exact);
    QTest::newRow("3000000000") << "3000000000" << int(Exact);
    QTest::newRow("-3000000000") << "-3000000000" << int(Exact);
    QTest::newRow("1e12, stored as an integer") << "1e12" << int(Exact);
    QTest::newRow("2^53") << "9007199254740992" << int(Exact);
    QTest::newRow("-2^53") << "-9007199254740992" << int(Exact);
    QTest::newRow("2^53+1") << "9007199254740993" << int(Inexact);
    QTest::newRow("-2^53-1") << "-9007199254740993" << int(Inexact);
    QTest::newRow("1e20, a real") << "1e20" << int(Exact);
}

double numberOf(const QString& literal)
{
    bool ok = false;
    const qint64 i = literal.toLongLong(&ok);
    return ok ? double(i) : literal.toDouble();
}

struct Read {
    int status = 0;
    QString text;
    QVariant n;            // W1's n on success
    bool textKnown = true; // the helper hands out the failure's text
};

// The readers of a record's fields, each through the real session.
using Reader = std::function<Read(WideFile&)>;

Read nOfW1(int status, const QString& text, MDArray* arr)
{
    Read r{status, text, {}};
    if (status == 0)
        for (const QVariantMap& row : rows(arr))
            if (row.value("KeyLink") == "W1")
                r.n = row.value("n");
    return r;
}

QVector<QPair<const char*, Reader>> readers()
{
    return {
        {"GetTableView, all",
         [](WideFile& w) {
             Arr a;
             QString text;
             const int st = tableView(*w.ses, "Wide", {}, a, &text);
             return nOfW1(st, text, a);
         }},
        {"GetTableView, by key",
         [](WideFile& w) {
             Arr a;
             QString text;
             const int st = tableView(*w.ses, "Wide", {"W1"}, a, &text);
             return nOfW1(st, text, a);
         }},
        {"RecByKeyLink",
         [](WideFile& w) {
             Arr a;
             QString text;
             const int st = packet(*w.ses, "RecByKeyLink", "W1", a, &text);
             return nOfW1(st, text, a);
         }},
        {"TableRecords",
         [](WideFile& w) {
             Arr a;
             QString text;
             const int st = packet(*w.ses, "TableRecords", "Wide", a, &text);
             return nOfW1(st, text, a);
         }},
        {"RecByKey",
         [](WideFile& w) {
             Arr a;
             Read r = nOfW1(recByKey(*w.ses, "Wide", 0, {MDRTextVar("W1", 2)}, a), {}, a);
             r.textKnown = false;
             return r;
         }},
        {"LiteModel",
         [](WideFile& w) {
             QString text;
             const int st = packet(*w.ses, "LiteModel", "obj=W1", nullptr, &text);
             return Read{st, text, {}, true};
         }},
    };
}

// The view read by the server's own pieces on the road through Qt SQL (the
// server itself reads SQLite directly).
Read viewThroughQtSql(const QString& path)
{
    Read r;
    {
        zunsrv::ServerDb sdb;
        sdb.db = QSqlDatabase::addDatabase("QSQLITE", "pieces");
        sdb.db.setDatabaseName(path);
        if (!sdb.db.open() || !sdb.schema.load(sdb.db).ok())
            return {-100, "no database", {}, true};
        zunsrv::ViewPlan plan;
        zunsrv::ArrayOut out;
        zunsrv::Status st = zunsrv::planView(sdb.schema, sdb.schema.table("Wide"), plan);
        if (st.ok())
            st = zunsrv::runView(sdb, plan, {}, out, zunsrv::RowEngine::QtSql);
        r = nOfW1(st.code, st.text, out.array());
        zunsrv::dropRowStatements(sdb);
        sdb.db.close();
        sdb.db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase("pieces");
    return r;
}

// A failure with the structure code naming the table and the field.
void checkRefused(const char* what, const Read& r)
{
    QVERIFY2(r.status == -4, qPrintable(QStringLiteral("%1: status %2, n %3").arg(what).arg(r.status).arg(r.n.toString())));
    QVERIFY2(!r.textKnown || r.text.contains("Wide.n"), qPrintable(QStringLiteral("%1: %2").arg(what, r.text)));
}

} // namespace

class TestServerWide : public QObject {
    Q_OBJECT

private slots:
    // SqlRequest: its columns take what they hold.
    void sqlRequestCarriesWideIntegersAsDoubles_data() { valueCases(); }
    void sqlRequestCarriesWideIntegersAsDoubles()
    {
        QFETCH(QString, literal);
        QFETCH(int, fit);
        WideFile w;
        QVERIFY(w.make(literal));
        for (const QString& sql : {QStringLiteral("select \"n\" from \"Wide\" where \"KeyLink\" = 'W1'"),
                                   QStringLiteral("select %1 as n").arg(literal),
                                   QStringLiteral("select \"n\" from \"Wide\" order by \"KeyLink\"")}) {
            Arr arr;
            arr.reset(w.ses->SqlRequest(sql.toUtf8().constData()));
            if (fit == Inexact) {
                QVERIFY2(!arr.get(), qPrintable(sql));
                QCOMPARE(w.ses->LastResult(), -4);
                continue;
            }
            QVERIFY2(arr.get(), qPrintable(sql));
            const QVariant n = rows(arr).value(0).value("n");
            if (fit == Fits) {
                QCOMPARE(fieldTypes(arr).value(0), uint8_t(MDR_INT32));
                QCOMPARE(n, QVariant(literal.toInt()));
            } else {
                QCOMPARE(fieldTypes(arr).value(0), uint8_t(MDR_DOUBLE));
                QCOMPARE(n.toDouble(), numberOf(literal));
            }
            if (sql.contains("order by")) // the other record keeps its own value
                QCOMPARE(rows(arr).value(1).value("n").toInt(), 2);
        }
    }

    // The readers with an INTEGER field: its value, or a failure that says
    // which field holds what it cannot show.
    void integerFieldNeverWraps_data() { valueCases(); }
    void integerFieldNeverWraps()
    {
        QFETCH(QString, literal);
        QFETCH(int, fit);
        WideFile w;
        QVERIFY(w.make(literal));
        auto all = readers();
        all.append({"view through Qt SQL", [](WideFile& f) { return viewThroughQtSql(f.path); }});
        for (const auto& reader : all) {
            const Read r = reader.second(w);
            if (fit != Fits) {
                checkRefused(reader.first, r);
                continue;
            }
            QVERIFY2(r.status == 0, qPrintable(QStringLiteral("%1: %2").arg(reader.first, r.text)));
            if (r.n.isValid())
                QCOMPARE(qMakePair(QString(reader.first), r.n), qMakePair(QString(reader.first), QVariant(literal.toInt())));
        }
    }

    // A change of another field of the record: its notification would carry
    // the wrong number to every client, so the change fails and nothing is
    // written.
    void notificationNeverCarriesAWrappedValue_data() { valueCases(); }
    void notificationNeverCarriesAWrappedValue()
    {
        QFETCH(QString, literal);
        QFETCH(int, fit);
        WideFile w;
        QVERIFY(w.make(literal));
        const QString before = w.stored();
        const int st = update(*w.ses, "Wide", MDR_FLAG_UPDATE, {{{"KeyLink", "W1"}, {"name", "changed"}}});
        const QList<Note> notes = takeNotes(*w.ses);
        if (fit == Fits) {
            QCOMPARE(st, 0);
            QCOMPARE(notes.size(), 1);
            QCOMPARE(notes.first().record.value("n"), QVariant(literal.toInt()));
            return;
        }
        QCOMPARE(st, -4);
        QVERIFY(notes.isEmpty());
        QCOMPARE(behind(w.path, "select \"name\" from \"Wide\" where \"KeyLink\" = 'W1'").toString(), QStringLiteral("a"));
        QCOMPARE(w.stored(), before);
    }

    // What a client read, saved again as it was read, leaves the stored
    // value as it is: a double the field cannot take is refused.
    void saveAfterReadWritesNoWrongValue_data() { valueCases(); }
    void saveAfterReadWritesNoWrongValue()
    {
        QFETCH(QString, literal);
        QFETCH(int, fit);
        WideFile w;
        QVERIFY(w.make(literal));
        const QString before = w.stored();
        Arr read;
        read.reset(w.ses->SqlRequest("select \"KeyLink\", \"n\" from \"Wide\" where \"KeyLink\" = 'W1'"));
        if (read.get()) {
            // The record as read, every value copied as it is, sent back as a change.
            Arr back;
            defineFields(back, {{"KeyLink", MDR_TEXT}, {"n", fieldTypes(read).value(1)}});
            MDRData* rec = MDARecNew(back);
            MDRSetFlags(rec, MDR_FLAG_UPDATE);
            for (int c = 0; c < 2; ++c) {
                MDRVar v{};
                QCOMPARE(MDRGetVal(MDAFldByNum(read, c), MDARecAt(read, 0), &v), 0);
                QCOMPARE(MDRSetVal(MDAFldByNum(back, c), rec, &v), 0);
                MDRSetUser(MDAFldByNum(back, c), rec, 1);
            }
            MDARecPost(rec, nullptr);
            QCOMPARE(w.ses->SqlUpdate("Wide", back, true, nullptr) == 0, fit == Fits);
        }
        QCOMPARE(w.stored(), before);
    }

    // After FLOAT -> INTEGER, a value past 32 bits: the change is refused, or
    // the view says which field holds it; never a wrong number.
    void typeChangeLeavesNoWrappedNumber()
    {
        ServerFixture f;
        QVERIFY(f.start());
        QCOMPARE(createTable(*f.ses, "Meter", {{"KeyLink", "GUID", 32}, {"total", "FLOAT"}}), 0);
        QCOMPARE(update(*f.ses, "Meter", MDR_FLAG_INSERT, {{{"KeyLink", "M1"}, {"total", 1e12}}}), 0);
        takeNotes(*f.ses);
        Arr tbl, tables, fields;
        QCOMPARE(packet(*f.ses, "TableStructure", "Tables", tables), 0);
        QCOMPARE(packet(*f.ses, "TableStructure", "Fields", fields), 0);
        const QVector<FieldSpec> structure = {{"KeyLink", "GUID", 32}, {"total", "INTEGER"}};
        structureOf(tbl, structure);
        addTablesRecord(tables, MDR_FLAG_UPDATE, "$Tbl_Meter", "Meter", {}, {});
        addFieldRecord(fields, MDR_FLAG_UPDATE, "$Tbl_Meter", structure.at(1), 1);
        QString text;
        const int changed = schemaRequest(*f.ses, "TBL_CHANGE", "Meter", tbl, tables, fields, &text);
        Arr view;
        const int st = tableView(*f.ses, "Meter", {}, view, &text);
        if (changed == 0) {
            QCOMPARE(st, -4);
            QVERIFY2(text.contains("Meter.total"), qPrintable(text));
        } else {
            QCOMPARE(st, 0);
            QCOMPARE(rows(view).value(0).value("total").toDouble(), 1e12);
        }
        Arr read;
        read.reset(f.ses->SqlRequest("select \"total\" from \"Meter\""));
        QVERIFY(read.get());
        QCOMPARE(rows(read).value(0).value("total").toDouble(), 1e12);
    }

    // More keys than one batch of the view reader, some of them twice or
    // spelt twice over for one numeric key: each record comes once.
    void viewKeysOverSeveralBatchesGiveEachRecordOnce_data()
    {
        QTest::addColumn<QString>("keyType");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("text keys, one given twice") << "GUID" << QStringList({"7", "7", "1"});
        QTest::newRow("integer keys, spelt twice over") << "INTEGER" << QStringList({"01", "1.0", "+7", "7"});
        QTest::newRow("real keys, spelt twice over") << "FLOAT" << QStringList({"1.0", "7e0", "1"});
    }
    void viewKeysOverSeveralBatchesGiveEachRecordOnce()
    {
        QFETCH(QString, keyType);
        QFETCH(QStringList, extra);
        ServerFixture f;
        QVERIFY(f.start());
        QCOMPARE(createTable(*f.ses, "Num", {{"KeyLink", keyType, keyType == "GUID" ? 32 : 0}, {"k", "INTEGER"}}), 0);
        const int count = 1200;
        QList<Values> recs;
        for (int i = 1; i <= count; ++i)
            recs.append({{"KeyLink", keyType == "GUID" ? QVariant(QString::number(i))
                                     : keyType == "FLOAT" ? QVariant(double(i)) : QVariant(i)},
                         {"k", i}});
        QCOMPARE(update(*f.ses, "Num", MDR_FLAG_INSERT, recs), 0);
        takeNotes(*f.ses);
        QStringList keys;
        for (int i = 1; i <= count; ++i)
            keys.append(QString::number(i));
        keys += extra; // in the last batch, the first spelling in the first
        Arr arr;
        QString text;
        QCOMPARE(tableView(*f.ses, "Num", keys, arr, &text), 0);
        QList<int> got;
        for (const QVariantMap& r : rows(arr))
            got.append(r.value("k").toInt());
        std::sort(got.begin(), got.end());
        QCOMPARE(got.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(got.at(i), i + 1);
    }
};

QTEST_MAIN(TestServerWide)
#include "tst_server_wide.moc"
