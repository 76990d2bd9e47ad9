// Pieces of the editor's record-change blocks: the uniqueness rule of
// "Measurement"."locId" and the copy of a table's records as change records.
#pragma once

#include <QString>
#include <QStringList>

#include "CMDArray.h"

class CZunCliMod;
class CZunCliSes;
class QTextCodec;

namespace RecordBlock {

enum class Unique { Ok, Null, Duplicate, LookupFailed };

// The record at `index` (key 0 order) of a record of `table`: "Measurement"
// records need a "locId" that no other record on the server holds (none at
// all for a new record).
Unique checkLocId(CZunCliMod* module, QTextCodec* codec, const QString& table, CMDArray* records, int index,
                  bool newRecord);
// Two records of the array with one "locId" (a group edit that would end in
// a duplicate); false for any other table.
bool locIdTwice(const QString& table, CMDArray* records);

// One SqlUpdate of the table: every record of `records` (key 0 order) as a
// change record with the flag, every field written and marked set. The
// session's code; 0 when there is nothing to send.
int sendRecords(CZunCliSes* session, QTextCodec* codec, const QString& table, MDArray* records, uint32_t flag);

// One SqlUpdate of the table's delete records for the keys; 0 when the
// array has no fields.
int sendDeletes(CZunCliSes* session, QTextCodec* codec, const QString& table, CMDArray* structure,
                const QStringList& keys);

} // namespace RecordBlock
