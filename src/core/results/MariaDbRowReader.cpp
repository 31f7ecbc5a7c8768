#include "core/results/ReaderSupport.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseConnection.h"

#include <QSqlDriver>

#include <mysql.h>
#include <poll.h>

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
//
// Rows are fetched with the client library's non-blocking calls where it
// has them: a fetch that would wait for the server says so, and the wait
// goes through waitForServer() (the rows so far are handed on meanwhile, a
// Stop ends it). The driver's own blocking calls work as before on the same
// connection.
class MariaDbRowReader : public ResultRowReader {
public:
    static std::unique_ptr<ResultRowReader> open(MYSQL *mysql, std::shared_ptr<ConnectionInterrupter> interrupter,
                                                 const QString &statement, QString &error)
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
        auto reader = std::unique_ptr<MariaDbRowReader>(new MariaDbRowReader(mysql, result, std::move(interrupter)));
        reader->m_nonBlocking = mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr) == 0;
        return reader;
    }

    ~MariaDbRowReader() override
    {
        if (!m_ended) {
            // Ended before the rows did: the server is told to stop (a Stop
            // has told it already), so that little is left to read.
            if (m_interrupter && !m_interrupter->isInterrupted())
                m_interrupter->interrupt();
            // A fetch left waiting by a Stop ends before anything else
            // happens on the connection.
            MYSQL_ROW row = nullptr;
            while (m_waiting != 0) {
                pollfd p{mysql_get_socket(m_mysql), eventsFor(m_waiting), 0};
                ::poll(&p, 1, -1);
                m_waiting = mysql_fetch_row_cont(&row, m_result, MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
            }
        }
        // Reads what is left of the result, leaving the connection ready to close.
        mysql_free_result(m_result);
        skipFurtherResults(m_mysql);
    }

    bool next(ResultRowBatch &batch) override
    {
        MYSQL_ROW row = nullptr;
        if (m_ended || !fetch(row))
            return false;
        if (!row) {
            m_ended = true;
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
    MariaDbRowReader(MYSQL *mysql, MYSQL_RES *result, std::shared_ptr<ConnectionInterrupter> interrupter)
        : m_mysql(mysql), m_result(result), m_interrupter(std::move(interrupter))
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

    static short eventsFor(int waiting)
    {
        return short(((waiting & MYSQL_WAIT_READ) ? POLLIN : 0) | ((waiting & MYSQL_WAIT_WRITE) ? POLLOUT : 0));
    }

    // The next row into row (nullptr at the end or on a failure). False when
    // a Stop ended the wait for it; the fetch is then left waiting, and
    // taken up again by the destructor.
    bool fetch(MYSQL_ROW &row)
    {
        if (!m_nonBlocking) {
            row = mysql_fetch_row(m_result);
            return true;
        }
        m_waiting = mysql_fetch_row_start(&row, m_result);
        while (m_waiting != 0) {
            if (!waitForServer(mysql_get_socket(m_mysql), eventsFor(m_waiting)))
                return false;
            // Told what it waited for: a socket that errs is read and the
            // failure reported.
            m_waiting = mysql_fetch_row_cont(&row, m_result, m_waiting & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE));
        }
        return true;
    }

    MYSQL *m_mysql;
    MYSQL_RES *m_result;
    std::shared_ptr<ConnectionInterrupter> m_interrupter;
    std::vector<bool> m_bits;
    bool m_nonBlocking = false;
    bool m_ended = false; // the rows have run out, or the read failed
    int m_waiting = 0;    // what a fetch left waiting waits for
};

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openMariaDb(DatabaseConnection &conn, const QString &statement, QString &error)
{
    if (MYSQL *mysql = driverHandleOf<MYSQL>(conn.database().driver()->handle(), {"MYSQL*", "st_mysql*"}))
        return MariaDbRowReader::open(mysql, conn.interrupter(), statement, error);
    return openQuery(conn, statement, error);
}
