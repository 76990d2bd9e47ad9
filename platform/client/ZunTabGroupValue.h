// Cell values of the grid: how a data-array value is read, shown, parsed from
// what the user typed and written back.
//
// A value is a QVariant: invalid for null, else bool, int, double or QString
// by the field's type code.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>

#include "mdx.h"

namespace ZunGridValue {

// The value held by an MDRVar (texts decoded from Windows-1251).
QVariant fromVar(const MDRVar& v);
QVariant read(const MDRField* field, const MDRData* rec);
// The stored value itself, a null one when the field cannot give it; texts
// point into the record.
MDRVar raw(const MDRField* field, const MDRData* rec);

// The input (a text, a number or a bool) as a value of the type; an empty
// text is null. *ok false when the input does not fit the type.
QVariant parse(uint8_t type, const QVariant& input, bool* ok);

// Plain text of a value: "" for null, "true"/"false", decimal numbers.
QString text(const QVariant& value);

// A DATETIME value as the user reads it, "dd.MM.yyyy hh:mm:ss": the whole
// part counts days from 30.12.1899, the fraction is the time of day (also
// before that day, where the whole part alone is negative).
QString dateTimeText(double days);
// The same rule both ways, for the editors: the moment a day number stands
// for (in UTC, so that no clock change shifts it; invalid past the dates
// QDate can count to), and the day number of a moment (its date and time of
// day as they read).
QDateTime dateTimeOf(double days);
double dayNumber(const QDateTime& moment);
// The present moment in the same form, as the local clock reads it.
QDateTime dateTimeNow();

// Stores the value in the field of the record; the library's result.
int write(const MDRField* field, MDRData* rec, uint8_t type, const QVariant& value);

// Order for sorting: null first, numbers numerically, texts ignoring case.
int compare(const QVariant& a, const QVariant& b);
// The same order on stored values, without decoding them.
int compare(const MDRVar& a, const MDRVar& b);
// Equal values (texts with case).
bool same(const QVariant& a, const QVariant& b);

bool isNumber(uint8_t type);

} // namespace ZunGridValue
