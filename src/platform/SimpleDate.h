#pragma once

// A calendar date as the date fields and the query builder pass it around:
// plain year, month and day, so that any year the date field accepts can be
// held (QDate has no year 0).
struct SimpleDate {
    int year = 0;
    int month = 0;
    int day = 0;

    bool operator==(const SimpleDate &o) const = default;
    // Calendar order (moc cannot read <compare>, so no <=>).
    bool operator<(const SimpleDate &o) const
    {
        return year != o.year ? year < o.year : month != o.month ? month < o.month : day < o.day;
    }
    bool operator<=(const SimpleDate &o) const { return !(o < *this); }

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
    // The day after, in the calendar's own order (a day beyond its month's
    // last moves to the next month).
    SimpleDate nextDay() const
    {
        if (day < daysInMonth(year, month))
            return {year, month, day + 1};
        if (month < 12)
            return {year, month + 1, 1};
        return {year + 1, 1, 1};
    }
    bool isValid() const { return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month); }
    // Weekday of a valid date, 1 Sunday to 7 Saturday (proleptic Gregorian).
    int dayOfWeek() const
    {
        static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        // January and February count with the previous year; 400 years are
        // a whole number of weeks, so adding them keeps year 0 non-negative.
        const int y = year + 400 - (month < 3 ? 1 : 0);
        return (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7 + 1;
    }
};
