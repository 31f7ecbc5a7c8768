#pragma once
#include "core/connections/ConnectionRecipe.h"
#include "platform/DatabaseConnection.h"

class DisplayResultsThread;
class ResultsModel;

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtTest>

// Shared by every test program, the core ones included (they link no
// widgets): where the test servers are, names of this run on them, and the
// fixture files and statements the tests set up.
namespace TestSupport {

// "PostgreSQL" or "MySQL": the test server's connection target from the
// PALOMIR_PG_* / PALOMIR_MY_* variables (scripts/test-servers.sh env).
// database: empty for the test database named there.
ConnectionTarget serverTarget(const QString &databaseType, const QString &database = QString());
// True when the variables for that server are set.
bool serverConfigured(const QString &databaseType);
// Opens a connection to the test server as administrator of the test database;
// false, with a warning, when it cannot.
bool openServer(DatabaseConnection &conn, const QString &databaseType, const QString &database = QString());
// True in CI, where a missing server is a failure and never a skip.
bool inCi();
// Runs fixture statements in order; false (with a warning naming the
// statement) at the first that fails.
bool execAll(DatabaseConnection &conn, const QStringList &statements);

// Several runs share the test servers (two build folders, ctest -j): what a
// test program creates there carries this run's tag, made of the process id
// and a random number, lower case so that it needs no quoting.
QString runTag();
// base + "_" + runTag().
QString uniqueName(const QString &base);

// Names written into fixture statements: "name" for PostgreSQL and SQLite,
// `name` for MySQL, the quote inside doubled.
QString doubleQuoted(const QString &name);
QString backquoted(const QString &name);

// A statement with its bound values.
struct SqlStep {
    QString sql;
    QVariantList values = {};
};
// Creates (or adds to) a SQLite file through Qt's own driver: the program
// opens SQLite files read-only. False, with a warning naming the statement,
// at the first that fails.
bool writeSqliteFile(const QString &path, const QStringList &statements);
bool writeSqliteFile(const QString &path, const QList<SqlStep> &steps);

bool isSqlite(const QString &databaseType);
// The file's target for SQLite, else the test server's.
ConnectionTarget targetFor(const QString &databaseType, const QString &sqliteFile);
// targetFor() as the windows hold it: the details a connect is made from.
ConnectionDetails detailsFor(const QString &databaseType, const QString &sqliteFile = QString());
// How many threads of this name this process runs (Linux: /proc).
int threadsNamed(const QByteArray &threadName);
// How many results workers this process runs.
int resultsWorkerThreads();
// Runs statements as administrator: on the SQLite file, or on the test server.
bool runOn(const QString &databaseType, const QString &sqliteFile, const QStringList &statements);

// A connect that fails must give up within its login timeout (10 s for the
// targets above), never after the system's TCP timeout of minutes; twice the
// login timeout tells the two apart on a loaded machine too.
constexpr qint64 kConnectGivesUpWithinMs = 20000;

// True when the model's first column holds 1, 2, 3 ... without a gap: a fill
// of counting rows that kept every row it read, in order.
bool consecutiveFromOne(const ResultsModel &model);
// Empties the model and gives it these headings and rows, as one fill does.
void fillModel(ResultsModel &model, const QStringList &headings, const QList<QStringList> &rows);

// A "type" column with a row for SQLite, PostgreSQL and MySQL.
void addDatabaseTypes();

// An address of the loopback range (127.0.0.0/8) drawn at random, never
// 127.0.0.1: one that no other run uses, so that two runs side by side do
// not meet at a fixed address.
QString randomLoopbackAddress();

// A name service of the test's own: the process enters a mount namespace of
// its own (only before any thread is made, and as root: CI runs so), where
// files bound over system files (say a hosts file over /etc/hosts) are its
// alone. Each answers what went wrong, or empty.
QString enterOwnMountNamespace();
QString bindOver(const QString &file, const QByteArray &systemFile);

// A port of address that this run holds, bound and not listening: a
// connection to it is refused, and no other program can take it while the
// object lives (a port closed after it was found free may be another's).
class RefusingPort {
public:
    explicit RefusingPort(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    bool held() const { return m_port != 0; }
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

// Until the fill has connected and run its statement: true, the rows are on
// their way; false, it failed (its outcome says why), was stopped first, or
// was deleted meanwhile.
bool waitOpened(DisplayResultsThread &fill);

} // namespace TestSupport

// Skips (on a developer's machine) or fails (in CI) when the server's variables are missing.
#define REQUIRE_SERVER(type)                                                                        \
    do {                                                                                            \
        if (!TestSupport::serverConfigured(type)) {                                                 \
            if (TestSupport::inCi())                                                                \
                QFAIL(qPrintable(QStringLiteral("test server for %1 is not configured").arg(type))); \
            QSKIP("test server not configured (run scripts/test-servers.sh start)");               \
        }                                                                                           \
    } while (0)

// REQUIRE_SERVER for the server types; SQLite needs none.
#define REQUIRE_DATABASE(type)                   \
    do {                                         \
        if (!TestSupport::isSqlite(type))        \
            REQUIRE_SERVER(type);                \
    } while (0)
