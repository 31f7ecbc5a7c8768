// How the results list keeps its rows: cells in blocks read back exactly
// wherever they fall, what the list shows of a cell against its whole text,
// sorts by byte order and by kept keys, PostgreSQL cells as the server
// writes them, and exports that write whole cells. And how a fill tells its
// life: the promise of each signal, checked as each is told, whichever way
// the fill ends.
#include "core/results/DisplayResultsThread.h"
#include "core/results/TabDelimitedWriter.h"
#include "core/results/XmlWriter.h"
#include "core/results/ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"
#include "testsupport/CoreTestSupport.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

namespace {

constexpr size_t Block = ResultRowBatch::BlockBytes;

// A cell of exactly bytes bytes, different for every variant.
QByteArray cellOf(size_t bytes, int variant)
{
    QByteArray cell(qsizetype(bytes), Qt::Uninitialized);
    for (size_t i = 0; i < bytes; ++i)
        cell[qsizetype(i)] = char('a' + (variant + int(i)) % 26);
    return cell;
}

// Appends the batches to a fresh model with one column per cell of a row.
void fill(ResultsModel &model, int columns, std::vector<ResultRowBatch> &batches)
{
    const quint64 g = model.clear();
    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings << QStringLiteral("c%1").arg(c);
    model.setHeadings(g, headings);
    QVERIFY(model.appendBatches(g, batches));
}

QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<no file>");
}

using EndReason = DisplayResultsThread::EndReason;

// Watches a fill and checks, as each signal is told, the promise it keeps:
// Opened first and once; rows only after Opened, before any failure, each
// total above the last and the list holding exactly that many; OpenFailed
// only before Opened, ReadFailed only after it, at most one of them, and
// the text outcome() gives; exactly one Finished, last, its count and
// reason agreeing with what was told. Anything told after Finished is a
// broken promise too.
class FillWatch : public QObject {
public:
    FillWatch(DisplayResultsThread &fill, const ResultsModel &model) : m_fill(fill), m_model(model)
    {
        connect(&fill, &DisplayResultsThread::Opened, this, [this](const QStringList &headings) {
            told(QStringLiteral("Opened"));
            expect(m_sequence.size() == 1, "Opened is not the first news");
            expect(m_fill.isRunning(), "Opened while the fill does not run");
            expect(m_model.headings() == headings, "the list does not have the headings told");
        });
        connect(&fill, &DisplayResultsThread::RowsAdded, this, [this](qint64 total) {
            told(QStringLiteral("Rows"));
            expect(has("Opened"), "rows before Opened");
            expect(!has("OpenFailed") && !has("ReadFailed"), "rows after a failure");
            expect(total > m_rows, "a total not above the last");
            expect(total == m_fill.RowCount() && total == m_model.rowCount(), "the total is not the list's");
            m_rows = total;
        });
        connect(&fill, &DisplayResultsThread::OpenFailed, this, [this](const QString &error) {
            told(QStringLiteral("OpenFailed"));
            expect(m_sequence.size() == 1, "OpenFailed after other news");
            expect(!error.isEmpty() && error == m_fill.outcome().text, "OpenFailed without the error text");
        });
        connect(&fill, &DisplayResultsThread::ReadFailed, this, [this](const QString &error) {
            told(QStringLiteral("ReadFailed"));
            expect(has("Opened") && !has("OpenFailed") && m_sequence.count(QStringLiteral("ReadFailed")) == 1,
                   "ReadFailed out of turn");
            expect(!error.isEmpty() && error == m_fill.outcome().text, "ReadFailed without the error text");
        });
        connect(&fill, &DisplayResultsThread::Finished, this, [this](qint64 rows, EndReason reason) {
            told(QStringLiteral("Finished"));
            expect(m_fill.isFinished() && !m_fill.isRunning(), "Finished while the fill still runs");
            expect(rows == m_rows && rows == m_fill.RowCount() && rows == m_model.rowCount(),
                   "Finished with a count that is not the list's");
            expect(reason == m_fill.endReason(), "Finished with a reason endReason() does not give");
            expect((reason == EndReason::NotOpened) == has("OpenFailed"), "NotOpened and OpenFailed disagree");
            expect((reason == EndReason::ReadFailed) == has("ReadFailed"), "ReadFailed and its reason disagree");
            expect(reason != EndReason::Completed || has("Opened"), "Completed without Opened");
        });
    }

