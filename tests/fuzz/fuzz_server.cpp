// Every request the server answers on a session's side, on a server over an
// in-memory database with the demo tables: select, packets, schema requests,
// tools, record changes in and out of blocks, file stores. An input is a run
// of requests (FuzzServerOps.h) on a session of its own. A request that
// changed the database gets the demo afresh for the next input, so that an
// input does the same on its own as in a run.
#include <QCoreApplication>
#include <QHash>
#include <QVector>
#include <QtGlobal>

#include <cstdint>
#include <memory>

#include "FuzzBytes.h"
#include "FuzzServerOps.h"
#include "FuzzWalk.h"
#include "TEventNciParse.h"
#include "ZunCliSes.h"
#include "ZunServer.h"
#include "mdx.h"

using namespace zfuzz;

namespace {

std::unique_ptr<ZunServer> g_server;
bool g_dirty = true;
const bool g_trace = qEnvironmentVariableIsSet("ZUN_FUZZ_TRACE");

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

void freshServer()
{
    g_server.reset(); // the old connection goes before the new one opens
    g_server = std::make_unique<ZunServer>();
    FUZZ_CHECK(g_server->open(QStringLiteral(":memory:")) && g_server->seedDemo());
    g_dirty = false;
    // Registered after the first connection, so that it runs before Qt's
    // own clean-up of its connections and the application object.
    static const bool closing = std::atexit([] { g_server.reset(); }) == 0;
    Q_UNUSED(closing);
}

QByteArray pickName(Reader& in, const char* const* names, int count)
{
    const uint8_t b = in.byte();
    return b == kRawName ? in.chunk() : QByteArray(names[b % count]);
}

// Replies keyed by "KeyLink" hold each record once.
void onceEach(MDArray* a)
{
    if (MDAKeyCount(a) == 0 || qstrcmp(MDAKeyFields(a, 0), "KeyLink") != 0)
        return;
    const MDRField* key = MDAFldByName(a, "KeyLink");
    MDRVar last{};
    for (int i = 0; i < MDARecCount(a, 0); ++i) {
        MDRVar v{};
        MDRGetVal(key, MDARec(a, 0, i), &v);
        if (i > 0 && sameValue(v, last))
            std::fprintf(stderr, "fuzz: record %.*s twice in a reply\n", v.v.t.len, v.v.t.ptr);
        FUZZ_CHECK(i == 0 || !sameValue(v, last));
        last = v;
    }
}

void walkPacked(const char* p, int32_t len)
{
    MDArray* a = nullptr;
    MDACreate(&a, 0);
    if (MDXArrayUnPackN(a, p, len, 1) == 0) {
        walkArray(a);
        onceEach(a);
    }
    MDADestroy(a);
}

// A reply: its status, and its data when it succeeded.
int takeReply(MDXCliParam* reply, bool array)
{
    FUZZ_CHECK(reply);
    const int status = MDRGetAsInt32(reply, 0);
    int32_t len = 0;
    const char* ptr = nullptr;
    if (MDRGetTextRef(reply, 2, &len, &ptr) == 0) {
        touch(ptr, size_t(len));
        if (status == 0 && array)
            walkPacked(ptr, len);
    }
    MDXParamFree(reply);
    return status;
}

// An array for an attachment; null when the chunk does not unpack.
MDArray* arrayOf(const QByteArray& packed, std::vector<MDArray*>& keep)
{
    MDArray* a = nullptr;
    MDACreate(&a, 0);
    keep.push_back(a);
    return MDXArrayUnPackN(a, packed.constData(), packed.size(), 3) == 0 ? a : nullptr;
}

void dropArrays(std::vector<MDArray*>& keep)
{
    for (MDArray* a : keep)
        MDADestroy(a);
    keep.clear();
}

int schemaRequest(Reader& in, CZunCliSes& ses)
{
    const QByteArray name = pickName(in, kRequests, kRequestCount);
    MDXCliParam* req = MDXParamNew(2);
    const QByteArray table = in.chunk();
    MDRSetAsText(req, 0, table.constData(), table.size());
    const uint8_t mask = in.byte();
    std::vector<MDArray*> arrays;
    for (int i = 0; i < 3; ++i)
        if (mask & (1 << i))
            if (MDArray* a = arrayOf(in.chunk(), arrays))
                MDXCliSetArr(req, kAttachments[i], a, 1);
    const bool packed = MDXCliPackArrs(req) == 0;
    const int status = packed ? takeReply(g_server->request(&ses, name, req), false) : -1;
    MDXParamFree(req);
    dropArrays(arrays);
    return status;
}

int recByKey(Reader& in, CZunCliSes& ses)
{
    MDXCliParam* args = MDXParamNew(0);
    const QByteArray table = in.chunk();
    MDRSetAsText(args, 0, table.constData(), table.size());
    MDRSetAsInt32(args, 1, in.i32());
    std::vector<MDArray*> arrays;
    if (MDArray* a = arrayOf(in.chunk(), arrays))
        MDXCliSetArr(args, "_VALUES", a, 1);
    MDXCliPackArrs(args);
    const int status = takeReply(g_server->tool(&ses, "RecByKey", args), true);
    MDXParamFree(args);
    dropArrays(arrays);
    return status;
}

int tableView(Reader& in, CZunCliSes& ses)
{
    MDXCliParam* args = MDXParamNew(0);
    const QByteArray table = in.chunk();
    MDRSetAsText(args, 0, table.constData(), table.size());
    MDRSetAsInt32(args, 1, in.i32());
    const int keys = in.byte() % 16;
    for (int i = 0; i < keys; ++i) {
        const QByteArray key = in.chunk();
        MDRSetAsText(args, 2 + i, key.constData(), key.size());
    }
    const int status = takeReply(g_server->tool(&ses, "GetTableView", args), true);
    MDXParamFree(args);
    return status;
}

int anyTool(Reader& in, CZunCliSes& ses)
{
    const QByteArray name = in.chunk();
    const bool withArgs = in.byte() != 0;
    MDXCliParam* args = withArgs ? MDXParamNew(0) : nullptr;
    const QByteArray table = in.chunk();
    if (args)
        MDRSetAsText(args, 0, table.constData(), table.size());
    const int status = takeReply(g_server->tool(&ses, name, args), true);
    MDXParamFree(args);
    return status;
}

int select(CZunCliSes& ses, const QByteArray& sql)
{
    int code = 0;
    MDArray* a = g_server->sqlRequest(&ses, sql, &code);
    FUZZ_CHECK((a != nullptr) == (code == 0));
    if (a)
        walkArray(a);
    MDADestroy(a);
    return code;
}

// One request's status; *changing: the request may change the database.
int run(Reader& in, CZunCliSes& ses, bool* changing)
{
    QString text;
    *changing = false;
    switch (in.byte() % ServerOps) {
    case OpSelect: return select(ses, in.chunk());
    case OpPacket: {
        const QByteArray name = pickName(in, kPackets, kPacketCount);
        // LiteModel and FileGet answer other bytes than one array.
        const bool array = name != "LiteModel" && name != "FileGet";
        return takeReply(g_server->packet(&ses, name, in.chunk()), array);
    }
    case OpRequest: *changing = true; return schemaRequest(in, ses);
    case OpRecByKey: return recByKey(in, ses);
    case OpTableView: return tableView(in, ses);
    case OpBlockBegin: return g_server->blockBegin(&ses, &text);
    case OpUpdate: {
        *changing = true;
        const QByteArray table = in.chunk();
        return g_server->sqlUpdate(&ses, table, in.chunk(), &text);
    }
    case OpBlockEnd: *changing = true; return g_server->blockEnd(&ses, &text);
    case OpFilePut: {
        *changing = true;
        const QByteArray folder = in.chunk(), name = in.chunk(), data = in.chunk();
        return g_server->filePut(&ses, folder, name, data, in.f64(), &text);
    }
    case OpTool: return anyTool(in, ses);
    default: {
        QByteArray sql;
        for (int n = in.byte(); n > 0; --n)
            sql += QByteArray(kSqlWords[in.byte() % kSqlWordCount]) + ' ';
        return select(ses, sql);
    }
    }
}

// ---- what every change must leave true ----

// A select's rows as texts (null as a null QString); dies when it fails.
QVector<QStringList> rowsOf(CZunCliSes& ses, const QString& sql)
{
    int code = 0;
    MDArray* a = g_server->sqlRequest(&ses, sql.toUtf8(), &code);
    if (!a)
        std::fprintf(stderr, "fuzz: %s: code %d\n", qPrintable(sql), code);
    FUZZ_CHECK(a);
    QVector<QStringList> out;
    for (int i = 0; i < MDARecTotal(a); ++i) {
        QStringList row;
        for (int f = 0; f < MDAFldCount(a); ++f) {
            MDRVar v{};
            MDRGetVal(MDAFldByNum(a, f), MDARecAt(a, i), &v);
            row.append(v.isNull ? QString()
                       : v.type == MDR_TEXT ? QString::fromUtf8(v.v.t.ptr, v.v.t.len)
                       : v.type == MDR_INT32 || v.type == MDR_BOOL ? QString::number(v.v.i)
                                                                   : QString::number(v.v.d));
        }
        out.append(row);
    }
    MDADestroy(a);
    return out;
}

QString literal(QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); }

