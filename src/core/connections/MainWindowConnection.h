#pragma once
#include "core/connections/ConnectionRecipe.h"

#include <memory>

// Opens a connection for one of the main window's own operations from the
// parameters it was given. Never null: check isConnected(). On SQL Server
// with the system's own credentials no user name or password is passed.
std::unique_ptr<DatabaseConnection> openMainWindowConnection(ConnectionRecipe::Purpose purpose,
                                                             const QString &databaseType, const QString &host,
                                                             const QString &port, const QString &username,
                                                             const QString &password, const QString &databaseName,
                                                             const QString &databaseFile,
                                                             bool windowsAuthentication);
