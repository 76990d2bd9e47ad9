/*
 * Passes change notifications between servers through a table in their common database. open makes
 * the table and its time index, then notes the newest id so that delivery starts after it. write
 * packs the events of one change into a row within the caller's transaction, and takeNew unpacks
 * the rows past m_last. A random m_origin marks this server's rows so that it skips them when
 * reading. Until open succeeds, write and takeNew return success and do nothing.
 */
#include "ServerNotices.h"

#include <QDataStream>
#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

namespace zunsrv {

namespace {
// Long enough for every server on the file to have read them.
constexpr qint64 kKeepSeconds = 600;
}

QString noticesTable() { return QStringLiteral("__ZunSharedChanges"); }

Status SharedNotices::open(ServerDb& sdb)
{
    // One row per committed change: its notifications travel together.
    Status st = sdb.exec(QStringLiteral("create table if not exists %1 (\"id\" integer primary key autoincrement, "
                                        "\"origin\" text not null, \"user\" text, \"events\" %2, \"time\" integer)")
                             .arg(quoted(noticesTable()), sqlType(MDR_BLOB, sdb.driver())));
    // The clean-up of old rows goes by this index: a scan would read every
    // kept row's events to reach its time.
    if (st.ok())
        st = sdb.exec(QStringLiteral("create index if not exists %1 on %2 (\"time\")")
                          .arg(quoted(noticesTable() + QStringLiteral("_time")), quoted(noticesTable())));
    QSqlQuery q(sdb.db);
    if (st.ok())
        st = sdb.exec(QStringLiteral("select max(\"id\") from %1").arg(quoted(noticesTable())), {}, &q);
    if (!st.ok())
        return st;
    // On an empty table max gives one row holding null, which reads as 0; ids start at 1, so the
    // first row written later is still delivered.
    m_last = q.next() ? q.value(0).toLongLong() : 0;
    m_origin = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_open = true;
    return {};
}

Status SharedNotices::write(Statements& st, const QVector<ChangeEvent>& events, const QByteArray& user)
{
    if (!m_open || events.isEmpty())
        return {};
    QByteArray packed;
    QDataStream out(&packed, QIODevice::WriteOnly);
    out << qint32(events.size());
    // takeNew reads the fields back in this same order and width; a change here needs the same
    // change there.
    for (const ChangeEvent& e : events)
        out << qint32(e.code) << e.table << e.key << e.record;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery* q = nullptr;
    const Status added = st.exec(QStringLiteral("insert into %1 (\"origin\", \"user\", \"events\", \"time\") values (?, ?, ?, ?)")
                                     .arg(quoted(noticesTable())),
                                 {m_origin, QString::fromUtf8(user), packed, now}, &q, ErrStructure);
    if (!added.ok())
        return added;
    // With now at 10000, rows timed before 9400 go.
    return st.exec(QStringLiteral("delete from %1 where \"time\" < ?").arg(quoted(noticesTable())), {now - kKeepSeconds}, &q,
                   ErrStructure);
}

Status SharedNotices::takeNew(ServerDb& sdb, QVector<Notice>& out)
{
    out.clear();
    if (!m_open)
        return {};
    QSqlQuery q(sdb.db);
    q.setForwardOnly(true);
    Status st = sdb.exec(QStringLiteral("select \"id\", \"origin\", \"user\", \"events\" from %1 where \"id\" > ? "
                                        "order by \"id\"")
                             .arg(quoted(noticesTable())),
                         {m_last}, &q);
    if (!st.ok())
        return st;
    while (q.next()) {
        // Moved on before the origin check, so that this server's own rows are not fetched again
        // by the next call.
        m_last = q.value(0).toLongLong();
        if (q.value(1).toString() == m_origin)
            continue; // this server's sessions had them at commit
        const QByteArray user = q.value(2).toString().toUtf8();
        QDataStream in(q.value(3).toByteArray());
        qint32 count = 0;
        in >> count;
        // A row cut short sets the stream's status: the event being read and the rest of that row
        // are dropped, and the next row is still read.
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            Notice n;
            qint32 code = 0;
            in >> code >> n.event.table >> n.event.key >> n.event.record;
            n.event.code = code;
            n.user = user;
            if (in.status() == QDataStream::Ok)
                out.append(n);
        }
    }
    return rowsEnd(q);
}

} // namespace zunsrv
