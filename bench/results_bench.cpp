// Measures a 200,000-row search through the real results worker and model,
// with a list view showing the model, against the database's own command-line
// client reading the same statement. Run it offscreen:
//   eval "$(scripts/test-servers.sh env)"; build/bench/results_bench
// SQLite always runs; PostgreSQL and MariaDB run when their PALOMIR_* variables
// are set. Name some of "sqlite", "postgresql", "mariadb" to run only those.
#include "platform/DatabaseConnection.h"
#include "core/querybuilder/SqlDialect.h"
#include "core/results/DisplayResultsThread.h"
#include "results/ResultsList.h"
#include "core/results/ResultsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>

namespace {

constexpr int Rows = 200000;
const char *const Columns = "id, name, quantity, price, ratio, made, amount, note";

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

qint64 cpuMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

long currentMemoryMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4096 / (1024 * 1024) : 0;
}

QString statement()
{
    return QStringLiteral("select %1 from bench_results").arg(QLatin1String(Columns));
}

// Runs a shell command and answers its wall time in milliseconds, or -1.
qint64 lastClientCpu = 0;

qint64 timeCommand(const QString &command, const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    const qint64 cpuBefore = cpuMilliseconds(RUSAGE_CHILDREN);
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(command, arguments);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const qint64 wall = t.elapsed();
    lastClientCpu = cpuMilliseconds(RUSAGE_CHILDREN) - cpuBefore;
    return wall;
}

bool makeSqlite(const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_writer"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    const bool ok =
        q.exec(QStringLiteral("create table bench_results (id integer, name text, quantity integer, price numeric, "
                              "ratio real, made date, amount numeric, note text)"))
        && q.exec(QStringLiteral(
            "insert into bench_results with recursive s(x) as (select 1 union all select x + 1 from s where x < %1) "
            "select x, 'Customer ' || (x * 7919 % 200000), x * 37 % 1000, round((x * 13 % 100000) / 100.0, 2), "
            "(x % 997) / 997.0, date('2000-01-01', '+' || (x % 9000) || ' days'), "
            "round((x * 31 % 1000000) / 100.0, 2), 'Note for row ' || x || ' with a little more text' from s")
                      .arg(Rows));
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_writer"));
    return ok;
}

bool makeServerTable(const ConnectionTarget &target)
{
    DatabaseConnection conn(target);
    if (!conn.Connect()) {
        std::printf("  cannot connect: %s\n", qPrintable(conn.ErrorString()));
        return false;
    }
    if (auto rs = conn.SelectSQL(QStringLiteral("select count(*) from bench_results")); rs && rs->NextRecord()
        && rs->getInt(1) == Rows)
        return true;
    conn.Execute(QStringLiteral("drop table if exists bench_results"));
    if (target.kind == DatabaseKind::PostgreSql) {
        return conn.Execute(QStringLiteral("create table bench_results (id integer, name text, quantity integer, "
                                           "price numeric(10,2), ratio double precision, made date, amount money, note text)"))
               && conn.Execute(QStringLiteral(
                   "insert into bench_results select x, 'Customer ' || (x * 7919 % 200000), x * 37 % 1000, "
                   "round((x * 13 % 100000) / 100.0, 2), (x % 997) / 997.0, date '2000-01-01' + (x % 9000), "
                   "((x * 31 % 1000000) / 100.0)::numeric::money, 'Note for row ' || x || ' with a little more text' "
                   "from generate_series(1, %1) x").arg(Rows));
    }
    return conn.Execute(QStringLiteral("create table bench_results (id integer, name varchar(40), quantity integer, "
                                       "price decimal(10,2), ratio double, made date, amount decimal(12,2), note varchar(80))"))
           && conn.Execute(QStringLiteral(
               "insert into bench_results select seq, concat('Customer ', seq * 7919 % 200000), seq * 37 % 1000, "
               "round((seq * 13 % 100000) / 100.0, 2), (seq % 997) / 997.0, date '2000-01-01' + interval (seq % 9000) day, "
               "round((seq * 31 % 1000000) / 100.0, 2), concat('Note for row ', seq, ' with a little more text') "
               "from seq_1_to_%1").arg(Rows));
}

