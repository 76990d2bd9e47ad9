/*
 * Runs units of work against the server: a base class drives the run and keeps its outcome, and
 * three tools build a request, send it over the module's session and store the answer. Perform
 * leads to RunNow, at once or from the event loop, which calls the tool's Run, turns its result or
 * an exception into the state and emits finished. The two record tools leave sending and unpacking
 * to ExecTool, while the file tool uses the session directly. In the replies read here, field 0 is
 * the status, field 2 the payload and field 3 the server's explanation. Scope guards release
 * requests and replies, so early returns need no cleanup of their own.
 */
#include "ZunToolObject.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <vector>

#include "ZunCliApp.h"
#include "ZunCliMod.h"
#include "ZunCliSes.h"
#include "ZunScopeExit.h"

namespace {
void SetText(MDXCliParam* param, int n, const QByteArray& bytes)
{
    MDRSetAsText(param, n, bytes.constData(), bytes.size());
}

// Text of a reply field, empty when it holds none.
QString ReplyText(const MDXCliParam* reply, int n)
{
    int32_t len = 0;
    const char* ptr = nullptr;
    if (MDRGetTextRef(reply, n, &len, &ptr) != 0 || !ptr)
        return {};
    // Converted by explicit length into a string of its own, since ptr refers to text held by the
    // reply, which the callers free.
    return QString::fromUtf8(ptr, len);
}

// For "RecByKey", status 5 and the reply text "no access" this gives "RecByKey: status 5 (no
// access)"; without a reply text the brackets are left out.
QString StatusText(const char* what, int status, const MDXCliParam* reply, int textField)
{
    QString text = QStringLiteral("%1: status %2").arg(QLatin1String(what)).arg(status);
    const QString why = ReplyText(reply, textField);
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    return text;
}

// The field that carries one key value: typed like the value; a value
// without a type (a trailing "match anything") becomes a null text.
MDRFieldDef ValueFieldDef(int n, const MDRVar& value)
{
    // Names are "v0", "v1" and so on by position. The copy leaves out the terminator, so the name
    // relies on def starting zeroed.
    MDRFieldDef def{};
    const QByteArray name = "v" + QByteArray::number(n);
    std::copy(name.constData(), name.constData() + name.size(), def.name);
    switch (value.type) {
    case MDR_BOOL: def.type = MDR_BOOL; def.size = 1; break;
    case MDR_INT32: def.type = MDR_INT32; def.size = 4; break;
    case MDR_DOUBLE: def.type = MDR_DOUBLE; def.size = 8; break;
    case MDR_MEMO: def.type = MDR_MEMO; def.size = 0; break;
    case MDR_BLOB: def.type = MDR_BLOB; def.size = 0; break;
    default: def.type = MDR_TEXT; def.size = 255; break;
    }
    return def;
}

bool HasValue(const MDRVar& value)
{
    return value.type != MDR_NONE && !value.isNull;
}
} // namespace

// ---- CZunToolObject ----

CZunToolObject::CZunToolObject(CZunCliMod* module) : m_module(module) {}

CZunToolObject::~CZunToolObject() = default;

void CZunToolObject::Perform(bool async)
{
    if (async) {
        // Set already here, so that State() says running while the call still waits in the event
        // loop.
        m_state = EZunToolState::running;
        // With this as the context object, Qt drops the pending call when the tool is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { RunNow(); });
        return;
    }
    RunNow();
}

// Texts of an earlier run are cleared first, so a tool can be performed again without showing an
// old failure.
void CZunToolObject::RunNow()
{
    m_state = EZunToolState::running;
    m_error.clear();
    m_reason.clear();
    try {
        m_state = Run();
    } catch (const std::exception& e) {
        m_error = QString::fromLocal8Bit(e.what());
        m_state = EZunToolState::failed;
    }
    // Comes last and also after a failure, so slots find the final state and texts.
    emit finished(this);
}

// A missing module, application or session all end in the same error. The object name set in each
// tool's constructor tells which tool it was.
CZunCliSes* CZunToolObject::Session()
{
    CZunCliApp* app = m_module ? m_module->App() : nullptr;
    CZunCliSes* session = app ? app->Session() : nullptr;
    if (!session)
        SetError(QStringLiteral("%1: no session").arg(objectName()));
    return session;
}

