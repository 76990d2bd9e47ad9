// The table editor's output: print preview, printing, CSV export and the
// grid's context menu.
#include "ZunTableEditor.h"

#include <QAction>
#include <QMenu>
#include <QTextCodec>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <memory>

#include "CsvFileDialog.h"
#include "GridExport.h"
#include "GridSelection.h"
#include "PopMessageBox.h"
#include "PopProgressBar.h"
#include "SqlText.h"
#include "ZunPreview.h"
#include "ZunTabGroup_Lite.h"
#include "ui_ZunTableEditor.h"

namespace {

// A record list that lives for one operation.
struct LocalList {
    // Holds only pointers: the records stay with m_records, and clearing the list does not free
    // them. Copying is ruled out because two copies would clear the same storage.
    MDList list;
    LocalList() { MDLInit(&list); }
    ~LocalList() { MDLClear(&list); }
    LocalList(const LocalList&) = delete;
    LocalList& operator=(const LocalList&) = delete;
};

// Exports of this many rows show their progress.
constexpr int kExportProgressRows = 2000;

} // namespace

// ---- preview and print ----

void ZunTableEditor::makePreview()
{
    // One preview serves the editor for good. Returning early also keeps the signals from being
    // connected twice, which would run each slot twice.
    if (m_preview)
        return;
    m_preview = new ZunPreview(this);
    connect(m_preview, SIGNAL(started()), this, SLOT(startCreatePreview()), Qt::DirectConnection);
    // A direct connection runs the slot inside the emit, so the grid has its full list back before
    // the preview goes on.
    connect(m_preview, SIGNAL(finished()), this, SLOT(endCreatePreview()), Qt::DirectConnection);
}

// Fills the list in the order of the selected keys, not the grid's, and shows it in the grid. The
// caller must keep the list alive until the grid is given another one.
void ZunTableEditor::narrowToSelection(MDList* list)
{
    // Keys whose records left meanwhile are left out, not given empty slots.
    QList<MDRData*> found;
    for (const QString& key : m_selectedKeys) {
        const QByteArray bytes = m_codec->fromUnicode(key);
        const MDRVar value = MDRTextVar(bytes.constData(), bytes.size());
        if (MDRData* rec = MDARecSeekV(m_records.array, 0, &value, nullptr))
            found.append(rec);
    }
    // found is complete before the list is sized, so the count matches the records really there:
    // three keys with one record gone give two entries.
    MDLClear(list);
    MDLCount(list, found.size());
    for (int i = 0; i < found.size(); ++i)
        list->recs[i] = found[i];
    m_grid->LoadData(list, -1, nullptr, 0);
}

void ZunTableEditor::outputDocument(bool selectedOnly, bool print)
{
    if (!m_grid || (selectedOnly && m_selectedKeys.isEmpty()))
        return;
    makePreview();
    // The snapshot is taken before the grid is narrowed, since loading another list can disturb
    // the selection and the current row.
    const GridSelection selection = GridSelection::take(m_grid, ui->tvTab, m_selectedKeys);
    LocalList selected;
    if (selectedOnly)
        narrowToSelection(&selected.list);
    m_preview->setView(ui->tvTab);
    m_preview->setWindowTitle(QStringLiteral("Таблица ") + m_tableName + QStringLiteral(" , предпросмотр печати"));
    // endCreatePreview has given the grid all its rows back by the time the
    // document is built.
    if (print)
        m_preview->buildDocument();
    else
        m_preview->showDocument();
    selection.restore(m_grid, ui->tvTab);
    // Taken back from the snapshot, so the reloads in between cannot leave a different set of keys
    // behind.
    m_selectedKeys = selection.selectedKeys();
    // Printing waits until the grid and selection are restored. Only Failed is reported; other
    // results end quietly.
    if (print && m_preview->print() == ZunPreview::PrintResult::Failed)
        showOutputError(QStringLiteral("print"), QStringLiteral("Не удалось напечатать таблицу %1").arg(m_tableName));
}

void ZunTableEditor::on_actPreviewAll_triggered()
{
    outputDocument(false, false);
}

void ZunTableEditor::on_actPreviewSelected_triggered()
{
    outputDocument(true, false);
}

void ZunTableEditor::on_actPrintAll_triggered()
{
    outputDocument(false, true);
}

void ZunTableEditor::on_actPrintSelected_triggered()
{
    outputDocument(true, true);
}

void ZunTableEditor::startCreatePreview()
{
    // Clears away a bar left by a start that had no matching end. The 40 here and the 90 in
    // endCreatePreview are fixed marks, not measured progress.
    delete m_progress;
    m_progress = new CPopProgressBar(this);
    m_progress->setText(QStringLiteral("Загрузка"), QStringLiteral("Загрузка представления"));
    m_progress->setRange(0, 100);
    m_progress->setColor(6);
    m_progress->setValue(40);
    m_progress->show();
}

