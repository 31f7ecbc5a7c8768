// A login ends within its one bound, whatever part of it the server is
// slow in: its greeting, the password's exchange, or the statements the
// program runs as the session starts. Every packet of the server comes late
// through a proxy of the test's own; a login whose round trips all fit
// connects, one whose do not fails in time and says so. What the server
// answers is the answer however late it comes, and only the bound says
// "timed out"; another connection to the same server changes nothing.
#include "core/connections/ConnectionRecipe.h"
#include "platform/ConnectionInterrupter.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/LateProxy.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 BoundMilliseconds = ConnectionRecipe::LoginTimeoutSeconds * 1000;
// The login's bound, with room for a loaded machine.
constexpr qint64 LoginLimitMilliseconds = BoundMilliseconds + 2000;
// How far past its bound a login may end, and how long a Stop may take.
constexpr qint64 BoundToleranceMilliseconds = 200;
constexpr qint64 StopWithinMilliseconds = 100;

ConnectionDetails at(const QString &port, const QString &type)
{
    ConnectionDetails d = TestSupport::detailsFor(type);
    d.host = QStringLiteral("127.0.0.1");
    d.port = port;
    return d;
}

ConnectionDetails through(const LateProxy &proxy, const QString &type)
{
    return at(proxy.target().port, type);
}

bool saysItTimedOut(const QString &text)
{
    // The program's own words, or libpq's when its own timeout came first.
    return text.contains(QStringLiteral("timed out")) || text.contains(QStringLiteral("timeout expired"));
}

// A server that takes each connection and, a moment later, closes it
// without a word: with a reset, or as a close, having read what came.
class ClosingServer {
public:
    explicit ClosingServer(bool reset)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&at), size) != 0 || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this, reset] {
            while (!m_stop.load()) {
                pollfd p{m_listener, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                char unread[256];
                if (reset) {
                    const linger now{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                } else {
                    // What is left unread would make the close a reset.
                    while (::recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0) {
                    }
                }
                ::close(fd);
            }
        });
    }
    ~ClosingServer()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    ConnectionTarget target(const QString &type) const
    {
        ConnectionTarget t = TestSupport::serverTarget(type);
        t.host = QStringLiteral("127.0.0.1");
        t.port = QString::number(m_port);
        return t;
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestLoginBound : public QObject {
    Q_OBJECT
private slots:
    void slowServerLoginEndsInTime_data();
    void slowServerLoginEndsInTime();
    void stopStillEndsASlowLogin_data();
    void stopStillEndsASlowLogin();
    void lateAnswerIsTheAnswer_data();
    void lateAnswerIsTheAnswer();
    void silentServerEndsAtTheBound_data();
    void silentServerEndsAtTheBound();
    void anotherConnectionLeavesTheLoginAlone_data();
    void anotherConnectionLeavesTheLoginAlone();
    void closedConnectionNamesTheServer_data();
    void closedConnectionNamesTheServer();
};

void TestLoginBound::slowServerLoginEndsInTime_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("late");
    QTest::addColumn<bool>("connects");
    for (const char *type : {"PostgreSQL", "MySQL"}) {
        // Every round trip fits in the bound.
        QTest::addRow("%s, packets 0.5 s late", type) << type << 500 << true;
        // The greeting and the password's answer alone take most of it.
        QTest::addRow("%s, packets 4 s late", type) << type << 4000 << false;
    }
    // The library's connect fits; the statements as the session starts do
    // not (PostgreSQL's password takes two round trips, MariaDB's one).
    QTest::newRow("PostgreSQL, packets 2 s late") << "PostgreSQL" << 2000 << false;
    QTest::newRow("MySQL, packets 3.5 s late") << "MySQL" << 3500 << false;
}

void TestLoginBound::slowServerLoginEndsInTime()
{
    QFETCH(QString, type);
    QFETCH(int, late);
    QFETCH(bool, connects);
    REQUIRE_SERVER(type);
    const LateProxy proxy(TestSupport::serverTarget(type), late);
    QElapsedTimer timer;
    timer.start();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, through(proxy, type));
    const qint64 elapsed = timer.elapsed();
    const QString said = QStringLiteral("%1 ms: %2").arg(elapsed).arg(conn->outcome().text);
    QVERIFY2(elapsed < LoginLimitMilliseconds, qPrintable(said));
    QVERIFY2(conn->isConnected() == connects, qPrintable(said));
    if (connects) {
        // A session that is really there: it answers.
        const auto rs = conn->SelectSQL(QStringLiteral("select 1"));
        QVERIFY2(rs->NextRecord() && rs->getInt(1) == 1, qPrintable(rs->outcome().text));
    } else {
        QCOMPARE(conn->outcome().code, ResultNotConnected);
        QVERIFY2(saysItTimedOut(conn->outcome().text), qPrintable(said));
    }
}

