// The host's server session. Every call is synchronous on the GUI thread;
// notifications are queued and announced, never delivered inside a call.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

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
};
