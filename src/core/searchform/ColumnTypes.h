#pragma once
#include "core/querybuilder/SqlDialect.h"
#include "platform/ShownNumbers.h"

#include <QString>
#include <optional>

// Column type tags: the type of a field as the search form keeps it (the row
// tag of its entries in the criteria field lists), its type name (the display
// list's second column) and the groups that decide operators, value controls,
// checks and SQL.
namespace SearchForm {

// The groups and the aggregate rule are the dialect's (SqlDialect.h).
using ::TagGroup;
using ::tagGroup;
using ::hasAggregates;
// A field of a tag outside every group is never put into the form.
bool isSearchableTag(int tag);
// "Numeric", "Text", "Date/Time", ...; empty for a code that has no name.
QString columnTypeName(int tag);
// Tags whose "is" / "is not" rows offer the distinct-values button.
bool offersShowValues(int tag);

// The fixed choices of a criteria row's value list.
enum class ValueListKind { None, Periods, Booleans };
// Date/Time fields get the periods, Boolean fields the True/False values.
ValueListKind valueListForTypeName(const QString &typeName);

struct MySqlColumnClass {
    int tag = 0;
    QString typeName;
    // A float column: single precision ("float(7,4)" too; a float of more
    // digits is listed as "double").
    bool singlePrecision = false;
    // A float without a scale shows its values with 6 significant digits
    // (ShownNumbers::MariaDbFloatDigits); one with a scale shows its
    // decimals, which read back.
    int shownDigits = 0;
};
// Classifies a "show columns" type text such as "int(11)", "varchar(40)" or
// "enum('a','b')". Only the base type word before any parenthesis or blank
// is looked at, so values listed in an enum or set cannot change the class.
// nullopt for a type the search form cannot use.
std::optional<MySqlColumnClass> classifyMySqlType(const QString &typeText);

} // namespace SearchForm
