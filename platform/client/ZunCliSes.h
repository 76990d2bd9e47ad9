// The host's server session. Every call is synchronous on the GUI thread;
// notifications are queued and announced, never delivered inside a call.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class QTextCodec;
class ZunServer;
struct MDArray;
struct MDXCliParam;

class CZunCliSes : public QObject {
    Q_OBJECT
public:
    // Attaches to the server (which must outlive the session); userName goes
    // into the notifications of this session's changes.
    CZunCliSes(ZunServer* server, const QString& userName = QStringLiteral("user"), QObject* parent = nullptr);
    ~CZunCliSes() override;

    // One read-only select; a new array (caller owns it) or null.
    MDArray* SqlRequest(const char* sql);

    // Sends a packet; the reply is then collected with WaitResult.
    bool PacketExec(const char* name, const char* data, int length, MDXCliParam** reply);
    // true when *reply holds the reply (field 0 status, field 2 data).
    bool WaitResult(MDXCliParam** reply, int timeoutMs);
    void PrmFree(MDXCliParam* param); // null accepted

    // A request parameter for Post; the reply (when replySlot is not null) is
    // put into *replySlot by Post.
    MDXCliParam* Request(const char* name, MDXCliParam** replySlot);
    // Sends the request and takes it over; false and a non-zero LastResult on failure.
    bool Post(MDXCliParam* request);
    int LastResult() const { return m_lastResult; }

    // Record changes: flags 1 insert, 2 update, 4 delete on each record.
    // Between BlockBeg and BlockEnd all changes are one transaction.
    // Each returns 0 or a code of the server error table; a reply slot, when
    // given, gets field 0 the code and field 2 the server's text.
    int BlockBeg();
    int SqlUpdate(const char* table, MDArray* arr, bool wait, MDXCliParam** reply);
    int BlockEnd(bool wait, MDXCliParam** reply);

    int FilePut(const char* folder, const char* name, const char* data, int length, double time,
                MDXCliParam** reply, bool wait);

    // Host tools: args field 0 the table name (UTF-8), further fields per tool
    // (see the tool classes); reply field 0 status, field 2 packed array,
    // field 3 the text of a failure. The caller keeps args; true on status 0.
    bool ToolExec(const char* tool, MDXCliParam* args, MDXCliParam** reply);

    // Windows-1251: the encoding of texts in data arrays.
    QTextCodec* Codec() const;
    QString UserName() const { return m_user; }

    // Notifications queued for this session, oldest first; the caller owns them.
    QList<MDXCliParam*> TakeMessages();
    int PendingCount() const { return m_queue.size(); }

    // A client that does not take its messages must not make the session
    // grow without end. With `limit` notifications queued, a new one for a
    // record that has one queued replaces it where the later one says all
    // (an update after a new record stays a new record with the latest
    // values; an update after an update, or a deletion after either, takes
    // its place); any other is lost. Each overflow is logged when it starts
    // and when the client takes its messages again.
    static constexpr int kDefaultMessageLimit = 100000;
    void SetMessageLimit(int limit); // at least 1
    int MessageLimit() const { return m_limit; }
    // Notifications lost to overflows since the session began.
    int LostMessages() const { return m_lostTotal; }
    // Where the session's warnings go besides qWarning (the application's log).
    void SetLogHandler(std::function<void(const QString&)> handler) { m_log = std::move(handler); }

    // Test hook: the next WaitResult fails after its packet was sent (the reply
    // stays in the slot for the caller to free).
    void FailNextWait() { m_failNextWait = true; }
    // Test hook: the wait after `passes` more successful waits fails.
    void FailWaitAfter(int passes) { m_waitsBeforeFailure = passes; }

    // Called by the server.
    void enqueue(MDXCliParam* notification);
    void serverGone() { m_server = nullptr; }

signals:
    // Emitted (queued) when notifications are waiting; the host then delivers them.
    void messagesPending();

private:
    bool Connected();
    int Finish(int code, const QString& text, MDXCliParam** reply);
    // At the limit: false when the notification cannot go into the queued one of its record.
    bool MergeQueued(MDXCliParam* notification);
    void StartOverflow();
    void EndOverflow();
    void Warn(const QString& text);

    ZunServer* m_server;
    QString m_user;
    QList<MDXCliParam*> m_queue;
    struct Pending {
        QByteArray name;
        MDXCliParam** replySlot;
    };
    QHash<MDXCliParam*, Pending> m_requests; // made by Request, not yet posted
    int m_lastResult = 0;
    bool m_failNextWait = false;
    int m_waitsBeforeFailure = -1;
    bool m_pendingSignalled = false;
    int m_limit = kDefaultMessageLimit;
    // While the queue is full: the place of each record's last queued
    // notification (table and key), and what happened to the newcomers.
    bool m_full = false;
    QHash<QByteArray, int> m_latest;
    int m_merged = 0;
    int m_lost = 0;
    int m_lostTotal = 0;
    std::function<void(const QString&)> m_log;
};
