#include "DesktopSession.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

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
    // A paused program hears the SIGTERM only once it goes on.
    kill(pid, SIGCONT);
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

bool canConnect(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    const bool connected = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return connected;
}

// True when the X server answers a request of a new client of display's.
bool serverAnswers(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    xcb_get_input_focus_reply_t *focus =
        xcb_connection_has_error(c) ? nullptr : xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool answers = focus != nullptr;
    free(focus);
    xcb_disconnect(c);
    return answers;
}

// True once a window manager runs on display: an EWMH manager names its
// check window on the root window when it has taken the screen over.
bool windowManagerRuns(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t *p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            runs = p && p->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(p) == 4;
            free(p);
        }
        free(atom);
    }
    xcb_disconnect(c);
    return runs;
}

// True once the window manager gives a new window of the test's own the
// keyboard, before deadline: it is then past its start, during which it
// takes a new window without focusing it (openbox names its check window
// well before that, and the program's first window went unfocused). A
// window that was not given it is replaced by another, each waited for
// twice as long; none is left on return.
bool windowManagerFocuses(const QByteArray &display, std::chrono::steady_clock::time_point deadline)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    bool focused = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto wait = std::chrono::milliseconds(500);
        while (!focused && std::chrono::steady_clock::now() < deadline) {
            const xcb_window_t probe = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 40, 40, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(c, probe);
            xcb_flush(c);
            const auto until = std::min(deadline, std::chrono::steady_clock::now() + wait);
            while (!focused && std::chrono::steady_clock::now() < until) {
                xcb_get_input_focus_reply_t *f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                focused = f && f->focus == probe;
                free(f);
                if (!focused)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            xcb_destroy_window(c, probe);
            xcb_flush(c);
            wait *= 2;
        }
    }
    xcb_disconnect(c);
    return focused;
}

// Turns the X server's key repeat off, as `xset r off` does, and tells
// whether it is off. Under load xdotool can be descheduled between a key's
// press and its release, and a repeating server then types the key again
// and again. Done once the window manager runs: metacity turns repeat on as
// it starts.
bool keyRepeatOff(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    bool off = false;
    if (!xcb_connection_has_error(c)) {
        const uint32_t mode = XCB_AUTO_REPEAT_MODE_OFF;
        xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, &mode);
        xcb_get_keyboard_control_reply_t *r = xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
        off = r && r->global_auto_repeat == XCB_AUTO_REPEAT_MODE_OFF;
        free(r);
    }
    xcb_disconnect(c);
    return off;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QString tail(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    return QString::fromLocal8Bit(all.right(2000));
}

DesktopSession *running = nullptr;

} // namespace

QString DesktopSession::windowManagerFromEnvironment()
{
    const QString name = qEnvironmentVariable("PALOMIR_TEST_WINDOW_MANAGER");
    return name.isEmpty() ? QStringLiteral("openbox") : name;
}

DesktopSession::DesktopSession(const QString &windowManager) : m_windowManagerName(windowManager)
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/palomir-desktop-XXXXXX";
    if (mkdtemp(pattern.data()))
        m_dir = QString::fromLocal8Bit(pattern);
}

