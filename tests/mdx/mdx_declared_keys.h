// A packed array made to declare many keys, as a careless or hostile sender
// could write it: the keys are spliced into the bytes, so the test never
// builds them itself.
#pragma once

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <cstring>

namespace fx {

// `packed` declares no key; the result declares `count` keys (option 8), the
// i-th on the fields keyFields[i % keyFields.size()] (field numbers).
inline QByteArray withDeclaredKeys(const QByteArray& packed, int count, const QVector<QVector<uint8_t>>& keyFields)
{
    // head 16 bytes (total length at 8), then u16 fields, u16 keys, u32 records,
    // then the field definitions {u8 name length, name, u8 type, u8 size}.
    uint16_t nf = 0;
    std::memcpy(&nf, packed.constData() + 16, sizeof nf);
    int at = 24;
    for (int i = 0; i < nf; ++i)
        at += 1 + uint8_t(packed.at(at)) + 2;
    QByteArray keys;
    for (int i = 0; i < count; ++i) {
        const QVector<uint8_t>& f = keyFields.at(i % keyFields.size());
        const int32_t option = 8;
        keys.append(reinterpret_cast<const char*>(&option), sizeof option);
        keys.append(char(f.size()));
        for (uint8_t n : f)
            keys.append(char(n));
    }
    QByteArray out = packed;
    out.insert(at, keys);
    const uint16_t nk = uint16_t(count);
    std::memcpy(out.data() + 18, &nk, sizeof nk);
    const uint32_t total = uint32_t(out.size());
    std::memcpy(out.data() + 8, &total, sizeof total);
    return out;
}

} // namespace fx
