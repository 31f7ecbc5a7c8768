// How the row readers wait for the server: rows read while the server (or
// SQLite's own computing) is still producing reach the list without waiting
// for the next row, a Stop whose cancel request the network never answers
// still ends the reading and leaves nothing behind that the program's exit
// waits for, and a reader ended early waits for the server only so long.
// And a failure is one by the client library's status, whatever its text:
// with the libraries' texts emptied, every reader still fails, with a text
// of the program's own.
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultRowReader.h"
#include "core/results/ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/QueryRowCursor.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/StuckProxy.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <cstring>

#include <libpq-fe.h>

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

// Watches one PostgreSQL session from a connection of its own, on a thread of
// its own (the test's is held by the reader it ends): whether the session's
// statement ended while the session lived on, which is the server's own stop
// (the interrupter's last resort, a shut socket, ends the session with it). A
// statement still running after RescueAfterMs is cancelled from here, so
// that a reader that reads the rest fails the test instead of holding it for
// the minutes that takes.
class SessionWatch {
public:
    static constexpr int RescueAfterMs = 10000;

    // Returns once the watch's own connection is open: it looks from then on.
    explicit SessionWatch(const QString &session)
        : m_thread(QThread::create([this, session] { watch(session); }))
    {
        m_thread->start();
        m_watching.acquire();
    }
    ~SessionWatch() { m_thread->wait(); }
    // Waits until the watch has an answer; true when it has one.
    bool wait(int ms) { return m_thread->wait(QDeadlineTimer(ms)); }
    bool stoppedByServer() const { return m_stoppedByServer; }
    bool rescued() const { return m_rescued; }

private:
    void watch(const QString &session)
    {
        DatabaseConnection admin;
        const bool open = TestSupport::openServer(admin, QStringLiteral("PostgreSQL"));
        m_watching.release();
        if (!open)
            return;
        const QDeadlineTimer rescue(RescueAfterMs);
        for (;;) {
            const QString state = [&] {
                auto rs = admin.SelectSQL(QStringLiteral("select state from pg_stat_activity where pid = ?"), {session});
                return rs && rs->NextRecord() ? rs->getString(1) : QString();
            }();
            if (state.isEmpty())
                return; // the session is gone
            if (state.startsWith(QLatin1String("idle"))) {
                m_stoppedByServer = !m_rescued;
                return;
            }
            if (!m_rescued && rescue.hasExpired()) {
                // A rescue that fails leaves the read to its own time limit.
                static_cast<void>(admin.Execute(QStringLiteral("select pg_cancel_backend(%1)").arg(session)));
                m_rescued = true;
            }
            QThread::msleep(20);
        }
    }

    std::unique_ptr<QThread> m_thread;
    QSemaphore m_watching;
    // Written by the watch before it ends; read after.
    bool m_stoppedByServer = false;
    bool m_rescued = false;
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

// Runs this program again with the client libraries' failure texts emptied
// (see WithoutErrorTexts.cpp), as TestWithoutErrorTexts.
const char WithoutErrorTextsOption[] = "--without-error-texts";

} // namespace

// Every reader with its client library's texts emptied: a statement the
// server refuses, or ends part-way, fails as it does with a text, and the
// failure names what failed. Run in a child of TestReaders.
class TestWithoutErrorTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failureIsTheLibrarysStatus_data();
    void failureIsTheLibrarysStatus();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QString sqliteFile() const { return m_dir.filePath(QStringLiteral("overflow.sqlite")); }
};

void TestWithoutErrorTexts::initTestCase()
{
    PGconn *nowhere = PQconnectdb("host=/nonexistent-folder connect_timeout=1");
    const bool emptied = PQstatus(nowhere) == CONNECTION_BAD && std::strlen(PQerrorMessage(nowhere)) == 0;
    PQfinish(nowhere);
    QVERIFY2(emptied, "libpq still gives its texts: the library that empties them is not loaded");
    QVERIFY(writeSqliteFile(sqliteFile(), {QStringLiteral("create table t (x integer)")}));
}

