#include "ConnectionRecipe.h"

namespace ConnectionRecipe {

namespace {

const QString kSqlServer = QStringLiteral("SQL Server");
const QString kMySql = QStringLiteral("MySQL");
const QString kPostgreSql = QStringLiteral("PostgreSQL");
const QString kSqlite = QStringLiteral("SQLite");

const QString kSqlServerOptions = QStringLiteral(";ssl=request;useCursors=true;loginTimeout=10");

// The database a connection names: none on a SQL Server or MySQL server
// check, "master" when listing SQL Server databases, "postgres" for both on
// PostgreSQL, otherwise the chosen one.
QString databaseFor(Purpose purpose, const QString &databaseType, const QString &databaseName)
{
    if (purpose == Purpose::DatabaseWork)
        return databaseName;
    if (databaseType == kPostgreSql)
        return QStringLiteral("postgres");
    if (databaseType == kSqlServer && purpose == Purpose::DatabaseListing)
        return QStringLiteral("master");
    return QString();
}

} // namespace

QString driverClass(const QString &databaseType)
{
    if (databaseType == kSqlServer)
        return QStringLiteral("net.sourceforge.jtds.jdbc.Driver");
    if (databaseType == kMySql)
        return QStringLiteral("com.mysql.jdbc.Driver");
    if (databaseType == kPostgreSql)
        return QStringLiteral("org.postgresql.Driver");
    return QString();
}

QString jdbcUrl(Purpose purpose, const QString &databaseType, const QString &host, const QString &port,
                const QString &databaseName)
{
    const QString hostPort = host.trimmed() + QLatin1Char(':') + port.trimmed();
    const QString database = databaseFor(purpose, databaseType, databaseName);
    if (databaseType == kSqlServer) {
        const QString path = database.isEmpty() ? QString() : QLatin1Char('/') + database;
        return QStringLiteral("jdbc:jtds:sqlserver://") + hostPort + path + kSqlServerOptions;
    }
    if (databaseType == kMySql) {
        const QString path = purpose == Purpose::DatabaseWork ? QLatin1Char('/') + database : QString();
        return QStringLiteral("jdbc:mysql://") + hostPort + path + QStringLiteral("?useSSL=true");
    }
    if (databaseType == kPostgreSql)
        return QStringLiteral("jdbc:postgresql://") + hostPort + QLatin1Char('/') + database;
    return QString();
}

ConnectionTarget target(Purpose purpose, const QString &databaseType, const QString &host, const QString &port,
                        const QString &username, const QString &password, const QString &databaseName,
                        const QString &databaseFile)
{
    ConnectionTarget t;
    t.databaseType = databaseType;
    if (databaseType == kSqlite) {
        t.file = databaseFile;
        return t;
    }
    t.host = host.trimmed();
    t.port = port.trimmed();
    t.userName = username.trimmed();
    t.password = password.trimmed();
    t.database = databaseFor(purpose, databaseType, databaseName);
    if (databaseType == kSqlServer) {
        // ssl=request and loginTimeout=10 of the URL.
        t.requestEncryption = true;
        t.loginTimeoutSeconds = 10;
    } else if (databaseType == kMySql) {
        // useSSL=true: TLS when the server offers it.
        t.requestEncryption = true;
    }
    return t;
}

std::unique_ptr<DatabaseConnection> open(Purpose purpose, const QString &databaseType, const QString &host,
                                         const QString &port, const QString &username, const QString &password,
                                         const QString &databaseName, const QString &databaseFile,
                                         const QString &classPath)
{
    if (databaseType == kSqlite)
        return openFile(databaseFile);

    auto conn = std::make_unique<DatabaseConnection>(classPath, driverClass(databaseType));
    conn->setTarget(target(purpose, databaseType, host, port, username, password, databaseName));
    conn->Host = jdbcUrl(purpose, databaseType, host, port, databaseName);
    conn->UserName = username.trimmed();
    conn->Password = password.trimmed();
    if (conn->Connect() && purpose != Purpose::ServerCheck)
        conn->FetchDirection = 1;
    return conn;
}

std::unique_ptr<DatabaseConnection> openFile(const QString &databaseFile)
{
    auto conn = std::make_unique<DatabaseConnection>();
    ConnectionTarget t;
    t.databaseType = kSqlite;
    t.file = databaseFile;
    conn->setTarget(t);
    conn->Connect();
    return conn;
}

} // namespace ConnectionRecipe