    bool finished() const { return has("Finished"); }
    QString sequence() const
    {
        // Runs of rows shown as one: how many batches there were varies.
        QStringList out;
        for (const QString &s : m_sequence)
            if (out.isEmpty() || s != QLatin1String("Rows") || out.last() != s)
                out << s;
        return out.join(QLatin1Char(' '));
    }
    const QStringList &broken() const { return m_broken; }

private:
    bool has(const char *signal) const { return m_sequence.contains(QLatin1String(signal)); }
    void told(const QString &signal)
    {
        expect(!finished(), qPrintable(signal + QStringLiteral(" after Finished")));
        m_sequence << signal;
    }
    void expect(bool kept, const char *promise)
    {
        if (!kept)
            m_broken << QString::fromLatin1(promise);
    }

    DisplayResultsThread &m_fill;
    const ResultsModel &m_model;
    QStringList m_sequence;
    QStringList m_broken;
    qint64 m_rows = 0;
};

// Rows without end, a few thousand a second: a fill of it ends only when
// it is stopped.
const QString kEndlessRows = QStringLiteral(
    "with recursive s(x) as (select 1 union all select x + 1 from s) "
    "select x, (with recursive t(y) as (select 1 union all select y + 1 from t where y < 1000 + x % 2) "
    "select count(*) from t) from s");

enum class StopAt { Never, BeforeRun, FirstRows, Connected };

// A PostgreSQL server that takes the connection and never answers: a
// connect cannot be cancelled, so a Stop lets the worker go.
ConnectionTarget silentTarget(const QTcpServer &silent)
{
    ConnectionTarget t;
    t.kind = DatabaseKind::PostgreSql;
    t.host = QStringLiteral("127.0.0.1");
    t.port = QString::number(silent.serverPort());
    t.userName = QStringLiteral("nobody");
    t.database = QStringLiteral("none");
    t.loginTimeoutSeconds = 10;
    return t;
}

} // namespace

Q_DECLARE_METATYPE(StopAt)

class TestFill : public QObject {
    Q_OBJECT
private slots:
    void cellsReadBackWhereverTheyFall();
    void cellsAsTheyCame_data();
    void cellsAsTheyCame();
    void listShowsFirstLineDetailHasAll_data();
    void listShowsFirstLineDetailHasAll();
    void datesSortByBytesTextByLocale();
    void sortKeysFollowNewRows();
    void exportsWriteWholeCells();
    void postgresCellsAreTheServersText();
    void postgresStatementsCopyDoesNotTake();
    void fillKeepsItsPromises_data();
    void fillKeepsItsPromises();
    void letGoWorkerTellsNothingMore();
    void workerWithoutThreadFailsTheFill();
    // Workers let go end before the client libraries are shut down.
    void cleanupTestCase();
};

// Sizes chosen to end cells on a block's last byte, to overrun a block by
// one byte, to be empty at a block's end, and to need a run of blocks; the
// batches follow one another, each going on in the block the last stopped in.
void TestFill::cellsReadBackWhereverTheyFall()
{
    const std::vector<size_t> sizes = {
        0, 1, 100, ResultRowBatch::FirstBlockBytes - 101, 0, 1, // the small first block filled to its end, then past it
        Block - 7, 6, 1, 0, 1,                                   // a block ended on its last byte, and overrun
        Block + 1, 3, 2 * Block, 0, Block - 1, 2,                // runs of blocks, and cells in their ends
        5, 0, 0, 17};
    const int columns = 3;
    std::vector<ResultRowBatch> batches(1);
    batches[0].columns = columns;
    std::vector<QByteArray> expected;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            expected.push_back(cellOf(sizes[i], int(expected.size())));
            batches.back().addUtf8Cell(expected.back().constData(), expected.back().size());
            // A new batch now and then, as the worker hands them over.
            if (expected.size() % 7 == 6 && expected.size() % columns == 0) {
                ResultRowBatch next = batches.back().successor();
                batches.push_back(std::move(next));
            }
        }
    }
    while (expected.size() % columns) {
        expected.push_back(QByteArray());
        batches.back().addUtf8Cell("", 0);
    }

    // Read back in the batches, each still held by the worker's side...
    size_t n = 0;
    for (const ResultRowBatch &b : batches)
        for (qsizetype c = 0; c < qsizetype(b.rows()) * columns; ++c, ++n)
            QCOMPARE(b.cellUtf8(c), QByteArrayView(expected[n]));
    QCOMPARE(n, expected.size());

    // ... and in the list, which took them over whole.
    ResultsModel model;
    fill(model, columns, batches);
    QCOMPARE(size_t(model.rowCount()), expected.size() / columns);
    std::vector<QByteArrayView> row(columns);
    for (int r = 0; r < model.rowCount(); ++r) {
        QCOMPARE(model.rowUtf8(r, row.data(), columns), columns);
        for (int c = 0; c < columns; ++c) {
            const QByteArray &want = expected[size_t(r * columns + c)];
            QCOMPARE(model.cellUtf8(r, c), QByteArrayView(want));
            QCOMPARE(row[size_t(c)], QByteArrayView(want));
        }
    }
}

