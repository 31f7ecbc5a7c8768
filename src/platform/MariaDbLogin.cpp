// MariaDB/MySQL's login, driven by the program: the client library connects
// to one address at a time through its non-blocking calls
// (mysql_real_connect_start/_cont), and each wait of it (the greeting, TLS,
// the password's exchange) is made on its socket within the login's waits;
// so are the session's first statements.
#include "platform/DatabaseClientKinds.h"
#include "platform/DatabaseConnection.h"
#include "platform/MariaDbLibrary.h"
#include "platform/NativeSession.h"
#include "platform/OwnLogin.h"
#include "platform/RowCursor.h"

#include <errmsg.h>
#include <sys/socket.h>

#include <utility>

namespace {

// Drives a non-blocking call, whose first status is status, to its end:
// resume(ready) is the call's _cont with what it waited for. A wait that
// ends the login (or the address's share) shuts the socket, and the call
// is told that its time is up until it returns, as it soon does on a shut
// socket. Answers how the last wait ended: Ready when the call ran its course.
template <class Resume>
LoginWaits::Wait drive(MYSQL *mysql, int status, LoginWaits &waits, Resume resume)
{
    LoginWaits::Wait ended = LoginWaits::Wait::Ready;
    while (status != 0) {
        if (ended == LoginWaits::Wait::Ready) {
            // The library's own timeouts are not set; one it asks for anyway is kept.
            const QDeadlineTimer library = (status & MYSQL_WAIT_TIMEOUT)
                ? QDeadlineTimer(mysql_get_timeout_value_ms(mysql), Qt::PreciseTimer)
                : QDeadlineTimer(QDeadlineTimer::Forever);
            const LoginWaits::Wait waited = waits.wait(int(mysql_get_socket(mysql)), eventsFor(status), library);
            if (waited == LoginWaits::Wait::Ready) {
                // Told all it waited for: a socket that errs is read, and the failure reported.
                status = resume(status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT));
                continue;
            }
            if (waited == LoginWaits::Wait::LibraryTime) {
                status = resume(MYSQL_WAIT_TIMEOUT);
                continue;
            }
            ended = waited;
            ::shutdown(int(mysql_get_socket(mysql)), SHUT_RDWR);
        }
        status = resume(MYSQL_WAIT_TIMEOUT);
    }
    return ended;
}

// Why the connect to where failed: the library's text, naming the server
// as the user typed it, or, when the server closed the connection, a text
// that says so (the library's says only that it was lost, with an errno
// of its own non-blocking reads).
QString connectFailure(MYSQL *mysql, const LoginRequest &request, const QString &where)
{
    const unsigned int code = mysql_errno(mysql);
    if (code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST_EXTENDED)
        return request.port > 0 ? QStringLiteral("The server '%1' at port %2 closed the connection during the login.")
                                      .arg(request.host)
                                      .arg(request.port)
                                : QStringLiteral("The server '%1' closed the connection during the login.")
                                      .arg(request.host);
    QString failure = mysqlErrorText(mysql, "");
    if (where != request.host)
        failure.replace(QStringLiteral("'%1'").arg(where), QStringLiteral("'%1'").arg(request.host));
    return failure;
}

// A connection handle set up as every login's, or nullptr.
MYSQL *newConnection(const ConnectionTarget &target)
{
    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql)
        return nullptr;
    if (mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr) != 0) {
        mysql_close(mysql);
        return nullptr;
    }
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The program never loads a file into a server: a server may not ask for one of the user's.
    const unsigned int noLocalFiles = 0;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    // Asking for a cipher makes the library use TLS when the server offers
    // it, and go on in plain text when it does not.
    if (target.requestEncryption)
        mysql_ssl_set(mysql, nullptr, nullptr, nullptr, nullptr, "DEFAULT");
    return mysql;
}

class MariaDbLogin : public LoginSteps {
public:
    explicit MariaDbLogin(const LoginRequest &request)
        : m_request(request), m_user(request.target.userName.toUtf8()),
          m_password(request.target.password.toUtf8()), m_database(request.target.database.toUtf8())
    {
    }
    ~MariaDbLogin() override { close(); }

    Step connect(const QString &address, LoginWaits &waits) override
    {
        m_mysql = newConnection(m_request.target);
        if (!m_mysql)
            return Step::failedFor(QStringLiteral("The MariaDB client library cannot connect without blocking."));
        // "localhost" as it stands is the library's Unix socket.
        const QString where = address.isEmpty() ? m_request.host : address;
        const QByteArray host = where.toUtf8();
        MYSQL *connected = nullptr;
        // Several statements at once, as the program's sessions have always taken them.
        const int started = mysql_real_connect_start(&connected, m_mysql, host.constData(), m_user.constData(),
                                                     m_password.constData(),
                                                     m_database.isEmpty() ? nullptr : m_database.constData(),
                                                     unsigned(m_request.port), nullptr, CLIENT_MULTI_STATEMENTS);
        const LoginWaits::Wait waited = drive(m_mysql, started, waits, [&](int ready) {
            return mysql_real_connect_cont(&connected, m_mysql, ready);
        });
        if (waited != LoginWaits::Wait::Ready || connected)
            return Step::ended(waited);
        return Step::failedFor(connectFailure(m_mysql, m_request, where));
    }

    Step run(const QString &statement, LoginWaits &waits) override
    {
        const QByteArray sql = statement.toUtf8();
        int error = 0;
        const LoginWaits::Wait waited =
            drive(m_mysql, mysql_real_query_start(&error, m_mysql, sql.constData(), sql.size()), waits,
                  [&](int ready) { return mysql_real_query_cont(&error, m_mysql, ready); });
        if (waited != LoginWaits::Wait::Ready || error == 0)
            return Step::ended(waited);
        return Step::failedFor(mysqlErrorText(m_mysql, RowCursor::StatementFailed));
    }

    void close() override
    {
        if (m_mysql)
            mysql_close(m_mysql);
        m_mysql = nullptr;
    }

    std::unique_ptr<NativeSession> session() override { return makeMariaDbSession(std::exchange(m_mysql, nullptr)); }

private:
    const LoginRequest &m_request;
    const QByteArray m_user;
    const QByteArray m_password;
    const QByteArray m_database;
    MYSQL *m_mysql = nullptr;
};

} // namespace

LoginAnswer logInToMariaDb(const LoginRequest &request)
{
    MariaDbLogin steps(request);
    return logIn(request, steps);
}
