#include "wdwLoading.h"

#include "ui/BrowseLists.h"
#include "ui/Controls.h"
#include "ui/KeyboardFocus.h"
#include "ui/WaitState.h"
#include "ui/WindowInstance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

namespace {

// The X server's connection; none on other platforms.
xcb_connection_t *xConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The screen's root window on the X server c.
xcb_window_t xRoot(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// How long after its hide the window keeps the keyboard where it gave it
// back (keepKeysBackIn).
constexpr qint64 KeysBackWithinMs = 2000;

// Calls then at the user's first press of a key or button, once.
class FirstPressWatch : public QObject {
public:
    FirstPressWatch(QObject *parent, std::function<void()> then) : QObject(parent), m_then(std::move(then))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (m_then && (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::TouchBegin)) {
            std::exchange(m_then, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

// True while a mouse button is down, as the X server has it: a window
// manager that focuses on a click does so before the program hears of it.
bool buttonDown()
{
    xcb_connection_t *c = xConnection();
    if (!c)
        return QGuiApplication::mouseButtons() != Qt::NoButton;
    const xcb_window_t root = xRoot(c);
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const bool down = pointer
                      && (pointer->mask
                          & (XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3));
    free(pointer);
    return down;
}

// The child of the root that holds window: the window manager's frame
// around it, or window itself when it has none.
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t window, xcb_window_t root)
{
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root || parent == XCB_NONE)
            return window;
        window = parent;
    }
}

// An atom's number, asked of the server: it holds for the server's life.
xcb_atom_t xAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

ProgressWheel::ProgressWheel(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent *e)
{
    m_timer->start();
    QWidget::showEvent(e);
}

void ProgressWheel::hideEvent(QHideEvent *e)
{
    m_timer->stop();
    QWidget::hideEvent(e);
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = qMin(width(), height()) / 2.0;
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        QColor c = base;
        // The spoke at the current step is darkest; the ones behind it fade.
        const int behind = (m_step - i + 12) % 12;
        c.setAlphaF(1.0 - behind * 0.85 / 12.0);
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer * 0.95));
        p.rotate(30);
    }
}

StatusTitleBar::StatusTitleBar(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("statusTitleBar"));
}

void StatusTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window).darker(112));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect text = rect().adjusted(8, 0, -8, -1);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, text.width()));
}

void StatusTitleBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    // Under X11 it moves itself with the pointer: metacity gave a window it
    // had moved for its program the keyboard. A Wayland client cannot place
    // its window: the compositor moves it, as by its own title bar.
    QWindow *window = this->window()->windowHandle();
    if (!xConnection() && window && window->startSystemMove())
        m_dragOffset.reset();
    else
        m_dragOffset = e->globalPosition().toPoint() - this->window()->pos();
    e->accept();
}

void StatusTitleBar::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragOffset && (e->buttons() & Qt::LeftButton))
        window()->move(e->globalPosition().toPoint() - *m_dragOffset);
    e->accept();
}

void StatusTitleBar::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dragOffset.reset();
    e->accept();
}

wdwLoading *wdwLoading::instance(QWidget *home)
{
    return WindowInstance<wdwLoading>::get(home);
}

wdwLoading *wdwLoading::existing()
{
    return WindowInstance<wdwLoading>::existing();
}

wdwLoading::wdwLoading(QWidget *home) : QDialog(home)
{
    Layout();
    CreateControls();
    // An activation that reaches the window once it is hidden (a window
    // manager's, late) gives the keyboard back at once.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (focus && focus == windowHandle() && isHidden()) {
            giveKeyboardBack();
            return;
        }
        // The window manager's choice a moment after the hide, not the user's.
        if (m_keysBackIn && focus && focus != m_keysBackIn && isHidden() && !m_holding && isHeld(focus)
            && m_keysBackIn->isVisible() && m_keysBackSince.elapsed() < KeysBackWithinMs) {
            if (buttonDown()) {
                m_keysBackIn = nullptr; // the user's click
            } else {
                KeyboardFocus::giveTo(m_keysBackIn);
                return;
            }
        }
        if (!focus || !m_holding || m_hidePending || focus == windowHandle())
            return;
        // Window managers raise the window they activate.
        stayInFront();
        // A held window activated during the wait (a click into it) hands
        // the keyboard on to the window that had it, as to a modal window.
        // Only the window it stands over: activating another would bury it.
        if (focus != m_keyboardOwner && isHeld(focus) && m_keyboardOwner && m_keyboardOwner->isVisible()
            && m_keyboardOwner == windowHandle()->transientParent())
            KeyboardFocus::giveTo(m_keyboardOwner);
    });
}

