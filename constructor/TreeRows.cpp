/*
 * Mirrors one cached folder or table record in the tree model: it looks the record up by key,
 * finds or inserts its row, then writes the name and clears the new mark. placeTable goes through
 * placeFolder first, so placing a table can also create or rename its folder. An invalid index
 * means that the record or its folder is not cached, or that an insertion failed. Rows are sorted
 * among their siblings on insertion; a rename leaves the row where it stands.
 */
#include "TreeRows.h"

#include <QIcon>

#include "CacheReader.h"
#include "NewTreeModel.h"
#include "SchemaTree.h"

namespace {
enum { ColIcon = 0, ColKey = 1, ColNew = 2, ColName = 3 };
}

// Gives the row of the first sibling whose text sorts after the given one, or the row count when
// none does. Between A and C the text B gets row 1; an equal text goes below its twin.
int TreeRows::orderedRow(const QModelIndex& parent, const QString& text) const
{
    const int n = m_model->rowCount(parent);
    for (int r = 0; r < n; ++r)
        if (m_model->data(m_model->index(r, ColName, parent), Qt::DisplayRole).toString() > text)
            return r;
    return n;
}

QModelIndex TreeRows::placeFolder(const QString& key)
{
    const CacheReader folders(m_folders, m_codec);
    const MDRData* rec = folders.seek(0, key);
    if (!rec)
        return QModelIndex();
    const QString name = folders.text(rec, "nameLoc");
    QModelIndex row = m_model->getIndexByKeyLink(key);
    if (row.isValid() && row.parent().isValid())
        row = QModelIndex(); // a table's row of the same key is no folder
    if (!row.isValid()) {
        const int r = orderedRow(QModelIndex(), name);
        if (!m_model->insertRows(r, 1))
            return QModelIndex();
        m_model->setData(m_model->index(r, ColKey), key, Qt::DisplayRole);
        m_model->setData(m_model->index(r, ColIcon), QIcon(QStringLiteral(":/buttons/closedfolder.png")), Qt::DecorationRole);
        row = m_model->index(r, 0);
    }
    m_model->setData(m_model->index(row.row(), ColName), name, Qt::DisplayRole);
    m_model->setData(m_model->index(row.row(), ColNew), 0, Qt::DisplayRole);
    return m_model->index(row.row(), 0);
}

QModelIndex TreeRows::placeTable(const QString& key)
{
    const CacheReader tables(m_tables, m_codec);
    const MDRData* rec = tables.seek(0, key);
    if (!rec)
        return QModelIndex();
    const QModelIndex folder = placeFolder(tables.text(rec, "TablesTypeKey"));
    if (!folder.isValid())
        return QModelIndex();
    const QString text = SchemaTree::tableText(tables.text(rec, "nameLat"), tables.text(rec, "nameLoc"));
    QModelIndex row = m_model->getIndexByKeyLink(key);
    // A top-level row found under this key is a folder's and stays. A row under another folder is
    // removed, and the insertion below rebuilds it here.
    if (row.isValid() && row.parent() != folder) {
        if (row.parent().isValid())
            m_model->removeRows(row.row(), 1, row.parent()); // moved to another folder
        row = QModelIndex();
    }
    if (!row.isValid()) {
        const int r = orderedRow(folder, text);
        if (!m_model->insertRows(r, 1, folder))
            return QModelIndex();
        m_model->setData(m_model->index(r, ColKey, folder), key, Qt::DisplayRole);
        m_model->setData(m_model->index(r, ColIcon, folder), QIcon(QStringLiteral(":/buttons/table-item-edit.png")),
                         Qt::DecorationRole);
        row = m_model->index(r, 0, folder);
    }
    m_model->setData(m_model->index(row.row(), ColName, folder), text, Qt::DisplayRole);
    m_model->setData(m_model->index(row.row(), ColNew, folder), 0, Qt::DisplayRole);
    return m_model->index(row.row(), 0, folder);
}
