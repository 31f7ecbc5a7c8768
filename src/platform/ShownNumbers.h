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

// A plain decimal text ([+-], digits with at most one point, an optional
// exponent) taken apart: its significant digits, without leading or
// trailing zeros, and where the point stands: the magnitude is
// 0.digits * 10^point.
struct Digits {
    bool negative = false;
    char digits[32] = {};
    int count = 0;     // significant digits, at most sizeof digits (more are not kept)
    bool more = false; // there were more than fit
    int point = 0;
};

// Nothing when the text is no such number.
std::optional<Digits> takeApart(const char *text, const char *end);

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
// value is shown so), it is 0, or it is beyond the type's range and no
// value is shown as it. On SQLite a number written as an integer stands for
// the INTEGER equal to it and the REALs shown as it (69.99999999999999 is
// shown 70.0); the largest double is shown 1.79769313486232e+308, above it.
std::optional<Range> range(DatabaseKind kind, int digits, bool singlePrecision, const QString &number);

// The range of the number on a MariaDB double(M,D) column, which shows its
// values rounded to D decimals (a view's computed double(21,4) holds more);
// nothing where the number is compared as typed: it is 0, it has more
// decimals than are shown, or it lies beyond a double.
std::optional<Range> scaledRange(const QString &number, int decimals);

// The number a kind shows for a stored number (a member of a Range) with
// digits significant digits, as a literal of the type the kind compares
// shown numbers in: on SQLite what palomir_shown gives (SqliteNumbers), on
// MariaDB a double literal of the digits shown ("488667e-4" for 48.8667),
// which it reads as it reads the text it shows. All members of a range give
// the same literal.
QString shownLiteral(DatabaseKind kind, int digits, bool singlePrecision, double member);

// A double as a literal that each kind reads as exactly that double (SQLite
// above about 1e-290), with 18 significant digits.
QString literal(double value);

// The number (a plain decimal number) written without an exponent and
// without zeros that say nothing ("-1.235e-1" and "-0.12350" are "-0.1235"),
// so that a database that compares at the number's decimals (MariaDB) sees
// the digits it has; the number as it is where that would take more than 60
// characters.
QString positional(const QString &number);

// A double as a literal that SQLite reads as exactly that double. Below
// about 1e-290 SQLite reads some 18-digit texts as a neighbouring double,
// and no text at all as some doubles: such a double is written as a product
// by powers of two, which SQLite computes exactly ("(w*2^-500*2^-500)").
// Should that fail, the text nearest it that SQLite reads above it (upward)
// or below it.
QString sqliteLiteral(double value, bool upward);

} // namespace ShownNumbers
