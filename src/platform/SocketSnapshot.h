#pragma once
#include <QString>

#include <sys/types.h>
#include <vector>

// The sockets this process holds at one moment, each by the kernel's
// identity for it (not its descriptor's number, which is reused). Taken
// right before a connection is made, it tells apart the socket that the
// connect made, for a client library that does not say which it is.
class SocketSnapshot {
public:
    static SocketSnapshot take();

    // A duplicate (close-on-exec) of the one TCP socket made since the
    // snapshot and connected, or still connecting, to host, a numeric
    // address, at port (empty: any port); -1 for a host name, or when there
    // is none or more than one: another thread that connected to the same
    // server meanwhile makes the answer ambiguous, and a wrong socket must
    // never be shut.
    int duplicateNewSocket(const QString &host, const QString &port) const;

private:
    std::vector<ino_t> m_sockets; // sorted
};