struct FillNumbers {
    long memoryAfterFill = 0;
    qint64 firstRows = -1;
    qint64 allRows = -1;
    qint64 cpu = 0;
    qint64 rows = 0;
    qint64 longestStall = 0;
    qint64 sortNumber = -1;
    qint64 sortText = -1;
    qint64 sortMoney = -1;
    bool ok = false;
};

FillNumbers measureFill(const ConnectionTarget &target, const QString &sql)
{
    FillNumbers n;
    ResultsModel model;
    model.setColumnTypeLookup([](const QString &heading) {
        if (heading == QLatin1String("quantity") || heading == QLatin1String("price") || heading == QLatin1String("ratio"))
            return QStringLiteral("Numeric");
        if (heading == QLatin1String("amount"))
            return QStringLiteral("Currency");
        if (heading == QLatin1String("made"))
            return QStringLiteral("Date/Time");
        return QStringLiteral("Text");
    });
    QTreeView view;
    ResultsList::configureView(&view);
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    QCoreApplication::processEvents();

    // The longest gap between two ticks of a 10 ms timer while the fill runs.
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        n.longestStall = qMax(n.longestStall, sinceTick.elapsed());
        sinceTick.restart();
    });

    QElapsedTimer clock;
    qint64 cpuBefore = 0;
    DisplayResultsThread fill(target, sql, &model);
    QObject::connect(&fill, &DisplayResultsThread::Opened, [&] { ResultsList::applyColumnWidths(&view); });
    QObject::connect(&fill, &DisplayResultsThread::RowsAdded, [&](qint64) {
        if (n.firstRows < 0)
            n.firstRows = clock.elapsed();
    });
    QEventLoop done;
    QObject::connect(&fill, &DisplayResultsThread::Finished, [&](qint64 rows, DisplayResultsThread::EndReason reason) {
        n.allRows = clock.elapsed();
        n.cpu = cpuMilliseconds(RUSAGE_SELF) - cpuBefore;
        n.rows = rows;
        n.ok = reason == DisplayResultsThread::EndReason::Completed;
        if (!n.ok)
            std::printf("  fill ended early: %s\n", qPrintable(fill.ErrorString()));
        done.quit();
    });
    cpuBefore = cpuMilliseconds(RUSAGE_SELF);
    clock.start();
    sinceTick.start();
    ticker.start();
    fill.Run();
    if (!fill.isFinished())
        done.exec();
    ticker.stop();
    ResultsList::finishFill(&view);
    QCoreApplication::processEvents();
    n.memoryAfterFill = currentMemoryMiB();

    // A heading click, with the view updated.
    auto timeSort = [&](int column) {
        QElapsedTimer t;
        t.start();
        view.sortByColumn(column, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        return t.elapsed();
    };
    n.sortNumber = timeSort(2);
    n.sortText = timeSort(1);
    n.sortMoney = timeSort(6);
    return n;
}

qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

// Runs the client and the fill by turns, Runs times each, and prints the
// medians (and the worst stall): the machine may be busy with other work.
constexpr int Runs = 3;

