// SQL Server's way through a real ODBC driver. No SQL Server runs here: a
// test server (PALOMIR_ODBC_SERVER, "PostgreSQL" or "MySQL", one program
// each) is reached as kind SQL Server, through its own ODBC driver
// (PALOMIR_ODBC_DRIVER) registered under the driver name the program asks
// for, in a driver configuration of the test's own (ODBCSYSINI); the
// system's stays as it is.
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClient.h"
#include "platform/RowCursor.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/StuckProxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;
using EndReason = DisplayResultsThread::EndReason;

namespace {

// Rows sent at once before the server pauses far longer than any wait below.
constexpr int BurstRows = 100;
constexpr int PauseSeconds = 30;
// The PostgreSQL driver reads rows in blocks of this many, as a cursor
// (as FreeTDS reads rows as they come); without it, it reads the whole
// result before the first row.
constexpr int DriverFetchRows = 50;

struct RowCount : RowSink {
    int rows = 0;
    QList<QByteArray> first;
    void addRow(const QByteArrayView *cells, int count) override
    {
        if (rows++ == 0)
            for (int c = 0; c < count; ++c)
                first << (cells[c].isNull() ? QByteArray() : cells[c].toByteArray());
    }
};

} // namespace

class TestOdbc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectsAndReads();
    void rowsReachTheListWhileTheServerPauses();
    void stopEndsAnExecutingStatement();
    void heldCancelLetsTheWorkerGo();
    void readerEndedEarlyLetsGoAtOnce();

private:
    bool isPostgres() const { return m_server == QLatin1String("PostgreSQL"); }
    QString sleepStatement(int seconds) const
    {
        return isPostgres() ? QStringLiteral("select pg_sleep(%1)").arg(seconds)
                            : QStringLiteral("select sleep(%1)").arg(seconds);
    }

    QString m_server;
    ConnectionTarget m_target;
    QTemporaryDir m_configuration;
};

void TestOdbc::initTestCase()
{
    m_server = QStringLiteral(PALOMIR_ODBC_SERVER);
    REQUIRE_SERVER(m_server);
    const QString driver = QStringLiteral(PALOMIR_ODBC_DRIVER);
    if (driver.isEmpty() || !QFileInfo::exists(driver)) {
        const QString missing = QStringLiteral("the %1 ODBC driver is not installed (scripts/install-deps.sh)").arg(m_server);
        if (inCi())
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    QVERIFY(m_configuration.isValid());
    QFile ini(m_configuration.filePath(QStringLiteral("odbcinst.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[FreeTDS]\nDriver=%1\n").arg(driver).toUtf8());
    if (isPostgres())
        ini.write(QStringLiteral("UseDeclareFetch=1\nFetch=%1\n").arg(DriverFetchRows).toUtf8());
    ini.close();
    qputenv("ODBCSYSINI", QFile::encodeName(m_configuration.path()));

    m_target = serverTarget(m_server);
    m_target.kind = DatabaseKind::SqlServer;
}

void TestOdbc::cleanupTestCase()
{
    // Workers let go after a Stop end by themselves; none may still be in
    // the driver when the exit routines unload it.
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

// The connection string written for FreeTDS reaches the server, and the
// generic reader reads what it answers.
void TestOdbc::connectsAndReads()
{
    DatabaseConnection conn(m_target);
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    auto rows = conn.openRows(QStringLiteral("select 42 as answer, 'two' as word, null as nothing"));
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    QCOMPARE(rows->headings(), QStringList({"answer", "word", "nothing"}));
    RowCount sink;
    while (rows->next(sink)) {
    }
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    QCOMPARE(sink.rows, 1);
    QCOMPARE(sink.first, QList<QByteArray>({"42", "two", QByteArray()}));
}

// The rows the driver has read reach the list while the server pauses, and
// a Stop there, which the driver's cancel does not reach (it cancels only a
// statement that executes), still lets the worker go within the interrupter's
// bound: the connection's socket is shut.
void TestOdbc::rowsReachTheListWhileTheServerPauses()
{
    if (!isPostgres())
        QSKIP("the MariaDB driver reads the whole result before the first row");
    const QString statement =
        QStringLiteral("select x from generate_series(1, %1) x where case when x = %2 then pg_sleep(%3) is not null "
                       "else true end")
            .arg(BurstRows * 2).arg(BurstRows + 1).arg(PauseSeconds);
    const int workersBefore = resultsWorkerThreads();
    ResultsModel model;
    DisplayResultsThread fill(m_target, statement, &model);
    QSignalSpy readFailed(&fill, &DisplayResultsThread::ReadFailed);
    fill.Run();
    QVERIFY2(QTest::qWaitFor([&] { return model.rowCount() >= BurstRows; }, PauseSeconds * 1000 / 3),
             qPrintable(QStringLiteral("%1 rows shown of %2").arg(model.rowCount()).arg(BurstRows)));
    QVERIFY(fill.isRunning());

    QElapsedTimer sinceStop;
    sinceStop.start();
    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 5000));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QCOMPARE(readFailed.count(), 0);
    QCOMPARE(model.rowCount(), BurstRows);
    QVERIFY2(QTest::qWaitFor([&] { return resultsWorkerThreads() <= workersBefore; },
                             ConnectionInterrupter::ShutDownMilliseconds + 3000),
             qPrintable(QStringLiteral("the worker still waits in the driver %1 ms after the Stop")
                            .arg(sinceStop.elapsed())));
}

// A Stop while the statement executes reaches it through the driver's
// cancel (SQLCancel), well before the interrupter's last resort would.
void TestOdbc::stopEndsAnExecutingStatement()
{
    const int workersBefore = resultsWorkerThreads();
    ResultsModel model;
    DisplayResultsThread fill(m_target, sleepStatement(PauseSeconds), &model);
    fill.Run();
    // The statement is on its way once the fill has connected.
    QTest::qWait(1000);
    QVERIFY(fill.isRunning());

    QElapsedTimer sinceStop;
    sinceStop.start();
    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 5000));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QVERIFY2(QTest::qWaitFor([&] { return resultsWorkerThreads() <= workersBefore; }, 10000),
             "the worker still waits in the driver");
    QVERIFY2(sinceStop.elapsed() < ConnectionInterrupter::ShutDownMilliseconds,
             qPrintable(QStringLiteral("%1 ms").arg(sinceStop.elapsed())));
}

