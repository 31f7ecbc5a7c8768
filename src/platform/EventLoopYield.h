#pragma once
#include <QElapsedTimer>

// For long loops on the event loop's thread: lets the windows repaint now
// and then. User input waits until the loop is done, so nothing else can
// start meanwhile.
class EventLoopYield {
public:
    static constexpr int EveryMilliseconds = 30;

    EventLoopYield() { m_clock.start(); }
    // True when the next call yields.
    bool due() const { return m_clock.elapsed() >= EveryMilliseconds; }
    // Yields when the last yield is at least EveryMilliseconds ago; true when it has just yielded.
    bool operator()();

private:
    QElapsedTimer m_clock;
};
