/*
 * Opens a connection of its own to the display, selects structure-notify and property-change
 * events on the root, and lets a QSocketNotifier call read() whenever the socket has data, so the
 * watch fills m_seen from the Qt event loop. read() keeps only the events about the window last
 * passed to watch(), and seen() makes a round trip first so none are still in flight. The other
 * queries each make blocking requests and free every reply. When the connection fails,
 * m_connection stays null and each public method that talks to the server returns an empty string,
 * an empty list, false or zero.
 */
#include "XWatch.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

XWatch::XWatch(QObject *parent) : QObject(parent)
{
    // With no display name, xcb connects to $DISPLAY. Even a failed connect returns an object,
    // which must still be disconnected.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    // The root of the first screen in the server's setup.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_activeWindow = atom("_NET_ACTIVE_WINDOW");
    // Structure notify on the root brings the activation requests clients
    // send there; property changes bring the manager's active window.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The event mask is kept per client, so this selection adds to what other clients have chosen
    // on the root and replaces none of it.
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Parented to this watch, so it goes with it.
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XWatch::read);
}

XWatch::~XWatch()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// A blocking round trip. With only_if_exists at 0, the server creates the atom if it is new. It
// returns 0 when no reply comes.
quint32 XWatch::atom(const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, strlen(name), name), nullptr);
    const quint32 a = r ? r->atom : 0;
    free(r);
    return a;
}

void XWatch::watch(quint32 window)
{
    if (!m_connection)
        return;
    // m_seen is not cleared, and the previous window keeps its focus-change selection.
    m_window = window;
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    // Focus-change events now come for window, among them the ones sendFocusIn makes, which read()
    // sets apart by the synthetic bit.
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

QStringList XWatch::seen()
{
    if (m_connection) {
        // A round trip: every event the server made before now has arrived.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        read();
    }
    return m_seen;
}

void XWatch::read()
{
    // Non-blocking: drains what has arrived and stops at the first null.
    while (xcb_generic_event_t *e = xcb_poll_for_event(m_connection)) {
        // The server sets the top bit on events delivered by SendEvent. Masking it off leaves the
        // event type.
        const bool synthetic = e->response_type & 0x80;
        switch (e->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
            // Nothing is recorded before watch() has named a window, since m_window is still 0.
            if (m->type == m_activeWindow && m->window == m_window && m_window)
                m_seen << QStringLiteral("activation requested");
            break;
        }
        case XCB_FOCUS_IN: {
            // The focus-ins this watch sends itself are not the server's.
            const auto *f = reinterpret_cast<xcb_focus_in_event_t *>(e);
            // A focus-in whose detail is Pointer reaches the window only because the pointer is
            // inside it, so it does not count as keyboard focus.
            if (!synthetic && f->event == m_window && m_window && f->detail != XCB_NOTIFY_DETAIL_POINTER)
                m_seen << QStringLiteral("keyboard focus");
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
            if (p->window != m_root || p->atom != m_activeWindow || !m_window)
                break;
            // The notify carries no value, so the property is read again, one 32-bit unit long. A
            // deleted property gives a length of 0 and is skipped.
            xcb_get_property_reply_t *r = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, m_root, m_activeWindow, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            if (r && xcb_get_property_value_length(r) == 4
                && *static_cast<const quint32 *>(xcb_get_property_value(r)) == m_window)
                m_seen << QStringLiteral("named active");
            free(r);
            break;
        }
        default:
            break;
        }
        // Every event is freed, handled or not.
        free(e);
    }
}

// The event is copied into 32 zeroed bytes: a shorter one is padded and a longer one is cut at 32.
bool XWatch::send(quint32 window, quint32 mask, const void *event, size_t size)
{
    if (!m_connection)
        return false;
    // xcb_send_event copies 32 bytes: the event padded.
    char padded[32] = {};
    memcpy(padded, event, qMin(size, sizeof padded));
    xcb_generic_error_t *error =
        xcb_request_check(m_connection, xcb_send_event_checked(m_connection, 0, window, mask, padded));
    const bool sent = !error;
    free(error);
    return sent;
}

bool XWatch::sendFocusIn(quint32 window)
{
    xcb_focus_in_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_FOCUS_IN;
    // Nonlinear with Normal mode, as when focus moves between unrelated top-level windows.
    event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    event.event = window;
    event.mode = XCB_NOTIFY_MODE_NORMAL;
    return send(window, XCB_EVENT_MASK_FOCUS_CHANGE, &event, sizeof event);
}

QString XWatch::describeFocus()
{
    if (!m_connection)
        return QString();
    xcb_get_input_focus_reply_t *f =
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    // 0 when the request got no reply.
    const quint32 focus = f ? f->focus : 0;
    free(f);
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, m_activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
    quint32 active = 0;
    if (r && xcb_get_property_value_length(r) == 4)
        active = *static_cast<const quint32 *>(xcb_get_property_value(r));
    free(r);
    QString name;
    // 0 (None) and 1 (PointerRoot) are not windows and have no class to read.
    if (focus > 1) {
        xcb_get_property_reply_t *n = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, focus, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        // WM_CLASS holds the instance and the class, each ending in a NUL. Each NUL becomes a
        // space, and trimmed() drops the last one.
        if (n)
            name = QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(n)),
                                       xcb_get_property_value_length(n))
                       .replace(QChar(0), QChar(' '))
                       .trimmed();
        free(n);
    }
    // arg() fills the lowest-numbered place first: focus goes to %1, active to %2, name to %3. So
    // 0x400001, 0x400001 and "x y" give "X focus 0x400001 (x y), active 0x400001".
    return QStringLiteral("X focus 0x%1 (%3), active 0x%2").arg(focus, 0, 16).arg(active, 0, 16).arg(name);
}

