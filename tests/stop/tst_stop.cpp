// Stop and time limits where they meet the database: a stopped fill ends at
// once and its statement no longer runs on the server, in every phase of a
// search; a server that never answers fails the connect within the login
// timeout; a long statement still completes; PostgreSQL literals are read
// the standard way whatever the server's setting.
#include "platform/BackgroundThreads.h"
#include "stop/StopFixtures.h"

#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace StopFixtures;
using EndReason = DisplayResultsThread::EndReason;

Q_DECLARE_METATYPE(StopFixtures::Phase)

namespace {

// The status window hides within this of Stop (the fill's Finished).
constexpr int StopShowsWithinMs = 1000;
// The statement is gone from the server within this of Stop.
constexpr int ServerStopsWithinMs = 2000;

} // namespace

class TestStop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void stopReachesTheDatabase_data();
    void stopReachesTheDatabase();
    void silentServerFailsWithinLoginTimeout_data();
    void silentServerFailsWithinLoginTimeout();
    void longStatementIsNotCutShort();
    void postgresLiteralsAreStandard();

private:
    ConnectionTarget targetFor(const QString &type) const
    {
        if (!isSqlite(type))
            return ConnectionRecipe::target(ConnectionRecipe::Purpose::DatabaseWork, serverDetails(type));
        ConnectionTarget t;
        t.kind = DatabaseKind::Sqlite;
        t.file = m_file;
        return t;
    }

    SlowDatabases m_databases;
    QString m_file;
};

void TestStop::initTestCase()
{
    QVERIFY(m_databases.make());
    m_file = m_databases.sqliteFile();
}

void TestStop::cleanupTestCase()
{
    m_databases.dropAll();
    // Workers let go while connecting end by their login timeout; none may
    // still be inside a client library when the exit routines shut it down.
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

void TestStop::stopReachesTheDatabase_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Phase>("phase");
    for (const char *type : {"SQLite", "PostgreSQL", "MySQL"}) {
        QTest::addRow("%s executing", type) << type << Phase::Executing;
        QTest::addRow("%s filling", type) << type << Phase::Filling;
        QTest::addRow("%s locked", type) << type << Phase::Locked;
    }
    QTest::newRow("PostgreSQL connecting") << "PostgreSQL" << Phase::Connecting;
    QTest::newRow("MySQL connecting") << "MySQL" << Phase::Connecting;
}

void TestStop::stopReachesTheDatabase()
{
    QFETCH(QString, type);
    QFETCH(Phase, phase);
    REQUIRE_STOP_DATABASE(type);

    std::unique_ptr<TableLock> lock;
    if (phase == Phase::Locked) {
        lock = std::make_unique<TableLock>(type, m_file);
        QVERIFY(lock->held());
    }
    SilentServer silent;
    ConnectionTarget target = targetFor(type);
    if (phase == Phase::Connecting) {
        ConnectionDetails d = serverDetails(type);
        d.host = QStringLiteral("127.0.0.1");
        d.port = silent.port();
        target = ConnectionRecipe::target(ConnectionRecipe::Purpose::DatabaseWork, d);
    }
    Monitor monitor(type, m_file);
    monitor.takeBaseline();

    ResultsModel model;
    DisplayResultsThread fill(target, statementFor(type, phase), &model);
    QSignalSpy opened(&fill, &DisplayResultsThread::Opened);
    QSignalSpy openFailed(&fill, &DisplayResultsThread::OpenFailed);
    QSignalSpy readFailed(&fill, &DisplayResultsThread::ReadFailed);
    QSignalSpy added(&fill, &DisplayResultsThread::RowsAdded);
    fill.Run();

    switch (phase) {
    case Phase::Executing:
        QVERIFY(QTest::qWaitFor([&] { return monitor.statementRuns(); }, 10000));
        break;
    case Phase::Filling:
        QVERIFY(added.wait(20000));
        // The first rows are here while the server still produces more.
        QVERIFY(monitor.statementRuns());
        break;
    case Phase::Locked:
        QVERIFY(QTest::qWaitFor([&] { return monitor.waitsForLock(); }, 10000));
        break;
    case Phase::Connecting:
        QVERIFY(QTest::qWaitFor([&] { return silent.reached(); }, 10000));
        break;
    }
    QVERIFY(fill.isRunning());

    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, StopShowsWithinMs));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    // A Stop is no failure, whenever it comes.
    QCOMPARE(openFailed.count(), 0);
    QCOMPARE(readFailed.count(), 0);
    QVERIFY(fill.outcome().text.isEmpty());
    if (phase == Phase::Filling) {
        const qint64 rows = fill.RowCount();
        QVERIFY2(rows > 0 && rows < SlowRows, qPrintable(QString::number(rows)));
        QCOMPARE(qint64(model.rowCount()), rows);
        QCOMPARE(added.last().at(0).toLongLong(), rows);
        QVERIFY(TestSupport::consecutiveFromOne(model));
    } else {
        // Stopped before the statement returned: an empty list. (MariaDB may
        // answer a statement killed in sleep() with an empty result rather
        // than an error; it opens then, with no rows.)
        if (phase != Phase::Executing)
            QCOMPARE(opened.count(), 0);
        QCOMPARE(fill.RowCount(), 0);
        QCOMPARE(model.rowCount(), 0);
    }
    if (phase != Phase::Connecting)
        QVERIFY2(QTest::qWaitFor([&] { return monitor.searchGone(); }, ServerStopsWithinMs),
                 "the statement still runs on the server");
}

