/*
 * Reaches through a Qt SQL connection to its SQLite handle and sets limits and options there. With
 * another engine the handle is null, and the setup, the busy timeout and the read deadline quietly
 * do nothing. ReadDeadline counts from its construction, and a failed read's status should go
 * through explain while it still lives.
 */
#include "ServerConnection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace zunsrv {

namespace {
// Virtual machine steps between two looks at the clock: often enough to stop
// within a millisecond or so, rarely enough to cost nothing.
constexpr int kStepsPerLook = 1000;
} // namespace

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

Status setUpConnection(const QSqlDatabase& db)
{
    sqlite3* h = sqliteHandle(db);
    if (!h)
        return {};
    for (const int option : {SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL}) {
        // Starting at -1 means that an option SQLite accepts without reporting its state still
        // counts as not switched off.
        int now = -1;
        if (sqlite3_db_config(h, option, 0, &now) != SQLITE_OK || now != 0)
            return Status::fail(ErrStructure, QStringLiteral("SQLite не отключает строки в двойных кавычках"));
    }
    return {};
}

void setBusyTimeout(const QSqlDatabase& db, int ms)
{
    if (sqlite3* h = sqliteHandle(db))
        sqlite3_busy_timeout(h, ms);
}

ReadDeadline::ReadDeadline(const QSqlDatabase& db, int ms) : m_db(ms > 0 ? sqliteHandle(db) : nullptr), m_ms(ms)
{
    if (!m_db)
        return;
    m_clock.start();
    sqlite3_progress_handler(m_db, kStepsPerLook, &ReadDeadline::check, this);
}

ReadDeadline::~ReadDeadline()
{
    // SQLite keeps one progress handler per connection, so only one ReadDeadline should live on it
    // at a time.
    if (m_db)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int ReadDeadline::check(void* self)
{
    auto* d = static_cast<ReadDeadline*>(self);
    // Once passed it stays passed, which explain relies on.
    d->m_passed = d->m_passed || d->m_clock.hasExpired(d->m_ms);
    return d->m_passed ? 1 : 0;
}

Status ReadDeadline::explain(const Status& st) const
{
    if (st.ok() || !m_passed)
        return st;
    return Status::fail(ErrTimeout, QStringLiteral("запрос прерван: он выполнялся дольше %1 с").arg(m_ms / 1000.0));
}

} // namespace zunsrv