// Each way a reader hands a cell over, read back as text.
void TestFill::cellsAsTheyCame_data()
{
    QTest::addColumn<QByteArray>("utf8");     // given as UTF-8, when not empty or latin1 is empty
    QTest::addColumn<QByteArray>("latin1");   // given as Latin-1
    QTest::addColumn<QString>("text");        // given as a QString, else empty
    QTest::addColumn<QString>("expected");

    QTest::newRow("utf8 letters") << QByteArray("Zo\xC3\xAB \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80") << QByteArray() << QString()
                                  << QStringLiteral("Zoë 東京 😀");
    QTest::newRow("utf8 leading U+FEFF kept") << QByteArray("\xEF\xBB\xBFid") << QByteArray() << QString() << QStringLiteral("\uFEFFid");
    QTest::newRow("utf8 invalid byte") << QByteArray("a\xFF" "b") << QByteArray() << QString() << QStringLiteral("a\uFFFDb");
    QTest::newRow("utf8 overlong") << QByteArray("\xC0\xAF") << QByteArray() << QString() << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("utf8 surrogate") << QByteArray("\xED\xA0\x80") << QByteArray() << QString() << QStringLiteral("\uFFFD\uFFFD\uFFFD");
    QTest::newRow("utf8 cut short") << QByteArray("x\xE6\x9D") << QByteArray() << QString() << QStringLiteral("x\uFFFD\uFFFD");
    QTest::newRow("latin1 high bytes") << QByteArray() << QByteArray("caf\xE9 \xB5") << QString() << QStringLiteral("café µ");
    QTest::newRow("text beyond the BMP") << QByteArray() << QByteArray() << QStringLiteral("a😀\uFEFF") << QStringLiteral("a😀\uFEFF");
}

void TestFill::cellsAsTheyCame()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, latin1);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ResultRowBatch b;
    b.columns = 1;
    if (!text.isEmpty())
        b.addCell(QStringView(text));
    else if (!latin1.isEmpty())
        b.addCell(QLatin1StringView(latin1));
    else
        b.addUtf8Cell(utf8.constData(), utf8.size());
    QCOMPARE(b.cellText(0), expected);
    // Kept well-formed: the export writes the bytes as they are.
    QCOMPARE(b.cellUtf8(0), QByteArrayView(expected.toUtf8()));
}

void TestFill::listShowsFirstLineDetailHasAll_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    const QChar more(0x2026);
    QTest::newRow("one line") << "plain" << "plain";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("line feed") << "first\nsecond" << QStringLiteral("first") + more;
    QTest::newRow("CR LF") << "first\r\nsecond" << QStringLiteral("first") + more;
    QTest::newRow("starts with a line break") << "\nsecond" << QString(more);
    QTest::newRow("exactly the most shown") << QString(ResultsModel::ShownCharacters, QLatin1Char('x'))
                                            << QString(ResultsModel::ShownCharacters, QLatin1Char('x'));
    QTest::newRow("longer") << QString(ResultsModel::ShownCharacters + 500, QLatin1Char('x'))
                            << QString(ResultsModel::ShownCharacters, QLatin1Char('x')) + more;
    // The cut falls between the two halves of no character.
    QString pairs = QStringLiteral("a");
    while (pairs.size() <= ResultsModel::ShownCharacters + 10)
        pairs += QStringLiteral("😀");
    QTest::newRow("no half character") << pairs << pairs.left(ResultsModel::ShownCharacters - 1) + more;
}