void measure(const char *name, const ConnectionTarget &target, const QString &sql, const std::function<qint64()> &client)
{
    client(); // warms the caches for both readers
    QList<qint64> clients, clientCpus, cpus, firsts, alls, stalls, sortsN, sortsT, sortsM;
    long memory = 0;
    bool complete = true;
    qint64 rows = 0;
    for (int i = 0; i < Runs; ++i) {
        clients << client();
        clientCpus << lastClientCpu;
        const FillNumbers n = measureFill(target, sql);
        cpus << n.cpu;
        complete = complete && n.ok;
        rows = n.rows;
        firsts << n.firstRows;
        alls << n.allRows;
        stalls << n.longestStall;
        sortsN << n.sortNumber;
        sortsT << n.sortText;
        sortsM << n.sortMoney;
        memory = qMax(memory, n.memoryAfterFill);
    }
    const qint64 c = median(clients), all = median(alls);
    std::printf("%s   (median of %d runs)\n", name, Runs);
    std::printf("  rows shown                 %lld%s\n", static_cast<long long>(rows), complete ? "" : "  (NOT COMPLETE)");
    std::printf("  time to first rows         %lld ms\n", static_cast<long long>(median(firsts)));
    std::printf("  time to all rows           %lld ms\n", static_cast<long long>(all));
    std::printf("  client reading the same    %lld ms\n", static_cast<long long>(c));
    if (c > 0)
        std::printf("  ratio fill / client        %.2f   (target <= 2.00)\n", double(all) / double(c));
    std::printf("  processor time             fill %lld ms (all threads), client %lld ms\n",
                static_cast<long long>(median(cpus)), static_cast<long long>(median(clientCpus)));
    std::printf("  longest event-loop stall   %lld ms median, %lld ms worst  (target <= 50)\n",
                static_cast<long long>(median(stalls)), static_cast<long long>(*std::max_element(stalls.begin(), stalls.end())));
    std::printf("  sort by number (quantity)  %lld ms  (target < 1000)\n", static_cast<long long>(median(sortsN)));
    std::printf("  sort by text (name)        %lld ms  (target < 1000)\n", static_cast<long long>(median(sortsT)));
    std::printf("  sort by money (amount)     %lld ms  (target < 1000)\n", static_cast<long long>(median(sortsM)));
    std::printf("  memory after a fill        %ld MiB; peak so far %ld MiB\n", memory, peakMemoryMiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("results benchmark: %d rows, 8 columns; peak memory at start %ld MiB\n\n", Rows, peakMemoryMiB());

    const QString sql = statement() + SqlDialect(DatabaseKind::Sqlite).limitTail(Rows);
    const QStringList chosen = app.arguments().mid(1);
    auto wanted = [&](const char *name) { return chosen.isEmpty() || chosen.contains(QLatin1String(name)); };

    if (wanted("sqlite")) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
        if (!makeSqlite(path)) {
            std::printf("SQLite: cannot build the table\n");
            return 1;
        }
        ConnectionTarget t;
        t.kind = DatabaseKind::Sqlite;
        t.file = path;
        measure("SQLite", t, sql, [&] { return timeCommand(QStringLiteral("sqlite3"), {path, sql}); });
    }

    if (!wanted("postgresql")) {
    } else if (!env("PALOMIR_PG_HOST").isEmpty()) {
        ConnectionTarget t;
        t.kind = DatabaseKind::PostgreSql;
        t.host = env("PALOMIR_PG_HOST");
        t.port = env("PALOMIR_PG_PORT");
        t.userName = env("PALOMIR_PG_USER");
        t.password = env("PALOMIR_PG_PASSWORD");
        t.database = env("PALOMIR_PG_DATABASE");
        if (makeServerTable(t)) {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("PGPASSWORD"), t.password);
            const QStringList args{QStringLiteral("-X"), QStringLiteral("-h"), t.host, QStringLiteral("-p"), t.port,
                                   QStringLiteral("-U"), t.userName, QStringLiteral("-d"), t.database,
                                   QStringLiteral("-c"), sql};
            measure("PostgreSQL", t, sql, [&] { return timeCommand(QStringLiteral("psql"), args, e); });
        }
    } else {
        std::printf("PostgreSQL: skipped (PALOMIR_PG_* not set)\n");
    }

    if (!wanted("mariadb")) {
    } else if (!env("PALOMIR_MY_HOST").isEmpty()) {
        ConnectionTarget t;
        t.kind = DatabaseKind::MySql;
        t.host = env("PALOMIR_MY_HOST");
        t.port = env("PALOMIR_MY_PORT");
        t.userName = env("PALOMIR_MY_USER");
        t.password = env("PALOMIR_MY_PASSWORD");
        t.database = env("PALOMIR_MY_DATABASE");
        if (makeServerTable(t)) {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("MYSQL_PWD"), t.password);
            const QStringList args{QStringLiteral("-h"), t.host, QStringLiteral("-P"), t.port, QStringLiteral("-u"),
                                   t.userName, t.database, QStringLiteral("-e"), sql};
            measure("MariaDB", t, sql, [&] { return timeCommand(QStringLiteral("mariadb"), args, e); });
        }
    } else {
        std::printf("MariaDB: skipped (PALOMIR_MY_* not set)\n");
    }
    return 0;
}
