#include "DisplayResultsThread.h"

#include "ResultsModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <charconv>
#include <functional>
#include <vector>

namespace {

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

void twoDigits(int n, char *out)
{
    out[0] = char('0' + n / 10);
    out[1] = char('0' + n % 10);
}

// "yyyy-MM-dd" into out; 0 for a date outside the years 0 to 9999. Written
// by hand: the general date formatting costs more than reading the value.
int isoDate(QDate d, char *out)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (!d.isValid() || y < 0 || y > 9999)
        return 0;
    twoDigits(y / 100, out);
    twoDigits(y % 100, out + 2);
    out[4] = '-';
    twoDigits(m, out + 5);
    out[7] = '-';
    twoDigits(day, out + 8);
    return 10;
}

// "HH:mm:ss", and ".zzz" when asked for and the milliseconds are not 0.
int isoTime(QTime t, bool withMilliseconds, char *out)
{
    twoDigits(t.hour(), out);
    out[2] = ':';
    twoDigits(t.minute(), out + 3);
    out[5] = ':';
    twoDigits(t.second(), out + 6);
    if (!withMilliseconds || t.msec() == 0)
        return 8;
    out[8] = '.';
    out[9] = char('0' + t.msec() / 100);
    twoDigits(t.msec() % 100, out + 10);
    return 12;
}

// A value as the list shows it, as the record sets of the rest of the
// program give it: NULL as "", dates as ISO text, date-times with a space.
void appendCellText(ResultRowBatch &batch, const QVariant &v)
{
    if (v.isNull()) {
        batch.addCell(QStringView());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        batch.addCell(*static_cast<const QString *>(v.constData()));
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        // Written straight into the batch: integers are the commonest cells.
        char digits[24];
        const auto r = v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::UInt
                           ? std::to_chars(digits, digits + sizeof digits, v.toULongLong())
                           : std::to_chars(digits, digits + sizeof digits, v.toLongLong());
        batch.addCell(QLatin1StringView(digits, r.ptr - digits));
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            break;
        char text[32];
        int n = isoDate(dt.date(), text);
        if (n == 0)
            break;
        text[n++] = ' ';
        n += isoTime(dt.time(), true, text + n);
        batch.addCell(QLatin1StringView(text, n));
        return;
    }
    case QMetaType::QDate: {
        char text[16];
        if (const int n = isoDate(v.toDate(), text)) {
            batch.addCell(QLatin1StringView(text, n));
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            break;
        char text[16];
        batch.addCell(QLatin1StringView(text, isoTime(t, false, text)));
        return;
    }
    case QMetaType::QByteArray:
        batch.addCell(QString::fromUtf8(v.toByteArray()));
        return;
    default:
        break;
    }
    batch.addCell(RecordSet::textOf(v));
}

} // namespace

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
        // Read through the query itself: decimals come as the database's own
        // text (no rounding through a double), and no value is converted
        // more often than it must be.
        QSqlQuery query(conn.database());
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(m_statement)) {
            failOpen(errorText(query.lastError()));
            return;
        }
        const QSqlRecord record = query.record();
        const int columns = int(record.count());
        QStringList headings;
        for (int c = 0; c < columns; ++c)
            headings << record.fieldName(c);
        publish([&] {
            m_state->headings = headings;
            m_state->opened = true;
        });

        ResultRowBatch batch;
        batch.columns = columns;
        qsizetype lastChars = 0;
        int batchRows = DisplayResultsThread::FirstBatchRows;
        QElapsedTimer sinceHandOver;
        sinceHandOver.start();
        auto handOver = [&] {
            batch.text.squeeze();
            batch.cellEnds.shrink_to_fit();
            lastChars = batch.text.size();
            publish([&] { m_state->pending.push_back(std::move(batch)); });
            batch = ResultRowBatch();
            batch.columns = columns;
            batch.text.reserve(lastChars + lastChars / 4);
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
            if (!query.next())
                break;
            for (int c = 0; c < columns; ++c)
                appendCellText(batch, query.value(c));
            ++inBatch;
            if (inBatch >= batchRows || sinceHandOver.elapsed() >= DisplayResultsThread::BatchMilliseconds) {
                handOver();
                inBatch = 0;
            }
        }
        const QSqlError readError = stopped ? QSqlError() : query.lastError();
        if (inBatch > 0)
            handOver();
        query = QSqlQuery(); // the query goes before its connection
        publish([&] {
            m_state->stoppedEarly = stopped;
            if (readError.isValid()) {
                m_state->readFailed = true;
                m_state->error = errorText(readError);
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
        QEventLoop loop;
        connect(this, &DisplayResultsThread::Opened, &loop, &QEventLoop::quit);
        connect(this, &DisplayResultsThread::OpenFailed, &loop, &QEventLoop::quit);
        connect(this, &DisplayResultsThread::Finished, &loop, &QEventLoop::quit);
        loop.exec(flags);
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
