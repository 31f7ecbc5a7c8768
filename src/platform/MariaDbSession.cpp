// MariaDB/MySQL: the statements Qt's SQL module runs on a connection that
// the program's own login made, through the client library's blocking
// calls (a Stop reaches them by KILL QUERY, see MariaDbClient): plain
// statements as text, those with bound values as prepared statements, so
// that a value is never SQL text.
#include "platform/MariaDbLibrary.h"
#include "platform/NativeSession.h"
#include "platform/RowCursor.h"

#include <QDateTime>
#include <QMetaType>

#include <vector>

// Lets a MYSQL* ride in a QVariant, so that handle() can hand the connection out; MariaDbClient's
// attach asks driverHandleOf for it under the names "MYSQL*" and "st_mysql*".
Q_DECLARE_METATYPE(MYSQL *)

QString mysqlErrorText(MYSQL *mysql, const char *whatFailed)
{
    // mysql_error gives an empty text when the last call did not fail, and the library's texts can
    // end in a line break, hence the trim.
    const QString text = QString::fromUtf8(mysql_error(mysql)).trimmed();
    return text.isEmpty() ? QString::fromLatin1(whatFailed) : text;
}

namespace {

// One bound value, held for the statement's run in the form the library
// takes: numbers and truth values as numbers (a column of integers refuses
// the text "true"), dates in the server's text form, bytes as they are, the
// rest as text.
struct Parameter {
    // Storage whose addresses a MYSQL_BIND points at: the Parameter must stay where it is,
    // unchanged, until the statement has run.
    long long integer = 0;
    double real = 0;
    QByteArray bytes;
    unsigned long length = 0;

    void bind(const QVariant &value, MYSQL_BIND &p)
    {
        // Starts from a zeroed bind, so that no field set for an earlier value is left over.
        p = MYSQL_BIND{};
        if (value.isNull()) {
            p.buffer_type = MYSQL_TYPE_NULL;
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // A truth value becomes 0 or 1, which an integer column takes.
            integer = value.toLongLong();
            p.buffer_type = MYSQL_TYPE_LONGLONG;
            p.buffer = &integer;
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // The bits are kept as they are and is_unsigned tells the library how to read them:
            // 18446744073709551615 is held as -1 and sent as the unsigned number.
            integer = static_cast<long long>(value.toULongLong());
            p.buffer_type = MYSQL_TYPE_LONGLONG;
            p.buffer = &integer;
            p.is_unsigned = 1;
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            real = value.toDouble();
            p.buffer_type = MYSQL_TYPE_DOUBLE;
            p.buffer = &real;
            return;
        case QMetaType::QByteArray:
            bytes = value.toByteArray();
            p.buffer_type = MYSQL_TYPE_BLOB;
            // The cases held as bytes break rather than return, so that they share the buffer and
            // length set below.
            break;
        case QMetaType::QDate:
            bytes = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            p.buffer_type = MYSQL_TYPE_STRING;
            break;
        case QMetaType::QTime:
            bytes = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
            p.buffer_type = MYSQL_TYPE_STRING;
            break;
        case QMetaType::QDateTime:
            bytes = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
            p.buffer_type = MYSQL_TYPE_STRING;
            break;
        default:
            bytes = value.toString().toUtf8();
            p.buffer_type = MYSQL_TYPE_STRING;
            break;
        }
        // length lives in the Parameter, since the library reads it through p.length when the
        // statement runs, not now.
        length = static_cast<unsigned long>(bytes.size());
        p.buffer = bytes.data();
        p.buffer_length = length;
        p.length = &length;
    }
};

class MariaDbSession : public NativeSession {
public:
    explicit MariaDbSession(MYSQL *mysql) : m_mysql(mysql) {}
    // The session owns the connection from the login: the last close is here.
    ~MariaDbSession() override { mysql_close(m_mysql); }

    QVariant handle() const override { return QVariant::fromValue(m_mysql); }

    // Each statement's rows are read whole (what runs here is small: the
    // catalogue, counts, fixtures), so that no result left part-read holds
    // the connection.
    Outcome run(const QString &statement, const QVariantList &values, std::unique_ptr<Rows> &rows) override
    {
        const QByteArray sql = statement.toUtf8();
        auto read = std::make_unique<ReadRows>();
        // Without values the statement goes as text, so several statements at once still work;
        // with values it is prepared, and a prepared statement takes only one.
        const Outcome ran = values.isEmpty() ? runText(sql, *read) : runPrepared(sql, values, *read);
        // On a failure rows is left as it was.
        if (ran)
            rows = std::move(read);
        return ran;
    }

private:
    Outcome failed() const
    {
        return Outcome::failed(ResultStatementFailed, mysqlErrorText(m_mysql, RowCursor::StatementFailed));
    }

