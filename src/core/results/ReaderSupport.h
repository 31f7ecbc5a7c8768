#pragma once
// What the per-database row readers share. Not for use outside the readers.
#include "core/results/ResultRowReader.h"
#include "platform/DriverHandle.h"

#include <QSqlQuery>
#include <QVariant>

#include <charconv>

namespace RowReaders {

template <class Integer>
void appendInteger(ResultRowBatch &batch, Integer value)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    batch.addCell(QLatin1StringView(digits, r.ptr - digits));
}

// A value from a Qt driver as the list shows it, as the record sets of the
// rest of the program give it.
void appendValue(ResultRowBatch &batch, const QVariant &v);

// A query ready to run forward, decimals as the database's own text (never
// rounded through a double).
QSqlQuery forwardQuery(const QSqlDatabase &db);

// Each runs the statement on the open connection and answers its reader, or
// nullptr with the driver's text in error.
std::unique_ptr<ResultRowReader> openSqlite(DatabaseConnection &conn, const QString &statement, QString &error);
std::unique_ptr<ResultRowReader> openMariaDb(DatabaseConnection &conn, const QString &statement, QString &error);
std::unique_ptr<ResultRowReader> openPostgres(DatabaseConnection &conn, const QString &statement, QString &error);
// Any Qt driver: values through the query.
std::unique_ptr<ResultRowReader> openQuery(DatabaseConnection &conn, const QString &statement, QString &error);

} // namespace RowReaders
