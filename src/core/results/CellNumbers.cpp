/*
 * Reads the leading number of a results cell for numeric sorting, from UTF-16 text or from UTF-8
 * bytes. Both entry points funnel into one template parser that copies sign, digits, decimal point
 * and exponent into a plain ASCII buffer and hands it to std::from_chars. UTF-8 input is parsed
 * directly only when every byte is ASCII; otherwise it is decoded first.
 */
#include "CellNumbers.h"

#include "ResultRowBatch.h"

#include <QChar>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace {

bool isAscii(const char *data, size_t n)
{
    size_t i = 0;
    // Eight bytes at a time: any byte with its top bit set is not ASCII.
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    // The last fewer-than-eight bytes, one by one.
    for (; i < n; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The number at the start of a text given as UTF-16 units, or as bytes of
// ASCII text (which are their own units).
template <class Unit>
double cellNumber(const Unit *s, qsizetype n, bool money)
{
    auto at = [s](qsizetype i) { return QChar(char16_t(s[i])); };
    qsizetype i = 0;
    while (i < n && at(i).isSpace())
        ++i;

    bool negative = false, signSeen = false, paren = false, currency = false;
    // Opening marks may come in any order, each at most once, except that "(" counts only before
    // any sign or currency sign.
    while (i < n) {
        const QChar c = at(i);
        if (c == u'(' && !paren && !signSeen && !currency) {
            paren = true;
            ++i;
        } else if ((c == u'-' || c == u'+') && !signSeen) {
            negative = c == u'-';
            signSeen = true;
            ++i;
        } else if (c.category() == QChar::Symbol_Currency) {
            currency = true;
            ++i;
            while (i < n && at(i).isSpace())
                ++i;
        } else {
            break;
        }
    }
    // A bare "(" or a currency sign before the number only counts in money form.
    const bool grouping = money || currency || paren;

    // 63 characters fit here, with one byte kept spare; past that, everything moves to longDigits.
    char digits[64];
    std::string longDigits; // for the rare number of more than 60 characters
    int used = 0;
    auto push = [&](char c) {
        if (used < int(sizeof digits) - 1) {
            digits[used++] = c;
        } else {
            if (longDigits.empty())
                longDigits.assign(digits, size_t(used));
            longDigits.push_back(c);
        }
    };
    bool any = false;
    while (i < n) {
        const char16_t c = char16_t(s[i]);
        if (isAsciiDigit(c)) {
            push(char(c));
            any = true;
            ++i;
        } else if (grouping && c == u',' && any && i + 1 < n && isAsciiDigit(char16_t(s[i + 1]))) {
            ++i;
        } else {
            break;
        }
    }
    if (i < n && char16_t(s[i]) == u'.') {
        push('.');
        ++i;
        while (i < n && isAsciiDigit(char16_t(s[i]))) {
            push(char(s[i]));
            any = true;
            ++i;
        }
    }
    // Nothing to parse, such as "$" or ".", counts as 0.
    if (!any)
        return 0;
    // An exponent is taken only when a digit follows the e or its sign, so "5e" and "5e-" read as
    // 5.
    if (i + 1 < n && (char16_t(s[i]) == u'e' || char16_t(s[i]) == u'E')) {
        qsizetype j = i + 1;
        const bool signed_ = char16_t(s[j]) == u'-' || char16_t(s[j]) == u'+';
        const qsizetype firstDigit = signed_ ? j + 1 : j;
        if (firstDigit < n && isAsciiDigit(char16_t(s[firstDigit]))) {
            push('e');
            if (signed_)
                push(char(s[j++]));
            while (j < n && isAsciiDigit(char16_t(s[j])))
                push(char(s[j++]));
            i = j;
        }
    }
    if (paren) {
        // "(5.00)" is minus five; a "(" that is never closed makes no number.
        while (i < n && (at(i).isSpace() || at(i).category() == QChar::Symbol_Currency))
            ++i;
        if (i >= n || at(i) != u')')
            return 0;
        // Flipped rather than set: "(-5)" reads as 5, and "($1,234.50)" as -1234.5.
        negative = !negative;
    }

    const char *first = longDigits.empty() ? digits : longDigits.data();
    const char *last = longDigits.empty() ? digits + used : longDigits.data() + longDigits.size();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    Q_UNUSED(end);
    // The exponent is the only place "e-" can appear, so its presence means an underflow rather
    // than an overflow.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the nearest it can hold.
        const bool tiny = std::string_view(first, size_t(last - first)).find("e-") != std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

} // namespace

double resultsCellNumber(QStringView s, bool money)
{
    return cellNumber(s.utf16(), s.size(), money);
}

double resultsCellNumber(QByteArrayView utf8, bool money)
{
    // ASCII bytes are their own UTF-16 units, so no decoding is needed.
    if (isAscii(utf8.data(), size_t(utf8.size())))
        return cellNumber(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), money);
    // A currency sign or a space beyond ASCII: read as characters.
    const QString text = resultsCellText(utf8);
    return resultsCellNumber(QStringView(text), money);
}
