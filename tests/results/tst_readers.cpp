// How the row readers wait for the server: rows read while the server (or
// SQLite's own computing) is still producing reach the list without waiting
// for the next row, a Stop whose cancel request the network never answers
// still ends the reading and leaves nothing behind that the program's exit
// waits for, and a reader ended early waits for the server only so long.
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultRowReader.h"
#include "core/results/ResultsModel.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/QueryRowCursor.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/StuckProxy.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

using namespace TestSupport;
using EndReason = DisplayResultsThread::EndReason;

namespace {

// Rows sent at once, and then the server pauses far longer than any wait
// below before the next one. Each row is wider than the servers' send
// buffers, so that it leaves the server as soon as it is made; all but the
// end of the last, which the server keeps in its buffer through the pause.
constexpr int BurstRows = 299;
constexpr int BurstRowsSent = BurstRows - 1;
constexpr int PauseSeconds = 30;

QString burstStatement(const QString &type)
{
    if (type == QLatin1String("PostgreSQL"))
        return QStringLiteral("select x, repeat('x', 20000) from generate_series(1, %1) x "
                              "where case when x = %2 then pg_sleep(%3) is not null else true end")
            .arg(BurstRows + 10).arg(BurstRows + 1).arg(PauseSeconds);
    return QStringLiteral("select seq, repeat('x', 20000) from seq_1_to_%1 "
                          "where case when seq = %2 then sleep(%3) = 0 else true end")
        .arg(BurstRows + 10).arg(BurstRows + 1).arg(PauseSeconds);
}

// A result far larger than a reader ended early may wait for: read to its
// end, it takes the client tens of seconds.
const QString LargeStatement = QStringLiteral(
    "select a.x, b.x, repeat('x', 100) from generate_series(1, 5000) a(x), generate_series(1, 10000) b(x)");

struct CountingSink : RowSink {
    int rows = 0;
    void addRow(const QByteArrayView *, int) override { ++rows; }
};

// A SQLite view whose first FastRows rows come at once, and whose next row
// takes SQLite seconds of computing.
constexpr int FastRows = 5;

bool writeSlowView(const QString &file)
{
    return TestSupport::writeSqliteFile(file, {
        QStringLiteral("create table counted (id integer)"),
        QStringLiteral("insert into counted with recursive s(x) as (select 1 union all select x + 1 from s "
                       "where x < 50) select x from s"),
        QStringLiteral("create view slow as select id from counted where id <= %1 or (with recursive c(n) as "
                       "(select 1 union all select n + 1 from c where n < 20000000 + id * 0) "
                       "select count(*) from c) > 0").arg(FastRows),
    });
}

} // namespace

class TestReaders : public QObject {
    Q_OBJECT
private slots:
    void rowsReachTheListWhileTheServerPauses_data();
    void rowsReachTheListWhileTheServerPauses();
    void unansweredCancelBlocksNothing();
    void sqliteRowsReachTheListWhileAStepComputes();
    void genericReaderHandsRowsOnWhileAFetchBlocks();
    void mariaDbReaderEndedEarlyWaitsOnlySoLong();
    void genericReaderEndedEarlyLetsGoAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestReaders::rowsReachTheListWhileTheServerPauses_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

// Rows that have come wait in the worker only as long as a batch may: the
// list shows the whole burst while the server still works on the next row,
// and a Stop keeps exactly those rows.
void TestReaders::rowsReachTheListWhileTheServerPauses()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);

    ResultsModel model;
    DisplayResultsThread fill(serverTarget(type), burstStatement(type), &model);
    QSignalSpy readFailed(&fill, &DisplayResultsThread::ReadFailed);
    fill.Run();
    QVERIFY2(QTest::qWaitFor([&] { return model.rowCount() >= BurstRowsSent; }, PauseSeconds * 1000 / 3),
             qPrintable(QStringLiteral("%1 rows shown of %2 sent").arg(model.rowCount()).arg(BurstRowsSent)));
    QVERIFY(fill.isRunning()); // the server is still in its pause

    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 5000));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QCOMPARE(readFailed.count(), 0);
    const int rows = model.rowCount();
    QVERIFY2(rows >= BurstRowsSent && rows <= BurstRows, qPrintable(QString::number(rows)));
    QCOMPARE(fill.RowCount(), qint64(rows));
    QCOMPARE(model.data(model.index(rows - 1, 0)).toString(), QString::number(rows));
}

// A Stop whose cancel request goes to a proxy that never answers: the fill
// ends for the window at once, the worker ends soon after (its connection is
// given up), and no thread the program's exit waits for is left hanging.
void TestReaders::unansweredCancelBlocksNothing()
{
    const QString type = QStringLiteral("PostgreSQL");
    REQUIRE_SERVER(type);
    StuckProxy proxy(serverTarget(type));
    const int workersBefore = TestSupport::resultsWorkerThreads();

    {
        ResultsModel model;
        DisplayResultsThread fill(proxy.target(), burstStatement(type), &model);
        fill.Run();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() > 0; }, 20000));
        fill.Terminate();
        QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 1000));
        QCOMPARE(fill.endReason(), EndReason::Stopped);
        QVERIFY(fill.RowCount() > 0);
        QCOMPARE(qint64(model.rowCount()), fill.RowCount());
        // The cancel request went through the proxy, and hangs there.
        QVERIFY(QTest::qWaitFor([&] { return proxy.connections() > 1; }, 5000));
    }
    QVERIFY2(QTest::qWaitFor([&] { return TestSupport::resultsWorkerThreads() <= workersBefore; }, 10000),
             "the worker still waits for the server");
    QVERIFY2(QThreadPool::globalInstance()->waitForDone(5000), "a pool thread waits on the network");
}

