#include "ConnectionRecipe.h"

#include "platform/DatabaseKindDescription.h"

namespace ConnectionRecipe {

namespace {

// The database a connection names: the chosen one for work, otherwise what
// the kind names for a server check or a listing (none on a SQL Server or
// MySQL server check, "master" when listing SQL Server databases,
// "postgres" for both on PostgreSQL).
QString databaseFor(Purpose purpose, const DatabaseKindDescription &kind, const QString &databaseName)
{
    switch (purpose) {
    case Purpose::DatabaseWork:
        return databaseName;
    case Purpose::DatabaseListing:
        return QString::fromLatin1(kind.listingDatabase);
    case Purpose::ServerCheck:
        break;
    }
    return QString::fromLatin1(kind.checkDatabase);
}

// With the system's own login (SQL Server) no user name or password is given.
bool systemLogin(const ConnectionDetails &d)
{
    return d.windowsAuthentication && describeKind(d.kind).systemLogin;
}

} // namespace

QString driverClass(DatabaseKind kind)
{
    return QString::fromLatin1(describeKind(kind).driverClass);
}

QString jdbcUrl(Purpose purpose, DatabaseKind kind, const QString &host, const QString &port,
                const QString &databaseName)
{
    const DatabaseKindDescription &k = describeKind(kind);
    if (k.access != DatabaseKindDescription::Access::Server)
        return QString();
    const QString database = databaseFor(purpose, k, databaseName);
    const bool path = !database.isEmpty() || (purpose == Purpose::DatabaseWork && k.urlPathWithoutDatabase);
    return QLatin1String(k.urlPrefix) + host.trimmed() + QLatin1Char(':') + port.trimmed()
        + (path ? QLatin1Char('/') + database : QString()) + QLatin1String(k.urlOptions);
}

ConnectionTarget target(Purpose purpose, const ConnectionDetails &details)
{
    ConnectionTarget t;
    t.kind = details.kind;
    const DatabaseKindDescription &kind = describeKind(details.kind);
    if (kind.access == DatabaseKindDescription::Access::File) {
        t.file = details.databaseFile;
        return t;
    }
    t.host = details.host.trimmed();
    t.port = details.port.trimmed();
    if (!systemLogin(details)) {
        t.userName = details.username.trimmed();
        t.password = details.password.trimmed();
    }
    t.database = databaseFor(purpose, kind, details.databaseName);
    // Every server type, not only SQL Server's loginTimeout=10: a server that
    // takes the connection and never answers would otherwise hold the
    // program for minutes.
    t.loginTimeoutSeconds = LoginTimeoutSeconds;
    // ssl=request (SQL Server) and useSSL=true (MySQL) of the URL: TLS when
    // the server offers it.
    t.requestEncryption = kind.requestsEncryption;
    return t;
}

std::unique_ptr<DatabaseConnection> open(Purpose purpose, const ConnectionDetails &details,
                                         const QString &classPath, const std::shared_ptr<ConnectionInterrupter> &stop)
{
    if (describeKind(details.kind).access == DatabaseKindDescription::Access::File)
        return openFile(details.databaseFile, stop);

    auto conn = std::make_unique<DatabaseConnection>(classPath, driverClass(details.kind));
    conn->shareInterrupter(stop);
    ConnectionTarget t = target(purpose, details);
    t.lockWaitSeconds = LockWaitSeconds;
    conn->setTarget(t);
    conn->Host = jdbcUrl(purpose, details.kind, details.host, details.port, details.databaseName);
    if (conn->Connect() && purpose != Purpose::ServerCheck)
        conn->FetchDirection = 1;
    return conn;
}

std::unique_ptr<DatabaseConnection> openFile(const QString &databaseFile,
                                             const std::shared_ptr<ConnectionInterrupter> &stop)
{
    auto conn = std::make_unique<DatabaseConnection>();
    conn->shareInterrupter(stop);
    ConnectionTarget t;
    t.kind = DatabaseKind::Sqlite;
    t.file = databaseFile;
    conn->setTarget(t);
    // The connection keeps the outcome: the caller reads it there.
    static_cast<void>(conn->Connect());
    return conn;
}

} // namespace ConnectionRecipe
