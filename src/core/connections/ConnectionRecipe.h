#pragma once
#include "platform/DatabaseConnection.h"

#include <QString>
#include <memory>

// The one way the program opens a connection to a user's database. Per
// database type it fixes the driver class, the URL text and the credentials;
// per purpose, which database is named and whether rows are read forward.
// The database layer is given the structured target; the URL text is kept on
// the connection (Host) but never read back.
namespace ConnectionRecipe {

enum class Purpose {
    ServerCheck,     // proving credentials: the connect command, the manager's test
    DatabaseListing, // listing a server's databases
    DatabaseWork,    // everything done within the chosen database
};

// "net.sourceforge.jtds.jdbc.Driver", "com.mysql.jdbc.Driver", "org.postgresql.Driver";
// empty for "SQLite" and unknown types.
QString driverClass(const QString &databaseType);
// The URL text: prefix, host, ":", port, then the purpose's suffix. Host and
// port are trimmed; the database name goes in as it stands. Empty for
// "SQLite" and unknown types.
QString jdbcUrl(Purpose purpose, const QString &databaseType, const QString &host, const QString &port,
                const QString &databaseName = QString());
// Where the connection goes, as the database layer takes it. Host, port,
// user name and password are trimmed.
ConnectionTarget target(Purpose purpose, const QString &databaseType, const QString &host, const QString &port,
                        const QString &username, const QString &password, const QString &databaseName = QString(),
                        const QString &databaseFile = QString());

// Opens a connection. Never null: check isConnected(), and ErrorString() for
// the driver's own text when it is not. For "SQLite" only databaseFile is used
// (opened read-only, never created). databaseName is used for DatabaseWork
// only. classPath is kept on the connection as given. Listing and work
// connections read forward (FetchDirection 1).
std::unique_ptr<DatabaseConnection> open(Purpose purpose, const QString &databaseType, const QString &host,
                                         const QString &port, const QString &username, const QString &password,
                                         const QString &databaseName, const QString &databaseFile,
                                         const QString &classPath);
// Opens a SQLite file, read-only and never created.
std::unique_ptr<DatabaseConnection> openFile(const QString &databaseFile);

} // namespace ConnectionRecipe
