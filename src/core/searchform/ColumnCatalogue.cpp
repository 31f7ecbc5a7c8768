/*
 * Reads which columns of a table or view a search form can search on, with each column's type tag,
 * type name and the details that change how its values are compared. LoadColumnCatalogue connects
 * if needed and lets the connection's kind pick one of three ways: catalogue queries that answer a
 * numeric tag per column, queries whose type text is classified here, or a listing of a file
 * database's fields. Each way first counts the searchable columns and then lists them. On failure
 * the catalogue carries the outcome together with the fields read up to that point.
 */
#include "ColumnCatalogue.h"

#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/CatalogQueries.h"
#include "core/querybuilder/ColumnTypeReaders.h"

#include "platform/DatabaseConnection.h"
#include "platform/Guarded.h"
#include "platform/ShownNumbers.h"
#include "platform/SqliteFieldTypes.h"

#include <algorithm>

namespace SearchForm {

namespace {

// Keeps the fields read before the failure next to its outcome.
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
    return failed(Outcome::failed(ResultStatementFailed, rs.outcome().text), std::move(fields));
}

CatalogueField fieldOf(const QString &name, ColumnTypeTag tag, const QString &typeName)
{
    return CatalogueField{name, tag, typeName, valueListForTypeName(typeName)};
}

Outcome unknownType(const QString &column)
{
    return Outcome::failed(ResultError,
                           QStringLiteral("The column %1 has a type the search form does not know.").arg(column));
}

ColumnCatalogue loadTagged(DatabaseConnection &conn, const CatalogQueries &catalog, const CatalogScope &scope)
{
    ColumnCatalogue cat;
    {
        const CatalogQuery count = catalog.query(CatalogObject::ColumnCount, scope);
        auto rs = conn.SelectSQL(count.sql, count.binds);
        if (!rs->outcome())
            return noResult(*rs);
        // Only the first row of the count query is read.
        if (rs->NextRecord())
            cat.searchableCount = rs->getInt(QStringLiteral("column_count"));
    }
    const CatalogQuery columns = catalog.query(CatalogObject::Columns, scope);
    auto rs = conn.SelectSQL(columns.sql, columns.binds);
    if (!rs->outcome())
        return noResult(*rs);
    // A column with an unknown or unsearchable tag stops the listing; the fields before it are
    // kept.
    if (Outcome read = readTaggedColumns(*rs, cat.fields); !read)
        return failed(std::move(read), cat.fields);
    // Only a table with numbers that may be floats asks which of them are single precision.
    const auto mayBeFloat = [](const CatalogueField &f) { return mayHoldApproximateNumbers(f.tag); };
    if (std::any_of(cat.fields.cbegin(), cat.fields.cend(), mayBeFloat)) {
        const CatalogQuery singlePrecision = catalog.query(CatalogObject::SinglePrecisionColumns, scope);
        auto single = conn.SelectSQL(singlePrecision.sql, singlePrecision.binds);
        if (!single->outcome())
            return noResult(*single, cat.fields);
        // Each name the query answers marks every listed field of exactly that name whose tag may
        // hold approximate numbers. A name matching no such field is passed over.
        while (single->NextRecord()) {
            const QString name = single->getString(QStringLiteral("column_name"));
            for (CatalogueField &f : cat.fields)
                if (f.name == name && mayBeFloat(f))
                    f.singlePrecision = true;
        }
        // A read error ends NextRecord early, so the outcome is checked after the loop as well as
        // before it.
        if (!single->outcome())
            return failed(single->outcome(), cat.fields);
    }
    return cat;
}

ColumnCatalogue loadTypeText(DatabaseConnection &conn, const CatalogQueries &catalog, const CatalogScope &scope)
{
    ColumnCatalogue cat;
    {
        auto rs = conn.SelectSQL(catalog.query(CatalogObject::ColumnCount, scope).sql);
        if (!rs->outcome())
            return noResult(*rs);
        // Here the count is made by classifying each column's type text. Only types
        // classifyMySqlType knows are counted, so the count and the fields below agree on what is
        // searchable.
        while (rs->NextRecord())
            if (classifyMySqlType(rs->getString(QStringLiteral("type"))))
                ++cat.searchableCount;
    }
    auto rs = conn.SelectSQL(catalog.query(CatalogObject::Columns, scope).sql);
    if (!rs->outcome())
        return noResult(*rs);
    while (rs->NextRecord()) {
        // A column whose type is not classified is left out of the fields, not reported as
        // unknown.
        const auto cls = classifyMySqlType(rs->getString(QStringLiteral("type")));
        if (cls) {
            cat.fields << fieldOf(rs->getString(QStringLiteral("field")), cls->tag, cls->typeName);
            cat.fields.last().singlePrecision = cls->singlePrecision;
            cat.fields.last().shownDigits = cls->shownDigits;
            cat.fields.last().atScale = cls->atScale;
            cat.fields.last().scale = cls->scale;
        }
    }
    if (!rs->outcome())
        return failed(rs->outcome(), cat.fields);
    // Only numbers compared as shown or at a scale are written apart for a
    // column with an index.
    if (std::any_of(cat.fields.cbegin(), cat.fields.cend(), [](const CatalogueField &f) { return f.shownDigits > 0 || f.atScale; })) {
        auto indexes = conn.SelectSQL(catalog.query(CatalogObject::IndexedColumns, scope).sql);
        while (indexes->NextRecord()) {
            // Only B-tree indexes count, and only for their leading column, so a column second in
            // an index is not marked. Names match without regard to case, and once set, indexed
            // stays set.
            if (indexes->getInt(QStringLiteral("seq_in_index")) != 1
                || indexes->getString(QStringLiteral("index_type")) != QLatin1String("BTREE"))
                continue;
            const QString name = indexes->getString(QStringLiteral("column_name"));
            for (CatalogueField &f : cat.fields)
                f.indexed = f.indexed || f.name.compare(name, Qt::CaseInsensitive) == 0;
        }
        if (!indexes->outcome())
            return noResult(*indexes, cat.fields);
    }
    if (std::any_of(cat.fields.cbegin(), cat.fields.cend(), [](const CatalogueField &f) { return f.atScale; })) {
        const CatalogQuery type = catalog.query(CatalogObject::TableType, scope);
        auto rs = conn.SelectSQL(type.sql, type.binds);
        // A view is told by its table_type; with no row the table counts as no view. unrounded is
        // then set only for at-scale columns of a view.
        const bool view = rs->NextRecord() && rs->getString(QStringLiteral("table_type")) == QLatin1String("VIEW");
        if (!rs->outcome())
            return noResult(*rs, cat.fields);
        for (CatalogueField &f : cat.fields)
            f.unrounded = f.atScale && view;
    }
    return cat;
}

// No field listing: the listing's statement failed.
ColumnCatalogue noListing(const SqliteFieldTypes::FieldList &list)
{
    return failed(Outcome::failed(ResultStatementFailed, list.outcome.text));
}

ColumnCatalogue loadFileFields(DatabaseConnection &conn, const QString &tableViewName)
{
    ColumnCatalogue cat;
    const SqliteFieldTypes::FieldList counted = SqliteFieldTypes::listFields(conn, tableViewName);
    if (!counted.outcome)
        return noListing(counted);
    // An empty listing is taken to mean the table or view does not exist.
    if (counted.fields.isEmpty())
        return failed(Outcome::failed(ResultStatementFailed,
                                      QStringLiteral("There is no table or view named %1.").arg(tableViewName)));
    // Columns whose declared type maps to no searchable tag are not counted, and they are skipped
    // in the listing below.
    cat.searchableCount = int(std::count_if(counted.fields.begin(), counted.fields.end(), [](const SqliteField &f) {
        return isSearchableTag(sqliteColumnTag(f.declaredType));
    }));
    const SqliteFieldTypes::FieldList listed = SqliteFieldTypes::listFields(conn, tableViewName);
    if (!listed.outcome)
        return noListing(listed);
    for (const SqliteField &f : listed.fields) {
        const ColumnTypeTag tag = sqliteColumnTag(f.declaredType);
        if (!isSearchableTag(tag))
            continue;
        const QString name = columnTypeName(tag);
        // A searchable tag with no type name stops the load, keeping the fields listed so far.
        if (name.isEmpty())
            return failed(unknownType(f.name), cat.fields);
        CatalogueField field = fieldOf(f.name, tag, name);
        // A blank or all-whitespace declared type marks the column untyped.
        field.untyped = f.declaredType.trimmed().isEmpty();
        field.indexed = f.indexed;
        // Any column of a file may hold REAL values, whatever its declared type.
        if (tagGroup(tag) == TagGroup::Numeric || field.untyped)
            field.shownDigits = ShownNumbers::SqliteRealDigits;
        cat.fields << field;
    }
    return cat;
}

} // namespace

