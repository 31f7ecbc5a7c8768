#pragma once
#include "platform/DatabaseConnection.h"

#include <QString>
#include <memory>

// Where the user's connection goes, as a window holds it: the kind, the
// server and login (servers) or the file (SQLite), and the chosen database.
// Every part starts empty, so a value names only the parts it has
// ({.kind = ..., .databaseFile = ...}).
struct ConnectionDetails {
    DatabaseKind kind = DatabaseKind::Unknown;
    QString host{};
    QString port{};
    QString username{};
    QString password{};
    QString databaseName{};      // the chosen database, for work within it
    QString databaseFile{};      // SQLite: the file's path
    bool windowsAuthentication = false; // SQL Server: the system's own login
};

// The one way the program opens a connection to a user's database. Per
// database kind it fixes the driver class, the URL text and the credentials;
// per purpose, which database is named and whether rows are read forward.
// The database layer is given the structured target; the URL text is kept on
// the connection (Host) but never read back.
namespace ConnectionRecipe {

// How long any connect to a server may take, whatever the purpose.
constexpr int LoginTimeoutSeconds = 10;
// How long a statement on a connection from open() may wait for a lock that
// another session holds. Those connections serve the interface's thread,
// which nothing could free from an endless wait; the search opens its own
// from target() and waits for as long as the server lets it.
constexpr int LockWaitSeconds = 10;

enum class Purpose {
    ServerCheck,     // proving credentials: the connect command, the manager's test
    DatabaseListing, // listing a server's databases
    DatabaseWork,    // everything done within the chosen database
};

// "net.sourceforge.jtds.jdbc.Driver", "com.mysql.jdbc.Driver", "org.postgresql.Driver";
// empty for SQLite and Unknown.
QString driverClass(DatabaseKind kind);
// The URL text: prefix, host, ":", port, then the purpose's suffix. Host and
// port are trimmed; the database name goes in as it stands. Empty for SQLite
// and Unknown.
QString jdbcUrl(Purpose purpose, DatabaseKind kind, const QString &host, const QString &port,
                const QString &databaseName = QString());
// Where the connection goes, as the database layer takes it. Host, port,
// user name and password are trimmed; with the system's own login on SQL
// Server no user name or password is given. Server connects time out after
// LoginTimeoutSeconds.
ConnectionTarget target(Purpose purpose, const ConnectionDetails &details);

// Opens a connection. Never null: check isConnected(), and outcome() for
// the driver's own text when it is not. For SQLite only the file is used
// (opened read-only, never created). The database name is used for
// DatabaseWork only. classPath is kept on the connection as given. Listing
// and work connections read forward (FetchDirection 1). A wait for another
// session's lock ends after LockWaitSeconds (SQLite: sooner, as on every
// connection) in a failed statement. stop, when given, is the connection's
// interrupter (see DatabaseConnection::shareInterrupter()).
std::unique_ptr<DatabaseConnection> open(Purpose purpose, const ConnectionDetails &details,
                                         const QString &classPath = QString(),
                                         const std::shared_ptr<ConnectionInterrupter> &stop = {});
// Opens a SQLite file, read-only and never created.
std::unique_ptr<DatabaseConnection> openFile(const QString &databaseFile,
                                             const std::shared_ptr<ConnectionInterrupter> &stop = {});

} // namespace ConnectionRecipe
