// Writes rows of the editor's grid to a CSV file: a header record of the
// captions, then one record per row, with the columns the view shows in the
// order it shows them and the texts it shows.
//
// The file is written beside its place and renamed into it once complete, so
// a failed export leaves an existing file as it was.
#pragma once

#include <QString>
#include <QVector>

#include <functional>

class QTreeView;

class GridExport {
public:
    // done rows of all; called every few hundred rows.
    using Progress = std::function<void(int done, int all)>;

    explicit GridExport(QTreeView* view);

    // Model rows, in the order to write them; false and *error on failure.
    bool write(const QString& path, const QVector<int>& rows, QString* error, const Progress& progress = {}) const;

    // The view's shown columns in display order.
    QVector<int> columns() const;
    // The text a cell shows; a check box cell gives its value's text.
    static QString cellText(const class QModelIndex& index);

private:
    QTreeView* m_view;
};
