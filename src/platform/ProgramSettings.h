#pragma once
#include "platform/DatabaseKind.h"

#include <QString>

// The program's settings with their fixed defaults. Each can be overridden
// from the environment, so that tests can point the program at a local
// server or a temporary folder (README lists the variables).
namespace ProgramSettings {

// Per-user data folder under which "Palomir" is kept (PALOMIR_DATA_HOME,
// default: QStandardPaths' generic data location).
QString dataHome();
// The connector class path (PALOMIR_CONNECTOR_PATHS).
QString connectorPaths();
// Row cap of searches and value listings (PALOMIR_QUERY_LIMIT, default 200000).
int queryLimit();
// Key text of the encrypted settings file (PALOMIR_SETTINGS_KEY).
QString settingsKey();
// Default port of a server kind; empty otherwise.
// PALOMIR_PORT_SQLSERVER, PALOMIR_PORT_MYSQL, PALOMIR_PORT_POSTGRESQL.
QString defaultPort(DatabaseKind kind);
// Base address of the update server (PALOMIR_UPDATE_SERVER), no trailing "/".
QString updateServer();
// Base address of the support server (PALOMIR_SUPPORT_SERVER), no trailing "/".
QString supportServer();

} // namespace ProgramSettings
