#include "wdwLoading.h"

#include "ui/Controls.h"
#include "ui/KeyboardFocus.h"
#include "ui/WindowInstance.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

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
        if (focus && focus == windowHandle() && isHidden())
            giveKeyboardBack();
    });
}

void wdwLoading::Layout()
{
    setObjectName(QStringLiteral("wdwLoading"));
    setWindowTitle(QStringLiteral("Status"));
    // A movable dialog: title bar, no close box, not resizable. Shown
    // without activation and never given the keyboard (see the header).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(300, 100);
}

void wdwLoading::CreateControls()
{
    _CreateControls0();
}

void wdwLoading::_CreateControls0()
{
    txtStatus = new QLabel(this);
    nameControl(txtStatus, QStringLiteral("txtStatus"));
    txtStatus->setGeometry(15, 15, 235, 20);
    txtStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    pwlStatus = new ProgressWheel(this);
    nameControl(pwlStatus, QStringLiteral("pwlStatus"));
    pwlStatus->setGeometry(269, 17, 16, 16);

    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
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
    setFixedSize(300, height);
    // A caller may change it while the window is up; it stays centred.
    if (isVisible())
        centre();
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
        qApp->installEventFilter(this);
        m_closeRequests.setOn(true);
        if (isVisible())
            return; // still up from a held hide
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
        // Told which window it stands over before it is mapped.
        if (over && over->windowHandle() && over != this)
            windowHandle()->setTransientParent(over->windowHandle());
        QDialog::setVisible(true);
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
        return;
    }
    // Hidden for its caller at once: the other windows take input again.
    qApp->removeEventFilter(this);
    m_closeRequests.setOn(false);
    if (isHidden() || !mustHoldHide()) {
        hideNow();
        return;
    }
    m_hidePending = true;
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

void wdwLoading::hideNow()
{
    m_hidePending = false;
    qApp->removeEventFilter(this);
    m_closeRequests.setOn(false);
    QDialog::setVisible(false);
    giveKeyboardBack();
}

bool wdwLoading::isOwnObject(const QObject *o) const
{
    if (o == this || (windowHandle() && o == windowHandle()))
        return true;
    return o->isWidgetType() && static_cast<const QWidget *>(o)->window() == this;
}

bool wdwLoading::eventFilter(QObject *watched, QEvent *e)
{
    // A held hide is done once the window manager has mapped the window.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && isVisible()) {
        m_mapped = true;
        if (m_hidePending)
            hideNow();
        return false;
    }
    if (m_hidePending)
        return QDialog::eventFilter(watched, e);
    // Installed on the application while the window is shown: the input of
    // the program's other windows is held back, as a modal window holds it.
    switch (e->type()) {
    case QEvent::KeyPress:
        if (isOwnObject(watched))
            break;
        if (const auto *key = static_cast<QKeyEvent *>(e); key->key() == Qt::Key_Space
            && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat() && !cmdStop->isHidden()
            && cmdStop->isEnabled()) {
            // The keyboard still reaches Stop: the space bar presses it, as
            // it pressed it when the window could have the focus. Escape does not.
            cmdStop->animateClick();
        }
        return true;
    case QEvent::ShortcutOverride:
        if (isOwnObject(watched))
            break;
        // Taken: no shortcut of the other windows runs either.
        e->accept();
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (!isOwnObject(watched))
            return true;
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}

void wdwLoading::giveKeyboardBack()
{
    if (!windowHandle() || QGuiApplication::focusWindow() != windowHandle())
        return;
    QWindow *owner = m_keyboardOwner;
    if (!owner || !owner->isVisible()) {
        const QWidget *over = anchor();
        owner = over ? over->windowHandle() : nullptr;
    }
    KeyboardFocus::giveTo(owner);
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
        setGeometry(QRect(avail.center() - QPoint(width() / 2, height() / 2), size()));
    }
}

void wdwLoading::showEvent(QShowEvent *e)
{
    centre();
    QDialog::showEvent(e);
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

StatusWindowHider::~StatusWindowHider()
{
    if (m_window)
        m_window->hide();
}
