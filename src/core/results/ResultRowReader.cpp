#include "ResultRowReader.h"

#include "platform/DatabaseConnection.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <charconv>
#include <dlfcn.h>

namespace {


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

template <class Integer>
void appendInteger(ResultRowBatch &batch, Integer value)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    batch.addCell(QLatin1StringView(digits, r.ptr - digits));
}

// A value from a Qt driver as the list shows it, as the record sets of the
// rest of the program give it.
void appendValue(ResultRowBatch &batch, const QVariant &v)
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
        appendInteger(batch, v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        appendInteger(batch, v.toULongLong());
        return;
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
    case QMetaType::QByteArray: {
        // Decoded here rather than by QString::fromUtf8, which drops a
        // leading U+FEFF.
        const QByteArray bytes = v.toByteArray();
        batch.addUtf8Cell(bytes.constData(), bytes.size());
        return;
    }
    default:
        break;
    }
    batch.addCell(RecordSet::textOf(v));
}

// Any Qt driver: values through the query.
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

// SQLite: the statement runs on the driver's own database handle, and the
// values are SQLite's own text (numbers as SQLite writes them).
class SqliteRowReader : public ResultRowReader {
public:
    ~SqliteRowReader() override { sqlite3_finalize(m_statement); }

    static std::unique_ptr<ResultRowReader> open(sqlite3 *db, const QString &statement, QString &error)
    {
        auto reader = std::unique_ptr<SqliteRowReader>(new SqliteRowReader(db));
        const QByteArray sql = statement.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &reader->m_statement, &tail) != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(db));
            return nullptr;
        }
        if (!reader->m_statement) { // nothing but blanks or comments
            error = QStringLiteral("No statement to run.");
            return nullptr;
        }
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            error = QStringLiteral("Unable to execute multiple statements at a time");
            return nullptr;
        }
        const int columns = sqlite3_column_count(reader->m_statement);
        for (int c = 0; c < columns; ++c)
            reader->m_headings << QString::fromUtf8(sqlite3_column_name(reader->m_statement, c));
        // The first row is read now, so that a statement that fails at once
        // counts as a statement that did not run.
        if (!reader->step()) {
            error = reader->m_error;
            return nullptr;
        }
        return reader;
    }

    bool next(ResultRowBatch &batch) override
    {
        if (!m_hasRow)
            return false;
        const int columns = int(m_headings.size());
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(m_statement, c)) {
            case SQLITE_NULL:
                batch.addCell(QStringView());
                break;
            case SQLITE_INTEGER:
                appendInteger(batch, sqlite3_column_int64(m_statement, c));
                break;
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c));
                const int bytes = sqlite3_column_bytes(m_statement, c);
                batch.addUtf8Cell(text, bytes);
                break;
            }
            }
        }
        step();
        return true;
    }

private:
    explicit SqliteRowReader(sqlite3 *db) : m_db(db) {}

    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        m_hasRow = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
        return true;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    bool m_hasRow = false;
};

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

// The pointer a driver's handle holds, when its type is one of the names
// (a typedef's name or the struct's, as the driver registered it).
template <class Handle>
Handle *handleOf(const QVariant &v, std::initializer_list<const char *> typeNames)
{
    if (!v.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(v.typeName(), name) == 0)
            return *static_cast<Handle *const *>(v.constData());
    return nullptr;
}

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

bool ResultRowReader::nextFirstCell(QString &text)
{
    ResultRowBatch row;
    row.columns = int(m_headings.size());
    if (row.columns == 0 || !next(row))
        return false;
    text = row.cellText(0);
    return true;
}

std::unique_ptr<ResultRowReader> ResultRowReader::open(DatabaseConnection &conn, const QString &statement, QString &error)
{
    QSqlDatabase db = conn.database();
    if (conn.target().kind == DatabaseKind::Sqlite) {
        if (auto *handle = handleOf<sqlite3>(db.driver()->handle(), {"sqlite3*"}))
            return SqliteRowReader::open(handle, statement, error);
    }

    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Decimals as the database's own text, never rounded through a double.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(statement)) {
        error = driverErrorText(query.lastError());
        return nullptr;
    }
    if (conn.target().kind == DatabaseKind::MySql && MariaDbClient::get().usable()) {
        void *result = handleOf<void>(query.result()->handle(), {"MYSQL_RES*", "st_mysql_res*"});
        if (result && MariaDbClient::get().numFields(result) == unsigned(query.record().count()))
            return std::make_unique<MariaDbRowReader>(std::move(query), result, handleOf<void>(db.driver()->handle(), {"MYSQL*", "st_mysql*"}));
    }
    if (conn.target().kind == DatabaseKind::PostgreSql && LibPq::get().usable())
        return std::make_unique<PsqlRowReader>(std::move(query));
    return std::make_unique<QueryRowReader>(std::move(query));
}