EZunToolState CZunToolObject::ExecTool(const char* tool, MDXCliParam* args, ZunToolArray& result)
{
    CZunCliSes* session = Session();
    if (!session)
        return EZunToolState::failed;
    MDXCliParam* reply = nullptr;
    // The guard captures reply by reference and so frees the block that ToolExec stores there
    // later, on every return below.
    ZunScopeExit release([&] { session->PrmFree(reply); });

    // A refused tool still answers with its status and why.
    session->ToolExec(tool, args, &reply);
    if (!reply) {
        SetError(QStringLiteral("%1: no reply (%2)").arg(QLatin1String(tool)).arg(session->LastResult()));
        return EZunToolState::failed;
    }
    const int status = MDRGetAsInt32(reply, 0);
    if (status != 0) {
        // The server's explanation is kept twice: with tool name and status for the log, and alone
        // in m_reason for the user.
        SetError(StatusText(tool, status, reply, 3));
        m_reason = ReplyText(reply, 3);
        return EZunToolState::failed;
    }
    // This only checks that field 2 holds something; the unpacking below reads the field from the
    // reply again.
    int32_t len = 0;
    const char* packed = nullptr;
    if (MDRGetTextRef(reply, 2, &len, &packed) != 0 || !packed) {
        SetError(QStringLiteral("%1: reply without records").arg(QLatin1String(tool)));
        return EZunToolState::failed;
    }
    // The tools create their array in the constructor; this is a second try for the case that it
    // failed there.
    if (!result.array && MDACreate(&result.array, 0) != 0) {
        SetError(QStringLiteral("%1: out of memory").arg(QLatin1String(tool)));
        return EZunToolState::failed;
    }
    // The records are read where the reply holds them, no text copied; a
    // garbled buffer leaves the array as it was.
    result.result = MDXArrayUnPackFrom(result.array, reply, 2, 1);
    // Returns before the unpacking leave result.result at its earlier value, so success is to be
    // judged by the returned state and not by this code alone.
    if (result.result != 0) {
        SetError(QStringLiteral("%1: unreadable records (%2)").arg(QLatin1String(tool)).arg(result.result));
        return EZunToolState::failed;
    }
    return EZunToolState::success;
}

// ---- CZunToolGetTableView ----

CZunToolGetTableView::CZunToolGetTableView(CZunCliMod* module) : CZunToolObject(module)
{
    setObjectName(QStringLiteral("GetTableView"));
    result.result = MDACreate(&result.array, 0);
}

CZunToolGetTableView::~CZunToolGetTableView()
{
    // The tool owns the array, so the handle is good only as long as the tool lives. Code that
    // takes the array over has to set result.array to null.
    if (result.array)
        MDADestroy(result.array);
}

EZunToolState CZunToolGetTableView::Run()
{
    MDXCliParam* args = MDXParamNew(0);
    ZunScopeExit release([&] { MDXParamFree(args); });
    SetText(args, 0, table.toUtf8());
    // Sorted, so that one set always makes the same request.
    QStringList sorted = keys.values();
    std::sort(sorted.begin(), sorted.end());
    // The count goes before the keys: the set {"B", "A"} is sent as 2, "A", "B" in fields 1 to 3,
    // and an empty set as a lone 0.
    MDRSetAsInt32(args, 1, sorted.size());
    for (int i = 0; i < sorted.size(); ++i)
        SetText(args, 2 + i, sorted.at(i).toUtf8());
    return ExecTool("GetTableView", args, result);
}

// ---- CToolRecByKey ----

CToolRecByKey::CToolRecByKey(CZunCliMod* module) : CZunToolObject(module), options(6, false)
{
    setObjectName(QStringLiteral("RecByKey"));
    result.result = MDACreate(&result.array, 0);
}

CToolRecByKey::~CToolRecByKey()
{
    if (result.array)
        MDADestroy(result.array);
}