void TestFill::listShowsFirstLineDetailHasAll()
{
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    ResultsModel model;
    fillModel(model, {"note"}, {{cell}});
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(index.data(ResultsModel::FullTextRole).toString(), cell);
    QCOMPARE(model.cellText(0, 0), cell);
}

// Date/Time columns sort by the bytes of their text, whatever the locale;
// text columns by the locale's order. Cells chosen where the two differ.
void TestFill::datesSortByBytesTextByLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ResultsModel model;
    model.setColumnTypeLookup([](const QString &h) {
        return h == QLatin1String("when") ? QStringLiteral("Date/Time") : QStringLiteral("Text");
    });
    const QStringList cells{"2024-01-01 am", "2023-12-31", "2024-01-01 PM"};
    fillModel(model, {"when", "what"}, {{cells[0], cells[0]}, {cells[1], cells[1]}, {cells[2], cells[2]}});
    auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.cellText(r, c);
        return out;
    };
    model.sort(0, Qt::AscendingOrder);
    QCOMPARE(column(0), (QStringList{"2023-12-31", "2024-01-01 PM", "2024-01-01 am"}));
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(column(1), (QStringList{"2023-12-31", "2024-01-01 am", "2024-01-01 PM"}));
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(column(0), (QStringList{"2024-01-01 am", "2024-01-01 PM", "2023-12-31"}));
    QLocale::setDefault(saved);
}

// Keys are kept between sorts; rows added since must be sorted too, by
// keys made for them.
void TestFill::sortKeysFollowNewRows()
{
    ResultsModel model;
    model.setColumnTypeLookup([](const QString &h) {
        return h == QLatin1String("n") ? QStringLiteral("Numeric") : QStringLiteral("Text");
    });
    fillModel(model, {"n", "t"}, {{"5", "e"}, {"1", "a"}, {"3", "c"}});
    model.sort(0, Qt::AscendingOrder);
    model.sort(1, Qt::DescendingOrder);

    std::vector<ResultRowBatch> more(1);
    more[0].columns = 2;
    for (const char *cell : {"2", "b", "4", "d"})
        more[0].addCell(QLatin1StringView(cell));
    QVERIFY(model.appendBatches(model.generation(), more));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.cellText(3, 0), QStringLiteral("2")); // below the sorted rows until the next sort

    auto column = [&](int c) {
        QString out;
        for (int r = 0; r < model.rowCount(); ++r)
            out += model.cellText(r, c);
        return out;
    };
    model.sort(0, Qt::AscendingOrder);
    QCOMPARE(column(0), QStringLiteral("12345"));
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(column(1), QStringLiteral("edcba"));
}

// The list shows a cell cut short; an export writes it whole.
void TestFill::exportsWriteWholeCells()
{
    const QString longLine = QString(ResultsModel::ShownCharacters + 200, QLatin1Char('y'));
    const QString cell = QStringLiteral("first <line>\nsecond & ") + longLine;
    ResultsModel model;
    fillModel(model, {"id", "note"}, {{"1", cell}});
    QVERIFY(model.index(0, 1).data().toString().size() < cell.size());

    QTemporaryDir dir;
    const QString tab = dir.filePath(QStringLiteral("whole.txt"));
    QCOMPARE(TabDelimitedWriter(false).write(tab, &model).code, ResultOk);
    QCOMPARE(readFile(tab), QStringLiteral("1\tfirst <line> second & ") + longLine + QLatin1Char('\n'));

    const QString xml = dir.filePath(QStringLiteral("whole.xml"));
    ExportWriters::XmlNesting nesting;
    nesting.tableName = QStringLiteral("t");
    QCOMPARE(XmlWriter(nesting).write(xml, &model).code, ResultOk);
    QVERIFY2(readFile(xml).contains(QStringLiteral("<note>first &lt;line&gt;\nsecond &amp; ") + longLine + QStringLiteral("</note>")),
             qPrintable(readFile(xml).left(200)));
}

