/*
 * Passes the modCommon store routines on to a SettingsStore that is built anew on each call from
 * the App's support path. Also fills a combo box or the connection fields from that store,
 * answering the store's Outcome. No store is kept between calls, so a support path set later is
 * used by the next call.
 */
#include "StoreFunctions.h"

#include "app/App.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace modCommon {

SettingsStore SettingsStoreOf()
{
    const App *app = App::instance();
    // Without an App the store gets an empty folder; the connect dialog checks for an empty
    // database path before it saves.
    return SettingsStore(app ? app->SupportFilesPath : QString());
}

QString SettingsDatabasePath()
{
    return SettingsStoreOf().databasePath();
}

Outcome CreateSettingsDatabase()
{
    return SettingsStoreOf().create();
}

Outcome AddConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                      const QString &port, const QString &username)
{
    return SettingsStoreOf().addConnection({connectionName, databaseType, server, port, username});
}

Outcome UpdateConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                         const QString &port, const QString &username)
{
    return SettingsStoreOf().updateConnection({connectionName, databaseType, server, port, username});
}

Outcome DeleteConnection(const QString &connectionName)
{
    return SettingsStoreOf().deleteConnection(connectionName);
}

Outcome PopulatePopupMenu(const QString &selectStatement, QComboBox *popup)
{
    // A null popup fails with text of its own, before anything is changed.
    if (!popup)
        return Outcome::failed(ResultNilObject, QStringLiteral("There is no popup to fill."));
    // Filling is not a choice: the popup's change handler must not run, and
    // no row stays selected (Qt would select the first one added).
    const QSignalBlocker blocker(popup);
    popup->clear();
    popup->addItem(QString());
    popup->setCurrentIndex(-1);
    // The values are added whatever the outcome, and the outcome is then answered, so a caller may
    // ignore it as the connect dialog does.
    const SettingsStore::Values names = SettingsStoreOf().firstColumn(selectStatement);
    popup->addItems(names.values);
    popup->setCurrentIndex(-1);
    return names.outcome;
}

Outcome ShowConnectionDetails(const QString &connectionName, QComboBox *databaseTypes, QLineEdit *host,
                              QLineEdit *port, QLineEdit *username, QLineEdit * /*password*/,
                              QCheckBox * /*windowsAuthentication*/, QWidget * /*window*/)
{
    const SettingsStore::Found found = SettingsStoreOf().connection(connectionName);
    // Both a failed lookup and a name with no saved connection return the lookup's outcome, with
    // no field changed.
    if (!found.outcome || !found.connection)
        return found.outcome;
    const SavedConnection &saved = *found.connection;
    if (!databaseTypes || !host || !port || !username)
        return Outcome::failed(ResultNilObject, QStringLiteral("There are no fields to fill."));
    // Selecting the type runs its change handler, which may write a default
    // port; the stored port is set afterwards and wins.
    for (int i = 0; i < databaseTypes->count(); ++i)
        if (databaseTypes->itemText(i) == saved.databaseType)
            databaseTypes->setCurrentIndex(i);
    // If no item matches the stored type, the popup keeps its current type while the server fields
    // are still set.
    host->setText(saved.server);
    port->setText(saved.port);
    username->setText(saved.username);
    return Outcome::done();
}

} // namespace modCommon
