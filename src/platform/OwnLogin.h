#pragma once
// A login that the program drives itself, over a client library's
// non-blocking calls: it owns the socket and the deadline, so the bound is
// exact, a refusal that comes late is still the answer, and a Stop needs no
// more than leaving the loop and closing what it made.
#include "platform/NativeSession.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <memory>

class ConnectionInterrupter;
struct ConnectionTarget;

// What a kind's login is asked (see DatabaseKindDescription::logIn): reach
// the server at its addresses in turn, log in, and run the session's first
// statements, all by one deadline.
struct LoginRequest {
    const ConnectionTarget &target; // the login, the database, TLS, the lock wait
    QString host;                   // the server as typed: the library's texts and TLS name it
    QStringList addresses;          // numeric, in the order to try; empty: host as it stands
    int port = 0;                   // 0: the kind's default
    QStringList session;            // run once logged in, before the program uses the session
    QDeadlineTimer deadline;
    ConnectionInterrupter &interrupter;
};

struct LoginAnswer {
    enum class End { LoggedIn, Failed, TimedOut, Stopped };
    End end = End::Failed;
    QString failure;                        // Failed: the server's or the library's text (may be empty)
    std::unique_ptr<NativeSession> session; // LoggedIn

    static LoginAnswer failed(QString failure) { return {End::Failed, std::move(failure), nullptr}; }
};

// The waits of one login. Until the server at an address has said a word
// (or closed), the address has its share of the time left, so that a
// silent one leaves time for the addresses after it; one that has spoken
// keeps the rest of the login's time. A Stop ends any wait at once.
class LoginWaits {
public:
    explicit LoginWaits(const LoginRequest &request);

    // Before each address, with how many are left to try, this one included.
    void nextAddress(qsizetype left);

    enum class Wait {
        Ready,       // the socket is ready
        Silent,      // the address's share ran out before its server said a word
        TimedOut,    // the login's deadline
        Stopped,     // a Stop
        LibraryTime, // the time the library asked for ran out first
    };
    // Waits until socket is ready for events (POLLIN, POLLOUT, POLLPRI), the
    // address's or the login's time is up, or a Stop; library: a time the
    // client library asked to be told of.
    Wait wait(int socket, short events, const QDeadlineTimer &library = QDeadlineTimer(QDeadlineTimer::Forever));
    // The server at this address has said something, or closed: what it
    // answers is the login's answer, and no later address is tried.
    bool answered() const { return m_answered; }

    // The failure of an address that was silent through its share.
    QString silentAddress(const QString &address) const;

private:
    bool stopped() const;

    const LoginRequest &m_request;
    int m_stopDescriptor = -1;
    QDeadlineTimer m_share;
    bool m_answered = false;
};

// What one kind's login does at one address, through the login's waits.
// The connection it makes is its own until session() hands it over.
class LoginSteps {
public:
    virtual ~LoginSteps() = default;

    struct Step {
        LoginWaits::Wait waited = LoginWaits::Wait::Ready;
        bool failed = false; // Ready: it failed, for failure's reason (the library's text, may be empty)
        QString failure;

        static Step ended(LoginWaits::Wait waited) { return {waited, false, QString()}; }
        static Step failedFor(QString failure) { return {LoginWaits::Wait::Ready, true, std::move(failure)}; }
    };
    // Connects to address (empty: the host as it stands), its texts naming
    // the server as typed.
    virtual Step connect(const QString &address, LoginWaits &waits) = 0;
    // Runs one of the session's first statements on the connection.
    virtual Step run(const QString &statement, LoginWaits &waits) = 0;
    // Closes the connection made, if any.
    virtual void close() = 0;
    virtual std::unique_ptr<NativeSession> session() = 0;
};

// Logs in with steps at each of the request's addresses in turn, and runs
// the session's first statements: a silent address moves on to the next,
// as does one that could not be reached; a server that answered gives the
// login's answer.
LoginAnswer logIn(const LoginRequest &request, LoginSteps &steps);
