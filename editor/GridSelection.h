// The grid's selection and current row by record key, taken before the
// grid's rows are replaced and given back afterwards.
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

    const QStringList& keys() const { return m_keys; }
    const QString& current() const { return m_current; }

private:
    QStringList m_keys;
    QString m_current;
};
