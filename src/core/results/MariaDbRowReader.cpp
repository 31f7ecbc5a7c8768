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

// MariaDB/MySQL: the driver has already fetched the whole result with the
// client library; its rows are read from there as the server's text. The
// library is the one the Qt driver loaded; its functions are looked up
// there, and without them the values go through the query as elsewhere.
struct MariaDbClient {
    using FetchRow = char **(*)(void *result);
    using FetchLengths = unsigned long *(*)(void *result);
    using NumFields = unsigned int (*)(void *result);
    using Errno = unsigned int (*)(void *mysql);
    using Error = const char *(*)(void *mysql);
    FetchRow fetchRow = nullptr;
    FetchLengths fetchLengths = nullptr;
    NumFields numFields = nullptr;
    Errno errorNumber = nullptr;
    Error errorText = nullptr;

    static const MariaDbClient &get()
    {
        static const MariaDbClient client = [] {
            MariaDbClient c;
            for (const char *name : {"libmariadb.so.3", "libmysqlclient.so.21"}) {
                // Only a library the driver has loaded already.
                if (void *lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
                    c.fetchRow = reinterpret_cast<FetchRow>(dlsym(lib, "mysql_fetch_row"));
                    c.fetchLengths = reinterpret_cast<FetchLengths>(dlsym(lib, "mysql_fetch_lengths"));
                    c.numFields = reinterpret_cast<NumFields>(dlsym(lib, "mysql_num_fields"));
                    c.errorNumber = reinterpret_cast<Errno>(dlsym(lib, "mysql_errno"));
                    c.errorText = reinterpret_cast<Error>(dlsym(lib, "mysql_error"));
                    if (c.usable())
                        break;
                }
            }
            return c;
        }();
        return client;
    }
    bool usable() const { return fetchRow && fetchLengths && numFields && errorNumber && errorText; }
};

class MariaDbRowReader : public ResultRowReader {
public:
    MariaDbRowReader(QSqlQuery &&query, void *result, void *mysql)
        : m_query(std::move(query)), m_result(result), m_mysql(mysql)
    {
        const QSqlRecord record = m_query.record();
        for (int c = 0; c < record.count(); ++c) {
            m_headings << record.fieldName(c);
            // BIT columns come as raw bytes; the driver shows them as a number.
            m_bits.push_back(record.field(c).typeID() == 16);
        }
    }

    bool next(ResultRowBatch &batch) override
    {
        const MariaDbClient &client = MariaDbClient::get();
        char **row = client.fetchRow(m_result);
        if (!row) {
            if (m_mysql && client.errorNumber(m_mysql) != 0)
                m_error = QString::fromUtf8(client.errorText(m_mysql));
            return false;
        }
        const unsigned long *lengths = client.fetchLengths(m_result);
        for (size_t c = 0; c < m_bits.size(); ++c) {
            if (!row[c]) {
                batch.addCell(QStringView());
            } else if (m_bits[c]) {
                quint64 value = 0;
                for (unsigned long i = 0; i < lengths[c] && i < 8; ++i)
                    value = (value << 8) | quint8(row[c][i]);
                appendInteger(batch, value);
            } else {
                batch.addUtf8Cell(row[c], qsizetype(lengths[c]));
            }
        }
        return true;
    }

private:
    QSqlQuery m_query; // owns the result; freed with it
    void *m_result;
    void *m_mysql;
    std::vector<bool> m_bits;
};

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openMariaDb(DatabaseConnection &conn, const QString &statement, QString &error)
{
    if (!MariaDbClient::get().usable())
        return openQuery(conn, statement, error);
    QSqlDatabase db = conn.database();
    QSqlQuery query = forwardQuery(db);
    if (!query.exec(statement)) {
        error = driverErrorText(query.lastError());
        return nullptr;
    }
    void *result = handleOf<void>(query.result()->handle(), {"MYSQL_RES*", "st_mysql_res*"});
    if (result && MariaDbClient::get().numFields(result) == unsigned(query.record().count()))
        return std::make_unique<MariaDbRowReader>(std::move(query), result,
                                                  handleOf<void>(db.driver()->handle(), {"MYSQL*", "st_mysql*"}));
    return queryReader(std::move(query));
}
