#pragma once
// The kinds' clients, for the kinds' descriptions only (DatabaseKindDescription).
#include "platform/DatabaseClient.h"

class QSqlError;

std::shared_ptr<DatabaseClient> makeSqliteClient();
std::shared_ptr<DatabaseClient> makePostgresClient();
std::shared_ptr<DatabaseClient> makeMariaDbClient();
std::shared_ptr<DatabaseClient> makeOdbcClient();

// The MariaDB client's failure to reach a server's address at all, or to
// be greeted there.
bool mariaDbAddressUnreachable(const QSqlError &error);
