/*
 * Carries a selection across a replacement of the grid's rows by turning model indexes into record
 * keys and back, because the old indexes mean nothing for the new rows.
 */
#include "GridSelection.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTreeView>

#include "ZunTabGroup_Lite.h"

GridSelection GridSelection::take(ZunTabGroup_Lite* grid, QTreeView* view, const QStringList& selectedKeys)
{
    GridSelection s;
    s.m_selectedKeys = selectedKeys;
    if (!grid || !view || !view->selectionModel())
        return s;
    s.m_current = grid->GetKeyLinkByModelIndex(view->currentIndex());
    for (const QModelIndex& row : view->selectionModel()->selectedRows())
        s.m_rows.append(grid->GetKeyLinkByModelIndex(row));
    return s;
}

void GridSelection::restore(ZunTabGroup_Lite* grid, QTreeView* view) const
{
    if (!grid || !view || !view->selectionModel())
        return;
    QItemSelectionModel* selection = view->selectionModel();
    // The last column closes each row's range: with 5 columns it runs from 0 to 4. A model without
    // columns gives -1, and no range is built.
    const int lastColumn = grid->model()->columnCount() - 1;
    QItemSelection rows;
    for (const QString& key : m_rows) {
        const QModelIndex row = grid->GetModelIndexByKeyLink(key);
        if (row.isValid() && lastColumn >= 0)
            rows.select(row.sibling(row.row(), 0), row.sibling(row.row(), lastColumn));
    }
    const QModelIndex current = grid->GetModelIndexByKeyLink(m_current);
    {
        // The block also keeps the view from hearing of the change, hence the explicit viewport
        // update at the end.
        const QSignalBlocker quiet(selection);
        // NoUpdate moves the current index alone; the select call below then replaces the whole
        // selection, and clears it when no key was found again.
        if (current.isValid())
            selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (current.isValid())
        view->scrollTo(current);
    view->viewport()->update();
}
