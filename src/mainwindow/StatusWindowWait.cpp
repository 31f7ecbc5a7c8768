#include "StatusWindowWait.h"

#include "mainwindow/wdwLoading.h"

#include <QWidget>

StatusWindowWait::StatusWindowWait(QWidget *window, const QString &statusText, std::function<void()> stop)
    : m_status(wdwLoading::instance(window ? window->window() : nullptr))
{
    m_status->showWait(window, statusText, std::move(stop));
}

StatusWindowWait::~StatusWindowWait()
{
    // The window may have gone while the work ran (its parent closed).
    if (m_status)
        m_status->endWait();
}

ConnectionWork::End waitUnderStatusWindow(ConnectionWork &work, const QString &statusText, QWidget *window)
{
    const QPointer<ConnectionWork> alive(&work);
    const StatusWindowWait wait(window, statusText, [alive] {
        if (alive)
            alive->stop();
    });
    return work.run();
}
