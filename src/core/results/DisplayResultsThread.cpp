#include "DisplayResultsThread.h"

#include "ResultRowReader.h"
#include "ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "platform/CaughtFailure.h"
#include "platform/ConnectionInterrupter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Told when a worker's failure could not be reported, or its own text could
// not be made: a literal, which needs no memory to copy.
const QString &unreportedFailure()
{
    static const QString text = QStringLiteral("The rows could not be read.");
    return text;
}

} // namespace

// How the worker's part of the fill ended.
struct WorkerEnd {
    enum class Way {
        RanOut,  // the rows ran out
        Stopped, // a Stop ended it (a failure after a Stop is the Stop's doing)
        Failed,  // the connection, the statement or the reading failed: failure says why
        LetGo,   // not the worker's: the fill let go of it, and it still runs
    };
    Way way = Way::RanOut;
    Outcome failure;
};

// What the worker has done since the fill last looked, in the order it
// happened: the statement ran (its headings), rows, then the end.
struct WorkerNews {
    std::optional<QStringList> headings;
    std::vector<ResultRowBatch> batches;
    std::optional<WorkerEnd> end;

    bool empty() const { return !headings && batches.empty() && !end; }
};

// What the worker and the GUI thread share. The worker adds news under the
// mutex and has a delivery posted; the GUI thread takes them all at once.
// The worker holds it to its end, also after the fill let it go.
struct ResultsFillState {
    ConnectionTarget target;
    QString statement;
    // The stop flag: set by a Stop, never reset.
    std::atomic<bool> stopRequested{false};

    QMutex mutex;
    // Told of news; cleared when the fill lets go of the worker, which then
    // tells nothing more.
    DisplayResultsThread *receiver = nullptr;
    // The connection's, before it is made; taken by the first Stop.
    std::shared_ptr<ConnectionInterrupter> interrupter;
    bool deliveryPosted = false;
    WorkerNews news;

    bool stopped() const { return stopRequested.load(std::memory_order_relaxed); }

    // On the worker. Dropped once nobody listens.
    template <class F>
    void publish(F change)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return;
        change(news);
        if (!deliveryPosted) {
            // Posted under the lock: the receiver cannot go meanwhile, and
            // a posted call dies with it.
            DisplayResultsThread *r = receiver;
            QMetaObject::invokeMethod(r, [r] { r->deliver(); }, Qt::QueuedConnection);
            deliveryPosted = true;
        }
    }

    // The worker's last word. Never throws: should telling fail, the fill
    // learns of the end from the thread's own end.
    void finish(const WorkerEnd &end) noexcept
    {
        try {
            if (end.way == WorkerEnd::Way::Failed && DisplayResultsThread::failureReportHookForTests)
                DisplayResultsThread::failureReportHookForTests();
            publish([&](WorkerNews &n) { n.end = end; });
        } catch (...) {
        }
    }

    // Sets the stop flag and sends the interrupt, once, with no lock held.
    void stop()
    {
        stopRequested.store(true);
        std::shared_ptr<ConnectionInterrupter> taken;
        {
            QMutexLocker lock(&mutex);
            taken = std::move(interrupter);
        }
        // None: the worker has not begun, and sees the flag before it connects.
        if (taken)
            taken->interrupt();
    }
};

