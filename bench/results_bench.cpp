// Fills the result list through the real worker, model and view, and compares
// it with each database's own command-line client reading the same statement
// to /dev/null (sqlite3, psql -At, mariadb -B). Also: time to the first rows
// on screen, the longest stall of the event loop until the view has settled,
// memory, sorting, a fill of long text cells, the export writers (CSV
// against sqlite3 -csv; HTML and XML against a plain writer of the same file
// that copies every cell without looking at its characters), and how soon
// the first rows of a slow SQLite view reach the list. And the cost of long
// "is" lists: a search for 1,000 and 10,000 numbers in a column of 300,000
// rows, without an index, as the program writes it, beside the client
// reading the same rows with a plain "in (...)". And selective searches on a
// table of a million rows whose every searched column has an index (dates,
// keys, numbers, lists, blank texts), as the program writes them, beside the
// statement a user would write, through one connection, with both plans.
//
//   eval "$(scripts/test-servers.sh env)"
//   build/bench/results_bench [--rows N] [--runs N] [--sections fill,lists,searches] [--indexed-rows N]
//                             [sqlite] [postgresql] [mariadb]
//
// N rows (default 200000, from 10000 to 1000000) of 8 columns: integer, text,
// numeric(10,2), date, timestamp, boolean, a 40-character text and money.
// SQLite always runs; the servers run when their PALOMIR_* variables are set.
// Each measure is the median of the runs (default 5), with its spread; the
// last line holds every ratio. The benchmark's own tables are dropped at the end.
#include "core/querybuilder/ColumnTypeReaders.h"
#include "core/querybuilder/QueryBuilder.h"
#include "core/querybuilder/SqlDialect.h"
#include "core/results/DisplayResultsThread.h"
#include "core/results/CommaSeparatedWriter.h"
#include "core/results/HtmlWriter.h"
#include "core/results/XmlWriter.h"
#include "core/results/ResultsModel.h"
#include "platform/DatabaseConnection.h"
#include "results/ResultsList.h"
#include "platform/ShownNumbers.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/FormBuilders.h"
#include "testsupport/IndexedSearches.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "ui/ResultsView.h"