QStringList columnsOf(CZunCliSes& ses, const QString& table)
{
    int code = 0;
    MDArray* a = g_server->sqlRequest(&ses, QStringLiteral("select * from \"%1\" limit 0").arg(table).toUtf8(), &code);
    QStringList names;
    for (int f = 0; a && f < MDAFldCount(a); ++f)
        names.append(QString::fromUtf8(MDRFldName(MDAFldByNum(a, f))));
    MDADestroy(a);
    return names;
}

// Every data table has the columns its Fields rows name, in their order, and
// a record of a child table has its row in the parent table.
void checkSchema(CZunCliSes& ses)
{
    const QVector<QStringList> tables = rowsOf(ses, QStringLiteral("select KeyLink, nameLat, parent from Tables"));
    QHash<QString, QString> names;
    for (const QStringList& t : tables)
        names.insert(t.at(0), t.at(1));
    for (const QStringList& t : tables) {
        QStringList fields;
        for (const QStringList& f : rowsOf(ses, QStringLiteral("select nameLat from Fields where TablesKey = %1 order by pos")
                                                    .arg(literal(t.at(0)))))
            fields.append(f.at(0));
        const QStringList columns = columnsOf(ses, t.at(1));
        if (columns != fields)
            std::fprintf(stderr, "fuzz: table %s: columns %s, fields %s\n", qPrintable(t.at(1)),
                         qPrintable(columns.join(',')), qPrintable(fields.join(',')));
        FUZZ_CHECK(columns == fields);
        if (t.at(2).isEmpty())
            continue;
        FUZZ_CHECK(names.contains(t.at(2)));
        const QVector<QStringList> orphans = rowsOf(
            ses, QStringLiteral("select count(*) from \"%1\" c where not exists (select 1 from \"%2\" p where p.KeyLink = c.KeyLink)")
                     .arg(t.at(1), names.value(t.at(2))));
        if (orphans.value(0).value(0) != QLatin1String("0"))
            std::fprintf(stderr, "fuzz: table %s: %s records without a row in %s\n", qPrintable(t.at(1)),
                         qPrintable(orphans.value(0).value(0)), qPrintable(names.value(t.at(2))));
        FUZZ_CHECK(orphans.value(0).value(0) == QLatin1String("0"));
    }
    // No field of a table that is gone.
    FUZZ_CHECK(rowsOf(ses, QStringLiteral("select count(*) from Fields f where not exists "
                                          "(select 1 from Tables t where t.KeyLink = f.TablesKey)"))
                   .value(0)
                   .value(0)
               == QLatin1String("0"));
}

