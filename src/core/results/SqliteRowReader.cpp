/*
 * Reads a statement's rows through SQLite's own interface when the connection's driver hands out
 * its sqlite3 handle, and through openQuery otherwise. open prepares one statement, gathers the
 * column names as headings and steps to the first row. From then on the reader stays one row
 * ahead: m_hasRow tells next whether a row is waiting, and next copies that row into the batch
 * before stepping again. The reader owns the prepared statement and finalizes it when it goes.
 */
#include "core/results/ReaderSupport.h"
#include "platform/DatabaseConnection.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

using namespace RowReaders;

namespace {

// SQLite: the statement runs on the driver's own database handle, and the
// values are SQLite's own text (numbers as SQLite writes them).
class SqliteRowReader : public ResultRowReader {
public:
    ~SqliteRowReader() override { sqlite3_finalize(m_statement); }

    static std::unique_ptr<ResultRowReader> open(sqlite3 *db, const QString &statement, QString &error)
    {
        // Built with new because the constructor is private, which std::make_unique could not
        // reach. The unique_ptr owns the reader from here on, so each early return below also
        // finalizes whatever was prepared.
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
        // Only whitespace may follow the first statement. For "SELECT 1;" the tail is empty; for
        // "SELECT 1; SELECT 2" it is " SELECT 2", and the whole text is refused.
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
            // Integers go through appendInteger. Every other non-null type, reals and blobs
            // included, is read as SQLite's UTF-8 text of the value.
            switch (sqlite3_column_type(m_statement, c)) {
            case SQLITE_NULL:
                batch.addCell(QStringView());
                break;
            case SQLITE_INTEGER:
                appendInteger(batch, sqlite3_column_int64(m_statement, c));
                break;
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c));
                // Called after sqlite3_column_text so that it gives the byte length of that text.
                const int bytes = sqlite3_column_bytes(m_statement, c);
                batch.addUtf8Cell(text, bytes);
                break;
            }
            }
        }
        // The cells are added before stepping because SQLite's text pointers for this row are no
        // longer good after the next step. A step that fails here leaves m_hasRow false, so the
        // following call answers false.
        step();
        return true;
    }

private:
    explicit SqliteRowReader(sqlite3 *db) : m_db(db) {}

    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        // Only SQLITE_ROW means a row is held; SQLITE_DONE and every error code clear the flag.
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

} // namespace

std::unique_ptr<ResultRowReader> RowReaders::openSqlite(DatabaseConnection &conn, const QString &statement, QString &error)
{
    // The driver's handle is used only when it can be had as a sqlite3 pointer; otherwise the
    // statement goes through openQuery.
    if (auto *handle = driverHandleOf<sqlite3>(conn.database().driver()->handle(), {"sqlite3*"}))
        return SqliteRowReader::open(handle, statement, error);
    return openQuery(conn, statement, error);
}
