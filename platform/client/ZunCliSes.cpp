/*
 * Turns session calls into direct calls on the server and records their outcome in m_lastResult,
 * often with a reply parameter beside it. Notifications travel the other way: enqueue stores them,
 * a queued call announces them, and TakeMessages hands them to the host. Once the queue holds
 * m_limit entries, m_latest maps a record to its place in the queue, so that newcomers are merged
 * or dropped until the queue is taken. The server pointer is tested before use because serverGone
 * may clear it at any time between calls.
 */
#include "ZunCliSes.h"

#include <QDebug>
#include <QTextCodec>

#include "ZunServer.h"
#include "mdx.h"

namespace {

constexpr int kBadParams = -2;
constexpr int kBadStructure = -4;
constexpr int kNoSession = 2;
constexpr int32_t kRequestKind = 2;
constexpr int32_t kReplyKind = 1;

// What travels: the array in its packed form, as on a wire.
QByteArray packArray(const MDArray* arr)
{
    // The first call, without a buffer, gives the size needed and the second fills the buffer. A
    // size that is not positive, or that differs the second time, yields an empty array.
    const int32_t size = MDXArrayPack(arr, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray buf(size, Qt::Uninitialized);
    return MDXArrayPack(arr, buf.data(), size) == size ? buf : QByteArray();
}

MDXCliParam* textReply(int code, const QString& text)
{
    MDXCliParam* p = MDXParamNew(kReplyKind);
    if (!p)
        return nullptr;
    MDRSetAsInt32(p, 0, code);
    if (!text.isEmpty()) {
        // The text goes into both fields because readers differ: record changes look for it in
        // field 2, tools report a failure in field 3.
        const QByteArray bytes = text.toUtf8();
        MDRSetAsText(p, 2, bytes.constData(), bytes.size());
        MDRSetAsText(p, 3, bytes.constData(), bytes.size());
    }
    return p;
}

// A missing reply counts as -1, so it cannot pass for the success status 0.
int replyStatus(const MDXCliParam* reply) { return reply ? MDRGetAsInt32(reply, 0) : -1; }

constexpr int kInserted = 601;
constexpr int kUpdated = 602;
constexpr int kDeleted = 603;
constexpr int kCodeField = 1;
constexpr int kKeyField = 4;
constexpr int kSourceField = 5; // "NCI:" + table + "," + user
constexpr int kRecordField = 7;

QByteArray textField(const MDXCliParam* p, int n)
{
    int32_t len = 0;
    const char* ptr = nullptr;
    // The bytes are copied, so record keys kept in m_latest stay valid after their notification is
    // freed.
    return MDRGetTextRef(p, n, &len, &ptr) == 0 && ptr ? QByteArray(ptr, len) : QByteArray();
}

int changeCode(const MDXCliParam* p)
{
    if (MDXParamKind(p) != MDX_KIND_DATA_CHANGE)
        return 0;
    const int code = MDRGetAsInt32(p, kCodeField);
    return code == kInserted || code == kUpdated || code == kDeleted ? code : 0;
}

// The record a data change names: its table and key; empty for anything else.
QByteArray recordOf(const MDXCliParam* p)
{
    if (!changeCode(p))
        return {};
    // "NCI:USERS,anna" with key "17" gives USERS, a zero byte, then 17. The user is left out, so
    // changes to one record by different users share an entry; the zero byte keeps table "A" with
    // key "B1" apart from table "AB" with key "1".
    const QByteArray source = textField(p, kSourceField);
    const int comma = source.indexOf(',');
    if (!source.startsWith("NCI:") || comma < 0)
        return {};
    // A table name is an identifier: no comma, no zero byte.
    return source.mid(4, comma - 4) + '\0' + textField(p, kKeyField);
}

} // namespace

CZunCliSes::CZunCliSes(ZunServer* server, const QString& userName, QObject* parent)
    : QObject(parent), m_server(server), m_user(userName)
{
    if (m_server)
        m_server->attach(this);
}

CZunCliSes::~CZunCliSes()
{
    // Detached before anything is freed, so that the server no longer holds a session whose queue
    // is going away.
    if (m_server)
        m_server->detach(this);
    for (MDXCliParam* p : qAsConst(m_queue))
        MDXParamFree(p);
    // Requests that were neither posted nor given to PrmFree still belong to the session.
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        MDXParamFree(it.key());
}

bool CZunCliSes::Connected()
{
    if (m_server)
        return true;
    m_lastResult = kNoSession;
    return false;
}

// SqlUpdate, BlockEnd and FilePut leave through here, which keeps the return value, LastResult and
// field 0 of the reply equal. The caller owns the reply; without a slot none is made.
int CZunCliSes::Finish(int code, const QString& text, MDXCliParam** reply)
{
    m_lastResult = code;
    if (reply)
        *reply = textReply(code, text);
    return code;
}

MDArray* CZunCliSes::SqlRequest(const char* sql)
{
    if (!sql) {
        m_lastResult = kBadParams;
        return nullptr;
    }
    if (!Connected())
        return nullptr;
    int code = 0;
    MDArray* arr = m_server->sqlRequest(this, QByteArray(sql), &code);
    m_lastResult = code;
    return arr;
}

bool CZunCliSes::PacketExec(const char* name, const char* data, int length, MDXCliParam** reply)
{
    // Null data is accepted with length 0. After a refusal here, or without a server, the slot is
    // left untouched.
    if (!reply || !name || length < 0 || (length > 0 && !data)) {
        m_lastResult = kBadParams;
        return false;
    }
    if (!Connected())
        return false;
    *reply = m_server->packet(this, QByteArray(name), QByteArray(data, length));
    m_lastResult = replyStatus(*reply);
    // True means that a reply came, not that it reports success; its status is in LastResult.
    return *reply != nullptr;
}

// Every answer is there when its call returns, so there is nothing to wait for.
bool CZunCliSes::WaitResult(MDXCliParam** reply, int /*timeoutMs*/)
{
    // After FailWaitAfter(2) the counter goes 2, 1, 0 over two calls that pass; the third finds 0,
    // leaves -1 and fails. At -1 the countdown is off.
    if (m_waitsBeforeFailure >= 0 && m_waitsBeforeFailure-- == 0)
        m_failNextWait = true;
    if (m_failNextWait) {
        m_failNextWait = false;
        return false;
    }
    return reply && *reply;
}

void CZunCliSes::PrmFree(MDXCliParam* param)
{
    if (!param)
        return;
    // Forgetting the pointer keeps the destructor from freeing an unposted request a second time.
    // For other parameters this does nothing.
    m_requests.remove(param);
    MDXParamFree(param);
}

MDXCliParam* CZunCliSes::Request(const char* name, MDXCliParam** replySlot)
{
    if (!name) {
        m_lastResult = kBadParams;
        return nullptr;
    }
    if (!Connected())
        return nullptr;
    MDXCliParam* p = MDXParamNew(kRequestKind);
    if (p)
        m_requests.insert(p, {QByteArray(name), replySlot});
    return p;
}

bool CZunCliSes::Post(MDXCliParam* request)
{
    auto it = m_requests.find(request);
    if (!request || it == m_requests.end()) {
        m_lastResult = kBadParams; // not one of ours: left to its owner
        return false;
    }
    // Copied because erase invalidates the iterator. From the erase on, Post alone is responsible
    // for freeing the request.
    const Pending pending = it.value();
    m_requests.erase(it);
    MDXCliParam* reply = nullptr;
    // Tested here instead of through Connected(), so that a lost server still leads to a reply in
    // the slot and to the request being freed.
    if (!m_server)
        reply = textReply(kNoSession, QStringLiteral("сессия не активна"));
    else if (MDXCliPackArrs(request) != 0)
        reply = textReply(kBadStructure, QStringLiteral("массивы запроса не упакованы"));
    else
        reply = m_server->request(this, pending.name, request);
    // Freed whether or not it was sent; the caller must not touch the request after Post has
    // accepted it.
    MDXParamFree(request);
    m_lastResult = replyStatus(reply);
    if (pending.replySlot)
        *pending.replySlot = reply;
    else
        MDXParamFree(reply);
    return m_lastResult == 0;
}

int CZunCliSes::BlockBeg()
{
    if (!Connected())
        return m_lastResult;
    QString text;
    m_lastResult = m_server->blockBegin(this, &text);
    return m_lastResult;
}

int CZunCliSes::SqlUpdate(const char* table, MDArray* arr, bool /*wait*/, MDXCliParam** reply)
{
    if (!table || !arr)
        return Finish(kBadParams, QStringLiteral("нет таблицы или массива"), reply);
    if (!Connected())
        return Finish(kNoSession, QStringLiteral("сессия не активна"), reply);
    // The server gets a packed copy, and arr stays with the caller.
    const QByteArray packed = packArray(arr);
    QString text;
    const int code = m_server->sqlUpdate(this, QByteArray(table), packed, &text);
    return Finish(code, text, reply);
}

int CZunCliSes::BlockEnd(bool /*wait*/, MDXCliParam** reply)
{
    if (!Connected())
        return Finish(kNoSession, QStringLiteral("сессия не активна"), reply);
    QString text;
    const int code = m_server->blockEnd(this, &text);
    return Finish(code, text, reply);
}

int CZunCliSes::FilePut(const char* folder, const char* name, const char* data, int length, double time,
                        MDXCliParam** reply, bool /*wait*/)
{
    if (!folder || !name || length < 0 || (length > 0 && !data))
        return Finish(kBadParams, QStringLiteral("неверные параметры файла"), reply);
    if (!Connected())
        return Finish(kNoSession, QStringLiteral("сессия не активна"), reply);
    QString text;
    const int code = m_server->filePut(this, QByteArray(folder), QByteArray(name), QByteArray(data, length), time, &text);
    return Finish(code, text, reply);
}

bool CZunCliSes::ToolExec(const char* tool, MDXCliParam* args, MDXCliParam** reply)
{
    MDXCliParam* answer = nullptr;
    if (!tool)
        answer = textReply(kBadParams, QStringLiteral("нет имени инструмента"));
    else if (!m_server)
        answer = textReply(kNoSession, QStringLiteral("сессия не активна"));
    else if (args && MDXCliPackArrs(args) != 0)
        answer = textReply(kBadStructure, QStringLiteral("массивы параметров не упакованы"));
    else
        answer = m_server->tool(this, QByteArray(tool), args);
    // The status is read before ownership is settled: the answer goes to the caller's slot or,
    // without one, is freed here.
    m_lastResult = replyStatus(answer);
    if (reply)
        *reply = answer;
    else
        MDXParamFree(answer);
    return m_lastResult == 0;
}

QTextCodec* CZunCliSes::Codec() const
{
    // Looked up once and shared by all sessions; Qt returns null if it has no such codec.
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

QList<MDXCliParam*> CZunCliSes::TakeMessages()
{
    QList<MDXCliParam*> out;
    // The swap empties the queue, which makes the places in m_latest meaningless, so an overflow
    // has to end together with it.
    out.swap(m_queue);
    if (m_full)
        EndOverflow();
    return out;
}

void CZunCliSes::SetMessageLimit(int limit)
{
    // Lowering the limit below the current queue size drops nothing queued; the next notification
    // starts the overflow.
    m_limit = limit > 0 ? limit : 1;
}

void CZunCliSes::Warn(const QString& text)
{
    qWarning().noquote() << "CZunCliSes:" << text;
    if (m_log)
        m_log(text);
}

void CZunCliSes::StartOverflow()
{
    m_full = true;
    m_merged = 0;
    m_lost = 0;
    m_latest.clear();
    // The index is built just when the queue is full, which spares normal traffic the cost.
    // m_lostTotal is not reset, as it counts over the whole session.
    for (int i = 0; i < m_queue.size(); ++i) {
        const QByteArray rec = recordOf(m_queue.at(i));
        if (!rec.isEmpty())
            m_latest.insert(rec, i); // later places overwrite earlier ones
    }
    Warn(QStringLiteral("очередь сообщений пользователя %1 заполнена (%2): новые сообщения о тех же записях "
                        "объединяются с ожидающими, остальные теряются")
             .arg(m_user)
             .arg(m_limit));
}

void CZunCliSes::EndOverflow()
{
    Warn(QStringLiteral("сообщения пользователя %1 забраны после переполнения очереди: объединено %2, потеряно %3")
             .arg(m_user)
             .arg(m_merged)
             .arg(m_lost));
    m_full = false;
    m_latest.clear();
    m_latest.squeeze();
}

// On true the notification has been taken over, either queued or freed; on false it still belongs
// to the caller.
bool CZunCliSes::MergeQueued(MDXCliParam* notification)
{
    const QByteArray rec = recordOf(notification);
    const auto it = rec.isEmpty() ? m_latest.cend() : m_latest.constFind(rec);
    if (it == m_latest.cend())
        return false;
    // A reference into the queue: replacing the entry keeps its position, so the index in m_latest
    // stays right.
    MDXCliParam*& queued = m_queue[it.value()];
    const int was = changeCode(queued);
    const int now = changeCode(notification);
    // A record deleted and made again needs both; nothing else comes in
    // after a new record or an update but an update or a deletion.
    if (was == kDeleted || now == kInserted)
        return false;
    // With both codes known, 601 then 602 stays 601 with the new field 7, 601 then 603 becomes
    // 603, and 602 then 602 keeps the newer one.
    if (was == kInserted && now == kUpdated) {
        // Still new to the client, with the values it has now (the record
        // carries every field).
        const QByteArray record = textField(notification, kRecordField);
        // A failed write returns before the notification is freed, so enqueue can free it once and
        // count it as lost.
        if (MDRSetAsText(queued, kRecordField, record.constData(), record.size()) != 0)
            return false;
        MDXParamFree(notification);
    } else {
        // The later one tells all: the latest values, or that the record went
        // (a client that already shows a record it made itself must learn that).
        MDXParamFree(queued);
        queued = notification;
    }
    ++m_merged;
    return true;
}

void CZunCliSes::enqueue(MDXCliParam* notification)
{
    if (!notification)
        return;
    if (m_queue.size() < m_limit) {
        m_queue.append(notification);
        if (m_full) { // the limit was raised during an overflow
            // The appended entry is now the record's last one. Without this a later change would
            // merge into an older place and be seen before this one.
            const QByteArray rec = recordOf(notification);
            if (!rec.isEmpty())
                m_latest.insert(rec, m_queue.size() - 1);
        }
    } else {
        if (!m_full)
            StartOverflow();
        // Whatever cannot be merged is freed here, as enqueue owns what it is given; m_lost counts
        // this overflow, m_lostTotal the session.
        if (!MergeQueued(notification)) {
            MDXParamFree(notification);
            ++m_lost;
            ++m_lostTotal;
        }
    }
    // One announcement covers a whole burst: three changes made before the event loop runs lead to
    // one messagesPending.
    if (m_pendingSignalled)
        return;
    // Announced from the event loop, never inside the call that made the change.
    m_pendingSignalled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a notification arriving while its slots run
            // schedules a new announcement. The queue may have been taken in the meantime, hence
            // the test.
            m_pendingSignalled = false;
            if (!m_queue.isEmpty())
                emit messagesPending();
        },
        Qt::QueuedConnection);
}
