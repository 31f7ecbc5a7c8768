#include "core/results/ReaderSupport.h"
#include "platform/DatabaseConnection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <dlfcn.h>

using namespace RowReaders;

namespace {

// PostgreSQL: the driver decodes texts with QString::fromUtf8, which drops a
// leading U+FEFF as if it were a byte-order mark. Text columns are therefore
// read from the driver's current libpq result as the server's bytes; every
// other column goes through the driver. libpq is the library the driver
// loaded; without its functions everything goes through the driver.
struct LibPq {
    using GetValue = char *(*)(const void *result, int row, int column);
    using GetLength = int (*)(const void *result, int row, int column);
    using GetIsNull = int (*)(const void *result, int row, int column);
    using NumFields = int (*)(const void *result);
    GetValue getValue = nullptr;
    GetLength getLength = nullptr;
    GetIsNull getIsNull = nullptr;
    NumFields numFields = nullptr;

    static const LibPq &get()
    {
        static const LibPq pq = [] {
            LibPq p;
            if (void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD)) {
                p.getValue = reinterpret_cast<GetValue>(dlsym(lib, "PQgetvalue"));
                p.getLength = reinterpret_cast<GetLength>(dlsym(lib, "PQgetlength"));
                p.getIsNull = reinterpret_cast<GetIsNull>(dlsym(lib, "PQgetisnull"));
                p.numFields = reinterpret_cast<NumFields>(dlsym(lib, "PQnfields"));
            }
            return p;
        }();
        return pq;
    }
    bool usable() const { return getValue && getLength && getIsNull && numFields; }
};

class PsqlRowReader : public ResultRowReader {
public:
    explicit PsqlRowReader(QSqlQuery &&query) : m_query(std::move(query))
    {
        const QSqlRecord record = m_query.record();
        for (int c = 0; c < record.count(); ++c) {
            m_headings << record.fieldName(c);
            // The columns the driver hands over as QString decoded from UTF-8.
            m_text.push_back(record.field(c).metaType().id() == QMetaType::QString);
        }
    }

    bool next(ResultRowBatch &batch) override
    {
        if (!m_query.next()) {
            if (m_query.lastError().isValid())
                m_error = driverErrorText(m_query.lastError());
            return false;
        }
        const LibPq &pq = LibPq::get();
        // Read-ahead (single-row mode) gives a result per row, at its row 0.
        const void *result = handleOf<void>(m_query.result()->handle(), {"PGresult*", "pg_result*"});
        const int row = m_query.isForwardOnly() ? 0 : m_query.at();
        const bool raw = result && pq.numFields(result) == int(m_text.size());
        for (size_t c = 0; c < m_text.size(); ++c) {
            const int column = int(c);
            if (raw && m_text[c]) {
                if (pq.getIsNull(result, row, column))
                    batch.addCell(QStringView());
                else
                    batch.addUtf8Cell(pq.getValue(result, row, column), pq.getLength(result, row, column));
            } else {
                appendValue(batch, m_query.value(column));
            }
        }
        return true;
    }

private:
    QSqlQuery m_query;
    std::vector<bool> m_text;
};

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openPostgres(DatabaseConnection &conn, const QString &statement, QString &error)
{
    if (!LibPq::get().usable())
        return openQuery(conn, statement, error);
    QSqlQuery query = forwardQuery(conn.database());
    if (!query.exec(statement)) {
        error = driverErrorText(query.lastError());
        return nullptr;
    }
    return std::make_unique<PsqlRowReader>(std::move(query));
}