wdwLoading::~wdwLoading()
{
    // Gone while shown (the program closing): the other windows take input again.
    holdInput(false);
}

void wdwLoading::Layout()
{
    setObjectName(QStringLiteral("wdwLoading"));
    setWindowTitle(QStringLiteral("Status"));
    // A movable dialog: a title bar, no close box, no minimise or maximise
    // button, not resizable. The title bar is its own (see StatusTitleBar):
    // window managers and compositors add their buttons whatever the flags
    // say. Shown without activation and never given the keyboard (see the
    // header).
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_titleBar = new StatusTitleBar(this);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("statusClient"));
    setHeight(100);
}

void wdwLoading::CreateControls()
{
    _CreateControls0();
}

void wdwLoading::_CreateControls0()
{
    txtStatus = new QLabel(m_client);
    nameControl(txtStatus, QStringLiteral("txtStatus"));
    txtStatus->setGeometry(15, 15, 235, 20);
    txtStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    pwlStatus = new ProgressWheel(m_client);
    nameControl(pwlStatus, QStringLiteral("pwlStatus"));
    pwlStatus->setGeometry(269, 17, 16, 16);

    cmdStop = new QPushButton(QStringLiteral("Stop"), m_client);
    nameControl(cmdStop, QStringLiteral("cmdStop"));
    cmdStop->setGeometry(205, 65, 80, 20);
    cmdStop->setAutoDefault(false);
    cmdStop->setDefault(false);
    // Pressed with the mouse, or with the space bar (see eventFilter).
    cmdStop->setFocusPolicy(Qt::NoFocus);
    connect(cmdStop, &QPushButton::clicked, this, &wdwLoading::cmdStop_Action);
}

void wdwLoading::setHeight(int height)
{
    setFixedSize(300, StatusTitleBar::Height + height);
    m_titleBar->setGeometry(1, 1, 298, StatusTitleBar::Height - 1);
    // Inside the window's border line: what lies below the height stays out of sight.
    m_client->setGeometry(0, StatusTitleBar::Height, 300, height);
    // A caller may change it while the window is up; it stays centred.
    if (isVisible())
        centre();
}

int wdwLoading::clientHeight() const
{
    return m_client->height();
}

QSize wdwLoading::clientSize() const
{
    return m_client->size();
}

void wdwLoading::showOver(QWidget *window)
{
    m_over = window;
    show();
}

void wdwLoading::setVisible(bool visible)
{
    if (visible) {
        QWidget *over = m_over ? m_over->window() : parentWidget();
        m_over = nullptr;
        m_shownOver = over;
        m_hidePending = false;
        // A wait that a typed name's choice starts came while the user was
        // typing: what is typed on within the typing interval is not Stop.
        if (BrowseList::choosingTyped())
            m_typingGoesOn.start();
        else if (!isVisible())
            m_typingGoesOn.invalidate();
        if (!isVisible()) {
            // The windows up now are held; any opened during the wait are not.
            m_held.clear();
            m_offScreen.clear();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != this && w->isVisible())
                    m_held << w;
        }
        holdInput(true);
        if (isVisible()) {
            // Still up from a held hide, shown for the last wait: it stands
            // over this wait's window now (see standOver), and above it: the
            // hand-over raises the main window after the login's wait, and
            // fluxbox left the window under it, its Stop out of reach.
            standOver(over);
            if (QWindow *window = windowHandle())
                window->raise();
            return;
        }
        if (QWindow *focus = QGuiApplication::focusWindow(); focus && focus != windowHandle())
            m_keyboardOwner = focus;
        // Whether the window is exposed is known from the events this show
        // brings: right after a hide the window still reads as exposed.
        m_mapped = false;
        // A new native window for each show: a window manager still busy
        // with the last withdrawal of a window may never map it again
        // (fluxbox left it unmapped for good, the input held back), and one
        // that has never seen a window has nothing of it to finish.
        if (testAttribute(Qt::WA_WState_Created))
            destroy();
        create();
        m_groupOwner = nullptr;
        m_coveredLooks = 0;
        // Told which window it stands over before it is mapped.
        if (over && over->windowHandle() && over != this)
            windowHandle()->setTransientParent(over->windowHandle());
        skipTaskLists();
        QDialog::setVisible(true);
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
        return;
    }
    // Hidden for its caller at once: the other windows take input again.
    holdInput(false);
    if (isHidden() || !mustHoldHide()) {
        hideNow();
        return;
    }
    m_hidePending = true;
}

