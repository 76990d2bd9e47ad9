#include "ZunServer.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include "NameRule.h"
#include "ServerArrays.h"
#include "ServerChanges.h"
#include "ServerConnection.h"
#include "ServerCore.h"
#include "ServerDdl.h"
#include "ServerDemo.h"
#include "ServerLiteModel.h"
#include "ServerNotices.h"
#include "ServerQuery.h"
#include "ServerRows.h"
#include "ServerView.h"
#include "ZunCliSes.h"

using namespace zunsrv;

namespace {

QAtomicInt g_connections;

// How long a statement waits for another process's lock on the file before
// it gives up with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

// Zero bytes after a name are a client counting the terminator; one inside is
// kept, so that every check refuses the name instead of reading it cut short
// ("Ref\0junk" is no "Ref").
QString utf8(const QByteArray& bytes)
{
    int len = bytes.size();
    while (len > 0 && bytes.at(len - 1) == '\0')
        --len;
    return QString::fromUtf8(bytes.constData(), len);
}

QString createSystemSql(const TableMeta& t, const QString& driver)
{
    QStringList defs;
    for (int i = 0; i < t.fields.size(); ++i)
        defs.append(quoted(t.fields.at(i).name) + QLatin1Char(' ') + sqlType(t.fields.at(i).type, driver)
                    + (i == 0 ? QStringLiteral(" not null primary key") : QString()));
    return QStringLiteral("create table if not exists %1 (%2)").arg(quoted(t.name), defs.join(QStringLiteral(", ")));
}

// Only the folder "Options" and the display-settings files of tables.
Status checkFile(const QString& folder, const QString& name)
{
    if (folder != QLatin1String("Options") || NameRule::settingsTable(name).isEmpty())
        return Status::fail(ErrParams, QStringLiteral("недопустимый файл %1/%2").arg(folder, name));
    return {};
}

MDXCliParam* notification(const ChangeEvent& e, const QByteArray& origin)
{
    MDXCliParam* p = MDXParamNew(MDX_KIND_DATA_CHANGE);
    if (!p)
        return nullptr;
    const QByteArray key = e.key.toUtf8();
    const QByteArray text = "NCI:" + e.table.toUtf8() + ',' + origin;
    MDRSetAsInt32(p, 1, e.code);
    MDRSetAsText(p, 4, key.constData(), key.size());
    MDRSetAsText(p, 5, text.constData(), text.size());
    MDRSetAsText(p, 7, e.record.constData(), e.record.size());
    return p;
}

} // namespace

struct ZunServer::Impl {
    // A change of records as parsed, with what it was parsed from and on
    // which schema: parsed again when the schema moved before it is applied.
    struct Parsed {
        TableChange change;
        QString table;
        QByteArray packed;
        qint64 version = -1;
    };
    struct Block {
        QVector<Parsed> changes;
        Status failed;
    };
    using Body = std::function<Status(Statements&, QVector<ChangeEvent>&)>;

    ServerDb sdb;
    int busyTimeoutMs = kBusyTimeoutMs;
    ReadLimits readLimits;
    QString connection;
    QString error;
    std::function<void(const QString&)> userLog;
    QVector<CZunCliSes*> sessions;
    QHash<CZunCliSes*, Block> blocks;
    SharedNotices shared; // open only on a database file
    QFileSystemWatcher* watcher = nullptr;
    QTimer* poll = nullptr;

    Status refuse(const QString& what, const Status& st)
    {
        const QString line = QStringLiteral("%1: %2 (%3)").arg(what, st.text).arg(st.code);
        qWarning().noquote() << "ZunServer:" << line;
        if (userLog)
            userLog(line);
        return st;
    }

    void closeDb()
    {
        dropRowStatements(sdb); // a statement left open would keep the file open
        sdb.db.close();
        sdb.db = QSqlDatabase();
        if (!connection.isEmpty())
            QSqlDatabase::removeDatabase(connection);
        connection.clear();
    }

    bool ready(Status& st) const
    {
        if (sdb.db.isOpen())
            return true;
        st = Status::fail(ErrInactive, QStringLiteral("база данных не открыта"));
        return false;
    }

