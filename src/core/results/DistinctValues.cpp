#include "DistinctValues.h"

#include "core/querybuilder/QueryBuilder.h"
#include "core/results/ResultRowReader.h"
#include "platform/EventLoopYield.h"
#include "platform/Guarded.h"

#include <QSet>

namespace DistinctValues {

namespace {

Outcome read(const Request &r, const Take &take, const std::shared_ptr<ConnectionInterrupter> &stop)
{
    if (r.details.kind == DatabaseKind::Unknown)
        return Outcome::done();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, r.details, QString(), stop);
    if (!conn->isConnected())
        return conn->outcome();
    // Names are quoted and the narrowing clause holds only literals, so no
    // field, table or typed value can change the statement.
    const QString statement = QueryBuilder::distinctValuesSQL(r.details.kind, r.schemaName, r.tableViewName, r.field,
                                                              r.typeTag, r.whereClause, r.limit, r.unrounded);
    // Read as the results list reads its cells, so that a value is the
    // database's text exactly (a leading U+FEFF included) and a picked value
    // finds its rows.
    const std::unique_ptr<ResultRowReader> rs = ResultRowReader::open(*conn, statement);
    // A statement the database refused must not pass for a field without values.
    if (!rs->outcome())
        return rs->outcome();
    // One run per yield: far cheaper for the list than one insertion per value.
    QStringList pending;
    // Distinct stored numbers may be shown alike (SQLite's 15 digits show
    // 69.99999999999999 and 70.00000000000001 as "70.0", MariaDB a float's
    // 6): a pick of the text finds them all, so the text is listed once, where
    // it first comes. Not only neighbours: an INTEGER or a text may stand
    // between such numbers in the database's order.
    QSet<QString> listed;
    EventLoopYield yield;
    QString value;
    while (rs->nextFirstCell(value)) {
        const qsizetype before = listed.size();
        listed.insert(value);
        if (listed.size() != before)
            pending << value;
        if (yield()) {
            take(pending);
            pending.clear();
        }
    }
    take(pending);
    return rs->outcome();
}

} // namespace

Outcome list(const Request &request, const Take &take, const std::shared_ptr<ConnectionInterrupter> &stop)
{
    return guarded<Outcome>([&] { return read(request, take, stop); },
                            QStringLiteral("The values could not be listed."));
}

} // namespace DistinctValues
