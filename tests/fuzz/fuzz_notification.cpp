// The client's reading of a data-change notification: the event code, the
// key, the table out of the "NCI:" text and the packed record with its type,
// then what the windows do with it: each marked value into a cached record
// of the same fields, found again by its key.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzNotice.h"
#include "FuzzWalk.h"
#include "TEventNciParse.h"

namespace {

// A cache of the record's own fields, keyed on the first; a new record keyed
// by the event's key, and every marked value set, as an insert is taken in.
void intoCache(TEventNciParse& ev)
{
    const int n = MDTFldCount(&ev.type);
    if (n == 0)
        return;
    std::vector<MDRFieldDef> defs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const MDRField* f = MDTFldByNum(&ev.type, i);
        std::strncpy(defs[size_t(i)].name, MDRFldName(f), sizeof defs[size_t(i)].name - 1);
        defs[size_t(i)].type = MDRFldType(f);
        defs[size_t(i)].size = MDRFldSize(f);
    }
    MDArray* cache = nullptr;
    MDACreate(&cache, 0);
    MDKeyDesc key{};
    std::strncpy(key.fields, defs[0].name, sizeof key.fields - 1);
    if (MDAFldAdd(cache, n, defs.data()) == 0 && MDAKeyAdd(cache, 1, &key) == 0) {
        MDRData* rec = MDARecNew(cache);
        const MDRVar k = MDRTextVar(ev.key, int32_t(std::strlen(ev.key)));
        MDRSetVal(MDAFldByNum(cache, 0), rec, &k);
        for (int i = 0; i < n; ++i) {
            const MDRField* f = MDTFldByNum(&ev.type, i);
            bool set = false;
            MDRVar v{};
            if (MDRIsUser(f, &ev.record, &set) == 0 && set && MDRGetVal(f, &ev.record, &v) == 0)
                MDRSetVal(MDAFldByNum(cache, i), rec, &v);
        }
        FUZZ_CHECK(MDARecPost(rec, nullptr) == 0);
        zfuzz::walkArray(cache);
    }
    MDADestroy(cache);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zfuzz::Reader in(data, size);
    MDXCliParam* p = zfuzz::readNotice(in);
    {
        TEventNciParse ev(p);
        FUZZ_CHECK(ev.key && ev.text);
        zfuzz::touch(ev.key, std::strlen(ev.key));
        zfuzz::touch(ev.text, std::strlen(ev.text));
        FUZZ_CHECK(!ev.table.contains(QLatin1Char(',')));
        for (int i = 0; i < MDTFldCount(&ev.type); ++i) {
            const MDRField* f = MDTFldByNum(&ev.type, i);
            MDRVar v{};
            bool user = false;
            FUZZ_CHECK(MDRGetVal(f, &ev.record, &v) == 0);
            zfuzz::touchValue(v);
            MDRIsUser(f, &ev.record, &user);
        }
        intoCache(ev);
    }
    MDXParamFree(p);
    return 0;
}
