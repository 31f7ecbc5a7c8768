#pragma once
#include "core/results/DisplayResultsThread.h"

#include <QObject>
#include <QStringList>
#include <memory>

class ResultsModel;

// The searches of one results list, one at a time. It owns the results
// thread of the last search that started, and of the search now starting;
// only their news reaches the caller. Deleting it stops a search that is
// still filling the list and waits for its worker.
class SearchRun : public QObject {
    Q_OBJECT
public:
    enum class Start {
        Opened,    // the statement ran; the rows are on their way
        Stopped,   // stopped before the statement returned: an ended search with no rows, no failure
        NotOpened, // the connection or the statement failed; the last search's thread stays the current one
    };

    explicit SearchRun(ResultsModel *model, QObject *parent = nullptr);
    ~SearchRun() override;

    // Runs statement on a connection to target and fills the model: a
    // search still filling it ends first, with every row it read. Returns at
    // once; started() tells how the start went once the statement has run,
    // or failed, or the search was stopped while it connected or while the
    // statement ran. Never throws: what it throws is a start that failed.
    void start(const ConnectionTarget &target, const QString &statement);
    // Why the last start was NotOpened: the connection's or the
    // statement's outcome, with the driver's text, or ResultError.
    const Outcome &failure() const { return m_failure; }
    // The results thread of the search now starting, else of the last one
    // that started; nullptr before the first.
    DisplayResultsThread *thread() const;
    // Stops a fill that is still running (the statement is interrupted on
    // the server) and waits a short while for its worker; its finished()
    // has been emitted when this returns.
    void stopAndWait();
    // stopAndWait(), then lets the thread go (the window is closing).
    void end();

signals:
    // How the search now starting went (see Start); once per start.
    void started(SearchRun::Start how);
    // The statement ran; the list has its headings and no rows yet.
    void opened(const QStringList &headings);
    // Rows were added; total counts every row of this search so far.
    void rowsAdded(qint64 total);
    // The search is over (also after Stop or a failure while reading);
    // after a failure, failure says why, with the driver's text.
    void finished(qint64 rows, DisplayResultsThread::EndReason reason, const Outcome &failure);

private:
    ResultsModel *m_model;
    std::unique_ptr<DisplayResultsThread> m_current;
    std::unique_ptr<DisplayResultsThread> m_starting;
    Outcome m_failure;

    void begin(const ConnectionTarget &target, const QString &statement);
    // The search now starting has opened, failed or ended: started() is told.
    void startEnded(DisplayResultsThread *fill);
    void failStart(const Outcome &why);
};
