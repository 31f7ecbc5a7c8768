#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 that answers GETs with canned replies,
// one request per connection, and records the paths asked for.
class CannedHttpServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Mode {
        Answer, // status line, headers and the whole body
        Hold,   // read the request and never answer (until release())
        CutOff, // announce a longer body than is sent, then close
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html";
        Mode mode = Mode::Answer;
    };

    CannedHttpServer();
    bool start();
    QString baseUrl() const;

    void setReply(const QString &path, const Reply &reply) { m_replies.insert(path, reply); }
    void clearReplies() { m_replies.clear(); requests.clear(); }
    // Answers every held request with what is now set for its path.
    void releaseHeld();
    // Held requests whose client is still connected.
    int heldOpen() const;

    QStringList requests;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);

    QHash<QString, Reply> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, QString>> m_held;
};
