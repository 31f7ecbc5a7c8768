// SQLite: statements run on the driver's own database handle, read step by
// step with the values as SQLite's own text; a statement is stopped with
// sqlite3_interrupt, and by progress and busy handlers that give up once the
// connection is interrupted (a request made just before a statement starts
// would otherwise be lost, and the busy wait for a lock ignores
// sqlite3_interrupt). The progress handler also stands in for the waiting
// while a step computes for long: it lets the rows read so far go on.
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClientKinds.h"
#include "platform/DatabaseConnection.h"
#include "platform/DriverHandle.h"
#include "platform/RowCursor.h"
#include "platform/SqliteNumbers.h"

#include <QSqlDatabase>

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <charconv>
#include <exception>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// SQLite's text for the failure rc reported; its code's own text should
// the connection have none.
QString sqliteError(sqlite3 *db, int rc)
{
    const QString text = QString::fromUtf8(sqlite3_errmsg(db)).trimmed();
    return text.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : text;
}

// What a step that takes long does meanwhile: set by the reader around its
// steps, on the connection's thread, and read there by the progress handler.
struct StepWait {
    std::function<int()> *whileWaiting = nullptr;
    Clock::time_point nextCall;
    bool stopped = false;
    std::exception_ptr failure;
};

class SqliteClient : public DatabaseClient {
public:
    void attach(const ConnectionTarget &, const QVariant &driverHandle,
                const ConnectionInterrupter &interrupter) override
    {
        m_interrupter = &interrupter;
        if ((m_db = driverHandleOf<sqlite3>(driverHandle, {"sqlite3*"}))) {
            // Every 1000 virtual-machine steps: cheap, and prompt enough.
            sqlite3_progress_handler(m_db, 1000, &SqliteClient::progress, this);
            sqlite3_busy_handler(m_db, &SqliteClient::busy, this);
            // Before any statement of the program: its criteria ask them.
            SqliteNumbers::registerFunctions(m_db);
        }
    }
    void detach() override { m_db = nullptr; }
    bool interruptInPlace() override
    {
        if (m_db)
            sqlite3_interrupt(m_db);
        return true; // the handlers see an interrupt that came earlier
    }
    std::shared_ptr<CancelRequest> cancelRequest() override { return nullptr; }

    // The reader's wait while it steps, or nullptr.
    StepWait *stepWait = nullptr;

protected:
    bool readsNatively() const override { return m_db != nullptr; }
    std::unique_ptr<RowCursor> openNatively(const QString &statement,
                                            const std::shared_ptr<ConnectionInterrupter> &interrupter) override;

private:
    static int progress(void *self)
    {
        auto *client = static_cast<SqliteClient *>(self);
        if (client->m_interrupter->isInterrupted())
            return 1;
        StepWait *wait = client->stepWait;
        if (!wait)
            return 0;
        const Clock::time_point now = Clock::now();
        if (now < wait->nextCall)
            return 0;
        int answer = -1;
        try {
            answer = (*wait->whileWaiting)();
        } catch (...) {
            // Never through SQLite's frames: thrown again once the step has returned.
            wait->failure = std::current_exception();
            return 1;
        }
        if (answer < 0) {
            wait->stopped = true;
            return 1;
        }
        wait->nextCall = now + std::chrono::milliseconds(answer);
        return 0;
    }

    static int busy(void *self, int attempts)
    {
        // As the driver's own busy timeout, in steps short enough for Stop.
        constexpr int StepMilliseconds = 10;
        if (static_cast<SqliteClient *>(self)->m_interrupter->isInterrupted()
            || attempts * StepMilliseconds >= ConnectionInterrupter::BusyTimeoutMilliseconds)
            return 0;
        sqlite3_sleep(StepMilliseconds);
        return 1;
    }

    const ConnectionInterrupter *m_interrupter = nullptr;
    sqlite3 *m_db = nullptr;
};

