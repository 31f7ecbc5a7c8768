/*
 * Gathers the helpers that test programs share. Connection targets for the PostgreSQL and MySQL
 * test servers come from environment variables, and SQLite fixture files are written through Qt's
 * own driver. Names carry this run's tag, and the helpers also look at the process itself (thread
 * names, mount namespace, a held port). runOn picks writeSqliteFile, or openServer followed by
 * execAll, by database type, and targetFor and detailsFor both rest on serverTarget. RefusingPort
 * keeps its socket for its whole life, and waitOpened spins a local event loop until a results
 * fill reports.
 */
#include "CoreTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {
QString prefixFor(const QString &databaseType)
{
    // Any type other than "PostgreSQL", SQLite included, gets the MySQL prefix.
    return databaseType == QLatin1String("PostgreSQL") ? QStringLiteral("PALOMIR_PG_") : QStringLiteral("PALOMIR_MY_");
}
QString env(const QString &name)
{
    return qEnvironmentVariable(name.toLatin1().constData());
}
} // namespace

bool inCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

bool execAll(DatabaseConnection &conn, const QStringList &statements)
{
    // Stops at the first failure, so no later statement runs after one fails; an empty list
    // succeeds.
    for (const QString &sql : statements)
        if (const Outcome done = conn.Execute(sql); !done) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(done.text));
            return false;
        }
    return true;
}

bool serverConfigured(const QString &databaseType)
{
    return !env(prefixFor(databaseType) + QStringLiteral("HOST")).isEmpty();
}

ConnectionTarget serverTarget(const QString &databaseType, const QString &database)
{
    const QString p = prefixFor(databaseType);
    ConnectionTarget t;
    t.kind = databaseKindOf(databaseType);
    t.host = env(p + QStringLiteral("HOST"));
    t.port = env(p + QStringLiteral("PORT"));
    t.userName = env(p + QStringLiteral("USER"));
    t.password = env(p + QStringLiteral("PASSWORD"));
    // An empty database falls back to the one named by the DATABASE variable.
    t.database = database.isEmpty() ? env(p + QStringLiteral("DATABASE")) : database;
    // Ten seconds is half of kConnectGivesUpWithinMs, the bound tests hold a failed connect to.
    t.loginTimeoutSeconds = 10;
    return t;
}

bool openServer(DatabaseConnection &conn, const QString &databaseType, const QString &database)
{
    conn.setTarget(serverTarget(databaseType, database));
    if (!conn.Connect()) {
        qWarning("cannot connect to the %s test server: %s", qPrintable(databaseType), qPrintable(conn.outcome().text));
        return false;
    }
    return true;
}

