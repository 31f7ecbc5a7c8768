#pragma once
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>

// A proxy in front of a server on 127.0.0.1 that forwards each new
// connection its rule lets through (asked with the connection's number,
// from 0) and takes the others without a word, as a server or proxy that
// hangs does. It runs on a thread of its own, so that it forwards while the
// test waits in a call; the rule is asked on that thread.
class ForwardingProxy {
public:
    using Rule = std::function<bool(int connection)>;

    ForwardingProxy(const QString &host, quint16 port, Rule forwards) : m_forwards(std::move(forwards))
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [&] { setUp(host, port); }, Qt::BlockingQueuedConnection);
    }
    ~ForwardingProxy()
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(&m_context, [&] {
            qDeleteAll(m_context.children());
            m_context.moveToThread(home);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ForwardingProxy(const ForwardingProxy &) = delete;
    ForwardingProxy &operator=(const ForwardingProxy &) = delete;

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
                if (!m_forwards(m_connections.fetch_add(1)))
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

    const Rule m_forwards;
    QThread m_thread;
    QObject m_context;
    quint16 m_port = 0;
    std::atomic<int> m_connections{0};
};
