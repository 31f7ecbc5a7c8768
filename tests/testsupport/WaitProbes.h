#pragma once
// What the tests of waits under the status window share: a server that never
// answers, and a watch on the event loop.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>

namespace TestSupport {

// Takes connections (the system completes them) and never says a word.
class SilentServer {
public:
    SilentServer() { m_server.listen(QHostAddress::LocalHost); }
    QString port() const { return QString::number(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// Times the event loop while something waits: a tick every few
// milliseconds, and the longest gap between two.
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_last.restart()); });
        m_last.start();
        m_timer.start(20);
    }
    qint64 longestGap() const { return std::max(m_longest, m_last.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_longest = 0;
};

} // namespace TestSupport
