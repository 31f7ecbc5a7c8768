// A cancel request ends within its own bound when the network never answers
// it, and a client that names no socket of its own gets the one its connect
// made, only when nothing else could be mistaken for it.
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClient.h"
#include "platform/SocketSnapshot.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/StuckProxy.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A TCP connection to 127.0.0.1:port, or -1.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

ino_t identity(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestCancelRequests : public QObject {
    Q_OBJECT
private slots:
    void requestEndsWithinItsBound_data();
    void requestEndsWithinItsBound();
    void newSocketOnlyWhenUnambiguous_data();
    void newSocketOnlyWhenUnambiguous();
    void connectNotYetTakenIsFoundAndCut_data();
    void connectNotYetTakenIsFoundAndCut();
};

void TestCancelRequests::requestEndsWithinItsBound_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

// The connection goes through a proxy that forwards it, and takes the
// request's own connection without ever answering: the request gives up at
// its bound (PostgreSQL's waited for the answer without end).
void TestCancelRequests::requestEndsWithinItsBound()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);
    auto proxy = std::make_unique<StuckProxy>(TestSupport::serverTarget(type));
    DatabaseConnection conn(proxy->target());
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    // A client of the test's own on the same connection: its request is sent
    // and timed alone, with no round of the interrupter's around it.
    const auto client = DatabaseClient::create(proxy->target().kind);
    const auto interrupter = ConnectionInterrupter::create();
    client->attach(proxy->target(), conn.database().driver()->handle(), *interrupter);
    const std::shared_ptr<CancelRequest> request = client->cancelRequest();
    QVERIFY(request);

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QThread> sender(QThread::create([request] { request->send(); }));
    sender->start();
    const bool returned = sender->wait(QDeadlineTimer(CancelRequest::BoundMilliseconds + 2000));
    const qint64 elapsed = timer.elapsed();
    const int proxied = proxy->connections();
    proxy.reset(); // a request that still waits is answered by the close
    sender->wait();
    client->detach();

    QVERIFY2(proxied > 1, "the request never reached the proxy");
    QVERIFY2(returned, "the request still waits for the server");
    // It did wait: the proxy took its connection and said nothing.
    QVERIFY2(elapsed >= CancelRequest::BoundMilliseconds - 500, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

void TestCancelRequests::newSocketOnlyWhenUnambiguous_data()
{
    QTest::addColumn<int>("toTargetBefore");
    QTest::addColumn<int>("toTargetAfter");
    QTest::addColumn<int>("elsewhereAfter");
    QTest::addColumn<bool>("portKnown");
    QTest::addColumn<bool>("found");
    QTest::newRow("the one new connection") << 1 << 1 << 1 << true << true;
    QTest::newRow("port not known") << 0 << 1 << 0 << false << true;
    QTest::newRow("two new to the target") << 0 << 2 << 0 << true << false;
    QTest::newRow("only older ones") << 1 << 0 << 1 << true << false;
    QTest::newRow("port not known, another port") << 0 << 1 << 1 << false << false;
}

void TestCancelRequests::newSocketOnlyWhenUnambiguous()
{
    QFETCH(int, toTargetBefore);
    QFETCH(int, toTargetAfter);
    QFETCH(int, elsewhereAfter);
    QFETCH(bool, portKnown);
    QFETCH(bool, found);
    QTcpServer target, elsewhere;
    QVERIFY(target.listen(QHostAddress::LocalHost) && elsewhere.listen(QHostAddress::LocalHost));
    std::vector<int> open;
    auto connectMany = [&](quint16 port, int count) {
        for (int i = 0; i < count; ++i)
            open.push_back(connectTo(port));
    };
    connectMany(target.serverPort(), toTargetBefore);
    const SocketSnapshot before = SocketSnapshot::take();
    const size_t newFrom = open.size();
    connectMany(target.serverPort(), toTargetAfter);
    connectMany(elsewhere.serverPort(), elsewhereAfter);
    QVERIFY(std::find(open.begin(), open.end(), -1) == open.end());

    const int socket = before.duplicateNewSocket(QStringLiteral("127.0.0.1"),
                                                 portKnown ? QString::number(target.serverPort()) : QString());
    QCOMPARE(socket >= 0, found);
    if (found) {
        QCOMPARE(identity(socket), identity(open[newFrom]));
        QVERIFY(socket != open[newFrom]); // the program's own duplicate
        ::close(socket);
    }
    for (int fd : open)
        ::close(fd);
}

// A server whose queue of connections to take is full drops the next one's
// first packets: that connect waits with no peer yet. It is told apart all
// the same (by where it goes) and shutting it ends the wait at once.
void TestCancelRequests::connectNotYetTakenIsFoundAndCut_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4") << "127.0.0.1";
    QTest::newRow("IPv6") << "::1";
}

void TestCancelRequests::connectNotYetTakenIsFoundAndCut()
{
    QFETCH(QString, host);
    const bool v6 = host.contains(QLatin1Char(':'));
    sockaddr_storage address{};
    socklen_t size = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
    } else {
        auto *in = reinterpret_cast<sockaddr_in *>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    auto *where = reinterpret_cast<sockaddr *>(&address);
    const int full = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::vector<int> open{full};
    const auto closeOpen = qScopeGuard([&open] {
        for (int fd : open)
            if (fd >= 0)
                ::close(fd);
    });
    QVERIFY(full >= 0 && ::bind(full, where, size) == 0 && ::listen(full, 0) == 0
            && ::getsockname(full, where, &size) == 0);
    const quint16 port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                  : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    // The queue holds one connection: this one.
    const int queued = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    open.push_back(queued);
    QVERIFY(queued >= 0 && ::connect(queued, where, size) == 0);

    const SocketSnapshot before = SocketSnapshot::take();
    const int waiting = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    open.push_back(waiting);
    QVERIFY(::connect(waiting, where, size) != 0 && errno == EINPROGRESS);
    // Still waiting, with no peer.
    pollfd poll{.fd = waiting, .events = POLLOUT, .revents = 0};
    QCOMPARE(::poll(&poll, 1, 300), 0);
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    QVERIFY(::getpeername(waiting, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0);

    // Another port is another server.
    QCOMPARE(before.duplicateNewSocket(host, QString::number(port == 65535 ? 1 : port + 1)), -1);
    const int socket = before.duplicateNewSocket(host, QString::number(port));
    QVERIFY(socket >= 0);
    QCOMPARE(identity(socket), identity(waiting));
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    QCOMPARE(::poll(&poll, 1, 1000), 1);
    int error = 0;
    socklen_t errorSize = sizeof error;
    QVERIFY(::getsockopt(waiting, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0);
    QVERIFY2(error != 0, "the connect went through");
}

QTEST_GUILESS_MAIN(TestCancelRequests)
#include "tst_cancelrequests.moc"
