#pragma once
#include "core/querybuilder/ColumnTypeTags.h"

#include <QList>
#include <QString>

// Which value controls a criteria row shows for its operator and column type
// tag, where they stand and what its button says. The window hides the
// row's value controls, applies this and shows what it lists.
namespace SearchForm {

enum class ValueControl {
    TxtLower,  // txtValueLowerRange
    DtcLower,  // dtcValueLowerRange
    UdaLower,  // udaLowerRange
    LblAnd,    // lblAnd
    TxtUpper,  // txtValueUpperRange
    DtcUpper,  // dtcValueUpperRange
    UdaUpper,  // udaUpperRange
    PopValues, // popValues
    Button,    // cmdShowValuesCalendar
};

// The control array name of a value control.
QString valueControlName(ValueControl control);
// The row's value controls in the order they are hidden before a new arrangement.
QList<ValueControl> valueControlsHideOrder();

inline constexpr const char *kSourceCriteriaField = "Criteria Field";
inline constexpr const char *kSourceOperator = "Operator";
inline constexpr const char *kShowValuesCaption = "Show Values";
inline constexpr const char *kCalendarCaption = "Calendar";
inline constexpr const char *kShowValuesHelp =
    "Click to see all distinct values in this field. Note: This may take time if table has too many records.";
inline constexpr const char *kCalendarHelp = "Click to select date from a calendar.";

// A Left or Width left as the control has it.
inline constexpr int kKeep = -1;

struct ShownValueControl {
    ValueControl control;
    int left = kKeep;
    int width = kKeep;
    bool operator==(const ShownValueControl &) const = default;
};

struct ValueControlsLayout {
    // In the order they are shown; the button, when shown, comes last.
    QList<ShownValueControl> shown;
    // Set on the button before it is shown; empty when the button stays hidden.
    QString buttonCaption;
    QString buttonHelpTag;
    // "is within": select the value list's second entry, the first period.
    bool selectFirstPeriod = false;
    // A new field: both date fields show today ...
    bool setDatesToToday = false;
    // ... and both value texts are emptied.
    bool emptyValueTexts = false;

    bool shows(ValueControl c) const;
};

// The arrangement for a row's operator and tag. source is "Criteria Field"
// (the field changed: dates to today, texts emptied) or "Operator".
ValueControlsLayout DisplayValueFields(ColumnTypeTag tag, const QString &op, const QString &source);

// The arrangement of a row when the form is first shown for a table: that of
// the tag's first operator, with nothing reset.
ValueControlsLayout startingValueControls(ColumnTypeTag tag);

// Top of the two Match options below the last of rowCount shown rows.
inline int matchOptionsTop(int rowCount)
{
    return 33 * rowCount + 74;
}

} // namespace SearchForm
