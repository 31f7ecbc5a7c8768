#include "DisplayResultsThread.h"

#include "ResultRowReader.h"
#include "ResultsModel.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <functional>
#include <vector>

// What the worker hands to the GUI thread. The worker writes under the
// mutex; the GUI thread takes everything at once when it is told there is news.
struct ResultsFillState {
    std::atomic<bool> stop{false};

    QMutex mutex;
    std::vector<ResultRowBatch> pending;
    bool deliveryPosted = false;
    bool opened = false;
    bool openFailed = false;
    bool readFailed = false;
    bool stoppedEarly = false;
    bool done = false;
    QStringList headings;
    QString error;
};

// The worker: everything that touches the database happens in run(), so
// the connection is made, used and released on this thread.
class ResultsReader : public QThread {
public:
    ResultsReader(const ConnectionTarget &target, const QString &statement, std::shared_ptr<ResultsFillState> state,
                  std::function<void()> notify)
        : m_target(target), m_statement(statement), m_state(std::move(state)), m_notify(std::move(notify))
    {
    }

protected:
    void run() override
    {
        readAll();
        // Told last, once the connection is gone.
        publish([this] { m_state->done = true; });
    }

private:
    template <class F>
    void publish(F change)
    {
        QMutexLocker lock(&m_state->mutex);
        change();
        const bool post = !m_state->deliveryPosted;
        m_state->deliveryPosted = true;
        lock.unlock();
        if (post)
            m_notify();
    }

    void readAll()
    {
        DatabaseConnection conn(m_target);
        conn.FetchDirection = 1;
        if (!conn.Connect()) {
            failOpen(conn.ErrorString());
            return;
        }
        QString openError;
        std::unique_ptr<ResultRowReader> reader = ResultRowReader::open(conn, m_statement, openError);
        if (!reader) {
            failOpen(openError);
            return;
        }
        const QStringList headings = reader->headings();
        const int columns = int(headings.size());
        publish([&] {
            m_state->headings = headings;
            m_state->opened = true;
        });

        ResultRowBatch batch;
        batch.columns = columns;
        int batchRows = DisplayResultsThread::FirstBatchRows;
        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        auto handOver = [&] {
            batch.seal();
            ResultRowBatch next = batch.successor();
            publish([&] { m_state->pending.push_back(std::move(batch)); });
            batch = std::move(next);
            batchRows = DisplayResultsThread::BatchRows;
            sinceHandOver.restart();
        };

        bool stopped = false;
        int inBatch = 0;
        for (;;) {
            // Checked before every row: a Stop never waits for more than the row being read.
            if (m_state->stop.load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            if (!reader->next(batch))
                break;
            ++inBatch;
            if (inBatch >= batchRows || sinceHandOver.elapsed() >= DisplayResultsThread::BatchMilliseconds) {
                handOver();
                inBatch = 0;
            }
        }
        const QString readError = stopped ? QString() : reader->error();
        if (inBatch > 0)
            handOver();
        reader.reset(); // the statement goes before its connection
        publish([&] {
            m_state->stoppedEarly = stopped;
            if (!readError.isEmpty()) {
                m_state->readFailed = true;
                m_state->error = readError;
            }
        });
    }

    void failOpen(const QString &error)
    {
        publish([&] {
            m_state->openFailed = true;
            m_state->error = error;
        });
    }

    ConnectionTarget m_target;
    QString m_statement;
    std::shared_ptr<ResultsFillState> m_state;
    std::function<void()> m_notify;
};

DisplayResultsThread::DisplayResultsThread(const ConnectionTarget &target, const QString &statement,
                                           ResultsModel *model, QObject *parent)
    : QObject(parent), m_target(target), m_statement(statement), m_model(model),
      m_state(std::make_shared<ResultsFillState>())
{
}

DisplayResultsThread::~DisplayResultsThread()
{
    m_state->stop.store(true);
    if (m_reader)
        m_reader->wait();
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
    m_reader = std::make_unique<ResultsReader>(m_target, m_statement, m_state, [this] {
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    });
    m_reader->start();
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

void DisplayResultsThread::Terminate()
{
    m_state->stop.store(true);
}

bool DisplayResultsThread::isTerminating() const
{
    return m_state->stop.load();
}

void DisplayResultsThread::StopAndWait()
{
    if (!m_started || m_finished)
        return;
    Terminate();
    m_reader->wait();
    deliver();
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
        if (done) {
            m_reader->wait(); // run() has returned or is about to
            m_finished = true;
            m_reason = openFailed ? EndReason::NotOpened
                       : readFailed ? EndReason::ReadFailed
                       : stoppedEarly ? EndReason::Stopped
                                      : EndReason::Completed;
            m_delivering = false;
            // Last: a slot may hand this object to deleteLater().
            emit Finished(m_rowCount, m_reason);
            return;
        }
    } while (m_deliverAgain);
    m_delivering = false;
}
