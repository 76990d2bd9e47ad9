// The table editor's output: print preview, printing, CSV export and the
// grid's context menu.
#include "ZunTableEditor.h"

void ZunTableEditor::on_actPreviewAll_triggered() {}
void ZunTableEditor::on_actPreviewSelected_triggered() {}
void ZunTableEditor::startCreatePreview() {}
void ZunTableEditor::endCreatePreview() {}
void ZunTableEditor::on_actPrintAll_triggered() {}
void ZunTableEditor::on_actExportAll_triggered() {}
void ZunTableEditor::on_actExportSelected_triggered() {}
void ZunTableEditor::showContextMenu(const QPoint&) {}
void ZunTableEditor::CreateSqlQuery() {}
