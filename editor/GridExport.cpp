/*
 * Exports grid rows as CSV by reading the view's header for the column choice and the model for
 * the texts. The column list is fixed once per export, so captions and cells line up in each
 * record. Output goes through a CSV writer into a temporary save file, and only a successful
 * commit puts it in place.
 */
#include "GridExport.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSaveFile>
#include <QTreeView>

#include "CsvWriter.h"

namespace {
// With 1200 rows, progress is reported after rows 500 and 1000, but not at the end.
constexpr int kProgressStep = 500;
}

GridExport::GridExport(QTreeView* view) : m_view(view) {}

QVector<int> GridExport::columns() const
{
    QVector<int> out;
    const QHeaderView* header = m_view->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Maps a display position to its model section: if section 2 was dragged to the front, it
        // is exported first.
        const int section = header->logicalIndex(visual);
        if (section >= 0 && !header->isSectionHidden(section))
            out.append(section);
    }
    return out;
}

QString GridExport::cellText(const QModelIndex& index)
{
    const QVariant text = index.data(Qt::DisplayRole);
    // A cell without display text that has a check state falls through to its edit value.
    if (text.isValid() || !index.data(Qt::CheckStateRole).isValid())
        return text.toString();
    return index.data(Qt::EditRole).toString();
}

bool GridExport::write(const QString& path, const QVector<int>& rows, QString* error, const Progress& progress) const
{
    const QAbstractItemModel* model = m_view->model();
    QSaveFile file(path);
    if (!model || !file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = model ? file.errorString() : QString();
        return false;
    }
    const QVector<int> shown = columns();
    CsvWriter csv(&file);
    for (int section : shown)
        csv.addField(model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString());
    csv.endRecord();
    for (int i = 0; i < rows.size() && csv.ok(); ++i) {
        for (int section : shown)
            csv.addField(cellText(model->index(rows[i], section)));
        csv.endRecord();
        if (progress && (i + 1) % kProgressStep == 0)
            progress(i + 1, rows.size());
    }
    // A failed flush skips commit, so an incomplete file cannot replace the target.
    if (!csv.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
