#include "WaitState.h"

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
    if (++s->m_count == 1)
        emit s->runningChanged(true);
}

void WaitState::end()
{
    WaitState *s = instance();
    if (s->m_count == 0)
        return;
    if (--s->m_count == 0)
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
