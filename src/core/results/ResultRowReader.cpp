#include "ResultRowReader.h"

#include "core/results/ReaderSupport.h"
#include "platform/DatabaseConnection.h"

#include <cerrno>
#include <poll.h>

bool ResultRowReader::nextFirstCell(QString &text)
{
    ResultRowBatch row;
    row.columns = int(m_headings.size());
    if (row.columns == 0 || !next(row))
        return false;
    text = row.cellText(0);
    return true;
}

bool ResultRowReader::waitForServer(int socket, short events)
{
    pollfd p{socket, events, 0};
    // Something to read already: the rows so far stay in the batch, which
    // is handed on by its size or age as usual.
    int ready = ::poll(&p, 1, 0);
    while (ready == 0 || (ready < 0 && errno == EINTR)) {
        const int wait = m_whileWaiting ? m_whileWaiting() : -1;
        if (m_whileWaiting && wait < 0)
            return false;
        ready = ::poll(&p, 1, wait);
    }
    return true; // readable, or an error the next read reports
}

std::unique_ptr<ResultRowReader> ResultRowReader::open(DatabaseConnection &conn, const QString &statement, QString &error)
{
    switch (conn.target().kind) {
    case DatabaseKind::Sqlite:
        return RowReaders::openSqlite(conn, statement, error);
    case DatabaseKind::MySql:
        return RowReaders::openMariaDb(conn, statement, error);
    case DatabaseKind::PostgreSql:
        return RowReaders::openPostgres(conn, statement, error);
    case DatabaseKind::SqlServer:
    case DatabaseKind::Unknown:
        break;
    }
    return RowReaders::openQuery(conn, statement, error);
}
