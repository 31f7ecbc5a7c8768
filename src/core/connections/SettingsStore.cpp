#include "SettingsStore.h"

#include "platform/EncryptedSettingsFile.h"
#include "platform/Guarded.h"
#include "platform/ProgramSettings.h"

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

const QString kUnknownLocation = QStringLiteral("The settings file's location is unknown.");

struct MissingTables {
    Outcome outcome; // the file's tables could not be listed
    QStringList statements;
};

// The create statements of the tables that the open file lacks.
MissingTables missingTables(EncryptedSettingsFile &file)
{
    const EncryptedSettingsFile::Rows rows =
        file.select(QStringLiteral("select name from sqlite_master where type = 'table'"));
    if (!rows.outcome)
        return {rows.outcome, {}};
    QStringList names;
    for (const QVariantList &row : std::as_const(rows.rows))
        names << row.value(0).toString();
    MissingTables missing;
    if (!names.contains(QLatin1String("connection")))
        missing.statements << kCreateConnection;
    if (!names.contains(QLatin1String("favorite")))
        missing.statements << kCreateFavorite;
    return missing;
}

// Opens the file with the key and gives it the tables it lacks: such a file
// holds nothing to lose, and without them no save or list would ever work.
// A caller that does not hold the change lock has it taken for the repair,
// with the file read again under it. ResultNotConnected: the file did not
// open; any other failure: the tables could not be listed or added.
Outcome openWithTables(EncryptedSettingsFile &file, bool holdingLock)
{
    const QString key = ProgramSettings::settingsKey();
    if (const Outcome opened = file.open(key); !opened)
        return opened;
    const MissingTables missing = missingTables(file);
    if (!missing.outcome || missing.statements.isEmpty())
        return missing.outcome;
    if (holdingLock)
        return file.executeAll(missing.statements);
    SettingsFileLock lock(file.path());
    if (const Outcome locked = lock.lock(kLockTimeoutMs); !locked)
        return Outcome::failed(ResultError, locked.text);
    if (const Outcome opened = file.open(key); !opened)
        return opened;
    const MissingTables stillMissing = missingTables(file);
    if (!stillMissing.outcome)
        return stillMissing.outcome;
    return file.executeAll(stillMissing.statements);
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
// that file would lose what it has saved since. ResultNotConnected when it
// cannot be made.
Outcome createHoldingLock(const QString &path)
{
    if (present(path))
        return Outcome::done();
    EncryptedSettingsFile file(path);
    return file.create(ProgramSettings::settingsKey(), {kCreateConnection, kCreateFavorite});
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

// Runs one store operation: whatever it throws is its failure, never its caller's.
template <class Answer, class Work>
Answer guardedStore(Work work) noexcept
{
    return guarded<Answer>(work, QStringLiteral("The settings file could not be used."));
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

Outcome SettingsStore::create()
{
    return guardedStore<Outcome>([&] {
        const QString path = databasePath();
        if (path.isEmpty())
            return Outcome::failed(ResultError, kUnknownLocation);
        // A folder that cannot be made is the file creation failing.
        if (const Outcome folder = makeSettingsFolder(m_folder); !folder)
            return folder;
        SettingsFileLock lock(path);
        // No lock file to be had: ResultNotConnected; held by another program: ResultError.
        if (const Outcome locked = lock.lock(kLockTimeoutMs); !locked)
            return locked;
        return createHoldingLock(path);
    });
}

// Every change: take the change lock, make the file when it is absent and
// createWhenAbsent, read it afresh under the lock with its tables, run the
// statement (whenCreated instead, if given, when the file had to be made) and
// write the file. A lock not obtained answers ResultError: the change is not
// made and must not be reported as made.
Outcome SettingsStore::change(bool createWhenAbsent, const Statement &statement, const Statement &whenCreated)
{
    return guardedStore<Outcome>([&] {
        const QString path = databasePath();
        if (path.isEmpty())
            return Outcome::failed(createWhenAbsent ? ResultError : ResultNotConnected, kUnknownLocation);
        if (!present(path) && createWhenAbsent) { // the lock file goes beside the settings file
            if (const Outcome folder = makeSettingsFolder(m_folder); !folder)
                return Outcome::failed(ResultError, folder.text);
        }
        SettingsFileLock lock(path);
        if (const Outcome locked = lock.lock(kLockTimeoutMs); !locked)
            return Outcome::failed(ResultError, locked.text);
        const bool absent = !present(path);
        if (absent && createWhenAbsent) {
            if (const Outcome made = createHoldingLock(path); !made)
                return Outcome::failed(ResultError, made.text);
        }
        EncryptedSettingsFile file(path);
        if (const Outcome opened = openWithTables(file, true); !opened)
            return opened;
        const Statement &run = absent && !whenCreated.sql.isEmpty() ? whenCreated : statement;
        // A save that did not reach the disk must not be reported as done.
        return file.execute(run.sql, run.values);
    });
}

Outcome SettingsStore::addConnection(const SavedConnection &c)
{
    return change(true, {kInsert, {c.name, c.databaseType, c.server, c.port, c.username}});
}

Outcome SettingsStore::updateConnection(const SavedConnection &c)
{
    // With no settings file, an update saves the connection as new.
    return change(true,
                  {QStringLiteral("update connection set database_type = ?, server = ?, port = ?, username = ? "
                                  "where connection_name = ?"),
                   {c.databaseType, c.server, c.port, c.username, c.name}},
                  {kInsert, {c.name, c.databaseType, c.server, c.port, c.username}});
}

Outcome SettingsStore::deleteConnection(const QString &name)
{
    return change(false, {QStringLiteral("delete from connection where connection_name = ?"), {name}});
}

// Reads take no lock: a write replaces the file whole. A file that should be
// made when absent and cannot be made answers ResultError; one that opens
// but could not be given its missing tables is read as it is.
Outcome SettingsStore::openForReading(EncryptedSettingsFile &file, bool makeWhenAbsent)
{
    if (makeWhenAbsent && !filePresent()) {
        if (const Outcome made = create(); !made)
            return Outcome::failed(ResultError, made.text);
    }
    const Outcome opened = openWithTables(file, false);
    return opened.code == ResultNotConnected ? opened : Outcome::done();
}

SettingsStore::Values SettingsStore::firstColumn(const QString &selectStatement)
{
    return guardedStore<Values>([&] {
        Values out;
        EncryptedSettingsFile file(databasePath());
        out.outcome = openForReading(file, true);
        if (!out.outcome)
            return out;
        const EncryptedSettingsFile::Rows rows = file.select(selectStatement);
        if (!rows.outcome)
            out.outcome = rows.outcome;
        else if (rows.columns.isEmpty())
            out.outcome = Outcome::failed(ResultStatementFailed, QStringLiteral("The statement gives no columns."));
        else
            for (const QVariantList &row : std::as_const(rows.rows))
                out.values << row.value(0).toString();
        return out;
    });
}

SettingsStore::Connections SettingsStore::connections()
{
    return guardedStore<Connections>([&] {
        Connections out;
        EncryptedSettingsFile file(databasePath());
        out.outcome = openForReading(file, true);
        if (!out.outcome)
            return out;
        const EncryptedSettingsFile::Rows rows =
            file.select(QStringLiteral("select * from connection order by connection_name"));
        out.outcome = rows.outcome;
        for (const QVariantList &row : std::as_const(rows.rows))
            out.connections << savedConnectionOf(rows, row);
        return out;
    });
}

SettingsStore::Found SettingsStore::connection(const QString &name)
{
    return guardedStore<Found>([&] {
        Found out;
        EncryptedSettingsFile file(databasePath());
        out.outcome = openForReading(file, false);
        if (!out.outcome)
            return out;
        const EncryptedSettingsFile::Rows rows =
            file.select(QStringLiteral("select * from connection where connection_name = ?"), {name});
        if (!rows.outcome)
            out.outcome = rows.outcome;
        else if (!rows.rows.isEmpty())
            out.connection = savedConnectionOf(rows, rows.rows.first());
        return out;
    });
}

SettingsStore::NameCheck SettingsStore::nameExists(const QString &name)
{
    return guardedStore<NameCheck>([&] {
        NameCheck out;
        if (!QFileInfo::exists(databasePath()))
            return out;
        EncryptedSettingsFile file(databasePath());
        out.outcome = openForReading(file, false);
        if (!out.outcome)
            return out;
        const EncryptedSettingsFile::Rows rows =
            file.select(QStringLiteral("select connection_name from connection where connection_name = ?"), {name});
        out.outcome = rows.outcome;
        out.exists = !rows.rows.isEmpty();
        return out;
    });
}
