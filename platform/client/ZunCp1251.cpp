#include "ZunCp1251.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ZunCp1251 {

namespace {

struct Table {
    QChar toUnicode[256];
    ushort unit[256];   // UTF-16 unit of each byte
    ushort folded[256]; // and its case-folded form
    QByteArray fromUnicode; // one byte per UTF-16 unit; 0 = not in the code page
    uchar foldedRank[256];  // place of the folded unit among all of them, from 1

    Table() : fromUnicode(0x10000, '\0')
    {
        // Built from the system codec once, so both agree byte for byte.
        QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString u = codec ? codec->toUnicode(&c, 1) : QString(QChar(b));
            toUnicode[b] = u.isEmpty() ? QChar(QChar::ReplacementCharacter) : u.at(0);
            unit[b] = toUnicode[b].unicode();
            folded[b] = toUnicode[b].toCaseFolded().unicode();
        }
        for (int b = 255; b > 0; --b)
            fromUnicode[toUnicode[b].unicode()] = char(b);
        // Folding merges every letter pair, so fewer than 255 places remain
        // and 0 stays free for "no more characters".
        std::vector<ushort> units(folded, folded + 256);
        std::sort(units.begin(), units.end());
        units.erase(std::unique(units.begin(), units.end()), units.end());
        for (int b = 0; b < 256; ++b)
            foldedRank[b] = uchar(1 + (std::lower_bound(units.begin(), units.end(), folded[b]) - units.begin()));
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

int compareBy(const ushort* units, const char* a, int alen, const char* b, int blen)
{
    const int n = alen < blen ? alen : blen;
    for (int i = 0; i < n; ++i) {
        const int x = units[uchar(a[i])], y = units[uchar(b[i])];
        if (x != y)
            return x - y;
    }
    return alen - blen;
}

} // namespace

QString toUnicode(const char* bytes, int len)
{
    if (!bytes || len <= 0)
        return QString();
    const Table& t = table();
    QString out(len, Qt::Uninitialized);
    QChar* d = out.data();
    for (int i = 0; i < len; ++i)
        d[i] = t.toUnicode[uchar(bytes[i])];
    return out;
}

void fromUnicode(const QString& text, QByteArray& out)
{
    const char* page = table().fromUnicode.constData();
    const int size = text.size();
    out.resize(size);
    char* d = out.data();
    const ushort* s = reinterpret_cast<const ushort*>(text.constData());
    int n = 0;
    for (int i = 0; i < size; ++i) {
        const ushort u = s[i];
        if (u < 0x80) { // most of what servers and users write
            d[n++] = char(u);
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(s[i + 1]))
            ++i;
        const char c = page[u];
        d[n++] = c != 0 ? c : '?';
    }
    if (n != size)
        out.resize(n);
}

QByteArray fromUnicode(const QString& text)
{
    QByteArray out;
    fromUnicode(text, out);
    return out;
}

namespace {
// Code point of the sequence at s[i..len) and its length; -1 and 1 for a
// byte that starts no valid sequence.
int decodeUtf8(const uchar* s, int i, int len, int* used)
{
    const uchar b = s[i];
    int n = 0, cp = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, least = 0x10000;
    } else {
        *used = 1;
        return -1;
    }
    if (len - i < n) {
        *used = 1;
        return -1;
    }
    for (int k = 1; k < n; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            *used = 1;
            return -1;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    *used = n;
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return cp < least || cp > 0x10FFFF || surrogate ? -1 : cp;
}
} // namespace

void fromUtf8(const char* bytes, int len, QByteArray& out)
{
    if (!bytes || len <= 0) {
        out.resize(0);
        return;
    }
    const char* page = table().fromUnicode.constData();
    out.resize(len); // never longer than the UTF-8 it comes from
    char* d = out.data();
    const uchar* s = reinterpret_cast<const uchar*>(bytes);
    int n = 0;
    for (int i = 0; i < len;) {
        // Keys, numbers and names are mostly ASCII: eight bytes at a time.
        while (len - i >= 8) {
            quint64 w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            std::memcpy(d + n, &w, 8);
            i += 8;
            n += 8;
        }
        if (i >= len)
            break;
        if (s[i] < 0x80) {
            d[n++] = char(s[i++]);
            continue;
        }
        int used = 1;
        const int cp = decodeUtf8(s, i, len, &used);
        i += used;
        const char c = cp > 0 && cp < 0x10000 ? page[cp] : 0;
        d[n++] = c != 0 ? c : '?';
    }
    out.resize(n);
}

void sortPrefix(const char* bytes, int len, quint64 key[2])
{
    const uchar* rank = table().foldedRank;
    key[0] = key[1] = 0;
    for (int i = 0; i < 16; ++i) {
        const quint64 r = i < len ? rank[uchar(bytes[i])] : 0;
        key[i / 8] |= r << (8 * (7 - i % 8));
    }
}

int compare(const char* a, int alen, const char* b, int blen)
{
    const Table& t = table();
    const int c = compareBy(t.folded, a, alen, b, blen);
    return c != 0 ? c : compareBy(t.unit, a, alen, b, blen);
}

} // namespace ZunCp1251
