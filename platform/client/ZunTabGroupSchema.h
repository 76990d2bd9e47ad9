// Look-ups of the grid in the schema cache of the server table Tables.
#pragma once

#include <QStringList>

#include "mdx.h"


namespace ZunGridSchema {

// Latin names of the table's parent chain, root first, the table last, from
// the Tables records ("KeyLink", "nameLat", "parent"). Empty when the table
// is not there; a parent named twice ends the walk.
QStringList chainOf(MDArray* tables, const QString& nameLat);

// Whether the field of that chain table is of the type DATETIME, by the
// Fields ("TablesKey", "nameLat", "FieldsTypeKey") and FieldsType ("KeyLink",
// "nameLoc") records; false when any of them is missing.
bool isDateTime(MDArray* tables, MDArray* fields, MDArray* fieldsType, const QString& table, const QString& field);

} // namespace ZunGridSchema
