/*
 * Keeps saved connections in an encrypted settings file in the support folder, opened with the
 * program's settings key, through routines that answer Store codes and never throw. Each call
 * opens its own EncryptedSettingsFile, runs one statement and drops it on return, so no handle
 * lives between calls. Adding a connection and filling a popup first create the file with both
 * tables when the presence test fails, and updating falls back to adding. Deleting and showing
 * details open the file as it is and answer StoreNotOpened when it will not open. Every routine
 * catches any exception as StoreError.
 */
#include "SettingsStore.h"

#include "app/App.h"
#include "platform/EncryptedSettingsFile.h"
#include "platform/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// The connection table has no password column: only the type, server, port and user name are
// stored under a name.
const QString kCreateConnection = QStringLiteral(
    "create table connection (connection_name varchar,database_type varchar,server varchar,port varchar,username varchar)");
// Made together with connection when the file is created; no routine here reads or writes it.
const QString kCreateFavorite = QStringLiteral(
    "create table favorite (favorite_id integer primary key autoincrement,favorite_name varchar,database_type "
    "varchar,host varchar,port varchar,database_file varchar)");

// The support folder, made with its missing parents; the folder itself is
// private to the user.
bool makeSupportFolder(const QString &folder)
{
    // An existing folder is left as it is, whatever its permissions.
    if (QFileInfo(folder).isDir())
        return true;
    const QFileInfo info(folder);
    // The parents are made first with default permissions; only the folder itself gets owner-only
    // read, write and search.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // If mkdir fails but the folder exists by now, that still counts as success.
    return QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || QFileInfo(folder).isDir();
}

// Creates the file when the file test finds it absent; false when that fails.
bool ensureSettingsFile()
{
    // Short-circuits, so an existing file is never created again.
    return modCommon::SettingsFilePresent() || modCommon::CreateSettingsDatabase() == modCommon::StoreOk;
}

} // namespace

