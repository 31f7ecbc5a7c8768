#include "StatusWindowWait.h"

#include "mainwindow/wdwLoading.h"

#include <QCoreApplication>
#include <QWidget>

StatusWindowWait::StatusWindowWait(QWidget *window, const QString &statusText, std::function<void()> stop)
    // Owned by no window: a wait can outlive the window that started it (the
    // connect dialog closes while the hand-over's first listing runs).
    : m_status(wdwLoading::instance())
{
    m_status->showWait(window, statusText, std::move(stop));
}

StatusWindowWait::~StatusWindowWait()
{
    // The window may have gone while the work ran (its parent closed).
    if (m_status)
        m_status->endWait();
}

namespace {

// One work and its wait, alive until the work has ended and been answered
// for; a child of the wait's context.
class WorkUnderStatusWindow : public QObject {
public:
    WorkUnderStatusWindow(QObject *context, ConnectionWork::Work work)
        : QObject(context), m_work(std::move(work))
    {
    }

    // Declared first, gone last: the wait ends before the work is let go.
    ConnectionWork m_work;
    std::optional<StatusWindowWait> m_wait;
};

} // namespace

void waitUnderStatusWindow(QObject *context, QWidget *window, const QString &statusText, ConnectionWork::Work work,
                           std::function<void(ConnectionWork::End)> ended)
{
    auto *run = new WorkUnderStatusWindow(context, std::move(work));
    if (!run->m_work.start()) {
        delete run;
        ended(ConnectionWork::End::NoThread);
        return;
    }
    run->m_wait.emplace(window, statusText, [work = QPointer<ConnectionWork>(&run->m_work)] {
        if (work)
            work->stop();
    });
    // The program quitting stops it: nothing of it is to be shown, and its
    // login is cut, so that the exit does not wait out the login's timeout.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, run, [run] { run->m_work.stop(); });
    QObject::connect(&run->m_work, &ConnectionWork::ended, run, [run, ended = std::move(ended)] {
        // The wait is over before anything of it is shown, as the status
        // window is hidden before its answer; what the work still holds (a
        // proven login) it keeps until the answer has been dealt with.
        const QPointer<QObject> alive(run);
        run->m_wait.reset();
        ended(run->m_work.end());
        // At once: a key typed meanwhile would reach what the answer gave
        // the keyboard to first.
        if (wdwLoading *status = wdwLoading::existing())
            status->keysWhereClicked();
        // The answer may have closed the wait's context, and this with it.
        if (alive)
            run->deleteLater();
    });
}
