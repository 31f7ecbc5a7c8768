#pragma once

// A calendar date as the date fields and the query builder pass it around:
// plain year, month and day, so that any year the date field accepts can be
// held (QDate has no year 0).
struct SimpleDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool operator==(const SimpleDate &o) const = default;

    static bool isLeapYear(int year)
    {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }
    static int daysInMonth(int year, int month)
    {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month < 1 || month > 12)
            return 0;
        return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
    }
    bool isValid() const { return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month); }
};
