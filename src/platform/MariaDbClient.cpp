// MariaDB/MySQL: rows read unbuffered from the connection the login made,
// one at a time as the server sends them, as the server's text; a
// statement is stopped by KILL QUERY for the connection's thread, sent on a
// second connection to the same server, at the address the first reached.
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClientKinds.h"
#include "platform/DatabaseConnection.h"
#include "platform/DriverHandle.h"
#include "platform/MariaDbLibrary.h"
#include "platform/RowCursor.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>

#include <mysqld_error.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Reading the whole result first (as the driver does) showed nothing until
// the server had finished, and held every row twice.
//
// While the result is open the connection can do nothing else; no other
// statement is active on it, and the result is read to its end or freed
// before the connection closes.
//
// Rows are fetched with the client library's non-blocking calls where it
// has them: a fetch that would wait for the server says so, and the wait
// goes through waitForServer() (the rows so far are handed on meanwhile, a
// Stop ends it). The blocking calls of the statements Qt runs (see
// MariaDbSession) work as before on the same connection.
class MariaDbCursor : public RowCursor {
public:
    // How long a cursor that ends early waits for the server to finish
    // what it was sending. Past it the connection is given up: its socket
    // is shut down, the library's reads fail at once, and the connection
    // (which closes right after the cursor) can no longer be used. A KILL
    // QUERY normally ends the statement well within it.
    static constexpr int EndMilliseconds = 1000;

    static std::unique_ptr<RowCursor> open(MYSQL *mysql, std::shared_ptr<ConnectionInterrupter> interrupter,
                                           const QString &statement)
    {
        const QByteArray sql = statement.toUtf8();
        if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
            return RowCursor::failed(Outcome::failed(ResultStatementFailed, mysqlErrorText(mysql, StatementFailed)));
        MYSQL_RES *result = mysql_use_result(mysql);
        if (!result) {
            // A select that "succeeded" without columns was cut off (killed,
            // connection lost): a failure, never an empty result.
            const QString error = mysql_errno(mysql) != 0 ? mysqlErrorText(mysql, StatementFailed)
                                                          : QStringLiteral("The statement returned no result set.");
            skipFurtherResults(mysql);
            return RowCursor::failed(Outcome::failed(ResultStatementFailed, error));
        }
        auto cursor = std::unique_ptr<MariaDbCursor>(new MariaDbCursor(mysql, result, std::move(interrupter)));
        cursor->m_nonBlocking = mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr) == 0;
        return cursor;
    }

    ~MariaDbCursor() override
    {
        // Ended before the rows did: the server is told to stop (a Stop has
        // told it already), so that little is left to read.
        if (!m_ended && m_interrupter && !m_interrupter->isInterrupted())
            m_interrupter->interrupt();
        if (m_ended || !m_nonBlocking) {
            // Reads what is left of the result, leaving the connection ready to close.
            mysql_free_result(m_result);
            skipFurtherResults(m_mysql);
            return;
        }
        // What is left is read within EndMilliseconds.
        const QDeadlineTimer deadline(EndMilliseconds);
        // A fetch left waiting by a Stop ends before anything else happens
        // on the connection.
        MYSQL_ROW row = nullptr;
        while (m_waiting != 0)
            m_waiting = mysql_fetch_row_cont(&row, m_result, awaitSocket(m_waiting, deadline));
        for (int status = mysql_free_result_start(m_result); status != 0;)
            status = mysql_free_result_cont(m_result, awaitSocket(status, deadline));
        while (mysql_more_results(m_mysql)) {
            int failed = 0;
            for (int status = mysql_next_result_start(&failed, m_mysql); status != 0;)
                status = mysql_next_result_cont(&failed, m_mysql, awaitSocket(status, deadline));
            if (failed != 0)
                break;
            if (MYSQL_RES *r = mysql_use_result(m_mysql))
                for (int status = mysql_free_result_start(r); status != 0;)
                    status = mysql_free_result_cont(r, awaitSocket(status, deadline));
        }
    }

    bool next(RowSink &sink) override
    {
        MYSQL_ROW row = nullptr;
        if (m_ended || !fetch(row))
            return false;
        if (!row) {
            m_ended = true;
            // The end of the rows, or a read cut off by an error (a KILL, a
            // lost connection), which must not pass for the end.
            if (mysql_errno(m_mysql) != 0)
                fail(mysqlErrorText(m_mysql, ReadingFailed));
            return false;
        }
        const unsigned long *lengths = mysql_fetch_lengths(m_result);
        for (size_t c = 0; c < m_cells.size(); ++c) {
            if (!row[c]) {
                m_cells[c] = QByteArrayView();
            } else if (m_bits[c]) {
                // BIT columns come as raw bytes; the list shows them as a number.
                quint64 value = 0;
                for (unsigned long i = 0; i < lengths[c] && i < 8; ++i)
                    value = (value << 8) | quint8(row[c][i]);
                char *digits = m_digits[c].data();
                const auto r = std::to_chars(digits, digits + m_digits[c].size(), value);
                m_cells[c] = QByteArrayView(digits, r.ptr - digits);
            } else {
                m_cells[c] = QByteArrayView(row[c], qsizetype(lengths[c]));
            }
        }
        sink.addRow(m_cells.data(), int(m_cells.size()));
        return true;
    }

