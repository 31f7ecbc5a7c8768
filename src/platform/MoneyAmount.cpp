/*
 * Turns money text into a plain decimal number. One pattern finds an optional opening parenthesis,
 * a sign, a currency sign other than the excluded ones, a second sign, the digits and a closing
 * parenthesis. The code then checks that the parentheses pair and that just one mark makes the
 * amount negative.
 */
#include "platform/MoneyAmount.h"

#include <QRegularExpression>

namespace MoneyAmount {

QString plainNumber(const QString &text)
{
    // Signs, symbol and parentheses are checked in code: the pattern only finds them.
    static const QRegularExpression money(QStringLiteral(
        "^(\\()?\\s*([-+])?\\s*((?![\\x{A2}\\x{FFE0}\\x{20A5}\\x{20B0}])\\p{Sc})?\\s*([-+])?\\s*"
        "([0-9]{1,3}(?:,[0-9]{3})+(?:\\.[0-9]*)?|[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)"
        "\\s*(\\))?$"));
    const QRegularExpressionMatch m = money.match(text.trimmed());
    if (!m.hasMatch())
        return QString();
    const bool parentheses = m.hasCaptured(1);
    if (parentheses != m.hasCaptured(6))
        return QString();
    // "(-$5)" counts two and gives empty; "-$1,000.00" counts one and gives "-1000.00".
    const int signs = int(m.hasCaptured(2)) + int(m.hasCaptured(4)) + int(parentheses);
    if (signs > 1)
        return QString();
    const bool negative = parentheses || m.captured(2) == QLatin1String("-") || m.captured(4) == QLatin1String("-");
    QString amount = m.captured(5);
    amount.remove(QLatin1Char(','));
    if (negative)
        amount.prepend(QLatin1Char('-'));
    return amount;
}

} // namespace MoneyAmount
