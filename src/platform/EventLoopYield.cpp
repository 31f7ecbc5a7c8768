#include "EventLoopYield.h"

#include <QCoreApplication>

bool EventLoopYield::operator()()
{
    if (m_clock.elapsed() < EveryMilliseconds)
        return false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_clock.restart();
    return true;
}
