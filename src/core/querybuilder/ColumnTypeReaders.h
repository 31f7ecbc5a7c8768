#pragma once
#include "core/querybuilder/ColumnTypeTags.h"

#include <QString>
#include <optional>

// The column type tag of a column whose kind names its type in words: a
// MySQL "show columns" type text, or the type a SQLite file declares. (SQL
// Server and PostgreSQL name the tag in their catalogue statements,
// CatalogQueries.)

struct MySqlColumnClass {
    ColumnTypeTag tag = ColumnTypeTag::Null;
    QString typeName;
    // A float column: single precision ("float(7,4)" too; a float of more
    // digits is listed as "double").
    bool singlePrecision = false;
    // A float without a scale shows its values with 6 significant digits
    // (ShownNumbers::MariaDbFloatDigits); one with a scale shows its
    // decimals, which read back.
    int shownDigits = 0;
    // A double with a scale ("double(10,4)"): it shows that many decimals
    // of a value that may lie off them (-0.12350000000000007 shows
    // -0.1235), and its comparisons but not its in and between take the
    // scale.
    bool atScale = false;
    // Its D, where atScale.
    int scale = 0;
};
// Classifies a "show columns" type text such as "int(11)", "varchar(40)" or
// "enum('a','b')". Only the base type word before any parenthesis or blank
// is looked at, so values listed in an enum or set cannot change the class.
// nullopt for a type the search form cannot use.
std::optional<MySqlColumnClass> classifyMySqlType(const QString &typeText);

// The tag of a SQLite column by its declared type (empty when none was declared).
ColumnTypeTag sqliteColumnTag(const QString &declaredType);
