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

const QString kCreateConnection = QStringLiteral(
    "create table connection (connection_name varchar,database_type varchar,server varchar,port varchar,username varchar)");
const QString kCreateFavorite = QStringLiteral(
    "create table favorite (favorite_id integer primary key autoincrement,favorite_name varchar,database_type "
    "varchar,host varchar,port varchar,database_file varchar)");

// The support folder, made with its missing parents; the folder itself is
// private to the user.
bool makeSupportFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QFileInfo info(folder);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || QFileInfo(folder).isDir();
}

// How long a change waits for another program's change to finish.
constexpr int kLockTimeoutMs = 5000;

// The create statements of the tables that the open file lacks.
QStringList missingTables(EncryptedSettingsFile &file)
{
    EncryptedSettingsFile::Rows rows;
    if (!file.select(QStringLiteral("select name from sqlite_master where type = 'table'"), {}, rows))
        return {};
    QStringList names;
    for (const QVariantList &row : std::as_const(rows.rows))
        names << row.value(0).toString();
    QStringList missing;
    if (!names.contains(QLatin1String("connection")))
        missing << kCreateConnection;
    if (!names.contains(QLatin1String("favorite")))
        missing << kCreateFavorite;
    return missing;
}

// Opens the file with the key and gives it the tables it lacks: such a file
// holds nothing to lose, and without them no save or list would ever work.
// A caller that does not hold the change lock has it taken for the repair,
// with the file read again under it. StoreNotOpened when the file does not
// open; StoreError when a repair was needed and failed.
int openWithTables(EncryptedSettingsFile &file, bool holdingLock)
{
    const QString key = ProgramSettings::settingsKey();
    if (!file.open(key))
        return modCommon::StoreNotOpened;
    const QStringList missing = missingTables(file);
    if (missing.isEmpty())
        return modCommon::StoreOk;
    if (holdingLock)
        return file.executeAll(missing) ? modCommon::StoreOk : modCommon::StoreError;
    SettingsFileLock lock(file.path());
    if (lock.lock(kLockTimeoutMs) != SettingsFileLock::Locked)
        return modCommon::StoreError;
    if (!file.open(key))
        return modCommon::StoreNotOpened;
    return file.executeAll(missingTables(file)) ? modCommon::StoreOk : modCommon::StoreError;
}

// Makes the file, with its tables, in one write. Runs under the change lock:
// another program may have made it since the caller looked, and replacing
// that file would lose what it has saved since.
int createHoldingLock(const QString &path)
{
    if (modCommon::SettingsFilePresent())
        return modCommon::StoreOk;
    EncryptedSettingsFile file(path);
    return file.create(ProgramSettings::settingsKey(), {kCreateConnection, kCreateFavorite})
        ? modCommon::StoreOk
        : modCommon::StoreNotOpened;
}

// The start of every change: take the change lock, make the file when it is
// absent and createWhenAbsent, then read it afresh under the lock, with its
// tables. wasAbsent tells whether it had to be made. A lock not obtained
// answers StoreError: the change is not made and must not be reported as made.
int openForChange(SettingsFileLock &lock, EncryptedSettingsFile &file, bool createWhenAbsent,
                  bool *wasAbsent = nullptr)
{
    const bool absent = !modCommon::SettingsFilePresent();
    if (absent && createWhenAbsent) // the lock file goes beside the settings file
        makeSupportFolder(App::instance()->SupportFilesPath);
    if (lock.lock(kLockTimeoutMs) != SettingsFileLock::Locked)
        return modCommon::StoreError;
    const bool absentNow = !modCommon::SettingsFilePresent();
    if (wasAbsent)
        *wasAbsent = absentNow;
    if (absentNow && createWhenAbsent && createHoldingLock(file.path()) != modCommon::StoreOk)
        return modCommon::StoreError;
    return openWithTables(file, true);
}

const QString kInsert = QStringLiteral(
    "insert into connection (connection_name,database_type,server,port,username) values (?,?,?,?,?)");

} // namespace

