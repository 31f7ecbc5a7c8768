// The results model and the fill worker without a window: fills from each
// database, Stop, failures, a newer fill or a cleared list taking over, the
// cells' numbers and the sorts. A model tester watches the model through
// the fills and the sorts.
#include "core/querybuilder/SqlDialect.h"
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"
#include "core/results/SortKeys.h"
#include "platform/BackgroundThreads.h"
#include "testsupport/CoreTestSupport.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QCollator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <new>
#include <thread>

using namespace TestSupport;
using EndReason = DisplayResultsThread::EndReason;

namespace {

// The counting statement for stopKeepsExactCount yields this many rows, numbered 1 to 300000. The
// stop lands after the first row batch, so the test requires the kept count to fall strictly
// between 0 and this number.
constexpr int BigRows = 300000;

// These names are used only on the PostgreSQL and MySQL servers. The SQLite fixture keeps the
// plain name res_fill, as fillTable picks.
const QString kFillTable = uniqueName(QStringLiteral("res_fill"));
// The bits table is made only on MySQL, and cleanupTestCase drops it only there.
const QString kBitsTable = uniqueName(QStringLiteral("res_bits"));

// The SQLite fixture, made once per run.
QString sqliteFile()
{
    // Both statics live until the process ends, so the fixture file stays on disk for every test
    // in the run. An empty path means the file has not been written yet.
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    // Row 2 has a NULL name and stamp, and row 3 a NULL date. The fill test reads these back as
    // empty cells.
    path = dir.filePath(QStringLiteral("results.sqlite"));
    if (!writeSqliteFile(path, {QStringLiteral("create table res_fill (id integer, name text, amount numeric, made date, stamp text)"),
                                QStringLiteral("insert into res_fill values (1,'one',1234.5,'2024-02-29','2024-02-29 10:11:12'),"
                                               "(2,null,-5,'2023-01-01',null),(3,'three',0,null,null)")}))
        qFatal("cannot create the SQLite fixture");
    return path;
}

// This wrapper shadows TestSupport::targetFor inside the namespace, so each test's SQLite target
// points at the one fixture file.
ConnectionTarget targetFor(const QString &type)
{
    return TestSupport::targetFor(type, sqliteFile());
}

// The fixture table's name on that database.
QString fillTable(const QString &type)
{
    // On the servers the name comes from uniqueName. On SQLite the file is private to the run, so
    // the plain name is enough.
    return isSqlite(type) ? QStringLiteral("res_fill") : kFillTable;
}

// The servers on which this run made its tables.
QStringList serverTablesMade;

// Makes the fill table on a server, as the SQLite fixture has it; once a run.
bool makeServerTable(const QString &type)
{
    // A second data row for the same database reuses the table instead of creating it again.
    if (serverTablesMade.contains(type))
        return true;
    DatabaseConnection conn;
    if (!openServer(conn, type))
        return false;
    // The amount column is numeric(10,2), so servers give 1234.5 back as 1234.50. MySQL takes
    // datetime and PostgreSQL timestamp for the stamp column. The rows match the SQLite fixture.
    QStringList statements{
        QStringLiteral("create table %1 (id integer, name varchar(40), amount numeric(10,2), made date, stamp %2 null)")
            .arg(kFillTable, type == QLatin1String("MySQL") ? "datetime" : "timestamp"),
        QStringLiteral("insert into %1 values (1,'one',1234.5,'2024-02-29','2024-02-29 10:11:12'),"
                       "(2,null,-5,'2023-01-01',null),(3,'three',0,null,null)").arg(kFillTable)};
    // BIT columns come from MariaDB as raw bytes.
    if (type == QLatin1String("MySQL"))
        statements << QStringLiteral("create table %1 (b bit(12), n int)").arg(kBitsTable)
                   << QStringLiteral("insert into %1 values (b'101', 1), (b'100000001', 2), (null, 3)").arg(kBitsTable);
    // On failure the type is not recorded, so a later call tries again and cleanupTestCase never
    // drops a table that was not made.
    if (!execAll(conn, statements))
        return false;
    // Recording the type here is what cleanupTestCase reads to decide which drops to run.
    serverTablesMade << type;
    return true;
}

// Numbers 1..n, one per row, in order.
QString countingStatement(const QString &type, int n)
{
    // For n = 3, each branch yields 1, 2, 3 in a column named x. PostgreSQL uses generate_series,
    // MySQL a seq_1_to_N sequence table, and SQLite a recursive CTE.
    if (type == QLatin1String("PostgreSQL"))
        return QStringLiteral("select x from generate_series(1, %1) x").arg(n);
    if (type == QLatin1String("MySQL"))
        return QStringLiteral("select seq as x from seq_1_to_%1").arg(n);
    // The recursion stops once x reaches n, so the last row is n itself.
    return QStringLiteral("with recursive s(x) as (select 1 union all select x + 1 from s where x < %1) select x from s").arg(n);
}

// Rows without end, a few thousand a second: a fill of it ends only when
// it is stopped, and it holds little while it runs.
const QString kEndless = QStringLiteral(
    "with recursive s(x) as (select 1 union all select x + 1 from s) "
    "select x, (with recursive t(y) as (select 1 union all select y + 1 from t where y < 1000 + x % 2) "
    "select count(*) from t) from s");

// Waits for the fill's Finished signal.
bool waitFinished(DisplayResultsThread &fill, int ms = 60000)
{
    // The check comes first because a spy made after Finished was already sent would wait out the
    // whole timeout. It returns false when the wait times out.
    if (fill.isFinished())
        return true;
    QSignalSpy spy(&fill, &DisplayResultsThread::Finished);
    return spy.wait(ms);
}

} // namespace