QStringList XWatch::states(quint32 window)
{
    QStringList names;
    if (!m_connection)
        return names;
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    // The value length counts 32-bit atoms, and at most 64 are read. Each name then costs a round
    // trip of its own.
    const int count = p ? xcb_get_property_value_length(p) / int(sizeof(xcb_atom_t)) : 0;
    const auto *atoms = p ? static_cast<const xcb_atom_t *>(xcb_get_property_value(p)) : nullptr;
    for (int i = 0; i < count; ++i) {
        xcb_get_atom_name_reply_t *n =
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atoms[i]), nullptr);
        if (n)
            names << QString::fromLatin1(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n));
        free(n);
    }
    free(p);
    return names;
}

bool XWatch::askToClose(quint32 window)
{
    if (!m_connection)
        return false;
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    return send(window, XCB_EVENT_MASK_NO_EVENT, &event, sizeof event);
}

quint32 XWatch::topLevelAt(int x, int y)
{
    xcb_connection_t *c = m_connection;
    // The root's children come bottom to top: the first viewable one over
    // the point, from the top, is what shows there.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr);
    if (!tree)
        return XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    quint32 shown = XCB_NONE;
    // Runs from the last child, the top of the stack, and stops at the first hit.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && shown == XCB_NONE; --i) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            continue;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        // x and y are the outer corner of the border, while width and height are inside it. With x
        // 100, width 200 and border 1, the window covers x 100 to 301.
        if (g && x >= g->x && y >= g->y && x < g->x + g->width + 2 * g->border_width
            && y < g->y + g->height + 2 * g->border_width)
            shown = children[i];
        free(g);
    }
    free(tree);
    return shown;
}

QString XWatch::nameAt(int x, int y)
{
    if (!m_connection)
        return QString();
    xcb_connection_t *c = m_connection;
    const quint32 shown = topLevelAt(x, y);
    if (shown == XCB_NONE)
        return QString();
    // The frame's name, or that of the client it holds.
    QString name;
    QList<xcb_window_t> look{shown};
    // Breadth first, three levels at most: the top-level, its children, then their children. The
    // first window in list order with a non-empty WM_NAME wins. Every window's children are still
    // gathered, even after a name is found within the level.
    for (int depth = 0; depth < 3 && name.isNull() && !look.isEmpty(); ++depth) {
        QList<xcb_window_t> next;
        for (xcb_window_t w : std::as_const(look)) {
            xcb_get_property_reply_t *n =
                xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
            if (n && xcb_get_property_value_length(n) > 0 && name.isNull())
                name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(n)),
                                         xcb_get_property_value_length(n));
            free(n);
            if (xcb_query_tree_reply_t *sub = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
                const xcb_window_t *k = xcb_query_tree_children(sub);
                for (int j = 0; j < xcb_query_tree_children_length(sub); ++j)
                    next << k[j];
                free(sub);
            }
        }
        look = next;
    }
    // A top-level with no name anywhere in those levels is shown by its id in hex.
    return name.isNull() ? QStringLiteral("0x%1 (no name)").arg(shown, 0, 16) : name;
}

quint32 XWatch::transientFor(quint32 window)
{
    if (!m_connection)
        return 0;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    quint32 owner = 0;
    // Exactly one 32-bit window id, or 0 for none.
    if (r && xcb_get_property_value_length(r) == 4)
        owner = *static_cast<const quint32 *>(xcb_get_property_value(r));
    free(r);
    return owner;
}

QString XWatch::mapping(quint32 window)
{
    if (!m_connection)
        return QString();
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // -1 when the window no longer exists, which prints as "gone".
    const int mapState = a ? a->map_state : -1;
    free(a);
    // The WM_STATE property has the type WM_STATE. Its first 32-bit word is the state the window
    // manager set, and -1 means it set none.
    const quint32 wmState = atom("WM_STATE");
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, wmState, wmState, 0, 2), nullptr);
    int state = -1;
    if (r && xcb_get_property_value_length(r) >= 4)
        state = int(*static_cast<const quint32 *>(xcb_get_property_value(r)));
    free(r);
    static const char *const maps[] = {"unmapped", "unviewable", "viewable"};
    return QStringLiteral("%1, WM_STATE %2")
        .arg(QLatin1String(mapState >= 0 && mapState <= 2 ? maps[mapState] : "gone"))
        .arg(state);
}

bool XWatch::showsAt(quint32 window, int x, int y)
{
    if (!m_connection)
        return false;
    xcb_connection_t *c = m_connection;
    // window's top-level: the root's child that holds it.
    quint32 top = window;
    // Climbs parents up to the root's child, which under a reparenting window manager is the
    // frame. The parent is XCB_NONE only for the root itself. A window that no longer exists gives
    // false.
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        if (!tree)
            return false;
        const quint32 parent = tree->parent;
        free(tree);
        if (parent == m_root || parent == XCB_NONE)
            break;
        top = parent;
    }
    const quint32 shown = topLevelAt(x, y);
    // It shows at the point only when that climb ends at the topmost viewable top-level there.
    return shown != XCB_NONE && shown == top;
}