class SqliteCursor : public RowCursor {
public:
    ~SqliteCursor() override { sqlite3_finalize(m_statement); }

    static std::unique_ptr<RowCursor> open(SqliteClient &client, sqlite3 *db, const QString &statement)
    {
        auto cursor = std::unique_ptr<SqliteCursor>(new SqliteCursor(client, db));
        const QByteArray sql = statement.toUtf8();
        const char *tail = nullptr;
        if (const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &cursor->m_statement, &tail);
            rc != SQLITE_OK)
            return refused(sqliteError(db, rc));
        if (!cursor->m_statement) // nothing but blanks or comments
            return refused(QStringLiteral("No statement to run."));
        if (tail && !QByteArray(tail).trimmed().isEmpty())
            return refused(QStringLiteral("Unable to execute multiple statements at a time"));
        const int columns = sqlite3_column_count(cursor->m_statement);
        for (int c = 0; c < columns; ++c)
            cursor->m_headings << QString::fromUtf8(sqlite3_column_name(cursor->m_statement, c));
        cursor->m_cells.resize(size_t(columns));
        cursor->m_digits.resize(size_t(columns));
        // The first row is read now, so that a statement that fails at once
        // counts as a statement that did not run.
        if (!cursor->step())
            return RowCursor::failed(cursor->m_outcome);
        cursor->m_stepped = true;
        return cursor;
    }

    bool next(RowSink &sink) override
    {
        // The row is stepped to first and handed over after: while a step
        // computes, the rows handed over so far are whole.
        if (!m_stepped && m_hasRow && !step())
            return false;
        m_stepped = false;
        if (!m_hasRow)
            return false;
        const int columns = int(m_cells.size());
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(m_statement, c)) {
            case SQLITE_NULL:
                m_cells[size_t(c)] = QByteArrayView();
                break;
            case SQLITE_INTEGER: {
                char *digits = m_digits[size_t(c)].data();
                const auto r = std::to_chars(digits, digits + Digits, sqlite3_column_int64(m_statement, c));
                m_cells[size_t(c)] = QByteArrayView(digits, r.ptr - digits);
                break;
            }
            default: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c));
                m_cells[size_t(c)] = QByteArrayView(text, sqlite3_column_bytes(m_statement, c));
                break;
            }
            }
        }
        sink.addRow(m_cells.data(), columns);
        return true;
    }

private:
    static constexpr int Digits = 24;

    SqliteCursor(SqliteClient &client, sqlite3 *db) : m_client(client), m_db(db) {}

    // A statement that did not run, with SQLite's text.
    static std::unique_ptr<RowCursor> refused(const QString &text)
    {
        return RowCursor::failed(Outcome::failed(ResultStatementFailed, text));
    }

    // False when the step failed (m_outcome) or was stopped.
    bool step()
    {
        StepWait wait;
        if (m_whileWaiting) {
            wait.whileWaiting = &m_whileWaiting;
            m_client.stepWait = &wait;
        }
        const int rc = sqlite3_step(m_statement);
        m_client.stepWait = nullptr;
        m_hasRow = rc == SQLITE_ROW;
        if (wait.failure)
            std::rethrow_exception(wait.failure);
        if (wait.stopped) {
            m_hasRow = false;
            return false;
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            fail(sqliteError(m_db, rc));
            return false;
        }
        return true;
    }

    SqliteClient &m_client;
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    bool m_hasRow = false;
    bool m_stepped = false; // the row stepped to in open() is still to be handed over
    std::vector<QByteArrayView> m_cells;
    std::vector<std::array<char, Digits>> m_digits;
};

std::unique_ptr<RowCursor> SqliteClient::openNatively(const QString &statement,
                                                      const std::shared_ptr<ConnectionInterrupter> &)
{
    return SqliteCursor::open(*this, m_db, statement);
}

} // namespace

std::shared_ptr<DatabaseClient> makeSqliteClient()
{
    return std::make_shared<SqliteClient>();
}