// A Stop whose cancel never comes back from the driver (the PostgreSQL
// driver sends it on a connection of its own and waits for the server's
// answer without end; a stuck proxy takes that connection and says
// nothing): the worker gives the statement up at the cancel's bound rather
// than wait for the cancel to return, and ends.
void TestOdbc::heldCancelLetsTheWorkerGo()
{
    auto proxy = std::make_unique<StuckProxy>(m_target);
    const int workersBefore = resultsWorkerThreads();
    ResultsModel model;
    DisplayResultsThread fill(proxy->target(), sleepStatement(PauseSeconds), &model);
    fill.Run();
    // The statement is on its way once the fill has connected.
    QTest::qWait(1000);
    QVERIFY(fill.isRunning());

    QElapsedTimer sinceStop;
    sinceStop.start();
    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 5000));
    // Unbounded, the worker waited for as long as the proxy lived.
    const bool ended = QTest::qWaitFor([&] { return resultsWorkerThreads() <= workersBefore; },
                                       CancelRequest::BoundMilliseconds + 7000);
    const qint64 elapsed = sinceStop.elapsed();
    const int proxied = proxy->connections();
    proxy.reset(); // the held cancel is answered by the close, and returns
    QVERIFY2(proxied > 1, "the cancel never reached the proxy");
    QVERIFY2(ended, qPrintable(QStringLiteral("the worker still waits %1 ms after the Stop").arg(elapsed)));
}

// A reader ended after a few rows without a Stop lets go at once, and the
// cancel it sends never meets the driver's own close of the statement (the
// MariaDB driver's cancel closes a statement that runs nothing: the two at
// once corrupted its memory).
void TestOdbc::readerEndedEarlyLetsGoAtOnce()
{
    DatabaseConnection conn(m_target);
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    const QString statement = isPostgres()
        ? QStringLiteral("select a.x, b.x from generate_series(1, 1000) a(x), generate_series(1, 10000) b(x)")
        : QStringLiteral("select a.seq, b.seq from seq_1_to_100 a, seq_1_to_1000 b");
    auto rows = conn.openRows(statement);
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    RowCount sink;
    while (sink.rows < 5 && rows->next(sink)) {
    }
    QCOMPARE(sink.rows, 5);

    QElapsedTimer timer;
    timer.start();
    rows.reset();
    QVERIFY2(timer.elapsed() < ConnectionInterrupter::ShutDownMilliseconds,
             qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestOdbc)
#include "tst_odbc.moc"
