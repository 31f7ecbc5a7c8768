#include "DisplayResultsThread.h"

#include "ResultRowReader.h"
#include "ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <vector>

// What the worker and the GUI thread share. The worker writes under the
// mutex; the GUI thread takes everything at once when it is told there is
// news. The worker holds it to its end, also after the GUI side let it go.
struct ResultsFillState {
    ConnectionTarget target;
    QString statement;
    // The stop flag: set by Terminate(), never reset.
    std::atomic<bool> mDone{false};

    QMutex mutex;
    // Told of news; cleared when it lets go of the worker.
    DisplayResultsThread *receiver = nullptr;
    // The connection's, before it is made.
    std::shared_ptr<ConnectionInterrupter> interrupter;
    std::vector<ResultRowBatch> pending;
    bool deliveryPosted = false;
    bool opened = false;
    bool openFailed = false;
    bool readFailed = false;
    bool stoppedEarly = false;
    bool done = false;
    QStringList headings;
    QString error;

    bool stopRequested() const { return mDone.load(std::memory_order_relaxed); }

    template <class F>
    void publish(F change)
    {
        QMutexLocker lock(&mutex);
        change();
        if (receiver && !deliveryPosted) {
            deliveryPosted = true;
            // Posted under the lock: the receiver cannot go meanwhile, and
            // a posted call dies with it.
            DisplayResultsThread *r = receiver;
            QMetaObject::invokeMethod(r, [r] { r->deliver(); }, Qt::QueuedConnection);
        }
    }
};

namespace {

void failOpen(ResultsFillState &state, const QString &error)
{
    state.publish([&] {
        state.openFailed = true;
        state.error = error;
    });
}

void endStopped(ResultsFillState &state)
{
    state.publish([&] { state.stoppedEarly = true; });
}

// Connects, runs the statement and reads its rows, all on this thread.
// A failure after a Stop is the Stop's doing: it ends as stopped.
void readRows(ResultsFillState &state)
{
    DatabaseConnection conn(state.target);
    conn.FetchDirection = 1;
    {
        // From now on a Stop reaches the connection: what waits for a lock
        // while connecting (SQLite), and the statement.
        QMutexLocker lock(&state.mutex);
        state.interrupter = conn.interrupter();
    }
    if (state.stopRequested() || !conn.Connect()) {
        state.stopRequested() ? endStopped(state) : failOpen(state, conn.ErrorString());
        return;
    }
    // A Stop that came while connecting runs no statement.
    if (state.stopRequested()) {
        endStopped(state);
        return;
    }
    QString openError;
    std::unique_ptr<ResultRowReader> reader = ResultRowReader::open(conn, state.statement, openError);
    if (!reader) {
        state.stopRequested() ? endStopped(state) : failOpen(state, openError);
        return;
    }
    const QStringList headings = reader->headings();
    const int columns = int(headings.size());
    state.publish([&] {
        state.headings = headings;
        state.opened = true;
    });

    ResultRowBatch batch;
    batch.columns = columns;
    int batchRows = DisplayResultsThread::FirstBatchRows;
    QElapsedTimer sinceHandOver;
    sinceHandOver.start();
    int inBatch = 0;
    auto handOver = [&] {
        ResultRowBatch next = batch.successor();
        state.publish([&] { state.pending.push_back(std::move(batch)); });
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
        if (state.stopRequested())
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
        if (state.stopRequested()) {
            stopped = true;
            break;
        }
        if (!reader->next(batch)) {
            stopped = state.stopRequested();
            break;
        }
        ++inBatch;
        if (inBatch >= batchRows || sinceHandOver.elapsed() >= DisplayResultsThread::BatchMilliseconds)
            handOver();
    }
    const QString readError = stopped ? QString() : reader->error();
    if (inBatch > 0)
        handOver();
    reader.reset(); // the statement goes before its connection
    state.publish([&] {
        state.stoppedEarly = stopped;
        if (!readError.isEmpty()) {
            state.readFailed = true;
            state.error = readError;
        }
    });
}

} // namespace

void DisplayResultsThread::Event_Run(const std::shared_ptr<ResultsFillState> &state)
{
    // Nothing thrown here may end the program: the fill fails as a read
    // that failed does. The connection and the reader have gone by the time
    // it is caught (the reader asks the server to stop first); the rows
    // handed over stay, the batch being filled goes (it may end in half a row).
    auto fail = [&](const QString &error) {
        state->publish([&] {
            (state->opened ? state->readFailed : state->openFailed) = true;
            state->error = error;
        });
    };
    try {
        readRows(*state);
    } catch (const std::bad_alloc &) {
        fail(QStringLiteral("Out of memory."));
    } catch (const std::exception &e) {
        fail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        fail(QStringLiteral("The rows could not be read."));
    }
    // Told last, once the connection is gone.
    state->publish([&] { state->done = true; });
}

DisplayResultsThread::DisplayResultsThread(const ConnectionTarget &target, const QString &statement,
                                           ResultsModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_state(std::make_shared<ResultsFillState>())
{
    m_state->target = target;
    m_state->statement = statement;
    m_state->receiver = this;
}

DisplayResultsThread::~DisplayResultsThread()
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->receiver = nullptr;
    }
    m_state->mDone.store(true);
    if (!m_worker)
        return;
    interruptWorker();
    if (!m_worker->wait(QDeadlineTimer(StopWaitMilliseconds)))
        BackgroundThreads::adopt(std::move(m_worker));
}

