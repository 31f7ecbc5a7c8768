#include "KeyboardFocus.h"

#include <QEvent>
#include <QGuiApplication>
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

} // namespace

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
