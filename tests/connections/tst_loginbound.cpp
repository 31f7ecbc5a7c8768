// A login ends within its one bound, whatever part of it the server is
// slow in: its greeting, the password's exchange, or the statements the
// program runs as the session starts. Every packet of the
// server comes late through a proxy of the test's own; a login whose round
// trips all fit connects, one whose do not fails in time and says so.
#include "core/connections/ConnectionRecipe.h"
#include "platform/ConnectionInterrupter.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/LateProxy.h"

#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {

// The login's bound, with room for a loaded machine.
constexpr qint64 LoginLimitMilliseconds = ConnectionRecipe::LoginTimeoutSeconds * 1000 + 2000;

ConnectionDetails through(const LateProxy &proxy, const QString &type)
{
    ConnectionDetails d = TestSupport::detailsFor(type);
    d.host = proxy.target().host;
    d.port = proxy.target().port;
    return d;
}

bool saysItTimedOut(const QString &text)
{
    // The program's own words, or libpq's when its own timeout came first.
    return text.contains(QStringLiteral("timed out")) || text.contains(QStringLiteral("timeout expired"));
}

} // namespace

class TestLoginBound : public QObject {
    Q_OBJECT
private slots:
    void slowServerLoginEndsInTime_data();
    void slowServerLoginEndsInTime();
    void stopStillEndsASlowLogin_data();
    void stopStillEndsASlowLogin();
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

QTEST_GUILESS_MAIN(TestLoginBound)
#include "tst_loginbound.moc"
