#pragma once

class DateFieldZRN;
class QWidget;

// The window that holds the criteria rows' date fields. A date field tells
// it when it gets the focus; the calendar asks it which field a chosen day
// goes to and sits on it as a sheet. The window makes itself known when it
// is made and withdraws when it goes.
class DateFieldHost {
public:
    static DateFieldHost *current();
    static void setCurrent(DateFieldHost *host);

    virtual QWidget *hostWindow() = 0;
    // Records field as the date field of its row that had the focus last.
    virtual void dateFieldFocused(DateFieldZRN *field) = 0;
    // The date field the calendar writes into, or nullptr.
    virtual DateFieldZRN *calendarTargetField() = 0;

protected:
    ~DateFieldHost() = default;
};