    // For what goes by the schema: another server on the file may have
    // changed it since it was read. lockedOk: the file locked past the busy
    // timeout leaves the schema last read (what is planned on it is checked
    // again under the write lock).
    bool current(Status& st, bool lockedOk = false)
    {
        if (ready(st))
            st = sdb.schema.refresh(sdb);
        if (st.code == ErrTimeout && lockedOk && sdb.schema.version() >= 0)
            st = Status{};
        return st.ok();
    }

    // A read that goes by the schema checks it and reads its rows in one
    // read transaction: one state of the file, and one wait at most for
    // another process's lock. An answer from the schema alone goes by the
    // schema last read when the file stays locked past the busy timeout.
    Status reading(const std::function<Status()>& answer, bool schemaAlone = false)
    {
        Status st;
        if (!ready(st) || !(st = plain("begin")).ok())
            return st;
        st = sdb.schema.refresh(sdb);
        if (st.code == ErrTimeout && schemaAlone && sdb.schema.version() >= 0)
            st = Status{};
        if (st.ok())
            st = answer();
        if (!plain("commit").ok()) // nothing written: only the lock to give back
            plain("rollback");
        return st;
    }

    // A statement without values, on the statements kept prepared when the
    // connection has them.
    Status plain(const char* sql)
    {
        Status st;
        int changed = 0;
        return writeRows(sdb, QLatin1String(sql), {}, st, &changed) ? st : sdb.exec(QLatin1String(sql));
    }

    // A block carries record changes only: a schema change or a file stored
    // inside it would stay whatever became of the block.
    Status outsideBlock(CZunCliSes* session, const QString& what) const
    {
        if (!blocks.contains(session))
            return {};
        return Status::fail(ErrBlockOrder, QStringLiteral("%1 не выполняется внутри блока").arg(what));
    }

    // One transaction; the notifications go out only after it committed.
    // exclusive: the write lock is taken at the start, so that another
    // process waits for the whole of it instead of reading half of it.
    // schema: a change of the schema, always exclusive; the body plans on
    // the schema as the database holds it once the lock is held, never on
    // what was read before another server changed it.
    Status transact(CZunCliSes* origin, const Body& body, bool schema, bool exclusive = false)
    {
        Status st;
        if (!ready(st))
            return st;
        if (exclusive || schema) {
            st = sdb.exec(QStringLiteral("begin immediate"));
            if (!st.ok())
                return st;
        } else if (!sdb.db.transaction()) {
            return dbFailure(ErrStructure, sdb.db.lastError());
        }
        if (schema)
            st = sdb.schema.refresh(sdb);
        const qint64 read = sdb.schema.version();
        QVector<ChangeEvent> events;
        if (st.ok()) {
            Statements stm(sdb.db);
            st = body(stm, events);
        }
        if (st.ok() && schema)
            st = Schema::countChange(sdb);
        const QByteArray user = origin ? origin->UserName().toUtf8() : QByteArray("server");
        if (st.ok() && shared.isOpen()) { // the other servers on the file learn of it with the commit
            Statements stm(sdb.db);
            st = shared.write(stm, events, user);
        }
        if (st.ok() && !sdb.db.commit())
            st = dbFailure(ErrStructure, sdb.db.lastError());
        if (!st.ok())
            sdb.db.rollback();
        // The change made, or what a rolled-back body had read of its own.
        if (schema && (st.ok() || sdb.schema.version() != read))
            sdb.schema.load(sdb.db);
        if (st.ok())
            notify(events, user);
        return st;
    }

    void notify(const QVector<ChangeEvent>& events, const QByteArray& origin)
    {
        for (const ChangeEvent& e : events)
            for (CZunCliSes* s : sessions)
                if (MDXCliParam* p = notification(e, origin))
                    s->enqueue(p);
    }

    // What the other servers on the file committed, to this server's sessions.
    void deliverShared()
    {
        QVector<SharedNotices::Notice> notices;
        if (!sdb.db.isOpen() || !shared.isOpen() || !shared.takeNew(sdb, notices).ok())
            return;
        bool schemaChanged = false;
        for (const SharedNotices::Notice& n : notices) {
            schemaChanged = schemaChanged || isSchemaOnly(n.event.table);
            notify({n.event}, n.user);
        }
        if (schemaChanged) // another server changed the schema
            sdb.schema.refresh(sdb);
    }

