#include "DialogBehaviour.h"

#include "KeyboardFocus.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

bool answerDialogKey(QKeyEvent *event, const std::function<void()> &pressDefault,
                     const std::function<void()> &pressCancel)
{
    const std::function<void()> *press = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press = &pressDefault;
        break;
    case Qt::Key_Escape:
        press = &pressCancel;
        break;
    default:
        return false;
    }
    event->accept();
    if (*press)
        (*press)();
    return true;
}

namespace {

QPointer<QWidget> &dialogAnchor()
{
    static QPointer<QWidget> anchor;
    return anchor;
}

// Told before it is mapped: a window manager reads it when it takes the window.
void standOverAnchor(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle || window->parentWidget())
        return;
    const QWidget *anchor = dialogAnchor();
    const bool over = anchor && anchor != window && anchor->isVisible() && anchor->windowHandle();
    handle->setTransientParent(over ? anchor->windowHandle() : nullptr);
}

// The window a dialog stands over: the one it is transient for, else the
// anchor (a dialog shown before the main window was made stands over none).
QWindow *standsOver(const QWidget *window)
{
    if (QWindow *parent = window->windowHandle()->transientParent())
        return parent;
    const QWidget *anchor = dialogAnchor();
    return anchor && anchor != window ? anchor->windowHandle() : nullptr;
}

} // namespace

void setDialogAnchor(QWidget *window)
{
    dialogAnchor() = window;
}

void placeAsSheet(QWidget *window)
{
    if (const QWidget *owner = window->parentWidget()) {
        const QRect area = owner->geometry();
        window->move(area.x() + (area.width() - window->width()) / 2, area.y());
    }
}

void centreOnScreen(QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
}

DialogContent::DialogContent(QWidget *window, const DialogSettings &settings)
    : QWidget(window),
      m_placement(settings.placement),
      m_keys(settings.keys)
{
    setFixedSize(settings.contentSize);
    // Keys the focused control does not take reach the window, and so this
    // filter, before the window's own handling (QDialog's included).
    window->installEventFilter(this);
}

bool DialogContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        return m_keys && answerDialogKey(static_cast<QKeyEvent *>(event), m_keys->pressDefault, m_keys->pressCancel);
    case QEvent::Hide:
        // Closed or hidden with the keyboard, it hands the keyboard to the
        // window it stood over (the main window after the connect dialog's
        // hand-over).
        if (!event->spontaneous() && window->windowHandle()
            && window->windowHandle() == QGuiApplication::focusWindow())
            KeyboardFocus::handOver(standsOver(window));
        return false;
    case QEvent::Show:
        standOverAnchor(window);
        if (m_placement == DialogPlacement::Sheet)
            placeAsSheet(window);
        else if (!m_shownBefore)
            centreOnScreen(window);
        m_shownBefore = true;
        return false;
    default:
        return false;
    }
}

DialogContent *setUpDialog(QWidget *window, const DialogSettings &settings)
{
    window->setObjectName(settings.name);
    window->setWindowFlags(settings.flags);
    window->setWindowTitle(settings.title);
    window->setWindowModality(settings.modality);
    window->setAttribute(Qt::WA_DeleteOnClose, settings.deleteOnClose);

    auto *content = new DialogContent(window, settings);
    // The layout holds the content area and, once one is attached, the menu
    // bar above it; it keeps the window at their joint size, not resizable.
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    layout->activate();
    return content;
}

DialogContent *dialogContent(const QWidget *window)
{
    return window ? window->findChild<DialogContent *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void setContentSize(QWidget *window, const QSize &size)
{
    if (DialogContent *content = dialogContent(window)) {
        content->setFixedSize(size);
        if (QLayout *layout = window->layout()) {
            layout->invalidate();
            layout->activate();
        }
    }
}