// Declaring the type as a metatype lets failedPartOfASortEndsIt_data add a SortKeys::Kind column
// and fetch it with QFETCH.
Q_DECLARE_METATYPE(SortKeys::Kind)

class TestResults : public QObject {
    Q_OBJECT
private slots:
    // The rows come from addDatabaseTypes, one per database type. The test fetches the type column
    // from each row.
    void fillsRowsAndHeadings_data() { addDatabaseTypes(); }
    void fillsRowsAndHeadings();
    void emptyResultHasHeadingsOnly();
    void stopKeepsExactCount_data() { addDatabaseTypes(); }
    void stopKeepsExactCount();
    void failuresEndTheFill_data();
    void failuresEndTheFill();
    void rowCapHoldsOnLargerTable();
    void newFillStopsAndDropsOlderRows();
    void clearingTheListStopsTheFill();
    void destroyingDuringFillStopsWorker();
    void cellNumber_data();
    void cellNumber();
    void sorting_data();
    void sorting();
    void sortKeepsSelectionAndRowColours();
    void largeSortIsStable();
    void failedPartOfASortEndsIt_data();
    void failedPartOfASortEndsIt();
    void sortWithoutThreadsKeepsTheRows_data();
    void sortWithoutThreadsKeepsTheRows();
    void cleanupTestCase();
};

void TestResults::fillsRowsAndHeadings()
{
    // The type picks the connection, the table name and the expected decimal format below.
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    if (!isSqlite(type))
        QVERIFY(makeServerTable(type));

    ResultsModel model;
    // In Fatal mode the tester ends the run at the first breach of the item-model rules, seen
    // during the fill and during the sort.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    DisplayResultsThread fill(targetFor(type),
                              QStringLiteral("select id, name, amount, made, stamp from %1 order by id").arg(fillTable(type)),
                              &model);
    // The spies are made before Run so no signal sent by the worker can be missed.
    QSignalSpy opened(&fill, &DisplayResultsThread::Opened);
    QSignalSpy added(&fill, &DisplayResultsThread::RowsAdded);
    QSignalSpy finished(&fill, &DisplayResultsThread::Finished);
    fill.Run();
    // Headings are checked once the fill has opened, before it finishes, so they are known before
    // the rows are read.
    QVERIFY(TestSupport::waitOpened(fill));
    QCOMPARE(opened.count(), 1);
    const QStringList headings{"id", "name", "amount", "made", "stamp"};
    QCOMPARE(model.headings(), headings);
    QVERIFY(waitFinished(fill));

    QCOMPARE(finished.count(), 1);
    // Finished carries the row count first and the end reason second.
    QCOMPARE(finished.at(0).at(0).toLongLong(), 3);
    QCOMPARE(finished.at(0).at(1).value<EndReason>(), EndReason::Completed);
    QVERIFY(!fill.isRunning());
    // The last RowsAdded carries the running total, which must equal the final count of 3.
    QCOMPARE(added.last().at(0).toLongLong(), 3);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    QCOMPARE(model.cellText(0, 1), QStringLiteral("one"));
    // A NULL cell reads as a null QString, the same as the NULL date in row 3.
    QCOMPARE(model.cellText(1, 1), QString()); // NULL
    QCOMPARE(model.cellText(0, 3), QStringLiteral("2024-02-29"));
    QCOMPARE(model.cellText(0, 4), QStringLiteral("2024-02-29 10:11:12"));
    QCOMPARE(model.cellText(2, 3), QString());
    // Decimals as the database writes them, never rounded through a double.
    const bool sqlite = type == QLatin1String("SQLite");
    // SQLite returns the value as it was inserted. The servers pad to the column's scale of 2.
    QCOMPARE(model.cellText(0, 2), sqlite ? QStringLiteral("1234.5") : QStringLiteral("1234.50"));
    QCOMPARE(model.cellText(1, 2), sqlite ? QStringLiteral("-5") : QStringLiteral("-5.00"));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("3"));

    // The ids are single digits, so text order and number order agree and 3 comes first either
    // way.
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.cellText(0, 0), QStringLiteral("3"));

    // The second fill reuses the same model: its three rows replace the earlier ones.
    if (type == QLatin1String("MySQL")) {
        DisplayResultsThread bits(targetFor(type), QStringLiteral("select b, n from %1 order by n").arg(kBitsTable), &model);
        bits.Run();
        QVERIFY(waitFinished(bits));
        QCOMPARE(model.rowCount(), 3);
        // The bit literal 101 reads as 5 and 100000001 as 257, shown as decimal numbers. The NULL
        // in row 3 stays empty.
        QCOMPARE(model.cellText(0, 0), QStringLiteral("5"));
        QCOMPARE(model.cellText(1, 0), QStringLiteral("257"));
        QCOMPARE(model.cellText(2, 0), QString());
    }
}

