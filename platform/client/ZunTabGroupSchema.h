// Look-ups of the grid in the schema cache of the server table Tables.
#pragma once

#include <QStringList>

#include "mdx.h"


namespace ZunGridSchema {

// Latin names of the table's parent chain, root first, the table last, from
// the Tables records ("KeyLink", "nameLat", "parent"). Empty when the table
// is not there; a parent named twice ends the walk.
QStringList chainOf(MDArray* tables, const QString& nameLat);

} // namespace ZunGridSchema
