#pragma once
#include "core/querybuilder/FormState.h"
#include "platform/DatabaseConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

// Selective searches on a table whose every searched column has an index,
// as a user fills the form, each beside the statement a user would write
// for the same question. The plan tests read their plans; the benchmark
// times them on a million rows.
namespace IndexedSearches {

// The table, named after this run.
QString table();
// Statements that build it with rows rows (and drop one left before),
// dates running back ten years from today, and give the planner its figures.
QStringList tableStatements(DatabaseKind kind, int rows);

struct Search {
    QString name;
    CriteriaRowState row;
    QString plain; // the condition a user would write
    bool sameRows = true; // false where the plain condition misses rows the program finds
};
// The searches on a kind's table.
QList<Search> searches(DatabaseKind kind);

// The database's plan of a statement, a line per step.
QStringList plan(DatabaseConnection &conn, DatabaseKind kind, const QString &sql);
// Whether the plan reads the table only through its indexes: no step reads
// every row of the table or of an index.
bool readsThroughIndexes(DatabaseKind kind, const QStringList &plan);

} // namespace IndexedSearches