void wdwLoading::standOver(QWidget *over)
{
    QWindow *window = windowHandle();
    QWindow *parent = over && over != this ? over->windowHandle() : nullptr;
    if (!window || !parent || (window->transientParent() == parent && !m_groupOwner))
        return;
    m_groupOwner = nullptr;
    // The hand-over's first listing comes while the login's window is still
    // up; transient for the connect dialog that closes next, metacity kept
    // it under the main window, and a click on its Stop went to the main
    // window. Qt tells an X window manager of the window's owner only when
    // it maps the window.
    window->setTransientParent(parent);
    setXOwner(parent);
}

void wdwLoading::setXOwner(QWindow *owner)
{
    QWindow *window = windowHandle();
    xcb_connection_t *c = xConnection();
    if (!c || !window || !owner)
        return;
    const auto id = static_cast<xcb_window_t>(owner->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &id);
    xcb_flush(c);
}

void wdwLoading::joinFocusedGroup()
{
    // fluxbox raises a window for its program only when it belongs with the
    // focused window, the same window at the end of their chains of owners:
    // a box over another window of the program, focused, kept the status
    // window under it for good. Transient for the box, it rises over it.
    QWindow *window = windowHandle();
    QWindow *focus = QGuiApplication::focusWindow();
    if (!window || !focus || focus == window || !focus->isVisible())
        return;
    const auto group = [](QWindow *w) {
        while (w && w->transientParent())
            w = w->transientParent();
        return w;
    };
    QWindow *owner = m_groupOwner ? m_groupOwner.data() : window->transientParent();
    if (!owner || group(owner) != group(focus))
        m_groupOwner = owner = focus;
    // Told again where it is the same: fluxbox, holding it for no window's
    // after the hand-over, let the main window it stood over cover it.
    setXOwner(owner);
}

void wdwLoading::skipTaskLists()
{
    // Part of the window it stands over, not a window of its own to the
    // user: a task bar (icewm's, fluxbox's tool bar) listed it, and a click
    // there minimised it alone, leaving the held window with no Stop in
    // sight. Set on the new window before it is mapped; Qt adds its own
    // states to these when it maps it.
    xcb_connection_t *c = xConnection();
    if (!c || !windowHandle())
        return;
    // Asked once, not at each wait's show: each is a round trip to the server.
    static const xcb_atom_t state = xAtom(c, "_NET_WM_STATE");
    static const xcb_atom_t skip[] = {xAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), xAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(windowHandle()->winId()), state,
                        XCB_ATOM_ATOM, 32, 2, skip);
}

bool wdwLoading::mustHoldHide() const
{
    // Not mapped by the window manager yet: withdrawn before the manager
    // has mapped it, fluxbox left the next show unmapped for good.
    if (m_mapped)
        return false;
    // A window manager maps no dialog of a minimised window.
    const QWidget *over = anchor();
    return over && over->isVisible() && !over->isMinimized();
}

void wdwLoading::placeWhereAsked()
{
    // A window without a frame is not always put where it was asked to be:
    // on a busy machine fluxbox put it 18 px lower now and then, and openbox's
    // first word on it can come before it has placed it, so that Qt holds a
    // wrong place for it (a click meant for Stop, placed by the program,
    // misses). Asked once more for the place it was shown at, the manager
    // moves it there and says so.
    QWindow *window = windowHandle();
    xcb_connection_t *c = xConnection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xRoot(c);
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!reply)
        return;
    const QPoint real(reply->dst_x, reply->dst_y);
    free(reply);
    if (real == m_askedAt && window->mapToGlobal(QPoint(0, 0)) == real)
        return;
    const quint32 place[2] = {quint32(m_askedAt.x()), quint32(m_askedAt.y())};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(c);
}

void wdwLoading::hideNow()
{
    m_hidePending = false;
    holdInput(false);
    QDialog::setVisible(false);
    keepKeysBackIn(giveKeyboardBack());
}

bool wdwLoading::isOwnObject(const QObject *o) const
{
    if (o == this || (windowHandle() && o == windowHandle()))
        return true;
    return o->isWidgetType() && static_cast<const QWidget *>(o)->window() == this;
}

