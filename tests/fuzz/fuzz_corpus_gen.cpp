// Writes the seed corpus of the fuzz targets into the folder given (the
// repository keeps its output in tests/fuzz/corpus): packed arrays and
// records as the server sends them and as the library packs them,
// notifications as the server queues them, and runs of requests that each
// reach a handler's main path on the demo database.
//
//   fuzz_corpus_gen tests/fuzz/corpus
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "FuzzBytes.h"
#include "FuzzNotice.h"
#include "FuzzReaders.h"
#include "FuzzServerOps.h"
#include "ServerArrays.h"
#include "ServerFixture.h"

using namespace zfuzz;

namespace {

// Set once in main, before the first write; the folder names passed to write are resolved under
// it.
QDir g_root;
int g_written = 0;

// Puts one seed at root/target/name, making the target folder if needed. Opening with WriteOnly
// truncates, so two seeds with the same name in one target would leave only the later one: names
// have to differ. A file that cannot be opened or takes fewer bytes than given ends the program.
void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    g_root.mkpath(target);
    QFile f(g_root.filePath(target + QLatin1Char('/') + name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(f.fileName()));
    ++g_written;
}

// Packs in two passes: the call with a null buffer gives the size, the second fills a buffer of
// that size. A size of zero or less gives an empty QByteArray and not an error.
QByteArray packedOf(MDArray* a)
{
    const int32_t n = MDXArrayPack(a, nullptr, 0);
    QByteArray out(n > 0 ? n : 0, '\0');
    MDXArrayPack(a, out.data(), out.size());
    return out;
}

// Runs a named request in the session and packs its reply anew, so the seed holds the library's
// packing of the server's data. A non-zero result ends the program, so no seed is made out of a
// refused request.
QByteArray packetData(CZunCliSes& ses, const char* name, const QByteArray& payload)
{
    Arr a;
    if (fx::packet(ses, name, payload, a) != 0)
        qFatal("packet %s %s failed", name, payload.constData());
    return packedOf(a);
}

// An array of every type, with nulls, user marks, change flags and two keys.
void everyType(MDArray* a)
{
    fx::defineFields(a, {{"KeyLink", MDR_TEXT}, {"flag", MDR_BOOL}, {"count", MDR_INT32}, {"amount", MDR_DOUBLE},
                         {"memo", MDR_MEMO}, {"blob", MDR_BLOB}, {"nothing", MDR_NONE}});
    // Zeroed first, so whatever is not set below, such as the first key's option, stays 0.
    MDKeyDesc keys[2] = {};
    qstrncpy(keys[0].fields, "KeyLink", sizeof keys[0].fields);
    qstrncpy(keys[1].fields, "count;amount", sizeof keys[1].fields);
    keys[1].option = 8;
    MDAKeyAdd(a, 2, keys);
    // The blob is given its length of 3 because it starts with a zero byte; taken as a C string it
    // would be empty.
    fx::addRecord(a, MDR_FLAG_INSERT,
                  {{"KeyLink", "K1"}, {"flag", true}, {"count", -7}, {"amount", 2.5}, {"memo", QStringLiteral("строка\nещё")},
                   {"blob", QByteArray("\0\x01\xFF", 3)}});
    // 2147483647 is the largest int32, the upper edge of the count field.
    fx::addRecord(a, MDR_FLAG_UPDATE, {{"KeyLink", "K2"}, {"count", 2147483647}, {"memo", QString()}});
    // The key here is an empty text. -0.0 compares equal to 0.0 but differs from it in its sign
    // bit, so only a comparison of bytes, like the one roundTrip makes, notices a lost sign.
    fx::addRecord(a, MDR_FLAG_DELETE, {{"KeyLink", ""}, {"amount", -0.0}});
}

QByteArray everyType()
{
    Arr a;
    everyType(a);
    return packedOf(a);
}

// Its records one by one, for both readers of a packed record.
void everyTypeRecords()
{
    Arr a;
    everyType(a);
    for (int i = 0; i < MDARecTotal(a); ++i) {
        const MDRData* rec = MDARecAt(a, i);
        QByteArray bytes(MDXRecPack(a, rec, nullptr, 0), '\0');
        MDXRecPack(a, rec, bytes.data(), bytes.size());
        // The leading byte picks the reader and is repeated in the name's suffix. The three
        // records give 0, 1 and 0: every-type-0.0, every-type-1.1 and every-type-2.0.
        write("packed_record", QStringLiteral("every-type-%1.%2").arg(i).arg(i % 2), char(i % 2) + bytes);
    }
}

// Each array for two readers, so that every reader has seeds.
void arrays(CZunCliSes& ses, const QByteArray& breakers)
{
    const QList<QPair<QString, QByteArray>> list = {
        {"every-type", everyType()},
        {"structure-tables", packetData(ses, "TableStructure", "Tables")},
        {"records-substation", packetData(ses, "TableRecords", "Substation")},
        {"record-by-key", packetData(ses, "RecByKeyLink", breakers.split(',').value(0))},
        {"empty", [] { Arr a; return packedOf(a); }()},
    };
    // The view's keys are the same breakers the other seeds use, split again out of the
    // comma-separated text.
    Arr view;
    fx::tableView(ses, "Breaker", QString::fromUtf8(breakers).split(','), view);
    QList<QPair<QString, QByteArray>> all = list;
    all.append({"view-breaker", packedOf(view)});
    // Runs on across the arrays and is not reset for each. Six arrays written twice make 12 seeds:
    // the readers go 0 to 6, then 0 to 4. The modulo is LiteModelReply (7), which leaves that
    // reader out, as its input is arrays in a row and is written below. With fewer than four
    // arrays some reader would get no seed.
    int reader = 0;
    for (const auto& a : all)
        for (int twice = 0; twice < 2; ++twice, ++reader)
            write("packed_array", QStringLiteral("%1.%2").arg(a.first).arg(reader % LiteModelReply),
                  char(reader % LiteModelReply) + a.second);
    // A key over a field without a name, which the readers must refuse.
    write("packed_array", QStringLiteral("key-over-unnamed-field.0"),
          QByteArray::fromBase64("AFpNRFgCAAEAPwAAAAAAAAACAAEAAQAAAAAJCAdLZXlMaW5rCSAAAAAAAgABAAAAAAABAAAAYQAAAgAAAEsxAA=="));
    // One request by table and one by object; the first three letters of each, "tbl" and "obj",
    // tell the two files apart.
    for (const QByteArray& what : {QByteArray("tbl=Breaker"), "obj=" + breakers.split(',').value(0)}) {
        Prm reply;
        ses.PacketExec("LiteModel", what.constData(), what.size(), reply.slot());
        // Field 2 of the reply goes in as it came, without repacking, behind the byte that picks
        // the LiteModelReply reader.
        write("packed_array", QStringLiteral("lite-model-%1.%2").arg(QLatin1String(what.left(3))).arg(int(LiteModelReply)),
              char(LiteModelReply) + zunsrv::paramText(reply.p, 2));
    }
}

// Notifications of an insert, an update and a delete, and of a new table.
QList<MDXCliParam*> notices(CZunCliSes& ses)
{
    // The order matters: the update and the delete need the FUZZ1 record that the insert makes,
    // and notifications names the messages by their position. The delete also takes the record out
    // of the demo table again. The caller frees the messages returned.
    fx::update(ses, "Substation", MDR_FLAG_INSERT,
               {{{"KeyLink", "FUZZ1"}, {"name", QStringLiteral("ПС Новая")}, {"voltage", 10}, {"region", "-"}}});
    fx::update(ses, "Substation", MDR_FLAG_UPDATE, {{{"KeyLink", "FUZZ1"}, {"voltage", 35}}});
    fx::update(ses, "Substation", MDR_FLAG_DELETE, {{{"KeyLink", "FUZZ1"}}});
    return ses.TakeMessages();
}

void notifications(CZunCliSes& ses)
{
    const QList<MDXCliParam*> list = notices(ses);
    const char* names[] = {"insert", "update", "delete"};
    // Messages past the third get no seed but are still freed at the end.
    for (int i = 0; i < list.size() && i < 3; ++i) {
        const QByteArray n = writeNotice(list.at(i));
        write("notification", QLatin1String(names[i]), n);
        int32_t len = 0;
        const char* ptr = nullptr;
        // Field 7 is the packed record. It also serves the packed_record target, once behind each
        // reader byte, 0 and 1; an absent or empty one is skipped.
        if (MDRGetTextRef(list.at(i), 7, &len, &ptr) == 0 && len > 0)
            for (char reader = 0; reader < 2; ++reader)
                write("packed_record", QStringLiteral("%1.%2").arg(QLatin1String(names[i])).arg(int(reader)),
                      reader + QByteArray(ptr, len));
    }
    if (!list.isEmpty()) { // the code of a changed table, and one with no record
        QByteArray changed = writeNotice(list.at(0));
        // Byte 0 is the index into the codes of readNotice, so 3 turns the insert's notice into
        // code 631 and leaves the rest alone. This holds only while the insert's code is one of
        // the four listed: a raw code would have four more bytes after the first.
        changed[0] = 3;
        write("notification", "changed", changed);
        // Pick 1 stands for code 602. The mask is 1 | 2 = 3, so exactly two chunks follow, the key
        // and the text.
        write("notification", "bare", Writer().byte(1).byte(HasKey | HasText).chunk("K").chunk("NCI:Tables").bytes());
    }
    for (MDXCliParam* p : list)
        MDXParamFree(p);
}

// ---- runs of requests ----

Writer& op(Writer& w, ServerOp o) { return w.byte(o); }

QByteArray select(const QByteArray& sql) { Writer w; op(w, OpSelect).chunk(sql); return w.bytes(); }

// A select in words of kSqlWords, separated by blanks.
QByteArray words(const QByteArray& sql)
{
    // The split is on single blanks, so a double blank gives an empty word, which is not in the
    // list and ends the program. Brackets belong to their word where the list has them so, as in
    // "cast(" or "count(*)".
    const QList<QByteArray> list = sql.split(' ');
    Writer w;
    // The count is one byte, so a select may have at most 255 words.
    op(w, OpSelectWords).byte(uint8_t(list.size()));
    for (const QByteArray& word : list) {
        int i = 0;
        while (i < kSqlWordCount && word != kSqlWords[i])
            ++i;
        if (i == kSqlWordCount)
            qFatal("no word %s", word.constData());
        // The word's place in kSqlWords is what gets stored: "select * from" becomes 0, 1, 2.
        // Putting a word in the middle of that list changes the meaning of seeds already written;
        // adding at its end does not.
        w.byte(uint8_t(i));
    }
    return w.bytes();
}

// The name is an index into kPackets, 0 for "TableStructure" up to 6 for "FileGet", so the numbers
// passed in requests depend on the order of that list.
QByteArray packet(int name, const QByteArray& payload)
{
    Writer w;
    op(w, OpPacket).byte(uint8_t(name)).chunk(payload);
    return w.bytes();
}

// TBL_CREATE of table FuzzNew in the first folder, then TBL_CHANGE of it
// with a field added, then TBL_DELETE.
QList<QByteArray> schema(CZunCliSes& ses)
{
    using fx::FieldSpec;
    const QVector<FieldSpec> first = {{"KeyLink", "GUID", 32}, {"title", "CHAR", 64}};
    // Repeats the first two fields and adds "amount" at index 2, the index the change request
    // passes as changed.
    const QVector<FieldSpec> second = {{"KeyLink", "GUID", 32}, {"title", "CHAR", 64}, {"amount", "FLOAT"}};
    // Only builds the bytes of a request; the sole calls to the server read the structures of
    // Tables and Fields, so that the records added have those tables' fields. FuzzNew is not
    // created here.
    auto request = [&](int name, const QVector<FieldSpec>& fields, uint32_t flags, const QVector<int>& changed) {
        Arr tbl, tables, fieldsArr;
        fx::packet(ses, "TableStructure", "Tables", tables);
        fx::packet(ses, "TableStructure", "Fields", fieldsArr);
        fx::structureOf(tbl, fields);
        fx::addRecord(tables, flags,
                      {{"KeyLink", "$Tbl_FuzzNew"}, {"nameLat", "FuzzNew"}, {"nameLoc", QStringLiteral("Новая")},
                       {"TablesTypeKey", "TABLES_T01"}, {"parent", QString()}, {"param", QString()}, {"hide", false},
                       {"noRes", false}, {"noResComp", false}, {"recArr", false}});
        // Each index is used both to pick the field and as its position, so it must be valid in
        // the fields passed.
        for (int i : changed)
            fx::addFieldRecord(fieldsArr, MDR_FLAG_INSERT, "$Tbl_FuzzNew", fields.at(i), i);
        Writer w;
        // Mask 7 is 1 + 2 + 4: all three attachments follow, and their chunks must keep the order
        // of kAttachments.
        op(w, OpRequest).byte(uint8_t(name)).chunk("FuzzNew").byte(7).chunk(packedOf(tbl)).chunk(packedOf(tables))
            .chunk(packedOf(fieldsArr));
        return w.bytes();
    };
    const QByteArray create = request(0, first, MDR_FLAG_INSERT, {0, 1});
    const QByteArray change = request(1, second, MDR_FLAG_UPDATE, {2});
    Writer del;
    // Mask 0, so no chunk follows the table's name.
    op(del, OpRequest).byte(2).chunk("FuzzNew").byte(0);
    // The change and the delete each come after the create in the same run, as they need the table
    // it makes.
    return {create, create + change, create + del.bytes()};
}

// The array gets its fields from the table's own structure, and every record gets the same flags.
// The update is not carried out here, only written as bytes.
QByteArray update(CZunCliSes& ses, const char* table, uint32_t flags, const QList<fx::Values>& records)
{
    Arr a;
    fx::packet(ses, "TableStructure", table, a);
    for (const fx::Values& r : records)
        fx::addRecord(a, flags, r);
    Writer w;
    op(w, OpUpdate).chunk(table).chunk(packedOf(a));
    return w.bytes();
}

// The key's value travels as an array of one record with the single field v0; the 1 before it is
// the key number.
QByteArray recByKey(int locId)
{
    Arr values;
    fx::defineFields(values, {{"v0", MDR_INT32}});
    fx::addRecord(values, 0, {{"v0", locId}});
    Writer w;
    op(w, OpRecByKey).chunk("Measurement").i32(1).chunk(packedOf(values));
    return w.bytes();
}

QByteArray view(const QByteArray& table, const QList<QByteArray>& keys)
{
    Writer w;
    // The count goes in twice: as the i32 sent in the request, and as the byte that tells how many
    // key chunks follow. No keys gives 0 and 0.
    op(w, OpTableView).chunk(table).i32(keys.size()).byte(uint8_t(keys.size()));
    for (const QByteArray& k : keys)
        w.chunk(k);
    return w.bytes();
}

QByteArray filePut(const QByteArray& name)
{
    Writer w;
    op(w, OpFilePut).chunk("Options").chunk(name).chunk("<?xml version=\"1.0\"?><cfg/>").f64(45000.5);
    return w.bytes();
}

void requests(CZunCliSes& ses, const QByteArray& breakers)
{
    Arr first;
    // Ordered and limited to one, so the same demo data gives the same key for the update seed.
    first.reset(ses.SqlRequest("select KeyLink from Measurement order by KeyLink limit 1"));
    const QString measurement = fx::rows(first).value(0).value("KeyLink").toString();
    const QList<QByteArray> keys = breakers.split(',');
    // Runs are joined by adding their bytes, as each op carries its own arguments. The longest
    // here have four ops, such as "block" with begin, insert, update and end; kMaxOps is 8.
    // "block-delete" takes the second breaker key, so it relies on main having selected two.
    QList<QPair<QString, QByteArray>> runs = {
        {"select-star", select("select * from \"Substation\"")},
        {"select-join", select("select b.KeyLink, e.state from Breaker b join Equipment e on e.KeyLink = b.KeyLink "
                               "where b.ratedCurrent > 700 order by 1 limit 5")},
        {"select-schema", select("select nameLat, pos from Fields where TablesKey = '$Tbl_Breaker'; -- end")},
        {"select-wide", select("select 3000000000, 1e300, x'00ff', null, 'текст'")},
        {"words-star", words("select * from Breaker")},
        {"words-join", words("select a.KeyLink , count(*) , max( value ) from Measurement a join Breaker b on a.equipment = "
                             "b.KeyLink group by a.KeyLink order by 2 limit 3")},
        {"words-numbers", words("select 3000000000 , cast( 1e12 as integer ) , 9223372036854775807 , -2147483649 , 1e308")},
        {"words-union", words("select name from Substation union all select nameLat from Tables where parent is null")},
        {"packet-structure", packet(0, "Breaker")},
        {"packet-records", packet(1, "Substation")},
        {"packet-keylink", packet(2, keys.value(0))},
        {"packet-lite-table", packet(4, "tbl=Breaker")},
        {"packet-lite-object", packet(4, "obj=" + keys.value(0))},
        {"packet-link-find", packet(5, "Substation\nПС")},
        {"file-put-get", filePut("mainCfg.xml") + packet(6, "Options;mainCfg.xml")},
        {"rec-by-key", recByKey(3)},
        {"view-all", view("Breaker", {})},
        {"view-keys", view("Breaker", keys)},
        {"view-same-key", view("Breaker", {keys.value(0), keys.value(0), keys.value(0)})},
        {"update-outside-block",
         update(ses, "Measurement", MDR_FLAG_UPDATE, {{{"KeyLink", measurement}, {"value", 1.25}}})},
        {"block",
         Writer().byte(OpBlockBegin).bytes()
             + update(ses, "Substation", MDR_FLAG_INSERT,
                      {{{"KeyLink", "FUZZ2"}, {"name", QStringLiteral("ПС")}, {"voltage", 6}, {"region", "-"}}})
             + update(ses, "Substation", MDR_FLAG_UPDATE, {{{"KeyLink", "FUZZ2"}, {"voltage", 10}}})
             + Writer().byte(OpBlockEnd).bytes()},
        {"block-delete",
         Writer().byte(OpBlockBegin).bytes() + update(ses, "Breaker", MDR_FLAG_DELETE, {{{"KeyLink", keys.value(1)}}})
             + Writer().byte(OpBlockEnd).bytes()},
        {"block-order", Writer().byte(OpBlockEnd).byte(OpBlockBegin).byte(OpBlockBegin).byte(OpBlockEnd).bytes()},
        {"tool-unknown", Writer().byte(OpTool).chunk("NoSuchTool").byte(1).chunk("Breaker").bytes()},
    };
    const QList<QByteArray> schemaRuns = schema(ses);
    runs.append({"schema-create", schemaRuns.value(0)});
    runs.append({"schema-change", schemaRuns.value(1)});
    runs.append({"schema-delete", schemaRuns.value(2)});
    for (const auto& r : runs)
        write("server", r.first, r.second);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    ZunServer server;
    if (!server.open() || !server.seedDemo())
        qFatal("no demo server");
    // Declared after the server it is given a pointer to, and therefore destroyed before it.
    CZunCliSes ses(&server, QStringLiteral("fuzz"));
    Arr keys;
    keys.reset(ses.SqlRequest("select KeyLink from Breaker order by KeyLink limit 2"));
    QStringList list;
    for (const QVariantMap& r : fx::rows(keys))
        list.append(r.value("KeyLink").toString());
    // The keys travel as one comma-separated text that arrays and requests split again, so a key
    // must not contain a comma.
    const QByteArray breakers = list.join(',').toUtf8();
    arrays(ses, breakers);
    everyTypeRecords();
    notifications(ses);
    requests(ses, breakers);
    std::printf("%d seeds written under %s\n", g_written, argv[1]);
    return 0;
}
