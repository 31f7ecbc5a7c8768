#pragma once
#include "platform/DatabaseKind.h"

#include <QString>
#include <QVariantList>

// Every statement that reads a database's catalogue, for each kind: the
// browse lists' databases, schemas, tables and views, and the search form's
// column catalogue. Beside the dialect, this is the one place where the
// catalogue differs by kind; the listings and the column catalogue ask for an
// object and never look at the kind. Which levels a kind has above its tables
// is the kind's description's (hasDatabases, hasSchemas); a kind has a
// statement for each level it has.

// What a catalogue statement lists.
enum class CatalogObject {
    Databases,              // a server's databases
    Schemas,                // the schemas of the chosen database
    TablesViews,            // the tables and views of a schema, of the chosen database or of a file
    ColumnCount,            // how many of a table's columns the search form can use
    Columns,                // those columns, in the table's own column order
    SinglePrecisionColumns, // which of its numeric columns hold single precision
    IndexedColumns,         // the table's indexes, a row per column of each (seq_in_index, column_name, index_type)
    TableType,              // whether it is a table or a view (table_type: "VIEW" for a view)
};

// Where a statement looks; each statement takes the parts it needs.
struct CatalogScope {
    QString databaseName;
    QString schemaName;
    QString tableViewName;
};

// One catalogue statement: its text and its bound values, and for a listing
// the column its names are read from (the first one when none is named). An
// empty text: the kind has no such statement.
struct CatalogQuery {
    QString sql;
    QVariantList binds;
    QString column;
};

// How the rows of a kind's column catalogue are read.
enum class ColumnListing {
    // No kind: nothing to read.
    None,
    // The count statement's one row holds column_count; each row of the
    // column statement one searchable column (column_name, data_type_tag,
    // data_type); the single-precision statement's rows name such columns
    // (column_name).
    Tagged,
    // The count and column statements list every column (field) with the
    // server's own type text (type), which tells whether the search form can
    // use it, as what, and whether it is single precision (ColumnTypeReaders).
    TypeText,
    // No statements: the file's own listing of its fields and their declared
    // types, which give their tags (ColumnTypeReaders).
    FileFields,
};

class CatalogQueries {
public:
    // An unknown kind has no statements.
    explicit CatalogQueries(DatabaseKind kind);

    CatalogQuery query(CatalogObject object, const CatalogScope &scope) const;
    ColumnListing columnListing() const;

private:
    DatabaseKind m_kind;
};
