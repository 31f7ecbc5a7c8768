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

// The status window over window (the one whose work it is) for as long as
// this lives: statusText and, when stop is given, a Stop button that calls
// it. The input of the program's other windows is held back meanwhile, and
// the wait is marked in WaitState, which disables the commands that conflict
// with it. The window is hidden, and the wait ends, when this goes, on every
// path; a Stop pressed after that calls nothing.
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

// The one way the program waits for a server: work runs on a thread of its
// own under the status window with Stop, and this returns at once. Once the
// work has answered, or Stop has come, the wait is over (the status window
// hidden, the commands enabled again) and ended is called with how it ended:
// nothing of a stopped work is to be shown. A control clicked during the wait
// has the keyboard after that (see wdwLoading::keysWhereClicked). The wait belongs to context:
// should context go first, the wait ends with it and ended is not called.
// A work that could not start is told at once, with no status window.
void waitUnderStatusWindow(QObject *context, QWidget *window, const QString &statusText, ConnectionWork::Work work,
                           std::function<void(ConnectionWork::End)> ended);

// Reads on a thread of its own under the status window with Stop (see
// waitUnderStatusWindow): read is given the work's interrupter and answers
// an Answer (a type with an outcome), which show is given; nothing when Stop
// came first. A work that could not start answers that as its outcome.
template <typename Answer, typename Read, typename Show>
void readUnderStatusWindow(QObject *context, QWidget *window, const QString &statusText, Read read, Show show)
{
    auto answer = std::make_shared<Answer>();
    waitUnderStatusWindow(
        context, window, statusText,
        [answer, read = std::move(read)](ConnectionWork::Worker &worker) { *answer = read(worker.interrupter()); },
        [answer, show = std::move(show)](ConnectionWork::End end) {
            switch (end) {
            case ConnectionWork::End::Answered:
                break;
            case ConnectionWork::End::Stopped:
                show(std::optional<Answer>());
                return;
            case ConnectionWork::End::NoThread:
                answer->outcome = Outcome::failed(ResultError, ConnectionWork::noThreadText());
                break;
            }
            show(std::optional<Answer>(std::move(*answer)));
        });
}