    // Under the write lock, so that the schema the changes go by is the one
    // the database holds while they are written.
    Status applyChanges(CZunCliSes* origin, QVector<Parsed>& changes)
    {
        return transact(
            origin,
            [&](Statements& stm, QVector<ChangeEvent>& events) {
                Status st = sdb.schema.refresh(sdb);
                for (Parsed& p : changes) {
                    if (st.ok() && p.version != sdb.schema.version())
                        st = parseChange(sdb.schema, p.table, p.packed, p.change);
                    if (st.ok())
                        st = applyChange(sdb, stm, p.change, &events);
                    if (!st.ok())
                        return st;
                }
                return Status{};
            },
            false, true);
    }

    Status createSchema()
    {
        for (const TableMeta& t : systemTables()) {
            const Status st = sdb.exec(createSystemSql(t, sdb.driver()));
            if (!st.ok())
                return st;
        }
        Status st = sdb.exec(QStringLiteral("create table if not exists %1 (\"folder\" text not null, \"name\" text not null, "
                                            "\"data\" %2, \"time\" float, primary key (\"folder\", \"name\"))")
                                 .arg(quoted(filesTable()), sqlType(MDR_BLOB, sdb.driver())));
        QSqlQuery q(sdb.db);
        if (st.ok())
            st = sdb.exec(QStringLiteral("select count(*) from \"FieldsType\""), {}, &q);
        if (!st.ok() || (q.next() && q.value(0).toInt() > 0))
            return st;
        q.finish();
        for (const FieldType& t : fieldTypes()) {
            st = sdb.exec(QStringLiteral("insert into \"FieldsType\" (\"KeyLink\", \"nameLoc\") values (?, ?)"),
                          {typeKeyPrefix() + QLatin1String(t.name), QLatin1String(t.name)});
            if (!st.ok())
                return st;
        }
        return {};
    }

    Status tableView(const MDXCliParam* args, PackOut& out)
    {
        const QString table = utf8(paramText(args, 0));
        const TableMeta* t = isIdentifier(table) ? sdb.schema.table(table) : nullptr;
        if (!t)
            return Status::fail(ErrNotFound, QStringLiteral("таблица «%1» не найдена").arg(table));
        const int count = MDRGetAsInt32(args, 1);
        if (count < 0 || count > MDXParamFieldCount(args) - 2)
            return Status::fail(ErrParams, QStringLiteral("неверное число ключей %1").arg(count));
        QStringList keys;
        for (int i = 0; i < count; ++i) {
            bool present = false;
            keys.append(utf8(paramText(args, 2 + i, &present)));
            if (!present)
                return Status::fail(ErrParams, QStringLiteral("нет ключа %1").arg(i));
        }
        ViewPlan plan;
        const Status st = planView(sdb.schema, t, plan);
        return st.ok() ? runView(sdb, plan, keys, out) : st;
    }

    Status recordsByKeyTool(const MDXCliParam* args, ArrayOut& out)
    {
        ArrayIn values;
        const Status st = values.fromParam(args, "_VALUES");
        if (!st.ok())
            return st;
        return recordsByKey(sdb, utf8(paramText(args, 0)), MDRGetAsInt32(args, 1), values, out);
    }

    Status tool(const QString& name, const MDXCliParam* args, ArrayOut& out)
    {
        if (!args)
            return Status::fail(ErrParams, QStringLiteral("нет параметров"));
        if (name == QLatin1String("RecByKey"))
            return recordsByKeyTool(args, out);
        return Status::fail(ErrNotFound, QStringLiteral("инструмент %1 не поддерживается").arg(name));
    }

    Status toolReply(const QString& name, const MDXCliParam* args, MDXCliParam*& reply)
    {
        ArrayOut out;
        const Status st = tool(name, args, out);
        if (st.ok())
            reply = makeReply(Ok, out.pack());
        return st;
    }

    // The view is the largest reply there is: its rows go straight into the
    // packed form, and the packed bytes into the reply without a copy.
    Status viewReply(const MDXCliParam* args, MDXCliParam*& reply)
    {
        if (!args)
            return Status::fail(ErrParams, QStringLiteral("нет параметров"));
        PackOut out;
        const Status st = tableView(args, out);
        if (!st.ok())
            return st;
        reply = makeReply(Ok);
        if (!reply || !out.moveInto(reply, 2)) {
            MDXParamFree(reply);
            reply = nullptr;
            return Status::fail(-1, QStringLiteral("нет памяти для ответа"));
        }
        return {};
    }

