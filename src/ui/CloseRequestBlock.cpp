/*
 * Drops the X11 window manager's close requests while switched on, by installing itself as a
 * native event filter that swallows WM_DELETE_WINDOW client messages. setOn looks up the two atoms
 * on first use and adds or removes the filter, and the filter checks each incoming client message
 * against those atoms.
 */
#include "CloseRequestBlock.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

quint32 internAtom(xcb_connection_t *c, const char *name)
{
    // The only-if-exists flag is set, so an atom the server does not know gives 0, as does a
    // failed request.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

} // namespace

void CloseRequestBlock::setOn(bool on)
{
    if (on == m_on)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) // another platform (offscreen answers as X11 with no connection)
        return;
    if (on && !m_deleteWindow) {
        m_protocols = internAtom(c, "WM_PROTOCOLS");
        m_deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
    }
    m_on = on;
    if (on)
        QCoreApplication::instance()->installNativeEventFilter(this);
    else
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestBlock::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_on || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *m = static_cast<const xcb_client_message_event_t *>(message);
    if (m->format != 32 || m->type != m_protocols || m->data.data32[0] != m_deleteWindow)
        return false;
    return true;
}
