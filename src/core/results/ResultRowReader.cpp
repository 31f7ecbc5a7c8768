#include "ResultRowReader.h"

#include "core/results/ReaderSupport.h"
#include "platform/DatabaseConnection.h"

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
