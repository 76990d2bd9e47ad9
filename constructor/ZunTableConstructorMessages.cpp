// The server's change notifications for the schema caches and the tree.
#include "ZunTableConstructor.h"

void ZunTableConstructor::MessageOn()
{
    // MessageData has nothing to apply them to before a start-up that
    // succeeded (no tree), but the pending messages are still taken.
    MessageGet();
}

bool ZunTableConstructor::MessageData(MDXCliParam*)
{
    if (!m_treeModel)
        return true;
    return true;
}
