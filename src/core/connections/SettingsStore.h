#pragma once
#include <QString>

class EncryptedSettingsFile;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// The saved-connection store: named server connections (type, server, port,
// user name; never a password) in the encrypted settings database
// "settings.db" in the support folder. Every function opens the file afresh,
// does its work and lets go; none shows a message: each answers a result code.
// Every change (add, update, delete, creating the file) holds the file's
// change lock while it reads, changes and writes the file, so that several
// programs can save at once; a change that cannot get the lock within a few
// seconds answers StoreError and changes nothing.
namespace modCommon {

inline constexpr int StoreOk = 0;
inline constexpr int StoreError = 1;
inline constexpr int StoreNotOpened = 2;
inline constexpr int StoreNilObject = 3;

// App::SupportFilesPath + "/settings.db"; empty while the support folder is unknown.
QString SettingsDatabasePath();
// The store's file test: the settings file is present when its path names an
// existing file that is not hidden.
bool SettingsFilePresent();

// Creates the support folder (with any missing parents) and a new settings
// database with the tables connection and favorite, written in one piece.
// A file that another program made meanwhile is kept as it is.
int CreateSettingsDatabase();
int AddConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                  const QString &port, const QString &username);
// Changes every row of that name; with no settings file, adds the connection.
int UpdateConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                     const QString &port, const QString &username);
// Removes every row of that name.
int DeleteConnection(const QString &connectionName);
// Opens the settings file with the key, for readers outside the store. False
// (with file.errorString()) when it does not open. A file that lacks its
// tables is given them first.
bool OpenSettingsDatabase(EncryptedSettingsFile &file);
// Empties popup, adds an empty first row, then the first column of each row
// that selectStatement returns. Leaves no row selected and raises no change
// of its own.
int PopulatePopupMenu(const QString &selectStatement, QComboBox *popup);
// Loads the saved connection of that name: selects its type in the type
// popup (running the popup's change handler), then sets server, port and
// user name, in this order. The password field, the check box and the window
// are neither read nor changed.
int ShowConnectionDetails(const QString &connectionName, QComboBox *databaseTypes, QLineEdit *host,
                          QLineEdit *port, QLineEdit *username, QLineEdit *password,
                          QCheckBox *windowsAuthentication, QWidget *window);

} // namespace modCommon
