#pragma once
#include "platform/DatabaseConnection.h"

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <memory>

struct sqlite3;
struct pg_cancel;

// Ends what a connection runs, from any thread, while the thread that owns
// the connection waits in a driver call (executing a statement, waiting for
// a lock, reading rows). Every DatabaseConnection has one. The connection
// layer attaches it to the driver's handles when the connection opens and
// detaches it before the connection closes, so a holder can never reach a
// freed handle. An interrupt is kept: one that comes while the connection is
// still being made ends the first statement that runs on it.
//
// SQLite: sqlite3_interrupt, plus progress and busy handlers that give up
// once interrupted (a request made just before a statement starts would
// otherwise be lost, and the busy wait for a lock ignores sqlite3_interrupt).
// PostgreSQL: a cancel request. MariaDB/MySQL: KILL QUERY for the
// connection's thread, sent on a second connection to the same server.
// SQL Server: SQLCancel on the statement handle that runs.
//
// Requests go out on threads that nobody waits for: a cancel request has
// no timeout, and one the server (or a stuck proxy) never answers must keep
// neither the window nor the program's exit waiting. Should the requests not
// end what the connection does within ShutDownMilliseconds, PostgreSQL and
// MariaDB connections have their socket shut down: the read that waits on
// it returns, and the connection is given up (an interrupted connection is
// one that is being given up anyway).
class ConnectionInterrupter : public std::enable_shared_from_this<ConnectionInterrupter> {
public:
    ~ConnectionInterrupter();
    ConnectionInterrupter(const ConnectionInterrupter &) = delete;
    ConnectionInterrupter &operator=(const ConnectionInterrupter &) = delete;

    // Asks the server to end the statement the connection runs, or starts
    // next, and returns at once. A server request that arrives between two
    // statements is lost, so requests are sent again on another thread until
    // the connection closes (or GiveUpMilliseconds pass).
    void interrupt();
    bool isInterrupted() const { return m_requested.load(std::memory_order_relaxed); }

    // SQL Server: the statement handle that runs now, or nullptr. Set by the
    // thread that owns the connection, and cleared before the handle is freed.
    void setOdbcStatement(void *statementHandle);

    static constexpr int RepeatMilliseconds = 200;
    static constexpr int GiveUpMilliseconds = 10000;
    static constexpr int ShutDownMilliseconds = 2000;
    // SQLite: how long a statement waits for a lock another session holds.
    static constexpr int BusyTimeoutMilliseconds = 5000;

private:
    friend class DatabaseConnection;
    friend struct ConnectionHandle;
    ConnectionInterrupter() = default;
    static std::shared_ptr<ConnectionInterrupter> create();
    // On the connection's own thread, right after it opened, before anything
    // runs on it; driverHandle is QSqlDriver::handle().
    void attach(const ConnectionTarget &target, const QVariant &driverHandle);
    // The connection is about to close: nothing may touch its handles any more.
    void connectionClosing();
    // Under m_mutex.
    void startCancelling();
    void keepCancelling(quint64 attachment);

    static int sqliteProgress(void *self);
    static int sqliteBusy(void *self, int attempts);

    QMutex m_mutex;
    QWaitCondition m_closedChanged;
    std::atomic<bool> m_requested{false};
    DatabaseKind m_kind = DatabaseKind::Unknown;
    bool m_attached = false;
    bool m_cancelling = false;
    // Counts attach(): a request loop ends when its connection has closed,
    // even if the same object has been attached to a new one since.
    quint64 m_attachment = 0;
    // PostgreSQL, MariaDB: the connection's socket, while it is attached.
    int m_socket = -1;
    sqlite3 *m_sqlite = nullptr;
    // Independent of the connection: a request still on its way when the
    // connection closes holds it.
    std::shared_ptr<pg_cancel> m_pgCancel;
    unsigned long m_mysqlThreadId = 0;
    ConnectionTarget m_target; // MariaDB: where the second connection goes
    void *m_odbcStatement = nullptr;
};