void TestWithoutErrorTexts::failureIsTheLibrarysStatus_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("statement");
    // Run by a second session once rows have come, %1 the search's session.
    QTest::addColumn<QString>("kill");
    QTest::addColumn<EndReason>("reason");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("most"); // rows read before a read fails, at most

    const QString refused = QStringLiteral("The server did not run the statement.");
    const QString cut = QStringLiteral("The server ended the search before all rows were read.");
    const QString marker = uniqueName(QStringLiteral("cut"));
    const QString failsPartWay =
        QStringLiteral("select x + 0 * (1 / (50001 - x)) from generate_series(1, 100000) x");
    QTest::newRow("PostgreSQL, refused") << "PostgreSQL" << "select * from no_such_table" << QString()
                                         << EndReason::NotOpened << refused << 0;
    QTest::newRow("PostgreSQL, fails part-way") << "PostgreSQL" << failsPartWay << QString() << EndReason::ReadFailed
                                                << cut << 50000;
    // COPY does not take the semicolon: the rows come in single-row mode.
    QTest::newRow("PostgreSQL, single rows, fails part-way")
        << "PostgreSQL" << failsPartWay + QLatin1Char(';') << QString() << EndReason::ReadFailed << cut << 50000;
    QTest::newRow("PostgreSQL, session ended by the server")
        << "PostgreSQL" << QStringLiteral("select generate_series(1, 100000000) as %1").arg(marker)
        << "select pg_terminate_backend(%1)" << EndReason::ReadFailed << cut << 99999999;
    QTest::newRow("MySQL, refused") << "MySQL" << "select * from no_such_table" << QString() << EndReason::NotOpened
                                    << refused << 0;
    QTest::newRow("MySQL, statement killed") << "MySQL"
                                             << QStringLiteral("select seq as %1 from seq_1_to_100000000").arg(marker)
                                             << "kill query %1" << EndReason::ReadFailed << cut << 99999999;
    // abs() of the smallest integer overflows: an error after 50 rows.
    QTest::newRow("SQLite, fails part-way")
        << "SQLite"
        << "with recursive s(x) as (select 1 union all select x + 1 from s where x < 100000) "
           "select case when x > 50 then abs(-9223372036854775807 - 1) else x end from s"
        << QString() << EndReason::ReadFailed << "SQL logic error" << 50;
}

void TestWithoutErrorTexts::failureIsTheLibrarysStatus()
{
    QFETCH(QString, type);
    QFETCH(QString, statement);
    QFETCH(QString, kill);
    QFETCH(EndReason, reason);
    QFETCH(QString, text);
    QFETCH(int, most);
    REQUIRE_DATABASE(type);

    ResultsModel model;
    DisplayResultsThread fill(targetFor(type, sqliteFile()), statement, &model);
    fill.Run();
    if (!kill.isEmpty()) {
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() > 0 || fill.isFinished(); }, 20000));
        QVERIFY(!fill.isFinished());
        DatabaseConnection admin;
        QVERIFY(openServer(admin, type));
        const QString marker = uniqueName(QStringLiteral("cut")); // the statement's column
        const QString find =
            type == QLatin1String("PostgreSQL")
                ? QStringLiteral("select pid from pg_stat_activity where query like '%%1%' and pid <> pg_backend_pid()")
                : QStringLiteral("select id from information_schema.processlist "
                                 "where info like '%%1%' and id <> connection_id()");
        auto rs = admin.SelectSQL(find.arg(marker));
        QVERIFY(rs->NextRecord());
        QVERIFY(admin.Execute(kill.arg(rs->getString(1))));
    }
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 30000));
    QCOMPARE(fill.endReason(), reason);
    QCOMPARE(fill.outcome().code, ResultStatementFailed);
    QCOMPARE(fill.outcome().text, text);
    if (reason == EndReason::ReadFailed) {
        // The rows read before the end stay; never a whole result.
        QVERIFY2(model.rowCount() > 0 && model.rowCount() <= most, qPrintable(QString::number(model.rowCount())));
        QVERIFY(consecutiveFromOne(model));
    }
}

void TestWithoutErrorTexts::cleanupTestCase()
{
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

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
    void failureNeedsNoText();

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
    QString session;
    if (auto rs = conn.SelectSQL(QStringLiteral("select pg_backend_pid()")); rs->NextRecord())
        session = rs->getString(1);
    QVERIFY2(!session.isEmpty(), qPrintable(conn.outcome().text));
    auto rows = QueryRowCursor::open(conn.database(), LargeStatement, conn.interrupter(), {});
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    CountingSink sink;
    while (sink.rows < 5 && rows->next(sink)) {
    }
    QCOMPARE(sink.rows, 5);

    // Not timed: what the connection's buffers already hold (a few MB) is
    // read in any case, in seconds on a loaded machine. What is checked is
    // that the server stopped the statement: the rest was never sent.
    SessionWatch watch(session);
    rows.reset();
    QVERIFY(watch.wait(SessionWatch::RescueAfterMs + 10000));
    QVERIFY2(!watch.rescued(), "the reader read on until the test cancelled the statement");
    QVERIFY2(watch.stoppedByServer(),
             "the statement ended only with the connection: the server never heard the cancel");
}

void TestReaders::failureNeedsNoText()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PALOMIR_WITHOUT_ERROR_TEXTS));
    // Under AddressSanitizer its runtime is no longer the first library.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                           + QStringLiteral("verify_asan_link_order=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(WithoutErrorTextsOption)});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    const bool ended = child.waitForFinished(240000);
    if (!ended)
        child.kill();
    child.waitForFinished();
    const QByteArray out = child.readAll();
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], WithoutErrorTextsOption) == 0) {
        TestWithoutErrorTexts test;
        return QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
    }
    TestReaders test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readers.moc"