void TestResults::emptyResultHasHeadingsOnly()
{
    ResultsModel model;
    // No id in the fixture exceeds 99, so the query opens with headings and returns no rows.
    DisplayResultsThread fill(targetFor(QStringLiteral("SQLite")), QStringLiteral("select id, name from res_fill where id > 99"), &model);
    QSignalSpy added(&fill, &DisplayResultsThread::RowsAdded);
    fill.Run();
    QVERIFY(TestSupport::waitOpened(fill));
    QVERIFY(waitFinished(fill));
    QCOMPARE(fill.endReason(), EndReason::Completed);
    QCOMPARE(model.headings(), (QStringList{"id", "name"}));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(fill.RowCount(), 0);
    // A fill that reads nothing sends no RowsAdded at all, not even one with a zero count.
    QCOMPARE(added.count(), 0);
}

void TestResults::stopKeepsExactCount()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);

    ResultsModel model;
    // Wait for the first batch of rows, then stop the fill while the long count is still being
    // read.
    DisplayResultsThread fill(targetFor(type), countingStatement(type, BigRows), &model);
    QSignalSpy added(&fill, &DisplayResultsThread::RowsAdded);
    fill.Run();
    QVERIFY(TestSupport::waitOpened(fill));
    QVERIFY(added.wait(30000));
    fill.Terminate();
    // isTerminating is already true as soon as Terminate returns, before the worker has ended.
    QVERIFY(fill.isTerminating());
    QVERIFY(waitFinished(fill));

    QCOMPARE(fill.endReason(), EndReason::Stopped);
    // The count must agree in three places: the worker, the model and the last RowsAdded.
    // Otherwise a batch was lost or added twice around the stop.
    const qint64 rows = fill.RowCount();
    QVERIFY2(rows > 0 && rows < BigRows, qPrintable(QString::number(rows)));
    QCOMPARE(qint64(model.rowCount()), rows);
    QCOMPARE(added.last().at(0).toLongLong(), rows);
    QVERIFY(consecutiveFromOne(model));

    // Terminate on an ended fill changes nothing.
    fill.Terminate();
    // Queued signals are delivered here, so any batch that arrived late would show up in the row
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(qint64(model.rowCount()), rows);
}

void TestResults::failuresEndTheFill_data()
{
    // Each row names the database, the statement, whether to spoil the login, whether the fill
    // should still open, and a text the failure message must contain.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("badLogin");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error");

    QTest::newRow("SQLite bad statement") << "SQLite" << "select * from res_missing" << false << false << "no such table";
    // An empty expected text is contained in any message. For this row only the non-empty check
    // below constrains the outcome.
    QTest::newRow("SQLite missing file") << "SQLite" << "select 1" << true << false << "";
    // abs() of the smallest integer overflows: an error after 50 rows.
    QTest::newRow("SQLite fails while reading")
        << "SQLite"
        << "with recursive s(x) as (select 1 union all select x + 1 from s where x < 100000) "
           "select case when x > 50 then abs(-9223372036854775807 - 1) else x end from s"
        << false << true << "integer overflow";
    QTest::newRow("PostgreSQL bad statement") << "PostgreSQL" << "select * from res_missing" << false << false << "res_missing";
    QTest::newRow("PostgreSQL login refused") << "PostgreSQL" << "select 1" << true << false << "password authentication failed";
    // The division by zero happens at x = 50001, so at most 50000 rows can arrive before the read
    // fails.
    QTest::newRow("PostgreSQL fails while reading")
        << "PostgreSQL" << "select x + 0 * (1 / (50001 - x)) from generate_series(1, 100000) x" << false << true << "division by zero";
    QTest::newRow("MySQL bad statement") << "MySQL" << "select * from res_missing" << false << false << "res_missing";
    QTest::newRow("MySQL login refused") << "MySQL" << "select 1" << true << false << "Access denied";
}