void TestLoginBound::stopStillEndsASlowLogin_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("stopAfter");
    // In the library's connect, and in the statements after it (packets
    // 2 s late: PostgreSQL's start at 8 s, MariaDB's at 4 s).
    for (const char *type : {"PostgreSQL", "MySQL"})
        QTest::addRow("%s, during the greeting", type) << type << 1000;
    QTest::newRow("PostgreSQL, as the session starts") << "PostgreSQL" << 9000;
    QTest::newRow("MySQL, as the session starts") << "MySQL" << 5000;
}

// A Stop ends the login at once, as before there was a bound, and says it
// was stopped, not that it timed out.
void TestLoginBound::stopStillEndsASlowLogin()
{
    QFETCH(QString, type);
    QFETCH(int, stopAfter);
    REQUIRE_SERVER(type);
    const LateProxy proxy(TestSupport::serverTarget(type), 2000);
    const auto stop = ConnectionInterrupter::create();
    std::thread stopper([stop, stopAfter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfter));
        stop->interrupt();
    });
    QElapsedTimer timer;
    timer.start();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, through(proxy, type), QString(),
                                             stop);
    const qint64 elapsed = timer.elapsed();
    stopper.join();
    const QString said = QStringLiteral("%1 ms: %2").arg(elapsed).arg(conn->outcome().text);
    QVERIFY2(!conn->isConnected(), qPrintable(said));
    QVERIFY2(elapsed < stopAfter + 1500, qPrintable(said));
    QVERIFY2(!saysItTimedOut(conn->outcome().text), qPrintable(said));
}

void TestLoginBound::lateAnswerIsTheAnswer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("late");
    QTest::addColumn<bool>("firstOnly"); // only the server's first packet comes late
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("refusal"); // a part of the server's refusal; empty: it connects
    // The refusal comes in the last two seconds before the bound.
    QTest::newRow("PostgreSQL refuses at 8 s, packets 2 s late")
        << "PostgreSQL" << 2000 << false << true << "password authentication failed";
    QTest::newRow("MySQL refuses at 8.6 s, the greeting late") << "MySQL" << 8600 << true << true << "Access denied";
    // The first answer comes at 9.5 s, and the login completes a moment later.
    QTest::newRow("PostgreSQL answers at 9.5 s") << "PostgreSQL" << 9500 << true << false << QString();
    QTest::newRow("MySQL answers at 9.5 s") << "MySQL" << 9500 << true << false << QString();
}

// Whatever the server answers before the bound is the login's answer.
void TestLoginBound::lateAnswerIsTheAnswer()
{
    QFETCH(QString, type);
    QFETCH(int, late);
    QFETCH(bool, firstOnly);
    QFETCH(bool, wrongPassword);
    QFETCH(QString, refusal);
    REQUIRE_SERVER(type);
    const LateProxy proxy(TestSupport::serverTarget(type),
                          [late, firstOnly](int, int packet) { return packet == 0 || !firstOnly ? late : 0; });
    ConnectionDetails details = through(proxy, type);
    if (wrongPassword)
        details.password += QStringLiteral("-wrong");
    QElapsedTimer timer;
    timer.start();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, details);
    const qint64 elapsed = timer.elapsed();
    const QString said = QStringLiteral("%1 ms: %2").arg(elapsed).arg(conn->outcome().text);
    QVERIFY2(elapsed >= late && elapsed < BoundMilliseconds + BoundToleranceMilliseconds, qPrintable(said));
    QVERIFY2(conn->isConnected() == refusal.isEmpty(), qPrintable(said));
    if (refusal.isEmpty()) {
        const auto rs = conn->SelectSQL(QStringLiteral("select 1"));
        QVERIFY2(rs->NextRecord() && rs->getInt(1) == 1, qPrintable(rs->outcome().text));
    } else {
        QVERIFY2(conn->outcome().text.contains(refusal), qPrintable(said));
        QVERIFY2(!saysItTimedOut(conn->outcome().text), qPrintable(said));
    }
}

void TestLoginBound::silentServerEndsAtTheBound_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

