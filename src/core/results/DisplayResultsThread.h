#pragma once
#include "platform/DatabaseConnection.h"
#include "platform/Outcome.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QThread;
class ResultsModel;
struct ResultsFillState;
struct WorkerNews;

// The results thread of one search. A worker thread opens its own
// connection (a Qt SQL connection cannot leave the thread that opened it),
// runs the statement, reads the rows forward and hands them over in batches;
// this object, on the GUI thread, appends them to the results model and
// reports progress. Every run ends with exactly one Finished signal, whether
// the rows ran out, Terminate() stopped it, or the statement or the reading
// failed.
//
// Stop reaches the database: Terminate() interrupts the statement on the
// server, so the worker never keeps the window waiting for a driver call.
// A worker that does not end at once even so (a connect the server never
// answers: connects cannot be cancelled) is let go: the fill ends for the
// window, and the worker ends in the background, running no statement.
class DisplayResultsThread : public QObject {
    Q_OBJECT
public:
    enum class EndReason { Completed, Stopped, ReadFailed, NotOpened };
    Q_ENUM(EndReason)

    DisplayResultsThread(const ConnectionTarget &target, const QString &statement, ResultsModel *model,
                         QObject *parent = nullptr);
    // Stops the worker and waits for it a short while (it is let go after
    // that); emits nothing.
    ~DisplayResultsThread() override;

    // Starts the worker. A fill of the same model that is still running is
    // stopped first (it emits its Finished), and the model is emptied for
    // this fill.
    void Run();
    // Asks the fill to stop and returns at once: sets the stop flag and
    // interrupts what the worker waits on. The row being read is completed;
    // the rows read so far reach the list and are counted. Stopped before
    // Opened (the statement may have returned meanwhile, unseen), the fill
    // ends with no rows and no error. Finished follows within
    // StopWaitMilliseconds or so.
    void Terminate();
    // Terminate(), then waits (at most StopWaitMilliseconds) for the worker
    // and delivers what it read, so that Finished has been emitted when this
    // returns.
    void StopAndWait();

    bool isTerminating() const;
    // From Run() until Finished has been emitted.
    bool isRunning() const { return m_state != State::Idle && m_state != State::Finished; }
    bool isFinished() const { return m_state == State::Finished; }
    // Rows added to the list so far.
    qint64 RowCount() const { return m_rowCount; }
    QStringList Headings() const { return m_headings.value_or(QStringList()); }
    // Opened has been told: the statement ran.
    bool isOpened() const { return m_headings.has_value(); }
    // Done, or how the connection (ResultNotConnected), the statement or the
    // reading (ResultStatementFailed) failed, with the driver's text.
    const Outcome &outcome() const { return m_outcome; }
    EndReason endReason() const { return m_reason; }
    quint64 generation() const { return m_generation; }

    // A batch is handed over when it has this many rows or is this old,
    // whichever comes first; the first one early, so that rows show at once.
    // Hand-overs are kept to about twenty a second: each is a queued event
    // and an insertion on the window's thread.
    static constexpr int BatchRows = 16384;
    static constexpr int FirstBatchRows = 256;
    static constexpr int BatchMilliseconds = 50;
    // How often a worker waiting for the server looks at the stop flag.
    static constexpr int WaitCheckMilliseconds = 100;
    // How long a stopped worker may take to end before it is let go.
    static constexpr int StopWaitMilliseconds = 500;
    // The worker thread's name, as debuggers and the system show it.
    static constexpr char WorkerName[] = "palomir results";

    // For tests only: called as the worker reports a failure; a hook that
    // throws makes the report fail, as running out of memory there would.
    static inline void (*failureReportHookForTests)() = nullptr;

signals:
    // The statement ran; the list has its headings and no rows yet.
    void Opened(const QStringList &headings);
    // The connection or the statement failed; Finished follows.
    void OpenFailed(const QString &error);
    // Rows were appended; total counts every row of this fill so far.
    void RowsAdded(qint64 total);
    // Reading failed after the statement ran; the rows so far stay. Finished follows.
    void ReadFailed(const QString &error);
    // The run is over: the worker has released its connection, or, let go
    // after a Stop, releases it without running anything more.
    void Finished(qint64 rows, DisplayResultsThread::EndReason reason);

private:
    friend struct ResultsFillState;

    // The fill's life, as its signals tell it. Every change is a step
    // through the table in the .cpp file, which refuses one not in it.
    enum class State {
        Idle,       // made; Run() not called yet
        Connecting, // the worker connects and runs the statement; nothing told yet
        Reading,    // Opened told; rows come in
        Cancelling, // stopped before Opened was told: nothing more reaches the list
        Stopping,   // stopped while reading: the rows read so far still come in
        Failed,     // OpenFailed or ReadFailed told
        LetGo,      // the stopped worker did not end in time and was let go
        Finished,   // Finished told; nothing follows
    };
    enum class Event { Run, Opened, Rows, Failure, Stop, LetGo, End };
    // The state the table of moves gives for event in from; none when the
    // table refuses the move.
    static std::optional<State> next(State from, Event event);
    // Moves as the table says; false, moving nowhere, when it refuses.
    bool step(Event event);
    bool allows(Event event) const;

    // The thread's work, on the worker: connect, run, read, hand over.
    static void Event_Run(const std::shared_ptr<ResultsFillState> &state);
    // Takes the worker's news and tells them, in order.
    void deliver();
    // True when the news end the fill (Finished is to be emitted).
    bool tell(WorkerNews &news);
    // Ends the wait for a stopped worker that has not ended.
    void letGo();

    QPointer<ResultsModel> m_model;
    std::shared_ptr<ResultsFillState> m_fill;
    std::unique_ptr<QThread> m_worker;
    State m_state = State::Idle;
    // Set while news are being told: a slot may run the event loop, and
    // news that come meanwhile are left to the telling under way, so that
    // batches and signals keep their order.
    bool m_telling = false;
    quint64 m_generation = 0;
    qint64 m_rowCount = 0;
    std::optional<QStringList> m_headings; // once Opened has been told
    Outcome m_outcome; // of a failed connection, statement or read
    EndReason m_reason = EndReason::Completed;
};
