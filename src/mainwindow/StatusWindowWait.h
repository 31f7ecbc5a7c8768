#pragma once
#include "core/connections/ConnectionWork.h"
#include "platform/Outcome.h"
#include "ui/WaitState.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class wdwLoading;

// The one way the program waits for a server: the work runs off the
// window's thread, and for as long as it runs the status window stands over
// window (the one whose work it is), shows statusText and, when stop is
// given, a Stop button that calls it; the input of the program's other
// windows is held back meanwhile, and the wait is marked in WaitState, so
// that nothing else can start. The window is hidden, and the wait ends,
// when this goes, on every path; a Stop pressed after that calls nothing.
class StatusWindowWait {
public:
    StatusWindowWait(QWidget *window, const QString &statusText, std::function<void()> stop);
    ~StatusWindowWait();
    StatusWindowWait(const StatusWindowWait &) = delete;
    StatusWindowWait &operator=(const StatusWindowWait &) = delete;

private:
    WaitState::Scope m_wait;
    QPointer<wdwLoading> m_status;
};

// Runs work on its thread under the status window with Stop, and waits for
// its answer with the event loop running: Stop ends the wait at once (the
// work is told to end, and nothing of it is to be shown).
ConnectionWork::End waitUnderStatusWindow(ConnectionWork &work, const QString &statusText, QWidget *window);

// Reads on a thread of its own under the status window with Stop: read is
// given the work's interrupter and answers an Answer (a type with an
// outcome). Nothing when Stop came first (nothing of it is to be shown); a
// work that could not start answers that as its outcome.
template <typename Answer, typename Read>
std::optional<Answer> readUnderStatusWindow(QWidget *window, const QString &statusText, Read read)
{
    auto answer = std::make_shared<Answer>();
    ConnectionWork work([answer, read = std::move(read)](ConnectionWork::Worker &worker) {
        *answer = read(worker.interrupter());
    });
    switch (waitUnderStatusWindow(work, statusText, window)) {
    case ConnectionWork::End::Answered:
        break;
    case ConnectionWork::End::Stopped:
        return std::nullopt;
    case ConnectionWork::End::NoThread:
        answer->outcome = Outcome::failed(ResultError, ConnectionWork::noThreadText());
        break;
    }
    return std::move(*answer);
}