    // The first result's rows; the results after it (the session takes
    // several statements at once) are read and dropped.
    Outcome runText(const QByteArray &sql, ReadRows &rows)
    {
        if (mysql_real_query(m_mysql, sql.constData(), sql.size()) != 0)
            return failed();
        bool first = true;
        // mysql_next_result answers 0 while another result follows, -1 at the end and more than 0
        // on a failure; the first pass takes the first query's result.
        for (int next = 0; next == 0; next = mysql_next_result(m_mysql)) {
            MYSQL_RES *result = mysql_store_result(m_mysql);
            // No result where the statement has columns means the read failed, not that there were
            // no rows.
            if (!result && mysql_field_count(m_mysql) != 0)
                return failed();
            if (first && result) {
                const unsigned int columns = mysql_num_fields(result);
                const MYSQL_FIELD *fields = mysql_fetch_fields(result);
                for (unsigned int c = 0; c < columns; ++c)
                    rows.headings << QString::fromUtf8(fields[c].name, qsizetype(fields[c].name_length));
                while (const MYSQL_ROW row = mysql_fetch_row(result)) {
                    const unsigned long *lengths = mysql_fetch_lengths(result);
                    QVariantList cells;
                    for (unsigned int c = 0; c < columns; ++c)
                        cells << (row[c] ? QVariant(QString::fromUtf8(row[c], qsizetype(lengths[c]))) : nullCell());
                    rows.rows << cells;
                }
            } else if (first) {
                // Only a first statement without rows sets the affected count; later ones are
                // ignored.
                rows.affected = int(mysql_affected_rows(m_mysql));
            }
            first = false;
            if (result)
                mysql_free_result(result);
        }
        // A later statement that failed ends the loop with a positive status; its error is still
        // set here, so the whole run fails.
        return mysql_errno(m_mysql) != 0 ? failed() : Outcome::done();
    }

    Outcome runPrepared(const QByteArray &sql, const QVariantList &values, ReadRows &rows)
    {
        MYSQL_STMT *stmt = mysql_stmt_init(m_mysql);
        if (!stmt)
            return failed();
        // The statement handle is closed on every path out of the inner runPrepared, failures
        // included.
        const Outcome ran = runPrepared(stmt, sql, values, rows);
        mysql_stmt_close(stmt);
        return ran;
    }

    Outcome runPrepared(MYSQL_STMT *stmt, const QByteArray &sql, const QVariantList &values, ReadRows &rows)
    {
        const auto stmtFailed = [stmt] {
            const QString text = QString::fromUtf8(mysql_stmt_error(stmt)).trimmed();
            return Outcome::failed(ResultStatementFailed,
                                   text.isEmpty() ? QString::fromLatin1(RowCursor::StatementFailed) : text);
        };
        if (mysql_stmt_prepare(stmt, sql.constData(), sql.size()) != 0)
            return stmtFailed();
        // Checked before binding: the library reads as many binds as the statement has markers,
        // whatever the vector holds.
        if (mysql_stmt_param_count(stmt) != static_cast<unsigned long>(values.size()))
            return Outcome::failed(ResultStatementFailed,
                                   QStringLiteral("The statement takes %1 values, not %2.")
                                       .arg(mysql_stmt_param_count(stmt))
                                       .arg(values.size()));
        // Both vectors are sized once and never grow, so the addresses that bind() gives the
        // library stay valid through execute.
        std::vector<Parameter> held(size_t(values.size()));
        std::vector<MYSQL_BIND> parameters(held.size());
        for (size_t i = 0; i < held.size(); ++i)
            held[i].bind(values.at(qsizetype(i)), parameters[i]);
        if ((!parameters.empty() && mysql_stmt_bind_param(stmt, parameters.data())) || mysql_stmt_execute(stmt) != 0)
            return stmtFailed();
        MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
        // No metadata: a statement that returns no rows, such as an insert.
        if (!meta) {
            rows.affected = int(mysql_stmt_affected_rows(stmt));
            return Outcome::done();
        }
        const unsigned int columns = mysql_num_fields(meta);
        const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
        for (unsigned int c = 0; c < columns; ++c)
            rows.headings << QString::fromUtf8(fields[c].name, qsizetype(fields[c].name_length));
        // The metadata is needed only for the headings.
        mysql_free_result(meta);
        // Bound with no room: each fetch tells every cell's length, and each
        // cell is then read as text into a buffer of its size.
        std::vector<MYSQL_BIND> cells(columns);
        std::vector<unsigned long> cellLengths(columns);
        std::vector<my_bool> nulls(columns);
        for (unsigned int c = 0; c < columns; ++c) {
            // buffer stays null and buffer_length 0: a fetch only fills cellLengths and the null
            // flags, and reports MYSQL_DATA_TRUNCATED for any cell that is not empty.
            cells[c].buffer_type = MYSQL_TYPE_STRING;
            cells[c].length = &cellLengths[c];
            cells[c].is_null = &nulls[c];
        }
        // Storing the result client-side lets each column be read again after the fetch.
        if (mysql_stmt_bind_result(stmt, cells.data()) || mysql_stmt_store_result(stmt))
            return stmtFailed();
        for (;;) {
            const int fetched = mysql_stmt_fetch(stmt);
            if (fetched == MYSQL_NO_DATA)
                return Outcome::done();
            // Truncation is expected with no room bound; anything else is a failure.
            if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED)
                return stmtFailed();
            QVariantList row;
            for (unsigned int c = 0; c < columns; ++c) {
                if (nulls[c]) {
                    row << nullCell();
                    continue;
                }
                // A buffer of exactly the cell's length: a cell of 7 bytes is read whole into 7.
                QByteArray cell(qsizetype(cellLengths[c]), Qt::Uninitialized);
                MYSQL_BIND read{};
                read.buffer_type = MYSQL_TYPE_STRING;
                read.buffer = cell.data();
                read.buffer_length = cellLengths[c];
                // An empty cell needs no read and stays an empty text, kept apart from NULL by the
                // nulls flags.
                if (cellLengths[c] > 0 && mysql_stmt_fetch_column(stmt, &read, c, 0) != 0)
                    return stmtFailed();
                row << QVariant(QString::fromUtf8(cell));
            }
            rows.rows << row;
        }
    }

    MYSQL *const m_mysql;
};

} // namespace

std::unique_ptr<NativeSession> makeMariaDbSession(MYSQL *mysql)
{
    // The session takes over mysql; MariaDbLogin::session hands it over through std::exchange, so
    // that the login's close does not close it as well.
    return std::make_unique<MariaDbSession>(mysql);
}
