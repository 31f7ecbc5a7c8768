#pragma once
#include <QString>
#include <QStringList>

// The four kinds of database the program reaches. The type texts ("SQL
// Server", "MySQL", "PostgreSQL", "SQLite") are what the settings file stores
// and the windows show; they are turned into a kind where they come in, and
// everything below the windows works with the kind.
enum class DatabaseKind { Unknown, SqlServer, MySql, PostgreSql, Sqlite };

// Unknown for any text but the four type texts.
DatabaseKind databaseKindOf(const QString &databaseType);
// The type text of a kind; empty for Unknown.
QString databaseTypeText(DatabaseKind kind);
// SQL Server, MySQL and PostgreSQL: reached over the network with a login.
bool isServerKind(DatabaseKind kind);
// SQLite: a file on this machine.
bool isFileKind(DatabaseKind kind);
// The catalogue levels a kind has above its tables and views: a server's
// databases (SQL Server, MySQL, PostgreSQL) and a database's schemas (SQL
// Server, PostgreSQL).
bool hasDatabases(DatabaseKind kind);
bool hasSchemas(DatabaseKind kind);
// The type texts of the server kinds, then "SQLite" when withFile, in the
// order the connect dialog lists them.
QStringList databaseTypeTexts(bool withFile);