// The rows SQLite has given reach the list while it computes the next one
// for seconds, and a Stop then keeps exactly them.
void TestReaders::sqliteRowsReachTheListWhileAStepComputes()
{
    const QString file = m_dir.filePath(QStringLiteral("step.sqlite"));
    QVERIFY(writeSlowView(file));
    ResultsModel model;
    DisplayResultsThread fill(targetFor(QStringLiteral("SQLite"), file), QStringLiteral("select id from slow"), &model);
    QSignalSpy readFailed(&fill, &DisplayResultsThread::ReadFailed);
    fill.Run();
    // A batch is handed on 50 ms after the last; the rest is the machine's.
    QVERIFY2(QTest::qWaitFor([&] { return model.rowCount() >= FastRows; }, 1000),
             qPrintable(QStringLiteral("%1 rows shown").arg(model.rowCount())));
    QVERIFY(fill.isRunning());

    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 2000));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QCOMPARE(readFailed.count(), 0);
    QCOMPARE(fill.RowCount(), qint64(FastRows));
    QCOMPARE(model.rowCount(), FastRows);
}

// The generic reader (SQL Server's), here over Qt's SQLite driver: while its
// fetch blocks, whileWaiting sees the rows read so far, whole, and a
// negative answer stops the statement without an error.
void TestReaders::genericReaderHandsRowsOnWhileAFetchBlocks()
{
    const QString file = m_dir.filePath(QStringLiteral("fetch.sqlite"));
    QVERIFY(writeSlowView(file));
    DatabaseConnection conn(targetFor(QStringLiteral("SQLite"), file));
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    auto rows = QueryRowCursor::open(conn.database(), QStringLiteral("select id from slow"), conn.interrupter(), {});
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    ResultRowReader reader(std::move(rows));

    ResultRowBatch batch;
    batch.columns = 1;
    QElapsedTimer sinceLastRow;
    std::atomic<int> rowsSeen{-1};
    std::atomic<qint64> seenAfter{-1};
    reader.setWhileWaiting([&]() -> int {
        if (batch.rows() < FastRows)
            return 1;
        seenAfter = sinceLastRow.elapsed();
        rowsSeen = batch.rows();
        return -1;
    });
    int read = 0;
    while (reader.next(batch)) {
        ++read;
        sinceLastRow.start();
    }
    QCOMPARE(read, FastRows);
    QCOMPARE(rowsSeen.load(), FastRows);
    QVERIFY2(seenAfter.load() < 500, qPrintable(QString::number(seenAfter.load())));
    QVERIFY2(reader.outcome(), qPrintable(reader.outcome().text));
    QCOMPARE(batch.cellText(FastRows - 1), QString::number(FastRows));
}

// A MariaDB reader stopped while the server sends nothing, and whose KILL
// never arrives (it goes through a proxy that never answers): its end
// returns within its bound of a second, giving the connection up, without
// waiting for the cancel round's socket fallback.
void TestReaders::mariaDbReaderEndedEarlyWaitsOnlySoLong()
{
    const QString type = QStringLiteral("MySQL");
    REQUIRE_SERVER(type);
    StuckProxy proxy(serverTarget(type));
    DatabaseConnection conn(proxy.target());
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    auto reader = ResultRowReader::open(conn, burstStatement(type));
    QVERIFY2(reader->outcome(), qPrintable(reader->outcome().text));
    ResultRowBatch batch;
    batch.columns = 2;
    int read = 0;
    reader->setWhileWaiting([&] { return read >= BurstRowsSent ? -1 : 100; });
    while (reader->next(batch))
        ++read;
    QVERIFY2(read >= BurstRowsSent && reader->outcome(), qPrintable(reader->outcome().text));

    QElapsedTimer timer;
    timer.start();
    reader.reset();
    const qint64 elapsed = timer.elapsed();
    // The bound, and far less than the 2 s after which the round would shut the socket.
    QVERIFY2(elapsed < 1600, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

// The generic reader, here over Qt's PostgreSQL driver (which reads a
// forward-only result row by row), ended after a few rows of a large result
// without a Stop (an exception, the window closing): it asks the server to
// stop, as the other readers do, instead of leaving the driver to read the
// rest. (Qt's MariaDB driver reads a whole result before its first row.)
void TestReaders::genericReaderEndedEarlyLetsGoAtOnce()
{
    const QString type = QStringLiteral("PostgreSQL");
    REQUIRE_SERVER(type);
    DatabaseConnection conn(serverTarget(type));
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    auto rows = QueryRowCursor::open(conn.database(), LargeStatement, conn.interrupter(), {});
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    CountingSink sink;
    while (sink.rows < 5 && rows->next(sink)) {
    }
    QCOMPARE(sink.rows, 5);

    QElapsedTimer timer;
    timer.start();
    rows.reset();
    const qint64 elapsed = timer.elapsed();
    // Within the interrupter's last resort, which a cancel that is answered never needs.
    QVERIFY2(elapsed < ConnectionInterrupter::ShutDownMilliseconds, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"
