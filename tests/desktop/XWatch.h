#pragma once
#include <QObject>
#include <QStringList>

#include <cstddef>

struct xcb_connection_t;
class QSocketNotifier;

// Watches one window of the program from a connection of its own to the
// test's X server, and sees what the program and the window manager do with
// it: a request to activate it (a _NET_ACTIVE_WINDOW message to the root
// window, which any client may overhear), the keyboard focus set on it, and
// the manager naming it the active window. It can also hand the program a
// focus-in for any of its windows, as a window manager's late focus does.
class XWatch : public QObject {
    Q_OBJECT
public:
    explicit XWatch(QObject *parent = nullptr); // on $DISPLAY
    ~XWatch() override;

    bool connected() const { return m_connection != nullptr; }

    // The window to watch, by its X id; what was seen of the one before is kept.
    void watch(quint32 window);
    // What has happened to the watched window, in order, up to now: one
    // line each ("activation requested", "keyboard focus", "named active").
    QStringList seen();
    void clear() { m_seen.clear(); }

    // Sends window a focus-in as the X server sends one, though the server's
    // focus stays where it is: the program then takes window for the one
    // with the keyboard.
    bool sendFocusIn(quint32 window);

    // The names of window's states (_NET_WM_STATE), as the window manager keeps them.
    QStringList states(quint32 window);

    // Asks window to close, as a window manager's close box does.
    bool askToClose(quint32 window);

    // Where the X server's keyboard focus is and which window the manager
    // names active, for a failure's message.
    QString describeFocus();

    // Whether the X server shows window at the point (x, y) of the screen:
    // the topmost top-level window there is window or the frame around it.
    bool showsAt(quint32 window, int x, int y);
    // The name of the window the X server shows at (x, y), for a failure's message.
    QString nameAt(int x, int y);
    // The window that window says it is transient for (WM_TRANSIENT_FOR), or none.
    quint32 transientFor(quint32 window);
    // How the X server and the window manager have window: mapped or not,
    // and its WM_STATE, for a failure's message.
    QString mapping(quint32 window);

private:
    // The topmost viewable child of the root at (x, y), or none.
    quint32 topLevelAt(int x, int y);
    void read();
    // Sends event to window as the X server sends it, to the clients that
    // chose mask on it (none: its owner).
    bool send(quint32 window, quint32 mask, const void *event, size_t size);
    quint32 atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    quint32 m_root = 0;
    quint32 m_window = 0;
    quint32 m_activeWindow = 0;
    QStringList m_seen;
};
