/*
 * Runs a statement through any Qt driver and hands its rows to a batch, one row per next(), with
 * each QVariant turned into text by appendValue. openQuery builds a forward-only query. For SQL
 * Server it prepares the statement first, so the connection's interrupter holds the ODBC statement
 * handle before exec starts. The reader then keeps that interrupter and clears the handle in its
 * destructor. On failure openQuery clears the handle itself and answers nullptr, with the driver's
 * text in error.
 */
#include "core/results/ReaderSupport.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseConnection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

using namespace RowReaders;

namespace {

class QueryRowReader : public ResultRowReader {
public:
    QueryRowReader(QSqlQuery &&query, std::shared_ptr<ConnectionInterrupter> interrupter)
        : m_query(std::move(query)), m_interrupter(std::move(interrupter))
    {
        const QSqlRecord record = m_query.record();
        // The column count is fixed once, here; every next() appends exactly this many cells,
        // whatever the row.
        m_columns = int(record.count());
        for (int c = 0; c < m_columns; ++c)
            m_headings << record.fieldName(c);
    }

    ~QueryRowReader() override
    {
        // The statement handle goes with the query, right after this.
        if (m_interrupter)
            m_interrupter->setOdbcStatement(nullptr);
    }

    bool next(ResultRowBatch &batch) override
    {
        if (!m_query.next()) {
            // The end of the rows leaves no valid error, so m_error stays as it was and only a
            // real failure is recorded.
            if (m_query.lastError().isValid())
                m_error = driverErrorText(m_query.lastError());
            return false;
        }
        for (int c = 0; c < m_columns; ++c)
            appendValue(batch, m_query.value(c));
        return true;
    }

private:
    QSqlQuery m_query;
    std::shared_ptr<ConnectionInterrupter> m_interrupter;
    int m_columns = 0;
};

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openQuery(DatabaseConnection &conn, const QString &statement, QString &error)
{
    QSqlQuery query = forwardQuery(conn.database());
    // SQL Server: Stop cancels the statement through its ODBC handle, which
    // exists once the statement is prepared; run straight away, the handle
    // would appear only after the statement had returned.
    std::shared_ptr<ConnectionInterrupter> interrupter =
        conn.target().kind == DatabaseKind::SqlServer ? conn.interrupter() : nullptr;
    bool ran = false;
    if (interrupter) {
        if (query.prepare(statement)) {
            interrupter->setOdbcStatement(driverHandleOf<void>(query.result()->handle(), {"void*", "SQLHANDLE"}));
            ran = query.exec();
        }
    } else {
        ran = query.exec(statement);
    }
    // The query that owns the handle goes away when this function returns, so the interrupter must
    // not keep the handle.
    if (!ran) {
        if (interrupter)
            interrupter->setOdbcStatement(nullptr);
        error = driverErrorText(query.lastError());
        return nullptr;
    }
    // The interrupter moves into the reader so that its destructor can clear the handle before the
    // query dies.
    return std::make_unique<QueryRowReader>(std::move(query), std::move(interrupter));
}