// Every cell as the server writes it in this session (the driver's: ISO
// dates, escape-format bytea): checked against the server's own text of
// each value, and the characters COPY escapes against literal cells.
void TestFill::postgresCellsAreTheServersText()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    DatabaseConnection admin;
    QVERIFY(openServer(admin, QStringLiteral("PostgreSQL")));
    const QString table = uniqueName(QStringLiteral("fill_types"));
    const auto dropTable = qScopeGuard([&] { execAll(admin, {QStringLiteral("drop table if exists %1").arg(table)}); });
    QVERIFY(execAll(admin, {
        QStringLiteral("drop table if exists %1").arg(table),
        QStringLiteral("create table %1 (id integer, n numeric(10,2), m money, b boolean, d date, ts timestamp(3), "
                       "tz timestamptz, iv interval, arr integer[], by bytea, f double precision, t text)").arg(table),
        QStringLiteral("insert into %1 values "
                       "(1, 1234.5, 1234.5, true, '2024-02-29', '2024-02-29 10:11:12.345', '2024-02-29 10:11:12+02', "
                       "'1 day 02:03:04', '{1,2,3}', '\\x00ff41', 0.1, E'tab\\there'),"
                       "(2, -5, -5, false, '0044-03-15 BC', '2000-01-01', '2000-01-01 00:00:00+00', '-1 mon', '{}', '', "
                       "1e-7, E'line\\nbreak\\r\\\\slash\\b\\f\\013'),"
                       "(3, null, null, null, null, null, null, null, null, null, null, null),"
                       "(4, 0, 0, true, 'infinity', 'infinity', '-infinity', '0', '{NULL,4}', 'x', 'NaN', '')").arg(table),
    }));

    ResultsModel model;
    DisplayResultsThread fill(serverTarget(QStringLiteral("PostgreSQL")),
                              QStringLiteral("select * from %1 order by id").arg(table), &model);
    fill.Run();
    QVERIFY(TestSupport::waitOpened(fill));
    QSignalSpy finished(&fill, &DisplayResultsThread::Finished);
    QVERIFY(fill.isFinished() || finished.wait(30000));
    QCOMPARE(fill.endReason(), DisplayResultsThread::EndReason::Completed);
    QCOMPARE(model.headings(), (QStringList{"id", "n", "m", "b", "d", "ts", "tz", "iv", "arr", "by", "f", "t"}));
    QCOMPARE(model.rowCount(), 4);

    // The server's text of every value, on a session set up as the fill's.
    DatabaseConnection check(serverTarget(QStringLiteral("PostgreSQL")));
    QVERIFY(check.Connect());
    QSqlQuery q(check.database());
    for (int c = 0; c < model.columnCount(); ++c) {
        // format() writes a value with its type's output, as a query's rows do.
        QVERIFY(q.exec(QStringLiteral("select format('%s', %1) from %2 order by id").arg(model.heading(c), table)));
        for (int r = 0; q.next(); ++r)
            QCOMPARE(model.cellText(r, c), q.value(0).toString());
    }
    // What COPY escapes comes back as it was; NULL and '' both show empty.
    QCOMPARE(model.cellText(0, 11), QStringLiteral("tab\there"));
    QCOMPARE(model.cellText(1, 11), QStringLiteral("line\nbreak\r\\slash\b\f\v"));
    QCOMPARE(model.cellText(2, 11), QString());
    QCOMPARE(model.cellText(3, 11), QString());
    QCOMPARE(model.cellText(0, 3), QStringLiteral("t"));
    QCOMPARE(model.cellText(0, 2), QStringLiteral("$1,234.50"));
}

// Statements that COPY does not take as they are still give their rows.
void TestFill::postgresStatementsCopyDoesNotTake()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    for (const QString &statement : {QStringLiteral("select 1 as a, 'x' as b;"),
                                     QStringLiteral("select 1 as a, 'x' as b -- a comment")}) {
        ResultsModel model;
        DisplayResultsThread fill(serverTarget(QStringLiteral("PostgreSQL")), statement, &model);
        fill.Run();
        QVERIFY2(TestSupport::waitOpened(fill), qPrintable(fill.outcome().text));
        QSignalSpy finished(&fill, &DisplayResultsThread::Finished);
        QVERIFY(fill.isFinished() || finished.wait(30000));
        QCOMPARE(fill.endReason(), DisplayResultsThread::EndReason::Completed);
        QCOMPARE(model.headings(), (QStringList{"a", "b"}));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.cellText(0, 1), QStringLiteral("x"));
    }
}

