#pragma once
#include "testsupport/ForwardingProxy.h"

#include <atomic>

// A proxy in front of a server that forwards every connection until it is
// silenced, and from then on takes each new connection without a word, as
// a server does that hangs: the program lists what it likes through it, and
// its next login waits. Connections made before go on being forwarded.
class SilencingProxy {
public:
    SilencingProxy(const QString &host, quint16 port)
        : m_proxy(host, port, [this](int) {
              if (!m_silent)
                  return true;
              ++m_silentConnections;
              return false;
          })
    {
    }

    QString port() const { return QString::number(m_proxy.port()); }
    void silence() { m_silent = true; }
    // The connections taken since silence().
    int silentConnections() const { return m_silentConnections.load(); }

private:
    // Before the proxy: its thread asks them until it has gone.
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_silentConnections{0};
    ForwardingProxy m_proxy;
};
