#include "ConnectionInterrupter.h"
#include "DriverHandle.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QVariant>

#include <libpq-fe.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <sql.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <system_error>
#include <thread>

namespace {

// How long the second MariaDB connection may take for its login and its KILL.
constexpr unsigned int SideConnectionTimeoutSeconds = 5;

// A second connection to the server of target, for KILL QUERY; nullptr when
// it cannot be made. The same login and TLS request as the connection it serves.
MYSQL *sideConnection(const ConnectionTarget &target)
{
    MYSQL *side = mysql_init(nullptr);
    if (!side)
        return nullptr;
    const unsigned int timeout = SideConnectionTimeoutSeconds;
    mysql_options(side, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(side, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(side, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    if (target.requestEncryption)
        mysql_ssl_set(side, nullptr, nullptr, nullptr, nullptr, "DEFAULT");
    const QByteArray host = target.host.toUtf8();
    const QByteArray user = target.userName.toUtf8();
    const QByteArray password = target.password.toUtf8();
    const unsigned int port = target.port.trimmed().toUInt();
    if (!mysql_real_connect(side, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            password.constData(), nullptr, port, nullptr, 0)) {
        mysql_close(side);
        return nullptr;
    }
    return side;
}

// Runs work on a thread of its own that nobody waits for. False when no
// thread could be had.
template <class Work>
bool runDetached(Work work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

// The requests of one round of cancelling, shared with the thread that
// sends them: one at a time, each on a thread of its own, so that the round
// goes on (and can shut the socket down) while a request hangs.
struct Requests {
    std::atomic<bool> sending{false};
    MYSQL *side = nullptr; // MariaDB: the second connection, kept between KILLs
    ~Requests()
    {
        if (side)
            mysql_close(side);
    }
};

} // namespace

std::shared_ptr<ConnectionInterrupter> ConnectionInterrupter::create()
{
    return std::shared_ptr<ConnectionInterrupter>(new ConnectionInterrupter);
}

void ConnectionInterrupter::attach(const ConnectionTarget &target, const QVariant &driverHandle)
{
    QMutexLocker lock(&m_mutex);
    m_kind = target.kind;
    m_attached = true;
    ++m_attachment;
    m_socket = -1;
    switch (target.kind) {
    case DatabaseKind::Sqlite:
        if ((m_sqlite = driverHandleOf<sqlite3>(driverHandle, {"sqlite3*"}))) {
            // Every 1000 virtual-machine steps: cheap, and prompt enough.
            sqlite3_progress_handler(m_sqlite, 1000, &ConnectionInterrupter::sqliteProgress, this);
            sqlite3_busy_handler(m_sqlite, &ConnectionInterrupter::sqliteBusy, this);
        }
        return; // the handlers see an interrupt that came earlier
    case DatabaseKind::PostgreSql:
        if (PGconn *conn = driverHandleOf<PGconn>(driverHandle, {"PGconn*", "pg_conn*"})) {
            m_pgCancel.reset(PQgetCancel(conn), [](PGcancel *c) {
                if (c)
                    PQfreeCancel(c);
            });
            m_socket = PQsocket(conn);
        }
        break;
    case DatabaseKind::MySql:
        if (MYSQL *mysql = driverHandleOf<MYSQL>(driverHandle, {"MYSQL*", "st_mysql*"})) {
            m_mysqlThreadId = mysql_thread_id(mysql);
            m_target = target;
            m_socket = int(mysql_get_socket(mysql));
        }
        break;
    case DatabaseKind::SqlServer:
    case DatabaseKind::Unknown:
        break;
    }
    if (isInterrupted())
        startCancelling();
}

ConnectionInterrupter::~ConnectionInterrupter() = default;

int ConnectionInterrupter::sqliteProgress(void *self)
{
    return static_cast<ConnectionInterrupter *>(self)->isInterrupted() ? 1 : 0;
}

int ConnectionInterrupter::sqliteBusy(void *self, int attempts)
{
    // As the driver's own busy timeout, in steps short enough for Stop.
    constexpr int StepMilliseconds = 10;
    if (static_cast<ConnectionInterrupter *>(self)->isInterrupted()
        || attempts * StepMilliseconds >= BusyTimeoutMilliseconds)
        return 0;
    sqlite3_sleep(StepMilliseconds);
    return 1;
}

void ConnectionInterrupter::interrupt()
{
    m_requested.store(true);
    QMutexLocker lock(&m_mutex);
    if (!m_attached)
        return; // attach() takes it up
    if (m_kind == DatabaseKind::Sqlite) {
        if (m_sqlite)
            sqlite3_interrupt(m_sqlite);
        return;
    }
    startCancelling();
}

void ConnectionInterrupter::startCancelling()
{
    if (m_cancelling)
        return;
    // Not on a thread pool: the program's exit waits for a pool's threads.
    m_cancelling = runDetached([self = shared_from_this(), attachment = m_attachment] {
        self->keepCancelling(attachment);
    });
}

void ConnectionInterrupter::keepCancelling(quint64 attachment)
{
    const QDeadlineTimer giveUp(GiveUpMilliseconds);
    const QDeadlineTimer shutDown(ShutDownMilliseconds);
    const auto requests = std::make_shared<Requests>();
    QMutexLocker lock(&m_mutex);
    while (m_attached && m_attachment == attachment && !giveUp.hasExpired()) {
        if (m_socket >= 0 && shutDown.hasExpired()) {
            // Under the lock, so the connection cannot close (and its socket
            // number be reused) meanwhile.
            ::shutdown(m_socket, SHUT_RDWR);
            m_socket = -1;
        }
        switch (m_kind) {
        case DatabaseKind::PostgreSql:
            if (m_pgCancel && !requests->sending.exchange(true)
                && !runDetached([cancel = m_pgCancel, requests] {
                       char error[256];
                       PQcancel(cancel.get(), error, int(sizeof error));
                       requests->sending = false;
                   }))
                requests->sending = false;
            break;
        case DatabaseKind::SqlServer:
            if (m_odbcStatement)
                SQLCancel(static_cast<SQLHSTMT>(m_odbcStatement));
            break;
        case DatabaseKind::MySql: {
            if (m_mysqlThreadId == 0 || requests->sending.exchange(true))
                break;
            // A KILL for a thread that has gone (the connection closed
            // meanwhile) does nothing.
            const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(m_mysqlThreadId));
            if (!runDetached([kill, target = m_target, requests] {
                    if (!requests->side)
                        requests->side = sideConnection(target);
                    if (requests->side && mysql_real_query(requests->side, kill.constData(), kill.size()) != 0
                        && mysql_errno(requests->side) != ER_NO_SUCH_THREAD) {
                        mysql_close(requests->side); // lost: made again next time
                        requests->side = nullptr;
                    }
                    requests->sending = false;
                }))
                requests->sending = false;
            break;
        }
        case DatabaseKind::Sqlite:
        case DatabaseKind::Unknown:
            break;
        }
        if (m_attached)
            m_closedChanged.wait(&m_mutex, QDeadlineTimer(RepeatMilliseconds));
    }
    if (m_attachment == attachment)
        m_cancelling = false;
}

void ConnectionInterrupter::setOdbcStatement(void *statementHandle)
{
    QMutexLocker lock(&m_mutex);
    m_odbcStatement = m_attached ? statementHandle : nullptr;
}

void ConnectionInterrupter::connectionClosing()
{
    QMutexLocker lock(&m_mutex);
    m_attached = false;
    m_sqlite = nullptr;
    m_odbcStatement = nullptr;
    m_socket = -1;
    // A round still waiting for a request that hangs ends when it wakes;
    // a connection attached meanwhile gets a round of its own.
    m_cancelling = false;
    m_closedChanged.wakeAll();
}
