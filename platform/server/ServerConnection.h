// The SQLite connection under the server's Qt SQL connection, and what the
// server sets on it: a double-quoted name is always a name, how long a
// statement waits for another process's lock, and a time limit for a read.
#pragma once

#include <QElapsedTimer>

#include "ServerCore.h"

struct sqlite3;
class QSqlDatabase;

namespace zunsrv {

// The SQLite handle under a Qt SQL connection; null for any other engine.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// Once, right after the connection opened: SQLite's fallback that reads a
// double-quoted name that is no column as a text literal goes, so a missing
// column is an error rather than its name in every row.
Status setUpConnection(const QSqlDatabase& db);
// How long a statement waits for a lock another process holds on the file.
void setBusyTimeout(const QSqlDatabase& db, int ms);

// While it lives, a statement on the connection that runs longer than the
// time limit (none when it is 0 or less) is interrupted and fails.
class ReadDeadline {
public:
    ReadDeadline(const QSqlDatabase& db, int ms);
    ~ReadDeadline();
    ReadDeadline(const ReadDeadline&) = delete;
    ReadDeadline& operator=(const ReadDeadline&) = delete;

    // The failure of a read the deadline interrupted, in place of the
    // database's "interrupted"; any other status as it is.
    Status explain(const Status& st) const;

private:
    static int check(void* self);

    sqlite3* m_db = nullptr;
    QElapsedTimer m_clock;
    int m_ms = 0;
    bool m_passed = false;
};

} // namespace zunsrv
