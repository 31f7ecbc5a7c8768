#pragma once
// The kinds' clients, for DatabaseClient::create() only.
#include "platform/DatabaseClient.h"

std::shared_ptr<DatabaseClient> makeSqliteClient();
std::shared_ptr<DatabaseClient> makePostgresClient();
std::shared_ptr<DatabaseClient> makeMariaDbClient();
std::shared_ptr<DatabaseClient> makeOdbcClient();
