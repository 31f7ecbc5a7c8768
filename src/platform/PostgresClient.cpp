// PostgreSQL: rows read straight from the libpq connection the login made,
// as the server's text; a statement is stopped by a cancel request, made from
// a PGcancel object of its own so that it outlives the connection, and sent
// from a child process that is ended at the request's bound.
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClientKinds.h"
#include "platform/DriverHandle.h"
#include "platform/PostgresLibrary.h"
#include "platform/RowCursor.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// True once child has ended (not yet reaped), false at the deadline.
bool awaitExit(pid_t child, const QDeadlineTimer &deadline)
{
    const int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&p, 1, int(deadline.remainingTime()));
        while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        return ready > 0;
    }
    // A kernel without process descriptors: look every few milliseconds.
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno != EINTR)
            return true; // nothing to wait for
        if (info.si_pid == child)
            return true;
        if (deadline.hasExpired())
            return false;
        ::usleep(2000);
    }
}

// Reads every result the connection still has, so that it is ready for
// the next statement.
void drainResults(PGconn *pg)
{
    while (PGresult *r = PQgetResult(pg)) {
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        if (status == PGRES_COPY_OUT) {
            char *row = nullptr;
            while (PQgetCopyData(pg, &row, 0) > 0)
                PQfreemem(row);
        }
    }
}

// PostgreSQL: the statement runs on the connection's own libpq handle,
// and every cell is the server's text as it arrives (dates, times, money,
// booleans written by the server, in the session's styles), with no value
// taken apart on the way.
//
// The rows come through COPY (statement) TO STDOUT: one message per row,
// its cells separated by tabs with \t, \n, \\ and the like escaped and \N
// for NULL. That is the server's plainest output and costs the client least:
// reading in single-row mode makes a result object per row, which took
// longer than the server needed to send the rows. COPY gives no headings, so
// the statement is prepared and described first; the preparing also checks
// that it is one statement. A statement COPY does not take is read in
// single-row mode instead.
class PostgresCursor : public RowCursor {
public:
    ~PostgresCursor() override
    {
        if (m_pending)
            PQfreemem(m_pending);
        if (m_pendingRow)
            PQclear(m_pendingRow);
        if (m_running) {
            // Ended before the rows did: the server is told to stop sending
            // (by the interrupter, which never waits on the network here; a
            // Stop has told it already), and what it sent meanwhile is read,
            // so that the connection is fit for another statement.
            if (m_interrupter && !m_interrupter->isInterrupted())
                m_interrupter->interrupt();
            drainResults(m_pg);
        }
    }

