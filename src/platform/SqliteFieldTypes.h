#pragma once
#include "platform/Outcome.h"

#include <QList>
#include <QString>

class DatabaseConnection;

// The fields of a table or view in a SQLite file with their declared types.
struct SqliteField {
    QString name;
    QString declaredType; // as written in the schema; empty when none was declared
    bool indexed = false; // an index starts with it, or it is the table's rowid (INTEGER PRIMARY KEY)
};

namespace SqliteFieldTypes {

struct FieldList {
    // ResultStatementFailed, with SQLite's text, when the listing could not be read.
    Outcome outcome;
    // In column order; empty when there is no such table or view.
    QList<SqliteField> fields;
};

// The fields of a table or view, and which of them an index serves.
FieldList listFields(DatabaseConnection &connection, const QString &tableOrView);

} // namespace SqliteFieldTypes