void TestResults::failuresEndTheFill()
{
    QFETCH(QString, type);
    QFETCH(QString, statement);
    QFETCH(bool, badLogin);
    QFETCH(bool, opens);
    QFETCH(QString, error);
    REQUIRE_DATABASE(type);

    // Both fields are spoiled whatever the type. PostgreSQL and MySQL fail on the password, SQLite
    // on the file name.
    ConnectionTarget target = targetFor(type);
    if (badLogin) {
        target.password += QStringLiteral("x");
        target.file += QStringLiteral(".missing");
    }
    ResultsModel model;
    DisplayResultsThread fill(target, statement, &model);
    QSignalSpy openFailed(&fill, &DisplayResultsThread::OpenFailed);
    QSignalSpy readFailed(&fill, &DisplayResultsThread::ReadFailed);
    QSignalSpy finished(&fill, &DisplayResultsThread::Finished);
    fill.Run();
    // A fill whose open fails must not report Opened, and one that fails while reading must.
    QCOMPARE(TestSupport::waitOpened(fill), opens);
    QVERIFY(waitFinished(fill));
    QVERIFY(!fill.isRunning());
    QCOMPARE(finished.count(), 1);
    // The match ignores case, and the text is printed when it fails.
    QVERIFY2(fill.outcome().text.contains(error, Qt::CaseInsensitive), qPrintable(fill.outcome().text));
    QVERIFY(!fill.outcome().text.isEmpty());
    // Both branches hold one spy count, one end reason and the row rule in the model.
    if (!opens) {
        QCOMPARE(openFailed.count(), 1);
        QCOMPARE(fill.endReason(), EndReason::NotOpened);
        QCOMPARE(model.rowCount(), 0);
    } else {
        // The rows read before the failure stay, counted exactly.
        QCOMPARE(readFailed.count(), 1);
        QCOMPARE(fill.endReason(), EndReason::ReadFailed);
        QCOMPARE(qint64(model.rowCount()), fill.RowCount());
        // PostgreSQL fails at x = 50001 and SQLite at x = 51, so no model may hold more than 50000
        // rows.
        QVERIFY(model.rowCount() <= 50000);
        QVERIFY(consecutiveFromOne(model));
    }
}

void TestResults::rowCapHoldsOnLargerTable()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // limitTail appends the PostgreSQL limit, so the 250000 generated rows are cut to 200000. The
    // fill must end as Completed with exactly that many rows.
    const QString sql = countingStatement(QStringLiteral("PostgreSQL"), 250000)
        + SqlDialect(DatabaseKind::PostgreSql).limitTail(200000);
    DisplayResultsThread fill(targetFor(QStringLiteral("PostgreSQL")), sql, &model);
    fill.Run();
    QVERIFY(TestSupport::waitOpened(fill));
    QVERIFY(waitFinished(fill));
    QCOMPARE(fill.endReason(), EndReason::Completed);
    QCOMPARE(fill.RowCount(), 200000);
    QCOMPARE(model.rowCount(), 200000);
    // The last row holds 200000, which shows the cut kept the first rows in order.
    QCOMPARE(model.cellText(199999, 0), QStringLiteral("200000"));
}

void TestResults::newFillStopsAndDropsOlderRows()
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The older fill is on the heap so it can be deleted after the newer one ends. This checks
    // that its destruction leaves the newer rows alone.
    auto *older = new DisplayResultsThread(targetFor(QStringLiteral("SQLite")), kEndless, &model);
    QSignalSpy olderAdded(older, &DisplayResultsThread::RowsAdded);
    QSignalSpy olderFinished(older, &DisplayResultsThread::Finished);
    older->Run();
    QVERIFY(olderAdded.wait(30000));

    DisplayResultsThread newer(targetFor(QStringLiteral("SQLite")), QStringLiteral("select name from res_fill where id = 3"), &model);
    // Run on the same model returns with the older fill already finished. No wait is needed before
    // the checks below.
    newer.Run();
    // The older fill, which never runs out of rows, was stopped and waited
    // for before the newer one began.
    QCOMPARE(olderFinished.count(), 1);
    QCOMPARE(older->endReason(), EndReason::Stopped);
    QVERIFY(!older->isRunning());
    QVERIFY(TestSupport::waitOpened(newer));
    QVERIFY(waitFinished(newer));
    // Any batch the older worker had queued is delivered now. A row count of 1 shows such batches
    // are dropped.
    QCoreApplication::processEvents();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.cellText(0, 0), QStringLiteral("three"));
    // The model's generation matches the newer fill's. The generation is what marks a batch as
    // stale or current.
    QCOMPARE(model.generation(), newer.generation());
    delete older;
    QCoreApplication::processEvents();
    QCOMPARE(model.rowCount(), 1);
}

