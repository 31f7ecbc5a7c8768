#include "OwnLogin.h"

#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseConnection.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <poll.h>

namespace {

// Without a stop descriptor a Stop is looked for this often.
constexpr qint64 StopLookNanoseconds = 20'000'000;

// A login that a wait other than Ready or Silent ended.
LoginAnswer endedBy(LoginWaits::Wait wait)
{
    return {wait == LoginWaits::Wait::Stopped ? LoginAnswer::End::Stopped : LoginAnswer::End::TimedOut, QString(),
            nullptr};
}

} // namespace

LoginWaits::LoginWaits(const LoginRequest &request)
    : m_request(request), m_stopDescriptor(request.interrupter.stopDescriptor())
{
}

void LoginWaits::nextAddress(qsizetype left)
{
    m_answered = false;
    const QDeadlineTimer &login = m_request.deadline;
    if (left <= 1) {
        m_share = login;
    } else if (login.isForever()) {
        // No bound: an address that does not answer still leaves the next a chance.
        m_share = QDeadlineTimer(DatabaseConnection::MinimumConnectSeconds * 1000, Qt::PreciseTimer);
    } else {
        m_share = QDeadlineTimer(login.remainingTimeNSecs() / left / 1000000, Qt::PreciseTimer);
    }
}

bool LoginWaits::stopped() const
{
    return m_request.interrupter.isInterrupted() && !ConnectionInterrupter::leaveConnectsForTests;
}

LoginWaits::Wait LoginWaits::wait(int socket, short events, const QDeadlineTimer &library)
{
    const QDeadlineTimer &limit = m_answered ? m_request.deadline : m_share;
    const bool watchStop = m_stopDescriptor >= 0 && !ConnectionInterrupter::leaveConnectsForTests;
    for (;;) {
        if (stopped())
            return Wait::Stopped;
        // The login's deadline first: the last address's share is the same time.
        if (m_request.deadline.hasExpired())
            return Wait::TimedOut;
        if (limit.hasExpired())
            return Wait::Silent;
        if (library.hasExpired())
            return Wait::LibraryTime;
        // -1: no end.
        qint64 nanoseconds = std::min<quint64>(limit.remainingTimeNSecs(), library.remainingTimeNSecs());
        if (!watchStop)
            nanoseconds = std::min<quint64>(nanoseconds, StopLookNanoseconds);
        const timespec span{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
        pollfd watched[2] = {{socket, events, 0}, {m_stopDescriptor, POLLIN, 0}};
        const int found = ::ppoll(watched, watchStop ? 2 : 1, nanoseconds < 0 ? nullptr : &span, nullptr);
        // A wait that cannot be made: the library's next call finds out why.
        if (found < 0 && errno != EINTR)
            return Wait::Ready;
        if (found > 0 && watched[0].revents != 0) {
            if ((events & POLLIN) && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
                m_answered = true;
            return Wait::Ready;
        }
    }
}

QString LoginWaits::silentAddress(const QString &address) const
{
    return QStringLiteral("The server '%1' did not answer at %2.").arg(m_request.host, address);
}

LoginAnswer logIn(const LoginRequest &request, LoginSteps &steps)
{
    LoginWaits waits(request);
    const QStringList addresses = request.addresses.isEmpty() ? QStringList{QString()} : request.addresses;
    QStringList failures;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        waits.nextAddress(addresses.size() - i);
        LoginSteps::Step step = steps.connect(addresses.at(i), waits);
        if (step.waited == LoginWaits::Wait::Silent || (step.waited == LoginWaits::Wait::Ready && step.failed)) {
            steps.close();
            failures << (step.failed ? step.failure : waits.silentAddress(addresses.at(i)));
            // A server that answered, refusing the login or closing, is the
            // answer: the password goes to no other address.
            if (waits.answered())
                return LoginAnswer::failed(step.failure);
            continue;
        }
        for (const QString &statement : request.session) {
            if (step.waited != LoginWaits::Wait::Ready || step.failed)
                break;
            step = steps.run(statement, waits);
        }
        if (step.waited != LoginWaits::Wait::Ready || step.failed) {
            steps.close();
            return step.failed ? LoginAnswer::failed(step.failure) : endedBy(step.waited);
        }
        return {LoginAnswer::End::LoggedIn, QString(), steps.session()};
    }
    failures.removeAll(QString());
    return LoginAnswer::failed(failures.join(QLatin1Char('\n')));
}
