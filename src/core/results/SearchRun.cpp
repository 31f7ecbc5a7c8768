#include "SearchRun.h"

#include <QPointer>

SearchRun::SearchRun(ResultsModel *model, QObject *parent) : QObject(parent), m_model(model) {}

SearchRun::~SearchRun()
{
    end();
}

DisplayResultsThread *SearchRun::thread() const
{
    return m_starting ? m_starting.get() : m_current.get();
}

SearchRun::Start SearchRun::start(const ConnectionTarget &target, const QString &statement)
{
    m_failure = Outcome::done();
    try {
        return begin(target, statement);
    } catch (...) {
    }
    // Whatever had started of this search goes; the last one stays the current one.
    if (m_starting) {
        m_starting->disconnect(this);
        m_starting.reset();
    }
    m_failure = Outcome::failed(ResultError, QStringLiteral("The search could not be started."));
    return Start::NotOpened;
}

SearchRun::Start SearchRun::begin(const ConnectionTarget &target, const QString &statement)
{
    stopAndWait();
    m_starting = std::make_unique<DisplayResultsThread>(target, statement, m_model);
    DisplayResultsThread *fill = m_starting.get();
    // Only the current search speaks for the list.
    connect(fill, &DisplayResultsThread::Opened, this, &SearchRun::opened);
    connect(fill, &DisplayResultsThread::RowsAdded, this, &SearchRun::rowsAdded);
    connect(fill, &DisplayResultsThread::Finished, this,
            [this, fill](qint64 rows, DisplayResultsThread::EndReason reason) {
                emit finished(rows, reason, fill->outcome());
            });

    fill->Run();
    // The window may close during the wait, ending this search (or this run).
    const QPointer<SearchRun> self(this);
    const QPointer<DisplayResultsThread> fillAlive(fill);
    const bool opened = fill->WaitUntilOpened(QEventLoop::AllEvents);
    if (!self || !fillAlive)
        return Start::Abandoned;
    if (!opened && fill->isFinished() && fill->endReason() == DisplayResultsThread::EndReason::Stopped) {
        m_current = std::move(m_starting);
        return Start::Stopped;
    }
    if (!opened) {
        // A search that never ran leaves the last one as the current search.
        std::unique_ptr<DisplayResultsThread> failed = std::move(m_starting);
        failed->disconnect(this);
        m_failure = failed->outcome().ok()
            ? Outcome::failed(ResultError, QStringLiteral("The search did not start."))
            : failed->outcome();
        return Start::NotOpened;
    }
    m_current = std::move(m_starting);
    return Start::Opened;
}

void SearchRun::stopAndWait()
{
    if (DisplayResultsThread *t = thread())
        t->StopAndWait();
}

void SearchRun::end()
{
    stopAndWait();
    m_starting.reset();
    m_current.reset();
}
