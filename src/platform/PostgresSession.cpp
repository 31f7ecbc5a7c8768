// PostgreSQL: the statements Qt's SQL module runs on a connection that the
// program's own login made, through libpq's blocking calls (a Stop reaches
// them by a cancel request, see PostgresClient), and the texts of libpq's
// failures.
#include "platform/NativeSession.h"
#include "platform/PostgresLibrary.h"
#include "platform/RowCursor.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_OPAQUE_POINTER(PGconn *)
Q_DECLARE_METATYPE(PGconn *)

QString postgresErrorText(PGconn *pg, const PGresult *result, const char *whatFailed)
{
    const char *text = result ? PQresultErrorMessage(result) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(pg);
    const QString error = QString::fromUtf8(text).trimmed();
    return error.isEmpty() ? QString::fromLatin1(whatFailed) : error;
}

namespace {

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Where the text that opens at start ends (one past it): a quoted literal
// or name, a comment, or a dollar-quoted literal; start itself when none
// opens there.
qsizetype skipQuoted(const QString &sql, qsizetype start)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(start);
    const QChar next = start + 1 < n ? sql.at(start + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // E'...' takes backslash escapes; a doubled quote stays inside.
        const bool escapes = c == QLatin1Char('\'') && start > 0 && sql.at(start - 1).toLower() == QLatin1Char('e')
            && (start < 2 || !isNamePart(sql.at(start - 2)));
        qsizetype i = start + 1;
        while (i < n) {
            if (escapes && sql.at(i) == QLatin1Char('\\'))
                i += 2;
            else if (sql.at(i) == c && i + 1 < n && sql.at(i + 1) == c)
                i += 2;
            else if (sql.at(i++) == c)
                return i;
        }
        return n;
    }
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), start);
        return end < 0 ? n : end;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        int depth = 0; // comments nest
        for (qsizetype i = start; i + 1 < n; ++i) {
            if (sql.at(i) == QLatin1Char('/') && sql.at(i + 1) == QLatin1Char('*')) {
                ++depth;
                ++i;
            } else if (sql.at(i) == QLatin1Char('*') && sql.at(i + 1) == QLatin1Char('/')) {
                ++i;
                if (--depth == 0)
                    return i + 1;
            }
        }
        return n;
    }
    if (c == QLatin1Char('$') && (start == 0 || !isNamePart(sql.at(start - 1)))) {
        // $tag$ ... $tag$, the tag empty or a name that does not start with a digit.
        const qsizetype close = sql.indexOf(QLatin1Char('$'), start + 1);
        if (close < 0)
            return start;
        const QString tag = sql.mid(start, close - start + 1);
        for (qsizetype i = start + 1; i < close; ++i)
            if (!isNamePart(sql.at(i)) || sql.at(i) == QLatin1Char('$') || (i == start + 1 && sql.at(i).isDigit()))
                return start;
        const qsizetype end = sql.indexOf(tag, close + 1);
        return end < 0 ? n : end + tag.size();
    }
    return start;
}

// statement with its "?" placeholders numbered, as libpq takes them ($1,
// $2 ...); a "?" inside a literal, a quoted name or a comment stays.
QString numberedPlaceholders(const QString &statement)
{
    QString numbered;
    int count = 0;
    for (qsizetype i = 0; i < statement.size();) {
        const qsizetype end = skipQuoted(statement, i);
        if (end > i) {
            numbered += QStringView(statement).mid(i, end - i);
            i = end;
        } else if (statement.at(i) == QLatin1Char('?')) {
            numbered += QLatin1Char('$') + QString::number(++count);
            ++i;
        } else {
            numbered += statement.at(i++);
        }
    }
    return numbered;
}

QVariantList cellsOf(const PGresult *result, int row)
{
    QVariantList cells;
    for (int c = 0; c < PQnfields(result); ++c)
        cells << (PQgetisnull(result, row, c)
                      ? NativeSession::nullCell()
                      : QVariant(QString::fromUtf8(PQgetvalue(result, row, c), PQgetlength(result, row, c))));
    return cells;
}

// A statement's rows in libpq's single-row mode: one result per row, as the
// server sends them, so that a large result is never held whole. Until it
// is read to its end it is the session's active statement.
class PostgresRows : public NativeSession::Rows {
public:
    PostgresRows(PGconn *pg, PostgresRows *&active) : m_pg(pg), m_active(&active) { active = this; }
    ~PostgresRows() override
    {
        PQclear(m_row);
        finish();
    }
    // The session runs another statement, or closes: what is left of this
    // one is read now, and its rows end with the one read already.
    void giveWay(bool sessionCloses)
    {
        finish();
        if (sessionCloses)
            m_active = nullptr;
    }