    static std::unique_ptr<RowCursor> open(PGconn *pg, std::shared_ptr<ConnectionInterrupter> interrupter,
                                           const QString &statement)
    {
        const QByteArray sql = statement.toUtf8();
        PGresult *prepared = PQprepare(pg, "", sql.constData(), 0, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            return failedWith(pg, prepared);
        PQclear(prepared);
        PGresult *described = PQdescribePrepared(pg, "");
        if (PQresultStatus(described) != PGRES_COMMAND_OK)
            return failedWith(pg, described);
        auto reader = std::unique_ptr<PostgresCursor>(new PostgresCursor(pg, std::move(interrupter)));
        for (int c = 0; c < PQnfields(described); ++c)
            reader->m_headings << QString::fromUtf8(PQfname(described, c));
        PQclear(described);
        reader->m_cells.resize(size_t(reader->m_headings.size()));

        // The line breaks keep a comment at the statement's end from taking
        // in the closing parenthesis.
        const QByteArray copy = "copy (\n" + sql + "\n) to stdout";
        if (!reader->start([&] { return PQsendQuery(pg, copy.constData()); }, PGRES_COPY_OUT)) {
            // The COPY's query has dropped the prepared statement.
            const Outcome started =
                reader->start([&] { return PQsendQuery(pg, sql.constData()) && PQsetSingleRowMode(pg); },
                              PGRES_SINGLE_TUPLE);
            if (!started)
                return RowCursor::failed(started);
        }
        // The first row is read now, so that a statement that fails at once
        // counts as a statement that did not run.
        if (!reader->fetch() && !reader->m_outcome)
            return RowCursor::failed(reader->m_outcome);
        return reader;
    }

    bool next(RowSink &sink) override
    {
        if (!m_pending && !m_pendingRow) {
            if (!m_running || !fetch())
                return false;
        }
        if (m_copy) {
            addCopyRow(sink, m_pending, m_pendingSize);
            PQfreemem(m_pending);
            m_pending = nullptr;
        } else {
            addResultRow(sink, m_pendingRow);
            PQclear(m_pendingRow);
            m_pendingRow = nullptr;
        }
        return true;
    }

private:
    PostgresCursor(PGconn *pg, std::shared_ptr<ConnectionInterrupter> interrupter)
        : m_pg(pg), m_interrupter(std::move(interrupter))
    {
    }

    // A statement refused before it ran, with the server's text for result.
    static std::unique_ptr<RowCursor> failedWith(PGconn *pg, PGresult *result)
    {
        const QString error = postgresErrorText(pg, result, StatementFailed);
        PQclear(result);
        return RowCursor::failed(Outcome::failed(ResultStatementFailed, error));
    }

    // Sends the statement and reads up to its first answer, which must be
    // wanted (COPY's start, or the first row or end of the rows).
    template <class Send>
    Outcome start(Send send, ExecStatusType wanted)
    {
        if (!send()) {
            const QString error = postgresErrorText(m_pg, nullptr, StatementFailed);
            drainResults(m_pg);
            return Outcome::failed(ResultStatementFailed, error);
        }
        PGresult *first = PQgetResult(m_pg);
        const ExecStatusType status = PQresultStatus(first);
        if (status == wanted || (wanted == PGRES_SINGLE_TUPLE && status == PGRES_TUPLES_OK)) {
            m_copy = wanted == PGRES_COPY_OUT;
            m_running = true;
            if (m_copy) {
                PQclear(first);
            } else if (status == PGRES_SINGLE_TUPLE) {
                m_pendingRow = first;
            } else { // no rows at all
                PQclear(first);
                drainResults(m_pg);
                m_running = false;
            }
            return Outcome::done();
        }
        const QString error = postgresErrorText(m_pg, first, StatementFailed);
        PQclear(first);
        drainResults(m_pg);
        return Outcome::failed(ResultStatementFailed, error);
    }

    // Waits for more from the server and takes it in. False when the read
    // was stopped (the statement goes on: the destructor reads the rest) or
    // the connection failed (the statement is over, m_outcome says why).
    bool awaitInput()
    {
        if (!waitForServer(PQsocket(m_pg), POLLIN))
            return false;
        if (PQconsumeInput(m_pg))
            return true;
        finish(Failure::Failed);
        return false;
    }

    // Takes the next row from the connection into m_pending (COPY) or
    // m_pendingRow; false at the end of the rows, when stopped, or on a
    // failure (m_outcome). Reads without blocking, so that a wait for the
    // server goes through waitForServer(): the rows so far are handed on
    // meanwhile, and a Stop ends it whether or not the server hears of it.
    bool fetch()
    {
        if (m_pending || m_pendingRow)
            return true;
        if (!m_running)
            return false;
        if (m_copy) {
            int size = 0;
            while ((size = PQgetCopyData(m_pg, &m_pending, 1)) == 0)
                if (!awaitInput())
                    return false;
            if (size > 0) {
                m_pendingSize = size_t(size);
                return true;
            }
            m_pending = nullptr;
            // -1: the rows have all come, and the statement's end follows
            // (its status says whether it ended well); -2: the connection failed.
            finish(size == -2 ? Failure::Failed : Failure::None);
            return false;
        }
        while (PQisBusy(m_pg))
            if (!awaitInput())
                return false;
        PGresult *r = PQgetResult(m_pg);
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE) {
            m_pendingRow = r;
            return true;
        }
        // The end of the rows, or, by its status, the statement's failure.
        finish(status == PGRES_TUPLES_OK ? Failure::None : Failure::Failed, r);
        PQclear(r);
        return false;
    }

    enum class Failure { None, Failed };

    // The statement's end: its last results, a failure among them. failure
    // and failed (a result that failed, or none for the connection) say
    // what has failed so far; the text is libpq's for it, else one that
    // says what failed.
    void finish(Failure failure, const PGresult *failed = nullptr)
    {
        m_running = false;
        QString error;
        if (failure == Failure::Failed)
            error = postgresErrorText(m_pg, failed, ReadingFailed);
        while (PGresult *r = PQgetResult(m_pg)) {
            const ExecStatusType status = PQresultStatus(r);
            if (failure == Failure::None && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                failure = Failure::Failed;
                error = postgresErrorText(m_pg, r, ReadingFailed);
            }
            PQclear(r);
        }
        if (failure == Failure::Failed)
            fail(error);
    }

    // One row of COPY's text format: cells separated by tabs, the row ended
    // by a line feed. Cells with escapes are decoded in place: the row is
    // the program's own copy, and a decoded cell is never longer.
    void addCopyRow(RowSink &sink, char *row, size_t size)
    {
        char *end = row + size;
        if (end > row && end[-1] == '\n')
            --end;
        char *cell = row;
        for (QByteArrayView &view : m_cells) {
            char *tab = cell < end ? static_cast<char *>(std::memchr(cell, '\t', size_t(end - cell))) : nullptr;
            char *cellEnd = tab ? tab : end;
            view = copyCell(cell, size_t(cellEnd - cell));
            cell = tab ? tab + 1 : end;
        }
        sink.addRow(m_cells.data(), int(m_cells.size()));
    }