void TestResults::clearingTheListStopsTheFill()
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    DisplayResultsThread fill(targetFor(QStringLiteral("SQLite")), kEndless, &model);
    QSignalSpy added(&fill, &DisplayResultsThread::RowsAdded);
    fill.Run();
    QVERIFY(added.wait(30000));
    // Clearing the model stops the fill bound to it and also removes its headings, so both counts
    // drop to zero.
    model.clear(); // another table chosen
    QVERIFY(waitFinished(fill));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

void TestResults::destroyingDuringFillStopsWorker()
{
    ResultsModel model;
    // The fill is made on the heap so the test can delete it while its worker is still reading
    // rows.
    auto *fill = new DisplayResultsThread(targetFor(QStringLiteral("SQLite")), kEndless, &model);
    QSignalSpy added(fill, &DisplayResultsThread::RowsAdded);
    fill->Run();
    QVERIFY(added.wait(30000));
    // The rows never run out: the delete returns only once it has stopped the
    // worker. A watchdog ends the run should it never return.
    QSemaphore returned;
    // If the delete never returns, the semaphore is not released within 60 seconds and the
    // watchdog ends the process.
    std::thread watchdog([&returned] {
        if (!returned.tryAcquire(1, 60000))
            qFatal("deleting a running fill did not stop its worker");
    });
    delete fill;
    // Released only after delete has returned, which lets the watchdog exit at once.
    returned.release();
    watchdog.join();
    // Rows before and after handling queued events must match. No batch from the deleted worker
    // may arrive later.
    const int rows = model.rowCount();
    QCoreApplication::processEvents();
    QCOMPARE(model.rowCount(), rows);
    QVERIFY(consecutiveFromOne(model));
}

void TestResults::cellNumber_data()
{
    // Each row gives the cell text, whether the column holds currency, and the number expected.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("money");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "100" << false << 100.0;
    QTest::newRow("decimal") << "-12.5" << false << -12.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("not a number") << "abc" << false << 0.0;
    QTest::newRow("number then letters") << "12abc" << false << 12.0;
    // Outside a currency column the comma ends the number, so 1,234 reads as 1. Compare the
    // currency row below, which reads 1234.56.
    QTest::newRow("comma is no grouping in a number") << "1,234" << false << 1.0;
    QTest::newRow("exponent") << "1.5e3" << false << 1500.0;
    QTest::newRow("leading blank") << " 7" << false << 7.0;
    QTest::newRow("dollars") << "$1,000.00" << false << 1000.0;
    QTest::newRow("minus dollars") << "-$5.00" << false << -5.0;
    QTest::newRow("dollars minus") << "$-5.00" << false << -5.0;
    // Parentheses make a number negative, but only when closed. The next row reads 0.
    QTest::newRow("parentheses") << "(5.00)" << false << -5.0;
    QTest::newRow("unclosed parenthesis") << "(5.00" << false << 0.0;
    QTest::newRow("euro after") << "12.50 €" << false << 12.5;
    QTest::newRow("grouping in a currency column") << "1,234.56" << true << 1234.56;
    // 1e400 is beyond a double's range and gives HUGE_VAL, not 0.
    QTest::newRow("huge") << "1e400" << false << HUGE_VAL;
}

void TestResults::cellNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, money);
    QFETCH(double, value);
    QCOMPARE(resultsCellNumber(text, money), value);
    // The list sorts from the stored UTF-8: both readings agree.
    QCOMPARE(resultsCellNumber(QByteArrayView(text.toUtf8()), money), value);
}

