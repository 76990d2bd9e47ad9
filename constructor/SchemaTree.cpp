/*
 * Turns the flat caches into the tree's folders with their tables, and collects a table together
 * with everything below it. folders() relies on the sort order of key 1 in both caches, while
 * selfAndDescendants() reads all tables once and needs no order.
 */
#include "SchemaTree.h"

#include <QHash>
#include <QStringList>

#include "CacheReader.h"

namespace SchemaTree {

QString tableText(const QString& nameLat, const QString& nameLoc)
{
    // The last step fills both places at once, so a "%2" inside a name stays as it is. "Orders"
    // and "Заказы" give "Orders, Заказы".
    return QStringLiteral("%1 %2").arg(QStringLiteral("%1,").arg(nameLat), nameLoc);
}

QList<Folder> folders(const CMDArray& tablesType, const CMDArray& tables, QTextCodec* codec)
{
    const CacheReader folderCache(tablesType, codec);
    const CacheReader tableCache(tables, codec);
    QList<Folder> out;
    const int folderCount = folderCache.count(1);
    const int tableCount = tableCache.count(1);
    for (int i = 0; i < folderCount; ++i) {
        MDRData* rec = folderCache.at(1, i);
        Folder folder;
        folder.row = {folderCache.text(rec, "KeyLink"), folderCache.text(rec, "nameLoc")};
        int position = -1;
        // Without a matching table position stays -1 and the loop below does not run.
        tableCache.seek(1, folder.row.key, &position);
        for (int j = position; j >= 0 && j < tableCount; ++j) {
            MDRData* table = tableCache.at(1, j);
            // Key 1 sorts by folder first, so a folder's tables lie side by side and the first
            // foreign one ends the run.
            if (tableCache.text(table, "TablesTypeKey") != folder.row.key)
                break;
            folder.tables.append({tableCache.text(table, "KeyLink"),
                                  tableText(tableCache.text(table, "nameLat"), tableCache.text(table, "nameLoc"))});
        }
        out.append(folder);
    }
    return out;
}

QSet<QString> selfAndDescendants(const CMDArray& tables, const QString& key, QTextCodec* codec)
{
    QSet<QString> out;
    if (key.isEmpty())
        return out;
    const CacheReader cache(tables, codec);
    // Maps a parent's key to the keys of its direct children, so that the walk needs no further
    // pass over the cache.
    QHash<QString, QStringList> children;
    const int n = cache.count(0);
    for (int i = 0; i < n; ++i) {
        MDRData* rec = cache.at(0, i);
        const QString parent = cache.text(rec, "parent");
        if (!parent.isEmpty())
            children[parent].append(cache.text(rec, "KeyLink"));
    }
    QStringList pending = {key};
    // The set also stops a loop that a broken schema may already hold.
    while (!pending.isEmpty()) {
        const QString next = pending.takeLast();
        // With A under B and B under A, starting at A yields A and B, then meets A again and skips
        // it.
        if (out.contains(next))
            continue;
        out.insert(next);
        pending += children.value(next);
    }
    return out;
}

} // namespace SchemaTree
