#pragma once
#include "platform/DatabaseKind.h"

#include <QStringList>
#include <memory>
#include <span>

class DatabaseClient;
struct ConnectionTarget;
struct LoginAnswer;
struct LoginRequest;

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

    // A kind whose login the program drives itself, over the client
    // library's non-blocking calls (see OwnLogin.h); null: Qt's driver
    // opens the connection.
    LoginAnswer (*logIn)(const LoginRequest &request) = nullptr;
    // The Qt SQL driver of a kind Qt opens; "" for the others.
    const char *qtDriver = "";
    // Reached through ODBC: the driver the connection string asks for by
    // name. Null for the other kinds.
    const char *odbcDriver = nullptr;
    // A host text that the client library reaches through a socket on this
    // machine, with no name to look up (null: none does).
    bool (*localSocketHost)(const QString &host) = nullptr;
    // A host name is looked up before the library connects (see
    // HostLookup), within the one login timeout. A kind whose login is the
    // program's own tries its addresses in turn; a Qt driver is handed one
    // address. That one is the first that takes a TCP connection, each
    // tried with its share of the time left, when the library's failures
    // do not tell an address it could not reach from a login the server
    // refused (Qt's ODBC driver gives no SQLSTATE of a connect); when none
    // does, the last, untried, so that the failure is the library's own.
    bool findsReachableAddress = false;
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