void TestResults::sorting_data()
{
    // Each row: a type name for the column, its heading, its cells in the
    // order they came, the sort order, and the cells in the order expected.
    QTest::addColumn<QString>("typeName");
    // The lookup returns the type name for this heading and an empty string for any other.
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("numeric") << "Numeric" << "n" << QStringList{"10", "9", "100"} << true
                             << QStringList{"9", "10", "100"};
    QTest::newRow("numeric descending") << "Numeric" << "n" << QStringList{"10", "9", "100"} << false
                                        << QStringList{"100", "10", "9"};
    // As text, "10" < "100" < "9".
    QTest::newRow("text") << "Text" << "t" << QStringList{"9", "100", "10"} << true << QStringList{"10", "100", "9"};
    // A Byte field is a number to the search form, but only Numeric and Currency sort as numbers.
    QTest::newRow("byte sorts as text") << "Byte" << "b" << QStringList{"9", "100", "10"} << true
                                        << QStringList{"10", "100", "9"};
    // The empty cell sorts before any text.
    QTest::newRow("text empty first") << "Text" << "t" << QStringList{"b", "", "a"} << true << QStringList{"", "a", "b"};
    // With no type for the column, a sum_of_ heading sorts as a number.
    QTest::newRow("aggregate sorts as number") << "" << "sum_of_amount" << QStringList{"10", "9", "100"} << true
                                               << QStringList{"9", "10", "100"};
    // A known Text type wins over the aggregate-like name: "10" stays before "9".
    QTest::newRow("field named like an aggregate") << "Text" << "sum_of_x" << QStringList{"10", "9"} << true
                                                   << QStringList{"10", "9"};
    // With no type and no aggregate-like name, the column sorts as text.
    QTest::newRow("unknown column sorts as text") << "" << "total" << QStringList{"9", "10"} << true
                                                  << QStringList{"10", "9"};
    // Ascending values: (7.00) is -7, then -5, 20 and 1000.
    QTest::newRow("money") << "Currency" << "m" << QStringList{"$1,000.00", "-$5.00", "$20.00", "(7.00)"} << true
                           << QStringList{"(7.00)", "-$5.00", "$20.00", "$1,000.00"};
    QTest::newRow("money aggregate") << "" << "max_of_price" << QStringList{"$1,000.00", "$20.00"} << true
                                     << QStringList{"$20.00", "$1,000.00"};
    // Empty and non-numeric cells count as 0 and keep their order among the zeros.
    QTest::newRow("empty cells with the zeros") << "Numeric" << "n" << QStringList{"0", "", "-1", "x", "2"} << true
                                                << QStringList{"-1", "0", "", "x", "2"};
}

void TestResults::sorting()
{
    QFETCH(QString, typeName);
    QFETCH(QString, heading);
    QFETCH(QStringList, cells);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);

    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The count covers the fill and the sort together. Exactly one lookup shows the column type is
    // asked for once.
    int lookups = 0;
    // The lambda captures by reference, so it updates the lookups counter declared just above.
    model.setColumnTypeLookup([&](const QString &h) {
        ++lookups;
        return h == heading ? typeName : QString();
    });
    QList<QStringList> rows;
    for (const QString &c : cells)
        rows << QStringList{c};
    // One column whose heading is the row's heading, one cell per row.
    fillModel(model, {heading}, rows);
    model.sort(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QStringList got;
    for (int r = 0; r < model.rowCount(); ++r)
        got << model.cellText(r, 0);
    QCOMPARE(got, expected);
    QCOMPARE(lookups, 1);
}

void TestResults::sortKeepsSelectionAndRowColours()
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Only column n sorts as a number. The tag column has no type and no aggregate-like name, so
    // it would sort as text.
    model.setColumnTypeLookup([](const QString &h) { return h == QLatin1String("n") ? QStringLiteral("Numeric") : QString(); });
    // Equal values keep the order they had, in both directions.
    fillModel(model, {"n", "tag"}, {{"2", "a"}, {"1", "b"}, {"2", "c"}, {"1", "d"}, {"2", "e"}});
    auto tags = [&] {
        QString s;
        for (int r = 0; r < model.rowCount(); ++r)
            s += model.cellText(r, 1);
        return s;
    };
    // A persistent index follows its row through each sort.
    QPersistentModelIndex selected = model.index(2, 1); // "c"
    model.sort(0, Qt::AscendingOrder);
    // Ascending n takes the 1s, b and d, in arrival order, then the 2s, a, c and e. So c moves to
    // row 3.
    QCOMPARE(tags(), QStringLiteral("bdace"));
    QCOMPARE(selected.row(), 3);
    model.sort(0, Qt::DescendingOrder);
    // Descending n takes the 2s, a, c and e, then the 1s, b and d. Equal values still keep arrival
    // order.
    QCOMPARE(tags(), QStringLiteral("acebd"));
    QCOMPARE(selected.data().toString(), QStringLiteral("c"));
    // Sort column -1 leaves the rows where the last sort put them.
    model.sort(-1);
    QCOMPARE(tags(), QStringLiteral("acebd"));

    // Colours follow the row's place, not its content.
    const QColor white(255, 255, 255), blue(237, 243, 254);
    for (int col = 0; col < 2; ++col) {
        QCOMPARE(model.index(0, col).data(Qt::BackgroundRole).value<QBrush>().color(), white);
        QCOMPARE(model.index(1, col).data(Qt::BackgroundRole).value<QBrush>().color(), blue);
        QCOMPARE(model.index(2, col).data(Qt::BackgroundRole).value<QBrush>().color(), white);
    }
}