EZunToolState CToolRecByKey::Run()
{
    MDArray* values = nullptr;
    MDXCliParam* args = MDXParamNew(0);
    // Captures values by reference, since the array is created only afterwards. It runs once
    // ExecTool has returned, so the array lives through the whole call.
    ZunScopeExit release([&] {
        MDXParamFree(args);
        if (values)
            MDADestroy(values);
    });
    // BuildValues runs only when the array exists; if it fails halfway, the guard destroys the
    // partly built array.
    if (MDACreate(&values, 0) != 0 || !BuildValues(values)) {
        SetError(QStringLiteral("RecByKey: cannot hold %1 key values").arg(keyValues.size()));
        return EZunToolState::failed;
    }
    SetText(args, 0, QByteArray::fromStdString(table));
    MDRSetAsInt32(args, 1, keyNumber);
    MDXCliSetArr(args, "_VALUES", values, 1);
    return ExecTool("RecByKey", args, result);
}

// Adds the fields first, then a single record. For an int 7 and a null text, v0 becomes an int32
// field holding 7 and v1 a text field of size 255 that is never set. Without key values the record
// is posted with no fields.
bool CToolRecByKey::BuildValues(MDArray* values) const
{
    std::vector<MDRFieldDef> defs;
    defs.reserve(static_cast<size_t>(keyValues.size()));
    for (int i = 0; i < keyValues.size(); ++i)
        defs.push_back(ValueFieldDef(i, keyValues.at(i)));
    if (!defs.empty() && MDAFldAdd(values, int(defs.size()), defs.data()) != 0)
        return false;
    MDRData* rec = MDARecNew(values);
    if (!rec)
        return false;
    for (int i = 0; i < keyValues.size(); ++i) {
        if (HasValue(keyValues.at(i)) && MDRSetVal(MDAFldByNum(values, i), rec, &keyValues.at(i)) != 0) {
            // The record is not posted yet, so it is dropped here; the array itself stays the
            // caller's to destroy.
            MDARecDel(rec);
            return false;
        }
    }
    return MDARecPost(rec, nullptr) == 0;
}

// ---- CZunToolLoadFile ----

CZunToolLoadFile::CZunToolLoadFile(CZunCliMod* module, const QString& localPath, const QString& folder,
                                   const QString& name)
    : CZunToolObject(module), localPath(localPath), folder(folder), name(name)
{
    setObjectName(QStringLiteral("LoadFile"));
}

EZunToolState CZunToolLoadFile::Run()
{
    CZunCliSes* session = Session();
    if (!session)
        return EZunToolState::failed;
    // Folder "img" and name "a.png" give "img;a.png"; an empty folder sends the name alone, with
    // no separator.
    const QByteArray payload = (folder.isEmpty() ? name : folder + QLatin1Char(';') + name).toUtf8();
    MDXCliParam* reply = nullptr;
    ZunScopeExit release([&] { session->PrmFree(reply); });
    if (!session->PacketExec("FileGet", payload.constData(), payload.size(), &reply)
        || !session->WaitResult(&reply, -1) || !reply) {
        SetError(QStringLiteral("FileGet %1: no reply").arg(QString::fromUtf8(payload)));
        return EZunToolState::failed;
    }
    const int status = MDRGetAsInt32(reply, 0);
    int32_t len = 0;
    const char* bytes = nullptr;
    if (status != 0 || MDRGetTextRef(reply, 2, &len, &bytes) != 0 || !bytes) {
        // No copy on the server: the local file stays as it is.
        SetError(StatusText("FileGet", status, reply, 3));
        return EZunToolState::failed;
    }
    // Taken by length, so zero bytes inside the file survive.
    return WriteLocal(QByteArray(bytes, len));
}

EZunToolState CZunToolLoadFile::WriteLocal(const QByteArray& bytes)
{
    // QSaveFile does not create folders. The result goes unchecked because a missing folder makes
    // the open below fail.
    QDir().mkpath(QFileInfo(localPath).absolutePath());
    // Written aside and renamed: a failed write never leaves half a file.
    QSaveFile file(localPath);
    // Comparing the written count catches a short write. Until commit succeeds the target keeps
    // its old content, and the temporary file is discarded with the object.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        SetError(QStringLiteral("FileGet: cannot write %1: %2").arg(localPath, file.errorString()));
        return EZunToolState::failed;
    }
    return EZunToolState::success;
}

// ---- GenGuid32 ----

QString GenGuid32()
{
    // Four 32-bit words are 16 bytes, which print as 32 hexadecimal digits. They are plain random
    // bits in upper case, with no dashes and no GUID version marks.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex().toUpper());
}
