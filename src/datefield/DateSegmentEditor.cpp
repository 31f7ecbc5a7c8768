/*
 * Keeps a date and the text that shows it, with one segment (year, month or day) selected while
 * the field has the focus. Every change of date or focus ends in UpdateDateDisplay, which rereads
 * the short-date conventions and rebuilds Text and the segment positions. It then reports the new
 * selection through displayChanged. Selections coming back from the widget go through SelChange,
 * which snaps them to a whole segment, and assigningSelection keeps those echoes from looping.
 * Keys step a segment, type into it or move between segments.
 */
#include "DateSegmentEditor.h"

#include "ShortDateConventions.h"

#include <algorithm>

namespace {

constexpr int kMaxYear = 9999;

SimpleDate limited(SimpleDate d)
{
    // Years 0 to 9999 fit the four-digit year text. The day is limited last so that it fits the
    // limited month, e.g. 2023-02-31 becomes 2023-02-28.
    d.year = std::clamp(d.year, 0, kMaxYear);
    d.month = std::clamp(d.month, 1, 12);
    d.day = std::clamp(d.day, 1, SimpleDate::daysInMonth(d.year, d.month));
    return d;
}

// Restores a flag on leaving a scope, as the redraw and the selection logic need.
class FlagGuard {
public:
    // Restores the earlier value rather than false, so an inner guard leaves an outer one's flag
    // set.
    explicit FlagGuard(bool &flag) : m_flag(flag), m_saved(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_saved; }

private:
    bool &m_flag;
    bool m_saved;
};

} // namespace

void DateSegmentEditor::Open(const SimpleDate &today)
{
    CurrentDate = limited(today);
    UpdateDateDisplay(SegmentNone);
}

int DateSegmentEditor::DaysInMonth(const SimpleDate &d)
{
    return SimpleDate::daysInMonth(d.year, d.month);
}

int DateSegmentEditor::segmentStart(int kind) const
{
    switch (kind) {
    case SegmentYear: return iPositionYearStart;
    case SegmentMonth: return iPositionMonthStart;
    case SegmentDay: return iPositionDayStart;
    default: return 0;
    }
}

int DateSegmentEditor::segmentLength(int kind) const
{
    switch (kind) {
    case SegmentYear: return iPositionYearLength;
    case SegmentMonth: return iPositionMonthLength;
    case SegmentDay: return iPositionDayLength;
    default: return 0;
    }
}

int DateSegmentEditor::segmentAt(int c) const
{
    for (int kind : {SegmentDay, SegmentMonth, SegmentYear}) {
        const int start = segmentStart(kind);
        // Bounds are inclusive, so a caret just after a segment's last digit still picks it.
        // Example: in "5/3/2024", c = 1 is the day and c = 2 the month.
        if (start <= c && c <= start + segmentLength(kind))
            return kind;
    }
    return SegmentNone;
}

void DateSegmentEditor::showSelection(int start, int length)
{
    SelStart = start;
    SelLength = length;
    if (displayChanged)
        displayChanged();
}

