// What the program waits for on a database must end: a table another
// session holds locked fails Estimate and Show Values within the lock bound
// instead of holding their waits for good. And MariaDB sessions read backslashes in literals as the
// dialect writes them, whatever the server's sql_mode.
#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/SqlDialect.h"
#include "core/results/DistinctValues.h"
#include "core/results/Estimate.h"
#include "platform/DatabaseConnection.h"
#include "testsupport/CoreTestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The lock bound (10 s) and room for a loaded machine; below the rescue.
// That the lock bound ended the wait, and not the rescue, the failure's
// text says.
constexpr qint64 kEndsWithinMs = 20000;
// A statement still waiting this long after it started is cancelled from
// outside, so that a fault fails the test instead of hanging it.
constexpr int kRescueAfterMs = 25000;

bool isServer(const QString &type)
{
    return !TestSupport::isSqlite(type);
}

// Holds a lock that keeps every reader of the table (SQLite: of the file)
// waiting, for as long as it lives.
class TableLock {
public:
    TableLock(const QString &type, const QString &table, const QString &sqliteFile)
    {
        if (TestSupport::isSqlite(type)) {
            // Written directly: the program opens files read-only.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSqliteLocker);
            db.setDatabaseName(sqliteFile);
            m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("begin exclusive"));
            m_sqlite = true;
        } else if (TestSupport::openServer(m_server, type)) {
            m_held = type == QLatin1String("PostgreSQL")
                ? m_server.Execute(QStringLiteral("begin"))
                      && m_server.Execute(QStringLiteral("lock table %1 in access exclusive mode").arg(table))
                : m_server.Execute(QStringLiteral("lock tables %1 write").arg(table)).ok();
        }
    }
    ~TableLock()
    {
        if (m_sqlite) {
            QSqlDatabase::database(kSqliteLocker, false).close();
            QSqlDatabase::removeDatabase(kSqliteLocker);
        }
        // A server connection that closes lets its locks go.
    }
    bool held() const { return m_held; }

private:
    static inline const QString kSqliteLocker = QStringLiteral("lockwaits-locker");
    DatabaseConnection m_server;
    bool m_sqlite = false;
    bool m_held = false;
};

// The server's id of a statement on table that waits for a lock, or "".
QString lockWaiter(DatabaseConnection &admin, const QString &type, const QString &table)
{
    const QString sql = type == QLatin1String("PostgreSQL")
        ? QStringLiteral("select pid from pg_stat_activity where pid <> pg_backend_pid() and state = 'active' "
                         "and wait_event_type = 'Lock' and query like ?")
        : QStringLiteral("select id from information_schema.processlist where id <> connection_id() "
                         "and state like '%lock%' and info like ?");
    auto rs = admin.SelectSQL(sql, {QStringLiteral("%") + table + QStringLiteral("%")});
    return rs && rs->NextRecord() ? rs->getString(1) : QString();
}

// Statements on table that the server still runs, whatever they wait for.
int runningOn(DatabaseConnection &admin, const QString &type, const QString &table)
{
    const QString sql = type == QLatin1String("PostgreSQL")
        ? QStringLiteral("select count(*) from pg_stat_activity where pid <> pg_backend_pid() and state = 'active' "
                         "and query like ?")
        : QStringLiteral("select count(*) from information_schema.processlist where id <> connection_id() "
                         "and info like ?");
    auto rs = admin.SelectSQL(sql, {QStringLiteral("%") + table + QStringLiteral("%")});
    return rs && rs->NextRecord() ? rs->getInt(1) : -1;
}

