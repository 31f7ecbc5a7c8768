#pragma once
// The kinds' clients and logins, for the kinds' descriptions only (DatabaseKindDescription).
#include "platform/DatabaseClient.h"

struct LoginAnswer;
struct LoginRequest;

std::shared_ptr<DatabaseClient> makeSqliteClient();
std::shared_ptr<DatabaseClient> makePostgresClient();
std::shared_ptr<DatabaseClient> makeMariaDbClient();
std::shared_ptr<DatabaseClient> makeOdbcClient();

// The logins the program drives itself (see OwnLogin.h).
LoginAnswer logInToPostgres(const LoginRequest &request);
LoginAnswer logInToMariaDb(const LoginRequest &request);
