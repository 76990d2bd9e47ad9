// The reader of a packed record (field 7 of a notification): a header over
// the bytes, by length or by the parameter text that holds them, and the
// record type made from it. The first byte picks the reader.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzWalk.h"
#include "mdx.h"

namespace {

std::vector<MDRVar> values(const MDRType* type, const MDRData* rec)
{
    std::vector<MDRVar> out;
    for (int i = 0; i < MDTFldCount(type); ++i) {
        const MDRField* f = MDTFldByNum(type, i);
        FUZZ_CHECK(f && MDRFldNum(f) == i);
        zfuzz::touch(MDRFldName(f), std::strlen(MDRFldName(f)));
        MDRVar v{};
        bool user = false;
        FUZZ_CHECK(MDRGetVal(f, rec, &v) == 0);
        FUZZ_CHECK(v.type == MDRFldType(f));
        zfuzz::touchValue(v);
        FUZZ_CHECK(MDRIsUser(f, rec, &user) == 0);
        out.push_back(v);
    }
    return out;
}

// The record put into an array of its fields packs into a record that reads
// back with the same values.
void repack(const MDRType* type, const MDRData* rec, const std::vector<MDRVar>& vals)
{
    const int n = MDTFldCount(type);
    std::vector<MDRFieldDef> defs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const MDRField* f = MDTFldByNum(type, i);
        std::strncpy(defs[size_t(i)].name, MDRFldName(f), sizeof defs[size_t(i)].name - 1);
        defs[size_t(i)].type = MDRFldType(f);
        defs[size_t(i)].size = MDRFldSize(f);
    }
    MDArray* arr = nullptr;
    MDACreate(&arr, 0);
    if (n > 0 && MDAFldAdd(arr, n, defs.data()) != 0) { // names the array refuses (two alike)
        MDADestroy(arr);
        return;
    }
    MDRData* fresh = MDARecNew(arr);
    bool all = true;
    for (int i = 0; i < n; ++i) {
        bool user = false;
        MDRIsUser(MDTFldByNum(type, i), rec, &user);
        all = all && (vals[size_t(i)].isNull || MDRSetVal(MDAFldByNum(arr, i), fresh, &vals[size_t(i)]) == 0);
        MDRSetUser(MDAFldByNum(arr, i), fresh, user);
    }
    MDARecPost(fresh, nullptr);
    const MDRData* stored = MDARecAt(arr, 0);
    const int32_t size = MDXRecPack(arr, stored, nullptr, 0);
    FUZZ_CHECK(size > 0);
    QByteArray bytes(size, '\0');
    FUZZ_CHECK(MDXRecPack(arr, stored, bytes.data(), size) == size);
    MDRData again;
    MDRRecInit(&again);
    FUZZ_CHECK(MDRRecSetN(&again, bytes.constData(), size) == 0);
    MDRType type2;
    MDRTypInit(&type2);
    FUZZ_CHECK(MDRTypGen(&type2, "NCI", &again) == 0 && MDTFldCount(&type2) == n);
    const std::vector<MDRVar> vals2 = values(&type2, &again);
    for (int i = 0; all && i < n; ++i)
        FUZZ_CHECK(zfuzz::sameValue(vals[size_t(i)], vals2[size_t(i)]));
    MDRTypFree(&type2);
    MDADestroy(arr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool byParam = data[0] & 1;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const int32_t len = int32_t(size - 1);
    MDXCliParam* param = MDXParamNew(10);
    MDRSetAsText(param, 7, body, len);
    MDRData rec;
    MDRRecInit(&rec);
    const int rc = byParam ? MDRRecSet(&rec, MDRGetTextPtr(param, 7)) : MDRRecSetN(&rec, body, len);
    if (rc == 0) {
        MDRType type;
        MDRTypInit(&type);
        FUZZ_CHECK(MDRTypGen(&type, "NCI", &rec) == 0);
        const std::vector<MDRVar> vals = values(&type, &rec);
        repack(&type, &rec, vals);
        MDRTypFree(&type);
    } else {
        MDRType type;
        MDRTypInit(&type);
        MDRTypGen(&type, "NCI", &rec); // an empty header makes no type
        FUZZ_CHECK(MDTFldCount(&type) == 0);
        MDRTypFree(&type);
    }
    MDXParamFree(param);
    return 0;
}
