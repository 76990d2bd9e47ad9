// Notifications shared through the database, so that several servers on one
// file behave as one server with several clients: each change's
// notifications are written in its own transaction, and each server reads
// what the others wrote, in commit order, once.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "ServerChanges.h"
#include "ServerCore.h"

namespace zunsrv {

// The table that carries them; reserved like the schema tables.
QString noticesTable();

class SharedNotices {
public:
    struct Notice {
        ChangeEvent event;
        QByteArray user;
    };

    // Makes the table when it is missing; what it already holds is history
    // and is not delivered.
    Status open(ServerDb& sdb);
    bool isOpen() const { return m_open; }
    // In the transaction of the change; old notices are dropped on the way.
    Status write(Statements& st, const QVector<ChangeEvent>& events, const QByteArray& user);
    // What the other servers committed since the last call, oldest first.
    Status takeNew(ServerDb& sdb, QVector<Notice>& out);

private:
    QString m_origin;
    qint64 m_last = 0;
    bool m_open = false;
};

} // namespace zunsrv
