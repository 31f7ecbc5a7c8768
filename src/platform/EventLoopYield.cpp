/*
 * Runs pending events, excluding user input, only once the interval has passed, then restarts the
 * clock.
 */
#include "EventLoopYield.h"

#include <QCoreApplication>

bool EventLoopYield::operator()()
{
    if (!due())
        return false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_clock.restart();
    return true;
}
