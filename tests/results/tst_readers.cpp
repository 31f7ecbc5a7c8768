// How the row readers wait for the server: rows read while the server is
// still producing reach the list without waiting for the next row, and a
// Stop whose cancel request the network never answers still ends the
// reading and leaves nothing behind that the program's exit waits for.
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"
#include "testsupport/CoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

using namespace TestSupport;
using EndReason = DisplayResultsThread::EndReason;

namespace {

// Rows sent at once, and then the server pauses far longer than any wait
// below before the next one. Each row is wider than the servers' send
// buffers, so that it leaves the server as soon as it is made; all but the
// end of the last, which the server keeps in its buffer through the pause.
constexpr int BurstRows = 299;
constexpr int BurstRowsSent = BurstRows - 1;
constexpr int PauseSeconds = 30;

QString burstStatement(const QString &type)
{
    if (type == QLatin1String("PostgreSQL"))
        return QStringLiteral("select x, repeat('x', 20000) from generate_series(1, %1) x "
                              "where case when x = %2 then pg_sleep(%3) is not null else true end")
            .arg(BurstRows + 10).arg(BurstRows + 1).arg(PauseSeconds);
    return QStringLiteral("select seq, repeat('x', 20000) from seq_1_to_%1 "
                          "where case when seq = %2 then sleep(%3) = 0 else true end")
        .arg(BurstRows + 10).arg(BurstRows + 1).arg(PauseSeconds);
}

// A proxy that forwards its first connection to a server and takes every
// later one without a word, as a stuck proxy does: a cancel request sent
// through it is never answered. It runs on a thread of its own, so that it
// forwards while the test waits.
class StuckProxy {
public:
    StuckProxy(const QString &host, quint16 port)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [&] { setUp(host, port); }, Qt::BlockingQueuedConnection);
    }
    ~StuckProxy()
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(&m_context, [&] {
            qDeleteAll(m_context.children());
            m_context.moveToThread(home);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    void setUp(const QString &host, quint16 port)
    {
        auto *server = new QTcpServer(&m_context);
        server->listen(QHostAddress::LocalHost);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, &m_context, [this, server, host, port] {
            while (QTcpSocket *client = server->nextPendingConnection()) {
                client->setParent(&m_context);
                if (m_connections.fetch_add(1) > 0)
                    continue; // taken, never answered
                auto *upstream = new QTcpSocket(&m_context);
                auto pipe = [](QTcpSocket *from, QTcpSocket *to) {
                    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
                    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
                };
                pipe(client, upstream);
                pipe(upstream, client);
                // What the client sends before the server is reached waits in
                // the client socket, and is forwarded once it is.
                QObject::connect(upstream, &QTcpSocket::connected, upstream,
                                 [client, upstream] { upstream->write(client->readAll()); });
                upstream->connectToHost(host, port);
            }
        });
    }

    QThread m_thread;
    QObject m_context;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};

} // namespace

class TestReaders : public QObject {
    Q_OBJECT
private slots:
    void rowsReachTheListWhileTheServerPauses_data();
    void rowsReachTheListWhileTheServerPauses();
    void unansweredCancelBlocksNothing();
};

void TestReaders::rowsReachTheListWhileTheServerPauses_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

// Rows that have come wait in the worker only as long as a batch may: the
// list shows the whole burst while the server still works on the next row,
// and a Stop keeps exactly those rows.
void TestReaders::rowsReachTheListWhileTheServerPauses()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);

    ResultsModel model;
    DisplayResultsThread fill(serverTarget(type), burstStatement(type), &model);
    QSignalSpy readFailed(&fill, &DisplayResultsThread::ReadFailed);
    fill.Run();
    QVERIFY2(QTest::qWaitFor([&] { return model.rowCount() >= BurstRowsSent; }, PauseSeconds * 1000 / 3),
             qPrintable(QStringLiteral("%1 rows shown of %2 sent").arg(model.rowCount()).arg(BurstRowsSent)));
    QVERIFY(fill.isRunning()); // the server is still in its pause

    fill.Terminate();
    QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 5000));
    QCOMPARE(fill.endReason(), EndReason::Stopped);
    QCOMPARE(readFailed.count(), 0);
    const int rows = model.rowCount();
    QVERIFY2(rows >= BurstRowsSent && rows <= BurstRows, qPrintable(QString::number(rows)));
    QCOMPARE(fill.RowCount(), qint64(rows));
    QCOMPARE(model.data(model.index(rows - 1, 0)).toString(), QString::number(rows));
}

// A Stop whose cancel request goes to a proxy that never answers: the fill
// ends for the window at once, the worker ends soon after (its connection is
// given up), and no thread the program's exit waits for is left hanging.
void TestReaders::unansweredCancelBlocksNothing()
{
    const QString type = QStringLiteral("PostgreSQL");
    REQUIRE_SERVER(type);
    ConnectionTarget target = serverTarget(type);
    StuckProxy proxy(target.host.isEmpty() ? QStringLiteral("127.0.0.1") : target.host, target.port.toUShort());
    target.host = QStringLiteral("127.0.0.1");
    target.port = QString::number(proxy.port());
    const int workersBefore = TestSupport::resultsWorkerThreads();

    {
        ResultsModel model;
        DisplayResultsThread fill(target, burstStatement(type), &model);
        fill.Run();
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() > 0; }, 20000));
        fill.Terminate();
        QVERIFY(QTest::qWaitFor([&] { return fill.isFinished(); }, 1000));
        QCOMPARE(fill.endReason(), EndReason::Stopped);
        QVERIFY(fill.RowCount() > 0);
        QCOMPARE(qint64(model.rowCount()), fill.RowCount());
        // The cancel request went through the proxy, and hangs there.
        QVERIFY(QTest::qWaitFor([&] { return proxy.connections() > 1; }, 5000));
    }
    QVERIFY2(QTest::qWaitFor([&] { return TestSupport::resultsWorkerThreads() <= workersBefore; }, 10000),
             "the worker still waits for the server");
    QVERIFY2(QThreadPool::globalInstance()->waitForDone(5000), "a pool thread waits on the network");
}

QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"
