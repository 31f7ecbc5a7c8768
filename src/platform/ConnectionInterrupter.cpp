#include "ConnectionInterrupter.h"

#include "platform/BackgroundThreads.h"
#include "platform/DatabaseClient.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

std::shared_ptr<ConnectionInterrupter> ConnectionInterrupter::create()
{
    return std::shared_ptr<ConnectionInterrupter>(new ConnectionInterrupter);
}

ConnectionInterrupter::~ConnectionInterrupter()
{
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_stopSignal >= 0)
        ::close(m_stopSignal);
}

int ConnectionInterrupter::stopDescriptor()
{
    QMutexLocker lock(&m_mutex);
    // Made signalled when the Stop came first; interrupt() signals it under the same lock.
    if (m_stopSignal < 0)
        m_stopSignal = ::eventfd(isInterrupted() ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_stopSignal;
}

void ConnectionInterrupter::connecting()
{
    m_socketsBefore = SocketSnapshot::take();
}

void ConnectionInterrupter::attach(std::shared_ptr<DatabaseClient> client, const ConnectionTarget &target,
                                   const QVariant &driverHandle)
{
    // Outside the lock: no other thread reaches the client before it is
    // stored below, and a Stop must not wait while the socket is looked for.
    client->attach(target, driverHandle, *this);
    int socket = client->socket();
    if (socket >= 0)
        socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    else if (m_socketsBefore)
        socket = m_socketsBefore->duplicateNewSocket(target.host, target.port);
    m_socketsBefore.reset();

    QMutexLocker lock(&m_mutex);
    if (m_socket >= 0)
        ::close(m_socket);
    m_client = std::move(client);
    ++m_attachment;
    m_socket = socket;
    if (isInterrupted() && !m_client->interruptInPlace())
        startCancelling();
}

void ConnectionInterrupter::connectingTo(const QStringList &hosts, const QString &port)
{
    // Taken outside the lock: a Stop must not wait while sockets are listed.
    ConnectCall call{hosts, port, SocketSnapshot::take()};
    QMutexLocker lock(&m_mutex);
    m_connectCall = std::move(call);
    if (isInterrupted())
        startCutting();
}

void ConnectionInterrupter::connectReturned()
{
    QMutexLocker lock(&m_mutex);
    m_connectCall.reset();
    m_closedChanged.wakeAll();
}

void ConnectionInterrupter::interrupt()
{
    m_requested.store(true);
    QMutexLocker lock(&m_mutex);
    if (m_stopSignal >= 0)
        static_cast<void>(::eventfd_write(m_stopSignal, 1)); // never reset: any later wait ends too
    if (m_connectCall)
        startCutting();
    if (!m_client)
        return; // attach() takes it up
    if (!m_client->interruptInPlace())
        startCancelling();
}

void ConnectionInterrupter::startCancelling()
{
    if (m_cancelling)
        return;
    const Outcome started = BackgroundThreads::start([self = shared_from_this(), attachment = m_attachment] {
        self->keepCancelling(attachment);
    });
    m_cancelling = started.ok();
}

void ConnectionInterrupter::keepCancelling(quint64 attachment)
{
    const QDeadlineTimer giveUp(GiveUpMilliseconds);
    const QDeadlineTimer shutDown(ShutDownMilliseconds);
    // Set while a request is on its way: the next goes once it has come back.
    const auto sending = std::make_shared<std::atomic<bool>>(false);
    QMutexLocker lock(&m_mutex);
    auto attached = [&] { return m_client && m_attachment == attachment; };
    const std::shared_ptr<CancelRequest> request = attached() ? m_client->cancelRequest() : nullptr;
    while (attached() && !giveUp.hasExpired()) {
        if (m_socket >= 0 && shutDown.hasExpired()) {
            // The program's own descriptor: the socket it was taken from,
            // whatever the library did with its number meanwhile.
            ::shutdown(m_socket, SHUT_RDWR);
            ::close(m_socket);
            m_socket = -1;
        }
        if (request && !sending->exchange(true)
            && !BackgroundThreads::start([request, sending] {
                   request->send();
                   sending->store(false);
               }))
            sending->store(false);
        m_closedChanged.wait(&m_mutex, QDeadlineTimer(RepeatMilliseconds));
    }
    if (m_attachment == attachment)
        m_cancelling = false;
}

void ConnectionInterrupter::startCutting()
{
    if (m_cutting || leaveConnectsForTests)
        return;
    const Outcome started = BackgroundThreads::start([self = shared_from_this()] { self->keepCutting(); });
    m_cutting = started.ok();
}

namespace {

// Shuts the sockets a connect call made since before was taken. A library
// that tries several addresses makes a socket for each in turn: each is
// shut as it comes, by the next call.
void cutSockets(const QStringList &hosts, const QString &port, const SocketSnapshot &before)
{
    for (const QString &host : hosts) {
        const int socket = before.duplicateNewSocket(host, port);
        if (socket >= 0) {
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
        }
    }
}

} // namespace

void ConnectionInterrupter::keepCutting()
{
    const QDeadlineTimer giveUp(GiveUpMilliseconds);
    QMutexLocker lock(&m_mutex);
    while (m_connectCall && !giveUp.hasExpired()) {
        const ConnectCall call = *m_connectCall;
        lock.unlock();
        cutSockets(call.hosts, call.port, call.before);
        lock.relock();
        if (!m_connectCall)
            break;
        m_closedChanged.wait(&m_mutex, QDeadlineTimer(CutRepeatMilliseconds));
    }
    m_cutting = false;
}

void ConnectionInterrupter::boundLogin(const QDeadlineTimer &deadline)
{
    QMutexLocker lock(&m_mutex);
    ++m_login;
    m_loginRunning = true;
    m_loginExpired = false;
    if (deadline.isForever())
        return;
    // No thread to be had: the libraries' own timeouts are the bound, as
    // they were before there was one of the program's.
    static_cast<void>(BackgroundThreads::start(
        [self = shared_from_this(), login = m_login, deadline] { self->watchLogin(login, deadline); }));
}

bool ConnectionInterrupter::loginEnded()
{
    QMutexLocker lock(&m_mutex);
    m_loginRunning = false;
    m_closedChanged.wakeAll();
    return m_loginExpired;
}

void ConnectionInterrupter::watchLogin(quint64 login, QDeadlineTimer deadline)
{
    // Not the name of the thread that started it, which it would keep.
    ::pthread_setname_np(::pthread_self(), LoginWatchThreadName);
    QMutexLocker lock(&m_mutex);
    const auto running = [&] { return m_loginRunning && m_login == login; };
    while (running() && !deadline.hasExpired())
        m_closedChanged.wait(&m_mutex, deadline);
    if (!running())
        return;
    m_loginExpired = true;
    // Cut until the login has seen it: a library that moves on to its next
    // address makes a new socket, and the driver's statements after its
    // connect run on the attached one.
    const QDeadlineTimer giveUp(GiveUpMilliseconds);
    while (running() && !giveUp.hasExpired()) {
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR); // the program's own duplicate, closed with the connection
        if (m_connectCall) {
            const ConnectCall call = *m_connectCall;
            lock.unlock();
            cutSockets(call.hosts, call.port, call.before);
            lock.relock();
        }
        if (running())
            m_closedChanged.wait(&m_mutex, QDeadlineTimer(CutRepeatMilliseconds));
    }
}

void ConnectionInterrupter::connectionClosing()
{
    QMutexLocker lock(&m_mutex);
    if (m_client)
        m_client->detach();
    // Kept by the connection itself until it has closed.
    m_client.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // A round still waiting for a request that hangs ends when it wakes;
    // a connection attached meanwhile gets a round of its own.
    m_cancelling = false;
    m_closedChanged.wakeAll();
}
