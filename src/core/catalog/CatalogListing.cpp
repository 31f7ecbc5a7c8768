#include "CatalogListing.h"

#include "core/querybuilder/CatalogQueries.h"
#include "platform/Guarded.h"

namespace Catalog {

namespace {

Listing read(ConnectionRecipe::Purpose purpose, const ConnectionDetails &details, const CatalogQuery &q,
             const Yield &yield)
{
    Listing out;
    if (q.sql.isEmpty())
        return out;
    const auto conn = ConnectionRecipe::open(purpose, details);
    if (!conn->isConnected()) {
        out.outcome = conn->outcome();
        return out;
    }
    const std::shared_ptr<RecordSet> rs = conn->SelectSQL(q.sql, q.binds);
    if (!rs->outcome()) {
        out.outcome = rs->outcome();
        return out;
    }
    const int column = q.column.isEmpty() ? 1 : rs->columnIndex(q.column);
    if (column < 1 || column > rs->ColumnCount()) {
        out.outcome =
            Outcome::failed(ResultStatementFailed, QStringLiteral("The catalog statement gave no column to read."));
        return out;
    }
    while (rs->NextRecord()) {
        out.names << rs->getString(column);
        if (yield)
            yield();
    }
    // Names read before a failure stay; the failure is still reported.
    out.outcome = rs->outcome();
    return out;
}

// A listing never throws to its caller; what it throws (running out of
// memory, in the pauses too) is its failure.
Listing run(ConnectionRecipe::Purpose purpose, const ConnectionDetails &details, const CatalogQuery &q,
            const Yield &yield)
{
    return guarded<Listing>([&] { return read(purpose, details, q, yield); },
                            QStringLiteral("The listing failed unexpectedly."));
}

// The kind's statement for the object, within the details' database and the schema.
CatalogQuery queryFor(CatalogObject object, const ConnectionDetails &details, const QString &schemaName = QString())
{
    return CatalogQueries(details.kind).query(object, {details.databaseName, schemaName, QString()});
}

} // namespace

Listing listDatabases(const ConnectionDetails &details, const Yield &yield)
{
    return run(ConnectionRecipe::Purpose::DatabaseListing, details, queryFor(CatalogObject::Databases, details),
               yield);
}

Listing listSchemas(const ConnectionDetails &details, const Yield &yield)
{
    return run(ConnectionRecipe::Purpose::DatabaseWork, details, queryFor(CatalogObject::Schemas, details), yield);
}

Listing listTablesViews(const ConnectionDetails &details, const QString &schemaName, const Yield &yield)
{
    return run(ConnectionRecipe::Purpose::DatabaseWork, details,
               queryFor(CatalogObject::TablesViews, details, schemaName), yield);
}

} // namespace Catalog