    Status fileGet(const QString& payload, QByteArray& data)
    {
        const int semi = payload.indexOf(QLatin1Char(';'));
        // The name alone means the only folder there is.
        const QString folder = semi < 0 ? QStringLiteral("Options") : payload.left(semi);
        const QString name = semi < 0 ? payload : payload.mid(semi + 1);
        Status st = checkFile(folder, name);
        QSqlQuery q(sdb.db);
        if (st.ok())
            st = sdb.exec(QStringLiteral("select \"data\" from %1 where \"folder\" = ? and \"name\" = ?").arg(quoted(filesTable())),
                          {folder, name}, &q);
        if (!st.ok())
            return st;
        if (!q.next()) {
            st = rowsEnd(q);
            return st.ok() ? Status::fail(ErrNotFound, QStringLiteral("файл %1/%2 не найден").arg(folder, name)) : st;
        }
        data = q.value(0).toByteArray();
        return {};
    }

    Status packet(const QString& name, const QString& payload, QByteArray& data)
    {
        ArrayOut out;
        Status st;
        if (name == QLatin1String("TableStructure"))
            st = tableStructure(sdb.schema, payload, out);
        else if (name == QLatin1String("TableRecords"))
            st = tableRecords(sdb, payload, out);
        else if (name == QLatin1String("RecByKeyLink") || name == QLatin1String("RecByKey"))
            st = recordByKeyLink(sdb, payload, out);
        else if (name == QLatin1String("LiteModel"))
            return liteModel(sdb, payload, data);
        else if (name == QLatin1String("LinkFind"))
            st = linkChoices(sdb, payload, out);
        else if (name == QLatin1String("FileGet"))
            return fileGet(payload, data);
        else
            return Status::fail(ErrNotFound, QStringLiteral("пакет %1 не поддерживается").arg(name));
        if (st.ok())
            data = out.pack();
        return st;
    }

    Status schemaRequest(CZunCliSes* origin, const QString& name, const MDXCliParam* req)
    {
        using Planner = Status (*)(const Schema&, const QString&, const MDXCliParam*, TablePlan&);
        const Planner plan = name == QLatin1String("TBL_CREATE")   ? planCreate
                             : name == QLatin1String("TBL_CHANGE") ? planChange
                                                                   : nullptr;
        if (!plan && name != QLatin1String("TBL_DELETE"))
            return Status::fail(ErrNotFound, QStringLiteral("запрос %1 не поддерживается").arg(name));
        Status st = outsideBlock(origin, QStringLiteral("запрос %1").arg(name));
        if (!st.ok())
            return st;
        const QString table = utf8(paramText(req, 0));
        return transact(
            origin,
            [&](Statements& stm, QVector<ChangeEvent>& ev) {
                if (!plan)
                    return dropTable(sdb, stm, table, &ev);
                TablePlan p;
                const Status planned = plan(sdb.schema, table, req, p);
                return planned.ok() ? applyPlan(sdb, stm, p, &ev) : planned;
            },
            true);
    }
};

ZunServer::ZunServer(QObject* parent) : QObject(parent), d(new Impl) {}

ZunServer::~ZunServer()
{
    for (CZunCliSes* s : d->sessions)
        s->serverGone();
    d->closeDb();
}

bool ZunServer::open(const QString& path)
{
    if (d->sdb.db.isOpen()) {
        d->error = QStringLiteral("база данных уже открыта");
        return false;
    }
    d->closeDb(); // what a failed attempt left
    d->connection = QStringLiteral("ZunServer-%1").arg(g_connections.fetchAndAddRelaxed(1));
    d->sdb.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connection);
    d->sdb.db.setDatabaseName(path);
    d->sdb.db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(d->busyTimeoutMs));
    if (!d->sdb.db.open()) {
        d->error = d->sdb.db.lastError().text();
        return false;
    }
    const Status ready = setUpConnection(d->sdb.db);
    if (!ready.ok()) {
        d->error = ready.text;
        d->closeDb();
        return false;
    }
    // A chain is joined on its keys in key order, so each page is read about
    // once: a page cache larger than this buys no time, and would hold a
    // copy of every table read until the read ends.
    d->sdb.exec(QStringLiteral("pragma cache_size = -8192"));
    // Two processes on a new file: the second waits until the first has
    // made the schema tables, then finds them.
    const bool onFile = path != QLatin1String(":memory:") && !path.isEmpty();
    Status st = d->transact(
        nullptr,
        [&](Statements&, QVector<ChangeEvent>&) {
            Status made = d->createSchema();
            return made.ok() && onFile ? d->shared.open(d->sdb) : made;
        },
        false, true);
    if (st.ok())
        st = d->sdb.schema.load(d->sdb.db);
    if (!st.ok()) {
        d->error = st.text;
        d->closeDb();
        return false;
    }
    if (onFile)
        watchOthers(path);
    return true;
}

