// Look-ups over the editor's column records: each answers the index of the
// first matching record, or -1.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "flData.h"

class CMDArray;

namespace ColumnLookup {

int byCaption(const QList<flData>& list, const QString& caption);
// The record shown at a display position (only records with a grid column).
int byColumn(const QList<flData>& list, int position);
int firstOfTable(const QList<flData>& list, const QString& table);
// From start on, within the table of record start.
int fieldFrom(const QList<flData>& list, int start, const QString& field);
int byTableAndField(const QList<flData>& list, const QString& table, const QString& field);
// Field number n of the chain table's structure array, found by name alone.
int byTableAndIndex(const QList<flData>& list, const QStringList& chainTables,
                    const QList<CMDArray*>& chainArrays, const QString& table, int n);

// The name of a record's visible grid column.
QString gridColumnName(const flData& rec);

} // namespace ColumnLookup
