#include "DatabaseKindDescription.h"

#include "platform/DatabaseClientKinds.h"
#include "platform/DatabaseConnection.h"

#include <array>

namespace {

using Access = DatabaseKindDescription::Access;

QStringList sqlServerSession(const ConnectionTarget &target)
{
    if (target.lockWaitSeconds > 0)
        return {QStringLiteral("SET LOCK_TIMEOUT %1").arg(target.lockWaitSeconds * 1000)};
    return {};
}

QStringList mariaDbSession(const ConnectionTarget &target)
{
    // The dialect doubles backslashes in literals, as the default mode
    // reads them as escapes; under NO_BACKSLASH_ESCAPES "a\\b" would be
    // two backslashes and match nothing. The rest of the mode stays.
    QString set = QStringLiteral(
        "set session sql_mode = trim(both ',' from "
        "replace(concat(',', @@sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))");
    // Metadata locks (lock tables, a transaction that altered the
    // table) and row locks each have their own bound.
    if (target.lockWaitSeconds > 0)
        set += QStringLiteral(", session lock_wait_timeout = %1, session innodb_lock_wait_timeout = %1")
                   .arg(target.lockWaitSeconds);
    return {set};
}

QStringList postgresSession(const ConnectionTarget &)
{
    // The dialect writes string literals with quotes doubled and
    // backslashes as they are; a server set to treat backslashes as
    // escapes would read them otherwise.
    // The lock wait is set as the session starts, before any statement (see PostgresLogin).
    return {QStringLiteral("set standard_conforming_strings = on")};
}

QStringList sqliteSession(const ConnectionTarget &)
{
    // SQLite opens lazily: read the schema now so that a file that is not
    // a database, or is encrypted, fails here and not at the first select.
    return {QStringLiteral("select count(*) from sqlite_master")};
}

QStringList noSession(const ConnectionTarget &)
{
    return {};
}

// The MariaDB client connects to "localhost" through its Unix socket.
bool mariaDbLocalSocket(const QString &host)
{
    return host == QLatin1String("localhost");
}

// libpq takes a folder as the place of a Unix socket.
bool postgresLocalSocket(const QString &host)
{
    return host.startsWith(QLatin1Char('/'));
}

constexpr std::array<DatabaseKindDescription, 4> kKinds{{
    {
        .kind = DatabaseKind::SqlServer,
        .typeText = "SQL Server",
        .access = Access::Server,
        .qtDriver = "QODBC",
        .odbcDriver = "FreeTDS",
        .findsReachableAddress = true,
        .sessionSetup = &sqlServerSession,
        .makeClient = &makeOdbcClient,
        .defaultPort = "1433",
        .defaultPortVariable = "PALOMIR_PORT_SQLSERVER",
        .driverClass = "net.sourceforge.jtds.jdbc.Driver",
        .urlPrefix = "jdbc:jtds:sqlserver://",
        .urlOptions = ";ssl=request;useCursors=true;loginTimeout=10",
        .listingDatabase = "master",
        .systemLogin = true,
        .requestsEncryption = true,
        .hasDatabases = true,
        .hasSchemas = true,
    },
    {
        .kind = DatabaseKind::MySql,
        .typeText = "MySQL",
        .access = Access::Server,
        .logIn = &logInToMariaDb,
        .localSocketHost = &mariaDbLocalSocket,
        .sessionSetup = &mariaDbSession,
        .makeClient = &makeMariaDbClient,
        .defaultPort = "3306",
        .defaultPortVariable = "PALOMIR_PORT_MYSQL",
        .driverClass = "com.mysql.jdbc.Driver",
        .urlPrefix = "jdbc:mysql://",
        .urlOptions = "?useSSL=true",
        .urlPathWithoutDatabase = true,
        .requestsEncryption = true,
        .hasDatabases = true,
    },
    {
        .kind = DatabaseKind::PostgreSql,
        .typeText = "PostgreSQL",
        .access = Access::Server,
        .logIn = &logInToPostgres,
        .localSocketHost = &postgresLocalSocket,
        .sessionSetup = &postgresSession,
        .makeClient = &makePostgresClient,
        .defaultPort = "5432",
        .defaultPortVariable = "PALOMIR_PORT_POSTGRESQL",
        .driverClass = "org.postgresql.Driver",
        .urlPrefix = "jdbc:postgresql://",
        .urlPathWithoutDatabase = true,
        .checkDatabase = "postgres",
        .listingDatabase = "postgres",
        .hasDatabases = true,
        .hasSchemas = true,
    },
    {
        .kind = DatabaseKind::Sqlite,
        .typeText = "SQLite",
        .access = Access::File,
        .qtDriver = "QSQLITE",
        .sessionSetup = &sqliteSession,
        .makeClient = &makeSqliteClient,
    },
}};

// Nothing to connect to; a client that reads through Qt's driver, as any kind can.
constexpr DatabaseKindDescription kUnknown{
    .sessionSetup = &noSession,
    .makeClient = &makeOdbcClient,
};

} // namespace

const DatabaseKindDescription &describeKind(DatabaseKind kind)
{
    for (const DatabaseKindDescription &d : kKinds)
        if (d.kind == kind)
            return d;
    return kUnknown;
}

std::span<const DatabaseKindDescription> databaseKindDescriptions()
{
    return kKinds;
}