void TestFill::fillKeepsItsPromises_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<StopAt>("stopAt");
    QTest::addColumn<bool>("reportThrows"); // telling a failure runs out of memory
    QTest::addColumn<bool>("slotWaits");    // a slot of Opened runs the event loop a while
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<EndReason>("reason");

    const QString counting = QStringLiteral(
        "with recursive s(x) as (select 1 union all select x + 1 from s where x < 20000) select x from s");
    // abs() of the smallest integer overflows: an error after 50 rows.
    const QString failsAfter50 = QStringLiteral(
        "with recursive s(x) as (select 1 union all select x + 1 from s where x < 100000) "
        "select case when x > 50 then abs(-9223372036854775807 - 1) else x end from s");
    const QString missing = QStringLiteral("select * from no_such_table");

    QTest::newRow("rows run out") << counting << StopAt::Never << false << false << "Opened Rows Finished"
                                  << EndReason::Completed;
    QTest::newRow("no rows") << QStringLiteral("select 1 as x where 0") << StopAt::Never << false << false
                             << "Opened Finished" << EndReason::Completed;
    QTest::newRow("statement fails") << missing << StopAt::Never << false << false << "OpenFailed Finished"
                                     << EndReason::NotOpened;
    QTest::newRow("read fails") << failsAfter50 << StopAt::Never << false << false
                                << "Opened Rows ReadFailed Finished" << EndReason::ReadFailed;
    QTest::newRow("stopped while reading") << kEndlessRows << StopAt::FirstRows << false << false
                                           << "Opened Rows Finished" << EndReason::Stopped;
    QTest::newRow("stopped before it ran") << counting << StopAt::BeforeRun << false << false << "Finished"
                                           << EndReason::Stopped;
    QTest::newRow("stopped while connecting") << counting << StopAt::Connected << false << false << "Finished"
                                              << EndReason::Stopped;
    QTest::newRow("telling the open failure throws") << missing << StopAt::Never << true << false
                                                     << "OpenFailed Finished" << EndReason::NotOpened;
    QTest::newRow("telling the read failure throws") << failsAfter50 << StopAt::Never << true << false
                                                     << "Opened Rows ReadFailed Finished" << EndReason::ReadFailed;
    QTest::newRow("rows run out, a slot waits") << counting << StopAt::Never << false << true
                                                << "Opened Rows Finished" << EndReason::Completed;
    QTest::newRow("read fails, a slot waits") << failsAfter50 << StopAt::Never << false << true
                                              << "Opened Rows ReadFailed Finished" << EndReason::ReadFailed;
}

void TestFill::fillKeepsItsPromises()
{
    QFETCH(QString, statement);
    QFETCH(StopAt, stopAt);
    QFETCH(bool, reportThrows);
    QFETCH(bool, slotWaits);
    QFETCH(QString, sequence);
    QFETCH(EndReason, reason);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fill.sqlite"));
    QVERIFY(writeSqliteFile(file, {QStringLiteral("create table t (x integer)")}));
    ConnectionTarget target = targetFor(QStringLiteral("SQLite"), file);
    // Takes the connection and never answers: the connect cannot be cancelled.
    QTcpServer silent;
    if (stopAt == StopAt::Connected) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        target = silentTarget(silent);
    }
    if (reportThrows)
        DisplayResultsThread::failureReportHookForTests = [] { throw std::bad_alloc(); };
    const auto noHook = qScopeGuard([] { DisplayResultsThread::failureReportHookForTests = nullptr; });

    ResultsModel model;
    DisplayResultsThread fill(target, statement, &model);
    FillWatch watch(fill, model);
    if (slotWaits)
        connect(&fill, &DisplayResultsThread::Opened, this, [] { QTest::qWait(300); });
    if (stopAt == StopAt::FirstRows)
        connect(&fill, &DisplayResultsThread::RowsAdded, &fill, &DisplayResultsThread::Terminate);
    if (stopAt == StopAt::BeforeRun)
        fill.Terminate();
    fill.Run();
    // A connect whose socket is not shut, so that its worker is let go.
    ConnectionInterrupter::leaveConnectsForTests = stopAt == StopAt::Connected;
    const auto cutAgain = qScopeGuard([] { ConnectionInterrupter::leaveConnectsForTests = false; });
    if (stopAt == StopAt::Connected) {
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
        fill.Terminate();
    }
    // A stopped fill ends at once, also when its worker is let go; the
    // others within a few seconds.
    const int endsWithinMs = stopAt == StopAt::Never ? 30000 : 2000;
    QTRY_VERIFY_WITH_TIMEOUT(watch.finished(), endsWithinMs);
    QTest::qWait(50); // anything told late
    QVERIFY2(watch.broken().isEmpty(), qPrintable(watch.broken().join(QStringLiteral("; "))));
    QCOMPARE(watch.sequence(), sequence);
    QCOMPARE(fill.endReason(), reason);
    if (reason == EndReason::ReadFailed || reason == EndReason::Stopped)
        QVERIFY(consecutiveFromOne(model));
    if (reason == EndReason::ReadFailed)
        QVERIFY(model.rowCount() > 0 && model.rowCount() <= 50);
    if (reportThrows)
        QCOMPARE(fill.outcome().text, QStringLiteral("The rows could not be read."));
    if (stopAt == StopAt::Connected) {
        QVERIFY(fill.outcome().text.isEmpty());
        // The worker still connects, let go; it is not waited for here.
        QVERIFY(BackgroundThreads::running() >= 1);
        while (QTcpSocket *s = silent.nextPendingConnection())
            s->abort();
    }
}

