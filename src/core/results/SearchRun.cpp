#include "SearchRun.h"


SearchRun::SearchRun(ResultsModel *model, QObject *parent) : QObject(parent), m_model(model) {}

SearchRun::~SearchRun()
{
    end();
}

DisplayResultsThread *SearchRun::thread() const
{
    return m_starting ? m_starting.get() : m_current.get();
}

void SearchRun::start(const ConnectionTarget &target, const QString &statement)
{
    m_failure = Outcome::done();
    try {
        begin(target, statement);
        return;
    } catch (...) {
    }
    failStart(Outcome::failed(ResultError, QStringLiteral("The search could not be started.")));
}

void SearchRun::failStart(const Outcome &why)
{
    // Whatever had started of this search goes; the last one stays the
    // current one. Let go once its news are over.
    if (m_starting) {
        m_starting->disconnect(this);
        m_starting.release()->deleteLater();
    }
    m_failure = why;
    emit started(Start::NotOpened);
}

void SearchRun::begin(const ConnectionTarget &target, const QString &statement)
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
    // Whichever comes first tells how the start went.
    connect(fill, &DisplayResultsThread::Opened, this, [this, fill] { startEnded(fill); });
    connect(fill, &DisplayResultsThread::OpenFailed, this, [this, fill] { startEnded(fill); });
    connect(fill, &DisplayResultsThread::Finished, this, [this, fill] { startEnded(fill); });
    fill->Run();
}

void SearchRun::startEnded(DisplayResultsThread *fill)
{
    if (m_starting.get() != fill)
        return; // told already
    if (fill->isOpened()) {
        m_current = std::move(m_starting);
        emit started(Start::Opened);
        return;
    }
    if (fill->isFinished() && fill->endReason() == DisplayResultsThread::EndReason::Stopped) {
        m_current = std::move(m_starting);
        emit started(Start::Stopped);
        return;
    }
    // A search that never ran leaves the last one as the current search.
    failStart(fill->outcome().ok() ? Outcome::failed(ResultError, QStringLiteral("The search did not start."))
                                   : fill->outcome());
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
