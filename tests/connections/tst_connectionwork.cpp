// Work that connects, run on a thread of its own: the caller's wait ends
// with the work's answer or at once on a Stop; what the work holds it holds
// until the caller lets it go; a stopped work still in its connect ends by
// itself, and the exit waits for it.
#include "core/connections/ConnectionWork.h"
#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"
#include "testsupport/CoreTestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace TestSupport;

namespace {

// A Stop ends the caller's wait within this.
constexpr qint64 StopEndsWaitWithinMs = 500;

int connectThreads()
{
    return threadsNamed(ConnectionWork::ThreadName);
}

} // namespace

namespace {

// Starts work and runs the event loop until it has ended.
ConnectionWork::End runToEnd(ConnectionWork &work)
{
    if (!work.start())
        return ConnectionWork::End::NoThread;
    if (!QTest::qWaitFor([&work] { return work.hasEnded(); }, 60000))
        qWarning("the work did not end");
    return work.end();
}

} // namespace

class TestConnectionWork : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void answerEndsTheWaitAndTheHoldEndsWithTheWork();
    void stopEndsTheWaitOfALoginThatWaits_data();
    void stopEndsTheWaitOfALoginThatWaits();
};

void TestConnectionWork::cleanup()
{
    // Every work's thread ends by itself, within the login's bound.
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
    // A thread that has told its end leaves the system's list a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(connectThreads(), 0, 1000);
}

// A proven connection is held, on the work's thread, until the caller lets
// the work go; the caller's wait ended with the answer, long before.
void TestConnectionWork::answerEndsTheWaitAndTheHoldEndsWithTheWork()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    auto connected = std::make_shared<Outcome>();
    auto released = std::make_shared<std::atomic<bool>>(false);
    {
        ConnectionWork work([connected, released](ConnectionWork::Worker &worker) {
            const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::ServerCheck,
                                                     detailsFor(QStringLiteral("PostgreSQL")), QString(),
                                                     worker.interrupter());
            *connected = conn->outcome();
            worker.answer();
            worker.holdUntilReleased();
            released->store(true);
        });
        QCOMPARE(runToEnd(work), ConnectionWork::End::Answered);
        QVERIFY2(*connected, qPrintable(connected->text));
        // Still held a while later.
        QTest::qWait(300);
        QVERIFY(!released->load());
        QCOMPARE(connectThreads(), 1);
    }
    QVERIFY(QTest::qWaitFor([&] { return released->load(); }, 5000));
}

void TestConnectionWork::stopEndsTheWaitOfALoginThatWaits_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
    QTest::newRow("SQL Server") << "SQL Server";
}

// A server that takes the connection and never answers: the client library
// waits in its connect, and a Stop ends the caller's wait all the same. The
// connect's socket is left uncut, as for a connect that cannot be told
// apart, so that the wait does not depend on the cut.
void TestConnectionWork::stopEndsTheWaitOfALoginThatWaits()
{
    QFETCH(QString, type);
    ConnectionInterrupter::leaveConnectsForTests = true;
    const auto cutAgain = qScopeGuard([] { ConnectionInterrupter::leaveConnectsForTests = false; });
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ConnectionDetails details{.kind = databaseKindOf(type),
                              .host = QStringLiteral("127.0.0.1"),
                              .port = QString::number(silent.serverPort()),
                              .username = QStringLiteral("u"),
                              .password = QStringLiteral("p")};
    auto answered = std::make_shared<std::atomic<bool>>(false);
    ConnectionWork work([details, answered](ConnectionWork::Worker &worker) {
        ConnectionRecipe::open(ConnectionRecipe::Purpose::ServerCheck, details, QString(), worker.interrupter());
        answered->store(true);
    });
    QElapsedTimer sinceStop;
    QTimer::singleShot(1000, &work, [&] {
        sinceStop.start();
        work.stop();
    });
    QCOMPARE(runToEnd(work), ConnectionWork::End::Stopped);
    QVERIFY2(sinceStop.isValid() && sinceStop.elapsed() < StopEndsWaitWithinMs,
             qPrintable(QString::number(sinceStop.elapsed())));
    // The library is still in its connect, which ends by its own bound.
    QVERIFY(!answered->load());
    QCOMPARE(connectThreads(), 1);
}

QTEST_GUILESS_MAIN(TestConnectionWork)
#include "tst_connectionwork.moc"
