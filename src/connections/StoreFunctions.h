#pragma once
#include "core/connections/SettingsStore.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// The saved-connection store as the windows use it: the store in
// App.SupportFilesPath, and the two routines that fill a window's controls
// from it. None shows a message: each answers the store's outcome, whose
// text says what failed.
namespace modCommon {

// The store of the settings file in the support folder.
SettingsStore SettingsStoreOf();
// App::SupportFilesPath + "/settings.db"; empty while the support folder is unknown.
QString SettingsDatabasePath();
Outcome CreateSettingsDatabase();
Outcome AddConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                      const QString &port, const QString &username);
Outcome UpdateConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                         const QString &port, const QString &username);
Outcome DeleteConnection(const QString &connectionName);
// Empties popup, adds an empty first row, then the first column of each row
// that selectStatement returns. Leaves no row selected and raises no change
// of its own.
Outcome PopulatePopupMenu(const QString &selectStatement, QComboBox *popup);
// Loads the saved connection of that name: selects its type in the type
// popup (running the popup's change handler), then sets server, port and
// user name, in this order. The password field, the check box and the window
// are neither read nor changed.
Outcome ShowConnectionDetails(const QString &connectionName, QComboBox *databaseTypes, QLineEdit *host,
                              QLineEdit *port, QLineEdit *username, QLineEdit *password,
                              QCheckBox *windowsAuthentication, QWidget *window);

} // namespace modCommon
