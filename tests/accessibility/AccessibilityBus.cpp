/*
 * Starts a private D-Bus session bus and, on it, the AT-SPI bus launcher, then asks the launcher
 * for the accessibility bus's address and opens a named connection to each bus. Both children come
 * from startProgram, so they receive SIGTERM if the test process dies, and end() stops them in the
 * destructor. Every wait in start() shares one deadline, and any failing step records its reason
 * through fail() and returns false, leaving whatever was already started to the destructor.
 */
#include "AccessibilityBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Generous: a loaded CI machine may take seconds to start a bus.
constexpr int StartsWithinMs = 30000;
const QString BusService = QStringLiteral("org.a11y.Bus");

std::unique_ptr<QProcess> startProgram(const QString &program, const QStringList &arguments,
                                       const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    // Ended with the test program, should it die before it ends them.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, arguments);
    return process;
}

void end(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        // The launcher ends the accessibility bus it started on its way out.
        process->terminate();
        // terminate() asks first; a process still running five seconds later is killed and given
        // five seconds more.
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    // After the reset, a second end() on the same member returns at once.
    process.reset();
}

QString tail(QProcess &process)
{
    // Only the last 1000 bytes of standard error are kept: enough to show why a child quit without
    // flooding the failure message.
    return QString::fromLocal8Bit(process.readAllStandardError().right(1000));
}

} // namespace

AccessibilityBus::AccessibilityBus() = default;

AccessibilityBus::~AccessibilityBus()
{
    // The name is set only once the session bus has printed its address, so a start() that failed
    // before that has no connections to drop.
    if (!m_connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        QDBusConnection::disconnectFromBus(m_connectionName + QStringLiteral("-session"));
    }
    // The launcher ends before the session bus it was started on.
    end(m_launcher);
    end(m_sessionBus);
}

bool AccessibilityBus::fail(const QString &why)
{
    m_error = why;
    return false;
}

QDBusConnection AccessibilityBus::connection() const
{
    return QDBusConnection(m_connectionName);
}

bool AccessibilityBus::start()
{
    if (!m_runtime.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // One deadline for every step below: if the daemon takes 2 s to print its address, the
    // launcher has about 28 s left to take its name.
    const QDeadlineTimer deadline(StartsWithinMs);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // The launcher reads the desktop's settings: the defaults, not the user's.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    // Dropped from the children's environment, so none of them is pointed at an accessibility bus
    // other than the one started here.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

    m_sessionBus = startProgram(QStringLiteral("dbus-daemon"),
                                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                 QStringLiteral("--address=unix:dir=") + m_runtime.path(),
                                 QStringLiteral("--print-address")},
                                environment);
    QByteArray printed;
    // The address can arrive in pieces, so output accumulates until a newline ends it; each 100 ms
    // round first checks whether the daemon quit or the deadline passed.
    while (!printed.contains('\n')) {
        if (m_sessionBus->state() == QProcess::NotRunning)
            return fail(QStringLiteral("dbus-daemon did not start: ") + tail(*m_sessionBus));
        if (deadline.hasExpired())
            return fail(QStringLiteral("dbus-daemon did not say its address"));
        m_sessionBus->waitForReadyRead(100);
        printed += m_sessionBus->readAllStandardOutput();
    }
    m_sessionAddress = QString::fromLatin1(printed.left(printed.indexOf('\n')).trimmed());

    // The counter is shared by every AccessibilityBus in the process, so the second one uses names
    // ending in -2 and -2-session; connectToBus with a name already in use would return the
    // earlier connection.
    static int made = 0;
    m_connectionName = QStringLiteral("palomir-accessibility-%1").arg(++made);
    QDBusConnection session =
        QDBusConnection::connectToBus(m_sessionAddress, m_connectionName + QStringLiteral("-session"));
    if (!session.isConnected())
        return fail(QStringLiteral("cannot reach the session bus: ") + session.lastError().message());

    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    // --a11y=1: accessibility switched on, as a desktop with a screen reader has it.
    m_launcher = startProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                              {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")}, environment);
    // Asked only once the launcher owns its name: asked before, the session
    // bus would start a second launcher of its own.
    while (!session.interface()->isServiceRegistered(BusService)) {
        if (m_launcher->state() == QProcess::NotRunning)
            return fail(QStringLiteral("at-spi-bus-launcher did not start: ") + tail(*m_launcher));
        if (deadline.hasExpired())
            return fail(QStringLiteral("at-spi-bus-launcher did not take its name"));
        QThread::msleep(20);
    }
    // The reply may wait while the launcher starts the bus, so it gets whatever is left of the
    // deadline, but at least 1000 ms: with 300 ms left, the call still waits up to 1 s.
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(BusService, QStringLiteral("/org/a11y/bus"), BusService,
                                       QStringLiteral("GetAddress")),
        QDBus::Block, int(std::max<qint64>(deadline.remainingTime(), 1000)));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return fail(QStringLiteral("no accessibility bus: ") + reply.errorMessage());
    m_address = reply.arguments().constFirst().toString();

    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected())
        return fail(QStringLiteral("cannot reach the accessibility bus: ") + bus.lastError().message());

    // Done last, once both buses have answered; processes this test starts later copy the system
    // environment and so inherit the private session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress.toLocal8Bit());
    return true;
}
