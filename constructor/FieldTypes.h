// The nine field types: the name the field list shows, the key of the type's
// FieldsType record and the type code of a field definition.
#pragma once

#include <QString>

namespace FieldTypes {

// FieldsType key -> type name (exact, case-sensitive); null when unknown.
QString nameOfKey(const QString& key);
// Type name -> FieldsType key (exact, case-sensitive); null when unknown.
QString keyOfName(const QString& name);
// Type name -> type code (exact, case-sensitive); 0 when unknown.
int codeOfName(const QString& name);
// The size a type fixes, compared ignoring case: 32 for the key types, 0 for
// the types without a size, -1 for a type whose size the user chooses.
int fixedSize(const QString& name);

// Limits of one field definition: a one-byte size and 63 bytes of name.
constexpr int kMaxSize = 255;
constexpr int kMaxNameBytes = 63;
// What a field definition cannot hold of this field, as a message that
// names it; empty when it fits.
QString definitionProblem(const QString& name, int size);

} // namespace FieldTypes
