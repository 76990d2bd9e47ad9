// Carries the column records of the open table into the host grid: which
// grid column shows each record, and the columns' order, look and hints.
#pragma once

#include <QList>

#include "flData.h"

class ZunTabGroup_Lite;
struct ColumnParam;

namespace ColumnDisplay {

// Maps the records to the grid's columns (the grid's columns follow the
// records that are grid columns; link, memo and enumeration fields take two:
// the raw value, hidden, then the text shown). Sets gridColumn and tableIndex.
void mapColumns(ZunTabGroup_Lite* grid, QList<flData>& records);
// Display order of the grid columns from the records' colOrder.
void applyOrder(ZunTabGroup_Lite* grid, const QList<flData>& records);
// Visibility, width, font and text colour of every grid column.
void applyLook(ZunTabGroup_Lite* grid, const QList<flData>& records);
// The same for one column record and its grid column (no apply).
void showLook(ColumnParam* column, const flData& rec);
// Header hints "caption (table.field)", or none.
void applyHints(ZunTabGroup_Lite* grid, const QList<flData>& records, bool show);

} // namespace ColumnDisplay