private:
    MariaDbCursor(MYSQL *mysql, MYSQL_RES *result, std::shared_ptr<ConnectionInterrupter> interrupter)
        : m_mysql(mysql), m_result(result), m_interrupter(std::move(interrupter))
    {
        const unsigned int columns = mysql_num_fields(result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(result);
        for (unsigned int c = 0; c < columns; ++c) {
            m_headings << QString::fromUtf8(fields[c].name, qsizetype(fields[c].name_length));
            m_bits.push_back(fields[c].type == MYSQL_TYPE_BIT);
        }
        m_cells.resize(columns);
        m_digits.resize(columns);
    }

    // A statement may answer more than one result (the driver asks for
    // multiple statements); each must be read before the connection is free.
    static void skipFurtherResults(MYSQL *mysql)
    {
        while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0)
            if (MYSQL_RES *r = mysql_use_result(mysql))
                mysql_free_result(r);
    }

    // Waits until the socket is ready for what a non-blocking call waits
    // for, and answers what to tell the call. Past the deadline the socket
    // is shut down first, so that the call fails at once. On this thread,
    // the library's socket number is its own: nothing else closes it meanwhile.
    int awaitSocket(int waiting, const QDeadlineTimer &deadline)
    {
        const int socket = int(mysql_get_socket(m_mysql));
        if (socket >= 0 && !m_givenUp) {
            pollfd p{socket, eventsFor(waiting), 0};
            int ready = 0;
            do
                ready = ::poll(&p, 1, int(deadline.remainingTime()));
            while (ready < 0 && errno == EINTR);
            if (ready == 0) {
                ::shutdown(socket, SHUT_RDWR);
                m_givenUp = true;
            }
        }
        return waiting & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
    }

    // The next row into row (nullptr at the end or on a failure). False when
    // a Stop ended the wait for it; the fetch is then left waiting, and
    // taken up again by the destructor.
    bool fetch(MYSQL_ROW &row)
    {
        if (!m_nonBlocking) {
            row = mysql_fetch_row(m_result);
            return true;
        }
        m_waiting = mysql_fetch_row_start(&row, m_result);
        while (m_waiting != 0) {
            if (!waitForServer(int(mysql_get_socket(m_mysql)), eventsFor(m_waiting)))
                return false;
            // Told what it waited for: a socket that errs is read and the
            // failure reported.
            m_waiting = mysql_fetch_row_cont(&row, m_result, m_waiting & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE));
        }
        return true;
    }

    MYSQL *m_mysql;
    MYSQL_RES *m_result;
    std::shared_ptr<ConnectionInterrupter> m_interrupter;
    std::vector<bool> m_bits;
    std::vector<QByteArrayView> m_cells;
    std::vector<std::array<char, 24>> m_digits;
    bool m_nonBlocking = false;
    bool m_ended = false;   // the rows have run out, or the read failed
    bool m_givenUp = false; // the socket was shut down
    int m_waiting = 0;      // what a fetch left waiting waits for
};

// Where a connection's socket leads: a numeric address and port, or the
// path of a Unix socket. The second connection goes there, looking no name
// up (a name server that does not answer held it for 40 s).
struct ServerPlace {
    QByteArray host;       // numeric; "localhost" with a Unix socket
    unsigned int port = 0;
    QByteArray unixSocket; // empty: TCP

    static std::optional<ServerPlace> of(int socket)
    {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (socket < 0 || ::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
            return std::nullopt;
        ServerPlace place;
        if (peer.ss_family == AF_UNIX) {
            const auto *path = reinterpret_cast<const sockaddr_un *>(&peer);
            const size_t length = ::strnlen(path->sun_path, size - offsetof(sockaddr_un, sun_path));
            if (length == 0 || path->sun_path[0] == '\0')
                return std::nullopt; // unnamed, or in the abstract namespace
            place.host = "localhost";
            place.unixSocket = QByteArray(path->sun_path, qsizetype(length));
            return place;
        }
        char host[NI_MAXHOST];
        char port[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<const sockaddr *>(&peer), size, host, sizeof host, port, sizeof port,
                          NI_NUMERICHOST | NI_NUMERICSERV)
            != 0)
            return std::nullopt;
        place.host = host;
        place.port = QByteArray(port).toUInt();
        return place;
    }
};

