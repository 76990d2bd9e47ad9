// What the property sheet asks of the server: the "LiteModel" of one record
// and the choices of a link field.
#pragma once

#include <QByteArray>
#include <QString>

#include "ServerArrays.h"
#include "ServerCore.h"

namespace zunsrv {

// Columns of the description that leads a "LiteModel" reply, one record per
// field of the chain, root table first.
enum LiteColumn { LiteTable, LiteField, LiteCaption, LiteType, LiteLink, LiteDisplay, LiteItems, LiteColumns };

// payload "obj=<key>": the record with that key in the most derived table
// that holds it; "tbl=<name>": the fields of that table's chain, no record
// (what a new record shows). The reply is packed arrays laid end to end: the
// description (table, field, caption, type name, link table, display text,
// enumeration items joined by new lines), then per chain table, root first,
// its own fields with the record. 5 when no table holds the key.
Status liteModel(ServerDb& sdb, const QString& payload, QByteArray& packed);

// payload "<link table>\n<text>": up to `limit` records of the link table
// whose display text (or key, when the table shows none) holds the text,
// ignoring case, in the order of that text: fields "KeyLink" and "text".
Status linkChoices(ServerDb& sdb, const QString& payload, ArrayOut& out, int limit = 50);

} // namespace zunsrv
