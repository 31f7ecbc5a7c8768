// A program that ends while results workers it let go are still connecting:
// a PostgreSQL search and then a MariaDB search, each stopped while it
// connects to a server that never answers, then a return from main.
//
// Qt shuts the MariaDB client library down in a routine it runs as the
// application object goes (registered when the first MariaDB driver is
// made; such routines run newest first). A thread still inside a client
// library then may crash the program, or may not. Checked instead, every
// time: a routine registered right after the MariaDB driver was made runs
// just before the library's, and there no background thread may run.
//
// Linked to the core only; needs no database server.
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QTcpServer>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// Results workers of this process, by the name the system shows.
int resultsWorkers()
{
    int n = 0;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (const dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", task->d_name);
        if (FILE *f = std::fopen(path, "r")) {
            char name[32] = {};
            if (std::fgets(name, sizeof name, f) && std::strncmp(name, DisplayResultsThread::WorkerName,
                                                                 std::strlen(DisplayResultsThread::WorkerName)) == 0)
                ++n;
            std::fclose(f);
        }
    }
    closedir(tasks);
    return n;
}

void nothingRunsAtLibraryEnd()
{
    // Qt counts a thread ended just before the system takes it away; on a
    // loaded machine the name can still be listed for a moment.
    for (int waited = 0; waited < 1000 && resultsWorkers() > 0; waited += 5)
        usleep(5000);
    const int registered = BackgroundThreads::running();
    const int workers = resultsWorkers();
    if (registered != 0 || workers != 0) {
        std::fprintf(stderr,
                     "FAIL: the MariaDB client library is shut down while %d background threads run "
                     "(%d results workers)\n",
                     registered, workers);
        std::fflush(stderr);
        _exit(1);
    }
    std::printf("PASS: no background thread runs when the MariaDB client library is shut down\n");
    std::fflush(stdout);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "FAIL: %s\n", what);
    std::fflush(stderr);
    _exit(1);
}

// Runs a search on a server that takes the connection and never answers,
// stops it once the server is reached, and waits for its end: the worker,
// still connecting, is let go.
void letGoWhileConnecting(DatabaseKind kind, QTcpServer &silent)
{
    ConnectionTarget target;
    target.kind = kind;
    target.host = QStringLiteral("127.0.0.1");
    target.port = QString::number(silent.serverPort());
    target.userName = QStringLiteral("nobody");
    target.database = QStringLiteral("none");
    // Well inside the exit's wait: past it the process would end without
    // the routine that checks.
    target.loginTimeoutSeconds = 3;

    ResultsModel model;
    DisplayResultsThread fill(target, QStringLiteral("select 1"), &model);
    fill.Run();
    if (!silent.waitForNewConnection(10000))
        fail("the search never reached the silent server");
    fill.Terminate();
    const QDeadlineTimer deadline(5000);
    while (!fill.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!fill.isFinished() || fill.endReason() != DisplayResultsThread::EndReason::Stopped)
        fail("the stopped search did not end as stopped");
    if (resultsWorkers() < 1)
        fail("the worker ended at once: nothing is left to wait for");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // As the program's application object holds it: waits before the
    // application object's own teardown.
    const ProgramExit exitWait;

    // Connects whose sockets are not shut, so that their workers are still
    // connecting at the end.
    ConnectionInterrupter::leaveConnectsForTests = true;
    // Never closed: a server that went away would end the connects at once.
    auto *silent = new QTcpServer;
    if (!silent->listen(QHostAddress::LocalHost))
        fail("cannot listen on 127.0.0.1");

    letGoWhileConnecting(DatabaseKind::PostgreSql, *silent);

    // Made here, and kept, so that no later MariaDB driver registers the
    // library's shutdown again after the check.
    const QSqlDatabase mariaDbDriver =
        QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("exit order"));
    if (!mariaDbDriver.isValid())
        fail("no MariaDB driver");
    qAddPostRoutine(&nothingRunsAtLibraryEnd);

    letGoWhileConnecting(DatabaseKind::MySql, *silent);
    return 0;
}
