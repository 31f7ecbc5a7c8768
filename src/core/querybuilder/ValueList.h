#pragma once
#include "core/querybuilder/ColumnTypeTags.h"

#include <QString>
#include <QStringList>
#include <optional>

class SqlDialect;

// The value list of an "is" / "is not" criterion: the one reader of the
// list's text and the one writer of values picked into it.
//
// Items are separated by commas and trimmed; blank ones are skipped. An
// item written between double quotes (a double quote inside doubled) is
// taken whole, commas and surrounding blanks included, so that a value
// holding a comma keeps its identity. An item that is not exactly that
// (no closing quote, or text after it) reads as a plain item, so a list
// typed without double quotes reads as it always has.
namespace ValueList {

// The items of a list's text, in order, repeats kept.
QStringList items(const QString &text);

// The values of a numeric field's list: as the description shows them (as
// items() reads them) and as the statement takes them
// (SqlDialect::readNumber).
struct Numbers {
    QStringList typed;
    QStringList numbers;
};
// The list of a numeric field of that column type tag, read alike for the
// checks and the statement; nothing when an item is not a number of the
// field, or one the database would not read as typed
// (SqlDialect::readsAsTyped). On a money field (Currency) a comma, or a run of
// commas, with a digit right before and right after it stands inside an
// amount, as money is shown: it never separates items. "$1,000.00" is one
// amount, and "$1,00" or "$1,,000", which are no amounts, are refused
// rather than searched for their pieces ($1 and 0). Amounts holding a comma
// are listed in double quotes, as picked values are written, or after ", ".
// On SQLite, whose number columns may keep amounts as text, an item with a
// currency sign is such an amount in any number field. Other numeric
// fields split at every comma.
std::optional<Numbers> numbers(ColumnTypeTag tag, const QString &text, const SqlDialect &dialect);
// The number of a numeric field's one value (value()), read as a list's
// item is; empty when it is none.
QString number(ColumnTypeTag tag, const QString &text, const SqlDialect &dialect);

// The one value of a field that takes one (a comparison, each bound of a
// range): a text that is one double-quoted value, as a picked value is
// written, is that value; any other text is itself, commas and all.
QString value(const QString &text);

// One value as it is written into a list: between double quotes, inner
// ones doubled, when it holds a comma or a double quote, starts or ends
// with blanks, or is blank or empty; otherwise as it is.
QString written(const QString &value);

// The text after picked values are added to current, in their order: each
// is written after ", ", except that the first replaces a current text that
// is blank.
QString appendPicked(const QString &current, const QStringList &values);

} // namespace ValueList
