// The editor's requests to the server: packets that wait for their reply and
// schema requests that are posted without waiting.
#pragma once

#include <QByteArray>

#include "CMDArray.h"
#include "mdx.h"

class CZunCliSes;

// Releases a session reply on every exit of the function that asked for it;
// a null reply is left alone.
class ReplyGuard {
public:
    ReplyGuard(CZunCliSes* session, MDXCliParam*& reply) : m_session(session), m_reply(reply) {}
    ~ReplyGuard();
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;

private:
    CZunCliSes* m_session;
    MDXCliParam*& m_reply;
};

namespace EditorRequests {

// What a reply's array must hold to count as an answer.
enum class Expect {
    Any,       // the status alone decides
    Fields,    // at least one field definition
    KeyRecords // a key 0 that holds at least one record
};

// Sends the packet, waits without limit, and unpacks field 2 of a reply
// with status 0 into out. out stays untouched when the status is not 0.
bool packetArray(CZunCliSes* session, const char* packet, const QByteArray& payload, CMDArray& out,
                 Expect expect);

// "FileGet" with "folder;name" (the name alone without a folder); no wait.
bool fileGet(CZunCliSes* session, const char* folder, const char* name, MDXCliParam** reply);

// A schema request with field 0 = name and the given arrays attached; posted
// without waiting. True when the session's last result is 0.
bool schemaRequest(CZunCliSes* session, const char* request, const char* name, MDArray* tbl,
                   MDArray* tables, MDArray* fields, MDXCliParam** reply);

} // namespace EditorRequests