void DisplayResultsThread::Run()
{
    if (m_started)
        return;
    m_started = true;
    if (m_model) {
        // One fill per list: the earlier one ends, with its own Finished,
        // before this one empties the list.
        DisplayResultsThread *previous = m_model->currentFill();
        if (previous && previous != this)
            previous->StopAndWait();
        m_generation = m_model->beginFill(this);
    }
    m_worker.reset(QThread::create(&DisplayResultsThread::Event_Run, m_state));
    m_worker->setObjectName(WorkerName);
    m_worker->start();
}

bool DisplayResultsThread::WaitUntilOpened(QEventLoop::ProcessEventsFlags flags)
{
    if (!m_started)
        return false;
    if (!m_openAnswered && !m_finished) {
        // The window may close while the connection is being made, and this
        // object go with it.
        const QPointer<DisplayResultsThread> self(this);
        QEventLoop loop;
        connect(this, &DisplayResultsThread::Opened, &loop, &QEventLoop::quit);
        connect(this, &DisplayResultsThread::OpenFailed, &loop, &QEventLoop::quit);
        connect(this, &DisplayResultsThread::Finished, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(flags);
        if (!self)
            return false;
    }
    return m_opened;
}

void DisplayResultsThread::interruptWorker()
{
    std::shared_ptr<ConnectionInterrupter> interrupter;
    {
        QMutexLocker lock(&m_state->mutex);
        interrupter = m_state->interrupter;
    }
    // None yet: the worker has not begun, and sees the stop flag first.
    if (interrupter && !m_interruptSent) {
        m_interruptSent = true;
        interrupter->interrupt();
    }
}

void DisplayResultsThread::Terminate()
{
    m_state->mDone.store(true);
    if (!m_started || m_finished || m_stopping)
        return;
    m_stopping = true;
    interruptWorker();
    // The worker normally ends at once now. One that does not (a connect the
    // server never answers cannot be cancelled) is let go, so that the
    // window never waits on it; it runs no statement after the flag.
    QTimer::singleShot(StopWaitMilliseconds, this, [this] {
        if (m_finished)
            return;
        m_letGo = true;
        deliver();
    });
}

bool DisplayResultsThread::isTerminating() const
{
    return m_state->stopRequested();
}

void DisplayResultsThread::StopAndWait()
{
    if (!m_started || m_finished)
        return;
    Terminate();
    if (!m_worker->wait(QDeadlineTimer(StopWaitMilliseconds)))
        m_letGo = true;
    deliver();
}

void DisplayResultsThread::letGoOfWorker()
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->receiver = nullptr;
    }
    BackgroundThreads::adopt(std::move(m_worker));
}

void DisplayResultsThread::deliver()
{
    // A slot connected to one of the signals below may run the event loop;
    // a delivery started there is left to the one already running, so that
    // batches and signals keep their order.
    if (m_delivering) {
        m_deliverAgain = true;
        return;
    }
    m_delivering = true;
    do {
        m_deliverAgain = false;
        std::vector<ResultRowBatch> batches;
        bool opened, openFailed, readFailed, stoppedEarly, done;
        QStringList headings;
        QString error;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->deliveryPosted = false;
            batches.swap(m_state->pending);
            opened = m_state->opened;
            openFailed = m_state->openFailed;
            readFailed = m_state->readFailed;
            stoppedEarly = m_state->stoppedEarly;
            done = m_state->done;
            headings = m_state->headings;
            error = m_state->error;
        }
        if (m_finished)
            break;

        ResultsModel *model = m_model.data();
        const bool current = model && model->generation() == m_generation;
        if (!current)
            Terminate(); // the list has moved on: nothing more of this fill is wanted

        if (opened && !m_opened) {
            m_opened = true;
            m_openAnswered = true;
            m_headings = headings;
            if (current)
                model->setHeadings(m_generation, headings);
            emit Opened(headings);
        }
        if (openFailed && !m_openAnswered) {
            m_openAnswered = true;
            m_error = error;
            emit OpenFailed(error);
        }
        if (!batches.empty() && current) {
            qint64 added = 0;
            for (const ResultRowBatch &b : batches)
                added += b.rows();
            if (model->appendBatches(m_generation, batches)) {
                m_rowCount += added;
                emit RowsAdded(m_rowCount);
            }
        }
        if (readFailed && !m_readFailedReported) {
            m_readFailedReported = true;
            m_error = error;
            emit ReadFailed(error);
        }
        if (done || m_letGo) {
            if (done)
                m_worker->wait(); // its function has returned or is about to
            else
                letGoOfWorker();
            m_finished = true;
            m_reason = openFailed             ? EndReason::NotOpened
                       : readFailed           ? EndReason::ReadFailed
                       : stoppedEarly || !done ? EndReason::Stopped
                                              : EndReason::Completed;
            m_delivering = false;
            // Last: a slot may hand this object to deleteLater().
            emit Finished(m_rowCount, m_reason);
            return;
        }
    } while (m_deliverAgain);
    m_delivering = false;
}