// One round's KILL QUERY requests, one at a time, on a second connection
// that is kept between them. Each request, the second connection's login
// included, ends within the request's bound: the library's non-blocking
// calls wait through poll() with the time that is left, and past it the
// second connection's socket is shut so that the call fails at once (the
// library's own timeouts bound each read separately, not a whole request).
class MariaDbKill : public CancelRequest {
public:
    MariaDbKill(const ConnectionTarget &target, ServerPlace server, unsigned long threadId)
        : m_target(target), m_server(std::move(server)),
          m_kill("KILL QUERY " + QByteArray::number(qulonglong(threadId)))
    {
    }
    ~MariaDbKill() override
    {
        if (m_side)
            mysql_close(m_side);
    }
    void send() override
    {
        const QDeadlineTimer bound(BoundMilliseconds);
        if (!m_side)
            m_side = sideConnection(bound);
        if (!m_side)
            return;
        int failed = 0;
        if (m_nonBlocking) {
            for (int status = mysql_real_query_start(&failed, m_side, m_kill.constData(), m_kill.size()); status != 0;)
                status = mysql_real_query_cont(&failed, m_side, awaitSide(m_side, status, bound));
        } else {
            failed = mysql_real_query(m_side, m_kill.constData(), m_kill.size());
        }
        // A KILL for a thread that has gone (the connection closed
        // meanwhile) does nothing.
        if (failed != 0 && mysql_errno(m_side) != ER_NO_SUCH_THREAD) {
            mysql_close(m_side); // lost: made again next time
            m_side = nullptr;
        }
    }

private:
    // What a non-blocking call of the second connection is told when it
    // waits: that its socket is ready, or, at the deadline, that its time is
    // up (the socket shut first, so that nothing more waits on it).
    static int awaitSide(MYSQL *side, int waiting, const QDeadlineTimer &deadline)
    {
        const int socket = int(mysql_get_socket(side));
        if (socket >= 0 && (waiting & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE))) {
            pollfd p{socket, eventsFor(waiting), 0};
            int ready = 0;
            do
                ready = ::poll(&p, 1, int(deadline.remainingTime()));
            while (ready < 0 && errno == EINTR);
            if (ready != 0)
                return waiting & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        }
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
        return MYSQL_WAIT_TIMEOUT;
    }

    // nullptr when it cannot be made within deadline. The same login and
    // TLS request as the connection it serves, at the place it reached.
    MYSQL *sideConnection(const QDeadlineTimer &deadline)
    {
        MYSQL *side = mysql_init(nullptr);
        if (!side)
            return nullptr;
        m_nonBlocking = mysql_options(side, MYSQL_OPT_NONBLOCK, nullptr) == 0;
        if (!m_nonBlocking) {
            // A library without non-blocking calls: each step is bounded instead.
            const unsigned int timeout = BoundMilliseconds / 1000;
            mysql_options(side, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
            mysql_options(side, MYSQL_OPT_READ_TIMEOUT, &timeout);
            mysql_options(side, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
        }
        if (m_target.requestEncryption)
            mysql_ssl_set(side, nullptr, nullptr, nullptr, nullptr, "DEFAULT");
        const QByteArray user = m_target.userName.toUtf8();
        const QByteArray password = m_target.password.toUtf8();
        const char *host = m_server.host.constData();
        const char *unixSocket = m_server.unixSocket.isEmpty() ? nullptr : m_server.unixSocket.constData();
        MYSQL *connected = nullptr;
        if (m_nonBlocking) {
            for (int status = mysql_real_connect_start(&connected, side, host, user.constData(), password.constData(),
                                                       nullptr, m_server.port, unixSocket, 0);
                 status != 0;)
                status = mysql_real_connect_cont(&connected, side, awaitSide(side, status, deadline));
        } else {
            connected = mysql_real_connect(side, host, user.constData(), password.constData(), nullptr,
                                           m_server.port, unixSocket, 0);
        }
        if (!connected) {
            mysql_close(side);
            return nullptr;
        }
        return side;
    }

    const ConnectionTarget m_target;
    const ServerPlace m_server;
    const QByteArray m_kill;
    MYSQL *m_side = nullptr;
    bool m_nonBlocking = false;
};

class MariaDbClient : public DatabaseClient {
public:
    void attach(const ConnectionTarget &target, const QVariant &driverHandle, const ConnectionInterrupter &) override
    {
        if ((m_mysql = driverHandleOf<MYSQL>(driverHandle, {"MYSQL*", "st_mysql*"}))) {
            m_threadId = mysql_thread_id(m_mysql);
            m_target = target;
            m_server = ServerPlace::of(int(mysql_get_socket(m_mysql)));
        }
    }
    void detach() override { m_mysql = nullptr; }
    int socket() const override { return m_mysql ? int(mysql_get_socket(m_mysql)) : -1; }
    std::shared_ptr<CancelRequest> cancelRequest() override
    {
        // Without the place (no socket to ask) a request would look the
        // host up again: the interrupter's last resort stands in for it.
        return m_threadId != 0 && m_server ? std::make_shared<MariaDbKill>(m_target, *m_server, m_threadId) : nullptr;
    }

protected:
    bool readsNatively() const override { return m_mysql != nullptr; }
    std::unique_ptr<RowCursor> openNatively(const QString &statement,
                                            const std::shared_ptr<ConnectionInterrupter> &interrupter) override
    {
        return MariaDbCursor::open(m_mysql, interrupter, statement);
    }

private:
    MYSQL *m_mysql = nullptr;
    unsigned long m_threadId = 0;
    ConnectionTarget m_target; // the second connection's login
    std::optional<ServerPlace> m_server;
};

} // namespace

std::shared_ptr<DatabaseClient> makeMariaDbClient()
{
    return std::make_shared<MariaDbClient>();
}
