#pragma once
#include "platform/DatabaseConnection.h"
#include "platform/SocketSnapshot.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <optional>

class DatabaseClient;

// Ends what a connection runs, from any thread, while the thread that owns
// the connection waits in a driver call (executing a statement, waiting for
// a lock, reading rows). Every DatabaseConnection has one. The connection
// layer attaches it to the connection's DatabaseClient when the connection
// opens and detaches it before the connection closes, so a holder can never
// reach a freed handle. An interrupt is kept: one that comes while the
// connection is still being made ends the first statement that runs on it.
//
// How a statement is ended is the client's (sqlite3_interrupt, a cancel
// request, KILL QUERY, SQLCancel). What every kind shares is here: requests
// go out one at a time on background threads, never under this object's
// lock, and are sent again until the connection closes (a request that
// arrives between two statements is lost), for at most GiveUpMilliseconds.
// A request has no timeout of its own, and one the server (or a stuck
// proxy) never answers must keep neither the window nor the connection's
// owner waiting. Should the requests not end what the connection does within
// ShutDownMilliseconds, the connection's socket is shut down: the read that
// waits on it returns, and the connection is given up (an interrupted
// connection is one that is being given up anyway). The socket shut is a
// duplicate taken at attach and closed when the connection closes: the
// client library may have closed its own meanwhile, and its number may
// belong to another file by then. A client that gives no socket (ODBC's)
// gets the one its connect made, when that can be told apart (see
// SocketSnapshot). A login the program drives itself (see LoginWaits) has
// no socket to be found: it waits on stopDescriptor() beside its own, and
// closes it.
class ConnectionInterrupter : public std::enable_shared_from_this<ConnectionInterrupter> {
public:
    static std::shared_ptr<ConnectionInterrupter> create();
    ~ConnectionInterrupter();
    ConnectionInterrupter(const ConnectionInterrupter &) = delete;
    ConnectionInterrupter &operator=(const ConnectionInterrupter &) = delete;

    // Asks the server to end the statement the connection runs, or starts
    // next, and returns at once.
    void interrupt();
    bool isInterrupted() const { return m_requested.load(std::memory_order_relaxed); }
    // A descriptor that polls readable from the first interrupt() on, for a
    // wait that must end at once at a Stop; -1 when the system gives none.
    int stopDescriptor();

    // The connection layer's, for a login through a Qt driver (SQL Server's).
    // On the connection's own thread, right before the connection is made.
    void connecting();
    // On the connection's own thread, right before the client library is
    // asked to connect to hosts (numeric addresses; a name is never looked
    // at) at port (empty: any), and right after its call returned. An
    // interrupt in between shuts the socket that call made, as soon as it
    // is seen, and any it makes next: the call returns at once rather than
    // at its login timeout, which a blocking connect does not let a Stop
    // shorten.
    void connectingTo(const QStringList &hosts, const QString &port);
    void connectReturned();
    // On the connection's own thread: the login (the library's connect and
    // the statements the session starts with) must end by deadline. Past
    // it, the login is cut as a Stop cuts it (the connect call's sockets,
    // the attached connection's), without counting as a Stop: a driver's
    // blocking connect bounds the connect, or each of its reads, but not
    // the whole with the statements after it. loginEnded() ends the bound,
    // and answers true when it ran out, and the login was cut: it failed
    // for that.
    void boundLogin(const QDeadlineTimer &deadline);
    bool loginEnded();
    // On the connection's own thread, right after it opened, before anything
    // runs on it; driverHandle is QSqlDriver::handle().
    void attach(std::shared_ptr<DatabaseClient> client, const ConnectionTarget &target, const QVariant &driverHandle);
    // The connection is about to close: nothing may touch its handles any more.
    void connectionClosing();

    // The thread that watches a login's bound, as debuggers and the system show it.
    static constexpr char LoginWatchThreadName[] = "palomir login";
    static constexpr int RepeatMilliseconds = 200;
    // How often a stopped connect call is looked at for its socket.
    static constexpr int CutRepeatMilliseconds = 50;
    // For tests only: true leaves a stopped connect call to its own end, as
    // happens when its socket cannot be told apart (another connection to
    // the same server made meanwhile), and a login of the program's own
    // to its bound, so that what waits for either can be seen.
    static inline bool leaveConnectsForTests = false;
    static constexpr int GiveUpMilliseconds = 10000;
    static constexpr int ShutDownMilliseconds = 2000;
    // SQLite: how long a statement waits for a lock another session holds.
    static constexpr int BusyTimeoutMilliseconds = 5000;

private:
    ConnectionInterrupter() = default;
    // Under m_mutex.
    void startCancelling();
    void keepCancelling(quint64 attachment);
    void startCutting();
    void keepCutting();
    void watchLogin(quint64 login, QDeadlineTimer deadline);

    QMutex m_mutex;
    QWaitCondition m_closedChanged;
    std::atomic<bool> m_requested{false};
    int m_stopSignal = -1; // an eventfd, made on first use
    std::shared_ptr<DatabaseClient> m_client; // while attached
    bool m_cancelling = false;
    // Counts attach(): a request loop ends when its connection has closed,
    // even if the same object has been attached to a new one since.
    quint64 m_attachment = 0;
    // The program's own duplicate of the connection's socket, while attached.
    int m_socket = -1;
    // The sockets there were before the connect; the connection's thread's alone.
    std::optional<SocketSnapshot> m_socketsBefore;
    // While the client library's connect call runs: where it connects to,
    // and the sockets there were before it.
    struct ConnectCall {
        QStringList hosts;
        QString port;
        SocketSnapshot before;
    };
    std::optional<ConnectCall> m_connectCall;
    bool m_cutting = false;
    // Counts boundLogin(): a watch ends with its own login.
    quint64 m_login = 0;
    bool m_loginRunning = false;
    bool m_loginExpired = false;
};