namespace {

using Way = WorkerEnd::Way;

WorkerEnd endedBy(Way way)
{
    return WorkerEnd{way, Outcome::done()};
}

WorkerEnd failedWith(const Outcome &failure)
{
    return WorkerEnd{Way::Failed, failure};
}

// Connects, runs the statement and reads its rows, all on this thread.
// A failure after a Stop is the Stop's doing: it ends as stopped.
WorkerEnd readRows(ResultsFillState &state)
{
    DatabaseConnection conn(state.target);
    conn.FetchDirection = 1;
    {
        // From now on a Stop reaches the connection: what waits for a lock
        // while connecting (SQLite), and the statement.
        QMutexLocker lock(&state.mutex);
        state.interrupter = conn.interrupter();
    }
    if (state.stopped())
        return endedBy(Way::Stopped);
    if (const Outcome connected = conn.Connect(); !connected)
        return state.stopped() ? endedBy(Way::Stopped) : failedWith(connected);
    // A Stop that came while connecting runs no statement.
    if (state.stopped())
        return endedBy(Way::Stopped);
    std::unique_ptr<ResultRowReader> reader = ResultRowReader::open(conn, state.statement);
    if (!reader->outcome())
        return state.stopped() ? endedBy(Way::Stopped) : failedWith(reader->outcome());
    const QStringList headings = reader->headings();
    const int columns = int(headings.size());
    state.publish([&](WorkerNews &n) { n.headings = headings; });

    ResultRowBatch batch;
    batch.columns = columns;
    int batchRows = DisplayResultsThread::FirstBatchRows;
    QElapsedTimer sinceHandOver;
    sinceHandOver.start();
    int inBatch = 0;
    auto handOver = [&] {
        ResultRowBatch next = batch.successor();
        state.publish([&](WorkerNews &n) { n.batches.push_back(std::move(batch)); });
        batch = std::move(next);
        batchRows = DisplayResultsThread::BatchRows;
        sinceHandOver.restart();
        inBatch = 0;
    };
    // While the server has not sent the next row, the rows read so far go
    // to the list as soon as a batch of that age would, rather than wait
    // for the row after them; a Stop ends the wait even if the server never
    // hears of it.
    reader->setWhileWaiting([&]() -> int {
        if (state.stopped())
            return -1;
        if (inBatch == 0)
            return DisplayResultsThread::WaitCheckMilliseconds;
        const qint64 due = DisplayResultsThread::BatchMilliseconds - sinceHandOver.elapsed();
        if (due > 0)
            return int(std::min<qint64>(due, DisplayResultsThread::WaitCheckMilliseconds));
        handOver();
        return DisplayResultsThread::WaitCheckMilliseconds;
    });

    bool stopped = false;
    for (;;) {
        // Checked before every row: a Stop never waits for more than the row being read.
        if (state.stopped()) {
            stopped = true;
            break;
        }
        if (!reader->next(batch)) {
            stopped = state.stopped();
            break;
        }
        ++inBatch;
        if (inBatch >= batchRows || sinceHandOver.elapsed() >= DisplayResultsThread::BatchMilliseconds)
            handOver();
    }
    const Outcome read = stopped ? Outcome::done() : reader->outcome();
    if (inBatch > 0)
        handOver();
    reader.reset(); // the statement goes before its connection
    if (stopped)
        return endedBy(Way::Stopped);
    return read ? endedBy(Way::RanOut) : failedWith(read);
}

} // namespace

void DisplayResultsThread::Event_Run(const std::shared_ptr<ResultsFillState> &state)
{
    // Nothing thrown here may end the program: the fill fails as a read
    // that failed does. The connection and the reader have gone by the time
    // it is caught (the reader asks the server to stop first); the rows
    // handed over stay, the batch being filled goes (it may end in half a row).
    WorkerEnd end;
    try {
        end = readRows(*state);
    } catch (...) {
        end = WorkerEnd{Way::Failed, caughtFailure(unreportedFailure())};
    }
    // Told last, once the connection is gone.
    state->finish(end);
}

// Every move the fill makes; step() refuses any other. A refused event is
// news that comes too late to be told (the statement's headings after a
// Stop that came first, say), or a request with nothing to do.
std::optional<DisplayResultsThread::State> DisplayResultsThread::next(State from, Event event)
{
    struct Move {
        State from;
        Event event;
        State to;
    };
    static constexpr Move moves[] = {
        {State::Idle, Event::Run, State::Connecting},
        {State::Connecting, Event::Opened, State::Reading},
        {State::Connecting, Event::Failure, State::Failed}, // OpenFailed
        {State::Connecting, Event::Stop, State::Cancelling},
        {State::Connecting, Event::End, State::Finished}, // stopped before Run()
        {State::Reading, Event::Rows, State::Reading},
        {State::Reading, Event::Failure, State::Failed}, // ReadFailed
        {State::Reading, Event::Stop, State::Stopping},
        {State::Reading, Event::End, State::Finished},
        {State::Cancelling, Event::LetGo, State::LetGo},
        {State::Cancelling, Event::End, State::Finished},
        {State::Stopping, Event::Rows, State::Stopping},
        {State::Stopping, Event::Failure, State::Failed}, // ReadFailed before the Stop took
        {State::Stopping, Event::LetGo, State::LetGo},
        {State::Stopping, Event::End, State::Finished},
        {State::Failed, Event::End, State::Finished},
        {State::LetGo, Event::End, State::Finished},
    };
    for (const Move &m : moves)
        if (m.from == from && m.event == event)
            return m.to;
    return std::nullopt;
}

bool DisplayResultsThread::allows(Event event) const
{
    return next(m_state, event).has_value();
}

bool DisplayResultsThread::step(Event event)
{
    const std::optional<State> to = next(m_state, event);
    if (!to)
        return false;
    m_state = *to;
    return true;
}

