#include "ShownNumbers.h"

#include <sqlite3.h>

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A positive decimal m * 10^e whose m has exactly the shown digits, or 0.
struct Decimal {
    quint64 m = 0;
    int e = 0;
};

// By magnitude; both have the same number of digits in m.
bool operator<(const Decimal &a, const Decimal &b)
{
    if (a.m == 0 || b.m == 0)
        return a.m < b.m;
    return a.e != b.e ? a.e < b.e : a.m < b.m;
}

// A decimal text taken apart: the significant digits, without leading or
// trailing zeros, and where the point stands: the magnitude is 0.digits * 10^point.
struct Digits {
    bool negative = false;
    char digits[32] = {};
    int count = 0;   // significant digits, at most sizeof digits (more are not kept)
    bool more = false; // there were more than fit
    int point = 0;
    bool integerForm = false; // no "." and no exponent
};

std::optional<Digits> takeApart(const char *text, const char *end)
{
    Digits out;
    const char *at = text;
    if (at < end && (*at == '+' || *at == '-'))
        out.negative = *at++ == '-';
    bool point = false;
    bool leading = true;
    int beforePoint = 0;
    int zerosPending = 0; // zeros after the last nonzero digit
    bool anyDigit = false;
    for (; at < end; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (!point)
                ++beforePoint;
            if (leading && c == '0') {
                // A leading zero moves the point left for digits after it.
                --out.point;
                continue;
            }
            leading = false;
            if (c == '0') {
                ++zerosPending;
                continue;
            }
            for (; zerosPending > 0; --zerosPending) {
                if (out.count < int(sizeof out.digits))
                    out.digits[out.count++] = '0';
                else
                    out.more = true;
            }
            if (out.count < int(sizeof out.digits))
                out.digits[out.count++] = c;
            else
                out.more = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    int exponent = 0;
    const bool hasExponent = at < end && (*at == 'e' || *at == 'E');
    if (hasExponent) {
        ++at;
        bool negativeExponent = false;
        if (at < end && (*at == '+' || *at == '-'))
            negativeExponent = *at++ == '-';
        if (at >= end)
            return std::nullopt;
        for (; at < end; ++at) {
            if (*at < '0' || *at > '9')
                return std::nullopt;
            // Beyond any double either way; the caller checked the range.
            exponent = std::min(exponent * 10 + (*at - '0'), 100000);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (at != end || !anyDigit)
        return std::nullopt;
    out.point += beforePoint + exponent;
    out.integerForm = !point && !hasExponent;
    return out;
}

// The magnitude with the given number of digits; nothing when it has more.
std::optional<Decimal> decimalOf(const Digits &d, int digits)
{
    if (d.count == 0)
        return Decimal{};
    if (d.more || d.count > digits)
        return std::nullopt;
    quint64 m = 0;
    for (int i = 0; i < digits; ++i)
        m = m * 10 + quint64(i < d.count ? d.digits[i] - '0' : 0);
    return Decimal{m, d.point - digits};
}

// How a kind writes a positive stored number with digits significant digits.
using Display = Decimal (*)(double x, int digits);

Decimal parsedDisplay(const char *text, const char *end, int digits)
{
    const std::optional<Digits> d = takeApart(text, end);
    const std::optional<Decimal> shown = d ? decimalOf(*d, digits) : std::nullopt;
    // A writer never gives more digits than it was asked for; should one,
    // the number counts as shown above every target (the range ends early).
    return shown ? *shown : Decimal{std::numeric_limits<quint64>::max(), std::numeric_limits<int>::max()};
}

// SQLite's own writer ("%!.15g" for a REAL), which rounds in its own way:
// asked, not imitated.
Decimal sqliteDisplay(double x, int digits)
{
    char text[64];
    sqlite3_snprintf(sizeof text, text, "%!.*g", digits, x);
    return parsedDisplay(text, text + qstrlen(text), digits);
}

// Correctly rounded, a tie to the even digit, as MariaDB writes a float.
Decimal roundedDisplay(double x, int digits)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, digits - 1);
    return parsedDisplay(text, r.ptr, digits);
}

// The number nearest a decimal m * 10^e, m a positive integer: the type's
// extremes where it lies beyond them.
template <typename F>
F nearest(quint64 m, int e)
{
    // 20 digits, "e" and a sign with 6 digits at most.
    char text[64];
    char *end = std::to_chars(text, text + 32, m).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, e).ptr;
    F value = 0;
    const auto r = std::from_chars(text, end, value);
    if (r.ec == std::errc::result_out_of_range)
        return e < 0 ? std::numeric_limits<F>::denorm_min() : std::numeric_limits<F>::max();
    return value;
}