    // Reads the statement's results up to its first row; a failure among
    // them is the statement's.
    Outcome start()
    {
        while (PGresult *result = PQgetResult(m_pg)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                headings.clear();
                for (int c = 0; c < PQnfields(result); ++c)
                    headings << QString::fromUtf8(PQfname(result, c));
            }
            if (status == PGRES_SINGLE_TUPLE) {
                m_row = result;
                return Outcome::done();
            }
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                m_outcome = failure(result);
            else
                affected = QByteArray(PQcmdTuples(result)).toInt();
            PQclear(result);
            if (!m_outcome)
                break;
        }
        finish();
        return m_outcome;
    }

    bool next(QVariantList &row) override
    {
        if (!m_row && !m_finished) {
            m_row = PQgetResult(m_pg);
            if (PQresultStatus(m_row) != PGRES_SINGLE_TUPLE) {
                // The end of the rows, or their failure; then what follows them.
                if (m_row && PQresultStatus(m_row) != PGRES_TUPLES_OK)
                    m_outcome = failure(m_row);
                PQclear(m_row);
                m_row = nullptr;
                finish();
            }
        }
        if (!m_row)
            return false;
        row = cellsOf(m_row, 0);
        PQclear(m_row);
        m_row = nullptr;
        return true;
    }

private:
    Outcome failure(const PGresult *result) const
    {
        return Outcome::failed(ResultStatementFailed, postgresErrorText(m_pg, result, RowCursor::StatementFailed));
    }

    // Reads what is left of the statement, so that the session is free for
    // the next; the first failure in it is the rows' failure.
    void finish()
    {
        while (!m_finished) {
            PGresult *result = PQgetResult(m_pg);
            m_finished = !result;
            const ExecStatusType status = PQresultStatus(result);
            if (result && status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK
                && m_outcome)
                m_outcome = failure(result);
            PQclear(result);
        }
        if (m_active && *m_active == this)
            *m_active = nullptr;
    }

    PGconn *const m_pg;
    PostgresRows **m_active;   // the session's; nullptr once the session has gone
    PGresult *m_row = nullptr; // read, not yet handed over
    bool m_finished = false;   // PQgetResult has answered nullptr
};

class PostgresSession : public NativeSession {
public:
    explicit PostgresSession(PGconn *pg) : m_pg(pg) {}
    ~PostgresSession() override
    {
        if (m_active)
            m_active->giveWay(true);
        PQfinish(m_pg);
    }

    QVariant handle() const override { return QVariant::fromValue(m_pg); }

    Outcome run(const QString &statement, const QVariantList &values, std::unique_ptr<Rows> &rows) override
    {
        // Each value as text, which the server reads in the type the
        // statement gives it; bytes as they are.
        const size_t count = size_t(values.size());
        std::vector<QByteArray> texts(count);
        std::vector<const char *> parameters(count);
        std::vector<int> lengths(count);
        std::vector<int> binary(count);
        for (size_t i = 0; i < count; ++i) {
            const QVariant &value = values.at(qsizetype(i));
            if (value.isNull())
                continue;
            binary[i] = value.typeId() == QMetaType::QByteArray;
            texts[i] = binary[i] ? value.toByteArray() : value.toString().toUtf8();
            parameters[i] = texts[i].constData();
            lengths[i] = int(texts[i].size());
        }
        if (m_active)
            m_active->giveWay(false);
        const int sent = values.isEmpty()
            ? PQsendQuery(m_pg, statement.toUtf8().constData())
            : PQsendQueryParams(m_pg, numberedPlaceholders(statement).toUtf8().constData(), int(count), nullptr,
                                parameters.data(), lengths.data(), binary.data(), 0);
        if (!sent)
            return Outcome::failed(ResultStatementFailed, postgresErrorText(m_pg, nullptr, RowCursor::StatementFailed));
        PQsetSingleRowMode(m_pg);
        auto read = std::make_unique<PostgresRows>(m_pg, m_active);
        const Outcome started = read->start();
        if (started)
            rows = std::move(read);
        return started;
    }

private:
    PGconn *const m_pg;
    PostgresRows *m_active = nullptr; // the statement whose rows are still coming
};

} // namespace

std::unique_ptr<NativeSession> makePostgresSession(PGconn *pg)
{
    return std::make_unique<PostgresSession>(pg);
}
