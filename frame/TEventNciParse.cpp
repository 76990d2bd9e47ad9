#include "TEventNciParse.h"

#include <cstring>

namespace {

// Bytes that open field 5 before the table name.
constexpr int32_t kPrefix = 4;

// A text field of the parameter with its length; false when it is missing.
bool textField(MDXCliParam* p, int n, const char*& ptr, int32_t& len)
{
    ptr = nullptr;
    len = 0;
    return MDRGetTextRef(p, n, &len, &ptr) == 0 && ptr && len >= 0;
}

} // namespace

TEventNciParse::TEventNciParse(MDXCliParam* p) : param(p)
{
    MDRTypInit(&type);
    MDRRecInit(&record);
    if (!param)
        return;
    code = MDRGetAsInt32(param, 1);

    const char* ptr = nullptr;
    int32_t len = 0;
    if (textField(param, 4, ptr, len))
        key = ptr;
    const bool hasText = textField(param, 5, ptr, len);
    if (hasText)
        text = ptr;

    if (code != Inserted && code != Updated && code != Deleted && code != Changed)
        return;
    if (hasText)
        parseTable(ptr, len);
    if (code == Deleted)
        return;
    decodeRecord();
}

TEventNciParse::~TEventNciParse() { MDRTypFree(&type); }

// The table name runs from the end of the prefix up to the first comma; the
// search keeps to the field's own length, so a short field reads nothing
// beyond it.
void TEventNciParse::parseTable(const char* bytes, int32_t length)
{
    const void* found = std::memchr(bytes, ',', static_cast<size_t>(length));
    if (!found)
        return;
    const int32_t comma = static_cast<int32_t>(static_cast<const char*>(found) - bytes);
    if (comma > kPrefix)
        table = QString::fromUtf8(bytes + kPrefix, comma - kPrefix);
}

// Field 7 is taken only when it is a valid packed record within its length.
void TEventNciParse::decodeRecord()
{
    const char* packed = nullptr;
    int32_t len = 0;
    if (!textField(param, 7, packed, len) || len == 0)
        return;
    if (MDRRecSetN(&record, packed, len) != 0) {
        MDRRecInit(&record);
        return;
    }
    MDRTypGen(&type, "NCI", &record);
}
