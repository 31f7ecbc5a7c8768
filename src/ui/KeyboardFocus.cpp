#include "KeyboardFocus.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// True when the X server's keyboard focus is on window itself.
bool serverFocusOn(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool on = reply && reply->focus == window;
    free(reply);
    return on;
}

xcb_atom_t activeWindowAtom(xcb_connection_t *c)
{
    static const xcb_atom_t atom = [c] {
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }();
    return atom;
}

// The window manager's word on the active window, heard from the root
// window's property, for a hand-over under way.
class HandOverWatch : public QAbstractNativeEventFilter {
public:
    static HandOverWatch &instance()
    {
        static HandOverWatch *watch = [] {
            auto *w = new HandOverWatch;
            qGuiApp->installNativeEventFilter(w);
            return w;
        }();
        return *watch;
    }

    QPointer<QWindow> target;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (!target || type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *c = x11 ? x11->connection() : nullptr;
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (!c || change->atom != activeWindowAtom(c))
            return false;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, change->window, change->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool none = !reply || xcb_get_property_value_length(reply) < 4
                          || *static_cast<const xcb_window_t *>(xcb_get_property_value(reply)) == XCB_NONE;
        free(reply);
        // Asked of the manager whatever the program holds: the manager
        // moves the keyboard on after telling the program it had it.
        if (!none)
            target = nullptr;
        else if (target->isVisible())
            target->requestActivate();
        return false;
    }
};

} // namespace

void KeyboardFocus::handOver(QWindow *window)
{
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        HandOverWatch::instance().target = window;
    giveTo(window);
}

void KeyboardFocus::giveTo(QWindow *window)
{
    if (!window || !window->isVisible() || QGuiApplication::focusWindow() == window)
        return;
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *c = x11->connection();
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (c && serverFocusOn(c, id)) {
            // The focus event the server sent when it gave window the
            // keyboard, sent again to the program alone: the server's focus
            // and every other client's view of it stay as they are.
            xcb_focus_in_event_t focusIn;
            memset(&focusIn, 0, sizeof focusIn);
            focusIn.response_type = XCB_FOCUS_IN;
            focusIn.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
            focusIn.event = id;
            focusIn.mode = XCB_NOTIFY_MODE_NORMAL;
            char event[32] = {}; // what xcb_send_event sends: the event padded
            memcpy(event, &focusIn, sizeof focusIn);
            xcb_send_event(c, 0, id, XCB_EVENT_MASK_FOCUS_CHANGE, event);
            xcb_flush(c);
            return;
        }
    }
    window->requestActivate();
}

KeyboardOnClick::KeyboardOnClick(QWidget *window) : QObject(window), m_window(window)
{
    // Its platform window comes with its first show.
    window->installEventFilter(this);
}

bool KeyboardOnClick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if ((event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) && m_window->windowHandle()
            && m_watched != m_window->windowHandle()) {
            m_watched = m_window->windowHandle();
            m_watched->installEventFilter(this);
        }
        return false;
    }
    // A press reaches the window only when no modal window blocks it.
    if (watched == m_watched && event->type() == QEvent::MouseButtonPress
        && QGuiApplication::focusWindow() != m_watched)
        KeyboardFocus::giveTo(m_watched);
    return false;
}
