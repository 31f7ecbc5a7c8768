#pragma once
#include "platform/RowCursor.h"

#include <QByteArray>
#include <QSqlQuery>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionInterrupter;

// Rows through any Qt driver, values as the record sets give them: the way
// SQL Server is read, and what every kind falls back to when its client
// library's handle cannot be had.
//
// The driver's fetch blocks for as long as the server takes to send the
// next row, so a helper thread stands in for the waiting: while the owning
// thread is inside a fetch it calls whileWaiting, under the lock the owning
// thread takes before it hands a row over. Rows read earlier thus reach the
// list while the server is slow, and a negative answer stops the statement
// through the interrupter.
class QueryRowCursor : public RowCursor {
public:
    // statementHandle, when given, is told the driver's statement handle
    // once the statement is prepared (SQL Server cancels through it), and
    // nullptr before the handle goes; without it the statement runs at once.
    // Told nullptr, it answers false when the handle may not be freed (a
    // call into the driver still uses it): the statement is then given up,
    // kept for good rather than waited for. A statement that fails answers
    // a failed cursor (see RowCursor::failed()).
    static std::unique_ptr<RowCursor> open(const QSqlDatabase &db, const QString &statement,
                                           std::shared_ptr<ConnectionInterrupter> interrupter,
                                           std::function<bool(void *)> statementHandle);
    ~QueryRowCursor() override;

    bool next(RowSink &sink) override;

    // How often the helper looks whether the owning thread waits in a fetch.
    static constexpr int LookMilliseconds = 10;

private:
    QueryRowCursor(QSqlQuery &&query, std::shared_ptr<ConnectionInterrupter> interrupter,
                   std::function<bool(void *)> statementHandle);
    void watch();
    void addValue(const QVariant &v);

    QSqlQuery m_query;
    std::shared_ptr<ConnectionInterrupter> m_interrupter;
    std::function<bool(void *)> m_statementHandle;
    int m_columns = 0;
    QByteArray m_text;               // the row's cells, one after another
    std::vector<qsizetype> m_ends;   // where each cell ends in m_text
    std::vector<QByteArrayView> m_cells;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_inFetch = false;
    bool m_closing = false;
    bool m_stopped = false;           // whileWaiting answered negative
    bool m_ended = false;             // the rows ran out, or the read failed
    std::exception_ptr m_failure;     // thrown by whileWaiting on the helper
    std::thread m_watcher;
};