namespace {

// Named after this process, so that two runs at once do not share tables.
const QString FillTable = QStringLiteral("bench_fill_%1").arg(QCoreApplication::applicationPid());
const QString LongTable = QStringLiteral("bench_long_%1").arg(QCoreApplication::applicationPid());
const char *const FillColumns = "id, name, price, made, stamp, active, note, amount";
constexpr int LongRows = 20000;
constexpr int LongCellBytes = 10240;

int g_rows = 200000;
int g_runs = 5;

QString fillStatement(DatabaseKind kind)
{
    return QStringLiteral("select %1 from %2").arg(QLatin1String(FillColumns), FillTable)
           + SqlDialect(kind).limitTail(g_rows);
}

QString longStatement(DatabaseKind kind)
{
    return QStringLiteral("select id, body from %1").arg(LongTable) + SqlDialect(kind).limitTail(LongRows);
}

// The display fields' types, as the search form would answer them.
QString columnType(const QString &heading)
{
    static const std::map<QString, QString> types{
        {QStringLiteral("id"), QStringLiteral("Numeric")},       {QStringLiteral("name"), QStringLiteral("Text")},
        {QStringLiteral("price"), QStringLiteral("Numeric")},    {QStringLiteral("made"), QStringLiteral("Date/Time")},
        {QStringLiteral("stamp"), QStringLiteral("Date/Time")},  {QStringLiteral("active"), QStringLiteral("Boolean")},
        {QStringLiteral("note"), QStringLiteral("Text")},        {QStringLiteral("amount"), QStringLiteral("Currency")},
        {QStringLiteral("body"), QStringLiteral("Long Text")}};
    const auto it = types.find(heading);
    return it == types.end() ? QString() : it->second;
}

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// ---------------------------------------------------------------- tables

QStringList dropStatements()
{
    const QString drop = QStringLiteral("drop table if exists %1");
    return {drop.arg(FillTable), drop.arg(LongTable)};
}

// Builds both tables with the same values on every database: dialects differ
// only in how they write them. @fill and @long stand for the tables' names.
QStringList tableStatements(DatabaseKind kind, int rows)
{
    const QString n = QString::number(rows), longN = QString::number(LongRows), bytes = QString::number(LongCellBytes);
    QStringList s = dropStatements();
    switch (kind) {
    case DatabaseKind::PostgreSql:
        s << QStringLiteral("create table @fill (id integer, name text, price numeric(10,2), made date, "
                            "stamp timestamp, active boolean, note varchar(40), amount money)")
          << QStringLiteral("insert into @fill select x, 'Customer ' || (x::bigint * 7919 % 200000), "
                            "round((x::bigint * 13 % 100000) / 100.0, 2), date '2000-01-01' + (x % 9000), "
                            "timestamp '2000-01-01' + x * interval '37 seconds', x % 3 = 0, "
                            "substr('Row ' || x || ' abcdefghijabcdefghijabcdefghijabcdefghij', 1, 40), "
                            "((x::bigint * 31 % 1000000) / 100.0)::numeric::money from generate_series(1, %1) x")
                 .arg(n)
          << QStringLiteral("create table @long (id integer, body text)")
          << QStringLiteral("insert into @long select x, repeat(chr(97 + x % 26), %1) from generate_series(1, %2) x")
                 .arg(bytes, longN);
        break;
    case DatabaseKind::MySql:
        s << QStringLiteral("create table @fill (id integer, name varchar(40), price decimal(10,2), made date, "
                            "stamp datetime, active boolean, note varchar(40), amount decimal(12,2))")
          << QStringLiteral("insert into @fill select seq, concat('Customer ', seq * 7919 % 200000), "
                            "round((seq * 13 % 100000) / 100.0, 2), date '2000-01-01' + interval (seq % 9000) day, "
                            "timestamp '2000-01-01 00:00:00' + interval (seq * 37) second, seq % 3 = 0, "
                            "substr(concat('Row ', seq, ' abcdefghijabcdefghijabcdefghijabcdefghij'), 1, 40), "
                            "round((seq * 31 % 1000000) / 100.0, 2) from seq_1_to_%1")
                 .arg(n)
          << QStringLiteral("create table @long (id integer, body mediumtext)")
          << QStringLiteral("insert into @long select seq, repeat(char(97 + seq % 26), %1) from seq_1_to_%2")
                 .arg(bytes, longN);
        break;
    default:
        s << QStringLiteral("create table @fill (id integer, name text, price numeric, made date, stamp text, "
                            "active boolean, note text, amount numeric)")
          << QStringLiteral("insert into @fill with recursive s(x) as (select 1 union all select x + 1 from s "
                            "where x < %1) select x, 'Customer ' || (x * 7919 % 200000), round((x * 13 % 100000) / "
                            "100.0, 2), date('2000-01-01', '+' || (x % 9000) || ' days'), datetime('2000-01-01', '+' "
                            "|| (x * 37) || ' seconds'), x % 3 = 0, substr('Row ' || x || ' "
                            "abcdefghijabcdefghijabcdefghijabcdefghij', 1, 40), round((x * 31 % 1000000) / 100.0, 2) "
                            "from s")
                 .arg(n)
          << QStringLiteral("create table @long (id integer, body text)")
          << QStringLiteral("insert into @long with recursive s(x) as (select 1 union all select x + 1 from s "
                            "where x < %1) select x, replace(hex(zeroblob(%2)), '0', char(97 + x % 26)) from s")
                 .arg(longN, QString::number(LongCellBytes / 2));
        break;
    }
    for (QString &statement : s)
        statement.replace(QLatin1String("@fill"), FillTable).replace(QLatin1String("@long"), LongTable);
    return s;
}

// ---------------------------------------------------------------- clients

struct Client {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

Client clientFor(const ConnectionTarget &t, const QString &sql)
{
    Client c;
    switch (t.kind) {
    case DatabaseKind::PostgreSql:
        c.program = QStringLiteral("psql");
        c.arguments = {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-h"), t.host, QStringLiteral("-p"),
                       t.port, QStringLiteral("-U"), t.userName, QStringLiteral("-d"), t.database,
                       QStringLiteral("-c"), sql};
        c.environment.insert(QStringLiteral("PGPASSWORD"), t.password);
        break;
    case DatabaseKind::MySql:
        c.program = QStringLiteral("mariadb");
        c.arguments = {QStringLiteral("-B"), QStringLiteral("-h"), t.host, QStringLiteral("-P"), t.port,
                       QStringLiteral("-u"), t.userName, t.database, QStringLiteral("-e"), sql};
        c.environment.insert(QStringLiteral("MYSQL_PWD"), t.password);
        break;
    default:
        c.program = QStringLiteral("sqlite3");
        c.arguments = {t.file, sql};
        break;
    }
    return c;
}

// Wall time of the client's run with its output going to outputFile, or -1.
qint64 timeClient(const Client &c, const QString &outputFile = QProcess::nullDevice())
{
    QProcess p;
    p.setProcessEnvironment(c.environment);
    p.setStandardOutputFile(outputFile);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(c.program, c.arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return t.elapsed();
}

// ---------------------------------------------------------------- a fill

struct FillNumbers {
    bool ok = false;
    qint64 rows = 0;
    qint64 fill = -1;       // Run() to Finished, with the view updated
    qint64 firstRows = -1;  // the statement's return to the first paint showing rows
    qint64 stall = 0;       // longest gap between two 10 ms ticks, until the view settled
    qint64 memoryDelta = 0; // resident bytes after the fill less before it
    qint64 csvBytes = 0;    // only when asked for
    qint64 sortNumber = -1, sortText = -1, sortDate = -1;
    qint64 csv = -1, html = -1, xml = -1, plainHtml = -1, plainXml = -1;
};

// Which exports follow a fill: they are only written where their figures are used.
enum class Exports {
    None,
    CsvSize, // the CSV file, for its size, which the memory figure is divided by
    All,     // every writer, timed, and the plain writers they are compared with
};

// Notes when the viewport paints with rows in the model.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *viewport, const QAbstractItemModel *model) : m_model(model) { viewport->installEventFilter(this); }
    std::function<void()> onPaintWithRows;
    qint64 paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (m_model->rowCount() > 0 && onPaintWithRows)
                onPaintWithRows();
        }
        return false;
    }

private:
    const QAbstractItemModel *m_model;
};

