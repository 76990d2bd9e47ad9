// Reads the folder and table rows of the schema tree from the caches, and
// the parent chains between tables.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "CMDArray.h"

class QTextCodec;

namespace SchemaTree {

struct Row {
    QString key;
    QString text; // what the tree shows
};

struct Folder {
    Row row;
    QList<Row> tables; // in nameLat order
};

// The text a table row shows: its Latin name, a comma, a blank, its local name.
QString tableText(const QString& nameLat, const QString& nameLoc);

// Every folder in nameLoc order (tables key 1 "TablesTypeKey;nameLat",
// folders key 1 "nameLoc"), each with its tables; a folder without tables
// has an empty list. Tables of no folder are left out.
QList<Folder> folders(const CMDArray& tablesType, const CMDArray& tables, QTextCodec* codec);

// The table and every table whose parent chain reaches it.
QSet<QString> selfAndDescendants(const CMDArray& tables, const QString& key, QTextCodec* codec);

} // namespace SchemaTree
