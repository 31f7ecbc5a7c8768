/*
 * Checks the server fields in a fixed order and answers the message for the first one that is
 * empty.
 */
#include "RequiredFields.h"

QString missingServerField(const QString &host, const QString &port, const QString &username,
                           const std::optional<QString> &password)
{
    if (host.isEmpty())
        return QStringLiteral("Please specify a Server.");
    if (port.isEmpty())
        return QStringLiteral("Please specify a Port.");
    if (username.isEmpty())
        return QStringLiteral("Please specify a Username.");
    // An absent password (nullopt) is never asked for; only a password that was passed and is
    // empty is refused.
    if (password && password->isEmpty())
        return QStringLiteral("Please specify a Password.");
    return QString();
}
