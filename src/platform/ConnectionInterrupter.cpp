#include "ConnectionInterrupter.h"
#include "DriverHandle.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThreadPool>
#include <QVariant>

#include <libpq-fe.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <sql.h>
#include <sqlite3.h>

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
            if (m_pgCancel)
                PQfreeCancel(m_pgCancel);
            m_pgCancel = PQgetCancel(conn);
        }
        break;
    case DatabaseKind::MySql:
        if (MYSQL *mysql = driverHandleOf<MYSQL>(driverHandle, {"MYSQL*", "st_mysql*"})) {
            m_mysqlThreadId = mysql_thread_id(mysql);
            m_target = target;
        }
        break;
    case DatabaseKind::SqlServer:
    case DatabaseKind::Unknown:
        break;
    }
    if (isInterrupted())
        startCancelling();
}

ConnectionInterrupter::~ConnectionInterrupter()
{
    if (m_pgCancel)
        PQfreeCancel(m_pgCancel);
}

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
    m_cancelling = true;
    // Server requests go out on another thread: the caller (the window) never
    // waits on the network, and a second MariaDB login can take a while.
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->keepCancelling(); });
}

void ConnectionInterrupter::keepCancelling()
{
    const QDeadlineTimer giveUp(GiveUpMilliseconds);
    MYSQL *side = nullptr;
    QMutexLocker lock(&m_mutex);
    while (m_attached && !giveUp.hasExpired()) {
        switch (m_kind) {
        case DatabaseKind::PostgreSql:
            if (m_pgCancel) {
                char error[256];
                PQcancel(m_pgCancel, error, int(sizeof error));
            }
            break;
        case DatabaseKind::SqlServer:
            if (m_odbcStatement)
                SQLCancel(static_cast<SQLHSTMT>(m_odbcStatement));
            break;
        case DatabaseKind::MySql: {
            if (m_mysqlThreadId == 0)
                break;
            // Not under the lock: the connection may close meanwhile, and a
            // KILL for a thread that has gone does nothing.
            const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(m_mysqlThreadId));
            const ConnectionTarget target = m_target;
            lock.unlock();
            if (!side)
                side = sideConnection(target);
            if (side && mysql_real_query(side, kill.constData(), kill.size()) != 0
                && mysql_errno(side) != ER_NO_SUCH_THREAD) {
                mysql_close(side); // lost: made again next time
                side = nullptr;
            }
            lock.relock();
            break;
        }
        case DatabaseKind::Sqlite:
        case DatabaseKind::Unknown:
            break;
        }
        if (m_attached)
            m_closedChanged.wait(&m_mutex, QDeadlineTimer(RepeatMilliseconds));
    }
    m_cancelling = false;
    lock.unlock();
    if (side)
        mysql_close(side);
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
    m_closedChanged.wakeAll();
}
