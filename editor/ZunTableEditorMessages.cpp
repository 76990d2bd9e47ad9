// The table editor's answers to the server's change notifications.
#include "ZunTableEditor.h"

void ZunTableEditor::MessageOn() {}
bool ZunTableEditor::MessageData(MDXCliParam*)
{
    return true;
}
bool ZunTableEditor::ProcessUpdateMes(TEventNciParse&)
{
    return false;
}
bool ZunTableEditor::ProcessNewMes(TEventNciParse&)
{
    return false;
}
void ZunTableEditor::CheckUpdateMes(TEventNciParse&) {}
