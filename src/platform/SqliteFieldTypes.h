#pragma once
#include "platform/Outcome.h"

#include <QList>
#include <QString>

class DatabaseConnection;

// The fields of a table or view in a SQLite file, each with a type code
// derived from its declared type. The codes are the program's column type
// tags (see SqliteFieldTypes.cpp for which declared types give which code).
struct SqliteField {
    QString name;
    QString declaredType; // as written in the schema; empty when none was declared
    int typeCode = 0;
};

namespace SqliteFieldTypes {

// The type code for a declared column type.
int typeCodeForDeclaredType(const QString &declaredType);

struct FieldList {
    // ResultStatementFailed, with SQLite's text, when the listing could not be read.
    Outcome outcome;
    // In column order; empty when there is no such table or view.
    QList<SqliteField> fields;
};

// The fields of a table or view.
FieldList listFields(DatabaseConnection &connection, const QString &tableOrView);

} // namespace SqliteFieldTypes