// Appends to fields as it reads, so on failure fields holds the columns before the bad one. Once
// the rows end, the answer is the record set's own outcome.
Outcome readTaggedColumns(RecordSet &rows, QList<CatalogueField> &fields)
{
    while (rows.NextRecord()) {
        const QString name = rows.getString(QStringLiteral("column_name"));
        // The number is the statement's own (ColumnTypeTag's); one that is
        // no tag, or none the form searches by, would make a field nothing
        // reads right.
        bool isNumber = false;
        // A data_type_tag that is not a whole number leaves tag empty and takes the same path as
        // an unknown number.
        const int number = rows.getString(QStringLiteral("data_type_tag")).toInt(&isNumber);
        const std::optional<ColumnTypeTag> tag = isNumber ? columnTypeTagOf(number) : std::nullopt;
        if (!tag || !isSearchableTag(*tag))
            return unknownType(name);
        fields << fieldOf(name, *tag, rows.getString(QStringLiteral("data_type")));
    }
    return rows.outcome();
}

int ColumnCatalogue::criteriaRowCount() const
{
    // The smallest of 12, searchableCount (a negative count read as 0) and the number of fields.
    // 20 searchable with 15 fields gives 12; 5 searchable with 8 fields gives 5.
    return int(std::min<qsizetype>({12, qsizetype(std::max(searchableCount, 0)), fields.size()}));
}

