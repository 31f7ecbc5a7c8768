#pragma once
#include "platform/SimpleDate.h"

#include <QString>
#include <array>
#include <functional>

// The segmented date field without its widget: the date, the text built from
// it in the system's short-date conventions, which segment is selected, and
// what clicks, keys and steps do to them. DateFieldZRN shows the text and the
// selection and passes the widget's events in; tests drive this class directly.
class DateSegmentEditor {
public:
    // Segment kinds (values of iLastFrameType and of FormatDateOrder).
    enum Segment { SegmentNone = 0, SegmentYear = 1, SegmentMonth = 2, SegmentDay = 3 };
    // Selection requests for UpdateDateDisplay besides a segment kind.
    enum SelectionRequest { SelectFirstSegment = -1, SelectNextSegment = -2, SelectPreviousSegment = -3 };
    // Character codes of the keys that move between segments and step them.
    enum KeyCode { CodeTab = 9, CodeLeft = 28, CodeRight = 29, CodeUp = 30, CodeDown = 31 };

    // The field opens: it shows today's date, has no focus and selects nothing.
    void Open(const SimpleDate &today);

    // Rebuilds the text from CurrentDate and selects the requested segment
    // (a kind 0 to 3, or a SelectionRequest); without the focus it selects nothing.
    void UpdateDateDisplay(int request);

    void GotFocus();
    void LostFocus();
    // A click on character position c. The caller gives the field the focus first.
    void MouseDown(int c);
    // The text field's selection moved to (start, length); with no selection,
    // start is the caret position.
    void SelChange(int start, int length);
    // A key by its text (its first character's code decides); true when consumed.
    bool KeyDown(const QString &key);

    // Step the selected segment by one, wrapping within its range.
    void Up();
    void Down();

    // Takes d's value (limited to the field's ranges), then redraws keeping the selected segment.
    void SetCurrentDate(const SimpleDate &d);

    static int DaysInMonth(const SimpleDate &d);

    // The segment kind that a click or a selection at character position c
    // lands on: day, month, year tested in that order, bounds inclusive.
    int segmentAt(int c) const;
    int segmentStart(int kind) const;
    int segmentLength(int kind) const;
    QString selectedText() const { return Text.mid(SelStart, SelLength); }

    // Called (while assigningSelection is set) whenever Text or the selection
    // was changed here and must be shown.
    std::function<void()> displayChanged;
    // Raised whenever a key, a step or SetCurrentDate sets the date, also to the same value.
    std::function<void()> dateChanged;

    SimpleDate CurrentDate;
    bool HasFocus = false;
    int iPositionYearStart = 0;
    int iPositionYearLength = 0;
    int iPositionDayStart = 0;
    int iPositionDayLength = 0;
    int iPositionMonthStart = 0;
    int iPositionMonthLength = 0;
    bool assigningSelection = false;
    int iLastFrameType = SegmentNone;
    std::array<int, 3> FormatDateOrder{SegmentNone, SegmentNone, SegmentNone};
    QString FormatDateSep;
    bool FormatLeadingZeroDay = false;
    bool FormatLeadingZeroMonth = false;
    bool FormatShowCentury = false;

    // The text field's text and selection as this class last set them.
    QString Text;
    int SelStart = 0;
    int SelLength = 0;

private:
    void showSelection(int start, int length);
    void digitEntry(int digit);
    void step(int delta);
    void raiseDateChanged();

    // Display position of each kind in the last redraw, -1 when not shown.
    std::array<int, 4> m_displayPosition{-1, -1, -1, -1};
};
