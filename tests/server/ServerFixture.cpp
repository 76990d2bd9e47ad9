/*
 * Lets tests talk to the server through a client session using plain Qt values. Outgoing values
 * become array records through addRecord and toVar; replies come back through unpackReply, rows
 * and toVariant, with record texts in Windows-1251 and parameter texts in UTF-8. Schema changes
 * and record updates first fetch a table's structure from the server, then add flagged records to
 * that array and send it. Status 0 means success, while -100, -101 and -102 are produced here for
 * a missing reply or failed preparation, an array that won't unpack, and results that disagree.
 * The session collects notifications until takeNotes removes them, so the setup functions drain
 * them before handing over to a test.
 */
#include "ServerFixture.h"

#include <QTextCodec>

#include <cstring>

namespace fx {

namespace {

// The codec belongs to Qt and must not be deleted. Record texts are encoded and decoded through
// this one function, so both directions agree.
QTextCodec* cp1251() { return QTextCodec::codecForName("Windows-1251"); }

// Maps a schema type name to the array's storage type: both GUID kinds are stored as text and
// DATETIME as a double. An unlisted name gives MDR_NONE.
uint8_t typeCode(const QString& type)
{
    static const QHash<QString, uint8_t> codes = {
        {"CHAR", MDR_TEXT},    {"GUID", MDR_TEXT},     {"GUID_REF", MDR_TEXT}, {"BLOB", MDR_BLOB},  {"BOOLEAN", MDR_BOOL},
        {"DATETIME", MDR_DOUBLE}, {"FLOAT", MDR_DOUBLE}, {"INTEGER", MDR_INT32}, {"MEMO", MDR_MEMO}};
    return codes.value(type, MDR_NONE);
}

// A text result only points at bytes held in `store`, so `store` must live until the value has
// been used. Later appends do no harm, as each QByteArray keeps its bytes in its own heap block.
MDRVar toVar(const QVariant& v, uint8_t fieldType, QList<QByteArray>& store)
{
    MDRVar out{};
    out.type = fieldType;
    // Nulls leave before the switch, so they keep the field's type; other values may replace it
    // with the type of the QVariant, for example an int given for a double field goes out as
    // MDR_INT32.
    if (v.isNull()) {
        out.isNull = 1;
        return out;
    }
    switch (v.type()) {
    case QVariant::Bool: out.type = MDR_BOOL; out.v.i = v.toBool(); break;
    case QVariant::Int: out.type = MDR_INT32; out.v.i = v.toInt(); break;
    case QVariant::Double: out.type = MDR_DOUBLE; out.v.d = v.toDouble(); break;
    default:
        // Byte arrays pass unchanged; anything else is turned into a string and encoded, one byte
        // per Cyrillic letter.
        store.append(v.type() == QVariant::ByteArray ? v.toByteArray() : cp1251()->fromUnicode(v.toString()));
        // Memo and blob keep their own type; any other field type becomes plain text here.
        out.type = fieldType == MDR_MEMO || fieldType == MDR_BLOB ? fieldType : uint8_t(MDR_TEXT);
        out.v.t.len = store.last().size();
        out.v.t.ptr = store.last().constData();
    }
    return out;
}

// Gives a null string when the field can't be read as text. The counted length is used, so zero
// bytes inside the text don't cut it short.
QString replyText(const MDXCliParam* p, int n)
{
    int32_t len = 0;
    const char* ptr = nullptr;
    return MDRGetTextRef(p, n, &len, &ptr) == 0 && ptr ? QString::fromUtf8(ptr, len) : QString();
}

// Reads a reply with the status in field 0, a packed array in field 2 and an error text in field
// 3. `out` and `text` may be null.
int unpackReply(const MDXCliParam* reply, MDArray* out, QString* text)
{
    if (!reply)
        return -100;
    const int status = MDRGetAsInt32(reply, 0);
    // Also assigned on success, so a message left from an earlier call doesn't linger in the
    // caller's string.
    if (text)
        *text = status ? replyText(reply, 3) : QString();
    int32_t len = 0;
    const char* ptr = nullptr;
    // The array is unpacked only on status 0. If field 2 can't be read, the status is returned and
    // `out` stays as it was. The separate -101 keeps a bad array apart from a missing reply.
    if (status == 0 && out && MDRGetTextRef(reply, 2, &len, &ptr) == 0)
        return MDXArrayUnPackN(out, ptr, len, 1) == 0 ? 0 : -101;
    return status;
}

void setText(MDXCliParam* p, int n, const QByteArray& bytes) { MDRSetAsText(p, n, bytes.constData(), bytes.size()); }

} // namespace

void defineFields(MDArray* arr, const QVector<Col>& cols)
{
    QVector<MDRFieldDef> defs(cols.size());
    for (int i = 0; i < cols.size(); ++i) {
        // Zeroed first, so members not assigned below are 0 and not leftover memory.
        std::memset(&defs[i], 0, sizeof(MDRFieldDef));
        // Cuts a long name to fit and still ends it with a zero.
        qstrncpy(defs[i].name, cols.at(i).name, sizeof(defs[i].name));
        defs[i].type = cols.at(i).type;
        defs[i].size = cols.at(i).type == MDR_TEXT ? 255 : 0;
    }
    MDAFldAdd(arr, defs.size(), defs.constData());
}

void addRecord(MDArray* arr, uint32_t flags, const Values& values)
{
    MDRData* rec = MDARecNew(arr);
    MDRSetFlags(rec, flags);
    // Declared outside the loop so that the bytes behind each text value outlive the calls that
    // use them, up to the post.
    QList<QByteArray> store;
    for (const auto& v : values) {
        MDRField* f = MDAFldByName(arr, v.first.toUtf8().constData());
        // A misspelt field name stops the test program at once; skipping it would send a record
        // that silently lacks the value.
        if (!f)
            qFatal("no field %s", qPrintable(v.first));
        const MDRVar var = toVar(v.second, MDRFldType(f), store);
        MDRSetVal(f, rec, &var);
        // Nulls are marked too, which tells a field deliberately set to null from one that was not
        // given.
        MDRSetUser(f, rec, 1);
    }
    MDARecPost(rec, nullptr);
}

QStringList fieldNames(MDArray* arr)
{
    QStringList names;
    for (int i = 0; i < MDAFldCount(arr); ++i)
        names.append(QString::fromUtf8(MDRFldName(MDAFldByNum(arr, i))));
    return names;
}

QVector<uint8_t> fieldTypes(MDArray* arr)
{
    QVector<uint8_t> types;
    for (int i = 0; i < MDAFldCount(arr); ++i)
        types.append(MDRFldType(MDAFldByNum(arr, i)));
    return types;
}

// The reverse of toVar, except that a null loses its type and becomes an invalid QVariant. Blobs
// stay raw bytes, while text and memo both reach the default case and are decoded. The result owns
// its bytes, so the source record may be freed afterwards.
QVariant toVariant(const MDRVar& v)
{
    if (v.isNull || v.type == MDR_NONE)
        return {};
    switch (v.type) {
    case MDR_BOOL: return bool(v.v.i);
    case MDR_INT32: return v.v.i;
    case MDR_DOUBLE: return v.v.d;
    case MDR_BLOB: return QByteArray(v.v.t.ptr, v.v.t.len);
    default: return cp1251()->toUnicode(v.v.t.ptr, v.v.t.len);
    }
}

QList<QVariantMap> rows(MDArray* arr)
{
    QList<QVariantMap> out;
    // This choice picks both the count and the accessor below, so index i refers to the same order
    // that was counted.
    const bool keyed = MDAKeyCount(arr) > 0;
    const int count = keyed ? MDARecCount(arr, 0) : MDARecTotal(arr);
    const QStringList names = fieldNames(arr);
    for (int i = 0; i < count; ++i) {
        const MDRData* rec = keyed ? MDARec(arr, 0, i) : MDARecAt(arr, i);
        QVariantMap row;
        for (int c = 0; c < names.size(); ++c) {
            MDRVar v{};
            MDRGetVal(MDAFldByNum(arr, c), rec, &v);
            // The map sorts by field name, so column order is lost here; fieldNames gives it when
            // a test needs it.
            row.insert(names.at(c), toVariant(v));
        }
        out.append(row);
    }
    return out;
}

// Sends a packet and waits on the same reply slot; if either step fails the result is -100. The
// reply is unpacked before Prm frees it on return.
int packet(CZunCliSes& ses, const char* name, const QByteArray& payload, MDArray* out, QString* text)
{
    Prm reply;
    if (!ses.PacketExec(name, payload.constData(), payload.size(), reply.slot()) || !ses.WaitResult(reply.slot(), -1))
        return -100;
    return unpackReply(reply.p, out, text);
}

// Field 0 is the table, field 1 the number of keys, and the keys follow from field 2: two keys
// fill fields 2 and 3.
int tableView(CZunCliSes& ses, const QString& table, const QStringList& keys, MDArray* out, QString* text)
{
    Prm args, reply;
    args.p = MDXParamNew(0);
    setText(args.p, 0, table.toUtf8());
    MDRSetAsInt32(args.p, 1, keys.size());
    for (int i = 0; i < keys.size(); ++i)
        setText(args.p, 2 + i, keys.at(i).toUtf8());
    // The outcome is taken from the reply alone; an empty slot becomes -100 in unpackReply.
    ses.ToolExec("GetTableView", args.p, reply.slot());
    return unpackReply(reply.p, out, text);
}

// Sends the key values as a one-record array attached as _VALUES, each column taking the type of
// its value.
int recByKey(CZunCliSes& ses, const QString& table, int keyNumber, const QVector<MDRVar>& values, MDArray* out)
{
    // Declared before `args`, so it is destroyed after the parameter it is attached to.
    Arr arr;
    QVector<Col> cols;
    QList<QByteArray> names;
    for (int i = 0; i < values.size(); ++i) {
        // Col holds only a char pointer, so the generated names v0, v1 and so on must stay in this
        // list until defineFields has copied them.
        names.append("v" + QByteArray::number(i));
        cols.append({names.last().constData(), values.at(i).type});
    }
    defineFields(arr, cols);
    MDRData* rec = MDARecNew(arr);
    for (int i = 0; i < values.size(); ++i)
        MDRSetVal(MDAFldByNum(arr, i), rec, &values.at(i));
    MDARecPost(rec, nullptr);
    Prm args, reply;
    args.p = MDXParamNew(0);
    setText(args.p, 0, table.toUtf8());
    MDRSetAsInt32(args.p, 1, keyNumber);
    MDXCliSetArr(args.p, "_VALUES", arr, 1);
    ses.ToolExec("RecByKey", args.p, reply.slot());
    return unpackReply(reply.p, out, nullptr);
}

// Request ties the reply slot to a new parameter, which is filled here and sent by Post. A null
// array is simply not attached.
int schemaRequest(CZunCliSes& ses, const char* name, const QString& table, MDArray* tbl, MDArray* tables,
                  MDArray* fields, QString* text)
{
    Prm reply;
    MDXCliParam* req = ses.Request(name, reply.slot());
    if (!req)
        return -100;
    setText(req, 0, table.toUtf8());
    if (tbl)
        MDXCliSetArr(req, "_TBL", tbl, 1);
    if (tables)
        MDXCliSetArr(req, "_TABLES", tables, 1);
    if (fields)
        MDXCliSetArr(req, "_FIELDS", fields, 1);
    const bool posted = ses.Post(req);
    if (!reply.p)
        return -100;
    const int status = MDRGetAsInt32(reply.p, 0);
    // Schema replies carry their text in field 2, whereas unpackReply takes it from field 3.
    if (text)
        *text = replyText(reply.p, 2);
    // For example, Post returning true with status 5 gives true != false, hence -102 in place of
    // the server's status.
    if (posted != (status == 0) || ses.LastResult() != status)
        return -102; // Post, LastResult and the reply must agree
    return status;
}

// A null result gives an empty list, so a failed query looks the same as one that found no
// records.
QList<QVariantMap> select(CZunCliSes& ses, const QString& sql)
{
    Arr arr;
    arr.reset(ses.SqlRequest(sql.toUtf8().constData()));
    return arr.get() ? rows(arr) : QList<QVariantMap>();
}

// For example, "Base" and "name" give "F_Base_name". The two-argument arg() substitutes in one
// pass, so a percent sign in the table name is not expanded again.
QString fieldKey(const QString& table, const QString& field) { return QStringLiteral("F_%1_%2").arg(table, field); }

// Field sizes from the specs are not used here: defineFields gives each text column 255, and the
// declared size travels in the Fields record instead.
void structureOf(MDArray* tbl, const QVector<FieldSpec>& fields)
{
    // Keeps the encoded names alive, since each Col only points at them.
    QList<QByteArray> names;
    QVector<Col> cols;
    for (const FieldSpec& f : fields) {
        names.append(f.name.toUtf8());
        cols.append({names.last().constData(), typeCode(f.type)});
    }
    defineFields(tbl, cols);
}

void addFieldRecord(MDArray* fields, uint32_t flags, const QString& tableKey, const FieldSpec& f, int pos)
{
    // Drops the five characters of "$Tbl_", so "$Tbl_Base" gives "Base". The table key must have
    // that prefix for the generated field key to come out right.
    const QString table = tableKey.mid(5);
    addRecord(fields, flags,
              {{"KeyLink", f.key.isEmpty() ? fieldKey(table, f.name) : f.key},
               {"TablesKey", tableKey},
               {"nameLat", f.name},
               {"nameLoc", f.name + QStringLiteral(" поле")},
               {"FieldsTypeKey", QStringLiteral("$FieldsType") + f.type},
               {"pos", pos},
               {"size_", f.size},
               {"TablesRefKey", f.ref.isEmpty() ? QVariant() : QVariant(f.ref)},
               {"hide", false},
               {"param", f.param},
               {"hint", QString()},
               {"cimspace", QString()},
               {"cimname", QString()}});
}

// Places the table in folder "F1", which ServerFixture::start inserts beforehand.
void addTablesRecord(MDArray* tables, uint32_t flags, const QString& key, const QString& name, const QString& parent,
                     const QString& param)
{
    addRecord(tables, flags,
              {{"KeyLink", key},
               {"nameLat", name},
               {"nameLoc", name + QStringLiteral(" таблица")},
               {"TablesTypeKey", QStringLiteral("F1")},
               {"parent", parent},
               {"param", param},
               {"hide", false},
               {"noRes", false},
               {"noResComp", false},
               {"recArr", false},
               {"newBefore", QString()},
               {"newAfter", QString()},
               {"delBefore", QString()},
               {"delAfter", QString()},
               {"updBefore", QString()},
               {"updAfter", QString()}});
}

int createTable(CZunCliSes& ses, const QString& name, const QVector<FieldSpec>& fields, const QString& parent,
                const QString& param, QString* text)
{
    Arr tbl, tables, fieldsArr;
    // The two change arrays get their fields from the server, so addRecord can find each column by
    // name. Any nonzero status ends the call with -100 before a request is made.
    if (packet(ses, "TableStructure", "Tables", tables) || packet(ses, "TableStructure", "Fields", fieldsArr))
        return -100;
    structureOf(tbl, fields);
    const QString key = QStringLiteral("$Tbl_") + name;
    addTablesRecord(tables, MDR_FLAG_INSERT, key, name, parent, param);
    // The index doubles as the field's pos, so the order of `fields` is the column order.
    for (int i = 0; i < fields.size(); ++i)
        addFieldRecord(fieldsArr, MDR_FLAG_INSERT, key, fields.at(i), i);
    return schemaRequest(ses, "TBL_CREATE", name, tbl, tables, fieldsArr, text);
}

FieldSpec field(const QString& table, const QString& name, const QString& type, const QString& key)
{
    FieldSpec f{name, type};
    f.key = key.isEmpty() ? fieldKey(table, name) : key;
    // The prefix test covers GUID and GUID_REF alike with 32; CHAR gets 16 and the other types 0.
    f.size = type.startsWith("GUID") ? 32 : type == "CHAR" ? 16 : 0;
    return f;
}

// `key` is passed apart from `name`, so a table can be given a new name under its existing key.
int changeTable(CZunCliSes& ses, const QString& name, const QString& key, const QString& parent, const QString& param,
                const QVector<FieldSpec>& structure, const FieldChanges& changes, QString* text, uint32_t tableFlags)
{
    Arr tbl, tables, fields;
    if (packet(ses, "TableStructure", "Tables", tables) || packet(ses, "TableStructure", "Fields", fields))
        return -100;
    structureOf(tbl, structure);
    addTablesRecord(tables, tableFlags, key, name, parent, param);
    for (const auto& c : changes) {
        // A delete record carries nothing but KeyLink, so the caller's spec must have its key
        // filled in; field() does that.
        if (c.first == MDR_FLAG_DELETE) {
            addRecord(fields, MDR_FLAG_DELETE, {{"KeyLink", c.second.key}});
            continue;
        }
        // A name not found in the new structure keeps position 0.
        int pos = 0;
        for (int i = 0; i < structure.size(); ++i)
            if (structure.at(i).name == c.second.name)
                pos = i;
        addFieldRecord(fields, c.first, key, c.second, pos);
    }
    return schemaRequest(ses, "TBL_CHANGE", name, tbl, tables, fields, text);
}

// All records get the same flags and go out in one SqlUpdate. Inserts, updates and deletes
// therefore need separate calls.
int update(CZunCliSes& ses, const char* table, uint32_t flags, const QList<Values>& records)
{
    Arr arr;
    if (packet(ses, "TableStructure", table, arr) != 0)
        return -100;
    for (const Values& r : records)
        addRecord(arr, flags, r);
    return ses.SqlUpdate(table, arr, true, nullptr);
}

bool makeChain(CZunCliSes& ses)
{
    const QString memo = QStringLiteral("строка1\nстрока2");
    // The order matters: Ref and Base come before Mid, which refers to both, and Mid before Leaf.
    // The && chain stops at the first table that fails.
    bool ok = createTable(ses, "Ref", {{"KeyLink", "GUID", 32}, {"title", "CHAR", 64}}, {}, "FIELDS=title") == 0
              && createTable(ses, "Base", {{"KeyLink", "GUID", 32}, {"name", "CHAR", 64}, {"memo", "MEMO"}, {"blob", "BLOB"}},
                             {}, "FIELDS=name") == 0
              && createTable(ses, "Mid",
                             {{"KeyLink", "GUID", 32},
                              {"state", "INTEGER", 0, {}, "\"ENUM=Вкл,Откл,Ремонт\""},
                              {"ref", "GUID_REF", 32, "$Tbl_Ref"}},
                             "$Tbl_Base", "FIELDS=name") == 0
              && createTable(ses, "Leaf",
                             {{"KeyLink", "GUID", 32},
                              {"amount", "FLOAT"},
                              {"flag", "BOOLEAN"},
                              {"link", "GUID_REF", 32, "$Tbl_Mid"},
                              {"_link", "CHAR", 16}},
                             "$Tbl_Mid") == 0;
    // One block spans the four updates, again with parent tables first.
    ok = ok && ses.BlockBeg() == 0;
    ok = ok && update(ses, "Ref", MDR_FLAG_INSERT, {{{"KeyLink", "R1"}, {"title", QStringLiteral("Первый")}},
                                                     {{"KeyLink", "R2"}, {"title", QStringLiteral("Второй")}}}) == 0;
    // L1 and L2 have a record under the same key in Base, Mid and Leaf; M1 stops at Mid.
    ok = ok && update(ses, "Base", MDR_FLAG_INSERT,
                      {{{"KeyLink", "L1"}, {"name", QStringLiteral("Лист 1")}, {"memo", memo}, {"blob", QByteArray("\x01\x02", 2)}},
                       {{"KeyLink", "L2"}, {"name", QStringLiteral("Лист 2")}},
                       {{"KeyLink", "M1"}, {"name", QStringLiteral("Средний")}}}) == 0;
    ok = ok && update(ses, "Mid", MDR_FLAG_INSERT,
                      {{{"KeyLink", "L1"}, {"state", 2}, {"ref", "R1"}},
                       {{"KeyLink", "L2"}},
                       {{"KeyLink", "M1"}, {"state", 0}, {"ref", "R2"}}}) == 0;
    ok = ok && update(ses, "Leaf", MDR_FLAG_INSERT,
                      {{{"KeyLink", "L1"}, {"amount", 1.5}, {"flag", true}, {"link", "L2"}, {"_link", "x"}},
                       {{"KeyLink", "L2"}, {"flag", false}, {"link", "M1"}}}) == 0;
    // BlockEnd stands on the left so that it runs even when an earlier step failed; with `ok`
    // first, the block could stay open.
    ok = ses.BlockEnd(true, nullptr) == 0 && ok;
    // Discards the notifications of this setup, so a test sees only its own.
    takeNotes(ses);
    return ok;
}

// Empties the session's message queue and frees each parameter after copying what the Note needs.
QList<Note> takeNotes(CZunCliSes& ses)
{
    QList<Note> notes;
    for (MDXCliParam* p : ses.TakeMessages()) {
        Note n;
        n.kind = MDXParamKind(p);
        n.code = MDRGetAsInt32(p, 1);
        // A missing text field yields a null pointer, which fromUtf8 turns into a null string.
        n.key = QString::fromUtf8(MDRGetTextPtr(p, 4));
        n.text = QString::fromUtf8(MDRGetTextPtr(p, 5));
        int32_t len = 0;
        const char* ptr = nullptr;
        // Without a packed record the note keeps empty `fields` and `record`, and allMarked stays
        // false.
        if (MDRGetTextRef(p, 7, &len, &ptr) == 0 && len > 0) {
            MDRData rec;
            MDRType type;
            MDRRecInit(&rec);
            MDRTypInit(&type);
            MDRRecSetN(&rec, ptr, len);
            MDRTypGen(&type, "NCI", &rec);
            // Starts true only if there is at least one field, so an empty record never counts as
            // fully marked; one unmarked field then turns it false for good.
            n.allMarked = MDTFldCount(&type) > 0;
            for (int i = 0; i < MDTFldCount(&type); ++i) {
                MDRField* f = MDTFldByNum(&type, i);
                MDRVar v{};
                bool user = false;
                MDRGetVal(f, &rec, &v);
                MDRIsUser(f, &rec, &user);
                n.allMarked = n.allMarked && user;
                n.fields.append(QString::fromUtf8(MDRFldName(f)));
                // toVariant copies the bytes, so the values survive the freeing of the message
                // below.
                n.record.insert(n.fields.last(), toVariant(v));
            }
            MDRTypFree(&type);
        }
        MDXParamFree(p);
        notes.append(n);
    }
    return notes;
}

} // namespace fx

bool ServerFixture::start(bool demo, const QString& path)
{
    // Demo data is seeded only after the database has opened; a failure of either leaves no
    // session.
    if (!server.open(path) || (demo && !server.seedDemo()))
        return false;
    // The session gets the address of `server`, which is declared first in the struct and so is
    // destroyed after it.
    ses = std::make_unique<CZunCliSes>(&server, QStringLiteral("tester"));
    Arr folder;
    if (fx::packet(*ses, "TableStructure", "TablesType", folder) != 0)
        return false;
    fx::addRecord(folder, MDR_FLAG_INSERT, {{"KeyLink", "F1"}, {"nameLoc", QStringLiteral("Папка")}, {"hide", false}});
    const bool ok = ses->SqlUpdate("TablesType", folder, true, nullptr) == 0;
    // Drops the notifications caused by adding the folder, so tests start with an empty queue.
    fx::takeNotes(*ses);
    return ok;
}

// A second session on the same server. The caller owns it and must destroy it before the fixture,
// whose `server` it points to.
std::unique_ptr<CZunCliSes> ServerFixture::another(const QString& user)
{
    return std::make_unique<CZunCliSes>(&server, user);
}
