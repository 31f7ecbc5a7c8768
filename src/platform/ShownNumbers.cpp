#include "ShownNumbers.h"
#include "SqliteNumbers.h"

#include <sqlite3.h>

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>

std::optional<ShownNumbers::Digits> ShownNumbers::takeApart(const char *text, const char *end)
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
    return out;
}

namespace {

using ShownNumbers::Digits;
using ShownNumbers::takeApart;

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
    // Not lost to 0, else compared as typed. A number beyond the type's
    // range counts where a value is shown as it: SQLite shows the largest
    // double as 1.79769313486232e+308, which lies above it; the walks below
    // find no value for any other.
    F value = 0;
    const char *begin = text.constData() + (text.startsWith('+') ? 1 : 0);
    const auto r = std::from_chars(begin, text.constData() + text.size(), value);
    const bool beyond = r.ec == std::errc::result_out_of_range && d.point > 0;
    if (!beyond && (r.ec != std::errc() || value == 0 || std::isinf(value)))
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

// SQLite's own reading of a number's text: a bound text value read as a
// double goes through the same routine as a literal of a statement.
class SqliteReader {
public:
    SqliteReader()
    {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK)
            sqlite3_prepare_v2(m_db, "select ?1", -1, &m_statement, nullptr);
    }
    ~SqliteReader()
    {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    SqliteReader(const SqliteReader &) = delete;
    SqliteReader &operator=(const SqliteReader &) = delete;

    std::optional<double> read(const char *text, int size)
    {
        if (!m_statement)
            return std::nullopt;
        std::optional<double> out;
        sqlite3_bind_text(m_statement, 1, text, size, SQLITE_TRANSIENT);
        if (sqlite3_step(m_statement) == SQLITE_ROW)
            out = sqlite3_column_double(m_statement, 0);
        sqlite3_reset(m_statement);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

// m * 10^e as text.
QByteArray decimalText(quint64 m, int e)
{
    char text[64];
    char *end = std::to_chars(text, text + 32, m).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, e).ptr;
    return QByteArray(text, int(end - text));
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

QString shownLiteral(DatabaseKind kind, int digits, bool singlePrecision, double member)
{
    if (kind == DatabaseKind::Sqlite)
        return SqliteNumbers::literal(SqliteNumbers::shown(member));
    const double magnitude = std::fabs(member);
    const Decimal shown = singlePrecision ? roundedDisplay(float(magnitude), digits) : roundedDisplay(magnitude, digits);
    if (shown.m == 0)
        return QStringLiteral("0e0");
    return (member < 0 ? QStringLiteral("-") : QString()) + QString::fromLatin1(decimalText(shown.m, shown.e));
}

QString literal(double value)
{
    // 18 digits: SQLite reads up to 18 and rounds through a long double, so
    // that above about 1e-290 a text this close to the double does not come
    // out as its neighbour (sqliteLiteral checks the rest).
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17);
    return QString::fromLatin1(text, r.ptr - text);
}

namespace {

// A positive double as MariaDB shows it at a scale: correctly rounded to
// that many decimals.
QByteArray fixedText(double x, int decimals)
{
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? QByteArray(text, int(r.ptr - text)) : QByteArray();
}

// Two such texts of one scale by magnitude: -1, 0 or 1.
int compareFixed(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : a == b ? 0 : 1;
}

// The least (or, upward, the greatest) positive double shown as target,
// walking from start; nothing when none is, or the walk runs long.
std::optional<double> scaledEnd(double start, const QByteArray &target, int decimals, bool upward)
{
    const double away = upward ? std::numeric_limits<double>::infinity() : 0.0;
    const double back = upward ? 0.0 : std::numeric_limits<double>::infinity();
    auto beyond = [&](double x) { // shown past target in the walk's direction
        const int c = compareFixed(fixedText(x, decimals), target);
        return upward ? c > 0 : c < 0;
    };
    double x = start;
    if (!beyond(x)) {
        for (int step = 0; step < MaxSteps; ++step) {
            const double next = std::nextafter(x, away);
            if (next <= 0 || std::isinf(next) || beyond(next))
                return fixedText(x, decimals) == target ? std::optional<double>(x) : std::nullopt;
            x = next;
        }
        return std::nullopt;
    }
    for (int step = 0; step < MaxSteps; ++step) {
        x = std::nextafter(x, back);
        if (x <= 0 || std::isinf(x))
            return std::nullopt;
        if (!beyond(x))
            return fixedText(x, decimals) == target ? std::optional<double>(x) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<Range> scaledRange(const QString &number, int decimals)
{
    if (decimals < 0 || decimals > 30)
        return std::nullopt;
    const QByteArray text = number.trimmed().toLatin1();
    const std::optional<Digits> d = takeApart(text.constData(), text.constData() + text.size());
    // Zero, a number with more decimals than are shown, or one beyond a
    // double compares as typed.
    if (!d || d->count == 0 || d->more || d->count - d->point > decimals || d->point > 308)
        return std::nullopt;
    // The digits shown: the number times 10^decimals, a whole number m; the
    // values shown as it lie about (m - 0.5) and (m + 0.5) times 10^-decimals.
    QByteArray m(d->digits, d->count);
    m += QByteArray(d->point + decimals - d->count, '0');
    QByteArray below = m; // m - 1
    for (qsizetype i = below.size() - 1; i >= 0; --i) {
        if (below[i] != '0') {
            --below[i];
            break;
        }
        below[i] = '9';
    }
    auto read = [decimals](const QByteArray &digits) {
        const QByteArray t = digits + "5e-" + QByteArray::number(decimals + 1);
        double v = 0;
        std::from_chars(t.constData(), t.constData() + t.size(), v);
        return v;
    };
    QByteArray target = m.size() > decimals ? m.left(m.size() - decimals) : QByteArray("0");
    if (decimals > 0)
        target += '.' + QByteArray(qMax<qsizetype>(0, decimals - m.size()), '0') + m.right(qMin<qsizetype>(m.size(), decimals));
    const std::optional<double> low = scaledEnd(read(below), target, decimals, false);
    const std::optional<double> high = scaledEnd(read(m), target, decimals, true);
    if (!low || !high)
        return std::nullopt;
    Range out;
    out.low = d->negative ? -*high : *low;
    out.high = d->negative ? -*low : *high;
    return out;
}

QString positional(const QString &number)
{
    const QByteArray text = number.trimmed().toLatin1();
    const std::optional<Digits> d = takeApart(text.constData(), text.constData() + text.size());
    if (!d || d->more)
        return number;
    if (d->count == 0)
        return QStringLiteral("0");
    const QByteArray digits(d->digits, d->count);
    QByteArray out;
    if (d->point <= 0)
        out = "0." + QByteArray(-d->point, '0') + digits;
    else if (d->point >= d->count)
        out = digits + QByteArray(d->point - d->count, '0');
    else
        out = digits.left(d->point) + '.' + digits.mid(d->point);
    if (out.size() > 60)
        return number;
    return QString::fromLatin1((d->negative ? "-" : "") + out);
}

QString sqliteLiteral(double value, bool upward)
{
    const QString plain = literal(value);
    if (value == 0 || !std::isfinite(value))
        return plain;
    thread_local SqliteReader reader;
    const QByteArray plainText = plain.toLatin1();
    const std::optional<double> first = reader.read(plainText.constData(), int(plainText.size()));
    if (!first || *first == value)
        return plain;

    // On the magnitude: away from 0 is upward for a positive value.
    const double target = std::fabs(value);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // SQLite reads such a text through a double of the number times 1e308,
    // which skips some of the doubles there: no text is read as them. A
    // product of doubles it reads exactly, by powers of two, is exact.
    if (target < 1e-200) {
        const double scaled = std::ldexp(target, 1000);
        const double factor = std::ldexp(1.0, -500);
        const QString scaledText = literal(scaled);
        const QString factorText = literal(factor);
        const QByteArray a = scaledText.toLatin1();
        const QByteArray b = factorText.toLatin1();
        if (reader.read(a.constData(), int(a.size())) == scaled && reader.read(b.constData(), int(b.size())) == factor)
            return QLatin1Char('(') + sign + scaledText + QLatin1Char('*') + factorText + QLatin1Char('*') + factorText
                + QLatin1Char(')');
    }
    const bool away = upward == (value > 0);
    // The 18 digits of the plain literal as an integer m and its exponent;
    // SQLite's reading grows with m (a division or product by one scale), so
    // the least m read as the target or more is found by halving.
    char digits[64];
    const auto r = std::to_chars(digits, digits + sizeof digits, target, std::chars_format::scientific, 17);
    const QByteArray sci(digits, int(r.ptr - digits));
    const qsizetype ePos = sci.indexOf('e');
    const quint64 m0 = QByteArray(sci.left(ePos)).replace(".", "").toULongLong();
    const int e = sci.mid(ePos + 1).toInt() - 17;
    auto readM = [&](quint64 m) {
        const QByteArray t = decimalText(m, e);
        return reader.read(t.constData(), int(t.size())).value_or(0);
    };
    quint64 below = m0; // read under the target
    quint64 above = m0; // read as the target or over it
    if (readM(m0) < target) {
        quint64 step = 1;
        for (above = m0 + step; readM(above) < target && step < (quint64(1) << 50); above = m0 + step)
            step *= 2;
        below = above - step;
    } else {
        quint64 step = 1;
        for (below = m0 - step; readM(below) >= target && step < (quint64(1) << 50); below = m0 - step)
            step *= 2;
        above = below + step;
    }
    if (readM(below) >= target || readM(above) < target)
        return plain; // no order found: the plain literal, as before
    while (above - below > 1) {
        const quint64 middle = below + (above - below) / 2;
        (readM(middle) < target ? below : above) = middle;
    }
    // A text read as the target itself; else the nearest one beyond it on the
    // side asked for, so that the bound still takes the target in.
    const quint64 m = readM(above) == target || away ? above : below;
    return sign + QString::fromLatin1(decimalText(m, e));
}

} // namespace ShownNumbers