QString runTag()
{
    // The process id keeps runs on one machine apart; the random part keeps
    // apart machines (or containers) that share a server and a process id.
    static const QString tag = QStringLiteral("%1_%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0'));
    // The static is built on the first call only, so the tag holds for the whole process: pid 4321
    // with a random 0xab gives "4321_000ab", the random part always five lower-case hex digits
    // below 0x100000.
    return tag;
}

QString uniqueName(const QString &base)
{
    return base + QLatin1Char('_') + runTag();
}

bool writeSqliteFile(const QString &path, const QList<SqlStep> &steps)
{
    // Each call takes a new Qt connection name from this counter, so repeated writes never reuse a
    // name Qt still has registered.
    static int writers = 0;
    const QString connection = QStringLiteral("test-fixture-writer-%1").arg(++writers);
    bool ok = false;
    {
        // The inner scope ends the QSqlDatabase and every QSqlQuery before removeDatabase runs,
        // since Qt warns when a connection is removed while copies of it are alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ok = db.open();
        if (!ok)
            qWarning("cannot open %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
        // After a failed open or step ok stays false and the loop breaks; with no steps the result
        // is just whether the file opened.
        for (const SqlStep &step : steps) {
            if (!ok)
                break;
            QSqlQuery q(db);
            // Values bind by position in list order; if prepare fails, the && skips exec and the
            // prepare error is the one reported.
            ok = q.prepare(step.sql);
            for (const QVariant &v : step.values)
                q.addBindValue(v);
            ok = ok && q.exec();
            if (!ok)
                qWarning("%s: %s", qPrintable(step.sql), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool writeSqliteFile(const QString &path, const QStringList &statements)
{
    QList<SqlStep> steps;
    for (const QString &sql : statements)
        steps.append({sql});
    return writeSqliteFile(path, steps);
}

bool isSqlite(const QString &databaseType)
{
    return databaseType == QLatin1String("SQLite");
}

ConnectionTarget targetFor(const QString &databaseType, const QString &sqliteFile)
{
    // Server types take the test database from the environment; for SQLite only kind and file are
    // set, the server fields stay empty.
    if (!isSqlite(databaseType))
        return serverTarget(databaseType);
    ConnectionTarget t;
    t.kind = DatabaseKind::Sqlite;
    t.file = sqliteFile;
    return t;
}

ConnectionDetails detailsFor(const QString &databaseType, const QString &sqliteFile)
{
    const ConnectionTarget t = targetFor(databaseType, sqliteFile);
    ConnectionDetails d;
    d.kind = t.kind;
    d.host = t.host;
    d.port = t.port;
    d.username = t.userName;
    d.password = t.password;
    d.databaseName = t.database;
    d.databaseFile = t.file;
    return d;
}

int threadsNamed(const QByteArray &threadName)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each entry under /proc/self/task is one thread; its comm file holds the thread's name and a
    // newline, which trimmed() drops before comparing.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == threadName)
            ++n;
    }
    return n;
}

int resultsWorkerThreads()
{
    return threadsNamed(DisplayResultsThread::WorkerName);
}

QString doubleQuoted(const QString &name)
{
    // Example: a"b becomes "a""b"; backquoted does the same with ` for MySQL.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString backquoted(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

bool runOn(const QString &databaseType, const QString &sqliteFile, const QStringList &statements)
{
    if (isSqlite(databaseType))
        return writeSqliteFile(sqliteFile, statements);
    DatabaseConnection conn;
    // The connection lives only for this call, and the && keeps execAll from running when the
    // connect failed.
    return openServer(conn, databaseType) && execAll(conn, statements);
}

bool consecutiveFromOne(const ResultsModel &model)
{
    // An empty model passes; row r must show r + 1, so a first column of 1, 2, 4 fails at r = 2.
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.cellText(r, 0) != QString::number(r + 1))
            return false;
    return true;
}

void fillModel(ResultsModel &model, const QStringList &headings, const QList<QStringList> &rows)
{
    // The number clear() returns is handed to both later calls, tying headings and rows to this
    // one fill.
    const quint64 g = model.clear();
    model.setHeadings(g, headings);
    std::vector<ResultRowBatch> batches(1);
    batches[0].columns = int(headings.size());
    // Cells go in row by row into a single batch whose column count is the number of headings, so
    // each row must have that many cells.
    for (const QStringList &row : rows)
        for (const QString &cell : row)
            batches[0].addCell(cell);
    model.appendBatches(g, batches);
}

void addDatabaseTypes()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("SQLite") << "SQLite";
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

QString randomLoopbackAddress()
{
    // 127.0.0.1 is every server's; the top and bottom of each byte are spared too.
    const quint32 low = QRandomGenerator::global()->bounded(2u, 0xfffffeu);
    return QStringLiteral("127.%1.%2.%3").arg(low >> 16).arg((low >> 8) & 0xff).arg(low & 0xff);
}

RefusingPort::RefusingPort(const QString &address, quint16 port)
{
    // Port 0 lets the kernel choose. If socket, address parsing or bind fails, m_port stays 0 and
    // held() is false; the socket is never put to listen, which is what makes a connect to it
    // refused.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (m_socket < 0 || ::inet_pton(AF_INET, address.toLatin1().constData(), &at.sin_addr) != 1
        || ::bind(m_socket, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return;
    socklen_t size = sizeof at;
    if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&at), &size) == 0)
        m_port = ntohs(at.sin_port);
}

RefusingPort::~RefusingPort()
{
    // The descriptor closes only here, so the port stays taken for the object's whole life.
    if (m_socket >= 0)
        ::close(m_socket);
}

QString enterOwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of its own (the test must run as root): ")
            + QString::fromLocal8Bit(std::strerror(errno));
    // Making / and every mount under it private keeps later bind mounts from spreading back to the
    // namespace the process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot make the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QString bindOver(const QString &file, const QByteArray &systemFile)
{
    // Empty string on success, else the errno text with both paths.
    if (::mount(QFile::encodeName(file).constData(), systemFile.constData(), nullptr, MS_BIND, nullptr) == 0)
        return QString();
    return QStringLiteral("cannot bind %1 over %2: %3")
        .arg(file, QString::fromLatin1(systemFile), QString::fromLocal8Bit(std::strerror(errno)));
}

bool waitOpened(DisplayResultsThread &fill)
{
    // A fill already opened, or no longer running, is answered at once without a loop.
    if (fill.isOpened() || !fill.isRunning())
        return fill.isOpened();
    // The QPointer turns null if fill is deleted while the loop runs, so the result is never read
    // from a destroyed object.
    const QPointer<DisplayResultsThread> self(&fill);
    QEventLoop loop;
    QObject::connect(&fill, &DisplayResultsThread::Opened, &loop, &QEventLoop::quit);
    QObject::connect(&fill, &DisplayResultsThread::OpenFailed, &loop, &QEventLoop::quit);
    QObject::connect(&fill, &DisplayResultsThread::Finished, &loop, &QEventLoop::quit);
    QObject::connect(&fill, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Any of the four signals ends the wait; user input is held back meanwhile while other events
    // are still delivered.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return self && self->isOpened();
}

} // namespace TestSupport