void TestResults::largeSortIsStable()
{
    // Large enough for the sort to be shared out among threads.
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setColumnTypeLookup([](const QString &h) { return h == QLatin1String("n") ? QStringLiteral("Numeric") : QString(); });
    // With 120000 rows the sort is shared out among threads.
    const int rows = 120000;
    QList<QStringList> cells;
    for (int r = 0; r < rows; ++r)
        cells << QStringList{QString::number(r * 7 % 10), QStringLiteral("k%1").arg(r * 13 % 100), QString::number(r)};
    fillModel(model, {"n", "t", "seq"}, cells);

    auto check = [&](int column, bool ascending) {
        for (int r = 1; r < rows; ++r) {
            const QString a = model.cellText(r - 1, column), b = model.cellText(r, column);
            // Column 0 compares as integers, with -1, 0 or 1 for less, equal or greater. Column 1
            // compares with QCollator.
            const int byValue = column == 0 ? (a.toInt() > b.toInt()) - (a.toInt() < b.toInt()) : QCollator().compare(a, b);
            if (ascending ? byValue > 0 : byValue < 0)
                return false;
            // Equal values keep the arrival order.
            if (byValue == 0 && model.cellText(r - 1, 2).toInt() > model.cellText(r, 2).toInt())
                return false;
        }
        return true;
    };
    model.sort(0, Qt::DescendingOrder);
    QVERIFY(check(0, false));
    model.sort(2, Qt::AscendingOrder); // back to the arrival order (as text, the sequence sorts apart)
    // The model is filled again so seq is once more the arrival order the stability check relies
    // on.
    fillModel(model, {"n", "t", "seq"}, cells);
    model.sort(1, Qt::AscendingOrder);
    // Ties in t must keep rising seq values, the same as for n.
    QVERIFY(check(1, true));
    QCOMPARE(model.rowCount(), rows);
}

void TestResults::failedPartOfASortEndsIt_data()
{
    QTest::addColumn<SortKeys::Kind>("kind");
    // A row with helperFails false makes the caller's own share fail instead of a helper's.
    QTest::addColumn<bool>("helperFails"); // else the caller's own share
    QTest::newRow("numbers, a helper runs out of memory") << SortKeys::Kind::Number << true;
    QTest::newRow("numbers, the caller's share runs out of memory") << SortKeys::Kind::Number << false;
    QTest::newRow("text, a helper runs out of memory") << SortKeys::Kind::Text << true;
    QTest::newRow("text, the caller's share runs out of memory") << SortKeys::Kind::Text << false;
}

// The cells are read by threads at once, each its share; one that fails
// fails the sort, after every thread has ended, and the next sort by the
// column makes its keys afresh.
void TestResults::failedPartOfASortEndsIt()
{
    QFETCH(SortKeys::Kind, kind);
    QFETCH(bool, helperFails);
    // 7919 shares no factor with 200000. So (r * 7919) % rows takes each value from 0 to 199999
    // exactly once.
    const size_t rows = 200000;
    std::vector<QByteArray> cells(rows);
    for (size_t r = 0; r < rows; ++r)
        cells[r] = QByteArray::number(qulonglong((r * 7919) % rows)).rightJustified(6, '0'); // as text as by value
    std::atomic<bool> failing{true};
    // The reader visits the cells from begin up to end and hands each to the visitor.
    const SortKeys::ColumnReader read = [&](size_t begin, size_t end, const SortKeys::CellVisitor &visit) {
        // Share 0 is the caller's; a read of the whole column is no share.
        const bool share = end - begin < rows;
        // When helperFails is true, only shares that start after row 0 throw. When it is false,
        // only the share at row 0 throws. Reads of the whole column never throw.
        if (failing && share && (begin == 0) != helperFails)
            throw std::bad_alloc();
        for (size_t r = begin; r < end; ++r)
            visit(r, cells[r]);
    };
    SortKeys keys;
    // The bad_alloc comes back as an outcome with empty rows, not as an exception out of sort.
    const SortKeys::Sorted failed = keys.sort(0, kind, rows, {}, true, read);
    QCOMPARE(failed.outcome.code, ResultError);
    QCOMPARE(failed.outcome.text, QStringLiteral("Out of memory."));
    QVERIFY(failed.rows.empty());

    failing = false;
    // The same SortKeys object is reused with failures turned off. With the flag false, the first
    // sorted row holds the largest cell.
    const SortKeys::Sorted sorted = keys.sort(0, kind, rows, {}, false, read);
    QVERIFY2(sorted.outcome, qPrintable(sorted.outcome.text));
    QCOMPARE(sorted.rows.size(), rows);
    // Each value occurs once, so the ends are exactly 199999 and 000000.
    QCOMPARE(cells[sorted.rows.front()], QByteArray("199999"));
    QCOMPARE(cells[sorted.rows.back()], QByteArray("000000"));
}

