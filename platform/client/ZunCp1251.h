// Windows-1251, the code page of texts in data arrays, by table. A codec call
// per value opens a converter each time, which dominates reading and showing
// large tables.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZunCp1251 {

// The bytes as text; an empty input gives a null QString.
QString toUnicode(const char* bytes, int len);
// The text as bytes, '?' for what the code page lacks (a surrogate pair is
// one character). Reuses the buffer of out.
void fromUnicode(const QString& text, QByteArray& out);
QByteArray fromUnicode(const QString& text);
// UTF-8 bytes straight to the code page, as fromUnicode of the decoded text
// gives them ('?' for a byte that starts no valid sequence). Reuses out.
void fromUtf8(const char* bytes, int len, QByteArray& out);

// The order of the decoded texts ignoring case, then with case: what
// QString::compare gives, without decoding.
int compare(const char* a, int alen, const char* b, int blen);
// Sixteen bytes, as two numbers, that order the texts as compare() does
// wherever they differ: the case-folded order of the first characters.
// Equal keys leave the order to compare().
void sortPrefix(const char* bytes, int len, quint64 key[2]);

} // namespace ZunCp1251