namespace modCommon {

QString SettingsDatabasePath()
{
    // Empty when there is no App or its support path is still empty; every caller treats that as
    // failure.
    const App *app = App::instance();
    if (!app || app->SupportFilesPath.isEmpty())
        return QString();
    return app->SupportFilesPath + QStringLiteral("/settings.db");
}

bool SettingsFilePresent()
{
    const QString path = SettingsDatabasePath();
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A hidden file at the path counts as absent.
    return info.isFile() && !info.isHidden();
}

int CreateSettingsDatabase()
{
    try {
        const QString path = SettingsDatabasePath();
        if (path.isEmpty())
            return StoreError;
        // A folder that cannot be made shows up as the file creation failing.
        makeSupportFolder(App::instance()->SupportFilesPath);
        // A failed create answers StoreNotOpened; a failed table statement answers StoreError.
        EncryptedSettingsFile file(path);
        if (!file.create(ProgramSettings::settingsKey()))
            return StoreNotOpened;
        // The tables are made in order, so if favorite fails, the file is left with the connection
        // table only.
        if (!file.execute(kCreateConnection) || !file.execute(kCreateFavorite))
            return StoreError;
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

int AddConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                  const QString &port, const QString &username)
{
    try {
        // The first save creates the file and its tables.
        if (!ensureSettingsFile())
            return StoreError;
        EncryptedSettingsFile file(SettingsDatabasePath());
        if (!file.open(ProgramSettings::settingsKey()))
            return StoreNotOpened;
        // A save that did not reach the disk must not be reported as done.
        if (!file.execute(QStringLiteral("insert into connection (connection_name,database_type,server,port,username) "
                                         "values (?,?,?,?,?)"),
                          {connectionName, databaseType, server, port, username}))
            return StoreError;
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

int UpdateConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                     const QString &port, const QString &username)
{
    try {
        // With no file there is nothing to update, so the row is added instead, which also creates
        // the file.
        if (!SettingsFilePresent())
            return AddConnection(connectionName, databaseType, server, port, username);
        EncryptedSettingsFile file(SettingsDatabasePath());
        if (!file.open(ProgramSettings::settingsKey()))
            return StoreNotOpened;
        // The name is bound last and is the match key; every row with that name gets the other
        // four values.
        if (!file.execute(QStringLiteral("update connection set database_type = ?, server = ?, port = ?, username = ? "
                                         "where connection_name = ?"),
                          {databaseType, server, port, username, connectionName}))
            return StoreError;
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

int DeleteConnection(const QString &connectionName)
{
    try {
        // Unlike adding, this does not create the file first.
        EncryptedSettingsFile file(SettingsDatabasePath());
        if (!file.open(ProgramSettings::settingsKey()))
            return StoreNotOpened;
        // Removes every row with that name.
        if (!file.execute(QStringLiteral("delete from connection where connection_name = ?"), {connectionName}))
            return StoreError;
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

int PopulatePopupMenu(const QString &selectStatement, QComboBox *popup)
{
    try {
        // A null popup answers StoreNilObject before anything is changed.
        if (!popup)
            return StoreNilObject;
        // Filling is not a choice: the popup's change handler must not run,
        // and no row stays selected (Qt would select the first one added).
        const QSignalBlocker blocker(popup);
        popup->clear();
        // The empty first row is added before the file is read, so after any failure below the
        // popup holds just that row.
        popup->addItem(QString());
        popup->setCurrentIndex(-1);

        if (!ensureSettingsFile())
            return StoreError;
        EncryptedSettingsFile file(SettingsDatabasePath());
        if (!file.open(ProgramSettings::settingsKey()))
            return StoreNotOpened;
        EncryptedSettingsFile::Rows rows;
        // A failed select, or a result with no columns, answers StoreNilObject.
        if (!file.select(selectStatement, {}, rows) || rows.columns.isEmpty())
            return StoreNilObject;
        // Only the first column is shown; with select * on connection, that is connection_name.
        for (const QVariantList &row : std::as_const(rows.rows))
            popup->addItem(row.value(0).toString());
        // Reset again after adding, so no row is current on return.
        popup->setCurrentIndex(-1);
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

int ShowConnectionDetails(const QString &connectionName, QComboBox *databaseTypes, QLineEdit *host,
                          QLineEdit *port, QLineEdit *username, QLineEdit * /*password*/,
                          QCheckBox * /*windowsAuthentication*/, QWidget * /*window*/)
{
    try {
        EncryptedSettingsFile file(SettingsDatabasePath());
        if (!file.open(ProgramSettings::settingsKey()))
            return StoreNotOpened;
        EncryptedSettingsFile::Rows rows;
        // A failed select answers StoreNilObject; a name with no row answers StoreOk and leaves
        // the fields as they were.
        if (!file.select(QStringLiteral("select * from connection where connection_name = ?"), {connectionName}, rows))
            return StoreNilObject;
        if (rows.rows.isEmpty())
            return StoreOk;
        // The field pointers are checked only after a match, so null fields with an unknown name
        // still answer StoreOk.
        if (!databaseTypes || !host || !port || !username)
            return StoreNilObject;

        const QVariantList &row = rows.rows.first();
        // Columns are looked up by name in the result, so their order does not matter; a missing
        // column reads as empty text.
        auto column = [&](const char *name) {
            const int i = rows.columns.indexOf(QLatin1String(name));
            return i >= 0 ? row.value(i).toString() : QString();
        };
        // The loop below selects each item whose text matches, so with duplicates the last one
        // wins; with no match the popup keeps its type.
        const QString storedType = column("database_type");
        // Selecting the type runs its change handler, which may write a
        // default port; the stored port is set afterwards and wins.
        for (int i = 0; i < databaseTypes->count(); ++i)
            if (databaseTypes->itemText(i) == storedType)
                databaseTypes->setCurrentIndex(i);
        host->setText(column("server"));
        port->setText(column("port"));
        username->setText(column("username"));
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

} // namespace modCommon
