#include "core/querybuilder/CatalogQueries.h"

#include "core/querybuilder/ColumnTypeTags.h"
#include "core/querybuilder/SqlDialect.h"

#include <QStringList>

namespace {

// --- Statements more than one kind reads.

// SQL Server's and PostgreSQL's information schema. The schema name is
// bound, never written into the statement.
CatalogQuery informationSchemaTablesViews(const CatalogScope &scope)
{
    return {QStringLiteral("select table_name from information_schema.tables where table_schema = ? union "
                           "select table_name from information_schema.views where table_schema = ? "
                           "order by table_name"),
            {scope.schemaName, scope.schemaName}, QStringLiteral("table_name")};
}

// Both information schemas name single precision "real" (SQL Server's float(24) too).
const char *const kSinglePrecisionColumns =
    "select column_name from information_schema.columns where data_type='real'";

// The names are bound rather than written into the text, so no name can change the statement.
const char *const kTableConditions = " and table_catalog=? and table_schema=? and table_name=?";

CatalogQuery boundToTable(const QString &statement, const CatalogScope &scope)
{
    return {statement + QLatin1String(kTableConditions), {scope.databaseName, scope.schemaName, scope.tableViewName},
            QString()};
}

CatalogQuery boundToTable(const char *statement, const CatalogScope &scope)
{
    return boundToTable(QLatin1String(statement), scope);
}

// The database types a tag stands for, as the information schema names them
// (a list for "in (...)").
struct TaggedTypes {
    ColumnTypeTag tag;
    const char *types;
};

// The columns of the types, with the tag's number and name as ColumnTypeTag's
// table has them (the reader refuses a number that is no tag).
QString taggedSelect(const TaggedTypes &t)
{
    return QStringLiteral("select column_name,%1 as data_type_tag,'%2' as data_type,table_name,ordinal_position from "
                          "information_schema.columns where data_type in (%3)")
        .arg(QString::number(int(t.tag)), columnTypeName(t.tag), QLatin1String(t.types));
}

// One select per type tag, each bound to the table, in the table's column order.
template <std::size_t N>
CatalogQuery taggedColumns(const TaggedTypes (&selects)[N], const CatalogScope &scope)
{
    QStringList parts;
    QVariantList binds;
    for (const TaggedTypes &select : selects) {
        const CatalogQuery part = boundToTable(taggedSelect(select), scope);
        parts << part.sql;
        binds << part.binds;
    }
    // A blank on both sides of "union": a bound name ends each select.
    return {parts.join(QLatin1String(" union ")) + QLatin1String(" order by table_name,ordinal_position"), binds,
            QString()};
}

// --- SQL Server.

const char *const kSqlServerCount =
    "select count(*) as column_count from information_schema.columns where data_type in "
    "('char','nchar','varchar','nvarchar','text','ntext','tinyint','smallint','int','bigint','decimal','float',"
    "'numeric','real','smallmoney','money','smalldatetime','datetime','bit')";

const TaggedTypes kSqlServerSelects[] = {
    {ColumnTypeTag::Numeric, "'tinyint','smallint','int','bigint','decimal','float','numeric','real'"},
    {ColumnTypeTag::Text, "'char','nchar','varchar','nvarchar'"},
    {ColumnTypeTag::Date, "'smalldatetime','datetime'"},
    {ColumnTypeTag::Currency, "'smallmoney','money'"},
    {ColumnTypeTag::Boolean, "'bit'"},
    {ColumnTypeTag::LongText, "'text','ntext'"},
};

CatalogQuery sqlServer(CatalogObject object, const CatalogScope &scope)
{
    switch (object) {
    case CatalogObject::Databases:
        return {QStringLiteral("select name from sysdatabases where name not in ('model','tempdb') order by name"), {},
                QStringLiteral("name")};
    case CatalogObject::Schemas:
        return {QStringLiteral("select distinct table_schema from information_schema.tables union select distinct "
                               "table_schema from information_schema.views order by table_schema"),
                {}, QStringLiteral("table_schema")};
    case CatalogObject::TablesViews:
        return informationSchemaTablesViews(scope);
    case CatalogObject::ColumnCount:
        return boundToTable(kSqlServerCount, scope);
    case CatalogObject::Columns:
        return taggedColumns(kSqlServerSelects, scope);
    case CatalogObject::SinglePrecisionColumns:
        return boundToTable(kSinglePrecisionColumns, scope);
    case CatalogObject::IndexedColumns:
    case CatalogObject::TableType:
        // Its numbers compare as typed, whatever the indexes or the kind of table.
        break;
    }
    return {};
}

// --- MySQL.

const char *const kMySqlFilter =
    " where type like '%int%' or type like 'float%' or type like 'double%' or type like 'decimal%' or type like "
    "'numeric%' or type like 'real%' or type like 'date%' or type like 'timestamp%' or type like '%char%' or type "
    "like 'text%' or type like 'enum%' or type like 'set%'";

CatalogQuery mySql(CatalogObject object, const CatalogScope &scope)
{
    const SqlDialect dialect(DatabaseKind::MySql);
    switch (object) {
    case CatalogObject::Databases:
        return {QStringLiteral("show databases"), {}, QString()};
    case CatalogObject::Schemas:
        break;
    case CatalogObject::TablesViews:
        return {QStringLiteral("show tables from ") + dialect.identifier(scope.databaseName), {}, QString()};
    case CatalogObject::ColumnCount:
    case CatalogObject::Columns:
        // The type text tells which columns count and what they are.
        return {QLatin1String("show columns from ") + dialect.identifier(scope.tableViewName)
                    + QLatin1String(kMySqlFilter),
                {}, QString()};
    case CatalogObject::SinglePrecisionColumns:
        // The type text tells them too ("float").
        break;
    case CatalogObject::IndexedColumns:
        return {QLatin1String("show index from ") + dialect.identifier(scope.tableViewName), {}, QString()};
    case CatalogObject::TableType:
        return {QStringLiteral("select table_type from information_schema.tables where table_schema=database() and table_name=?"),
                {scope.tableViewName}, QString()};
    }
    return {};
}

// --- PostgreSQL.

// The information schema names PostgreSQL's plain timestamp "timestamp
// without time zone"; "timestamp" alone never occurs there but is kept.
// The count and the Date/Time select must list the same types.
const char *const kPostgresCount =
    "select count(*) as column_count from information_schema.columns where data_type in "
    "('character varying','varchar','character','char','text','smallint','integer','bigint','decimal','numeric',"
    "'real','double precision','serial','bigserial','money','timestamp','timestamp without time zone',"
    "'timestamp with time zone','date','boolean')";

const TaggedTypes kPostgresSelects[] = {
    {ColumnTypeTag::Numeric,
     "'smallint','integer','bigint','decimal','numeric','real','double precision','serial','bigserial'"},
    {ColumnTypeTag::Text, "'character varying','varchar','character','char'"},
    {ColumnTypeTag::Date, "'timestamp','timestamp without time zone','timestamp with time zone','date'"},
    {ColumnTypeTag::Currency, "'money'"},
    {ColumnTypeTag::Boolean, "'boolean'"},
    {ColumnTypeTag::LongText, "'text'"},
};

CatalogQuery postgres(CatalogObject object, const CatalogScope &scope)
{
    switch (object) {
    case CatalogObject::Databases:
        return {QStringLiteral("select datname from pg_database where datname not like 'template_%'"), {},
                QStringLiteral("datname")};
    case CatalogObject::Schemas:
        return {QStringLiteral("select nspname from pg_namespace where nspname not like 'pg_%'"), {},
                QStringLiteral("nspname")};
    case CatalogObject::TablesViews:
        return informationSchemaTablesViews(scope);
    case CatalogObject::ColumnCount:
        return boundToTable(kPostgresCount, scope);
    case CatalogObject::Columns:
        return taggedColumns(kPostgresSelects, scope);
    case CatalogObject::SinglePrecisionColumns:
        return boundToTable(kSinglePrecisionColumns, scope);
    case CatalogObject::IndexedColumns:
    case CatalogObject::TableType:
        // Its numbers compare as typed, whatever the indexes or the kind of table.
        break;
    }
    return {};
}

// --- SQLite.

CatalogQuery sqlite(CatalogObject object, const CatalogScope &)
{
    // A file has no databases or schemas, and its columns come from its own
    // field listing rather than a statement.
    if (object != CatalogObject::TablesViews)
        return {};
    // Tables and views of the file, its own internal tables left out.
    return {QStringLiteral("select name from sqlite_master where type in ('table','view') "
                           "and name not like 'sqlite\\_%' escape '\\' order by name collate nocase"),
            {}, QStringLiteral("name")};
}

// --- The kinds.

struct KindCatalog {
    DatabaseKind kind;
    CatalogQuery (*query)(CatalogObject object, const CatalogScope &scope);
    ColumnListing columnListing;
};

constexpr KindCatalog kCatalogs[] = {
    {DatabaseKind::SqlServer, &sqlServer, ColumnListing::Tagged},
    {DatabaseKind::MySql, &mySql, ColumnListing::TypeText},
    {DatabaseKind::PostgreSql, &postgres, ColumnListing::Tagged},
    {DatabaseKind::Sqlite, &sqlite, ColumnListing::FileFields},
};

const KindCatalog *catalogOf(DatabaseKind kind)
{
    for (const KindCatalog &c : kCatalogs)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

} // namespace

CatalogQueries::CatalogQueries(DatabaseKind kind) : m_kind(kind) {}

CatalogQuery CatalogQueries::query(CatalogObject object, const CatalogScope &scope) const
{
    const KindCatalog *c = catalogOf(m_kind);
    return c ? c->query(object, scope) : CatalogQuery{};
}

ColumnListing CatalogQueries::columnListing() const
{
    const KindCatalog *c = catalogOf(m_kind);
    return c ? c->columnListing : ColumnListing::None;
}
