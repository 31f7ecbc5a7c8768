#pragma once
#include <QString>
#include <QStringList>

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

// One value as it is written into a list: between double quotes, inner
// ones doubled, when it holds a comma or a double quote or starts or ends
// with blanks (and is not blank); otherwise as it is.
QString written(const QString &value);

// The text after picked values are added to current, in their order: each
// is written after ", ", except that while the text is blank the next value
// replaces it.
QString appendPicked(const QString &current, const QStringList &values);

} // namespace ValueList
