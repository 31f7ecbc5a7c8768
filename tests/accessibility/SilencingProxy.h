#pragma once
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

// A proxy in front of a server that forwards every connection until it is
// silenced, and from then on takes each new connection without a word, as
// a server does that hangs: the program lists what it likes through it, and
// its next login waits. Connections made before go on being forwarded. It
// runs on a thread of its own, so that it forwards while the test waits in
// a call.
class SilencingProxy {
public:
    SilencingProxy(const QString &host, quint16 port)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [&] { setUp(host, port); }, Qt::BlockingQueuedConnection);
    }
    ~SilencingProxy()
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(&m_context, [&] {
            qDeleteAll(m_context.children());
            m_context.moveToThread(home);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SilencingProxy(const SilencingProxy &) = delete;
    SilencingProxy &operator=(const SilencingProxy &) = delete;

    QString port() const { return QString::number(m_port); }
    void silence() { m_silent = true; }
    // The connections taken since silence().
    int silentConnections() const { return m_silentConnections.load(); }

private:
    void setUp(const QString &host, quint16 port)
    {
        auto *server = new QTcpServer(&m_context);
        server->listen(QHostAddress::LocalHost);
        m_port = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, &m_context, [this, server, host, port] {
            while (QTcpSocket *client = server->nextPendingConnection()) {
                client->setParent(&m_context);
                if (m_silent) {
                    ++m_silentConnections;
                    continue; // taken, never answered
                }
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
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_silentConnections{0};
};
