#pragma once
#include "core/querybuilder/ColumnTypeReaders.h"
#include "core/querybuilder/ColumnTypeTags.h"

#include <QString>

// What the search form makes of a column type tag beyond the tag's own facts
// (ColumnTypeTags.h), which it reads as they are.
namespace SearchForm {

using ::TagGroup;
using ::tagGroup;
using ::hasAggregates;

// Tags whose "is" / "is not" rows offer the distinct-values button.
bool offersShowValues(ColumnTypeTag tag);

// The fixed choices of a criteria row's value list.
enum class ValueListKind { None, Periods, Booleans };
// Date/Time fields get the periods, Boolean fields the True/False values.
ValueListKind valueListForTypeName(const QString &typeName);

} // namespace SearchForm