namespace {

// Input from the user. The pointer's coming and going is not: taken, a
// control would keep the look of the pointer over it after the wait.
bool isUserInput(const QEvent *e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
        return false;
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return e->isInputEvent();
    }
}

const QWindow *clickedWindow(const QObject *o)
{
    if (o->isWidgetType())
        return static_cast<const QWidget *>(o)->window()->windowHandle();
    return qobject_cast<const QWindow *>(o);
}

} // namespace

bool wdwLoading::isHeld(const QObject *o) const
{
    const QWidget *window = nullptr;
    if (o->isWidgetType())
        window = static_cast<const QWidget *>(o)->window();
    for (const QPointer<QWidget> &held : m_held) {
        if (held && (held == window || (!o->isWidgetType() && held->windowHandle() == o)))
            return true;
    }
    return false;
}

void wdwLoading::holdInput(bool on)
{
    if (on == m_holding)
        return;
    m_holding = on;
    // Being up is a wait of its own: its callers' waits may mark themselves
    // too, and the commands ask only whether any runs.
    if (!m_stackWatch && xConnection()) {
        m_stackWatch = new QTimer(this);
        m_stackWatch->setInterval(250);
        connect(m_stackWatch, &QTimer::timeout, this, [this] {
            const QList<QWindow *> covering =
                m_holding && m_mapped && isVisible() && !m_hidePending ? ownWindowsAbove() : QList<QWindow *>();
            if (covering.isEmpty()) {
                m_coveredLooks = 0;
                return;
            }
            // Covered still after a raise: the window manager refused it.
            const bool refused = ++m_coveredLooks > 1;
            if (refused)
                joinFocusedGroup();
            stayInFront();
            // The last word, after what the raises restacked.
            if (refused)
                stackBelowSelf(covering);
        });
    }
    if (on) {
        qApp->installEventFilter(this);
        WaitState::begin();
        m_coveredLooks = 0;
        if (m_stackWatch)
            m_stackWatch->start();
    } else {
        if (m_stackWatch)
            m_stackWatch->stop();
        qApp->removeEventFilter(this);
        WaitState::end();
        // A wait that answers where waitUnderStatusWindow does not: once
        // what its end shows has been shown.
        if (m_clickedForKeys)
            QMetaObject::invokeMethod(this, &wdwLoading::keysWhereClicked, Qt::QueuedConnection);
    }
}

