#include "platform/SqliteNumbers.h"

#include "platform/MoneyAmount.h"
#include "platform/ShownNumbers.h"

#include <sqlite3.h>

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using SqliteNumbers::Number;

Number integerNumber(qint64 value)
{
    Number n;
    n.integer = true;
    n.whole = value;
    return n;
}

Number realNumber(double value)
{
    Number n;
    n.real = value;
    return n;
}

// What to make of a number beyond the largest double.
enum class Beyond { Refused, Largest };

// The plain decimal number the text is ([+-], digits with at most one
// point, an optional exponent: what a typed number may be, and what SQLite
// writes); nothing when it is none, or lies beyond a double or is lost to 0
// (unless told to take the largest double for the first). A whole number of
// at most 18 digits is an INTEGER: a double would lose the digits of a big one.
std::optional<Number> decimal(const char *begin, const char *end, Beyond beyond)
{
    const std::optional<ShownNumbers::Digits> d = ShownNumbers::takeApart(begin, end);
    if (!d)
        return std::nullopt;
    const auto &[negative, digits, count, more, point] = *d;
    if (count == 0)
        return integerNumber(0);
    if (!more && point >= count && point <= 18) {
        qint64 value = 0;
        for (int i = 0; i < point; ++i)
            value = value * 10 + (i < count ? digits[i] - '0' : 0);
        return integerNumber(negative ? -value : value);
    }
    double value = 0;
    // from_chars takes no plus sign.
    const auto r = std::from_chars(begin < end && *begin == '+' ? begin + 1 : begin, end, value);
    if (r.ec == std::errc() && r.ptr == end)
        return realNumber(value);
    if (r.ec == std::errc::result_out_of_range && point > 0 && beyond == Beyond::Largest)
        return realNumber(negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max());
    return std::nullopt;
}

bool isAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A text cell's bytes; empty for a NULL.
QByteArrayView textOf(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? QByteArrayView(text, sqlite3_value_bytes(value)) : QByteArrayView();
}

// Whether the text is blanks only, as the program trims a value.
bool isBlank(QByteArrayView text)
{
    for (const char c : text) {
        if (isAsciiBlank(c))
            continue;
        if (static_cast<unsigned char>(c) < 0x80)
            return false;
        return QString::fromUtf8(text).trimmed().isEmpty();
    }
    return true;
}

// The number a text cell holds, read as a typed value is: a plain number,
// an amount as money is shown, or an infinity as SQLite shows one.
std::optional<Number> textNumber(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isAsciiBlank(text.at(from)))
        ++from;
    while (to > from && isAsciiBlank(text.at(to - 1)))
        --to;
    const QByteArrayView trimmed = text.sliced(from, to - from);
    bool ascii = true;
    for (const char c : trimmed)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && !trimmed.isEmpty())
        if (std::optional<Number> n = decimal(trimmed.begin(), trimmed.end(), Beyond::Refused))
            return n;
    if (trimmed == "Inf" || trimmed == "+Inf" || trimmed == "-Inf")
        return realNumber(trimmed.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                                  : std::numeric_limits<double>::infinity());
    const QByteArray plain = MoneyAmount::plainNumber(QString::fromUtf8(text)).toLatin1();
    if (plain.isEmpty())
        return std::nullopt;
    return decimal(plain.cbegin(), plain.cend(), Beyond::Refused);
}

void answer(sqlite3_context *context, const std::optional<Number> &n)
{
    if (!n)
        sqlite3_result_null(context);
    else if (n->integer)
        sqlite3_result_int64(context, n->whole);
    else
        sqlite3_result_double(context, n->real);
}

void blankFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    switch (sqlite3_value_type(args[0])) {
    case SQLITE_NULL:
        sqlite3_result_int(context, 1);
        return;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        sqlite3_result_int(context, isBlank(textOf(args[0])) ? 1 : 0);
        return;
    default:
        sqlite3_result_int(context, 0);
    }
}

// palomir_number, and palomir_shown with Shown.
template <bool Shown>
void numberFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    sqlite3_value *cell = args[0];
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
        sqlite3_result_value(context, cell);
        return;
    case SQLITE_FLOAT:
        if constexpr (Shown)
            answer(context, SqliteNumbers::shown(sqlite3_value_double(cell)));
        else
            sqlite3_result_value(context, cell);
        return;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        answer(context, textNumber(textOf(cell)));
        return;
    default:
        sqlite3_result_null(context);
    }
}

} // namespace

namespace SqliteNumbers {

Number shown(double value)
{
    if (!std::isfinite(value))
        return realNumber(value);
    // Asked for every row of a search, so the common case is answered
    // without SQLite's writer: a double whose shortest text has at most the
    // digits shown lies so much closer to that decimal than to where the
    // digits shown would round otherwise that SQLite's writer gives it too.
    // Only within magnitudes where that writer scales exactly (away from
    // subnormals, which hold fewer digits, and from where it scales by
    // powers of ten a double cannot hold).
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-280 && magnitude < 1e15) {
        char shortest[40];
        const auto r = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
        int digits = 0;
        for (const char *at = shortest; at < r.ptr && *at != 'e'; ++at)
            digits += *at >= '0' && *at <= '9';
        if (digits <= ShownNumbers::SqliteRealDigits)
            if (const std::optional<Number> n = decimal(shortest, r.ptr, Beyond::Largest))
                return *n;
    }
    // SQLite's own writer, as the program shows a REAL: asked, not imitated.
    char text[64];
    sqlite3_snprintf(sizeof text, text, "%!.*g", ShownNumbers::SqliteRealDigits, value);
    const std::optional<Number> n = decimal(text, text + qstrlen(text), Beyond::Largest);
    return n ? *n : realNumber(value);
}

QString literal(const Number &number)
{
    return number.integer ? QString::number(number.whole) : ShownNumbers::sqliteLiteral(number.real, false);
}

bool registerFunctions(sqlite3 *db)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(db, "palomir_blank", 1, flags, nullptr, &blankFunction, nullptr, nullptr, nullptr)
            == SQLITE_OK
        && sqlite3_create_function_v2(db, "palomir_number", 1, flags, nullptr, &numberFunction<false>, nullptr,
                                      nullptr, nullptr)
            == SQLITE_OK
        && sqlite3_create_function_v2(db, "palomir_shown", 1, flags, nullptr, &numberFunction<true>, nullptr, nullptr,
                                      nullptr)
            == SQLITE_OK;
}

} // namespace SqliteNumbers
