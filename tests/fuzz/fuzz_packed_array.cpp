// The readers of a packed array: the data-array library's unpack (by length,
// by a parameter text, and by taking a parameter's buffer over), the
// server's reader of the arrays clients send and the client's reader of the
// property sheet's arrays. The first byte picks the reader (FuzzReaders.h),
// the rest is the packed form.
#include <QTextCodec>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CLiteModel.h"
#include "FuzzReaders.h"
#include "FuzzWalk.h"
#include "ServerArrays.h"
#include "mdx.h"

using namespace zfuzz;

namespace {

// A small array that a refused buffer must leave as it was.
void fillKnown(MDArray* a)
{
    MDRFieldDef def{};
    std::strcpy(def.name, "KeyLink");
    def.type = MDR_TEXT;
    def.size = 32;
    MDAFldAdd(a, 1, &def);
    MDRData* rec = MDARecNew(a);
    const MDRVar v = MDRTextVar("known", 5);
    MDRSetVal(MDAFldByNum(a, 0), rec, &v);
    MDARecPost(rec, nullptr);
}

void checkKnown(MDArray* a)
{
    FUZZ_CHECK(MDAFldCount(a) == 1 && MDARecTotal(a) == 1 && MDAKeyCount(a) == 0);
    MDRVar v{};
    FUZZ_CHECK(MDRGetVal(MDAFldByNum(a, 0), MDARecAt(a, 0), &v) == 0);
    FUZZ_CHECK(v.type == MDR_TEXT && v.v.t.len == 5 && std::memcmp(v.v.t.ptr, "known", 5) == 0);
}

// Records that came packed take a change, and the array still reads whole.
void change(MDArray* a)
{
    if (MDAUnpackForWrite(a) != 0 || MDARecTotal(a) == 0 || MDAFldCount(a) == 0)
        return;
    MDRData* rec = MDARecEdit(MDARecAt(a, 0));
    if (!rec)
        return;
    MDRVar v{};
    MDRGetVal(MDAFldByNum(a, 0), rec, &v);
    MDRSetVal(MDAFldByNum(a, 0), rec, &v);
    MDARecPost(rec, nullptr);
    zfuzz::walkArray(a);
}

void serverReader(const QByteArray& bytes)
{
    zunsrv::ArrayIn in;
    if (!in.unpack(bytes).ok())
        return;
    for (int c = 0; c < in.fieldCount(); ++c)
        in.field(in.fieldName(c)); // names are bytes: one that is no UTF-8 finds nothing
    for (int i = 0; i < in.recordCount(); ++i) {
        const MDRData* rec = in.record(i);
        FUZZ_CHECK(rec);
        for (int c = 0; c < in.fieldCount(); ++c) {
            zfuzz::touchValue(in.value(rec, c));
            in.isUser(rec, c);
        }
    }
}

// What the sheet reads of an accepted reply: each table's records of the
// first key there is.
void liteModel(const char* body, int32_t len)
{
    CLiteModel model(QTextCodec::codecForName("Windows-1251"));
    if (!model.LoadFromBuff(body, len)) {
        FUZZ_CHECK(model.IsEmpty() && model.Fields().isEmpty());
        return;
    }
    const QStringList tables = model.Tables();
    QByteArray key;
    for (const QString& t : tables) {
        MDArray* part = model.TableArray(t);
        FUZZ_CHECK(part);
        zfuzz::walkArray(part);
        MDRVar v{};
        if (key.isEmpty() && MDARecTotal(part) > 0 && MDRGetVal(MDAFldByNum(part, 0), MDARecAt(part, 0), &v) == 0
            && v.type == MDR_TEXT && !v.isNull)
            key = QByteArray(v.v.t.ptr, v.v.t.len);
    }
    std::vector<TModelRecord> out(size_t(tables.size()) + 1);
    FUZZ_CHECK(model.GetRecordsByKey(key, out.data(), int(out.size())) <= int(out.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int reader = data[0] % ArrayReaders;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const int32_t len = int32_t(size - 1);
    if (reader == ServerIn) {
        serverReader(QByteArray(body, len));
        return 0;
    }
    if (reader == LiteModelReply) {
        liteModel(body, len);
        return 0;
    }
    MDArray* dst = nullptr;
    MDACreate(&dst, 0);
    fillKnown(dst);
    MDXCliParam* param = MDXParamNew(0);
    MDRSetAsText(param, 2, body, len);
    int rc = -1;
    switch (reader) {
    case ByLength: rc = MDXArrayUnPackN(dst, body, len, 1); break;
    case ByLengthKeepFlags: rc = MDXArrayUnPackN(dst, body, len, 3); break;
    case FieldsOnly: rc = MDXArrayUnPackN(dst, body, len, 0); break;
    case ByParamText: rc = MDXArrayUnPack(dst, MDRGetTextPtr(param, 2), 1); break;
    case NoKeys: {
        rc = MDXArrayUnPackNoKeys(dst, body, len);
        MDArray* keyed = nullptr; // the same buffer is taken or refused with its keys built
        MDACreate(&keyed, 0);
        FUZZ_CHECK((MDXArrayUnPackN(keyed, body, len, 3) == 0) == (rc == 0));
        FUZZ_CHECK(rc != 0 || (MDAKeyCount(dst) == 0 && MDARecTotal(dst) == MDARecTotal(keyed)));
        MDADestroy(keyed);
        break;
    }
    default: rc = MDXArrayUnPackFrom(dst, param, 2, 1); break;
    }
    if (rc != 0) {
        checkKnown(dst);
        if (reader == FromParam) { // the field is left as it was
            int32_t n = 0;
            const char* p = nullptr;
            FUZZ_CHECK(MDRGetTextRef(param, 2, &n, &p) == 0 && n == len && std::memcmp(p, body, size_t(len)) == 0);
        }
    } else {
        if (reader == FieldsOnly)
            FUZZ_CHECK(MDARecTotal(dst) == 0);
        zfuzz::walkArray(dst);
        zfuzz::roundTrip(dst);
        change(dst);
    }
    MDADestroy(dst);
    MDXParamFree(param);
    return 0;
}
