#pragma once
#include <QString>
#include <optional>

// What the connect dialog and the connections manager ask before they use a
// server's details: the message for the first empty field, in the order
// server, port, user name and then password (where the window asks for
// one); empty when every field is filled. The caller trims the texts.
QString missingServerField(const QString &host, const QString &port, const QString &username,
                           const std::optional<QString> &password = std::nullopt);
