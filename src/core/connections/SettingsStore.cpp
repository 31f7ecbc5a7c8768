#include "SettingsStore.h"

#include "platform/EncryptedSettingsFile.h"
#include "platform/ProgramSettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kCreateConnection = QStringLiteral(
    "create table connection (connection_name varchar,database_type varchar,server varchar,port varchar,username varchar)");
const QString kCreateFavorite = QStringLiteral(
    "create table favorite (favorite_id integer primary key autoincrement,favorite_name varchar,database_type "
    "varchar,host varchar,port varchar,database_file varchar)");
const QString kInsert = QStringLiteral(
    "insert into connection (connection_name,database_type,server,port,username) values (?,?,?,?,?)");

// How long a change waits for another program's change to finish.
constexpr int kLockTimeoutMs = 5000;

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
// with the file read again under it.
ResultCode openWithTables(EncryptedSettingsFile &file, bool holdingLock)
{
    const QString key = ProgramSettings::settingsKey();
    if (!file.open(key))
        return ResultNotConnected;
    const QStringList missing = missingTables(file);
    if (missing.isEmpty())
        return ResultOk;
    if (holdingLock)
        return file.executeAll(missing) ? ResultOk : ResultError;
    SettingsFileLock lock(file.path());
    if (lock.lock(kLockTimeoutMs) != SettingsFileLock::Locked)
        return ResultError;
    if (!file.open(key))
        return ResultNotConnected;
    return file.executeAll(missingTables(file)) ? ResultOk : ResultError;
}

bool present(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

// Makes the file, with its tables, in one write. Runs under the change lock:
// another program may have made it since the caller looked, and replacing
// that file would lose what it has saved since.
ResultCode createHoldingLock(const QString &path)
{
    if (present(path))
        return ResultOk;
    EncryptedSettingsFile file(path);
    return file.create(ProgramSettings::settingsKey(), {kCreateConnection, kCreateFavorite}) ? ResultOk
                                                                                            : ResultNotConnected;
}

SavedConnection savedConnectionOf(const EncryptedSettingsFile::Rows &rows, const QVariantList &row)
{
    auto column = [&](const char *name) {
        const int i = int(rows.columns.indexOf(QLatin1String(name)));
        return i >= 0 ? row.value(i).toString() : QString();
    };
    return {column("connection_name"), column("database_type"), column("server"), column("port"),
            column("username")};
}

} // namespace

SettingsStore::SettingsStore(const QString &supportFolder) : m_folder(supportFolder) {}

QString SettingsStore::databasePath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QStringLiteral("/settings.db");
}

bool SettingsStore::filePresent() const
{
    return present(databasePath());
}

ResultCode SettingsStore::create()
{
    try {
        const QString path = databasePath();
        if (path.isEmpty())
            return ResultError;
        // A folder that cannot be made shows up as the file creation failing.
        makeSupportFolder(m_folder);
        SettingsFileLock lock(path);
        switch (lock.lock(kLockTimeoutMs)) {
        case SettingsFileLock::Locked:
            break;
        case SettingsFileLock::Unavailable:
            return ResultNotConnected;
        case SettingsFileLock::TimedOut:
            return ResultError;
        }
        return createHoldingLock(path);
    } catch (...) {
        return ResultError;
    }
}

// Every change: take the change lock, make the file when it is absent and
// createWhenAbsent, read it afresh under the lock with its tables, run the
// statement (whenCreated instead, if given, when the file had to be made) and
// write the file. A lock not obtained answers ResultError: the change is not
// made and must not be reported as made.
ResultCode SettingsStore::change(bool createWhenAbsent, const Statement &statement, const Statement &whenCreated)
{
    try {
        const QString path = databasePath();
        if (path.isEmpty())
            return createWhenAbsent ? ResultError : ResultNotConnected;
        if (!present(path) && createWhenAbsent) // the lock file goes beside the settings file
            makeSupportFolder(m_folder);
        SettingsFileLock lock(path);
        if (lock.lock(kLockTimeoutMs) != SettingsFileLock::Locked)
            return ResultError;
        const bool absent = !present(path);
        if (absent && createWhenAbsent && createHoldingLock(path) != ResultOk)
            return ResultError;
        EncryptedSettingsFile file(path);
        const ResultCode opened = openWithTables(file, true);
        if (opened != ResultOk) {
            m_error = file.errorString();
            return opened;
        }
        const Statement &run = absent && !whenCreated.sql.isEmpty() ? whenCreated : statement;
        // A save that did not reach the disk must not be reported as done.
        return file.execute(run.sql, run.values) ? ResultOk : ResultError;
    } catch (...) {
        return ResultError;
    }
}