QWidget *wdwLoading::clickFocusTarget(QObject *watched, const QMouseEvent *press) const
{
    // Pressed into a window, as the window system delivers it, or straight
    // into one of its widgets.
    QWidget *clicked = nullptr;
    if (watched->isWidgetType()) {
        clicked = static_cast<QWidget *>(watched);
    } else {
        for (const QPointer<QWidget> &held : m_held)
            if (held && held->windowHandle() == watched) {
                clicked = held->childAt(press->position().toPoint());
                if (!clicked)
                    clicked = held;
                break;
            }
    }
    // The first that a click gives the keyboard to, from the clicked one out,
    // as the click itself would look for it; a command disabled for the
    // wait counts as it will be enabled.
    for (QWidget *w = clicked; w; w = w->parentWidget()) {
        if ((w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void wdwLoading::keysWhereClicked()
{
    // Another wait began in the answer: its end gives it.
    if (m_holding)
        return;
    QWidget *target = std::exchange(m_clickedForKeys, nullptr);
    if (target && target->isVisible() && target->isEnabled())
        target->setFocus(Qt::MouseFocusReason);
}

QList<QWindow *> wdwLoading::ownWindowsAbove() const
{
    QList<QWindow *> covering;
    xcb_connection_t *c = xConnection();
    QWindow *own = windowHandle();
    if (!c || !own)
        return covering;
    const xcb_window_t root = xRoot(c);
    QHash<xcb_window_t, QWindow *> others;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w != own && w->isVisible() && w->isExposed()
            && (w->type() == Qt::Window || w->type() == Qt::Dialog || w->type() == Qt::Sheet))
            others.insert(topLevelOf(c, static_cast<xcb_window_t>(w->winId()), root), w);
    if (others.isEmpty())
        return covering;
    const xcb_window_t self = topLevelOf(c, static_cast<xcb_window_t>(own->winId()), root);
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return covering;
    // Bottom to top: the others after this window stand above it.
    const xcb_window_t *children = xcb_query_tree_children(tree);
    bool above = false;
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n; ++i) {
        if (children[i] == self)
            above = true;
        else if (QWindow *w = others.value(children[i]); above && w)
            covering << w;
    }
    free(tree);
    return covering;
}

void wdwLoading::stackBelowSelf(const QList<QWindow *> &windows)
{
    // The window manager's own request for it (_NET_RESTACK_WINDOW), which
    // fluxbox carries out for any program, where it refused the raise.
    xcb_connection_t *c = xConnection();
    QWindow *own = windowHandle();
    if (!c || !own)
        return;
    const xcb_window_t root = xRoot(c);
    static const xcb_atom_t restack = xAtom(c, "_NET_RESTACK_WINDOW");
    for (QWindow *w : windows) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(w->winId());
        event.type = restack;
        event.data.data32[0] = 1; // from an application
        event.data.data32[1] = static_cast<xcb_window_t>(own->winId());
        event.data.data32[2] = XCB_STACK_MODE_BELOW;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(c);
}

void wdwLoading::stayInFront()
{
    // An X window manager stacks windows as clients ask; a Wayland
    // compositor keeps the windows of a wait in front itself.
    QWindow *window = windowHandle();
    if (!xConnection() || !window || !isVisible() || m_hidePending)
        return;
    // The window it stands over first, then itself: not every window
    // manager raises a window's transients with it (fluxbox raised the
    // status window alone no higher than that window).
    QWindow *over = m_groupOwner ? m_groupOwner.data() : window->transientParent();
    if (over && over->isVisible())
        over->raise();
    window->raise();
}

void wdwLoading::bringToFront(const QObject *clicked)
{
    // Hidden by the window manager (minimised): mapped again.
    if (QWindow *window = windowHandle(); window && isVisible() && (window->windowStates() & Qt::WindowMinimized))
        window->setWindowStates(Qt::WindowNoState);
    stayInFront();
    // The window manager is asked even where the program still takes the
    // owner for the active window: its activation of the clicked window is
    // on its way.
    if (QWindow *owner = m_keyboardOwner; owner && owner->isVisible() && owner != clickedWindow(clicked)
        && windowHandle() && owner == windowHandle()->transientParent())
        owner->requestActivate();
}

bool wdwLoading::eventFilter(QObject *watched, QEvent *e)
{
    // A held hide is done once the window manager has mapped the window.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && isVisible()) {
        if (!m_mapped && !m_hidePending) {
            placeWhereAsked();
            stayInFront();
        }
        m_mapped = true;
        if (m_hidePending)
            hideNow();
    }
    if (m_hidePending || !m_holding)
        return QDialog::eventFilter(watched, e);
    const bool own = isOwnObject(watched);
    if (e->type() == QEvent::Expose) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && (own || isHeld(window)))
            keyboardAfterRestore(window);
        // Another window of the program came up or forward (a box that
        // came during the wait, and the window it stands over): window
        // managers stacked them over the status window, and its Stop.
        // (Popups and tool tips are stacked by no window manager.)
        if (window && !own && window->isExposed()
            && (window->type() == Qt::Window || window->type() == Qt::Dialog || window->type() == Qt::Sheet))
            stayInFront();
        return false;
    }
    // A window opened during the wait takes its input (a message box can be
    // answered); what it would start refuses itself while the wait runs.
    if (!own && !isHeld(watched))
        return QDialog::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress:
        if (const auto *key = static_cast<QKeyEvent *>(e); key->key() == Qt::Key_Space
            && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat() && !cmdStop->isHidden()
            && cmdStop->isEnabled() && !typingGoesOn()) {
            // Stop has no focus to take the space bar: it is pressed from
            // wherever the keyboard is, the status window included. Escape
            // presses nothing.
            cmdStop->animateClick();
        }
        return true;
    case QEvent::ShortcutOverride:
        // Taken: no shortcut runs either.
        e->accept();
        return true;
    case QEvent::Close:
        // The close box of a held window. Taken at the widget: its window
        // hears a close the program asks for as one from the window system,
        // and only passes the widget a spontaneous event for the latter.
        if (own || !watched->isWidgetType() || !e->spontaneous())
            break;
        e->ignore();
        return true;
    case QEvent::MouseButtonPress:
        // Refused as a command, but where it was says where the user wants
        // the keyboard: a click on a table's row while its set-up still ran
        // left the keys typed next in the first criteria field.
        if (!own)
            if (QWidget *target = clickFocusTarget(watched, static_cast<QMouseEvent *>(e)))
                m_clickedForKeys = target;
        [[fallthrough]];
    case QEvent::NonClientAreaMouseButtonPress:
        if (own)
            break;
        bringToFront(watched);
        return true;
    default:
        // Nothing else the user does reaches a held window either, whatever
        // its kind (gestures and any kind a platform adds included).
        if (!own && isUserInput(e))
            return true;
        break;
    }
    return QDialog::eventFilter(watched, e);
}

