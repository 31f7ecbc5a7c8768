#include "ConnectionRecipe.h"

namespace ConnectionRecipe {

namespace {

const QString kSqlServerOptions = QStringLiteral(";ssl=request;useCursors=true;loginTimeout=10");

// The database a connection names: none on a SQL Server or MySQL server
// check, "master" when listing SQL Server databases, "postgres" for both on
// PostgreSQL, otherwise the chosen one.
QString databaseFor(Purpose purpose, DatabaseKind kind, const QString &databaseName)
{
    if (purpose == Purpose::DatabaseWork)
        return databaseName;
    if (kind == DatabaseKind::PostgreSql)
        return QStringLiteral("postgres");
    if (kind == DatabaseKind::SqlServer && purpose == Purpose::DatabaseListing)
        return QStringLiteral("master");
    return QString();
}

// With the system's own login on SQL Server no user name or password is given.
bool systemLogin(const ConnectionDetails &d)
{
    return d.windowsAuthentication && d.kind == DatabaseKind::SqlServer;
}

} // namespace

QString driverClass(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::SqlServer:
        return QStringLiteral("net.sourceforge.jtds.jdbc.Driver");
    case DatabaseKind::MySql:
        return QStringLiteral("com.mysql.jdbc.Driver");
    case DatabaseKind::PostgreSql:
        return QStringLiteral("org.postgresql.Driver");
    case DatabaseKind::Sqlite:
    case DatabaseKind::Unknown:
        break;
    }
    return QString();
}

QString jdbcUrl(Purpose purpose, DatabaseKind kind, const QString &host, const QString &port,
                const QString &databaseName)
{
    const QString hostPort = host.trimmed() + QLatin1Char(':') + port.trimmed();
    const QString database = databaseFor(purpose, kind, databaseName);
    switch (kind) {
    case DatabaseKind::SqlServer: {
        const QString path = database.isEmpty() ? QString() : QLatin1Char('/') + database;
        return QStringLiteral("jdbc:jtds:sqlserver://") + hostPort + path + kSqlServerOptions;
    }
    case DatabaseKind::MySql: {
        const QString path = purpose == Purpose::DatabaseWork ? QLatin1Char('/') + database : QString();
        return QStringLiteral("jdbc:mysql://") + hostPort + path + QStringLiteral("?useSSL=true");
    }
    case DatabaseKind::PostgreSql:
        return QStringLiteral("jdbc:postgresql://") + hostPort + QLatin1Char('/') + database;
    case DatabaseKind::Sqlite:
    case DatabaseKind::Unknown:
        break;
    }
    return QString();
}

ConnectionTarget target(Purpose purpose, const ConnectionDetails &details)
{
    ConnectionTarget t;
    t.kind = details.kind;
    if (details.kind == DatabaseKind::Sqlite) {
        t.file = details.databaseFile;
        return t;
    }
    t.host = details.host.trimmed();
    t.port = details.port.trimmed();
    if (!systemLogin(details)) {
        t.userName = details.username.trimmed();
        t.password = details.password.trimmed();
    }
    t.database = databaseFor(purpose, details.kind, details.databaseName);
    // Every server type, not only SQL Server's loginTimeout=10: a server that
    // takes the connection and never answers would otherwise hold the
    // program for minutes.
    t.loginTimeoutSeconds = LoginTimeoutSeconds;
    // ssl=request (SQL Server) and useSSL=true (MySQL) of the URL: TLS when
    // the server offers it.
    t.requestEncryption = details.kind == DatabaseKind::SqlServer || details.kind == DatabaseKind::MySql;
    return t;
}

std::unique_ptr<DatabaseConnection> open(Purpose purpose, const ConnectionDetails &details,
                                         const QString &classPath)
{
    if (details.kind == DatabaseKind::Sqlite)
        return openFile(details.databaseFile);

    auto conn = std::make_unique<DatabaseConnection>(classPath, driverClass(details.kind));
    ConnectionTarget t = target(purpose, details);
    t.lockWaitSeconds = LockWaitSeconds;
    conn->setTarget(t);
    conn->Host = jdbcUrl(purpose, details.kind, details.host, details.port, details.databaseName);
    if (conn->Connect() && purpose != Purpose::ServerCheck)
        conn->FetchDirection = 1;
    return conn;
}

std::unique_ptr<DatabaseConnection> openFile(const QString &databaseFile)
{
    auto conn = std::make_unique<DatabaseConnection>();
    ConnectionTarget t;
    t.kind = DatabaseKind::Sqlite;
    t.file = databaseFile;
    conn->setTarget(t);
    conn->Connect();
    return conn;
}

} // namespace ConnectionRecipe