// On a thread of its own (the tested call holds the main one): waits until
// the server shows the statement waiting for the lock and notes whether the
// main thread said it was busy at that moment.
class LockWatcher {
public:
    LockWatcher(const QString &type, const QString &table, const std::atomic<int> &busyDepth)
    {
        m_thread.reset(QThread::create([this, type, table, &busyDepth] {
            DatabaseConnection admin;
            if (!TestSupport::openServer(admin, type))
                return;
            const QDeadlineTimer rescue(kRescueAfterMs);
            while (!m_done.load()) {
                const QString id = lockWaiter(admin, type, table);
                if (!id.isEmpty() && !m_seen.load()) {
                    m_busyWhileWaiting = busyDepth.load() > 0;
                    m_seen.store(true);
                }
                // A rescue that fails leaves the wait to its own time limit.
                if (!id.isEmpty() && rescue.hasExpired())
                    static_cast<void>(admin.Execute(type == QLatin1String("PostgreSQL")
                                                        ? QStringLiteral("select pg_cancel_backend(%1)").arg(id)
                                                        : QStringLiteral("kill query %1").arg(id)));
                QThread::msleep(50);
            }
        }));
        m_thread->start();
    }
    ~LockWatcher() { finish(); }
    void finish()
    {
        m_done.store(true);
        m_thread->wait();
    }
    bool seen() const { return m_seen.load(); }
    bool busyWhileWaiting() const { return m_busyWhileWaiting; }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_seen{false};
    bool m_busyWhileWaiting = false; // written before m_seen
};

QString outcomeText(const Outcome &outcome)
{
    switch (outcome.code) {
    case ResultOk:
        return QStringLiteral("done");
    case ResultNotConnected:
        return QStringLiteral("not connected");
    case ResultError:
    case ResultNilObject:
    case ResultCancelled:
    case ResultStatementFailed:
    case ResultNotCreated:
        break;
    }
    return QStringLiteral("failed");
}

QSet<QString> modes(const QString &sqlMode)
{
    const QStringList list = sqlMode.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

class TestLockWaits : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_busyDepth = 0;
        m_previousHook = DatabaseConnection::connectWait;
        DatabaseConnection::connectWait = [this](bool waiting) { m_busyDepth += waiting ? 1 : -1; };
    }
    void cleanup() { DatabaseConnection::connectWait = m_previousHook; }

    void lockedTableEndsTheWait_data();
    void lockedTableEndsTheWait();
    void openWaitsNoLongerThanTheLockBound();
    void searchWaitsAsLongAsTheServerLets_data();
    void searchWaitsAsLongAsTheServerLets();
    void mariaDbSessionReadsBackslashesAsWritten_data();
    void mariaDbSessionReadsBackslashesAsWritten();

private:
    std::atomic<int> m_busyDepth{0};
    std::function<void(bool)> m_previousHook;
};

void TestLockWaits::lockedTableEndsTheWait_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("values"); // Show Values, else Estimate
    // A locked SQLite file already refuses the connect's first read.
    QTest::addColumn<QString>("expected");
    // What the failure says: the database's own lock bound ended the wait.
    QTest::addColumn<QString>("cause");
    const QList<std::pair<QString, QString>> types{{QStringLiteral("SQLite"), QStringLiteral("locked")},
                                                   {QStringLiteral("PostgreSQL"), QStringLiteral("lock timeout")},
                                                   {QStringLiteral("MySQL"), QStringLiteral("Lock wait timeout")}};
    for (const auto &[type, cause] : types) {
        const QString expected = isServer(type) ? QStringLiteral("failed") : QStringLiteral("not connected");
        QTest::addRow("%s estimate", qPrintable(type)) << type << false << expected << cause;
        QTest::addRow("%s show values", qPrintable(type)) << type << true << expected << cause;
    }
}