void TestResults::sortWithoutThreadsKeepsTheRows_data()
{
    QTest::addColumn<int>("startsAllowed");
    // With no starts allowed, the first thread start is refused. With one allowed, the first start
    // succeeds and the second is refused.
    QTest::newRow("no thread to be had") << 0;
    QTest::newRow("a thread cannot start while another runs") << 1;
}

// No thread to be had for a sort (a process limit): the rows, the selection
// and the mark of the last sort stay as they were, and the list is told why.
void TestResults::sortWithoutThreadsKeepsTheRows()
{
    QFETCH(int, startsAllowed);
    // A sort of these rows takes a helper for each share, up to the cores (at most 8).
    if (startsAllowed > 0 && std::thread::hardware_concurrency() < 3)
        QSKIP("a sort takes a single helper on this machine");
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Every column sorts as a number.
    model.setColumnTypeLookup([](const QString &) { return QStringLiteral("Numeric"); });
    const int rows = 120000;
    QList<QStringList> cells;
    for (int r = 0; r < rows; ++r)
        cells << QStringList{QString::number(r), QString::number(rows - r)};
    fillModel(model, {"up", "down"}, cells);
    model.sort(0, Qt::DescendingOrder);
    // After the descending sort, row r holds rows - 1 - r in column up.
    QCOMPARE(model.cellText(0, 0), QString::number(rows - 1));
    const QPersistentModelIndex selected = model.index(10, 1);
    QSignalSpy failed(&model, &ResultsModel::sortFailed);

    // The lambda captures nothing, so the counter it reads must be static.
    static std::atomic<int> startsLeft;
    startsLeft = startsAllowed;
    // The hook returns true to refuse a start. Each call takes one from the counter, which can go
    // below zero.
    BackgroundThreads::refuseStartForTests = [] { return startsLeft-- <= 0; };
    // The guard clears the hook on any way out of the test. The reset right after the sort lets
    // the retry below start threads.
    const auto allowStarts = qScopeGuard([] { BackgroundThreads::refuseStartForTests = nullptr; });
    model.sort(1, Qt::DescendingOrder);
    BackgroundThreads::refuseStartForTests = nullptr;

    QCOMPARE(failed.count(), 1);
    const QString why = QStringLiteral("No thread could be started: Resource temporarily unavailable");
    QCOMPARE(failed.at(0).at(0).toString(), why);
    QCOMPARE(model.sortOutcome().text, why);
    // The mark still shows the earlier descending sort by column 0.
    QCOMPARE(model.sortedBy().column, 0);
    QCOMPARE(model.sortedBy().order, Qt::DescendingOrder);
    // Row r still holds rows - 1 - r, as after the first sort.
    for (int r : {0, 1, rows / 2, rows - 1})
        QCOMPARE(model.cellText(r, 0), QString::number(rows - 1 - r));
    // The selected row has not moved.
    QCOMPARE(selected.row(), 10);

    // With threads again, the same sort goes through.
    model.sort(1, Qt::DescendingOrder);
    QVERIFY(model.sortOutcome());
    QCOMPARE(model.sortedBy().column, 1);
    // Descending down puts 120000 first, from the row with up = 0.
    QCOMPARE(model.cellText(0, 1), QString::number(rows));
    // The selected row held up 119989 and so down 11. Down 11 lands at row 119989, which is rows -
    // 1 - 10.
    QCOMPARE(selected.row(), rows - 1 - 10);
}

void TestResults::cleanupTestCase()
{
    // Only servers recorded in serverTablesMade that can still be opened are cleaned.
    for (const QString type : {"PostgreSQL", "MySQL"}) {
        DatabaseConnection conn;
        if (!serverTablesMade.contains(type) || !openServer(conn, type))
            continue;
        QStringList drops{"drop table " + kFillTable};
        if (type == QLatin1String("MySQL"))
            drops << "drop table " + kBitsTable;
        // The result is ignored, so a failed drop does not fail the run.
        execAll(conn, drops);
    }
}

// QTEST_GUILESS_MAIN makes a QCoreApplication, which gives the processEvents calls an event loop
// to deliver queued signals.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