void ZunServer::watchOthers(const QString& path)
{
    // A commit of another process writes the file; the watcher wakes us
    // then, and a slow timer covers file systems that tell nothing.
    d->watcher = new QFileSystemWatcher(this);
    d->watcher->addPath(path);
    const QString journal = path + QStringLiteral("-wal");
    if (QFileInfo::exists(journal))
        d->watcher->addPath(journal);
    connect(d->watcher, &QFileSystemWatcher::fileChanged, this, &ZunServer::checkSharedNotices);
    d->poll = new QTimer(this);
    d->poll->setInterval(1000);
    connect(d->poll, &QTimer::timeout, this, &ZunServer::checkSharedNotices);
    d->poll->start();
}

void ZunServer::checkSharedNotices() { d->deliverShared(); }

bool ZunServer::isOpen() const { return d->sdb.db.isOpen(); }

bool ZunServer::isEmpty() const { return d->sdb.schema.dataTables().isEmpty(); }

bool ZunServer::seedDemo()
{
    const Status st = d->transact(
        nullptr, [&](Statements& stm, QVector<ChangeEvent>&) { return zunsrv::seedDemo(d->sdb, stm); }, true);
    if (!st.ok()) {
        d->error = st.text;
        d->refuse(QStringLiteral("seedDemo"), st);
    }
    return st.ok();
}

bool ZunServer::seedDemoIfEmpty(bool* made)
{
    bool seeded = false;
    const Status st = d->transact(
        nullptr,
        [&](Statements& stm, QVector<ChangeEvent>&) {
            // Read under the lock: another process may have filled the file since it was opened.
            if (!d->sdb.schema.dataTables().isEmpty())
                return Status{};
            seeded = true;
            return zunsrv::seedDemo(d->sdb, stm);
        },
        true, true);
    if (!st.ok()) {
        d->error = st.text;
        d->refuse(QStringLiteral("seedDemo"), st);
    }
    if (made)
        *made = st.ok() && seeded;
    return st.ok();
}

QString ZunServer::errorText() const { return d->error; }

void ZunServer::setLogHandler(std::function<void(const QString&)> handler) { d->userLog = std::move(handler); }

void ZunServer::setBusyTimeout(int ms)
{
    d->busyTimeoutMs = ms;
    zunsrv::setBusyTimeout(d->sdb.db, ms);
}

void ZunServer::setReadTimeLimit(int ms) { d->readLimits.timeMs = ms; }

void ZunServer::setReadRowLimit(int rows) { d->readLimits.rows = rows; }

void ZunServer::attach(CZunCliSes* session)
{
    if (session && !d->sessions.contains(session))
        d->sessions.append(session);
}

void ZunServer::detach(CZunCliSes* session)
{
    d->sessions.removeAll(session);
    d->blocks.remove(session); // a block without its end changes nothing
}

MDArray* ZunServer::sqlRequest(CZunCliSes*, const QByteArray& sql, int* code)
{
    ArrayOut out;
    const Status st = d->reading([&] { return sqlSelect(d->sdb, sql, out, d->readLimits); });
    if (code)
        *code = st.code;
    if (!st.ok()) {
        d->refuse(QStringLiteral("SqlRequest «%1»").arg(utf8(sql)), st);
        return nullptr;
    }
    return out.take();
}

MDXCliParam* ZunServer::packet(CZunCliSes*, const QByteArray& name, const QByteArray& payload)
{
    QByteArray data;
    const Status st = d->reading([&] { return d->packet(utf8(name), utf8(payload), data); }, name == "TableStructure");
    if (!st.ok())
        return makeFailure(d->refuse(QStringLiteral("packet %1 «%2»").arg(utf8(name), utf8(payload)), st));
    return makeReply(Ok, data);
}