void ZunTableEditor::endCreatePreview()
{
    if (m_progress) {
        m_progress->setValue(90);
        delete m_progress;
        // Without this the next startCreatePreview would delete the same bar again.
        m_progress = nullptr;
    }
    // The grid never keeps a list that ends with the preview's call.
    if (m_grid)
        m_grid->LoadData(&m_recordList, -1, nullptr, 0);
}

// ---- export ----

void ZunTableEditor::on_actExportAll_triggered()
{
    exportRows(false);
}

void ZunTableEditor::on_actExportSelected_triggered()
{
    exportRows(true);
}

// Works on the grid's row numbers, not on records. With nothing selected it stops before asking
// for a file, while a full export of an empty grid still asks and writes.
void ZunTableEditor::exportRows(bool selectedOnly)
{
    if (!m_grid)
        return;
    QVector<int> rows;
    if (selectedOnly) {
        for (const QString& key : m_selectedKeys) {
            // A key without a row in the grid gives an invalid index and is passed over.
            const QModelIndex index = m_grid->GetModelIndexByKeyLink(key);
            if (index.isValid())
                rows.append(index.row());
        }
        // In the grid's order, as the user sees them.
        std::sort(rows.begin(), rows.end());
        // unique drops only neighbours, so it relies on the sort above: 5, 2, 5 becomes 2, 5.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        if (rows.isEmpty())
            return;
    } else {
        rows.resize(m_grid->model()->rowCount());
        for (int i = 0; i < rows.size(); ++i)
            rows[i] = i;
    }
    // m_askExportFile, when set, takes the place of the file dialog.
    const QString answer = m_askExportFile ? m_askExportFile(this) : CsvFileDialog::ask(this);
    const QString path = CsvFileDialog::csvName(answer);
    if (path.isEmpty())
        return;
    std::unique_ptr<CPopProgressBar> progress;
    // With 1999 rows no bar is made and the callback below does nothing; with 2000 it is shown.
    if (rows.size() >= kExportProgressRows) {
        progress = std::make_unique<CPopProgressBar>(this);
        progress->setText(QStringLiteral("Экспорт"), QStringLiteral("Экспорт в файл %1").arg(path));
        progress->setRange(0, 100);
        progress->setColor(6);
        progress->setValue(0);
        progress->show();
    }
    QString error;
    const bool written = GridExport(ui->tvTab).write(path, rows, &error, [&progress](int done, int all) {
        // The 100LL makes the product 64-bit, as done * 100 in int would overflow above
        // 21,474,836. Row 500 of 2000 shows 25.
        if (progress)
            progress->setValue(int(100LL * done / all));
    });
    // The bar goes before any error box appears.
    progress.reset();
    if (!written) {
        showOutputError(QStringLiteral("export"), QStringLiteral("Не удалось записать файл %1: %2").arg(path, error));
        return;
    }
    log(QStringLiteral("export"), QStringLiteral("%1 rows written to %2").arg(rows.size()).arg(path));
}

void ZunTableEditor::showOutputError(const QString& operation, const QString& text)
{
    log(operation, text);
    CPopMessageBox* box = MessageBox();
    // The 1 before the slot's name is what Qt's SLOT macro puts there; the string is matched at
    // run time, so renaming the slot would not fail the build.
    box->setMessage(QStringLiteral("Ошибка"), text, 1, 2, "1slot_popMessageBoxClicked(QAbstractButton*)");
    box->show();
}

// ---- context menu ----

void ZunTableEditor::showContextMenu(const QPoint& pos)
{
    // Lives on the stack, as exec returns only once the menu is closed. The actions belong to the
    // form and outlast it.
    QMenu menu;
    menu.addAction(ui->actNewRec);
    menu.addAction(ui->acDelRec);
    menu.addSeparator();
    menu.addAction(ui->actSave);
    menu.addAction(ui->actCancel);
    menu.addSeparator();
    const struct {
        const char* title;
        const char* icon;
        QAction* all;
        QAction* selected;
        QToolButton* button;
    } submenus[] = {
        {"Экспорт", ":/buttons/export.png", ui->actExportAll, ui->actExportSelected, m_butExport},
        {"Предварительный просмотр", ":/buttons/preview.png", ui->actPreviewAll, ui->actPreviewSelected,
         m_butPreview},
        {"Печать", ":/buttons/print.png", ui->actPrintAll, ui->actPrintSelected, m_butPrint},
    };
    for (const auto& s : submenus) {
        QMenu* sub = menu.addMenu(QIcon(QString::fromLatin1(s.icon)), QString::fromUtf8(s.title));
        sub->addAction(s.all);
        sub->addAction(s.selected);
        // Open only when their tool button is: with no table they have
        // nothing to act on.
        sub->menuAction()->setEnabled(s.button->isEnabled());
    }
    menu.exec(ui->tvTab->mapToGlobal(pos));
}

// ---- SQL text ----

void ZunTableEditor::CreateSqlQuery()
{
    // Only keeps the text; nothing is run here.
    m_sqlText = SqlText::select(m_flst, m_tableName);
}
