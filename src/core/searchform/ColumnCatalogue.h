#pragma once
#include "core/searchform/ColumnTypes.h"
#include "platform/Outcome.h"

#include <QList>
#include <QString>

#include <memory>

class ConnectionInterrupter;
class DatabaseConnection;
class RecordSet;
struct ConnectionDetails;

namespace SearchForm {

// The load's outcome: ResultNotConnected the connection was refused;
// ResultStatementFailed a catalogue step gave no result (no such table, say);
// ResultError any other failure. The text is the driver's where it has one.

// One searchable column of the chosen table or view.
struct CatalogueField {
    QString name;
    ColumnTypeTag tag = ColumnTypeTag::Null;
    QString typeName;
    ValueListKind valueList = ValueListKind::None;
    // A SQLite column declared without a type, as a view's computed column:
    // listed as Text, but each row's value keeps its own type (4, 4.0, '4').
    bool untyped = false;
    // A single-precision float (PostgreSQL and SQL Server real, MySQL
    // float): numbers are compared with it in its own type.
    bool singlePrecision = false;
    // The significant digits its list shows of a value that reads back only
    // with more (ShownNumbers): every number of a SQLite file (in a column
    // without a type too), a MySQL float without a scale; 0 for the rest.
    int shownDigits = 0;
    // A MySQL double with a scale (MySqlColumnClass::atScale).
    bool atScale = false;
    int scale = 0;
    // Such a double of a view, which may hold more decimals than it shows
    // (a computed value); a table's are kept rounded as they are shown.
    bool unrounded = false;
    // An index of the table starts with it (read where the SQL written
    // depends on it: the numbers of a SQLite file or a MySQL server).
    bool indexed = false;
};

struct ColumnCatalogue {
    Outcome outcome;
    // The count step's answer; only meaningful when the outcome is done.
    int searchableCount = 0;
    // The searchable columns in the table's own column order. After a failure
    // in the column step, the columns read before it.
    QList<CatalogueField> fields;

    // How many criteria rows to show: the count, at most 12, and never more
    // than the columns actually delivered (the table may change between steps).
    int criteriaRowCount() const;
};

// Reads the searchable columns of a table or view of the details' database
// on a connection of its own. Never throws. Run where the window's thread
// does not wait on it; stop, when given, is the connection's interrupter.
ColumnCatalogue LoadColumnCatalogue(const ConnectionDetails &details, const QString &schemaName,
                                    const QString &tableViewName,
                                    const std::shared_ptr<ConnectionInterrupter> &stop = {});
// Reads the searchable columns of a table or view: the count step, then the
// column step. The connection is set up for the database (and connected here
// when it is not yet); its target's kind has the statements, and says how
// their rows are read (CatalogQueries).
ColumnCatalogue LoadColumnCatalogue(DatabaseConnection &connection, const QString &databaseName,
                                    const QString &schemaName, const QString &tableViewName);

// Reads the rows of a tagged column statement (column_name, data_type_tag,
// data_type; CatalogQueries) into fields, in their order. A tag number that is
// no tag, or a tag the search form does not search by, fails the reading
// (ResultError naming the column), as does the reading itself (the driver's
// text); the fields read before stay.
Outcome readTaggedColumns(RecordSet &rows, QList<CatalogueField> &fields);

} // namespace SearchForm