bool wdwLoading::typingGoesOn() const
{
    // Typed on after a pause that settled the name: the space of a name
    // such as "order details" came before the user could have seen the
    // window, and stopped the set-up of the name typed so far.
    return m_typingGoesOn.isValid() && m_typingGoesOn.elapsed() < QApplication::keyboardInputInterval();
}

void wdwLoading::keyboardAfterRestore(QWindow *window)
{
    // A window of the wait's that the window manager took off the screen
    // (minimised with its group) and has brought back: should the manager
    // have left the keyboard on none of the program's windows (icewm, the
    // group brought back by Alt+Tab, kept it on a window of its own), it goes
    // to the window that had it. Only on the way back: a window merely
    // uncovered says nothing of where the user wants the keyboard.
    if (!window->isExposed()) {
        if (!m_offScreen.contains(window))
            m_offScreen << window;
        return;
    }
    if (!m_offScreen.removeAll(window) || QGuiApplication::focusWindow())
        return;
    const QWidget *over = anchor();
    QWindow *owner = m_keyboardOwner && m_keyboardOwner->isVisible() ? m_keyboardOwner.data()
                     : over                                           ? over->windowHandle()
                                                                      : nullptr;
    KeyboardFocus::giveTo(owner);
}

QWindow *wdwLoading::giveKeyboardBack()
{
    // Back to the window that had it when the wait began, from this window
    // (a late activation) or from another held one (clicked meanwhile).
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus || !windowHandle() || (focus != windowHandle() && !isHeld(focus)))
        return nullptr;
    QWindow *owner = m_keyboardOwner;
    if (!owner || !owner->isVisible()) {
        if (focus != windowHandle())
            return nullptr;
        const QWidget *over = anchor();
        owner = over ? over->windowHandle() : nullptr;
    }
    if (owner != focus)
        KeyboardFocus::giveTo(owner);
    return owner;
}

void wdwLoading::keepKeysBackIn(QWindow *window)
{
    m_keysBackIn = window;
    m_keysBackSince.start();
    if (!window)
        return;
    auto *watch = new FirstPressWatch(this, [this] { m_keysBackIn = nullptr; });
    QTimer::singleShot(KeysBackWithinMs, watch, &QObject::deleteLater);
}

void wdwLoading::cmdStop_Action()
{
    // A copy: the Stop may end the wait, which lets go of it.
    if (const std::function<void()> stop = m_stop)
        stop();
}

void wdwLoading::showWait(QWidget *window, const QString &text, std::function<void()> stop)
{
    m_stop = std::move(stop);
    cmdStop->setVisible(bool(m_stop));
    setHeight(m_stop ? 100 : 50);
    txtStatus->setText(text);
    showOver(window);
}

void wdwLoading::endWait()
{
    m_stop = nullptr;
    hide();
}

QWidget *wdwLoading::anchor() const
{
    return m_shownOver ? m_shownOver.data() : parentWidget();
}

void wdwLoading::centre()
{
    // Centred on the screen that holds the window it stands over.
    const QWidget *over = anchor();
    QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // The client area's place, not the frame's: each show maps a new
        // native window, whose frame the window manager has not drawn yet;
        // a move() reckons with the last window's frame, and openbox and
        // metacity then put it 20 and more pixels lower from the second
        // show on.
        m_askedAt = avail.center() - QPoint(width() / 2, height() / 2);
        setGeometry(QRect(m_askedAt, size()));
    } else {
        m_askedAt = pos();
    }
}

void wdwLoading::showEvent(QShowEvent *e)
{
    centre();
    QDialog::showEvent(e);
}

void wdwLoading::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    // No window manager draws its edge.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void wdwLoading::closeEvent(QCloseEvent *e)
{
    // The user cannot close it; quitting the program (which closes every
    // window) must not be held up by it.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    hideNow();
    e->accept();
}
