#include "WaitState.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace {

// What the command's rules say, kept on the command itself.
const char kRulesEnable[] = "palomirRulesEnable";

bool rulesEnable(const QObject *command)
{
    return command->property(kRulesEnable).toBool();
}

} // namespace

WaitState *WaitState::instance()
{
    static WaitState *state = new WaitState;
    return state;
}

bool WaitState::running()
{
    return instance()->m_count > 0;
}

void WaitState::begin()
{
    WaitState *s = instance();
    if (++s->m_count != 1)
        return;
    // A control that is disabled with the keyboard on it would hand it to
    // the next control of its window (whose focus handlers would run); it
    // lets it go instead, and has it back after the wait. So does the one
    // an inactive window would give the keyboard to (a wait of another
    // window's).
    s->m_focusBack.clear();
    for (const QPointer<QObject> &command : std::as_const(s->m_commands)) {
        auto *control = qobject_cast<QWidget *>(command.data());
        if (control && (control->hasFocus() || control->window()->focusWidget() == control)) {
            s->m_focusBack << control;
            control->clearFocus();
        }
    }
    s->showAll();
    emit s->runningChanged(true);
}

void WaitState::end()
{
    WaitState *s = instance();
    if (s->m_count == 0 || --s->m_count != 0)
        return;
    s->showAll();
    for (const QPointer<QWidget> &control : std::exchange(s->m_focusBack, {}))
        if (control && control->isEnabled() && control->isVisible() && !control->window()->focusWidget())
            control->setFocus(Qt::OtherFocusReason);
    emit s->runningChanged(false);
}

WaitState::Scope::Scope()
{
    begin();
}

WaitState::Scope::~Scope()
{
    end();
}

void WaitState::addCommand(QWidget *control)
{
    WaitState *s = instance();
    control->setProperty(kRulesEnable, !control->testAttribute(Qt::WA_ForceDisabled));
    s->m_commands << control;
    // Enabled from code other than its rules' (setEnabled) while a wait runs:
    // that is what its rules say, and it stays disabled until the wait's end.
    control->installEventFilter(s);
    s->show(control);
}

void WaitState::addCommand(QAction *action)
{
    WaitState *s = instance();
    action->setProperty(kRulesEnable, action->isEnabled());
    s->m_commands << action;
    connect(action, &QAction::enabledChanged, s, [s, action](bool enabled) {
        if (s->m_applying || !enabled)
            return;
        action->setProperty(kRulesEnable, true);
        s->show(action);
    });
    s->show(action);
}

void WaitState::setEnabled(QWidget *control, bool enabled)
{
    control->setProperty(kRulesEnable, enabled);
    instance()->show(control);
}

void WaitState::setEnabled(QAction *action, bool enabled)
{
    action->setProperty(kRulesEnable, enabled);
    instance()->show(action);
}

void WaitState::show(QObject *command)
{
    const bool enabled = rulesEnable(command) && m_count == 0;
    const bool applying = std::exchange(m_applying, true);
    if (auto *control = qobject_cast<QWidget *>(command))
        control->setEnabled(enabled);
    else if (auto *action = qobject_cast<QAction *>(command))
        action->setEnabled(enabled);
    m_applying = applying;
}

void WaitState::showAll()
{
    m_commands.removeAll(nullptr);
    for (const QPointer<QObject> &command : std::as_const(m_commands))
        show(command);
}

bool WaitState::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !m_applying) {
        auto *control = static_cast<QWidget *>(watched);
        if (!control->testAttribute(Qt::WA_ForceDisabled)) {
            watched->setProperty(kRulesEnable, true);
            if (m_count > 0)
                show(watched);
        } else {
            watched->setProperty(kRulesEnable, false);
        }
    }
    return QObject::eventFilter(watched, event);
}
