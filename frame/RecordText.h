// The text of a record's field as both modules read their caches.
#pragma once

#include <QString>

#include "CMDArray.h"

class QTextCodec;

// A text or memo field decoded with the codec; empty for a null record, a
// null value, a missing field or a value of another type.
QString recordText(const CMDArray& arr, const MDRData* rec, const char* field, QTextCodec* codec);
