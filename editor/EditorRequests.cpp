/*
 * Sends server requests through a session the caller passes in and owns. A packet request runs in
 * a fixed order: send, wait for the reply, check the status in field 0, unpack field 2 into the
 * caller's array, then judge what that array holds. File and schema requests stop once they are
 * sent and leave the reply pointer with the caller.
 */
#include "EditorRequests.h"

#include <cstring>

#include "ZunCliSes.h"

ReplyGuard::~ReplyGuard()
{
    // m_reply refers to the caller's own variable, so a reply that arrives after the guard was
    // built is still seen here and released.
    if (m_reply && m_session)
        m_session->PrmFree(m_reply);
    m_reply = nullptr;
}

namespace EditorRequests {

static bool meets(MDArray* arr, Expect expect)
{
    switch (expect) {
    case Expect::Any:
        return true;
    case Expect::Fields:
        return MDAFldCount(arr) > 0;
    // The key count is tested first because the record count asks for key 0.
    case Expect::KeyRecords:
        return MDAKeyCount(arr) > 0 && MDARecCount(arr, 0) > 0;
    }
    return false;
}

bool packetArray(CZunCliSes* session, const char* packet, const QByteArray& payload, CMDArray& out,
                 Expect expect)
{
    if (!session || !out.array)
        return false;
    MDXCliParam* reply = nullptr;
    ReplyGuard guard(session, reply);
    if (!session->PacketExec(packet, payload.constData(), payload.size(), &reply))
        return false;
    if (!session->WaitResult(&reply, -1) || !reply)
        return false;
    if (MDRGetAsInt32(reply, 0) != 0)
        return false;
    // A reply with status 0 but no text in field 2 leaves out as the caller passed it, so the
    // expectation is then judged on what it already held.
    const char* packed = MDRGetTextPtr(reply, 2);
    if (packed)
        MDXArrayUnPack(out.array, packed, 1);
    return meets(out.array, expect);
}

bool fileGet(CZunCliSes* session, const char* folder, const char* name, MDXCliParam** reply)
{
    if (!session || !name)
        return false;
    QByteArray payload;
    if (folder && *folder)
        payload = QByteArray(folder) + ';';
    payload += name;
    return session->PacketExec("FileGet", payload.constData(), payload.size(), reply);
}

bool schemaRequest(CZunCliSes* session, const char* request, const char* name, MDArray* tbl,
                   MDArray* tables, MDArray* fields, MDXCliParam** reply)
{
    if (!session || !name)
        return false;
    MDXCliParam* req = session->Request(request, reply);
    if (!req)
        return false;
    MDRSetAsText(req, 0, name, static_cast<int32_t>(std::strlen(name)));
    if (tbl)
        MDXCliSetArr(req, "_TBL", tbl, 1);
    if (tables)
        MDXCliSetArr(req, "_TABLES", tables, 1);
    if (fields)
        MDXCliSetArr(req, "_FIELDS", fields, 1);
    session->Post(req);
    return session->LastResult() == 0;
}

} // namespace EditorRequests
