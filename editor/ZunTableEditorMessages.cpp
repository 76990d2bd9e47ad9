// The table editor's answers to the server's change notifications.
#include "ZunTableEditor.h"

void ZunTableEditor::MessageOn() {}
bool ZunTableEditor::MessageData(MDXCliParam*)
{
    return true;
}
void ZunTableEditor::CheckUpdateMes1(TEventNciParse&) {}
bool ZunTableEditor::ProcessUpdateMes(TEventNciParse&)
{
    return false;
}
bool ZunTableEditor::ProcessNewMes(TEventNciParse&)
{
    return false;
}
void ZunTableEditor::CheckUpdateMes(TEventNciParse&) {}
void ZunTableEditor::refreshRecords(const QStringList&) {}
void ZunTableEditor::applyDeletions() {}
void ZunTableEditor::followView() {}
