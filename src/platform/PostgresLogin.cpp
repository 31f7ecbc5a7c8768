// PostgreSQL's login, driven by the program: libpq starts a connection to
// one address at a time without blocking (PQconnectStartParams), and each
// step of it (TCP, TLS, the password's exchange) is polled on its socket
// (PQconnectPoll) within the login's waits; so are the session's first
// statements.
#include "platform/DatabaseClientKinds.h"
#include "platform/DatabaseConnection.h"
#include "platform/NativeSession.h"
#include "platform/OwnLogin.h"
#include "platform/PostgresLibrary.h"
#include "platform/RowCursor.h"

#include <poll.h>

#include <utility>
#include <vector>

namespace {

// What libpq is given for one connect, as its keyword and value arrays.
class Parameters {
public:
    Parameters(const LoginRequest &request, const QString &address)
    {
        const ConnectionTarget &t = request.target;
        // The host as typed is the server's name for TLS and the password
        // file; the address is where it connects, so that libpq looks nothing up.
        add("host", request.host);
        add("hostaddr", address);
        if (request.port > 0)
            add("port", QString::number(request.port));
        add("dbname", t.database);
        add("user", t.userName);
        add("password", t.password);
        add("client_encoding", QStringLiteral("UTF8"));
        // The styles the program reads the server's text in, and the lock
        // wait, set as the session starts: before any statement can wait.
        QString options = QStringLiteral("-c DateStyle=ISO -c bytea_output=escape");
        if (t.lockWaitSeconds > 0)
            options += QStringLiteral(" -c lock_timeout=%1s").arg(t.lockWaitSeconds);
        add("options", options);
        m_keys.push_back(nullptr);
        m_values.push_back(nullptr);
    }
    const char *const *keys() const { return m_keys.data(); }
    const char *const *values() const { return m_values.data(); }

private:
    void add(const char *key, const QString &value)
    {
        if (value.isEmpty())
            return;
        m_texts.push_back(std::make_unique<QByteArray>(value.toUtf8()));
        m_keys.push_back(key);
        m_values.push_back(m_texts.back()->constData());
    }

    std::vector<std::unique_ptr<QByteArray>> m_texts;
    std::vector<const char *> m_keys;
    std::vector<const char *> m_values;
};

// libpq names an address it was handed "at \"127.0.0.1\", port", and a
// name it looked up itself "at \"db.example\" (127.0.0.1), port": the
// user knows the server by the name typed.
QString namedAsTyped(QString text, const QString &host, const QString &address)
{
    if (address.isEmpty() || address == host)
        return text;
    return text.replace(QStringLiteral("at \"%1\", port").arg(address),
                        QStringLiteral("at \"%1\" (%2), port").arg(host, address));
}

void ignoreNotice(void *, const char *) {}

class PostgresLogin : public LoginSteps {
public:
    explicit PostgresLogin(const LoginRequest &request) : m_request(request) {}
    ~PostgresLogin() override { close(); }

    Step connect(const QString &address, LoginWaits &waits) override
    {
        const Parameters parameters(m_request, address);
        // expand_dbname 0: a database name is a name, never connection options.
        m_pg = PQconnectStartParams(parameters.keys(), parameters.values(), 0);
        if (!m_pg)
            return Step::failedFor(QStringLiteral("The PostgreSQL client library has no memory left."));
        // As if it had asked to write: libpq's first step is the connect.
        PostgresPollingStatusType polled =
            PQstatus(m_pg) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
        while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
            const LoginWaits::Wait waited =
                waits.wait(PQsocket(m_pg), polled == PGRES_POLLING_READING ? POLLIN : POLLOUT);
            if (waited != LoginWaits::Wait::Ready)
                return Step::ended(waited);
            polled = PQconnectPoll(m_pg);
        }
        if (polled == PGRES_POLLING_FAILED)
            return Step::failedFor(namedAsTyped(postgresErrorText(m_pg, nullptr, ""), m_request.host, address));
        // The server's notices are not the user's business (libpq would print them).
        PQsetNoticeProcessor(m_pg, &ignoreNotice, nullptr);
        return {};
    }

    Step run(const QString &statement, LoginWaits &waits) override
    {
        const auto failed = [&](const PGresult *result) {
            return Step::failedFor(postgresErrorText(m_pg, result, RowCursor::StatementFailed));
        };
        if (!PQsendQuery(m_pg, statement.toUtf8().constData()))
            return failed(nullptr);
        Step step;
        for (;;) {
            while (!PQisBusy(m_pg)) {
                PGresult *result = PQgetResult(m_pg);
                if (!result)
                    return step;
                const ExecStatusType status = PQresultStatus(result);
                if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !step.failed)
                    step = failed(result);
                PQclear(result);
            }
            const LoginWaits::Wait waited = waits.wait(PQsocket(m_pg), POLLIN);
            if (waited != LoginWaits::Wait::Ready)
                return Step::ended(waited);
            if (!PQconsumeInput(m_pg))
                return failed(nullptr);
        }
    }

    void close() override
    {
        PQfinish(m_pg);
        m_pg = nullptr;
    }

    std::unique_ptr<NativeSession> session() override { return makePostgresSession(std::exchange(m_pg, nullptr)); }

private:
    const LoginRequest &m_request;
    PGconn *m_pg = nullptr;
};

} // namespace

LoginAnswer logInToPostgres(const LoginRequest &request)
{
    PostgresLogin steps(request);
    return logIn(request, steps);
}
