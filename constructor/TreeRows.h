// Keeps the schema tree in step with the caches when the server reports a
// folder or a table: rows are made, renamed and moved to their folder, in
// the order the tree is built in (folders by name, tables by Latin name).
#pragma once

#include <QModelIndex>
#include <QString>

class CMDArray;
class NewTreeModel;
class QTextCodec;

class TreeRows {
public:
    TreeRows(NewTreeModel* model, const CMDArray& tables, const CMDArray& folders, QTextCodec* codec)
        : m_model(model), m_tables(tables), m_folders(folders), m_codec(codec)
    {
    }

    // The folder's row, made when the cache holds the folder and the tree
    // does not yet; its name and stored mark are refreshed from the cache.
    QModelIndex placeFolder(const QString& key);
    // The table's row under the folder the cache names, made or moved
    // there; invalid when the cache lacks the table or its folder.
    QModelIndex placeTable(const QString& key);

private:
    int orderedRow(const QModelIndex& parent, const QString& text) const;

    NewTreeModel* m_model;
    const CMDArray& m_tables;
    const CMDArray& m_folders;
    QTextCodec* m_codec;
};
