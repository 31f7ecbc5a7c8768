/*
 * Reads the connect fields into a ConnectionDetails value, and reads the type popup's visible text
 * into a DatabaseKind.
 */
#include "ConnectionFields.h"

#include "platform/DatabaseKindDescription.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

DatabaseKind kindChosenIn(const QComboBox *databaseTypes)
{
    // The kind is read from the item's visible text, so the popup's items must carry texts that
    // databaseKindOf recognises.
    return databaseKindOf(databaseTypes->currentText());
}

ConnectionDetails connectionFromFields(DatabaseKind kind, const QLineEdit *host, const QLineEdit *port,
                                       const QLineEdit *username, const QLineEdit *password,
                                       const QCheckBox *windowsAuthentication)
{
    // The password is trimmed like the other fields, so leading and trailing spaces are dropped.
    // The system-login flag is set only when all three of its conditions hold.
    return ConnectionDetails{
        .kind = kind,
        .host = host->text().trimmed(),
        .port = port->text().trimmed(),
        .username = username->text().trimmed(),
        .password = password->text().trimmed(),
        .windowsAuthentication = describeKind(kind).systemLogin && windowsAuthentication->isEnabled()
            && windowsAuthentication->isChecked(),
    };
}
