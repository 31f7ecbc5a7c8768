#pragma once
// What the PostgreSQL files share of libpq.
#include <QString>

#include <libpq-fe.h>
#include <memory>

class NativeSession;

// Why what failed failed: the server's or libpq's text, or, where the
// library gives none, whatFailed. Called once libpq's status has said it
// failed: an empty text never means success.
QString postgresErrorText(PGconn *pg, const PGresult *result, const char *whatFailed);

// The session of a connection the login made, which it closes.
std::unique_ptr<NativeSession> makePostgresSession(PGconn *pg);
