#include "CatalogListing.h"

#include "core/querybuilder/SqlDialect.h"

namespace Catalog {

namespace {

// One catalog statement: its text, its bound values and the column to read
// (by name, or the first column when no name is given).
struct CatalogQuery {
    QString sql;
    QVariantList binds;
    QString column;
};

Listing run(ConnectionRecipe::Purpose purpose, const ConnectionDetails &details, const CatalogQuery &q,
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
        out.outcome = Outcome::failed(ResultError, QStringLiteral("The catalog statement gave no column to read."));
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

} // namespace

Listing listDatabases(const ConnectionDetails &details, const Yield &yield)
{
    CatalogQuery q;
    switch (details.kind) {
    case DatabaseKind::SqlServer:
        q = {QStringLiteral("select name from sysdatabases where name not in ('model','tempdb') order by name"), {},
             QStringLiteral("name")};
        break;
    case DatabaseKind::MySql:
        q = {QStringLiteral("show databases"), {}, QString()};
        break;
    case DatabaseKind::PostgreSql:
        q = {QStringLiteral("select datname from pg_database where datname not like 'template_%'"), {},
             QStringLiteral("datname")};
        break;
    case DatabaseKind::Sqlite:
    case DatabaseKind::Unknown:
        break;
    }
    return run(ConnectionRecipe::Purpose::DatabaseListing, details, q, yield);
}

Listing listSchemas(const ConnectionDetails &details, const Yield &yield)
{
    CatalogQuery q;
    if (details.kind == DatabaseKind::SqlServer)
        q = {QStringLiteral("select distinct table_schema from information_schema.tables union select distinct "
                            "table_schema from information_schema.views order by table_schema"),
             {}, QStringLiteral("table_schema")};
    else if (details.kind == DatabaseKind::PostgreSql)
        q = {QStringLiteral("select nspname from pg_namespace where nspname not like 'pg_%'"), {},
             QStringLiteral("nspname")};
    return run(ConnectionRecipe::Purpose::DatabaseWork, details, q, yield);
}

Listing listTablesViews(const ConnectionDetails &details, const QString &schemaName, const Yield &yield)
{
    CatalogQuery q;
    switch (details.kind) {
    case DatabaseKind::SqlServer:
    case DatabaseKind::PostgreSql:
        // The schema name is bound, never written into the statement.
        q = {QStringLiteral("select table_name from information_schema.tables where table_schema = ? union "
                            "select table_name from information_schema.views where table_schema = ? "
                            "order by table_name"),
             {schemaName, schemaName}, QStringLiteral("table_name")};
        break;
    case DatabaseKind::MySql:
        q = {QStringLiteral("show tables from ") + SqlDialect(DatabaseKind::MySql).identifier(details.databaseName),
             {}, QString()};
        break;
    case DatabaseKind::Sqlite:
        // Tables and views of the file, its own internal tables left out.
        q = {QStringLiteral("select name from sqlite_master where type in ('table','view') "
                            "and name not like 'sqlite\\_%' escape '\\' order by name collate nocase"),
             {}, QStringLiteral("name")};
        break;
    case DatabaseKind::Unknown:
        break;
    }
    return run(ConnectionRecipe::Purpose::DatabaseWork, details, q, yield);
}

} // namespace Catalog