MDXCliParam* ZunServer::request(CZunCliSes* session, const QByteArray& name, const MDXCliParam* req)
{
    Status st;
    if (d->ready(st))
        st = d->schemaRequest(session, utf8(name), req);
    if (!st.ok())
        return makeFailure(d->refuse(QStringLiteral("request %1 «%2»").arg(utf8(name), utf8(paramText(req, 0))), st));
    return makeReply(Ok);
}

MDXCliParam* ZunServer::tool(CZunCliSes*, const QByteArray& name, const MDXCliParam* args)
{
    MDXCliParam* reply = nullptr;
    const Status st = d->reading(
        [&] { return name == "GetTableView" ? d->viewReply(args, reply) : d->toolReply(utf8(name), args, reply); });
    if (!st.ok())
        return makeFailure(d->refuse(QStringLiteral("tool %1 «%2»").arg(utf8(name), utf8(paramText(args, 0))), st));
    return reply;
}

int ZunServer::blockBegin(CZunCliSes* session, QString* text)
{
    Status st;
    if (d->blocks.contains(session))
        st = d->refuse(QStringLiteral("BlockBeg"), Status::fail(ErrBlockOrder, QStringLiteral("блок уже открыт")));
    else
        d->blocks.insert(session, {});
    if (text)
        *text = st.text;
    return st.code;
}

int ZunServer::sqlUpdate(CZunCliSes* session, const QByteArray& table, const QByteArray& packed, QString* text)
{
    auto block = d->blocks.find(session);
    const bool inBlock = block != d->blocks.end();
    Impl::Parsed parsed{{}, utf8(table), packed};
    Status st;
    if (d->current(st, inBlock)) { // a block is written at its end, under the lock
        st = parseChange(d->sdb.schema, parsed.table, packed, parsed.change);
        parsed.version = d->sdb.schema.version();
    }
    if (inBlock) {
        // Applied at BlockEnd; the first failure spoils the whole block.
        if (st.ok())
            block->changes.append(parsed);
        else if (block->failed.ok())
            block->failed = st;
    } else if (st.ok()) {
        QVector<Impl::Parsed> one = {parsed};
        st = d->applyChanges(session, one);
    }
    if (!st.ok())
        d->refuse(QStringLiteral("SqlUpdate %1").arg(utf8(table)), st);
    if (text)
        *text = st.text;
    return st.code;
}

int ZunServer::blockEnd(CZunCliSes* session, QString* text)
{
    Status st;
    auto block = d->blocks.find(session);
    if (block == d->blocks.end()) {
        st = Status::fail(ErrBlockOrder, QStringLiteral("блок не открыт"));
    } else {
        Impl::Block taken = block.value();
        d->blocks.erase(block);
        st = taken.failed.ok() ? d->applyChanges(session, taken.changes) : taken.failed;
    }
    if (!st.ok())
        d->refuse(QStringLiteral("BlockEnd"), st);
    if (text)
        *text = st.text;
    return st.code;
}

int ZunServer::filePut(CZunCliSes* session, const QByteArray& folder, const QByteArray& name, const QByteArray& data,
                       double time, QString* text)
{
    const QString f = utf8(folder), n = utf8(name);
    Status st = checkFile(f, n);
    if (st.ok())
        st = d->outsideBlock(session, QStringLiteral("запись файла"));
    if (st.ok())
        st = d->transact(
            session,
            [&](Statements&, QVector<ChangeEvent>&) {
                const QString table = quoted(filesTable());
                Status s = d->sdb.exec(QStringLiteral("delete from %1 where \"folder\" = ? and \"name\" = ?").arg(table), {f, n});
                if (s.ok())
                    s = d->sdb.exec(QStringLiteral("insert into %1 (\"folder\", \"name\", \"data\", \"time\") values (?, ?, ?, ?)")
                                        .arg(table),
                                    {f, n, data.isNull() ? QByteArray("") : data, time});
                return s;
            },
            false);
    if (!st.ok())
        d->refuse(QStringLiteral("FilePut %1/%2").arg(f, n), st);
    if (text)
        *text = st.text;
    return st.code;
}
