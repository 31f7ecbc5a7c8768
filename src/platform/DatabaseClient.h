#pragma once
#include "platform/DatabaseKind.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class ConnectionInterrupter;
class QSqlDatabase;
class RowCursor;
struct ConnectionTarget;

// One request that asks a server to end what a connection runs (a cancel
// request, a KILL QUERY, SQLCancel). It holds its own copies of what it
// needs, so that it stays valid after the connection has closed.
class CancelRequest {
public:
    virtual ~CancelRequest() = default;
    // Sends it and waits for the answer; run on a thread of its own, with
    // no lock of the connection's held. Never two at once for one request.
    // Returns within BoundMilliseconds, reaching the server or not: a
    // network that went quiet must keep no thread in a client library.
    virtual void send() = 0;

    // Longest one send() takes, its connect and its answer together.
    static constexpr int BoundMilliseconds = 5000;
};

// Everything about one kind of database that the program does beside Qt's
// driver: how a statement's rows are read straight from the client library,
// and how a running statement is stopped. One per open connection, made
// by the connection's kind's description (DatabaseKindDescription). The
// generic part of stopping (the interrupted flag, the repeated requests, the
// fallback that shuts the socket) is ConnectionInterrupter's; it calls the
// stopping half below under its lock.
class DatabaseClient {
public:
    static std::shared_ptr<DatabaseClient> create(DatabaseKind kind);
    virtual ~DatabaseClient() = default;
    DatabaseClient(const DatabaseClient &) = delete;
    DatabaseClient &operator=(const DatabaseClient &) = delete;

    // --- Stopping; called by the connection's interrupter under its lock.

    // Right after the connection opened, on its thread, before anything
    // runs on it and before the interrupter shares the client (the one call
    // made without its lock): takes the client library's handles from the
    // driver's. interrupter outlives the attachment.
    virtual void attach(const ConnectionTarget &target, const QVariant &driverHandle,
                        const ConnectionInterrupter &interrupter) = 0;
    // The connection is about to close: its handles may not be touched again.
    virtual void detach() = 0;
    // The client library's socket now, or -1 (no socket, or none known).
    virtual int socket() const { return -1; }
    // Ends what the connection runs, at once and in place (SQLite); false
    // when that takes requests to the server instead.
    virtual bool interruptInPlace() { return false; }
    // What a round of requests sends, or nullptr when this kind sends none.
    virtual std::shared_ptr<CancelRequest> cancelRequest() = 0;
    // A call into the driver on this connection (a cancel) has not returned
    // within its bound: closing the connection would free what that call
    // uses, so the connection is given up instead, left open for good.
    virtual bool givenUp() const { return false; }

    // --- Reading; on the connection's thread.

    // Runs statement on the open connection db and answers its rows: read
    // straight from the client library when attach() found its handle,
    // else through Qt's driver (QueryRowCursor). A statement that fails
    // answers a failed cursor with the driver's text. The first row is read
    // already where the client can, so that a statement that fails at once
    // fails here.
    std::unique_ptr<RowCursor> openRows(const QSqlDatabase &db, const QString &statement,
                                        const std::shared_ptr<ConnectionInterrupter> &interrupter);

protected:
    DatabaseClient() = default;

    // True once attach() holds the client library's handle, which
    // openNatively() reads through.
    virtual bool readsNatively() const { return false; }
    // The client library's own reading; called only when readsNatively().
    virtual std::unique_ptr<RowCursor> openNatively(const QString &statement,
                                                    const std::shared_ptr<ConnectionInterrupter> &interrupter);
    // For the reading through Qt's driver: told the driver's statement
    // handle (see QueryRowCursor::open()); empty by default.
    virtual std::function<bool(void *)> statementHandleOf(const QSqlDatabase &db);
};