// Lets the event loop run until nothing is pending, so that the view has
// laid out and painted what it was given.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// What the HTML and XML writers are compared with: the plainest streaming
// writer of the same file, every cell written as it is, without looking at
// its characters, through one buffer. The two files are alike but for the
// escaped characters, so the difference is the writers' own work.
enum class Shape { Html, Xml };

bool writePlain(const QString &path, const ResultsModel &model, Shape shape)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer;
    buffer.reserve(1 << 16);
    auto flushIfFull = [&] {
        if (buffer.size() >= (1 << 16) - 4096) {
            f.write(buffer);
            buffer.clear();
        }
    };
    const bool html = shape == Shape::Html;
    const QByteArray table = FillTable.toUtf8();
    buffer += html ? "<html>\n\t<head><meta charset=utf-8><title>Search Results</title></head>\n\t<body>\n"
                     "\t\t<table border=1>\n"
                   : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results>\n<!--Table: " + table + "-->\n";
    std::vector<QByteArray> start, end;
    for (const QString &h : model.headings()) {
        start.push_back(html ? QByteArray("\t\t\t\t<td>") : "\t<" + h.toUtf8() + '>');
        end.push_back(html ? QByteArray("</td>\n") : "</" + h.toUtf8() + ">\n");
    }
    const int columns = model.columnCount();
    std::vector<QByteArrayView> cells(static_cast<size_t>(columns));
    for (int r = 0; r < model.rowCount(); ++r) {
        const size_t shown = size_t(model.rowUtf8(r, cells.data(), columns));
        buffer += html ? QByteArray("\t\t\t<tr valign=top>\n") : '<' + table + ">\n";
        for (size_t c = 0; c < shown; ++c) {
            buffer += start[c];
            buffer += cells[c];
            buffer += end[c];
        }
        buffer += html ? QByteArray("\t\t\t</tr>\n") : "</" + table + ">\n";
        flushIfFull();
    }
    buffer += html ? "\t\t</table>\n\t</body>\n</html>\n" : "</results>\n";
    f.write(buffer);
    return f.error() == QFileDevice::NoError;
}