ResultCode SettingsStore::addConnection(const SavedConnection &c)
{
    return change(true, {kInsert, {c.name, c.databaseType, c.server, c.port, c.username}});
}

ResultCode SettingsStore::updateConnection(const SavedConnection &c)
{
    // With no settings file, an update saves the connection as new.
    return change(true,
                  {QStringLiteral("update connection set database_type = ?, server = ?, port = ?, username = ? "
                                  "where connection_name = ?"),
                   {c.databaseType, c.server, c.port, c.username, c.name}},
                  {kInsert, {c.name, c.databaseType, c.server, c.port, c.username}});
}

ResultCode SettingsStore::deleteConnection(const QString &name)
{
    return change(false, {QStringLiteral("delete from connection where connection_name = ?"), {name}});
}

// Reads take no lock: a write replaces the file whole. A file that should be
// made when absent and cannot be made answers ResultError.
ResultCode SettingsStore::openForReading(EncryptedSettingsFile &file, bool makeWhenAbsent)
{
    if (makeWhenAbsent && !filePresent() && create() != ResultOk)
        return ResultError;
    const ResultCode opened = openWithTables(file, false);
    if (opened == ResultNotConnected)
        m_error = file.errorString();
    return opened == ResultNotConnected ? ResultNotConnected : ResultOk;
}

ResultCode SettingsStore::firstColumn(const QString &selectStatement, QStringList &values)
{
    values.clear();
    try {
        EncryptedSettingsFile file(databasePath());
        if (const ResultCode opened = openForReading(file, true); opened != ResultOk)
            return opened;
        EncryptedSettingsFile::Rows rows;
        if (!file.select(selectStatement, {}, rows) || rows.columns.isEmpty())
            return ResultNilObject;
        for (const QVariantList &row : std::as_const(rows.rows))
            values << row.value(0).toString();
        return ResultOk;
    } catch (...) {
        return ResultError;
    }
}

ResultCode SettingsStore::connections(QList<SavedConnection> &out)
{
    out.clear();
    try {
        EncryptedSettingsFile file(databasePath());
        if (const ResultCode opened = openForReading(file, true); opened != ResultOk)
            return opened;
        EncryptedSettingsFile::Rows rows;
        if (!file.select(QStringLiteral("select * from connection order by connection_name"), {}, rows))
            return ResultError;
        for (const QVariantList &row : std::as_const(rows.rows))
            out << savedConnectionOf(rows, row);
        return ResultOk;
    } catch (...) {
        return ResultError;
    }
}

ResultCode SettingsStore::connection(const QString &name, std::optional<SavedConnection> &out)
{
    out.reset();
    try {
        EncryptedSettingsFile file(databasePath());
        if (openForReading(file, false) != ResultOk)
            return ResultNotConnected;
        EncryptedSettingsFile::Rows rows;
        if (!file.select(QStringLiteral("select * from connection where connection_name = ?"), {name}, rows))
            return ResultNilObject;
        if (!rows.rows.isEmpty())
            out = savedConnectionOf(rows, rows.rows.first());
        return ResultOk;
    } catch (...) {
        return ResultError;
    }
}

ResultCode SettingsStore::nameExists(const QString &name, bool &exists)
{
    exists = false;
    if (!QFileInfo::exists(databasePath()))
        return ResultOk;
    EncryptedSettingsFile file(databasePath());
    if (openForReading(file, false) != ResultOk)
        return ResultNotConnected;
    EncryptedSettingsFile::Rows rows;
    // A look-up that cannot be made is treated like a file that does not open.
    if (!file.select(QStringLiteral("select connection_name from connection where connection_name = ?"), {name},
                     rows)) {
        m_error = file.errorString();
        return ResultNotConnected;
    }
    exists = !rows.rows.isEmpty();
    return ResultOk;
}
