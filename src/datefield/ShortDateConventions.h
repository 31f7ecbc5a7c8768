#pragma once
#include <QString>
#include <functional>

class QLocale;

// The system's short-date conventions as the date field needs them.
struct ShortDateFormat {
    // The conventions were read; otherwise the field falls back to month, day, year.
    bool ok = false;
    // The order of the parts, one letter each: "y", "m", "d" (e.g. "mdy").
    QString DateOrder;
    QString DateSeparator;
    bool ShowLeadingZeroForDay = false;
    bool ShowLeadingZeroForMonth = false;
};

// Where the date fields get the conventions from. Production reads the
// default QLocale at every call, so a changed setting shows at the next
// redraw; tests replace `current`.
struct ShortDateConventions {
    static std::function<ShortDateFormat()> current;

    // Reads a locale's short date format ("M/d/yy", "dd.MM.yy", "yyyy-MM-dd").
    static ShortDateFormat fromLocale(const QLocale &locale);
    // Reads a Qt date format text.
    static ShortDateFormat fromFormat(const QString &format);
    // A fixed set of conventions, for tests and callers that need one.
    static ShortDateFormat fixed(const QString &order, const QString &separator, bool leadingZeroDay,
                                 bool leadingZeroMonth);
    static void restoreDefault();
};
