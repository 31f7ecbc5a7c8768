#pragma once
#include "core/searchform/ColumnTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

// The criteria operators of each column type and the fixed value lists of
// date and Boolean rows.
namespace SearchForm {

// A divider row of an operator list. No operator text is empty, so an empty
// entry always means a separator.
bool isOperatorSeparator(const QString &entry);

// The rows of a criteria row's operator list for a column type tag, in
// order, separators as empty texts. The first row is the one chosen after
// every rebuild.
QStringList operatorsForTag(ColumnTypeTag tag);

// Quoted lists as the value-list callers pass them.
inline constexpr const char *kPeriodValues = "'this week','this month','this quarter','this year'";
inline constexpr const char *kBooleanDisplayValues = "'True','False'";
inline constexpr const char *kBooleanTagValues = "'1','0'";

struct ValueListEntry {
    QString text;
    QString tag;         // the row tag, a text
    bool hasTag = false; // the blank first row carries none
};

// A criteria row's value list filled from a display list and a tag list:
// a blank first row, then one row per display item tagged with the tag item
// at the same place. Each list loses its first and last character (its outer
// quotes) and is split at "','" only, so an item may hold quotes and commas.
// Tag items beyond the display items are ignored.
QList<ValueListEntry> valueListEntries(const QString &displayList, const QString &tagList);
// The display and tag lists of a value-list kind (both empty for None).
QString valueListDisplayText(ValueListKind kind);
QString valueListTagText(ValueListKind kind);

} // namespace SearchForm
