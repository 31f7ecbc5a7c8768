#include "QueryRowCursor.h"

#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseConnection.h"
#include "platform/DriverHandle.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <algorithm>
#include <charconv>
#include <pthread.h>
#include <system_error>

namespace {

// The driver's text for a failure its answer reported, or, where it gives
// none, what failed: an empty text never means success.
QString errorText(const QSqlError &error, const char *whatFailed)
{
    const QString text = driverErrorText(error);
    return text.isEmpty() ? QString::fromLatin1(whatFailed) : text;
}

// Keeps a statement whose handle a driver call still uses, for good: freeing
// it would free the handle under that call. Reachable, so not a leak to a
// leak checker: a deliberate one, of a statement whose connection is given
// up too.
void keepForGood(QSqlQuery &&query)
{
    static QMutex mutex;
    static auto *kept = new std::vector<std::unique_ptr<QSqlQuery>>;
    QMutexLocker lock(&mutex);
    kept->push_back(std::make_unique<QSqlQuery>(std::move(query)));
}

} // namespace

std::unique_ptr<RowCursor> QueryRowCursor::open(const QSqlDatabase &db, const QString &statement,
                                                std::shared_ptr<ConnectionInterrupter> interrupter,
                                                std::function<bool(void *)> statementHandle)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Decimals as the database writes them, never rounded through a double.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ran = false;
    if (statementHandle) {
        // Prepared first: the handle exists from then on, so a Stop reaches
        // the statement while it runs and not only after it returned.
        if (query.prepare(statement)) {
            statementHandle(driverHandleOf<void>(query.result()->handle(), {"void*", "SQLHANDLE"}));
            ran = query.exec();
        }
    } else {
        ran = query.exec(statement);
    }
    if (!ran) {
        const QString error = errorText(query.lastError(), "The database did not run the statement.");
        if (statementHandle && !statementHandle(nullptr))
            keepForGood(std::move(query));
        return RowCursor::failed(Outcome::failed(ResultStatementFailed, error));
    }
    return std::unique_ptr<QueryRowCursor>(
        new QueryRowCursor(std::move(query), std::move(interrupter), std::move(statementHandle)));
}

QueryRowCursor::QueryRowCursor(QSqlQuery &&query, std::shared_ptr<ConnectionInterrupter> interrupter,
                               std::function<bool(void *)> statementHandle)
    : m_query(std::move(query)), m_interrupter(std::move(interrupter)), m_statementHandle(std::move(statementHandle))
{
    const QSqlRecord record = m_query.record();
    m_columns = int(record.count());
    for (int c = 0; c < m_columns; ++c)
        m_headings << record.fieldName(c);
    m_ends.resize(size_t(m_columns));
    m_cells.resize(size_t(m_columns));
}

QueryRowCursor::~QueryRowCursor()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    // Ended before the rows did: the server is told to stop sending (a Stop
    // has told it already), or the driver would read the rest of the result,
    // however large, before it let go of it (with the query, right after
    // this). Should the server not hear, the interrupter's last resort ends
    // that read.
    if (!m_ended && m_interrupter && !m_interrupter->isInterrupted())
        m_interrupter->interrupt();
    // The statement handle goes with the query. No cancel may reach it
    // while the driver closes it: some drivers' cancel closes a statement
    // that runs nothing, and two closes at once corrupt the driver's memory.
    // A cancel that has not returned within its bound is not waited for.
    if (m_statementHandle && !m_statementHandle(nullptr))
        keepForGood(std::move(m_query));
}

void QueryRowCursor::watch()
{
    std::unique_lock lock(m_mutex);
    int wait = LookMilliseconds;
    while (!m_closing && !m_stopped) {
        m_wake.wait_for(lock, std::chrono::milliseconds(wait));
        wait = LookMilliseconds;
        if (m_closing || !m_inFetch)
            continue;
        int answer = -1;
        try {
            answer = m_whileWaiting();
        } catch (...) {
            // Thrown on the owning thread once its fetch returns.
            m_failure = std::current_exception();
            return;
        }
        if (answer < 0) {
            m_stopped = true;
            lock.unlock();
            if (m_interrupter)
                m_interrupter->interrupt(); // ends the fetch
            return;
        }
        wait = std::clamp(answer, 1, LookMilliseconds);
    }
}

bool QueryRowCursor::next(RowSink &sink)
{
    if (m_whileWaiting && !m_watcher.joinable()) {
        try {
            m_watcher = std::thread([this] { watch(); });
            // Not "palomir results", which it would take from the worker.
            pthread_setname_np(m_watcher.native_handle(), "palomir watch");
        } catch (const std::system_error &) {
            // No thread to be had: rows wait for the next one, as they would.
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
        m_inFetch = true;
    }
    bool fetched = false;
    try {
        fetched = m_query.next();
    } catch (...) {
        // Whatever whileWaiting touches may go while this unwinds.
        std::lock_guard lock(m_mutex);
        m_inFetch = false;
        throw;
    }
    std::lock_guard lock(m_mutex);
    m_inFetch = false;
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    if (m_stopped)
        return false; // the interrupted fetch's error is the Stop's doing
    if (!fetched) {
        m_ended = true;
        if (m_query.lastError().isValid())
            fail(errorText(m_query.lastError(), "The database ended the search before all rows were read."));
        return false;
    }
    m_text.clear();
    for (int c = 0; c < m_columns; ++c) {
        addValue(m_query.value(c));
        m_ends[size_t(c)] = m_text.size();
    }
    qsizetype start = 0;
    for (size_t c = 0; c < m_cells.size(); ++c) {
        m_cells[c] = QByteArrayView(m_text.constData() + start, m_ends[c] - start);
        start = m_ends[c];
    }
    sink.addRow(m_cells.data(), m_columns);
    return true;
}

void QueryRowCursor::addValue(const QVariant &v)
{
    if (v.isNull())
        return;
    auto integer = [&](auto value) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        m_text.append(digits, r.ptr - digits);
    };
    switch (v.typeId()) {
    case QMetaType::QString:
        m_text += static_cast<const QString *>(v.constData())->toUtf8();
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        integer(v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        integer(v.toULongLong());
        return;
    case QMetaType::QByteArray:
        // As they are: the list decodes them, a leading U+FEFF kept.
        m_text += *static_cast<const QByteArray *>(v.constData());
        return;
    default:
        m_text += RecordSet::textOf(v).toUtf8();
        return;
    }
}
