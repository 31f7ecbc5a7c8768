#pragma once
#include "platform/DatabaseConnection.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

// A proxy that forwards every connection to a server and hands the client
// the server's packets late, as a slow network does: with the same lateness
// for each, every round trip of a login takes that long. What the client
// sends goes on at once. It runs on a thread of its own, so that it forwards while the
// test waits.
class LateProxy {
public:
    // How late a packet of the server is handed over, in milliseconds, by
    // the number of its connection and its own (each from 0); asked on the
    // proxy's thread. A packet never overtakes one before it.
    using Lateness = std::function<int(int connection, int packet)>;

    LateProxy(const ConnectionTarget &server, int lateMilliseconds)
        : LateProxy(server, [lateMilliseconds](int, int) { return lateMilliseconds; })
    {
    }
    LateProxy(const ConnectionTarget &server, Lateness lateness) : m_target(server), m_late(std::move(lateness))
    {
        const QString host = server.host.isEmpty() ? QStringLiteral("127.0.0.1") : server.host;
        const quint16 port = server.port.toUShort();
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [&] { setUp(host, port); }, Qt::BlockingQueuedConnection);
        m_target.host = QStringLiteral("127.0.0.1");
        m_target.port = QString::number(m_port);
    }
    ~LateProxy()
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(&m_context, [&] {
            qDeleteAll(m_context.children());
            m_context.moveToThread(home);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    LateProxy(const LateProxy &) = delete;
    LateProxy &operator=(const LateProxy &) = delete;

    // The server's target, through the proxy.
    const ConnectionTarget &target() const { return m_target; }
    int connections() const { return m_connections.load(); }

private:
    // The server's packets on their way to one client, each with the time it is due.
    struct Held {
        qint64 due;
        QByteArray bytes;
        bool closes; // the server closed: the client is closed once what came before is handed over
    };
    struct Pipe {
        int connection = 0;
        int packets = 0; // handed to hold() so far
        QPointer<QTcpSocket> client;
        std::deque<Held> held;
    };

    void setUp(const QString &host, quint16 port)
    {
        m_clock.start();
        auto *server = new QTcpServer(&m_context);
        server->listen(QHostAddress::LocalHost);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, &m_context, [this, server, host, port] {
            while (QTcpSocket *client = server->nextPendingConnection()) {
                client->setParent(&m_context);
                auto *upstream = new QTcpSocket(&m_context);
                auto pipe = std::make_shared<Pipe>();
                pipe->connection = m_connections.fetch_add(1);
                pipe->client = client;
                QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
                    if (upstream->state() == QAbstractSocket::ConnectedState)
                        upstream->write(client->readAll());
                });
                QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
                // What the client sends before the server is reached waits in
                // the client socket, and is forwarded once it is.
                QObject::connect(upstream, &QTcpSocket::connected, upstream,
                                 [client, upstream] { upstream->write(client->readAll()); });
                QObject::connect(upstream, &QTcpSocket::readyRead, &m_context,
                                 [this, upstream, pipe] { hold(pipe, upstream->readAll(), false); });
                QObject::connect(upstream, &QTcpSocket::disconnected, &m_context,
                                 [this, pipe] { hold(pipe, QByteArray(), true); });
                upstream->connectToHost(host, port);
            }
        });
    }

    void hold(const std::shared_ptr<Pipe> &pipe, const QByteArray &bytes, bool closes)
    {
        const int late = m_late(pipe->connection, pipe->packets++);
        pipe->held.push_back({m_clock.elapsed() + late, bytes, closes});
        QTimer::singleShot(late, Qt::PreciseTimer, &m_context, [this, pipe] { handOver(pipe); });
    }

    // Hands the client what is due, in the order it came.
    void handOver(const std::shared_ptr<Pipe> &pipe)
    {
        while (!pipe->held.empty() && pipe->held.front().due <= m_clock.elapsed()) {
            const Held next = pipe->held.front();
            pipe->held.pop_front();
            if (!pipe->client)
                continue;
            if (next.closes)
                pipe->client->disconnectFromHost();
            else
                pipe->client->write(next.bytes);
        }
        if (!pipe->held.empty())
            QTimer::singleShot(int(pipe->held.front().due - m_clock.elapsed()) + 1, Qt::PreciseTimer, &m_context,
                               [this, pipe] { handOver(pipe); });
    }

    QThread m_thread;
    QObject m_context;
    QElapsedTimer m_clock;
    ConnectionTarget m_target;
    const Lateness m_late;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};