void DateSegmentEditor::UpdateDateDisplay(int request)
{
    // Makes SelChange drop the widget's selection signals raised by the displayChanged call at the
    // end.
    FlagGuard assigning(assigningSelection);

    const ShortDateFormat conventions = ShortDateConventions::current();
    FormatDateSep = conventions.DateSeparator;
    FormatLeadingZeroDay = conventions.ShowLeadingZeroForDay;
    FormatLeadingZeroMonth = conventions.ShowLeadingZeroForMonth;
    // When the conventions are unusable the order falls back to month, day, year. The separator
    // and leading-zero flags are still taken as given.
    if (conventions.ok && conventions.DateOrder.size() == 3) {
        for (int p = 0; p < 3; ++p) {
            const QChar c = conventions.DateOrder.at(p).toLower();
            if (c == QLatin1Char('y'))
                FormatDateOrder[p] = SegmentYear;
            else if (c == QLatin1Char('m'))
                FormatDateOrder[p] = SegmentMonth;
            else if (c == QLatin1Char('d'))
                FormatDateOrder[p] = SegmentDay;
        }
    } else {
        FormatDateOrder = {SegmentMonth, SegmentDay, SegmentYear};
    }
    // Four-digit years whatever the system says: the field edits years 0 to 9999.
    FormatShowCentury = true;

    // Example: 2024-03-05 with no leading zeros, order d, m, y and "/" gives "5/3/2024": day at 0
    // length 1, month at 2 length 1, year at 4 length 4. Year 7 shows as "0007".
    const QString yearText = QStringLiteral("%1").arg(CurrentDate.year, 4, 10, QLatin1Char('0'));
    const QString monthText = QStringLiteral("%1").arg(CurrentDate.month, FormatLeadingZeroMonth ? 2 : 1, 10, QLatin1Char('0'));
    const QString dayText = QStringLiteral("%1").arg(CurrentDate.day, FormatLeadingZeroDay ? 2 : 1, 10, QLatin1Char('0'));

    m_displayPosition = {-1, -1, -1, -1};
    QString text;
    int pos = 0;
    for (int p = 0; p < 3; ++p) {
        const int kind = FormatDateOrder[p];
        QString part;
        switch (kind) {
        case SegmentYear:
            part = yearText;
            iPositionYearStart = pos;
            iPositionYearLength = part.size();
            break;
        case SegmentMonth:
            part = monthText;
            iPositionMonthStart = pos;
            iPositionMonthLength = part.size();
            break;
        case SegmentDay:
            part = dayText;
            iPositionDayStart = pos;
            iPositionDayLength = part.size();
            break;
        default:
            break;
        }
        if (kind != SegmentNone)
            m_displayPosition[kind] = p;
        text += part;
        pos += part.size();
        if (p < 2) {
            text += FormatDateSep;
            pos += FormatDateSep.size();
        }
    }
    Text = text;

    int kind = request;
    if (request == SelectFirstSegment) {
        kind = FormatDateOrder[0];
    } else if (request == SelectNextSegment || request == SelectPreviousSegment) {
        // Example: with order m, d, y and the day selected, q is 1, so next picks the year and
        // previous the month.
        const int q = (iLastFrameType >= SegmentYear && iLastFrameType <= SegmentDay) ? m_displayPosition[iLastFrameType] : -1;
        const int target = request == SelectNextSegment ? q + 1 : q - 1;
        // Callers ask only where a neighbour exists; otherwise keep the segment.
        kind = (target >= 0 && target <= 2) ? FormatDateOrder[target] : iLastFrameType;
    }
    if (kind < SegmentNone || kind > SegmentDay)
        kind = SegmentNone;

    if (!HasFocus || kind == SegmentNone) {
        // Without the focus iLastFrameType becomes SegmentNone. A key then only redraws until the
        // field is focused again.
        iLastFrameType = HasFocus ? kind : int(SegmentNone);
        showSelection(0, 0);
    } else {
        iLastFrameType = kind;
        showSelection(segmentStart(kind), segmentLength(kind));
    }
}

void DateSegmentEditor::GotFocus()
{
    HasFocus = true;
    UpdateDateDisplay(SelectFirstSegment);
}

void DateSegmentEditor::LostFocus()
{
    HasFocus = false;
    UpdateDateDisplay(SegmentNone);
}

void DateSegmentEditor::MouseDown(int c)
{
    UpdateDateDisplay(segmentAt(c));
}

void DateSegmentEditor::SelChange(int start, int length)
{
    if (assigningSelection)
        return;
    FlagGuard assigning(assigningSelection);
    if (!HasFocus) {
        iLastFrameType = SegmentNone;
        // Redraws only when either side has a selection, so a widget already at 0, 0 gets no
        // further signal.
        if (SelStart != 0 || SelLength != 0 || start != 0 || length != 0)
            showSelection(0, 0);
        return;
    }
    const int kind = segmentAt(start);
    iLastFrameType = kind;
    const int targetStart = kind == SegmentNone ? 0 : segmentStart(kind);
    const int targetLength = kind == SegmentNone ? 0 : segmentLength(kind);
    // The widget's selection is recorded first, and showSelection replaces it only when it is not
    // exactly the segment. Example: a drag over "3/20" snaps to the month "3".
    SelStart = start;
    SelLength = length;
    if (start != targetStart || length != targetLength)
        showSelection(targetStart, targetLength);
}

