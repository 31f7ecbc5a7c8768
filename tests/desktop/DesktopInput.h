#pragma once
// Real X input for the desktop tests (xdotool), and a wait that keeps the
// event loop running as the program's own loop does.
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

namespace DesktopInput {

// Bounds, not pauses: each wait ends as soon as what it waits for holds.
constexpr int WindowSettlesWithinMs = 30000;

// Runs the event loop as the program's own loop runs it (asleep until an
// event comes) until done() holds or ms have passed.
inline bool spinUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return done();
}

// xdotool with args; the program keeps handling its events meanwhile.
inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // Under weston: into the compositor's window on the X display.
    if (const QString x = qEnvironmentVariable("PALOMIR_TEST_X_DISPLAY"); !x.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(WindowSettlesWithinMs))
        return false;
    spinUntil([&] { return p.state() == QProcess::NotRunning; }, WindowSettlesWithinMs);
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A left click at a point of widget (its middle when none is given).
inline bool click(QWidget *widget, std::optional<QPoint> point = std::nullopt)
{
    const QPoint at = widget->mapToGlobal(point.value_or(widget->rect().center()));
    QStringList move{QStringLiteral("mousemove")};
    // --sync waits for the pointer to move, and for many seconds when it is
    // there already.
    if (QCursor::pos() != at)
        move << QStringLiteral("--sync");
    // xdotool sleeps its delay between repeated clicks after a single
    // click too: 100 ms a click, unless told none.
    return xdotool(move + QStringList{QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                      QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("1")});
}

inline bool typeText(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// A click at a point of widget, once it has reached the program. A window
// manager that focuses on click holds the click until it has focused the
// window, and keys typed meanwhile overtake it: into another field, in any
// program, or past a wait that the click was meant to meet. Seen ahead of
// the program's own filters, which may hold the click.
inline bool clickReached(QWidget *widget, std::optional<QPoint> point = std::nullopt)
{
    class PressWatch : public QObject {
    public:
        explicit PressWatch(QWindow *window) : m_window(window) { qApp->installEventFilter(this); }
        bool pressed = false;

    protected:
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            pressed = pressed || (watched == m_window && e->type() == QEvent::MouseButtonPress);
            return false;
        }

    private:
        QWindow *m_window;
    } press(widget->window()->windowHandle());
    return click(widget, point) && spinUntil([&] { return press.pressed; }, WindowSettlesWithinMs);
}

// Waits for window, which the test itself has shown, to become the active
// one. No user input opened it: a window manager that guards against focus
// stealing (openbox) weighs it by the program's last input time, which lags
// on a busy machine, and now and then leaves it behind the active window.
// Chosen then as a user chooses a window from a task bar, it comes forward.
inline bool cameForward(QWidget *window)
{
    const auto active = [window] { return window->isActiveWindow(); };
    if (spinUntil(active, 3000))
        return true;
    return xdotool({QStringLiteral("windowactivate"), QString::number(window->winId())})
           && spinUntil(active, WindowSettlesWithinMs);
}

inline bool clickThenType(QWidget *widget, const QString &text)
{
    return clickReached(widget) && typeText(text);
}

// Holds key down for ms before its release, as a loaded machine may hold
// xdotool between the two.
inline bool holdKey(const QString &key, int ms)
{
    return xdotool({QStringLiteral("keydown"), key, QStringLiteral("sleep"), QString::number(ms / 1000.0),
                    QStringLiteral("keyup"), key});
}

// The text of the keys that reach a window of the program, each once.
class KeyLog : public QObject {
public:
    explicit KeyLog(QWindow *window) : QObject(window) { window->installEventFilter(this); }
    QString text;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            text += static_cast<QKeyEvent *>(e)->text();
        return false;
    }
};

} // namespace DesktopInput
