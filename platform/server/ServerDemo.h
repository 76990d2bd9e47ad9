// The demo database: folders, a chain of three tables, references, an
// enumeration, a memo, a blob, "Measurement" and some hundred records.
#pragma once

#include "ServerChanges.h"
#include "ServerCore.h"

namespace zunsrv {

// Writes everything inside the caller's transaction.
Status seedDemo(ServerDb& sdb, Statements& st);

} // namespace zunsrv
