#include "ServerNotices.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

namespace zunsrv {

namespace {
// Long enough for every server on the file to have read them.
constexpr qint64 kKeepSeconds = 600;
}

QString noticesTable() { return QStringLiteral("__ZunNotices"); }

Status SharedNotices::open(ServerDb& sdb)
{
    Status st = sdb.exec(QStringLiteral("create table if not exists %1 (\"id\" integer primary key autoincrement, "
                                        "\"origin\" text not null, \"code\" integer not null, \"tbl\" text not null, "
                                        "\"key\" text not null, \"user\" text, \"record\" %2, \"time\" integer)")
                             .arg(quoted(noticesTable()), sqlType(MDR_BLOB, sdb.driver())));
    QSqlQuery q(sdb.db);
    if (st.ok())
        st = sdb.exec(QStringLiteral("select max(\"id\") from %1").arg(quoted(noticesTable())), {}, &q);
    if (!st.ok())
        return st;
    m_last = q.next() ? q.value(0).toLongLong() : 0;
    m_origin = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_open = true;
    return {};
}

Status SharedNotices::write(Statements& st, const QVector<ChangeEvent>& events, const QByteArray& user)
{
    if (!m_open || events.isEmpty())
        return {};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString insert = QStringLiteral("insert into %1 (\"origin\", \"code\", \"tbl\", \"key\", \"user\", \"record\", "
                                          "\"time\") values (?, ?, ?, ?, ?, ?, ?)")
                               .arg(quoted(noticesTable()));
    QSqlQuery* q = nullptr;
    QString why;
    const QString who = QString::fromUtf8(user);
    for (const ChangeEvent& e : events)
        if (!st.run(insert, {m_origin, e.code, e.table, e.key, who, e.record.isNull() ? QByteArray("") : e.record, now},
                    &q, &why))
            return Status::fail(ErrStructure, why);
    if (!st.run(QStringLiteral("delete from %1 where \"time\" < ?").arg(quoted(noticesTable())), {now - kKeepSeconds},
                &q, &why))
        return Status::fail(ErrStructure, why);
    return {};
}

Status SharedNotices::takeNew(ServerDb& sdb, QVector<Notice>& out)
{
    out.clear();
    if (!m_open)
        return {};
    QSqlQuery q(sdb.db);
    q.setForwardOnly(true);
    Status st = sdb.exec(QStringLiteral("select \"id\", \"origin\", \"code\", \"tbl\", \"key\", \"user\", \"record\" "
                                        "from %1 where \"id\" > ? order by \"id\"")
                             .arg(quoted(noticesTable())),
                         {m_last}, &q);
    if (!st.ok())
        return st;
    while (q.next()) {
        m_last = q.value(0).toLongLong();
        if (q.value(1).toString() == m_origin)
            continue; // this server's sessions had them at commit
        Notice n;
        n.event.code = q.value(2).toInt();
        n.event.table = q.value(3).toString();
        n.event.key = q.value(4).toString();
        n.user = q.value(5).toString().toUtf8();
        n.event.record = q.value(6).toByteArray();
        out.append(n);
    }
    return rowsEnd(q);
}

} // namespace zunsrv
