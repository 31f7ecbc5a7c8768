/*
 * Lets QSqlDatabase and QSqlQuery run statements on a NativeSession by wrapping it in a
 * QSqlDriver. NativeDriver owns the session and makes a NativeResult for each query. Each result
 * runs its statement through the session and keeps the Rows it gets back. A forward-only query
 * reads those rows one at a time; any other query copies them all into m_read. The session runs
 * one statement at a time, so a result drops its previous Rows before it runs again, and closing
 * the driver destroys the session.
 */
#include "NativeSession.h"

#include "platform/RowCursor.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

namespace {

class NativeDriver;

// One statement's rows: a forward-only query reads them as they come,
// any other reads them whole first, so that it can move anywhere.
class NativeResult : public QSqlResult {
public:
    explicit NativeResult(const NativeDriver *driver);

protected:
    bool reset(const QString &statement) override { return run(statement, {}); }
    bool prepare(const QString &statement) override
    {
        m_prepared = statement;
        return true;
    }
    // Runs the statement prepare() kept, with the values bound to its positional placeholders in
    // order; prepare() checks nothing, so a bad statement only fails here.
    bool exec() override { return run(m_prepared, boundValues()); }
    QVariant data(int column) override
    {
        // Forward only: the one row fetched last. Otherwise: the row of m_read that fetch() moved
        // to.
        const QVariantList &row = isForwardOnly() ? m_row : m_read.at(at());
        return column >= 0 && column < row.size() ? row.at(column) : QVariant();
    }
    bool isNull(int column) override { return data(column).isNull(); }
    bool fetch(int row) override
    {
        if (!isForwardOnly()) {
            if (row < 0 || row >= m_read.size())
                return false;
            setAt(row);
            return true;
        }
        // Rows reads forward, so only the row after the current one can be fetched. A read failure
        // records the error, while the plain end of the rows only returns false.
        if (!m_rows || row != at() + 1)
            return false;
        if (!m_rows->next(m_row)) {
            if (!m_rows->outcome())
                failed(m_rows->outcome());
            return false;
        }
        setAt(row);
        return true;
    }
    // Forward only, the first row can be fetched only while no row has been read yet, since
    // nothing can be read again.
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow || !isForwardOnly() ? fetch(0) : false; }
    bool fetchLast() override { return isForwardOnly() ? false : fetch(int(m_read.size()) - 1); }
    // Forward-only rows are not counted ahead, so size stays unknown (-1).
    int size() override { return isSelect() && !isForwardOnly() ? int(m_read.size()) : -1; }
    int numRowsAffected() override { return m_rows ? m_rows->affected : -1; }
    QSqlRecord record() const override
    {
        QSqlRecord record;
        if (m_rows)
            for (const QString &heading : std::as_const(m_rows->headings))
                record.append(QSqlField(heading, QMetaType(QMetaType::QString)));
        return record;
    }

private:
    bool run(const QString &statement, const QVariantList &values);
    void failed(const Outcome &outcome)
    {
        setLastError(QSqlError(QString::fromLatin1(RowCursor::StatementFailed), outcome.text,
                               QSqlError::StatementError));
    }

    QString m_prepared;
    std::unique_ptr<NativeSession::Rows> m_rows;
    QVariantList m_row;            // forward only: the row at()
    QList<QVariantList> m_read;    // else: every row
};

class NativeDriver : public QSqlDriver {
public:
    explicit NativeDriver(std::unique_ptr<NativeSession> session) : m_session(std::move(session))
    {
        // Open from the start: the session it adopts is already logged in.
        setOpen(true);
        setOpenError(false);
    }
    NativeSession *session() const { return m_session.get(); }

    bool hasFeature(DriverFeature feature) const override
    {
        switch (feature) {
        case PreparedQueries:
        case PositionalPlaceholders:
        case Unicode:
            return true;
        default:
            return false;
        }
    }
    // Opened by the login that made it; it is never opened again.
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        return isOpen();
    }
    void close() override
    {
        // Dropping the session closes the library's connection; after this, handle() is null and
        // run() fails with "Not connected."
        m_session.reset();
        setOpen(false);
    }
    QSqlResult *createResult() const override { return new NativeResult(this); }
    QVariant handle() const override { return m_session ? m_session->handle() : QVariant(); }

private:
    std::unique_ptr<NativeSession> m_session;
};

NativeResult::NativeResult(const NativeDriver *driver) : QSqlResult(driver) {}

bool NativeResult::run(const QString &statement, const QVariantList &values)
{
    // What is left of the last statement goes first: the session runs one at a time.
    m_rows.reset();
    m_row.clear();
    m_read.clear();
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    // The cast holds because only NativeDriver::createResult makes a NativeResult.
    NativeSession *session = static_cast<const NativeDriver *>(driver())->session();
    const Outcome ran = session ? session->run(statement, values, m_rows)
                                : Outcome::failed(ResultStatementFailed, QStringLiteral("Not connected."));
    // The ran test comes first because m_rows is only used after a successful run.
    if (ran && !isForwardOnly()) {
        QVariantList row;
        while (m_rows->next(row))
            m_read << row;
        if (!m_rows->outcome()) {
            failed(m_rows->outcome());
            return false;
        }
    }
    if (!ran) {
        m_rows.reset();
        failed(ran);
        return false;
    }
    // A statement with headings counts as a select even when it returns no rows.
    setSelect(!m_rows->headings.isEmpty());
    setActive(true);
    return true;
}

} // namespace

// The caller, such as QSqlDatabase::addDatabase, takes over the returned driver.
QSqlDriver *adoptSession(std::unique_ptr<NativeSession> session)
{
    return new NativeDriver(std::move(session));
}
