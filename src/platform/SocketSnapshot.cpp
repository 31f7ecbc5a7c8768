/*
 * Picks out the TCP socket a connect made, for a caller that only knows the host and port it
 * connected to. take lists the process's descriptors under /proc/self/fd and keeps the sorted
 * inodes of the sockets among them; it must run before the connect. duplicateNewSocket later turns
 * the numeric host into addresses and walks the descriptors again, looking at each through a
 * duplicate. It keeps the one stream socket not in the snapshot whose peer matches; for a socket
 * still connecting, the peer comes from the kernel's TCP tables through ConnectingSockets, which
 * reads them at most once per call.
 */
#include "SocketSnapshot.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls visit(fd) for every descriptor the process has open now.
template <class Visit>
void forEachDescriptor(Visit visit)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    // The directory's own descriptor shows up in its listing, so it is skipped; closedir closes
    // it.
    const int own = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries such as "." and ".." have no digits, so end stays at d_name and they are
        // skipped.
        if (end != entry->d_name && *end == '\0' && fd != own)
            visit(int(fd));
    }
    ::closedir(dir);
}

// The socket's inode, or 0 when fd is not a socket.
ino_t socketIdentity(int fd)
{
    struct stat st {};
    // Callers take 0 to mean "not a socket", so a socket inode is always nonzero here.
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

// An IPv4 address seen through an IPv6 socket as the IPv4 address itself.
sockaddr_storage plain(const sockaddr_storage &address)
{
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    if (address.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
        return address;
    sockaddr_storage v4{};
    auto *in = reinterpret_cast<sockaddr_in *>(&v4);
    in->sin_family = AF_INET;
    in->sin_port = v6->sin6_port;
    std::memcpy(&in->sin_addr, v6->sin6_addr.s6_addr + 12, 4);
    return v4;
}

bool sameAddress(const sockaddr_storage &a, const sockaddr_storage &b, bool comparePorts)
{
    // Differing families never match, so both sides must pass through plain first.
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto *x = reinterpret_cast<const sockaddr_in *>(&a);
        const auto *y = reinterpret_cast<const sockaddr_in *>(&b);
        return x->sin_addr.s_addr == y->sin_addr.s_addr && (!comparePorts || x->sin_port == y->sin_port);
    }
    if (a.ss_family == AF_INET6) {
        const auto *x = reinterpret_cast<const sockaddr_in6 *>(&a);
        const auto *y = reinterpret_cast<const sockaddr_in6 *>(&b);
        return std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0
            && (!comparePorts || x->sin6_port == y->sin6_port);
    }
    // Any other family, such as a Unix socket, never matches.
    return false;
}

// Where a socket still waiting for the server to take its connection is
// connecting to: such a socket has no peer yet, but the kernel's table of
// TCP sockets names its destination (hexadecimal, addresses in the
// machine's own byte order, ports in host order).
class ConnectingSockets {
public:
    bool destination(ino_t id, sockaddr_storage &out)
    {
        // Both tables are read only when the first socket that has no peer asks.
        if (!m_read) {
            read("/proc/self/net/tcp", AF_INET);
            read("/proc/self/net/tcp6", AF_INET6);
            m_read = true;
        }
        for (const auto &[socket, address] : m_sockets) {
            if (socket == id) {
                out = address;
                return true;
            }
        }
        return false;
    }

private:
    void read(const char *table, int family)
    {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            return;
        // The first line is the heading.
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl, local, remote, state, ..., inode (the tenth)
            if (fields.size() < 10 || fields[3] != QByteArrayLiteral("02")) // SYN sent
                continue;
            bool ok = false;
            // The inode is decimal; 0 would clash with socketIdentity's "not a socket", so such a
            // line is dropped.
            const ino_t id = fields[9].toULongLong(&ok);
            const QList<QByteArray> remote = fields[2].split(':');
            if (!ok || id == 0 || remote.size() != 2)
                continue;
            const QByteArray &address = remote[0];
            // The port is hexadecimal: "1538" is 5432.
            const uint port = remote[1].toUInt(&ok, 16);
            if (!ok || port > 65535)
                continue;
            sockaddr_storage destination{};
            if (family == AF_INET && address.size() == 8) {
                auto *in = reinterpret_cast<sockaddr_in *>(&destination);
                in->sin_family = AF_INET;
                in->sin_port = htons(quint16(port));
                // The 8 hex digits are a word in the machine's byte order, so its bytes copied as
                // they are give network order: on a little-endian machine "0100007F" gives
                // 127.0.0.1.
                const quint32 word = address.toUInt(&ok, 16);
                std::memcpy(&in->sin_addr, &word, 4);
            } else if (family == AF_INET6 && address.size() == 32) {
                auto *in6 = reinterpret_cast<sockaddr_in6 *>(&destination);
                in6->sin6_family = AF_INET6;
                in6->sin6_port = htons(quint16(port));
                for (int i = 0; i < 4 && ok; ++i) {
                    // Each of the four words is copied the same way; a digit that fails to parse
                    // ends the loop, and ok then drops the line.
                    const quint32 word = address.mid(i * 8, 8).toUInt(&ok, 16);
                    std::memcpy(in6->sin6_addr.s6_addr + i * 4, &word, 4);
                }
            } else {
                continue;
            }
            if (ok)
                m_sockets.emplace_back(id, destination);
        }
    }

    bool m_read = false;
    std::vector<std::pair<ino_t, sockaddr_storage>> m_sockets;
};

} // namespace