// What the session was sent goes through the client's reading of it.
void readNotices(CZunCliSes& ses)
{
    for (MDXCliParam* p : ses.TakeMessages()) {
        {
            TEventNciParse ev(p);
            FUZZ_CHECK(!ev.table.isEmpty());
            if (ev.code != TEventNciParse::Deleted) // the whole record, every field marked
                FUZZ_CHECK(MDTFldCount(&ev.type) > 0);
            for (int i = 0; i < MDTFldCount(&ev.type); ++i) {
                bool marked = false;
                FUZZ_CHECK(MDRIsUser(MDTFldByNum(&ev.type, i), &ev.record, &marked) == 0 && marked);
            }
        }
        MDXParamFree(p);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    if (!g_trace)
        qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_dirty)
        freshServer();
    Reader in(data, size);
    {
        CZunCliSes ses(g_server.get(), QStringLiteral("fuzz"));
        for (int i = 0; i < kMaxOps && !in.atEnd(); ++i) {
            const uint8_t op = uint8_t(*(data + (size - in.left())) % ServerOps);
            bool changing = false;
            const int status = run(in, ses, &changing);
            g_dirty = g_dirty || (changing && status == 0);
            if (g_trace) // ZUN_FUZZ_TRACE: what each request of a replayed input answered
                std::fprintf(stderr, "fuzz: request %d (op %d): status %d\n", i, op, status);
        }
        readNotices(ses);
        if (g_dirty)
            checkSchema(ses);
    } // the session goes, and a block it left open with it
    return 0;
}
