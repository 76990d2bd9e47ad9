// The table editor's record editing: the property sheet, the edit state
// between grid and sheet, new records, save, cancel and record deletion.
#include "ZunTableEditor.h"

void ZunTableEditor::setZunPassport(const QString&, bool, bool) {}
void ZunTableEditor::setPassport(const QString&) {}
bool ZunTableEditor::CheckIndexFields(const QString&, CMDArray*, int)
{
    return false;
}
void ZunTableEditor::updateSelections(const QItemSelection&, const QItemSelection&) {}
void ZunTableEditor::on_actNewRec_triggered() {}
void ZunTableEditor::on_actSave_triggered() {}
void ZunTableEditor::on_actCancel_triggered() {}
void ZunTableEditor::on_acDelRec_triggered() {}
void ZunTableEditor::slot_popMessageBoxDeleteAction(QAbstractButton*) {}
void ZunTableEditor::on_signal_ZunPasspChanged() {}
void ZunTableEditor::on_signal_ZunPasspChanged1(QString, QString, QString, QString) {}
void ZunTableEditor::on_signal_ZunTabGroupChanged() {}
void ZunTableEditor::on_signal_ZunTabGroupChanged1(QString, QString, QString) {}
void ZunTableEditor::on_tvTab_currentChanged(const QModelIndex&, const QModelIndex&) {}
void ZunTableEditor::on_tvTab_selectionChanged(const QItemSelection&, const QItemSelection&) {}
