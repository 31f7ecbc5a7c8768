#pragma once
#include "platform/DatabaseConnection.h"
#include "testsupport/ForwardingProxy.h"

// A proxy that forwards its first connection to a server and takes every
// later one without a word, as a stuck proxy does: a cancel request sent
// through it is never answered.
class StuckProxy {
public:
    explicit StuckProxy(const ConnectionTarget &server)
        : m_proxy(server.host.isEmpty() ? QStringLiteral("127.0.0.1") : server.host, server.port.toUShort(),
                  [](int connection) { return connection == 0; }),
          m_target(server)
    {
        m_target.host = QStringLiteral("127.0.0.1");
        m_target.port = QString::number(m_proxy.port());
    }
    // The server's target, through the proxy.
    const ConnectionTarget &target() const { return m_target; }
    int connections() const { return m_proxy.connections(); }

private:
    ForwardingProxy m_proxy;
    ConnectionTarget m_target;
};