namespace modCommon {

QString SettingsDatabasePath()
{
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
        SettingsFileLock lock(path);
        switch (lock.lock(kLockTimeoutMs)) {
        case SettingsFileLock::Locked:
            break;
        case SettingsFileLock::Unavailable:
            return StoreNotOpened;
        case SettingsFileLock::TimedOut:
            return StoreError;
        }
        return createHoldingLock(path);
    } catch (...) {
        return StoreError;
    }
}

int AddConnection(const QString &connectionName, const QString &databaseType, const QString &server,
                  const QString &port, const QString &username)
{
    try {
        const QString path = SettingsDatabasePath();
        if (path.isEmpty())
            return StoreError;
        SettingsFileLock lock(path);
        EncryptedSettingsFile file(path);
        const int opened = openForChange(lock, file, true);
        if (opened != StoreOk)
            return opened;
        // A save that did not reach the disk must not be reported as done.
        if (!file.execute(kInsert, {connectionName, databaseType, server, port, username}))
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
        const QString path = SettingsDatabasePath();
        if (path.isEmpty())
            return StoreError;
        SettingsFileLock lock(path);
        EncryptedSettingsFile file(path);
        bool wasAbsent = false;
        const int opened = openForChange(lock, file, true, &wasAbsent);
        if (opened != StoreOk)
            return opened;
        // With no settings file, an update saves the connection as new.
        const bool ok = wasAbsent
            ? file.execute(kInsert, {connectionName, databaseType, server, port, username})
            : file.execute(QStringLiteral("update connection set database_type = ?, server = ?, port = ?, "
                                          "username = ? where connection_name = ?"),
                           {databaseType, server, port, username, connectionName});
        return ok ? StoreOk : StoreError;
    } catch (...) {
        return StoreError;
    }
}

int DeleteConnection(const QString &connectionName)
{
    try {
        const QString path = SettingsDatabasePath();
        if (path.isEmpty())
            return StoreNotOpened;
        SettingsFileLock lock(path);
        EncryptedSettingsFile file(path);
        const int opened = openForChange(lock, file, false);
        if (opened != StoreOk)
            return opened;
        if (!file.execute(QStringLiteral("delete from connection where connection_name = ?"), {connectionName}))
            return StoreError;
        return StoreOk;
    } catch (...) {
        return StoreError;
    }
}

bool OpenSettingsDatabase(EncryptedSettingsFile &file)
{
    return openWithTables(file, false) != StoreNotOpened;
}

int PopulatePopupMenu(const QString &selectStatement, QComboBox *popup)
{
    try {
        if (!popup)
            return StoreNilObject;
        // Filling is not a choice: the popup's change handler must not run,
        // and no row stays selected (Qt would select the first one added).
        const QSignalBlocker blocker(popup);
        popup->clear();
        popup->addItem(QString());
        popup->setCurrentIndex(-1);

        if (!SettingsFilePresent() && CreateSettingsDatabase() != StoreOk)
            return StoreError;
        EncryptedSettingsFile file(SettingsDatabasePath());
        // Reads take no lock: a write replaces the file whole.
        if (openWithTables(file, false) == StoreNotOpened)
            return StoreNotOpened;
        EncryptedSettingsFile::Rows rows;
        if (!file.select(selectStatement, {}, rows) || rows.columns.isEmpty())
            return StoreNilObject;
        for (const QVariantList &row : std::as_const(rows.rows))
            popup->addItem(row.value(0).toString());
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
        if (openWithTables(file, false) == StoreNotOpened)
            return StoreNotOpened;
        EncryptedSettingsFile::Rows rows;
        if (!file.select(QStringLiteral("select * from connection where connection_name = ?"), {connectionName}, rows))
            return StoreNilObject;
        if (rows.rows.isEmpty())
            return StoreOk;
        if (!databaseTypes || !host || !port || !username)
            return StoreNilObject;

        const QVariantList &row = rows.rows.first();
        auto column = [&](const char *name) {
            const int i = rows.columns.indexOf(QLatin1String(name));
            return i >= 0 ? row.value(i).toString() : QString();
        };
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
