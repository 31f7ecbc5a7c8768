#include "ColumnCatalogue.h"

#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/SqlDialect.h"

#include "platform/DatabaseConnection.h"
#include "platform/SqliteFieldTypes.h"

#include <algorithm>

namespace SearchForm {

namespace {

const char *const kSqlServerCount =
    "select count(*) as column_count from information_schema.columns where data_type in "
    "('char','nchar','varchar','nvarchar','text','ntext','tinyint','smallint','int','bigint','decimal','float',"
    "'numeric','real','smallmoney','money','smalldatetime','datetime','bit')";

const char *const kSqlServerSelects[] = {
    "select column_name,2 as data_type_tag,'Numeric' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in "
    "('tinyint','smallint','int','bigint','decimal','float','numeric','real')",
    "select column_name,4 as data_type_tag,'Text' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('char','nchar','varchar','nvarchar')",
    "select column_name,8 as data_type_tag,'Date/Time' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('smalldatetime','datetime')",
    "select column_name,11 as data_type_tag,'Currency' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('smallmoney','money')",
    "select column_name,12 as data_type_tag,'Boolean' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('bit')",
    "select column_name,15 as data_type_tag,'Long Text' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('text','ntext')",
};

// The information schema names PostgreSQL's plain timestamp "timestamp
// without time zone"; "timestamp" alone never occurs there but is kept.
// The count and the Date/Time select must list the same types.
const char *const kPostgresCount =
    "select count(*) as column_count from information_schema.columns where data_type in "
    "('character varying','varchar','character','char','text','smallint','integer','bigint','decimal','numeric',"
    "'real','double precision','serial','bigserial','money','timestamp','timestamp without time zone',"
    "'timestamp with time zone','date','boolean')";

const char *const kPostgresSelects[] = {
    "select column_name,2 as data_type_tag,'Numeric' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in "
    "('smallint','integer','bigint','decimal','numeric','real','double precision','serial','bigserial')",
    "select column_name,4 as data_type_tag,'Text' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('character varying','varchar','character','char')",
    "select column_name,8 as data_type_tag,'Date/Time' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in "
    "('timestamp','timestamp without time zone','timestamp with time zone','date')",
    "select column_name,11 as data_type_tag,'Currency' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('money')",
    "select column_name,12 as data_type_tag,'Boolean' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('boolean')",
    "select column_name,15 as data_type_tag,'Long Text' as data_type,table_name,ordinal_position from "
    "information_schema.columns where data_type in ('text')",
};

const char *const kMySqlFilter =
    " where type like '%int%' or type like 'float%' or type like 'double%' or type like 'decimal%' or type like "
    "'numeric%' or type like 'real%' or type like 'date%' or type like 'timestamp%' or type like '%char%' or type "
    "like 'text%' or type like 'enum%' or type like 'set%'";

// Both information schemas name single precision "real" (SQL Server's float(24) too).
const char *const kSinglePrecisionColumns =
    "select column_name from information_schema.columns where data_type='real'";

// The names are bound rather than written into the text, so no name can change the statement.
const char *const kTableConditions = " and table_catalog=? and table_schema=? and table_name=?";

ColumnCatalogue failed(Outcome outcome, QList<CatalogueField> fields = {})
{
    ColumnCatalogue c;
    c.outcome = std::move(outcome);
    c.fields = std::move(fields);
    return c;
}

// A catalogue step that gave no result.
ColumnCatalogue noResult(const RecordSet &rs, QList<CatalogueField> fields = {})
{
    return failed(Outcome::failed(ResultNotConnected, rs.outcome().text), std::move(fields));
}

CatalogueField fieldOf(const QString &name, int tag, const QString &typeName)
{
    return CatalogueField{name, tag, typeName, valueListForTypeName(typeName)};
}

ColumnCatalogue loadInformationSchema(DatabaseConnection &conn, const CatalogueStatements &st)
{
    ColumnCatalogue cat;
    {
        auto rs = conn.SelectSQL(st.count, st.countBinds);
        if (!rs->outcome())
            return noResult(*rs);
        if (rs->NextRecord())
            cat.searchableCount = rs->getInt(QStringLiteral("column_count"));
    }
    auto rs = conn.SelectSQL(st.columns, st.columnBinds);
    if (!rs->outcome())
        return noResult(*rs);
    while (rs->NextRecord())
        cat.fields << fieldOf(rs->getString(QStringLiteral("column_name")), rs->getInt(QStringLiteral("data_type_tag")),
                              rs->getString(QStringLiteral("data_type")));
    if (!rs->outcome())
        return failed(rs->outcome(), cat.fields);
    // Only a table with numbers asks which of them are single precision.
    if (std::any_of(cat.fields.cbegin(), cat.fields.cend(), [](const CatalogueField &f) { return f.tag == 2; })) {
        auto single = conn.SelectSQL(st.singlePrecision, st.singlePrecisionBinds);
        if (!single->outcome())
            return noResult(*single, cat.fields);
        while (single->NextRecord()) {
            const QString name = single->getString(QStringLiteral("column_name"));
            for (CatalogueField &f : cat.fields)
                if (f.name == name && f.tag == 2)
                    f.singlePrecision = true;
        }
        if (!single->outcome())
            return failed(single->outcome(), cat.fields);
    }
    return cat;
}

ColumnCatalogue loadMySql(DatabaseConnection &conn, const CatalogueStatements &st)
{
    ColumnCatalogue cat;
    {
        auto rs = conn.SelectSQL(st.count);
        if (!rs->outcome())
            return noResult(*rs);
        while (rs->NextRecord())
            if (classifyMySqlType(rs->getString(QStringLiteral("type"))))
                ++cat.searchableCount;
    }
    auto rs = conn.SelectSQL(st.columns);
    if (!rs->outcome())
        return noResult(*rs);
    while (rs->NextRecord()) {
        const auto cls = classifyMySqlType(rs->getString(QStringLiteral("type")));
        if (cls) {
            cat.fields << fieldOf(rs->getString(QStringLiteral("field")), cls->tag, cls->typeName);
            cat.fields.last().singlePrecision = cls->singlePrecision;
        }
    }
    if (!rs->outcome())
        return failed(rs->outcome(), cat.fields);
    return cat;
}

// No field listing: something that had to exist did not.
ColumnCatalogue noListing(const SqliteFieldTypes::FieldList &list)
{
    return failed(Outcome::failed(ResultNilObject, list.outcome.text));
}

ColumnCatalogue loadSqlite(DatabaseConnection &conn, const QString &tableViewName)
{
    ColumnCatalogue cat;
    const SqliteFieldTypes::FieldList counted = SqliteFieldTypes::listFields(conn, tableViewName);
    if (!counted.outcome)
        return noListing(counted);
    if (counted.fields.isEmpty())
        return failed(Outcome::failed(ResultNotConnected,
                                      QStringLiteral("There is no table or view named %1.").arg(tableViewName)));
    cat.searchableCount = int(std::count_if(counted.fields.begin(), counted.fields.end(),
                                            [](const SqliteField &f) { return isSearchableTag(f.typeCode); }));
    const SqliteFieldTypes::FieldList listed = SqliteFieldTypes::listFields(conn, tableViewName);
    if (!listed.outcome)
        return noListing(listed);
    for (const SqliteField &f : listed.fields) {
        if (!isSearchableTag(f.typeCode))
            continue;
        const QString name = columnTypeName(f.typeCode);
        if (name.isEmpty()) {
            const QString unknown = QStringLiteral("The column %1 has a type the search form does not know.");
            return failed(Outcome::failed(ResultError, unknown.arg(f.name)), cat.fields);
        }
        CatalogueField field = fieldOf(f.name, f.typeCode, name);
        field.untyped = f.declaredType.trimmed().isEmpty();
        cat.fields << field;
    }
    return cat;
}

} // namespace

int ColumnCatalogue::criteriaRowCount() const
{
    return int(std::min<qsizetype>({12, qsizetype(std::max(searchableCount, 0)), fields.size()}));
}

CatalogueStatements catalogueStatements(DatabaseKind kind, const QString &databaseName,
                                        const QString &schemaName, const QString &tableViewName)
{
    CatalogueStatements st;
    const char *count = nullptr;
    const char *const *selects = nullptr;
    if (kind == DatabaseKind::SqlServer) {
        count = kSqlServerCount;
        selects = kSqlServerSelects;
    } else if (kind == DatabaseKind::PostgreSql) {
        count = kPostgresCount;
        selects = kPostgresSelects;
    } else if (kind == DatabaseKind::MySql) {
        st.count = QLatin1String("show columns from ") + SqlDialect(DatabaseKind::MySql).identifier(tableViewName) + QLatin1String(kMySqlFilter);
        st.columns = st.count;
        return st;
    } else {
        return st;
    }
    const QVariantList names{databaseName, schemaName, tableViewName};
    const QString conditions = QLatin1String(kTableConditions);
    st.count = QLatin1String(count) + conditions;
    st.countBinds = names;
    st.singlePrecision = QLatin1String(kSinglePrecisionColumns) + conditions;
    st.singlePrecisionBinds = names;
    QStringList parts;
    for (int i = 0; i < 6; ++i) {
        parts << QLatin1String(selects[i]) + conditions;
        st.columnBinds << names;
    }
    // A blank on both sides of "union": a bound name ends each select.
    st.columns = parts.join(QLatin1String(" union ")) + QLatin1String(" order by table_name,ordinal_position");
    return st;
}

ColumnCatalogue LoadColumnCatalogue(const ConnectionDetails &details, const QString &schemaName,
                                    const QString &tableViewName)
{
    const auto connection = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, details);
    if (!connection->isConnected())
        return failed(connection->outcome());
    return LoadColumnCatalogue(*connection, details.databaseName, schemaName, tableViewName);
}

ColumnCatalogue LoadColumnCatalogue(DatabaseConnection &connection, const QString &databaseName,
                                    const QString &schemaName, const QString &tableViewName)
{
    if (!connection.isConnected()) {
        if (const Outcome connected = connection.Connect(); !connected)
            return failed(connected);
    }
    const DatabaseKind kind = connection.target().kind;
    if (kind == DatabaseKind::Sqlite)
        return loadSqlite(connection, tableViewName);
    const CatalogueStatements st = catalogueStatements(kind, databaseName, schemaName, tableViewName);
    if (st.count.isEmpty())
        return failed(Outcome::failed(ResultError, QStringLiteral("This database type has no column catalogue.")));
    if (kind == DatabaseKind::MySql)
        return loadMySql(connection, st);
    return loadInformationSchema(connection, st);
}

} // namespace SearchForm
