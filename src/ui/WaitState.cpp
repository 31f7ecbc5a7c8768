#include "WaitState.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace {

// What the command's rules say, kept on the command itself.
const char kRulesEnable[] = "palomirRulesEnable";
// Whether waits hold it off (addCommand), or only its being hidden (addControl).
const char kHeldByWaits[] = "palomirHeldByWaits";

bool rulesEnable(const QObject *command)
{
    return command->property(kRulesEnable).toBool();
}

bool heldByWaits(const QObject *command)
{
    return command->property(kHeldByWaits).toBool();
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
        if (control && heldByWaits(control)
            && (control->hasFocus() || control->window()->focusWidget() == control)) {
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
    instance()->add(control, true);
}

void WaitState::addControl(QWidget *control)
{
    instance()->add(control, false);
}

void WaitState::add(QWidget *control, bool holdByWaits)
{
    if (!m_commands.contains(control)) {
        control->setProperty(kRulesEnable, !control->testAttribute(Qt::WA_ForceDisabled));
        m_commands << control;
        // Enabled from code other than its rules' (setEnabled) while a wait
        // runs, or while hidden: that is what its rules say, and it stays
        // disabled until the wait's end, or its show.
        control->installEventFilter(this);
    }
    if (holdByWaits)
        control->setProperty(kHeldByWaits, true);
    show(control);
}

void WaitState::addCommand(QAction *action)
{
    WaitState *s = instance();
    action->setProperty(kHeldByWaits, true);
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
    auto *control = qobject_cast<QWidget *>(command);
    // A control hidden from sight (the search form's, once it is hidden) is
    // no command either: accessibility actions reach hidden controls.
    const bool enabled = rulesEnable(command) && !(m_count > 0 && heldByWaits(command))
                         && !(control && control->isHidden());
    const bool applying = std::exchange(m_applying, true);
    if (control)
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
    auto *control = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (m_applying)
            break;
        if (!control->testAttribute(Qt::WA_ForceDisabled)) {
            watched->setProperty(kRulesEnable, true);
            show(watched);
        } else {
            watched->setProperty(kRulesEnable, false);
        }
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        show(watched);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
