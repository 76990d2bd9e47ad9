// The grid's selection and current row by record key, taken from the view
// before the grid's rows are replaced and given back afterwards, with the
// editor's list of selected keys as it was.
#pragma once

#include <QString>
#include <QStringList>

class QTreeView;
class ZunTabGroup_Lite;

class GridSelection {
public:
    static GridSelection take(ZunTabGroup_Lite* grid, QTreeView* view, const QStringList& selectedKeys);
    // Selects the rows again without telling the editor's selection slots:
    // nothing about the selection changed for them.
    void restore(ZunTabGroup_Lite* grid, QTreeView* view) const;

    // The editor's list of selected keys when taken.
    const QStringList& selectedKeys() const { return m_selectedKeys; }

private:
    QStringList m_rows; // keys of the rows the view had selected
    QString m_current;
    QStringList m_selectedKeys;
};
