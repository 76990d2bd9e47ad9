// Damage to a database file made by hand, as a bad disk block leaves it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace damage {

// Overwrites with garbage the whole page of a closed database file that holds
// `marker`; false when the marker is not in the file.
inline bool overwritePageHolding(const QString& path, const QByteArray& marker)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    const int at = bytes.indexOf(marker);
    if (bytes.size() < 100 || at < 0)
        return false;
    // Page size: bytes 16 and 17 of the header, big-endian; 1 means 65536.
    const int stored = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
    const int page = stored == 1 ? 65536 : stored;
    QByteArray garbage(page, '\0');
    for (int i = 0; i < page; ++i)
        garbage[i] = char((i * 131 + 7) & 0xff);
    return file.seek(qint64(at / page) * page) && file.write(garbage) == page;
}

} // namespace damage
