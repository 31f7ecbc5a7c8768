#include "HostLookup.h"

#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace {

// What the lookup's thread leaves for whoever still waits; held by the
// thread and by each caller, so that a caller that gave up leaves it to the
// thread.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0; // getaddrinfo's
    qint64 tookMilliseconds = 0; // from its start, which may be before a caller's
    QStringList addresses;
};

// The lookups under way, by name. A login stopped or given up while its
// name is looked up leaves the lookup's thread running until the system's
// resolver gives up (a minute and more with a name server that never
// answers); later logins to the same name share that lookup rather than
// start one each, so that the threads left behind stay one per name. A
// lookup that has ended is taken out: the next login looks the name up
// afresh.
struct Lookups {
    std::mutex mutex;
    std::map<QByteArray, std::shared_ptr<Lookup>> running;
};

Lookups &lookups()
{
    // Never destroyed: a lookup's thread may end after the exit routines.
    static auto *l = new Lookups;
    return *l;
}

QStringList numericAddresses(const addrinfo *found)
{
    QStringList addresses;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const QString address = QString::fromLatin1(text);
        if (!addresses.contains(address))
            addresses << address;
    }
    return addresses;
}

// The lookup of name under way, or a new one on a thread of its own; null
// when no thread could be had.
std::shared_ptr<Lookup> lookupOf(const QByteArray &name)
{
    Lookups &all = lookups();
    const std::lock_guard lock(all.mutex);
    if (const auto it = all.running.find(name); it != all.running.end())
        return it->second;
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread thread([lookup, name] {
            QElapsedTimer took;
            took.start();
            // As the client libraries ask: any family, a stream socket.
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            const int status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
            QStringList addresses;
            if (status == 0) {
                addresses = numericAddresses(found);
                ::freeaddrinfo(found);
            }
            {
                Lookups &all = lookups();
                const std::lock_guard lock(all.mutex);
                all.running.erase(name);
            }
            const std::lock_guard lock(lookup->mutex);
            lookup->status = status;
            lookup->tookMilliseconds = took.elapsed();
            lookup->addresses = std::move(addresses);
            lookup->finished = true;
            lookup->done.notify_all();
        });
        ::pthread_setname_np(thread.native_handle(), HostLookup::ThreadName);
        thread.detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    all.running.emplace(name, lookup);
    return lookup;
}

} // namespace

bool HostLookup::isAddress(const QString &host)
{
    const QByteArray name = host.toUtf8();
    if (name.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST; // never asks a name server
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0)
        return false;
    ::freeaddrinfo(found);
    return true;
}

HostLookup::Result HostLookup::resolve(const QString &host, QDeadlineTimer deadline,
                                       const std::function<bool()> &stopped)
{
    const std::shared_ptr<Lookup> lookup = lookupOf(host.toUtf8());
    // No thread to be had: the library looks the name up itself, as it did
    // before there was a bound.
    if (!lookup)
        return Result{};

    std::unique_lock lock(lookup->mutex);
    while (!lookup->finished) {
        if (stopped && stopped())
            return Result{Answer::Stopped, {}};
        if (deadline.hasExpired())
            return Result{Answer::TimedOut, {}};
        const qint64 wait =
            deadline.isForever() ? PollMilliseconds : std::min<qint64>(deadline.remainingTime(), PollMilliseconds);
        lookup->done.wait_for(lock, std::chrono::milliseconds(wait));
    }
    if (lookup->status == 0 && !lookup->addresses.isEmpty())
        return Result{Answer::Found, lookup->addresses};
    if (lookup->tookMilliseconds < QuickFailureMilliseconds)
        return Result{};
    if (lookup->status == EAI_AGAIN)
        return Result{Answer::TimedOut, {}};
    return Result{Answer::NotFound, {}, QString::fromLocal8Bit(::gai_strerror(lookup->status))};
}
