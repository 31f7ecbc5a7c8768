#include "core/results/ReaderSupport.h"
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
    explicit QueryRowReader(QSqlQuery &&query) : m_query(std::move(query))
    {
        const QSqlRecord record = m_query.record();
        m_columns = int(record.count());
        for (int c = 0; c < m_columns; ++c)
            m_headings << record.fieldName(c);
    }

    bool next(ResultRowBatch &batch) override
    {
        if (!m_query.next()) {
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
    int m_columns = 0;
};

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openQuery(DatabaseConnection &conn, const QString &statement, QString &error)
{
    QSqlQuery query = forwardQuery(conn.database());
    if (!query.exec(statement)) {
        error = driverErrorText(query.lastError());
        return nullptr;
    }
    return queryReader(std::move(query));
}

std::unique_ptr<ResultRowReader> RowReaders::queryReader(QSqlQuery &&query)
{
    return std::make_unique<QueryRowReader>(std::move(query));
}
