#include "core/results/ReaderSupport.h"
#include "platform/DatabaseConnection.h"

#include <QSqlDriver>

#include <mysql.h>

using namespace RowReaders;

namespace {

QString mysqlErrorText(MYSQL *mysql)
{
    return QString::fromUtf8(mysql_error(mysql));
}

// MariaDB/MySQL: the statement runs on the driver's own connection and its
// rows are read unbuffered, one at a time as the server sends them, as the
// server's text. Reading the whole result first (as the driver does) showed
// nothing until the server had finished and held every row twice.
//
// While the result is open the connection can do nothing else; no query of
// the driver's is active on it, and the result is read to its end or freed
// before the connection closes.
class MariaDbRowReader : public ResultRowReader {
public:
    static std::unique_ptr<ResultRowReader> open(MYSQL *mysql, const QString &statement, QString &error)
    {
        const QByteArray sql = statement.toUtf8();
        if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
            error = mysqlErrorText(mysql);
            return nullptr;
        }
        MYSQL_RES *result = mysql_use_result(mysql);
        if (!result) {
            // A select that "succeeded" without columns was cut off (killed,
            // connection lost): a failure, never an empty result.
            error = mysql_errno(mysql) != 0 ? mysqlErrorText(mysql)
                                            : QStringLiteral("The statement returned no result set.");
            skipFurtherResults(mysql);
            return nullptr;
        }
        return std::unique_ptr<ResultRowReader>(new MariaDbRowReader(mysql, result));
    }

    ~MariaDbRowReader() override
    {
        // Reads what is left of the result (after Stop the server has been
        // asked to end the statement, so little is), leaving the connection
        // ready to close.
        mysql_free_result(m_result);
        skipFurtherResults(m_mysql);
    }

    bool next(ResultRowBatch &batch) override
    {
        MYSQL_ROW row = mysql_fetch_row(m_result);
        if (!row) {
            // The end of the rows, or a read cut off by an error (a KILL, a
            // lost connection), which must not pass for the end.
            if (mysql_errno(m_mysql) != 0)
                m_error = mysqlErrorText(m_mysql);
            return false;
        }
        const unsigned long *lengths = mysql_fetch_lengths(m_result);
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
    MariaDbRowReader(MYSQL *mysql, MYSQL_RES *result) : m_mysql(mysql), m_result(result)
    {
        const unsigned int columns = mysql_num_fields(result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(result);
        for (unsigned int c = 0; c < columns; ++c) {
            m_headings << QString::fromUtf8(fields[c].name, qsizetype(fields[c].name_length));
            // BIT columns come as raw bytes; the list shows them as a number.
            m_bits.push_back(fields[c].type == MYSQL_TYPE_BIT);
        }
    }

    // A statement may answer more than one result (the driver asks for
    // multiple statements); each must be read before the connection is free.
    static void skipFurtherResults(MYSQL *mysql)
    {
        while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0)
            if (MYSQL_RES *r = mysql_use_result(mysql))
                mysql_free_result(r);
    }

    MYSQL *m_mysql;
    MYSQL_RES *m_result;
    std::vector<bool> m_bits;
};

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openMariaDb(DatabaseConnection &conn, const QString &statement, QString &error)
{
    if (MYSQL *mysql = driverHandleOf<MYSQL>(conn.database().driver()->handle(), {"MYSQL*", "st_mysql*"}))
        return MariaDbRowReader::open(mysql, statement, error);
    return openQuery(conn, statement, error);
}
