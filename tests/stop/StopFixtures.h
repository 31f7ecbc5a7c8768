#pragma once
// What the Stop tests share: slow tables and views on every database, the
// statements that run slowly in each phase of a search, and what a test
// sees of a statement on the server.
//
// A row of "slow" costs about 10 ms on the servers (pg_sleep, sleep) and
// tens of milliseconds of computing on SQLite, so no search of it ends
// within a test. Names carry this run's tag: several runs share the servers.
#include "core/connections/ConnectionRecipe.h"
#include "core/results/DisplayResultsThread.h"
#include "platform/DatabaseConnection.h"
#include "testsupport/CoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sqlite3.h>

namespace StopFixtures {

enum class Phase {
    Executing,  // the statement runs on the server and has sent no row
    Filling,    // rows come in while the server still produces more
    Locked,     // the statement waits for a lock another session holds
    Connecting, // the server took the connection and never answers
};

constexpr int SlowRows = 3000;

using TestSupport::isSqlite;

inline QString tag()
{
    return TestSupport::runTag();
}

// PostgreSQL: everything sits in a schema of this run.
inline QString pgSchema()
{
    return QStringLiteral("stop_") + tag();
}

// The table of SlowRows rows (id 1, 2, ...; a wide pad, so that the servers
// send rows as they go rather than keep them in a send buffer), and the view
// over it that is slow to produce each row.
inline QString rowsName(const QString &type)
{
    if (type == QLatin1String("PostgreSQL"))
        return pgSchema() + QStringLiteral(".stop_rows");
    if (type == QLatin1String("MySQL"))
        return QStringLiteral("stop_rows_") + tag();
    return QStringLiteral("stop_rows");
}

inline QString slowName(const QString &type)
{
    if (type == QLatin1String("PostgreSQL"))
        return pgSchema() + QStringLiteral(".stop_slow");
    if (type == QLatin1String("MySQL"))
        return QStringLiteral("stop_slow_") + tag();
    return QStringLiteral("stop_slow");
}

// The names as the table list shows them.
inline QString listedName(const QString &qualified)
{
    return qualified.section(QLatin1Char('.'), -1);
}

inline QString statementFor(const QString &type, Phase phase)
{
    switch (phase) {
    case Phase::Executing: // sorting needs every slow row first
        return QStringLiteral("select id from %1 order by id desc").arg(slowName(type));
    case Phase::Filling:
        return QStringLiteral("select id, pad from %1").arg(slowName(type));
    case Phase::Locked:
    case Phase::Connecting:
        break;
    }
    return QStringLiteral("select id from %1").arg(rowsName(type));
}

inline bool runSqlite(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

// Creates the fixtures of type (the SQLite file at sqliteFile); false, with
// a warning, when it cannot.
inline bool create(const QString &type, const QString &sqliteFile)
{
    if (isSqlite(type)) {
        // Written directly: the program opens files read-only. The view's
        // correlated count makes SQLite compute for a while on every row.
        return runSqlite(sqliteFile,
                         QStringLiteral(
                             "create table stop_rows (id integer, pad text);"
                             "insert into stop_rows with recursive s(x) as (select 1 union all select x + 1 from s "
                             "where x < %1) select x, 'pad ' || x from s;"
                             "create view stop_slow as select id, pad from stop_rows where (with recursive c(n) as "
                             "(select 1 union all select n + 1 from c where n < 300000 + stop_rows.id * 0) "
                             "select count(*) from c) > 0;")
                             .arg(SlowRows));
    }
    DatabaseConnection admin;
    if (!TestSupport::openServer(admin, type))
        return false;
    if (type == QLatin1String("PostgreSQL"))
        return TestSupport::execAll(admin, {
            QStringLiteral("drop schema if exists %1 cascade").arg(pgSchema()),
            QStringLiteral("create schema %1").arg(pgSchema()),
            QStringLiteral("create table %1 as select x as id, repeat('x', 2000) as pad from generate_series(1, %2) x")
                .arg(rowsName(type)).arg(SlowRows),
            QStringLiteral("create view %1 as select id, pad from %2 where pg_sleep(0.01) is not null")
                .arg(slowName(type), rowsName(type)),
        });
    return TestSupport::execAll(admin, {
        QStringLiteral("drop view if exists %1").arg(slowName(type)),
        QStringLiteral("drop table if exists %1").arg(rowsName(type)),
        QStringLiteral("create table %1 (id int, pad varchar(2000))").arg(rowsName(type)),
        QStringLiteral("insert into %1 select seq, repeat('x', 2000) from seq_1_to_%2").arg(rowsName(type)).arg(SlowRows),
        QStringLiteral("create view %1 as select id, pad from %2 where sleep(0.01) = 0").arg(slowName(type), rowsName(type)),
    });
}

inline void drop(const QString &type)
{
    DatabaseConnection admin;
    if (isSqlite(type) || !TestSupport::openServer(admin, type))
        return;
    if (type == QLatin1String("PostgreSQL"))
        TestSupport::execAll(admin, {QStringLiteral("drop schema if exists %1 cascade").arg(pgSchema())});
    else
        TestSupport::execAll(admin, {QStringLiteral("drop view if exists %1").arg(slowName(type)),
                                     QStringLiteral("drop table if exists %1").arg(rowsName(type))});
}

// The slow objects on SQLite (in a file of its own) and on every configured
// server, made once per test program and dropped at its end.
class SlowDatabases {
public:
    bool make()
    {
        if (!m_dir.isValid())
            return false;
        m_file = m_dir.filePath(QStringLiteral("stop.sqlite"));
        if (!create(QStringLiteral("SQLite"), m_file))
            return false;
        for (const QString &type : {QStringLiteral("PostgreSQL"), QStringLiteral("MySQL")}) {
            if (!TestSupport::serverConfigured(type))
                continue;
            if (!create(type, m_file))
                return false;
            m_made << type;
        }
        return true;
    }
    void dropAll()
    {
        for (const QString &type : std::as_const(m_made))
            drop(type);
        m_made.clear();
    }
    const QString &sqliteFile() const { return m_file; }

private:
    QTemporaryDir m_dir;
    QString m_file;
    QStringList m_made;
};

// A server that takes every connection and never says a word.
class SilentServer {
public:
    SilentServer() { m_server.listen(QHostAddress::LocalHost); }
    QString port() const { return QString::number(m_server.serverPort()); }
    // True once a client has connected (the event loop accepts it).
    bool reached() { return m_server.hasPendingConnections(); }

private:
    QTcpServer m_server;
};

// The connection details of type's test server, for work in its database.
inline ConnectionDetails serverDetails(const QString &type)
{
    return TestSupport::detailsFor(type);
}

// Watches the database as an administrator would: is this run's statement
// still running, or waiting for a lock? Held open for the test: a monitor
// must not wait for a connection while a search is being stopped.
class Monitor {
public:
    Monitor(const QString &type, const QString &sqliteFile) : m_type(type), m_file(sqliteFile)
    {
        if (!isSqlite(type))
            TestSupport::openServer(m_admin, type);
    }

    // A statement of this run that the server runs now (or, SQLite, a read
    // that holds the file: nobody else can lock it).
    bool statementRuns() { return count(QString()) > 0; }
    bool waitsForLock()
    {
        if (m_type == QLatin1String("PostgreSQL"))
            return count(QStringLiteral(" and wait_event_type = 'Lock'")) > 0;
        if (m_type == QLatin1String("MySQL"))
            return count(QStringLiteral(" and state like '%lock%'")) > 0;
        return sqliteHandles() > m_sqliteBaseline; // connected, and waiting
    }
    // The search's statement no longer runs on the server; SQLite, which
    // has no server: the search's worker thread has ended (a closed
    // connection's file may stay open while this process holds a lock on
    // it, and workers let go earlier may still be ending).
    bool searchGone()
    {
        if (isSqlite(m_type))
            return TestSupport::resultsWorkerThreads() <= m_threadBaseline;
        return !statementRuns();
    }
    // Counts what searchGone() and waitsForLock() compare with: call before the search starts.
    void takeBaseline()
    {
        m_sqliteBaseline = sqliteHandles();
        m_threadBaseline = TestSupport::resultsWorkerThreads();
    }

    // The server's id of the connection that runs this run's statement, or "".
    QString sessionId()
    {
        const QString sql = m_type == QLatin1String("PostgreSQL")
            ? QStringLiteral("select pid from pg_stat_activity where state = 'active' and pid <> pg_backend_pid() "
                             "and query like ?")
            : QStringLiteral("select id from information_schema.processlist where id <> connection_id() and info like ?");
        auto rs = m_admin.SelectSQL(sql, {QStringLiteral("%") + marker() + QStringLiteral("%")});
        return rs && rs->NextRecord() ? rs->getString(1) : QString();
    }
    DatabaseConnection &admin() { return m_admin; }

private:
    QString marker() const
    {
        return m_type == QLatin1String("PostgreSQL") ? pgSchema() : tag();
    }

    int count(const QString &extra)
    {
        if (isSqlite(m_type))
            return sqliteReadLocked() ? 1 : 0;
        const QString sql = m_type == QLatin1String("PostgreSQL")
            ? QStringLiteral("select count(*) from pg_stat_activity where state = 'active' and pid <> pg_backend_pid() "
                             "and query like ?")
            : QStringLiteral("select count(*) from information_schema.processlist where id <> connection_id() "
                             "and info like ?");
        auto rs = m_admin.SelectSQL(sql + extra, {QStringLiteral("%") + marker() + QStringLiteral("%")});
        if (!rs->NextRecord()) {
            qWarning("monitor: %s", qPrintable(rs->outcome().text));
            return -1;
        }
        return rs->getInt(1);
    }

    // A running read holds a shared lock on the file until it ends.
    bool sqliteReadLocked()
    {
        sqlite3 *db = nullptr;
        bool locked = false;
        if (sqlite3_open(m_file.toUtf8().constData(), &db) == SQLITE_OK) {
            locked = sqlite3_exec(db, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_BUSY;
            sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
        return locked;
    }


    // Connections of this process to the file (Linux: its open descriptors).
    int sqliteHandles() const
    {
        const QString target = QFileInfo(m_file).canonicalFilePath();
        int n = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == target)
                ++n;
        return n;
    }

    QString m_type;
    QString m_file;
    DatabaseConnection m_admin;
    int m_sqliteBaseline = 0;
    int m_threadBaseline = 0;
};

// Holds a lock that keeps every reader of the table waiting, until released.
class TableLock {
public:
    TableLock(const QString &type, const QString &sqliteFile) : m_type(type)
    {
        if (isSqlite(type)) {
            sqlite3_open(sqliteFile.toUtf8().constData(), &m_sqlite);
            m_held = sqlite3_exec(m_sqlite, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else if (TestSupport::openServer(m_conn, type)) {
            m_held = type == QLatin1String("PostgreSQL")
                ? m_conn.Execute(QStringLiteral("begin"))
                      && m_conn.Execute(QStringLiteral("lock table %1 in access exclusive mode").arg(rowsName(type)))
                : m_conn.Execute(QStringLiteral("lock tables %1 write").arg(rowsName(type))).ok();
        }
    }
    ~TableLock()
    {
        if (m_sqlite) {
            sqlite3_exec(m_sqlite, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(m_sqlite);
        } else if (m_held) {
            // Should this fail, the lock goes with the connection a moment later.
            static_cast<void>(m_conn.Execute(m_type == QLatin1String("PostgreSQL") ? QStringLiteral("rollback")
                                                                                   : QStringLiteral("unlock tables")));
        }
    }
    bool held() const { return m_held; }

private:
    QString m_type;
    DatabaseConnection m_conn;
    sqlite3 *m_sqlite = nullptr;
    bool m_held = false;
};

} // namespace StopFixtures

// Skips a server type whose test server is not configured (fails in CI).
#define REQUIRE_STOP_DATABASE(type)                 \
    do {                                            \
        if (!StopFixtures::isSqlite(type))          \
            REQUIRE_SERVER(type);                   \
    } while (0)
