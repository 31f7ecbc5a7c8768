/*
 * Serves canned HTTP replies to the tests. Each new connection gets a read handler that buffers
 * its bytes per socket until the blank line that ends the headers. The handler then takes the path
 * from the request line and records it. A path whose reply is set to Hold parks its socket in the
 * held list; any other path is answered at once and the connection is closed. releaseHeld later
 * answers the parked sockets that are still connected, so a test chooses when a reply arrives.
 */
#include "CannedHttpServer.h"

#include <QTcpSocket>

namespace {
// Only the three statuses the tests use get their own phrase; any other code still yields a
// well-formed status line with a generic phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
} // namespace

CannedHttpServer::CannedHttpServer()
{
    connect(this, &QTcpServer::newConnection, this, &CannedHttpServer::onNewConnection);
}

bool CannedHttpServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString CannedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void CannedHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Drops the socket's partial-request buffer once the socket has been deleted after
        // disconnecting, so the hash keeps no entry for a dead pointer.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void CannedHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // Only the request line is used; whatever followed the headers is discarded, since a
    // connection carries a single request.
    buffer.clear();
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    requests << path;
    if (m_replies.value(path).mode == Mode::Hold) {
        m_held.append({socket, path});
        return;
    }
    answer(socket, path);
}

void CannedHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    const auto it = m_replies.constFind(path);
    Reply reply;
    if (it == m_replies.constEnd()) {
        reply.status = 404;
        reply.body = "<html><body><h1>Not Found</h1></body></html>";
    } else {
        reply = *it;
    }
    // CutOff announces 1000 bytes more than it sends: a 13-byte body claims 1013. The client
    // therefore sees the connection close before the body is complete.
    const qsizetype announced = reply.mode == Mode::CutOff ? reply.body.size() + 1000 : reply.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    socket->flush();
    socket->disconnectFromHost();
}

int CannedHttpServer::heldOpen() const
{
    int open = 0;
    for (const auto &[socket, path] : m_held)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

void CannedHttpServer::releaseHeld()
{
    const auto held = m_held;
    m_held.clear();
    for (const auto &[socket, path] : held) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Turning a Hold reply into Answer stores it, so a later request for the same path is
        // answered rather than parked again.
        Reply r = m_replies.value(path);
        if (r.mode == Mode::Hold) {
            r.mode = Mode::Answer;
            m_replies.insert(path, r);
        }
        answer(socket, path);
    }
}
