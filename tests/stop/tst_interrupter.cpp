// What every kind's Stop shares, driven with a client of the test's own: a
// request the server never answers holds neither the connection's close nor
// a further Stop, and the socket shut after it is the connection's own even
// when its number has been given to another file meanwhile.
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClient.h"
#include "platform/RowCursor.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A request that hangs until the test lets it go, as one the network never answers.
class HangingRequest : public CancelRequest {
public:
    void send() override
    {
        entered.release();
        letGo.acquire();
        letGo.release(); // every later request passes at once
    }
    QSemaphore entered;
    QSemaphore letGo;
};

class FakeClient : public DatabaseClient {
public:
    void attach(const ConnectionTarget &, const QVariant &, const ConnectionInterrupter &) override {}
    void detach() override {}
    int socket() const override { return librarySocket; }
    std::shared_ptr<CancelRequest> cancelRequest() override { return request; }
    int librarySocket = -1;
    std::shared_ptr<HangingRequest> request = std::make_shared<HangingRequest>();
};

// Runs call on a thread of its own; true when it returned within ms while
// request hung. The request is let go then in any case, so that a call it
// holds ends too.
bool returnsWhileHanging(HangingRequest &request, int ms, std::function<void()> call)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(call)));
    thread->start();
    const bool returned = thread->wait(QDeadlineTimer(ms));
    request.letGo.release();
    thread->wait();
    return returned;
}

// True when fd's peer has been shut or closed: a read there ends at once with nothing.
bool peerSeesEnd(int fd)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

} // namespace

class TestInterrupter : public QObject {
    Q_OBJECT
private slots:
    void unansweredRequestHoldsNothing();
    void fallbackShutsOnlyTheConnectionsSocket();
};

// The request is on its way and hangs: the connection closes at once, and
// another Stop returns at once. (A request sent under the interrupter's
// lock, as SQL Server's once was, held both.)
void TestInterrupter::unansweredRequestHoldsNothing()
{
    const auto client = std::make_shared<FakeClient>();
    const auto interrupter = ConnectionInterrupter::create();
    interrupter->attach(client, ConnectionTarget(), QVariant());
    interrupter->interrupt();
    QVERIFY(client->request->entered.tryAcquire(1, 5000));

    QVERIFY2(returnsWhileHanging(*client->request, 1000,
                                 [&] {
                                     interrupter->interrupt();
                                     interrupter->connectionClosing();
                                 }),
             "a second Stop or the close waits for the request");
}

// The library closed its socket and the number now belongs to another file:
// the fallback shuts the connection's own socket, and that file keeps working.
void TestInterrupter::fallbackShutsOnlyTheConnectionsSocket()
{
    int connection[2], other[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, connection), 0);
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
    const auto client = std::make_shared<FakeClient>();
    client->librarySocket = connection[0];
    const auto interrupter = ConnectionInterrupter::create();
    interrupter->attach(client, ConnectionTarget(), QVariant());

    // As a library does when its server drops the connection; the number
    // is reused at once.
    QCOMPARE(::dup2(other[0], connection[0]), connection[0]);
    ::close(other[0]);
    const int reused = connection[0];

    QElapsedTimer sinceStop;
    sinceStop.start();
    interrupter->interrupt(); // the request hangs: the fallback follows
    QVERIFY(client->request->entered.tryAcquire(1, 5000));
    QVERIFY2(QTest::qWaitFor([&] { return peerSeesEnd(connection[1]); },
                             ConnectionInterrupter::ShutDownMilliseconds + 2000),
             "the connection's socket was not shut");
    // The fallback's time has passed, with some room: whatever it shuts is shut.
    QTest::qWait(int(qMax<qint64>(0, ConnectionInterrupter::ShutDownMilliseconds + 500 - sinceStop.elapsed())));
    QCOMPARE(::send(reused, "x", 1, MSG_NOSIGNAL), ssize_t(1));
    char c = 0;
    QCOMPARE(::recv(other[1], &c, 1, MSG_DONTWAIT), ssize_t(1));
    QVERIFY(!peerSeesEnd(other[1]));

    interrupter->connectionClosing();
    client->request->letGo.release();
    for (int fd : {reused, connection[1], other[1]})
        ::close(fd);
}

QTEST_GUILESS_MAIN(TestInterrupter)
#include "tst_interrupter.moc"