// The steps a walk from a midpoint takes at most; it takes one or two.
constexpr int MaxSteps = 1000;

// The least positive x shown as target or more, walking from start.
template <typename F>
std::optional<F> leastShownFrom(F start, const Decimal &target, Display display, int digits)
{
    F x = start;
    if (!(display(x, digits) < target)) {
        for (int step = 0; step < MaxSteps; ++step) {
            const F below = std::nextafter(x, F(0));
            if (below <= 0 || display(below, digits) < target)
                return x;
            x = below;
        }
        return std::nullopt;
    }
    for (int step = 0; step < MaxSteps; ++step) {
        x = std::nextafter(x, std::numeric_limits<F>::infinity());
        if (std::isinf(x))
            return std::nullopt;
        if (!(display(x, digits) < target))
            return x;
    }
    return std::nullopt;
}

// The greatest x shown as target or less (0 when no positive one is).
template <typename F>
std::optional<F> greatestShownFrom(F start, const Decimal &target, Display display, int digits)
{
    F x = start;
    if (!(target < display(x, digits))) {
        for (int step = 0; step < MaxSteps; ++step) {
            const F above = std::nextafter(x, std::numeric_limits<F>::infinity());
            if (std::isinf(above) || target < display(above, digits))
                return x;
            x = above;
        }
        return std::nullopt;
    }
    for (int step = 0; step < MaxSteps; ++step) {
        x = std::nextafter(x, F(0));
        if (x <= 0)
            return F(0);
        if (!(target < display(x, digits)))
            return x;
    }
    return std::nullopt;
}

quint64 powerOfTen(int n)
{
    quint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

template <typename F>
std::optional<ShownNumbers::Range> rangeIn(const QByteArray &text, const Digits &d, const Decimal &target, int digits,
                                           Display display)
{
    // Within the type's range and not lost to 0, else compared as typed.
    F value = 0;
    const char *begin = text.constData() + (text.startsWith('+') ? 1 : 0);
    const auto r = std::from_chars(begin, text.constData() + text.size(), value);
    if (r.ec != std::errc() || value == 0 || std::isinf(value))
        return std::nullopt;

    // Start from the midpoints between the target and its neighbours with
    // as many digits: below a power of ten they stand ten times closer.
    const quint64 m = target.m;
    const F lowStart = m == powerOfTen(digits - 1) ? nearest<F>((20 * m - 1) * 5, target.e - 2)
                                                   : nearest<F>((2 * m - 1) * 5, target.e - 1);
    const F highStart = nearest<F>((2 * m + 1) * 5, target.e - 1);
    const std::optional<F> low = leastShownFrom(lowStart, target, display, digits);
    const std::optional<F> high = greatestShownFrom(highStart, target, display, digits);
    if (!low || !high)
        return std::nullopt;
    ShownNumbers::Range out;
    out.low = d.negative ? -double(*high) : double(*low);
    out.high = d.negative ? -double(*low) : double(*high);
    return out;
}

} // namespace

namespace ShownNumbers {

std::optional<Range> range(DatabaseKind kind, int digits, bool singlePrecision, const QString &number)
{
    // Up to 17 digits fit the arithmetic; no kind shows more.
    if (digits <= 0 || digits > 17)
        return std::nullopt;
    const QByteArray text = number.trimmed().toLatin1();
    const std::optional<Digits> d = takeApart(text.constData(), text.constData() + text.size());
    if (!d || d->count == 0)
        return std::nullopt;
    if (kind == DatabaseKind::Sqlite && d->integerForm)
        return std::nullopt;
    const std::optional<Decimal> target = decimalOf(*d, digits);
    if (!target)
        return std::nullopt;
    const Display display = kind == DatabaseKind::Sqlite ? &sqliteDisplay : &roundedDisplay;
    std::optional<Range> out = singlePrecision ? rangeIn<float>(text, *d, *target, digits, display)
                                               : rangeIn<double>(text, *d, *target, digits, display);
    // At 10^digits and beyond the digits shown step by more than 1.
    if (out && kind == DatabaseKind::Sqlite && target->e >= 1)
        out->integersApart = true;
    return out;
}

QString literal(double value)
{
    // 18 digits: SQLite reads up to 18 and rounds through a long double, so a
    // text this close to the double cannot come out as its neighbour.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17);
    return QString::fromLatin1(text, r.ptr - text);
}

} // namespace ShownNumbers