void TestLockWaits::lockedTableEndsTheWait()
{
    QFETCH(QString, type);
    QFETCH(bool, values);
    QFETCH(QString, expected);
    QFETCH(QString, cause);
    REQUIRE_DATABASE(type);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("locked.sqlite"));
    const QString table = TestSupport::uniqueName(QStringLiteral("lockwait"));
    QVERIFY(TestSupport::runOn(type, file, {QStringLiteral("create table %1 (id int)").arg(table),
                                            QStringLiteral("insert into %1 values (1), (2)").arg(table)}));
    const auto dropTable = qScopeGuard([&] {
        if (isServer(type))
            TestSupport::runOn(type, file, {QStringLiteral("drop table if exists %1").arg(table)});
    });

    const ConnectionDetails details = TestSupport::detailsFor(type, file);
    Outcome outcome;
    qint64 elapsed = 0;
    bool seen = false;
    {
        const TableLock lock(type, table, file);
        QVERIFY(lock.held());
        std::unique_ptr<LockWatcher> watcher;
        if (isServer(type))
            watcher = std::make_unique<LockWatcher>(type, table, m_busyDepth);

        QElapsedTimer clock;
        clock.start();
        if (values) {
            DistinctValues::Request request;
            request.details = details;
            request.schemaName = type == QLatin1String("PostgreSQL") ? QStringLiteral("public") : QString();
            request.tableViewName = table;
            request.field = QStringLiteral("id");
            request.limit = 100;
            outcome = DistinctValues::list(request, [](const QStringList &) {});
        } else {
            outcome = Estimate::countRows(details, QStringLiteral("select count(*) from %1").arg(table)).outcome;
        }
        elapsed = clock.elapsed();
        if (watcher) {
            watcher->finish();
            seen = watcher->seen();
        }
    }

    QCOMPARE(outcomeText(outcome), expected);
    QVERIFY2(outcome.text.contains(cause), qPrintable(outcome.text));
    QVERIFY2(elapsed < kEndsWithinMs, qPrintable(QStringLiteral("ended after %1 ms").arg(elapsed)));
    QCOMPARE(m_busyDepth.load(), 0);
    if (!isServer(type))
        return;
    // The failure came from the lock, not from a statement that never ran.
    QVERIFY(seen);
    DatabaseConnection admin;
    QVERIFY(TestSupport::openServer(admin, type));
    QTRY_COMPARE_WITH_TIMEOUT(runningOn(admin, type, table), 0, 5000);
}

// The statements the driver sends as it opens a connection (Qt's PostgreSQL
// driver asks for the server's version, before any of the program's) are
// inside the lock bound too: with another session holding the function
// catalogue locked, the connect waits no longer than the bound. A short
// bound here: the lock holds up every session of the server.
void TestLockWaits::openWaitsNoLongerThanTheLockBound()
{
    const QString type = QStringLiteral("PostgreSQL");
    REQUIRE_SERVER(type);
    ConnectionTarget target = TestSupport::serverTarget(type);
    target.loginTimeoutSeconds = ConnectionRecipe::LoginTimeoutSeconds;
    target.lockWaitSeconds = 1;
    DatabaseConnection locker;
    QVERIFY(TestSupport::openServer(locker, type));
    QVERIFY(locker.Execute(QStringLiteral("begin")));
    QVERIFY(locker.Execute(QStringLiteral("lock table pg_catalog.pg_proc in access exclusive mode")));

    std::atomic<qint64> elapsed{-1};
    std::unique_ptr<QThread> connecting(QThread::create([&] {
        QElapsedTimer clock;
        clock.start();
        DatabaseConnection conn(target);
        static_cast<void>(conn.Connect());
        elapsed.store(clock.elapsed());
    }));
    connecting->start();
    // A connect that waits on is let go by the lock's end, not left hanging.
    const bool ended = connecting->wait(QDeadlineTimer(8000));
    static_cast<void>(locker.Execute(QStringLiteral("rollback")));
    connecting->wait();
    QVERIFY2(ended, "the connect still waited for the lock after 8 s");
    QVERIFY2(elapsed.load() < 5000, qPrintable(QStringLiteral("ended after %1 ms").arg(elapsed.load())));
}

void TestLockWaits::searchWaitsAsLongAsTheServerLets_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("setting");
    QTest::newRow("PostgreSQL") << QStringLiteral("PostgreSQL") << QStringLiteral("lock_timeout");
    QTest::newRow("MySQL") << QStringLiteral("MySQL") << QStringLiteral("lock_wait_timeout");
}