// A server that takes the connection and never says a word: the login ends
// at its bound, not before, and says that it timed out.
void TestLoginBound::silentServerEndsAtTheBound()
{
    QFETCH(QString, type);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer timer;
    timer.start();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork,
                                             at(QString::number(silent.serverPort()), type));
    const qint64 elapsed = timer.elapsed();
    const QString said = QStringLiteral("%1 ms: %2").arg(elapsed).arg(conn->outcome().text);
    QVERIFY2(elapsed >= BoundMilliseconds && elapsed < BoundMilliseconds + BoundToleranceMilliseconds,
             qPrintable(said));
    QCOMPARE(conn->outcome().text, QStringLiteral("The login to the server '127.0.0.1' timed out after 10 seconds."));
}

void TestLoginBound::anotherConnectionLeavesTheLoginAlone_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("stop"); // the login is stopped; else its bound ends it
    for (const char *type : {"PostgreSQL", "MySQL"}) {
        QTest::addRow("%s, the bound", type) << type << false;
        QTest::addRow("%s, a Stop", type) << type << true;
    }
}

// A login whose server is slow, and another connection to the same address
// and port, made while the login waits and busy for longer than the login
// may take: the login ends at its own bound, or at once at a Stop, and the
// other connection's statement runs to its end.
void TestLoginBound::anotherConnectionLeavesTheLoginAlone()
{
    QFETCH(QString, type);
    QFETCH(bool, stop);
    REQUIRE_SERVER(type);
    // The login's packets come 4 s late, the other connection's at once.
    const LateProxy proxy(TestSupport::serverTarget(type),
                          [](int connection, int) { return connection == 0 ? 4000 : 0; });
    const int sleepSeconds = stop ? 3 : 12;
    const QString busy = type == QLatin1String("PostgreSQL") ? QStringLiteral("select pg_sleep(%1), 1")
                                                             : QStringLiteral("select sleep(%1), 1");
    QString otherFailure = QStringLiteral("the other connection did not run");
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        DatabaseConnection conn(proxy.target());
        if (!conn.Connect()) {
            otherFailure = conn.outcome().text;
            return;
        }
        const auto rs = conn.SelectSQL(busy.arg(sleepSeconds));
        otherFailure =
            rs->NextRecord() && rs->getInt(2) == 1 ? QString() : QStringLiteral("cut: ") + rs->outcome().text;
    });
    const auto interrupter = ConnectionInterrupter::create();
    QElapsedTimer timer;
    timer.start();
    std::atomic<qint64> stoppedAt{-1};
    std::thread stopper([&] {
        if (!stop)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        stoppedAt.store(timer.elapsed());
        interrupter->interrupt();
    });
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, through(proxy, type), QString(),
                                             interrupter);
    const qint64 elapsed = timer.elapsed();
    stopper.join();
    other.join();
    const QString said = QStringLiteral("%1 ms (stopped at %2): %3").arg(elapsed).arg(stoppedAt.load()).arg(
        conn->outcome().text);
    QVERIFY2(!conn->isConnected(), qPrintable(said));
    if (stop) {
        QVERIFY2(stoppedAt.load() >= 0 && elapsed - stoppedAt.load() < StopWithinMilliseconds, qPrintable(said));
        QCOMPARE(conn->outcome().text, QStringLiteral("The connection was stopped."));
    } else {
        QVERIFY2(elapsed >= BoundMilliseconds && elapsed < BoundMilliseconds + BoundToleranceMilliseconds,
                 qPrintable(said));
        QVERIFY2(saysItTimedOut(conn->outcome().text), qPrintable(said));
    }
    QVERIFY2(otherFailure.isEmpty(), qPrintable(otherFailure));
}

void TestLoginBound::closedConnectionNamesTheServer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("reset");
    for (const char *type : {"PostgreSQL", "MySQL"}) {
        QTest::addRow("%s, closed", type) << type << false;
        QTest::addRow("%s, reset", type) << type << true;
    }
}

// A server that closes the connection during the login: the failure names
// the server and says that it closed the connection.
void TestLoginBound::closedConnectionNamesTheServer()
{
    QFETCH(QString, type);
    QFETCH(bool, reset);
    const ClosingServer server(reset);
    DatabaseConnection conn(server.target(type));
    QVERIFY(!conn.Connect());
    const QString text = conn.outcome().text;
    QVERIFY2(text.contains(QStringLiteral("127.0.0.1")) && text.contains(QStringLiteral("closed the connection")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestLoginBound)
#include "tst_loginbound.moc"
