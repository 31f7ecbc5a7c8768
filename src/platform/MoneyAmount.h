#pragma once
#include <QString>

// An amount as databases show money: a currency sign before it, commas
// grouping its digits by three, a minus sign or parentheses for a negative
// amount ("$1,000.00", "-$5.00", "($5.00)"). One reader for what the user
// types and for money a SQLite file keeps as text, so that both stand for
// the same number.
namespace MoneyAmount {

// The amount as a plain decimal number ("1000.00", "-5.00"); empty when the
// text is no amount. A sign that names a fraction of the unit (cent, mill)
// is no currency sign: fifty cents are not 50. Whether a double holds the
// number is the caller's question.
QString plainNumber(const QString &text);

} // namespace MoneyAmount