ColumnCatalogue LoadColumnCatalogue(const ConnectionDetails &details, const QString &schemaName,
                                    const QString &tableViewName, const std::shared_ptr<ConnectionInterrupter> &stop)
{
    return guarded<ColumnCatalogue>(
        [&] {
            // A new connection is opened from details for database work, with stop handed on. The
            // load then continues through the overload that takes a connection.
            const auto connection =
                ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, details, QString(), stop);
            if (!connection->isConnected())
                return failed(connection->outcome());
            return LoadColumnCatalogue(*connection, details.databaseName, schemaName, tableViewName);
        },
        QStringLiteral("The columns could not be read."));
}

ColumnCatalogue LoadColumnCatalogue(DatabaseConnection &connection, const QString &databaseName,
                                    const QString &schemaName, const QString &tableViewName)
{
    if (!connection.isConnected()) {
        // A connection that is not connected is connected first; a failed connect ends the load
        // with its outcome.
        if (const Outcome connected = connection.Connect(); !connected)
            return failed(connected);
    }
    const CatalogQueries catalog(connection.target().kind);
    const CatalogScope scope{databaseName, schemaName, tableViewName};
    // The way of listing depends only on the connection's target kind. A kind with no listing
    // falls through to the error below.
    switch (catalog.columnListing()) {
    case ColumnListing::Tagged:
        return loadTagged(connection, catalog, scope);
    case ColumnListing::TypeText:
        return loadTypeText(connection, catalog, scope);
    case ColumnListing::FileFields:
        return loadFileFields(connection, tableViewName);
    case ColumnListing::None:
        break;
    }
    return failed(Outcome::failed(ResultError, QStringLiteral("This database type has no column catalogue.")));
}

} // namespace SearchForm
