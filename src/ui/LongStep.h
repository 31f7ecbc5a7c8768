#pragma once
#include "platform/EventLoopYield.h"
#include "ui/WaitState.h"

#include <optional>

// A long loop on the window's thread (an export, values added to a list in
// runs): called once per pass, it lets the windows repaint now and then.
// From its first such pause to its end, the commands that conflict with a
// wait are held off as during one (WaitState): the pause lets accessibility
// actions in, which no hold on user input stops, and a search started by
// one emptied the list an export was writing.
class LongStep {
public:
    // True when it has just let the windows repaint.
    bool operator()()
    {
        // Held before the pause, whose time has come for good once it has.
        if (!m_yield.due())
            return false;
        if (!m_held)
            m_held.emplace();
        return m_yield();
    }

private:
    EventLoopYield m_yield;
    std::optional<WaitState::Scope> m_held;
};
