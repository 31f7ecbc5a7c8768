#include "DesktopSession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Generous: a loaded CI machine may take seconds to start either program.
constexpr int StartsWithinMs = 30000;

// Runs program with args in a child whose output goes to log; the child is
// ended when this process dies, so no server outlives a killed test.
pid_t spawn(const std::vector<QByteArray> &args, const QByteArray &log, const std::vector<QByteArray> &env = {})
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    for (const QByteArray &e : env)
        putenv(const_cast<char *>(e.constData()));
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void end(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (exited(pid)) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

QString tail(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    return QString::fromLocal8Bit(all.right(2000));
}

} // namespace

DesktopSession::DesktopSession()
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/palomir-desktop-XXXXXX";
    if (mkdtemp(pattern.data()))
        m_dir = QString::fromLocal8Bit(pattern);
}

DesktopSession::~DesktopSession()
{
    end(m_windowManager);
    end(m_server);
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

bool DesktopSession::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool DesktopSession::start()
{
    if (m_dir.isEmpty())
        return fail(QStringLiteral("no temporary folder"));

    // The server picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return fail(QStringLiteral("no pipe"));
    const QByteArray serverLog = (m_dir + QStringLiteral("/xvfb.log")).toLocal8Bit();
    m_server = spawn({"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                      "tcp"},
                     serverLog);
    close(fds[1]);
    if (m_server < 0) {
        close(fds[0]);
        return fail(QStringLiteral("cannot start Xvfb"));
    }
    QByteArray number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartsWithinMs);
    while (!number.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    if (!number.endsWith('\n'))
        return fail(QStringLiteral("Xvfb did not start: ") + tail(QString::fromLocal8Bit(serverLog)));
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");

    // openbox runs its start-up command once it manages the screen; its
    // settings are the system's defaults, not the user's.
    const QString ready = m_dir + QStringLiteral("/wm-ready");
    m_windowManager = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready.toLocal8Bit()},
                            (m_dir + QStringLiteral("/openbox.log")).toLocal8Bit(),
                            {"XDG_CONFIG_HOME=" + m_dir.toLocal8Bit(), "XDG_CACHE_HOME=" + m_dir.toLocal8Bit()});
    if (m_windowManager < 0)
        return fail(QStringLiteral("cannot start openbox"));
    const auto wmDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartsWithinMs);
    while (!QFileInfo::exists(ready)) {
        if (exited(m_windowManager)) {
            m_windowManager = -1;
            return fail(QStringLiteral("openbox ended: ") + tail(m_dir + QStringLiteral("/openbox.log")));
        }
        if (std::chrono::steady_clock::now() > wmDeadline)
            return fail(QStringLiteral("openbox did not start"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
