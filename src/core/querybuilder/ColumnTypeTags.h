#pragma once
#include <QString>
#include <QStringView>
#include <optional>

// Column type tags: the type of a field as the search form keeps it (the row
// tag of its entries in the criteria field lists, stored as the int value),
// and what each tag stands for. Every reader of a tag asks the table in
// ColumnTypeTags.cpp; which database types give which tag is read where the
// catalogue is (CatalogQueries, ColumnTypeReaders).
enum class ColumnTypeTag : int {
    Null = 0,
    Byte = 1,         // a file's TINYINT
    Numeric = 2,      // a server's every number; a file's SMALLINT
    Integer = 3,      // a file's INTEGER, INT, MEDIUMINT, ...
    Text = 4,         // a server's char and varchar; a file's CHAR
    VaryingText = 5,  // a file's VARCHAR and TEXT, and a column declared without a type
    Float = 6,        // a file's REAL, FLOAT
    Double = 7,       // a file's DOUBLE
    Date = 8,         // a server's dates and times; a file's DATE
    Time = 9,
    Timestamp = 10,   // a file's TIMESTAMP, DATETIME
    Currency = 11,    // money
    Boolean = 12,
    Decimal = 13,     // a file's DECIMAL, NUMERIC, NUMBER
    Binary = 14,
    LongText = 15,    // a server's text; a file's CLOB, LONGTEXT, ...
    LongBinary = 16,
    Picture = 17,
    String = 18,      // a file's STRING
    BigInt = 19,      // a file's BIGINT, INT8
    Unknown = 255,    // a file's column of a type nobody reads (JSON, UUID, ...)
};

// The groups that decide the checks, the SQL and the value controls. A tag
// outside every group is never put into the form.
enum class TagGroup { None, Text, Numeric, Date, Boolean };

// Which operator list a criteria row of the tag offers (CriteriaOperators).
enum class OperatorSet { Other, Text, LongText, Numeric, Date, Boolean };

// How the results list orders a column of the type: by its text, as
// numbers, as money amounts ("$1,000.00"), or as date and time texts.
enum class ColumnSortKind { Text, Number, Money, DateTime };

// Whether the values of a number type are stored exactly. A server's
// Numeric covers integers and floats alike: its columns tell (a single
// precision one is found by the catalogue).
enum class NumberExactness { NotANumber, Exact, Approximate, ByColumn };

struct ColumnTypeFacts {
    ColumnTypeTag tag;
    const char *name;          // the type name the display list shows
    TagGroup group;
    OperatorSet operators;
    ColumnSortKind sortKind;
    NumberExactness exactness;
    bool aggregates;           // the display list's Sum, Avg, Min and Max, and the builder's functions
};

// The facts of a tag; a value outside the table has none (no name, no group,
// the operators "is" and "is not").
const ColumnTypeFacts &columnTypeFacts(ColumnTypeTag tag);
// The facts of a type name, as the display list holds it; those of no tag
// for a name no tag has. Tags of one name agree in every fact but exactness.
const ColumnTypeFacts &columnTypeFactsNamed(QStringView typeName);

// The tag of a number read back (a catalogue statement's data_type_tag);
// nothing for a number that is no tag.
std::optional<ColumnTypeTag> columnTypeTagOf(int value);

TagGroup tagGroup(ColumnTypeTag tag);
bool isSearchableTag(ColumnTypeTag tag);
// "Numeric", "Text", "Date/Time", ...; empty for a value outside the table.
QString columnTypeName(ColumnTypeTag tag);
// A money column: an amount is read as money is shown.
bool isMoney(ColumnTypeTag tag);
// Whether a column of the tag may hold single or double precision floats.
bool mayHoldApproximateNumbers(ColumnTypeTag tag);
// Only "Numeric" and "Currency" fields carry aggregates; a numeric-group tag
// such as "Byte" has none.
bool hasAggregates(QStringView typeName);
