// A session whose client does not take its messages: the queue keeps to its
// limit, merges what it can without changing what the client learns, loses
// the rest, and says so in the log once per overflow.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ServerFixture.h"
#include "ZunCliApp.h"
#include "ZunLogModule.h"

using namespace fx;

namespace {

// One change of a Ref record: "1 R3 a" inserts R3 with title a, "2 R1 b"
// updates R1, "4 R1" deletes it.
int change(CZunCliSes& ses, const QString& op)
{
    const QStringList p = op.split(' ');
    Values v = {{"KeyLink", p.at(1)}};
    if (p.size() > 2)
        v.append({"title", p.at(2)});
    return update(ses, "Ref", uint32_t(p.at(0).toInt()), {v});
}

// "601 R3 a" per notification: code, key and, when the record is carried, its
// title; "!" after it when not every field of the record is marked.
QStringList shown(const QList<Note>& notes)
{
    QStringList out;
    for (const Note& n : notes) {
        QString s = QStringLiteral("%1 %2").arg(n.code).arg(n.key);
        if (!n.record.isEmpty())
            s += " " + n.record.value("title").toString() + (n.allMarked ? "" : "!");
        out << s;
    }
    return out;
}

} // namespace

class TestSessionQueue : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        QVERIFY(f->start());
        QCOMPARE(createTable(*f->ses, "Ref", {{"KeyLink", "GUID", 32}, {"title", "CHAR", 64}}), 0);
        QCOMPARE(update(*f->ses, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R1"}, {"title", "one"}}, {{"KeyLink", "R2"}, {"title", "two"}}}),
                 0);
        other = f->another("other");
        takeNotes(*f->ses);
    }
    void cleanup()
    {
        other.reset();
        f.reset();
    }

    void atTheLimitLaterNewsReplaceQueued_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("ops"); // by the other user, none taken
        QTest::addColumn<QStringList>("delivered");
        QTest::addColumn<int>("lost");

        QTest::newRow("updates after a new record") << 1 << QStringList{"1 R3 a", "2 R3 b", "2 R3 c"}
                                                    << QStringList{"601 R3 c"} << 0;
        QTest::newRow("update after update") << 1 << QStringList{"2 R1 a", "2 R1 b"} << QStringList{"602 R1 b"} << 0;
        // The client may show the new record already (its own): it must learn it went.
        QTest::newRow("deletion after a new record") << 1 << QStringList{"1 R3 a", "4 R3"} << QStringList{"603 R3"} << 0;
        QTest::newRow("deletion after an update") << 1 << QStringList{"2 R1 a", "4 R1"} << QStringList{"603 R1"} << 0;
        QTest::newRow("new record after its deletion") << 1 << QStringList{"4 R1", "1 R1 again"}
                                                       << QStringList{"603 R1"} << 1;
        QTest::newRow("another record") << 1 << QStringList{"2 R1 a", "2 R2 b"} << QStringList{"602 R1 a"} << 1;
        QTest::newRow("each in the place of its first")
            << 3 << QStringList{"1 R3 a", "2 R1 b", "1 R4 c", "2 R3 d", "4 R4", "2 R1 e", "2 R2 f"}
            << QStringList{"601 R3 d", "602 R1 e", "603 R4"} << 1;
    }

    void atTheLimitLaterNewsReplaceQueued()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, ops);
        QFETCH(QStringList, delivered);
        QFETCH(int, lost);
        f->ses->SetMessageLimit(limit);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("очередь сообщений пользователя tester заполнена"));
        for (const QString& op : ops) {
            QCOMPARE(change(*other, op), 0);
            QVERIFY(f->ses->PendingCount() <= limit);
        }
        QCOMPARE(f->ses->LostMessages(), lost);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("забраны после переполнения очереди: объединено \\d+, потеряно "
                                                              + QString::number(lost)));
        const QList<Note> notes = takeNotes(*f->ses);
        QCOMPARE(shown(notes), delivered);
        for (const Note& n : notes)
            QCOMPARE(n.text, QStringLiteral("NCI:Ref,other"));
        // The other user's session, within its limit, got every notification.
        QCOMPARE(takeNotes(*other).size(), ops.size());
    }

    // Below the limit nothing is merged, and an overflow is logged when it
    // starts and when it ends, to the application's log too, not per message.
    void overflowLoggedOnce()
    {
        QTemporaryDir dir;
        CZunCliApp app(f->ses.get(), dir.path());
        auto* log = qobject_cast<CZunLogModule*>(app.LogModule());
        QVERIFY(log);
        log->SetEchoToStderr(false);
        QCOMPARE(f->ses->MessageLimit(), int(CZunCliSes::kDefaultMessageLimit));
        f->ses->SetMessageLimit(4);
        QCOMPARE(change(*other, "2 R1 a"), 0);
        QCOMPARE(change(*other, "2 R1 b"), 0);
        QCOMPARE(f->ses->PendingCount(), 2);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("заполнена \\(4\\)"));
        QList<Values> many;
        for (int i = 0; i < 30; ++i)
            many.append({{"KeyLink", QStringLiteral("N%1").arg(i)}, {"title", "n"}});
        QCOMPARE(update(*other, "Ref", MDR_FLAG_INSERT, many), 0);
        QCOMPARE(change(*other, "2 R1 c"), 0); // merged into the last update of R1
        QCOMPARE(f->ses->PendingCount(), 4);
        QCOMPARE(f->ses->LostMessages(), 28);
        QCOMPARE(log->RecentLines().filter("заполнена (4)").size(), 1);
        QCOMPARE(log->RecentLines().filter("CZunCliSes:messages").size(), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("объединено 1, потеряно 28"));
        QCOMPARE(shown(takeNotes(*f->ses)), QStringList({"602 R1 a", "602 R1 c", "601 N0 n", "601 N1 n"}));
        QCOMPARE(log->RecentLines().filter("объединено 1, потеряно 28").size(), 1);

        // The next overflow is a new one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("заполнена \\(4\\)"));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(change(*other, QStringLiteral("2 N%1 m").arg(i)), 0);
        QCOMPARE(f->ses->LostMessages(), 30);
        QCOMPARE(log->RecentLines().filter("заполнена (4)").size(), 2);
        QCOMPARE(f->ses->PendingCount(), 4);
    }

private:
    std::unique_ptr<ServerFixture> f;
    std::unique_ptr<CZunCliSes> other;
};

QTEST_MAIN(TestSessionQueue)
#include "tst_session_queue.moc"
