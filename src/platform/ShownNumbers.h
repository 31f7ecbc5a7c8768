#pragma once
#include "platform/DatabaseKind.h"

#include <QString>
#include <optional>

// Where a kind's client writes a stored approximate number with fewer
// significant digits than reading it back would need, the text the program
// shows stands for every stored number that is written that way: SQLite
// writes each REAL value with 15 digits (0.3 for 0.30000000000000004),
// MariaDB a float column's value with 6 (-25.85 for -25.850044). A number
// compared with such a column stands for the same stored numbers, so that a
// value picked or typed as the list shows it finds the rows that show it.
// (PostgreSQL, a MariaDB double and SQL Server through FreeTDS write the
// shortest text that reads back, or more digits: those compare as typed.)
namespace ShownNumbers {

// The significant digits shown of every SQLite REAL value.
inline constexpr int SqliteRealDigits = 15;
// The significant digits shown of a MariaDB float column's values (one
// declared with a scale, float(7,4), shows that many decimals instead).
inline constexpr int MariaDbFloatDigits = 6;

// The stored numbers a kind shows as one number.
struct Range {
    // The least and the greatest stored number shown as it; low above high
    // when none is (no stored number is shown as 1.23456 with 15 digits).
    double low = 0;
    double high = 0;
    // SQLite shows an INTEGER value whole: from 1e15 on, where the range
    // takes in integers shown as other numbers, such a value is compared
    // with the number itself.
    bool integersApart = false;
};

// The range of the number (a plain decimal number, as
// SqlDialect::criterionNumber gives it) on a column whose values kind shows
// with digits significant digits (0: as they read back), in single
// precision or double. Nothing where the number is compared as typed: no
// rounding is shown, it has more significant digits than are shown (no
// value is shown so), it is 0 or beyond the type's range, or it is written
// as an integer on SQLite, which shows only INTEGER values that way (a REAL
// 70 is "70.0").
std::optional<Range> range(DatabaseKind kind, int digits, bool singlePrecision, const QString &number);

// A double as a literal that each kind reads as exactly that double, with
// more digits than SQLite's own reading could round wrongly.
QString literal(double value);

} // namespace ShownNumbers
