#pragma once
#include "platform/DatabaseKind.h"

#include <QStringList>
#include <memory>
#include <span>

class DatabaseClient;
class QSqlError;
struct ConnectionTarget;

// All that the connection layer, the clients and the connection recipe need
// to know about one kind of database, in one place: every place that would
// otherwise choose by kind reads its kind's description. (What SQL a kind
// takes is SqlDialect's, its catalogue statements CatalogQueries'.)
struct DatabaseKindDescription {
    enum class Access {
        None,   // Unknown: nothing is reached
        File,   // a file on this machine, opened read-only
        Server, // a server on the network, with a login and a port
    };

    DatabaseKind kind = DatabaseKind::Unknown;
    // What the settings file stores and the windows show; "" for Unknown.
    const char *typeText = "";
    Access access = Access::None;

    // --- The connection layer.

    // Qt's SQL driver; "" for Unknown.
    const char *qtDriver = "";
    // Reached through ODBC: the driver the connection string asks for by
    // name. Null for the kinds Qt reaches with a host and a login.
    const char *odbcDriver = nullptr;
    // The kinds reached with a host and a login: Qt's connect option that
    // bounds the login ("name", given "name=seconds"), and the option that
    // asks for TLS when the server offers it (null: none).
    const char *loginTimeoutOption = nullptr;
    const char *encryptionOption = nullptr;
    // A host text that the client library reaches through a socket on this
    // machine, with no name to look up (null: none does).
    bool (*localSocketHost)(const QString &host) = nullptr;
    // A host name is looked up before the library connects (see
    // HostLookup), and the library is handed its addresses, each in turn
    // as the library itself would try them, all within the one login
    // timeout. A library that takes them all at once gets them through this
    // connect option, its host kept for TLS and its messages (null: the
    // library takes one at a time): all of them, each with its share of the
    // time left. Such a library must move on from an address that does not
    // answer within its share and never ask another after a server refused
    // the login; the login's bound ends the last one's wait.
    const char *hostAddressOption = nullptr;
    // A library that takes one address: true when its failure says that the
    // address could not be reached (refused, or no answer in its share of
    // the time), and the next is tried; a login the server refused is not
    // tried again (null: no failure moves on).
    bool (*addressUnreachable)(const QSqlError &error) = nullptr;
    // A library that takes one address and whose failures do not tell an
    // address it could not reach from a login the server refused (Qt's ODBC
    // driver gives no SQLSTATE of a connect): the first address that takes
    // a TCP connection, each tried with its share of the time left, is the
    // one handed over; when none does, the last, untried, so that the
    // failure is the library's own.
    bool findsReachableAddress = false;
    // The library's failure text with the address it was handed named as
    // the user typed the server, in the library's own words for a name it
    // looked up itself (null: its text never names the address).
    QString (*serverNamedAsTyped)(const QString &text, const QString &address, const QString &host) = nullptr;
    // Connect options that set the session's bounds as it starts, before
    // the driver's own statements run (Qt's PostgreSQL driver asks for the
    // server's version inside open(), and that waits for a lock another
    // session holds on the catalogue like any statement); null: none.
    QStringList (*sessionOptions)(const ConnectionTarget &target) = nullptr;
    // What a new session runs before the program uses it.
    QStringList (*sessionSetup)(const ConnectionTarget &target) = nullptr;
    // The kind's client: how rows are read and a statement is stopped.
    std::shared_ptr<DatabaseClient> (*makeClient)() = nullptr;

    // --- Settings: the port a new connection starts with, and the
    // environment variable that overrides it.
    const char *defaultPort = "";
    const char *defaultPortVariable = nullptr;

    // --- The connection recipe: the driver class and URL text it records.

    const char *driverClass = "";
    const char *urlPrefix = "";
    const char *urlOptions = "";
    // A work connection's URL ends in "/" even with no database chosen.
    bool urlPathWithoutDatabase = false;
    // The database a server check and a database listing name ("": none).
    const char *checkDatabase = "";
    const char *listingDatabase = "";
    // The system's own login can stand in for a user name and password.
    bool systemLogin = false;
    // Connections ask for TLS when the server offers it.
    bool requestsEncryption = false;

    // --- The catalogue: the levels above the tables and views that the
    // browse lists show, each read with the kind's statement (CatalogQueries).

    // A server's databases, one of which is chosen.
    bool hasDatabases = false;
    // The chosen database's schemas, one of which is chosen.
    bool hasSchemas = false;
};

// The description of kind; Unknown's reaches nothing.
const DatabaseKindDescription &describeKind(DatabaseKind kind);
// The four kinds, in the order the connect dialog lists them.
std::span<const DatabaseKindDescription> databaseKindDescriptions();