DesktopSession::~DesktopSession()
{
    if (running == this)
        running = nullptr;
    end(m_windowManager);
    end(m_server);
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

DesktopSession *DesktopSession::current()
{
    return running;
}

bool DesktopSession::pauseWindowManager(bool paused)
{
    if (m_windowManager <= 0)
        return false;
    if (!paused)
        return kill(m_windowManager, SIGCONT) == 0;
    // Not while it has the server to itself: window managers grab it while
    // they take a window on, and one stopped then left every other client
    // waiting on the server for good, the test program's event loop too.
    const QByteArray display = m_display.toLatin1();
    for (int attempt = 0; attempt < 20; ++attempt) {
        int status = 0;
        if (kill(m_windowManager, SIGSTOP) != 0 || waitpid(m_windowManager, &status, WUNTRACED) != m_windowManager)
            return false;
        if (!WIFSTOPPED(status)) {
            m_windowManager = -1;
            return false;
        }
        auto answered = std::async(std::launch::async, [display] { return serverAnswers(display); });
        if (answered.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready && answered.get())
            return true;
        kill(m_windowManager, SIGCONT);
        answered.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool DesktopSession::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool DesktopSession::start()
{
    running = this;
    if (m_dir.isEmpty())
        return fail(QStringLiteral("no temporary folder"));

    // A display number drawn at random from a wide range, not the first free
    // one (-displayfd, which takes it without a lock file): test programs of
    // several checkouts start servers at the same moment, and two of them
    // came to share a number, so that a window manager could not reach its
    // own. A number taken already makes the server end at once, and the
    // next number is tried.
    const QByteArray serverLog = (m_dir + QStringLiteral("/xvfb.log")).toLocal8Bit();
    bool up = false;
    for (int attempt = 0; attempt < 5 && !up; ++attempt) {
        const QByteArray display = ':' + QByteArray::number(QRandomGenerator::global()->bounded(1000, 30000));
        // -noreset: the server would reset itself when the probe below, its
        // last client, goes, and turn the window manager away meanwhile.
        m_server = spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, serverLog);
        if (m_server < 0)
            return fail(QStringLiteral("cannot start Xvfb"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartsWithinMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (exited(m_server)) {
                m_server = -1;
                break;
            }
            if (canConnect(display)) {
                m_display = QString::fromLatin1(display);
                up = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!up)
            end(m_server);
    }
    if (!up)
        return fail(QStringLiteral("Xvfb did not start: ") + tail(QString::fromLocal8Bit(serverLog)));
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (m_windowManagerName == QLatin1String("weston"))
        return startWeston() && keysDoNotRepeat();

    // The manager's settings are the system's defaults, not the user's: its
    // home and configuration folders are the session's own.
    const QByteArray dir = m_dir.toLocal8Bit();
    const std::vector<QByteArray> env{"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_CACHE_HOME=" + dir,
                                      "XDG_DATA_HOME=" + dir, "GSETTINGS_BACKEND=memory"};
    std::vector<QByteArray> command;
    if (m_windowManagerName == QLatin1String("openbox")) {
        command = {"openbox", "--sm-disable"};
    } else if (m_windowManagerName == QLatin1String("fluxbox")) {
        // Its first start with a style's wallpaper it cannot set puts up a
        // message window a moment later, which takes the keyboard: no
        // wallpaper, no tool bar.
        if (!writeFile(m_dir + QStringLiteral("/.fluxbox/init"),
                       "session.configVersion: 13\nsession.screen0.toolbar.visible: false\n")
            || !writeFile(m_dir + QStringLiteral("/.fluxbox/overlay"), "background: none\n"))
            return fail(QStringLiteral("cannot write the fluxbox settings"));
        command = {"fluxbox"};
    } else if (m_windowManagerName == QLatin1String("metacity")) {
        command = {"metacity", "--sm-disable", "--compositor=none"};
    } else if (m_windowManagerName == QLatin1String("icewm")) {
        // With its task bar, where a window it lists can be minimised alone.
        command = {"icewm"};
    } else {
        return fail(QStringLiteral("unknown window manager ") + m_windowManagerName);
    }
    const QString log = m_dir + QLatin1Char('/') + m_windowManagerName + QStringLiteral(".log");
    m_windowManager = spawn(command, log.toLocal8Bit(), env);
    if (m_windowManager < 0)
        return fail(QStringLiteral("cannot start ") + m_windowManagerName);
    const auto wmDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartsWithinMs);
    while (!windowManagerRuns(m_display.toLatin1())) {
        if (exited(m_windowManager)) {
            m_windowManager = -1;
            return fail(m_windowManagerName + QStringLiteral(" ended: ") + tail(log));
        }
        if (std::chrono::steady_clock::now() > wmDeadline)
            return fail(m_windowManagerName + QStringLiteral(" did not start"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!windowManagerFocuses(m_display.toLatin1(), wmDeadline))
        return fail(m_windowManagerName + QStringLiteral(" did not focus a new window"));
    return keysDoNotRepeat();
}

bool DesktopSession::keysDoNotRepeat()
{
    return keyRepeatOff(m_display.toLatin1()) || fail(QStringLiteral("cannot turn the X server's key repeat off"));
}

bool DesktopSession::startWeston()
{
    // The compositor's window covers the X screen (no window manager: at its
    // corner), so that its points are the screen's; drawn without OpenGL,
    // which hung under a software renderer. The session's runtime folder is private to its user, as
    // the system makes it.
    const QString runtime = m_dir + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return fail(QStringLiteral("cannot make the runtime folder"));
    const QByteArray socket = "palomir-desktop-" + QByteArray::number(getpid());
    const QByteArray dir = m_dir.toLocal8Bit();
    const std::vector<QByteArray> env{"HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_RUNTIME_DIR=" + runtime.toLocal8Bit()};
    // A Wayland client repeats a held key itself, at the rate the compositor
    // gives: none, for the reason the X server has none.
    const QString config = m_dir + QStringLiteral("/weston.ini");
    if (!writeFile(config, "[keyboard]\nrepeat-rate=0\n"))
        return fail(QStringLiteral("cannot write the weston settings"));
    const QString log = m_dir + QStringLiteral("/weston.log");
    m_windowManager = spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--width=1280", "--height=1024",
                             "--socket=" + socket, "--idle-time=0", "--config=" + config.toLocal8Bit()},
                            log.toLocal8Bit(), env);
    if (m_windowManager < 0)
        return fail(QStringLiteral("cannot start weston"));
    const QString socketPath = runtime + QLatin1Char('/') + QString::fromLatin1(socket);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartsWithinMs);
    while (!QFileInfo::exists(socketPath)) {
        if (exited(m_windowManager)) {
            m_windowManager = -1;
            return fail(QStringLiteral("weston ended: ") + tail(log));
        }
        if (std::chrono::steady_clock::now() > deadline)
            return fail(QStringLiteral("weston did not start"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The program sees a Wayland session only; the test's X input goes to
    // the compositor's window on the X display.
    qputenv("PALOMIR_TEST_X_DISPLAY", m_display.toLatin1());
    qunsetenv("DISPLAY");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", socket);
    qputenv("QT_QPA_PLATFORM", "wayland");
    return true;
}