// A worker let go after a Stop ends in the background: what it tells as it
// ends (here its connect failing) reaches nobody.
void TestFill::letGoWorkerTellsNothingMore()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));

    // A connect whose socket is not shut, so that its worker is let go.
    ConnectionInterrupter::leaveConnectsForTests = true;
    const auto cutAgain = qScopeGuard([] { ConnectionInterrupter::leaveConnectsForTests = false; });
    ResultsModel model;
    DisplayResultsThread fill(silentTarget(silent), QStringLiteral("select 1"), &model);
    FillWatch watch(fill, model);
    fill.Run();
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    fill.StopAndWait();
    QVERIFY(watch.finished());
    QVERIFY(BackgroundThreads::running() >= 1);

    // The server goes away: the connect fails at once.
    while (QTcpSocket *s = silent.nextPendingConnection())
        s->abort();
    QTRY_COMPARE_WITH_TIMEOUT(BackgroundThreads::running(), 0, 5000);
    QTest::qWait(100);
    QVERIFY2(watch.broken().isEmpty(), qPrintable(watch.broken().join(QStringLiteral("; "))));
    QCOMPARE(watch.sequence(), QStringLiteral("Finished"));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QVERIFY(fill.outcome().text.isEmpty());
}

// No thread for the worker (a process limit): the fill fails as one whose
// connection failed, told from the event loop, and waits for nothing.
void TestFill::workerWithoutThreadFailsTheFill()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fill.sqlite"));
    QVERIFY(writeSqliteFile(file, {QStringLiteral("create table t (x integer)")}));
    ResultsModel model;
    fillModel(model, {"x"}, {{"1"}, {"2"}}); // an earlier search's
    DisplayResultsThread fill(targetFor(QStringLiteral("SQLite"), file), QStringLiteral("select x from t"), &model);
    FillWatch watch(fill, model);

    BackgroundThreads::refuseStartForTests = [] { return true; };
    const auto allowStarts = qScopeGuard([] { BackgroundThreads::refuseStartForTests = nullptr; });
    fill.Run();
    BackgroundThreads::refuseStartForTests = nullptr;
    QVERIFY(!watch.finished());
    QVERIFY(!TestSupport::waitOpened(fill));

    QVERIFY(watch.finished());
    QVERIFY2(watch.broken().isEmpty(), qPrintable(watch.broken().join(QStringLiteral("; "))));
    QCOMPARE(watch.sequence(), QStringLiteral("OpenFailed Finished"));
    QCOMPARE(fill.endReason(), EndReason::NotOpened);
    QCOMPARE(fill.outcome().code, ResultError);
    QCOMPARE(fill.outcome().text, QStringLiteral("No thread could be started: Resource temporarily unavailable"));
    // As a search whose connection failed leaves it: the columns, no rows.
    QCOMPARE(model.headings(), QStringList{QStringLiteral("x")});
    QCOMPARE(model.rowCount(), 0);
}

void TestFill::cleanupTestCase()
{
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

QTEST_GUILESS_MAIN(TestFill)
#include "tst_fill.moc"
