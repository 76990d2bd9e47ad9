// The layout of a notification in a fuzz input: a byte that picks the event
// code (or takes the next four bytes for it), a byte of which fields are
// present, then fields 4 (key), 5 ("NCI:" text) and 7 (packed record) as
// chunks, each when present.
#pragma once

#include "FuzzBytes.h"
#include "mdx.h"

namespace zfuzz {

enum NoticeField : uint8_t { HasKey = 1, HasText = 2, HasRecord = 4, RecordAsNumber = 8 };
constexpr uint8_t kRawCode = 0xFF;

inline MDXCliParam* readNotice(Reader& in)
{
    static const int32_t codes[] = {601, 602, 603, 631};
    const uint8_t pick = in.byte();
    const int32_t code = pick == kRawCode ? in.i32() : codes[pick % 4];
    const uint8_t present = in.byte();
    MDXCliParam* p = MDXParamNew(MDX_KIND_DATA_CHANGE);
    MDRSetAsInt32(p, 1, code);
    for (const auto& f : {std::make_pair(HasKey, 4), std::make_pair(HasText, 5), std::make_pair(HasRecord, 7)})
        if (present & f.first) {
            const QByteArray bytes = in.chunk();
            MDRSetAsText(p, f.second, bytes.constData(), bytes.size());
        }
    if (present & RecordAsNumber)
        MDRSetAsInt32(p, 7, in.i32());
    return p;
}

// A notification as the server sends it, in that layout.
inline QByteArray writeNotice(const MDXCliParam* p)
{
    Writer w;
    const int32_t code = MDRGetAsInt32(p, 1);
    const int pick = code == 601 ? 0 : code == 602 ? 1 : code == 603 ? 2 : code == 631 ? 3 : kRawCode;
    w.byte(uint8_t(pick));
    if (pick == kRawCode)
        w.i32(code);
    QByteArray fields[3];
    uint8_t present = 0;
    const int numbers[3] = {4, 5, 7};
    for (int i = 0; i < 3; ++i) {
        int32_t len = 0;
        const char* ptr = nullptr;
        if (MDRGetTextRef(p, numbers[i], &len, &ptr) == 0 && ptr) {
            present |= uint8_t(1 << i);
            fields[i] = QByteArray(ptr, len);
        }
    }
    w.byte(present);
    for (int i = 0; i < 3; ++i)
        if (present & (1 << i))
            w.chunk(fields[i]);
    return w.bytes();
}

} // namespace zfuzz