DisplayResultsThread::DisplayResultsThread(const ConnectionTarget &target, const QString &statement,
                                           ResultsModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_fill(std::make_shared<ResultsFillState>())
{
    m_fill->target = target;
    m_fill->statement = statement;
    m_fill->receiver = this;
}

DisplayResultsThread::~DisplayResultsThread()
{
    {
        QMutexLocker lock(&m_fill->mutex);
        m_fill->receiver = nullptr;
    }
    m_fill->stop();
    if (m_worker && !m_worker->wait(QDeadlineTimer(StopWaitMilliseconds)))
        BackgroundThreads::adopt(std::move(m_worker));
}

void DisplayResultsThread::Run()
{
    if (!step(Event::Run))
        return;
    if (m_model) {
        // One fill per list: the earlier one ends, with its own Finished,
        // before this one empties the list.
        DisplayResultsThread *previous = m_model->currentFill();
        if (previous && previous != this)
            previous->StopAndWait();
        m_generation = m_model->beginFill(this);
    }
    m_worker.reset(QThread::create(&DisplayResultsThread::Event_Run, m_fill));
    m_worker->setObjectName(WorkerName);
    // The worker's end is news of its own: should its last word be lost
    // (no memory to tell it), the fill still ends.
    connect(m_worker.get(), &QThread::finished, this, &DisplayResultsThread::deliver, Qt::QueuedConnection);
    if (const Outcome started = BackgroundThreads::start(*m_worker); !started) {
        // No worker (a process limit): the fill fails as a connection that
        // failed does, told from the event loop as a worker's news are.
        m_worker.reset();
        m_fill->publish([&](WorkerNews &n) { n.end = failedWith(started); });
    }
}

void DisplayResultsThread::Terminate()
{
    m_fill->stop();
    if (!step(Event::Stop))
        return;
    // The worker normally ends at once now. One that does not (a connect the
    // server never answers cannot be cancelled) is let go, so that the
    // window never waits on it; it runs no statement after the flag.
    QTimer::singleShot(StopWaitMilliseconds, this, &DisplayResultsThread::letGo);
}

bool DisplayResultsThread::isTerminating() const
{
    return m_fill->stopped();
}

void DisplayResultsThread::StopAndWait()
{
    if (!isRunning())
        return;
    Terminate();
    if (m_worker && !m_worker->wait(QDeadlineTimer(StopWaitMilliseconds)))
        letGo();
    else
        deliver();
}

void DisplayResultsThread::letGo()
{
    if (!allows(Event::LetGo))
        return; // it ended meanwhile
    {
        // Its end, as far as the fill is concerned: after the rows it
        // handed over, before anything it might still tell.
        QMutexLocker lock(&m_fill->mutex);
        m_fill->receiver = nullptr;
        if (!m_fill->news.end)
            m_fill->news.end = WorkerEnd{Way::LetGo, Outcome::done()};
    }
    deliver();
}

void DisplayResultsThread::deliver()
{
    if (m_telling)
        return;
    m_telling = true;
    while (m_state != State::Finished) {
        WorkerNews news;
        // Read first: a worker whose thread has ended has told all it will.
        const bool workerEnded = m_worker && m_worker->isFinished();
        {
            QMutexLocker lock(&m_fill->mutex);
            m_fill->deliveryPosted = false;
            std::swap(news, m_fill->news);
        }
        if (!news.end && workerEnded)
            news.end = WorkerEnd{Way::Failed, Outcome{ResultError, unreportedFailure()}};
        if (news.empty())
            break;
        if (tell(news)) {
            m_telling = false;
            // Last: a slot may hand this object to deleteLater().
            emit Finished(m_rowCount, m_reason);
            return;
        }
    }
    m_telling = false;
}

bool DisplayResultsThread::tell(WorkerNews &news)
{
    ResultsModel *model = m_model.data();
    const bool current = model && model->generation() == m_generation;
    if (!current)
        Terminate(); // the list has moved on: nothing more of this fill is wanted

    if (news.headings && step(Event::Opened)) {
        m_headings = *news.headings;
        if (current)
            model->setHeadings(m_generation, *m_headings);
        emit Opened(*m_headings);
    }
    if (!news.batches.empty() && current && allows(Event::Rows)) {
        qint64 added = 0;
        for (const ResultRowBatch &b : news.batches)
            added += b.rows();
        if (model->appendBatches(m_generation, news.batches)) {
            step(Event::Rows);
            m_rowCount += added;
            emit RowsAdded(m_rowCount);
        }
    }
    if (!news.end)
        return false;

    const WorkerEnd &end = *news.end;
    const State before = m_state;
    if (end.way == Way::Failed && step(Event::Failure)) {
        m_outcome = end.failure;
        if (before == State::Connecting) {
            m_reason = EndReason::NotOpened;
            emit OpenFailed(m_outcome.text);
        } else {
            m_reason = EndReason::ReadFailed;
            emit ReadFailed(m_outcome.text);
        }
    } else if (m_state != State::Failed) {
        // Stopped before the rows ran out, or before the statement ran; a
        // failure after a Stop is the Stop's doing.
        m_reason = end.way == Way::RanOut && m_state != State::Cancelling ? EndReason::Completed : EndReason::Stopped;
    }
    if (end.way == Way::LetGo) {
        step(Event::LetGo);
        BackgroundThreads::adopt(std::move(m_worker));
    } else if (m_worker) {
        m_worker->wait(); // its function has returned or is about to
    }
    return step(Event::End);
}
