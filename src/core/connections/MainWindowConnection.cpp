#include "MainWindowConnection.h"

std::unique_ptr<DatabaseConnection> openMainWindowConnection(ConnectionRecipe::Purpose purpose,
                                                             const QString &databaseType, const QString &host,
                                                             const QString &port, const QString &username,
                                                             const QString &password, const QString &databaseName,
                                                             const QString &databaseFile,
                                                             bool windowsAuthentication)
{
    const bool systemLogin = windowsAuthentication && databaseType == QLatin1String("SQL Server");
    // The connector class path was given by the first connection of the
    // process (the connect dialog's); later connections pass none.
    return ConnectionRecipe::open(purpose, databaseType, host, port, systemLogin ? QString() : username,
                                  systemLogin ? QString() : password, databaseName, databaseFile, QString());
}
