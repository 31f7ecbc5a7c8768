#pragma once
#include <QList>
#include <QString>
#include <optional>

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

// The fields of a table or view, in column order. nullopt when the listing
// could not be read at all; an empty list when there is no such table or view.
std::optional<QList<SqliteField>> listFields(DatabaseConnection &connection, const QString &tableOrView);

} // namespace SqliteFieldTypes