SocketSnapshot SocketSnapshot::take()
{
    SocketSnapshot snapshot;
    forEachDescriptor([&](int fd) {
        if (const ino_t id = socketIdentity(fd))
            snapshot.m_sockets.push_back(id);
    });
    // Sorted so that duplicateNewSocket can binary_search it.
    std::sort(snapshot.m_sockets.begin(), snapshot.m_sockets.end());
    return snapshot;
}

int SocketSnapshot::duplicateNewSocket(const QString &host, const QString &port) const
{
    // A named instance ("host\instance") is reached at the host.
    const QByteArray name = host.section(QLatin1Char('\\'), 0, 0).trimmed().toUtf8();
    if (name.isEmpty())
        return -1;
    bool numeric = false;
    const uint portNumber = port.trimmed().toUInt(&numeric);
    // With no usable port, the ports written into the targets are 0 and sameAddress ignores them.
    const bool comparePorts = numeric && portNumber > 0 && portNumber <= 65535;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No name server is asked: one that does not answer would hold the
    // connection's thread (the connection layer looked the name up already).
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    // AI_NUMERICHOST makes a host name fail here, giving -1.
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0)
        return -1;
    std::vector<sockaddr_storage> targets;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        sockaddr_storage target{};
        std::memcpy(&target, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof target));
        if (target.ss_family == AF_INET)
            reinterpret_cast<sockaddr_in *>(&target)->sin_port = htons(quint16(portNumber));
        else if (target.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6 *>(&target)->sin6_port = htons(quint16(portNumber));
        // Turned plain so that a mapped target compares equal to the IPv4 peer.
        targets.push_back(plain(target));
    }
    ::freeaddrinfo(found);

    // Each candidate is looked at through a duplicate, so that what is
    // checked is what is answered even if its number is closed and reused.
    int chosen = -1;
    // Another descriptor of the socket already chosen has the same inode and is not counted a
    // second time.
    ino_t chosenId = 0;
    bool ambiguous = false;
    ConnectingSockets connecting;
    forEachDescriptor([&](int fd) {
        // Once two sockets match, the rest are not looked at.
        if (ambiguous)
            return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return;
        const ino_t id = socketIdentity(copy);
        int type = 0;
        socklen_t typeSize = sizeof type;
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const auto hasPeer = [&] {
            if (::getpeername(copy, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0)
                return true;
            // While the connection is still in SYN sent, getpeername fails with ENOTCONN; the
            // destination then comes from the kernel's table.
            return errno == ENOTCONN && connecting.destination(id, peer);
        };
        const bool candidate = id != 0 && id != chosenId
            && !std::binary_search(m_sockets.begin(), m_sockets.end(), id)
            && ::getsockopt(copy, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM
            && hasPeer()
            && std::any_of(targets.begin(), targets.end(),
                           [&](const sockaddr_storage &t) { return sameAddress(plain(peer), t, comparePorts); });
        if (!candidate) {
            ::close(copy);
        } else if (chosen >= 0) {
            ::close(copy);
            // A second match makes the answer ambiguous.
            ambiguous = true;
        } else {
            chosen = copy;
            chosenId = id;
        }
    });
    // With more than one match, the first duplicate is closed too, so no socket is returned.
    if (ambiguous && chosen >= 0) {
        ::close(chosen);
        chosen = -1;
    }
    // The caller owns a returned descriptor and must close it.
    return chosen;
}