FillNumbers measureFill(const ConnectionTarget &target, const QString &sql, bool sorts, Exports exports,
                        const QString &exportDir)
{
    FillNumbers n;
    ResultsModel model;
    model.setColumnTypeLookup(columnType);
    ResultsView view;
    ResultsList::configureView(&view);
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    settle();

    QElapsedTimer clock, sinceTick;
    qint64 opened = -1;
    PaintWatch paints(view.viewport(), &model);
    paints.onPaintWithRows = [&] {
        if (n.firstRows < 0 && opened >= 0)
            n.firstRows = clock.elapsed() - opened;
    };
    QTimer ticker;
    ticker.setInterval(10);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        n.stall = qMax(n.stall, sinceTick.elapsed());
        sinceTick.restart();
    });

    malloc_trim(0); // what earlier runs freed goes back, so that only this fill counts
    const qint64 before = residentBytes();
    DisplayResultsThread fill(target, sql, &model);
    QObject::connect(&fill, &DisplayResultsThread::Opened, [&] {
        opened = clock.elapsed();
        ResultsList::applyColumnWidths(&view);
    });
    bool finished = false;
    QObject::connect(&fill, &DisplayResultsThread::Finished, [&](qint64 rows, DisplayResultsThread::EndReason reason) {
        finished = true;
        n.rows = rows;
        n.ok = reason == DisplayResultsThread::EndReason::Completed;
        if (!n.ok)
            std::printf("  fill ended early: %s\n", qPrintable(fill.outcome().text));
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    fill.Run();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ResultsList::finishFill(&view);
    settle();
    n.fill = clock.elapsed();
    // The ticks go on until the view has settled (100 ms without a paint, at
    // most 2 s): its last layouts and paints count towards the stall. The
    // ticker wakes the loop every 10 ms; a time limit on processEvents would
    // make it spin instead of wait.
    qint64 paintsSeen = paints.paints;
    QElapsedTimer quiet, settling;
    quiet.start();
    settling.start();
    while (quiet.elapsed() < 100 && settling.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (paints.paints != paintsSeen) {
            paintsSeen = paints.paints;
            quiet.restart();
        }
    }
    ticker.stop();
    n.memoryDelta = residentBytes() - before;

    const QString csvFile = exportDir + QStringLiteral("/fill.csv");
    auto timed = [](const std::function<bool()> &work) {
        QElapsedTimer t;
        t.start();
        return work() ? t.elapsed() : -1;
    };
    if (exports != Exports::None) {
        n.csv = timed([&] { return CommaSeparatedWriter(false, columnType).write(csvFile, &model).ok(); });
        n.csvBytes = QFileInfo(csvFile).size();
    }
    if (exports == Exports::All) {
        n.html = timed([&] { return HtmlWriter(false).write(exportDir + QStringLiteral("/fill.htm"), &model).ok(); });
        ExportWriters::XmlNesting nesting;
        nesting.tableName = FillTable;
        n.xml = timed([&] { return XmlWriter(nesting).write(exportDir + QStringLiteral("/fill.xml"), &model).ok(); });
        n.plainHtml = timed([&] { return writePlain(exportDir + QStringLiteral("/plain.htm"), model, Shape::Html); });
        n.plainXml = timed([&] { return writePlain(exportDir + QStringLiteral("/plain.xml"), model, Shape::Xml); });
    }
    if (sorts) {
        // A heading click, timed until the view has updated.
        auto timeSort = [&](const char *heading) {
            const int column = int(model.headings().indexOf(QLatin1String(heading)));
            QElapsedTimer t;
            t.start();
            view.sortByColumn(column, Qt::AscendingOrder);
            settle();
            return t.elapsed();
        };
        n.sortNumber = timeSort("price");
        n.sortText = timeSort("name");
        n.sortDate = timeSort("stamp");
    }
    return n;
}

// ---------------------------------------------------------------- a slow view

// A view whose first SlowViewFastRows rows come at once and whose next row
// takes SQLite about a second of computing: the rows that have come must
// reach the list without waiting for it.
const QString SlowView = QStringLiteral("bench_slow_%1").arg(QCoreApplication::applicationPid());
constexpr int SlowViewFastRows = 20;

QStringList slowViewStatements()
{
    return {QStringLiteral("drop view if exists %1").arg(SlowView),
            QStringLiteral("create view %1 as select id from %2 where id <= %3 or (with recursive c(n) as "
                           "(select 1 union all select n + 1 from c where n < 3000000 + id * 0) "
                           "select count(*) from c) > 0")
                .arg(SlowView, FillTable).arg(SlowViewFastRows)};
}

// Run() to the list holding the view's fast rows, through the worker and the
// model; -1 when they did not come within 10 s. The fill is stopped then.
qint64 measureSlowFirstRows(const ConnectionTarget &target)
{
    ResultsModel model;
    DisplayResultsThread fill(target, QStringLiteral("select id from %1").arg(SlowView), &model);
    QElapsedTimer clock;
    qint64 first = -1;
    QEventLoop loop;
    QObject::connect(&fill, &DisplayResultsThread::RowsAdded, [&](qint64 rows) {
        if (first < 0 && rows >= SlowViewFastRows) {
            first = clock.elapsed();
            loop.quit();
        }
    });
    QObject::connect(&fill, &DisplayResultsThread::Finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.start();
    fill.Run();
    loop.exec();
    fill.StopAndWait();
    return first;
}

// ---------------------------------------------------------------- statistics

struct Stat {
    QList<double> values;
    void add(double v) { values << v; }
    double median() const
    {
        if (values.isEmpty())
            return -1;
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double min() const { return values.isEmpty() ? -1 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end()); }
};

void printStat(const char *label, const Stat &s, const char *unit, const char *target, int decimals = 0)
{
    std::printf("  %-34s %9.*f %-3s [%.*f - %.*f]%s%s\n", label, decimals, s.median(), unit, decimals, s.min(), decimals,
                s.max(), *target ? "   target " : "", target);
}

// One final line gathers every ratio and time, in this order.
QStringList g_summary;

void summarize(const QString &name, double value, int decimals)
{
    g_summary << name + QLatin1Char('=') + QString::number(value, 'f', decimals);
}

// ---------------------------------------------------------------- long lists

const QString ListTable = QStringLiteral("bench_list_%1").arg(QCoreApplication::applicationPid());
constexpr int ListRows = 300000;

// One column of the list table: its name, its type on each kind, and the
// numbers of row x and of the list's kth value, written as the list shows them.
struct ListColumn {
    const char *name;
    const char *sqlite, *postgres, *mariaDb;
    const char *rowValue; // SQL of x, on every kind
    std::function<QString(int k)> listValue;
};

const QList<ListColumn> &listColumns()
{
    static const QList<ListColumn> columns{
        {"i", "integer", "integer", "integer", "x * 7919 % 1000000", [](int k) { return QString::number(k * 997 % 1000000); }},
        {"r", "real", "double precision", "double(10,2)", "(x * 13 % 100000) / 100.0",
         [](int k) { return QString::number((k * 7 % 100000) / 100.0, 'f', 2); }},
        {"f", nullptr, "real", "float", "(x * 13 % 100000) / 100.0",
         [](int k) { return QString::number((k * 7 % 100000) / 100.0, 'g', 6); }},
    };
    return columns;
}

QStringList listTableStatements(DatabaseKind kind)
{
    QStringList names, types, values;
    for (const ListColumn &c : listColumns()) {
        const char *type = kind == DatabaseKind::Sqlite ? c.sqlite : kind == DatabaseKind::PostgreSql ? c.postgres : c.mariaDb;
        if (!type)
            continue;
        names << QLatin1String(c.name);
        types << QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(type);
        values << QLatin1String(c.rowValue);
    }
    const QString create = QStringLiteral("create table %1 (id integer, %2)").arg(ListTable, types.join(QStringLiteral(", ")));
    const QString select = QStringLiteral("x, ") + values.join(QStringLiteral(", "));
    const QString n = QString::number(ListRows);
    QString insert;
    switch (kind) {
    case DatabaseKind::PostgreSql:
        insert = QStringLiteral("insert into %1 select %2 from generate_series(1::bigint, %3) x").arg(ListTable, select, n);
        break;
    case DatabaseKind::MySql:
        insert = QStringLiteral("insert into %1 select %2 from (select seq as x from seq_1_to_%3) s").arg(ListTable, select, n);
        break;
    default:
        insert = QStringLiteral("insert into %1 with recursive s(x) as (select 1 union all select x + 1 from s where x < %3) "
                                "select %2 from s").arg(ListTable, select, n);
        break;
    }
    return {QStringLiteral("drop table if exists %1").arg(ListTable), create, insert};
}

// The criteria row of a list on column c as the search form gives it.
CriteriaRowState listRow(DatabaseKind kind, const ListColumn &c, const QStringList &values)
{
    CriteriaRowState r = TestSupport::criteriaRow(QLatin1String(c.name), int(ColumnTypeTag::Numeric), QStringLiteral("is"),
                                                  values.join(QStringLiteral(", ")));
    if (kind == DatabaseKind::Sqlite) {
        r.typeTag = QLatin1String(c.sqlite) == QLatin1String("integer") ? ColumnTypeTag::Integer : ColumnTypeTag::Float;
        r.shownDigits = ShownNumbers::SqliteRealDigits;
    } else if (kind == DatabaseKind::MySql) {
        const std::optional<MySqlColumnClass> cls = classifyMySqlType(QLatin1String(c.mariaDb));
        r.singlePrecision = cls->singlePrecision;
        r.shownDigits = cls->shownDigits;
        r.atScale = cls->atScale;
        r.scale = cls->scale;
    } else {
        r.singlePrecision = QLatin1String(c.postgres) == QLatin1String("real");
    }
    return r;
}

// The program's count of the rows, on its own connection, and its time.
std::pair<qint64, qint64> programCount(DatabaseConnection &conn, const QString &sql)
{
    QElapsedTimer t;
    t.start();
    auto rs = conn.SelectSQL(sql);
    if (!rs->outcome() || !rs->NextRecord()) {
        std::printf("  the program's statement failed: %s\n", qPrintable(rs->outcome().text));
        return {-1, -1};
    }
    const qint64 count = rs->getString(1).toLongLong();
    return {count, t.elapsed()};
}

// The client's count of the same rows through "in (...)", and its time.
std::pair<qint64, qint64> clientCount(const ConnectionTarget &target, const QString &sql, const QString &dir)
{
    const QString out = dir + QStringLiteral("/count.txt");
    const qint64 ms = timeClient(clientFor(target, sql), out);
    QFile f(out);
    if (ms < 0 || !f.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return {lines.last().trimmed().toLongLong(), ms};
}

void measureLists(const QString &name, const QString &type, const ConnectionTarget &target, const QString &dir)
{
    const DatabaseKind kind = target.kind;
    if (!TestSupport::runOn(type, target.file, listTableStatements(kind))) {
        std::printf("%s lists: cannot build the table\n\n", qPrintable(name));
        return;
    }
    DatabaseConnection conn;
    conn.setTarget(target);
    if (!conn.Connect()) {
        std::printf("%s lists: no connection: %s\n\n", qPrintable(name), qPrintable(conn.outcome().text));
        return;
    }
    const SqlDialect dialect(kind);
    std::printf("%s: lists in a column of %d rows, no index (median of %d, [spread])\n", qPrintable(name), ListRows, g_runs);
    for (const ListColumn &c : listColumns()) {
        const char *columnType = kind == DatabaseKind::Sqlite ? c.sqlite : kind == DatabaseKind::PostgreSql ? c.postgres : c.mariaDb;
        if (!columnType)
            continue;
        // 50 is the longest list written as a comparison per value.
        for (const int n : {50, 1000, 10000}) {
            QStringList values;
            for (int k = 1; k <= n; ++k)
                values << c.listValue(k);
            FormState form = TestSupport::formOn(type, ListTable);
            form.display = {TestSupport::displayField(QStringLiteral("id"), QStringLiteral("Numeric"))};
            form.rows = {listRow(kind, c, values)};
            const QString programSql = QueryBuilder::generate(form).countSQL;
            const QString plainSql = QStringLiteral("select count(*) from (select %1 from %2 where %3 in (%4)) d")
                                         .arg(dialect.identifier(QStringLiteral("id")), ListTable,
                                              dialect.identifier(QLatin1String(c.name)), values.join(QLatin1Char(',')));
            Stat program, client, ratio;
            qint64 programRows = -1, clientRows = -1;
            for (int i = 0; i < g_runs; ++i) {
                const auto [cr, cms] = clientCount(target, plainSql, dir);
                const auto [pr, pms] = programCount(conn, programSql);
                programRows = pr;
                clientRows = cr;
                client.add(cms);
                program.add(pms);
                ratio.add(double(pms) / double(qMax<qint64>(1, cms)));
            }
            const QString label = QStringLiteral("%1 (%2), %3 values").arg(QLatin1String(c.name), QLatin1String(columnType)).arg(n);
            // A plain "in" misses stored numbers shown as a value (0.07000000000000001 shown 0.07), which the program finds.
            std::printf("  %s: %lld rows%s\n", qPrintable(label), static_cast<long long>(programRows),
                        programRows == clientRows ? "" : qPrintable(QStringLiteral(" (the plain in: %1)").arg(clientRows)));
            printStat("  the program's search", program, "ms", "");
            printStat("  client, plain in (...)", client, "ms", "");
            printStat("  program / client", ratio, "x", n == 1000 ? "<= 3" : "", 2);
            summarize(name.toLower() + QStringLiteral(".list%1.%2").arg(n).arg(QLatin1String(c.name)), ratio.median(), 2);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    TestSupport::runOn(type, target.file, {QStringLiteral("drop table if exists %1").arg(ListTable)});
}

// ---------------------------------------------------------------- selective searches

int g_indexedRows = 1000000;

// The statement's rows read to the end through the connection, and the
// milliseconds it took.
std::pair<qint64, double> readAll(DatabaseConnection &conn, const QString &sql)
{
    QElapsedTimer t;
    t.start();
    auto rs = conn.SelectSQL(sql);
    qint64 rows = 0;
    while (rs->NextRecord())
        ++rows;
    if (!rs->outcome()) {
        std::printf("  failed: %s\n  %s\n", qPrintable(rs->outcome().text), qPrintable(sql.left(300)));
        return {-1, -1};
    }
    return {rows, double(t.nsecsElapsed()) / 1e6};
}

// A plan in a few words: how it reads the table.
QString planWords(DatabaseKind kind, const QStringList &plan)
{
    return (IndexedSearches::readsThroughIndexes(kind, plan) ? QStringLiteral("index") : QStringLiteral("FULL SCAN"))
        + QStringLiteral(" (") + plan.join(QStringLiteral("; ")).simplified().left(160) + QLatin1Char(')');
}

void measureSearches(const QString &name, const QString &type, const ConnectionTarget &target)
{
    const DatabaseKind kind = target.kind;
    QElapsedTimer built;
    built.start();
    if (!TestSupport::runOn(type, target.file, IndexedSearches::tableStatements(kind, g_indexedRows))) {
        std::printf("%s searches: cannot build the table\n\n", qPrintable(name));
        return;
    }
    DatabaseConnection conn;
    conn.setTarget(target);
    if (!conn.Connect()) {
        std::printf("%s searches: no connection: %s\n\n", qPrintable(name), qPrintable(conn.outcome().text));
        return;
    }
    std::printf("%s: selective searches on %d indexed rows (built in %lld s; median of %d, [spread]; ms)\n", qPrintable(name),
                g_indexedRows, static_cast<long long>(built.elapsed() / 1000), g_runs);
    const QString table = IndexedSearches::table();
    for (const IndexedSearches::Search &s : IndexedSearches::searches(kind)) {
        FormState form = TestSupport::formOn(type, table);
        form.display = {TestSupport::displayField(QStringLiteral("id"), QStringLiteral("Numeric"))};
        form.rows = {s.row};
        const QueryTexts q = QueryBuilder::generate(form);
        const QString program = QueryBuilder::searchStatement(form, 200000);
        const QString plain = QStringLiteral("select id from %1 where %2").arg(table, s.plain) + SqlDialect(kind).limitTail(200000);
        const QString plainCount = QStringLiteral("select count(*) from %1 where %2").arg(table, s.plain);
        Stat search, plainSearch, count, plainCounted, searchRatio, countRatio;
        qint64 rows = -1, plainRows = -1;
        readAll(conn, program); // caches
        readAll(conn, plain);
        for (int i = 0; i < g_runs; ++i) {
            const auto [pr, pms] = readAll(conn, program);
            const auto [cr, cms] = readAll(conn, plain);
            const double pcms = readAll(conn, q.countSQL).second;
            const double ccms = readAll(conn, plainCount).second;
            rows = pr;
            plainRows = cr;
            search.add(pms);
            plainSearch.add(cms);
            count.add(pcms);
            plainCounted.add(ccms);
            searchRatio.add(pms / qMax(cms, 0.001));
            countRatio.add(pcms / qMax(ccms, 0.001));
        }
        std::printf("  %s: %lld rows%s\n", qPrintable(s.name), static_cast<long long>(rows),
                    rows == plainRows ? "" : qPrintable(QStringLiteral(" (the plain statement: %1)").arg(plainRows)));
        printStat("  search", search, "ms", "", 2);
        printStat("  plain statement", plainSearch, "ms", "", 2);
        printStat("  search / plain", searchRatio, "x", "<= 3, or a few ms", 2);
        printStat("  estimate", count, "ms", "", 2);
        printStat("  plain count", plainCounted, "ms", "", 2);
        printStat("  estimate / plain count", countRatio, "x", "<= 3, or a few ms", 2);
        std::printf("    plan: %s\n    plain: %s\n", qPrintable(planWords(kind, IndexedSearches::plan(conn, kind, program))),
                    qPrintable(planWords(kind, IndexedSearches::plan(conn, kind, plain))));
        QString key = s.name;
        key.replace(QLatin1Char(' '), QLatin1Char('_'));
        summarize(name.toLower() + QStringLiteral(".search.") + key, search.median(), 2);
        summarize(name.toLower() + QStringLiteral(".plain.") + key, plainSearch.median(), 2);
    }
    std::printf("\n");
    std::fflush(stdout);
    TestSupport::runOn(type, target.file, {QStringLiteral("drop table if exists %1").arg(table)});
}

// Runs the client and the fill by turns, so that a busy moment of the
// machine weighs on both alike.
void measure(const QString &name, const ConnectionTarget &target, const QString &exportDir)
{
    const QString sql = fillStatement(target.kind), longSql = longStatement(target.kind);
    const Client client = clientFor(target, sql), longClient = clientFor(target, longSql);
    timeClient(client); // warms the caches for both readers
    timeClient(longClient);

    Stat clients, fills, ratios, firsts, stalls, memory, sortN, sortT, sortD, longClients, longFills, longRatios,
        longStalls, csv, csvClient, csvRatio, html, xml, plainHtml, plainXml, htmlRatio, xmlRatio;
    bool complete = true;
    qint64 rows = 0, longRowsShown = 0, csvBytes = 0;
    const bool sqlite = target.kind == DatabaseKind::Sqlite;
    for (int i = 0; i < g_runs; ++i) {
        const qint64 c = timeClient(client);
        // Every run's rows are the same, so one CSV gives the size for all.
        const Exports exports = sqlite ? Exports::All : csvBytes > 0 ? Exports::None : Exports::CsvSize;
        const FillNumbers f = measureFill(target, sql, true, exports, exportDir);
        if (f.csvBytes > 0)
            csvBytes = f.csvBytes;
        complete = complete && f.ok && c >= 0;
        rows = f.rows;
        clients.add(c);
        fills.add(f.fill);
        ratios.add(double(f.fill) / double(qMax<qint64>(1, c)));
        firsts.add(f.firstRows);
        stalls.add(f.stall);
        memory.add(double(f.memoryDelta) / double(qMax<qint64>(1, csvBytes)));
        sortN.add(f.sortNumber);
        sortT.add(f.sortText);
        sortD.add(f.sortDate);
        if (sqlite) {
            const qint64 cc = timeClient(Client{QStringLiteral("sqlite3"), {QStringLiteral("-csv"), target.file, sql}},
                                         exportDir + QStringLiteral("/client.csv"));
            csv.add(f.csv);
            csvClient.add(cc);
            csvRatio.add(double(f.csv) / double(qMax<qint64>(1, cc)));
            html.add(f.html);
            xml.add(f.xml);
            plainHtml.add(f.plainHtml);
            plainXml.add(f.plainXml);
            htmlRatio.add(double(f.html) / double(qMax<qint64>(1, f.plainHtml)));
            xmlRatio.add(double(f.xml) / double(qMax<qint64>(1, f.plainXml)));
        }

        const qint64 lc = timeClient(longClient);
        const FillNumbers l = measureFill(target, longSql, false, Exports::None, exportDir);
        complete = complete && l.ok && lc >= 0;
        longRowsShown = l.rows;
        longClients.add(lc);
        longFills.add(l.fill);
        longRatios.add(double(l.fill) / double(qMax<qint64>(1, lc)));
        longStalls.add(l.stall);
    }

    Stat slowFirsts;
    if (sqlite && TestSupport::runOn(QStringLiteral("SQLite"), target.file, slowViewStatements()))
        for (int i = 0; i < g_runs; ++i)
            slowFirsts.add(measureSlowFirstRows(target));

    std::printf("%s: %lld rows%s (median of %d, [spread])\n", qPrintable(name), static_cast<long long>(rows),
                complete ? "" : "  NOT COMPLETE", g_runs);
    printStat("fill, to all rows shown", fills, "ms", "");
    printStat("client reading the same", clients, "ms", "");
    printStat("fill / client", ratios, "x", "<= 1.3", 2);
    printStat("first rows: statement to paint", firsts, "ms", "");
    printStat("longest event-loop stall", stalls, "ms", g_rows > 200000 ? "<= 50" : "<= 30");
    printStat("memory after fill / CSV size", memory, "x", "<= 2.0", 2);
    // The sort targets are for 200,000 rows.
    const bool sortTargets = g_rows <= 200000;
    printStat("sort by number (price)", sortN, "ms", sortTargets ? "<= 50" : "");
    printStat("sort by text (name)", sortT, "ms", sortTargets ? "<= 150" : "");
    printStat("sort by date (stamp)", sortD, "ms", sortTargets ? "<= 50" : "");
    std::printf("  %d rows of %d-byte text cells (%lld shown):\n", LongRows, LongCellBytes,
                static_cast<long long>(longRowsShown));
    printStat("  fill", longFills, "ms", "");
    printStat("  client reading the same", longClients, "ms", "");
    printStat("  fill / client", longRatios, "x", "<= 1.5", 2);
    printStat("  longest event-loop stall", longStalls, "ms", "<= 50");
    if (sqlite) {
        printStat("CSV export", csv, "ms", "");
        printStat("sqlite3 -csv of the same rows", csvClient, "ms", "");
        printStat("CSV export / sqlite3 -csv", csvRatio, "x", "<= 1.0", 2);
        printStat("HTML export", html, "ms", "");
        printStat("plain writer of the same HTML", plainHtml, "ms", "");
        printStat("HTML export / plain writer", htmlRatio, "x", "<= 1.5", 2);
        printStat("XML export", xml, "ms", "");
        printStat("plain writer of the same XML", plainXml, "ms", "");
        printStat("XML export / plain writer", xmlRatio, "x", "<= 1.5", 2);
    }
    if (sqlite)
        printStat("slow view: Run() to first rows", slowFirsts, "ms", "<= 100");
    std::printf("  whole-process peak so far %ld MiB\n\n", peakMiB());
    std::fflush(stdout);

    const QString key = name.toLower();
    summarize(key + QStringLiteral(".fill/client"), ratios.median(), 2);
    summarize(key + QStringLiteral(".stall"), stalls.median(), 0);
    summarize(key + QStringLiteral(".mem/csv"), memory.median(), 2);
    summarize(key + QStringLiteral(".sort.num"), sortN.median(), 0);
    summarize(key + QStringLiteral(".sort.text"), sortT.median(), 0);
    summarize(key + QStringLiteral(".sort.date"), sortD.median(), 0);
    summarize(key + QStringLiteral(".long.fill/client"), longRatios.median(), 2);
    summarize(key + QStringLiteral(".long.stall"), longStalls.median(), 0);
    if (sqlite) {
        summarize(QStringLiteral("csv/sqlite3"), csvRatio.median(), 2);
        summarize(QStringLiteral("html/plain"), htmlRatio.median(), 2);
        summarize(QStringLiteral("xml/plain"), xmlRatio.median(), 2);
        summarize(QStringLiteral("slow.first"), slowFirsts.median(), 0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList names{QStringLiteral("sqlite"), QStringLiteral("postgresql"), QStringLiteral("mariadb")};
    // A mistyped argument stops the run: a benchmark of other rows or other
    // databases than asked for would pass for the one wanted.
    auto usage = [](const QString &problem) {
        std::fprintf(stderr,
                     "results_bench: %s\nusage: results_bench [--rows 10000..1000000] [--runs 1..99] "
                     "[--sections fill,lists,searches] [--indexed-rows 10000..5000000] [sqlite] [postgresql] [mariadb]\n",
                     qPrintable(problem));
        return 2;
    };
    QStringList chosen;
    QStringList sections{QStringLiteral("fill"), QStringLiteral("lists"), QStringLiteral("searches")};
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sections")) {
            const QStringList asked = i + 1 < args.size() ? args[i + 1].split(QLatin1Char(',')) : QStringList();
            for (const QString &section : asked)
                if (!sections.contains(section))
                    return usage(QStringLiteral("--sections takes fill, lists and searches, joined by commas"));
            if (asked.isEmpty())
                return usage(QStringLiteral("--sections takes fill, lists and searches, joined by commas"));
            sections = asked;
            ++i;
            continue;
        }
        struct Option {
            const char *name;
            int low, high;
            int *value;
        };
        const Option options[] = {{"--rows", 10000, 1000000, &g_rows},
                                  {"--runs", 1, 99, &g_runs},
                                  {"--indexed-rows", 10000, 5000000, &g_indexedRows}};
        const Option *option = std::find_if(std::begin(options), std::end(options),
                                            [&](const Option &o) { return args[i] == QLatin1String(o.name); });
        if (option != std::end(options)) {
            bool ok = false;
            const int value = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
            if (!ok || value < option->low || value > option->high)
                return usage(QStringLiteral("%1 takes a whole number from %2 to %3")
                                 .arg(args[i]).arg(option->low).arg(option->high));
            *option->value = value;
            ++i;
        } else if (names.contains(args[i])) {
            chosen << args[i];
        } else {
            return usage(QStringLiteral("unknown argument \"%1\"").arg(args[i]));
        }
    }
    auto wanted = [&](const char *name) { return chosen.isEmpty() || chosen.contains(QLatin1String(name)); };
    std::printf("results benchmark: %d rows x 8 columns; whole-process peak at start %ld MiB\n\n", g_rows, peakMiB());

    QTemporaryDir dir;
    const QString sqliteFile = dir.filePath(QStringLiteral("bench.sqlite"));
    struct Database {
        const char *argument;
        QString name;
        QString type; // as the tests' support names it
    };
    const Database databases[] = {
        {"sqlite", QStringLiteral("SQLite"), QStringLiteral("SQLite")},
        {"postgresql", QStringLiteral("PostgreSQL"), QStringLiteral("PostgreSQL")},
        {"mariadb", QStringLiteral("MariaDB"), QStringLiteral("MySQL")},
    };
    int failures = 0;
    for (const Database &d : databases) {
        if (!wanted(d.argument))
            continue;
        const bool sqlite = TestSupport::isSqlite(d.type);
        if (!sqlite && !TestSupport::serverConfigured(d.type)) {
            std::printf("%s: skipped (its PALOMIR_* variables are not set)\n\n", qPrintable(d.name));
            continue;
        }
        const ConnectionTarget target = TestSupport::targetFor(d.type, sqliteFile);
        if (sections.contains(QLatin1String("fill"))) {
            if (!TestSupport::runOn(d.type, sqliteFile, tableStatements(target.kind, g_rows))) {
                std::printf("%s: cannot build the tables\n\n", qPrintable(d.name));
                TestSupport::runOn(d.type, sqliteFile, dropStatements()); // what was made before the failure
                ++failures;
                continue;
            }
            measure(d.name, target, dir.path());
            if (!sqlite) // the SQLite file goes with the temporary folder
                TestSupport::runOn(d.type, sqliteFile, dropStatements());
        }
        if (sections.contains(QLatin1String("lists")))
            measureLists(d.name, d.type, target, dir.path());
        if (sections.contains(QLatin1String("searches")))
            measureSearches(d.name, d.type, target);
    }
    std::printf("RATIOS rows=%d %s\n", g_rows, qPrintable(g_summary.join(QLatin1Char(' '))));
    return failures == 0 ? 0 : 1;
}
