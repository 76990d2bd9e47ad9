// Two servers on one database file, as two host programs would run them:
// what one commits reaches the other's sessions, in commit order, once, from
// the event loop; what is rolled back reaches nobody.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "ServerFixture.h"

using namespace fx;

class TestServerShared : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        const QString file = dir->filePath("shared.db");
        as = std::make_unique<ZunServer>();
        bs = std::make_unique<ZunServer>();
        QVERIFY(as->open(file));
        QVERIFY(bs->open(file));
        sa = std::make_unique<CZunCliSes>(as.get(), "Анна");
        sb = std::make_unique<CZunCliSes>(bs.get(), "Борис");
        QVERIFY(makeChain(*sa));
        bs->checkSharedNotices();
        QVERIFY(sb->PendingCount() > 0); // the schema and the chain's records
        takeNotes(*sb);
        takeNotes(*sa);
    }
    void cleanup()
    {
        sa.reset();
        sb.reset();
        as.reset();
        bs.reset();
        dir.reset();
    }

    void changesReachTheOtherServerInCommitOrder()
    {
        QCOMPARE(update(*sa, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R3"}, {"title", QStringLiteral("Третий")}}}), 0);
        QCOMPARE(update(*sa, "Ref", MDR_FLAG_UPDATE, {{{"KeyLink", "R3"}, {"title", QStringLiteral("Новый")}}}), 0);
        QCOMPARE(update(*sa, "Ref", MDR_FLAG_DELETE, {{{"KeyLink", "R3"}}}), 0);
        QCOMPARE(sb->PendingCount(), 0); // never inside the other's calls
        bs->checkSharedNotices();
        const QList<Note> notes = takeNotes(*sb);
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes.at(0).code, 601);
        QCOMPARE(notes.at(1).code, 602);
        QCOMPARE(notes.at(2).code, 603);
        QCOMPARE(notes.at(0).text, QStringLiteral("NCI:Ref,Анна"));
        QCOMPARE(notes.at(1).record.value("title").toString(), QStringLiteral("Новый"));
        QVERIFY(notes.at(0).allMarked);
        // Once each, and none of its own come back to the writer.
        bs->checkSharedNotices();
        QCOMPARE(sb->PendingCount(), 0);
        as->checkSharedNotices();
        QCOMPARE(takeNotes(*sa).size(), 3);
    }

    void theFileWakesTheOtherServer()
    {
        QSignalSpy pending(sb.get(), &CZunCliSes::messagesPending);
        QCOMPARE(update(*sa, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R4"}}}), 0);
        QTRY_COMPARE(pending.count(), 1);
        QCOMPARE(takeNotes(*sb).size(), 1);
    }

    void aRolledBackBlockSendsNothing()
    {
        sa->BlockBeg();
        update(*sa, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R5"}}});
        update(*sa, "Ref", MDR_FLAG_UPDATE, {{{"KeyLink", "nowhere"}}});
        QVERIFY(sa->BlockEnd(true, nullptr) != 0);
        bs->checkSharedNotices();
        QCOMPARE(sb->PendingCount(), 0);
        QVERIFY(select(*sb, "select KeyLink from Ref where KeyLink = 'R5'").isEmpty());
    }

    void schemaChangesOfTheOtherServerAreSeen()
    {
        QCOMPARE(createTable(*sa, "Fresh", {{"KeyLink", "GUID", 32}, {"v", "CHAR", 8}}), 0);
        bs->checkSharedNotices();
        // The other server knows the new table at once.
        QCOMPARE(update(*sb, "Fresh", MDR_FLAG_INSERT, {{{"KeyLink", "f1"}, {"v", "x"}}}), 0);
        as->checkSharedNotices();
        bool seen = false;
        for (const Note& n : takeNotes(*sa))
            seen = seen || (n.code == 601 && n.text == QStringLiteral("NCI:Fresh,Борис"));
        QVERIFY(seen);
    }

    // Kept ten minutes, then dropped by the next change of any server; a
    // notice still within its time stays for a server that has not read it.
    void oldNoticesGoAtTheNextChange()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        int kept = 0;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(dir->filePath("shared.db"));
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec(QStringLiteral("update \"__ZunSharedChanges\" set \"time\" = %1").arg(now - 700)));
            QVERIFY(q.exec(QStringLiteral("update \"__ZunSharedChanges\" set \"time\" = %1 where \"id\" = "
                                          "(select max(\"id\") from \"__ZunSharedChanges\")")
                               .arg(now - 500)));
            QCOMPARE(update(*sb, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R6"}}}), 0);
            QVERIFY(q.exec(QStringLiteral("select count(*), min(\"time\") from \"__ZunSharedChanges\"")));
            QVERIFY(q.next());
            kept = q.value(0).toInt();
            QCOMPARE(q.value(1).toLongLong(), now - 500);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        QCOMPARE(kept, 2); // the recent one and the new one
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZunServer> as, bs;
    std::unique_ptr<CZunCliSes> sa, sb;
};

QTEST_MAIN(TestServerShared)
#include "tst_server_shared.moc"
