#include "ZunCliSes.h"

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
        const QByteArray bytes = text.toUtf8();
        MDRSetAsText(p, 2, bytes.constData(), bytes.size());
        MDRSetAsText(p, 3, bytes.constData(), bytes.size());
    }
    return p;
}

int replyStatus(const MDXCliParam* reply) { return reply ? MDRGetAsInt32(reply, 0) : -1; }

} // namespace

CZunCliSes::CZunCliSes(ZunServer* server, const QString& userName, QObject* parent)
    : QObject(parent), m_server(server), m_user(userName)
{
    if (m_server)
        m_server->attach(this);
}

CZunCliSes::~CZunCliSes()
{
    if (m_server)
        m_server->detach(this);
    for (MDXCliParam* p : qAsConst(m_queue))
        MDXParamFree(p);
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
    if (!reply || !name || length < 0 || (length > 0 && !data)) {
        m_lastResult = kBadParams;
        return false;
    }
    if (!Connected())
        return false;
    *reply = m_server->packet(this, QByteArray(name), QByteArray(data, length));
    m_lastResult = replyStatus(*reply);
    return *reply != nullptr;
}

// Every answer is there when its call returns, so there is nothing to wait for.
bool CZunCliSes::WaitResult(MDXCliParam** reply, int /*timeoutMs*/)
{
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
    const Pending pending = it.value();
    m_requests.erase(it);
    MDXCliParam* reply = nullptr;
    if (!m_server)
        reply = textReply(kNoSession, QStringLiteral("сессия не активна"));
    else if (MDXCliPackArrs(request) != 0)
        reply = textReply(kBadStructure, QStringLiteral("массивы запроса не упакованы"));
    else
        reply = m_server->request(this, pending.name, request);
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
    m_lastResult = replyStatus(answer);
    if (reply)
        *reply = answer;
    else
        MDXParamFree(answer);
    return m_lastResult == 0;
}

QTextCodec* CZunCliSes::Codec() const
{
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

QList<MDXCliParam*> CZunCliSes::TakeMessages()
{
    QList<MDXCliParam*> out;
    out.swap(m_queue);
    return out;
}

void CZunCliSes::enqueue(MDXCliParam* notification)
{
    if (!notification)
        return;
    m_queue.append(notification);
    if (m_pendingSignalled)
        return;
    // Announced from the event loop, never inside the call that made the change.
    m_pendingSignalled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pendingSignalled = false;
            if (!m_queue.isEmpty())
                emit messagesPending();
        },
        Qt::QueuedConnection);
}