// A long search that waits for a lock still completes: only the interface's
// connections are bounded.
void TestLockWaits::searchWaitsAsLongAsTheServerLets()
{
    QFETCH(QString, type);
    QFETCH(QString, setting);
    REQUIRE_SERVER(type);

    const ConnectionDetails details = TestSupport::detailsFor(type, QString());
    DatabaseConnection search(ConnectionRecipe::target(ConnectionRecipe::Purpose::DatabaseWork, details));
    QVERIFY2(search.Connect(), qPrintable(search.outcome().text));
    const auto windowConnection = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, details);
    QVERIFY2(windowConnection->isConnected(), qPrintable(windowConnection->outcome().text));

    const QString sql = type == QLatin1String("PostgreSQL")
        ? QStringLiteral("select setting, reset_val from pg_settings where name = '%1'").arg(setting)
        : QStringLiteral("select @@session.%1, @@global.%1").arg(setting);
    auto rs = search.SelectSQL(sql);
    QVERIFY2(rs && rs->NextRecord(), qPrintable(rs->outcome().text));
    QCOMPARE(rs->getString(1), rs->getString(2));
    rs = windowConnection->SelectSQL(sql);
    QVERIFY2(rs && rs->NextRecord(), qPrintable(rs->outcome().text));
    // PostgreSQL keeps milliseconds, MariaDB seconds.
    QCOMPARE(rs->getInt(1), type == QLatin1String("PostgreSQL") ? ConnectionRecipe::LockWaitSeconds * 1000
                                                                 : ConnectionRecipe::LockWaitSeconds);
}

void TestLockWaits::mariaDbSessionReadsBackslashesAsWritten_data()
{
    QTest::addColumn<bool>("search"); // the search's own connection, else one from open()
    QTest::newRow("window") << false;
    QTest::newRow("search") << true;
}

void TestLockWaits::mariaDbSessionReadsBackslashesAsWritten()
{
    QFETCH(bool, search);
    const QString type = QStringLiteral("MySQL");
    REQUIRE_SERVER(type);

    DatabaseConnection admin;
    QVERIFY(TestSupport::openServer(admin, type));
    auto rs = admin.SelectSQL(QStringLiteral("select @@global.sql_mode"));
    QVERIFY2(rs && rs->NextRecord(), qPrintable(rs->outcome().text));
    const QString globalMode = rs->getString(1);
    rs.reset();

    // The server's mode is changed only for as long as one connect takes:
    // other test programs may share the server.
    const ConnectionDetails details = TestSupport::detailsFor(type, QString());
    std::unique_ptr<DatabaseConnection> conn;
    {
        QVERIFY(admin.Execute(QStringLiteral("set global sql_mode = concat(@@global.sql_mode, ',NO_BACKSLASH_ESCAPES')")));
        const auto restore = qScopeGuard([&] {
            QVERIFY2(admin.Execute(QStringLiteral("set global sql_mode = '%1'").arg(globalMode)),
                     "the server's sql_mode was not restored");
        });
        if (search) {
            conn = std::make_unique<DatabaseConnection>(
                ConnectionRecipe::target(ConnectionRecipe::Purpose::DatabaseWork, details));
            // The connection keeps the outcome; it is checked below for both ways.
            static_cast<void>(conn->Connect());
        } else {
            conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, details);
        }
    }
    QVERIFY2(conn->isConnected(), qPrintable(conn->outcome().text));

    rs = conn->SelectSQL(QStringLiteral("select @@session.sql_mode"));
    QVERIFY2(rs && rs->NextRecord(), qPrintable(rs->outcome().text));
    // Only that mode goes; the rest of the server's stays.
    QCOMPARE(modes(rs->getString(1)), modes(globalMode) - QSet<QString>{QStringLiteral("NO_BACKSLASH_ESCAPES")});

    const SqlDialect dialect(DatabaseKind::MySql);
    const QString value = QStringLiteral("a\\b");
    rs = conn->SelectSQL(QStringLiteral("select %1 = concat('a', char(92), 'b'), concat('a', char(92), 'b') like %2")
                             .arg(dialect.literal(value), dialect.likeLiteral(QString(), value, QString())));
    QVERIFY2(rs && rs->NextRecord(), qPrintable(rs->outcome().text));
    QCOMPARE(rs->getInt(1), 1);
    QCOMPARE(rs->getInt(2), 1);
}

QTEST_GUILESS_MAIN(TestLockWaits)
#include "tst_lockwaits.moc"