    static QByteArrayView copyCell(char *cell, size_t size)
    {
        char *backslash = size ? static_cast<char *>(std::memchr(cell, '\\', size)) : nullptr;
        if (!backslash)
            return QByteArrayView(cell, qsizetype(size));
        if (size == 2 && cell[1] == 'N') // NULL
            return QByteArrayView();
        char *to = backslash;
        for (const char *p = backslash, *end = cell + size; p < end; ++p) {
            if (*p != '\\' || p + 1 == end) {
                *to++ = *p;
                continue;
            }
            const char e = *++p;
            switch (e) {
            case 'b': *to++ = '\b'; break;
            case 'f': *to++ = '\f'; break;
            case 'n': *to++ = '\n'; break;
            case 'r': *to++ = '\r'; break;
            case 't': *to++ = '\t'; break;
            case 'v': *to++ = '\v'; break;
            default: *to++ = e; break; // \\ and any other character stand for themselves
            }
        }
        return QByteArrayView(cell, to - cell);
    }

    void addResultRow(RowSink &sink, const PGresult *row)
    {
        const int columns = std::min(int(m_cells.size()), PQnfields(row));
        for (int c = 0; c < columns; ++c)
            m_cells[size_t(c)] = PQgetisnull(row, 0, c) ? QByteArrayView()
                                                         : QByteArrayView(PQgetvalue(row, 0, c), PQgetlength(row, 0, c));
        for (size_t c = size_t(columns); c < m_cells.size(); ++c)
            m_cells[c] = QByteArrayView();
        sink.addRow(m_cells.data(), int(m_cells.size()));
    }

    PGconn *m_pg;
    std::shared_ptr<ConnectionInterrupter> m_interrupter;
    bool m_copy = false;
    bool m_running = false; // the statement has results still to read
    char *m_pending = nullptr;
    size_t m_pendingSize = 0;
    PGresult *m_pendingRow = nullptr;
    std::vector<QByteArrayView> m_cells;
};


// libpq's cancel request has no time limit: it waits for the server to
// close the request's connection, which a network that went quiet never
// does. PQcancel uses kernel calls only (it is safe in a signal handler), so
// it runs in a child process of its own, which is ended at the bound. The
// child is made with _Fork: no fork handlers run, and nothing in it takes a
// lock that a thread of this process may have held.
class PostgresCancel : public CancelRequest {
public:
    explicit PostgresCancel(std::shared_ptr<PGcancel> cancel) : m_cancel(std::move(cancel)) {}
    void send() override
    {
        PGcancel *cancel = m_cancel.get();
        const QDeadlineTimer bound(BoundMilliseconds);
        const pid_t parent = ::getpid();
        const pid_t child = ::_Fork();
        if (child == 0) {
            // Ended with the thread that waits for it, should the program
            // end first.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
            // The program's connections and files are not the child's to
            // hold open: the server would not see them close until it ends.
            ::close_range(3, ~0U, 0);
            char error[256];
            ::_exit(PQcancel(cancel, error, int(sizeof error)) ? 0 : 1);
        }
        if (child < 0)
            return; // the round sends another
        if (!awaitExit(child, bound))
            ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

private:
    std::shared_ptr<PGcancel> m_cancel;
};

class PostgresClient : public DatabaseClient {
public:
    void attach(const ConnectionTarget &, const QVariant &driverHandle, const ConnectionInterrupter &) override
    {
        if ((m_pg = driverHandleOf<PGconn>(driverHandle, {"PGconn*", "pg_conn*"})))
            m_cancel.reset(PQgetCancel(m_pg), [](PGcancel *c) {
                if (c)
                    PQfreeCancel(c);
            });
    }
    void detach() override { m_pg = nullptr; }
    int socket() const override { return m_pg ? PQsocket(m_pg) : -1; }
    std::shared_ptr<CancelRequest> cancelRequest() override
    {
        return m_cancel ? std::make_shared<PostgresCancel>(m_cancel) : nullptr;
    }

protected:
    bool readsNatively() const override { return m_pg != nullptr; }
    std::unique_ptr<RowCursor> openNatively(const QString &statement,
                                            const std::shared_ptr<ConnectionInterrupter> &interrupter) override
    {
        return PostgresCursor::open(m_pg, interrupter, statement);
    }

private:
    PGconn *m_pg = nullptr;
    // Independent of the connection: a request still on its way when the
    // connection closes holds it.
    std::shared_ptr<PGcancel> m_cancel;
};

} // namespace

std::shared_ptr<DatabaseClient> makePostgresClient()
{
    return std::make_shared<PostgresClient>();
}
