#pragma once
#include <QString>

#include <sys/types.h>

// A desktop of the test's own: an X server (Xvfb) on a free display with a
// window manager on it (openbox, fluxbox, metacity or icewm), or a Wayland
// compositor (weston) in a window on it. Focus and activation
// faults show only under a real window manager, never offscreen or on a bare
// X server, and each manager times its focus differently. Started before the
// application object exists, so it uses no Qt event machinery; both programs
// end with the session, and with the test program if it dies.
class DesktopSession {
public:
    // The manager named by PALOMIR_TEST_WINDOW_MANAGER, openbox when unset.
    static QString windowManagerFromEnvironment();

    explicit DesktopSession(const QString &windowManager = windowManagerFromEnvironment());
    ~DesktopSession();
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Starts both and points DISPLAY and QT_QPA_PLATFORM at the display (for
    // weston: WAYLAND_DISPLAY, with DISPLAY unset and the X display in
    // PALOMIR_TEST_X_DISPLAY for the test's input); false, with error()
    // set, when either does not come up in time.
    bool start();
    QString error() const { return m_error; }
    QString windowManager() const { return m_windowManagerName; }

    // The session the test program runs on; null before its start.
    static DesktopSession *current();
    // Stops the window manager's process, or lets it go on: a manager that
    // maps no window for a while, as one on a loaded machine does. It goes
    // on at the latest when the session ends.
    bool pauseWindowManager(bool paused);

private:
    bool fail(const QString &why);
    // weston, with its X11 back end, on the X server: a Wayland session
    // with a seat whose keyboard and pointer are the X server's.
    bool startWeston();
    // No key repeat on the X server (see keyRepeatOff).
    bool keysDoNotRepeat();

    QString m_windowManagerName;
    QString m_dir;
    QString m_display;
    QString m_error;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
};

// A test main on a desktop of its own (see PALOMIR_APP_TEST_RUN): the
// desktop comes first, as the application object connects to its display.
#define PALOMIR_DESKTOP_TEST_MAIN_ON(TestClass, session)                                              \
    int main(int argc, char **argv)                                                                    \
    {                                                                                                  \
        DesktopSession desktop(session);                                                               \
        if (!desktop.start()) {                                                                        \
            std::fprintf(stderr, "FAIL: no desktop to test on: %s\n", qPrintable(desktop.error()));   \
            return 1;                                                                                  \
        }                                                                                              \
        PALOMIR_APP_TEST_RUN(TestClass)                                                                \
    }
#define PALOMIR_DESKTOP_TEST_MAIN(TestClass) \
    PALOMIR_DESKTOP_TEST_MAIN_ON(TestClass, DesktopSession::windowManagerFromEnvironment())
