#include "ZunCp1251.h"

#include <QTextCodec>

namespace ZunCp1251 {

namespace {

struct Table {
    QChar toUnicode[256];
    ushort unit[256];   // UTF-16 unit of each byte
    ushort folded[256]; // and its case-folded form
    QByteArray fromUnicode; // one byte per UTF-16 unit; 0 = not in the code page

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

int compare(const char* a, int alen, const char* b, int blen)
{
    const Table& t = table();
    const int c = compareBy(t.folded, a, alen, b, blen);
    return c != 0 ? c : compareBy(t.unit, a, alen, b, blen);
}

} // namespace ZunCp1251