bool DateSegmentEditor::KeyDown(const QString &key)
{
    const int code = key.isEmpty() ? 0 : key.at(0).unicode();
    if (iLastFrameType != SegmentYear && iLastFrameType != SegmentMonth && iLastFrameType != SegmentDay) {
        // With no segment selected every key is consumed, so no digit or arrow reaches QLineEdit.
        UpdateDateDisplay(SegmentNone);
        return true;
    }
    int q = -1;
    for (int p = 0; p < 3; ++p)
        if (FormatDateOrder[p] == iLastFrameType)
            q = p;

    switch (code) {
    case CodeTab:
    case CodeRight:
        // On the last segment Tab and Right are not consumed and go on to the widget.
        if (q < 2) {
            UpdateDateDisplay(SelectNextSegment);
            return true;
        }
        return false;
    case CodeLeft:
        if (q != 0)
            UpdateDateDisplay(SelectPreviousSegment);
        return true;
    case CodeUp:
        Up();
        return true;
    case CodeDown:
        Down();
        return true;
    default:
        break;
    }
    if (key.size() == 1 && code >= '0' && code <= '9')
        digitEntry(code - '0');
    // Not consumed: the text field's own handling follows, and being
    // read-only it changes nothing.
    return false;
}

void DateSegmentEditor::digitEntry(int digit)
{
    const int kind = iLastFrameType;
    // The segment's current text carries over: the new digit is appended to its last one or two
    // digits.
    const QString shown = Text.mid(segmentStart(kind), segmentLength(kind));
    SimpleDate d = CurrentDate;
    switch (kind) {
    case SegmentDay: {
        const QString carried = FormatLeadingZeroDay ? shown.right(2) : shown.right(1);
        // Example: day "05" with leading zeros and a typed 3 gives 53. That is above the month's
        // length, so the day restarts as 3. A typed 0 on "01" gives 10.
        int day = carried.toInt() * 10 + digit;
        if (day > DaysInMonth(d))
            day = digit;
        // A lone 0, or a restart on 0, becomes 1. Example: 0 typed on "31" in a 30-day month.
        if (day == 0)
            day = 1;
        d.day = day;
        break;
    }
    case SegmentMonth: {
        const QString carried = FormatLeadingZeroMonth ? shown.right(2) : shown.right(1);
        int month = carried.toInt() * 10 + digit;
        if (month >= 13)
            month = digit;
        if (month == 0)
            month = 1;
        // The day is cut to the new month's length first, e.g. day 31 moving to month 4 becomes
        // 30.
        d.day = std::min(d.day, SimpleDate::daysInMonth(d.year, month));
        d.month = month;
        break;
    }
    case SegmentYear: {
        // The year's first digit is dropped and the new one appended. Example: typing 2, 0, 2, 4
        // on "1999" gives 9992, 9920, 9202, then 2024.
        int year = shown.mid(1).toInt() * 10 + digit;
        if (year > kMaxYear)
            year = digit;
        d.day = std::min(d.day, SimpleDate::daysInMonth(year, d.month));
        d.year = year;
        break;
    }
    default:
        return;
    }
    CurrentDate = d;
    UpdateDateDisplay(kind);
    raiseDateChanged();
}

void DateSegmentEditor::Up()
{
    step(1);
}

void DateSegmentEditor::Down()
{
    step(-1);
}

void DateSegmentEditor::step(int delta)
{
    const int kind = iLastFrameType;
    SimpleDate d = CurrentDate;
    switch (kind) {
    case SegmentYear: {
        // Wraps over 0 to 9999: down from 0 gives 9999, up from 9999 gives 0. Adding kMaxYear + 1
        // keeps the operand of % from going negative.
        const int year = (d.year + delta + kMaxYear + 1) % (kMaxYear + 1);
        d.day = std::min(d.day, SimpleDate::daysInMonth(year, d.month));
        d.year = year;
        break;
    }
    case SegmentMonth: {
        // Example: down from month 1 gives (0 - 1 + 12) % 12 + 1 = 12.
        const int month = (d.month - 1 + delta + 12) % 12 + 1;
        d.day = std::min(d.day, SimpleDate::daysInMonth(d.year, month));
        d.month = month;
        break;
    }
    case SegmentDay: {
        const int n = DaysInMonth(d);
        // Wraps within the current month, e.g. up from day 31 in a 31-day month gives 1.
        d.day = (d.day - 1 + delta + n) % n + 1;
        break;
    }
    default:
        return;
    }
    CurrentDate = d;
    raiseDateChanged();
    UpdateDateDisplay(kind);
}

void DateSegmentEditor::SetCurrentDate(const SimpleDate &d)
{
    CurrentDate = limited(d);
    raiseDateChanged();
    // Keeps the selected segment. Without the focus it is SegmentNone, so nothing is selected.
    UpdateDateDisplay(iLastFrameType);
}

void DateSegmentEditor::raiseDateChanged()
{
    if (dateChanged)
        dateChanged();
}
