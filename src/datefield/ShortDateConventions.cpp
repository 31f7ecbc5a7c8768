/*
 * Turns a Qt short-date format text into the order, separator and leading-zero flags the date
 * field uses. It also holds the replaceable source current, which UpdateDateDisplay calls at every
 * redraw. fromFormat walks the format once: runs of d, M and y become order letters, and the text
 * between the first and second part becomes the separator. A format that does not give day, month
 * and year once each is marked not ok and gets the month/day/year fallback's separator and flags.
 */
#include "ShortDateConventions.h"

#include <QLocale>

#include <algorithm>

namespace {

ShortDateFormat systemConventions()
{
    // A default-constructed QLocale is the application's default locale, read anew on each call.
    return ShortDateConventions::fromLocale(QLocale());
}

} // namespace

std::function<ShortDateFormat()> ShortDateConventions::current = systemConventions;

void ShortDateConventions::restoreDefault()
{
    current = systemConventions;
}

ShortDateFormat ShortDateConventions::fixed(const QString &order, const QString &separator, bool leadingZeroDay,
                                            bool leadingZeroMonth)
{
    ShortDateFormat f;
    f.ok = true;
    f.DateOrder = order;
    f.DateSeparator = separator;
    f.ShowLeadingZeroForDay = leadingZeroDay;
    f.ShowLeadingZeroForMonth = leadingZeroMonth;
    return f;
}

ShortDateFormat ShortDateConventions::fromLocale(const QLocale &locale)
{
    return fromFormat(locale.dateFormat(QLocale::ShortFormat));
}

ShortDateFormat ShortDateConventions::fromFormat(const QString &format)
{
    ShortDateFormat f;
    QString separator;
    bool haveSeparator = false;
    int i = 0;
    const int n = format.size();
    while (i < n) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted literal text: part of a separator at most.
            int j = i + 1;
            QString literal;
            while (j < n) {
                if (format.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && format.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += format.at(j);
                ++j;
            }
            // Literal text counts only while one part has been read and before the second part
            // closes the separator.
            if (f.DateOrder.size() == 1 && !haveSeparator)
                separator += literal;
            // j is at the closing quote, or at n when the quote is unclosed. Either way i moves
            // past it and the scan goes on or ends.
            i = j + 1;
            continue;
        }
        if (c.isLetter()) {
            int j = i;
            while (j < n && format.at(j) == c)
                ++j;
            const int run = j - i;
            QChar part;
            // Runs of three or more d's give no part. So do letters other than d, M and y, and the
            // run is skipped.
            if (c == QLatin1Char('d') && run <= 2) {
                part = QLatin1Char('d');
                f.ShowLeadingZeroForDay = run == 2;
            } else if (c == QLatin1Char('M')) {
                part = QLatin1Char('m');
                f.ShowLeadingZeroForMonth = run == 2;
                // A month written as a name has no numeric convention to follow.
                if (run > 2)
                    part = QLatin1Char('?');
            } else if (c == QLatin1Char('y')) {
                part = QLatin1Char('y');
            }
            if (!part.isNull()) {
                if (f.DateOrder.size() == 1)
                    haveSeparator = true;
                f.DateOrder += part;
            }
            i = j;
            continue;
        }
        // Example: "dd.MM.yy" collects "." here, and "yyyy-MM-dd" collects "-".
        if (f.DateOrder.size() == 1 && !haveSeparator)
            separator += c;
        ++i;
    }
    f.DateSeparator = separator;
    const QString sorted = [&] {
        QString s = f.DateOrder;
        std::sort(s.begin(), s.end());
        return s;
    }();
    // Sorting ignores order, so "mdy", "dmy" and "ymd" all pass, while a repeated or missing part
    // fails.
    f.ok = sorted == QLatin1String("dmy");
    if (!f.ok) {
        // No numeric short date (the C locale writes month names): use the
        // numeric form of the C locale, month/day/year.
        f.DateSeparator = QStringLiteral("/");
        f.ShowLeadingZeroForDay = false;
        f.ShowLeadingZeroForMonth = false;
    }
    return f;
}