void TestStop::silentServerFailsWithinLoginTimeout_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
    QTest::newRow("SQL Server") << "SQL Server";
}

// Every path that connects (the connect dialog, Test Connection, the catalog
// lists, Estimate, Show Values, the search) goes through the recipe's target.
void TestStop::silentServerFailsWithinLoginTimeout()
{
    QFETCH(QString, type);
    SilentServer silent;
    ConnectionDetails d;
    d.kind = databaseKindOf(type);
    d.host = QStringLiteral("127.0.0.1");
    d.port = silent.port();
    d.username = QStringLiteral("u");
    d.password = QStringLiteral("p");

    // The interface's thread waits for this connect: it says so.
    QList<bool> waits;
    const auto previous = DatabaseConnection::connectWait;
    DatabaseConnection::connectWait = [&](bool waiting) { waits << waiting; };
    QElapsedTimer timer;
    timer.start();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::ServerCheck, d);
    const qint64 elapsed = timer.elapsed();
    DatabaseConnection::connectWait = previous;

    QVERIFY(!conn->isConnected());
    QVERIFY2(!conn->outcome().text.trimmed().isEmpty(), "a failed connect must say why");
    // The login timeout, never the minutes of a connect without one.
    QVERIFY2(elapsed < TestSupport::kConnectGivesUpWithinMs,
             qPrintable(QStringLiteral("%1 ms: %2").arg(elapsed).arg(conn->outcome().text)));
    QCOMPARE(waits, (QList<bool>{true, false}));
}

void TestStop::longStatementIsNotCutShort()
{
    // Longer than any time limit the program sets (the 10-second login
    // timeout): a time limit for connecting must not stay on the connection.
    const QStringList types{QStringLiteral("PostgreSQL"), QStringLiteral("MySQL")};
    std::vector<std::unique_ptr<DisplayResultsThread>> fills;
    ResultsModel pgModel, myModel;
    for (const QString &type : types) {
        REQUIRE_SERVER(type);
        const QString sql = type == QLatin1String("PostgreSQL") ? QStringLiteral("select 1 as done from pg_sleep(12)")
                                                                : QStringLiteral("select 1 + sleep(12) as done");
        fills.push_back(std::make_unique<DisplayResultsThread>(targetFor(type), sql,
                                                               type == QLatin1String("MySQL") ? &myModel : &pgModel));
        fills.back()->Run();
    }
    for (size_t i = 0; i < fills.size(); ++i) {
        DisplayResultsThread &fill = *fills[i];
        QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 40000));
        QVERIFY2(fill.endReason() == EndReason::Completed, qPrintable(types[int(i)] + QStringLiteral(": ") + fill.outcome().text));
        QCOMPARE(fill.RowCount(), 1);
    }
    QCOMPARE(pgModel.cellText(0, 0), QStringLiteral("1"));
    QCOMPARE(myModel.cellText(0, 0), QStringLiteral("1"));
}

void TestStop::postgresLiteralsAreStandard()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    // A server set the old way: backslashes in literals as escapes.
    const QByteArray previous = qgetenv("PGOPTIONS");
    qputenv("PGOPTIONS", "-c standard_conforming_strings=off");
    DatabaseConnection conn(targetFor(QStringLiteral("PostgreSQL")));
    const bool connected = conn.Connect().ok();
    if (previous.isNull())
        qunsetenv("PGOPTIONS");
    else
        qputenv("PGOPTIONS", previous);
    QVERIFY2(connected, qPrintable(conn.outcome().text));

    auto rs = conn.SelectSQL(QStringLiteral("select current_setting('standard_conforming_strings'), 'a\\b'"));
    QVERIFY2(rs && rs->NextRecord(), qPrintable(rs->outcome().text));
    QCOMPARE(rs->getString(1), QStringLiteral("on"));
    // The backslash is a character of the literal, as the dialect writes it.
    QCOMPARE(rs->getString(2), QStringLiteral("a\\b"));
}

QTEST_GUILESS_MAIN(TestStop)
#include "tst_stop.moc"
