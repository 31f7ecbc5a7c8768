#include "SqliteFieldTypes.h"

#include "DatabaseConnection.h"

#include <initializer_list>

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(QLatin1String(w)))
            return true;
    return false;
}

} // namespace

// Declared type (case-insensitive, words found anywhere in it) -> code, tested
// in this order. SQLite's own affinity rules come first where they apply: a
// type holding "INT" has integer affinity whatever else it says ("POINT",
// "FLOATING POINT"), so it stays numeric. Within each kind the more specific
// word picks the code:
//   no declared type (usual for a view's computed columns) -> 5 Text:
//       such a column stores values as given, and text operators work on any value
//   "INT": "TINYINT" -> 1 Byte, "SMALLINT" -> 2, "BIGINT"/"BIG INT"/"INT8" -> 19,
//       any other (INTEGER, INT, MEDIUMINT, ...) -> 3
//   "BOOL" -> 12 Boolean
//   "TIMESTAMP", "DATETIME" -> 10; "DATE" -> 8; "TIME" -> 9 (not searchable)
//   "CLOB", "LONGTEXT", "MEDIUMTEXT", "NTEXT" -> 15 Long Text
//   "VARCHAR", "VARYING", "TEXT" -> 5 Text (TEXT is SQLite's ordinary string type)
//   "CHAR" (CHAR, NCHAR, CHARACTER) -> 4 Text
//   "STRING" -> 18 Text (SQLite gives it numeric affinity, but the word says text)
//   "LONGBLOB", "LONG VARBINARY" -> 16; "BLOB", "BINARY", "BYTEA", "IMAGE" -> 14 (not searchable)
//   "DOUB" -> 7; "REAL", "FLOA" -> 6
//   "MONEY", "CURRENCY" -> 11 Currency
//   "DEC", "NUMERIC", "NUMBER" -> 13
//   anything else (JSON, UUID, GEOMETRY, ...) -> 255 Unknown (not searchable):
//       an unknown word says nothing about what the column holds.
// Codes 0 and 17 are never given.
int SqliteFieldTypes::typeCodeForDeclaredType(const QString &declaredType)
{
    const QString t = declaredType.trimmed().toUpper();
    if (t.isEmpty())
        return 5;
    if (t.contains(QLatin1String("INT"))) {
        if (t.contains(QLatin1String("TINYINT")))
            return 1;
        if (t.contains(QLatin1String("SMALLINT")))
            return 2;
        if (containsAny(t, {"BIGINT", "BIG INT", "INT8"}))
            return 19;
        return 3;
    }
    if (t.contains(QLatin1String("BOOL")))
        return 12;
    if (containsAny(t, {"TIMESTAMP", "DATETIME"}))
        return 10;
    if (t.contains(QLatin1String("DATE")))
        return 8;
    if (t.contains(QLatin1String("TIME")))
        return 9;
    if (containsAny(t, {"CLOB", "LONGTEXT", "MEDIUMTEXT", "NTEXT"}))
        return 15;
    if (containsAny(t, {"VARCHAR", "VARYING", "TEXT"}))
        return 5;
    if (t.contains(QLatin1String("CHAR")))
        return 4;
    if (t.contains(QLatin1String("STRING")))
        return 18;
    if (containsAny(t, {"LONGBLOB", "LONG VARBINARY"}))
        return 16;
    if (containsAny(t, {"BLOB", "BINARY", "BYTEA", "IMAGE"}))
        return 14;
    if (t.contains(QLatin1String("DOUB")))
        return 7;
    if (containsAny(t, {"REAL", "FLOA"}))
        return 6;
    if (containsAny(t, {"MONEY", "CURRENCY"}))
        return 11;
    if (containsAny(t, {"DEC", "NUMERIC", "NUMBER"}))
        return 13;
    return 255;
}

SqliteFieldTypes::FieldList SqliteFieldTypes::listFields(DatabaseConnection &connection, const QString &tableOrView)
{
    // table_xinfo also lists generated columns, which can be searched like any
    // other; hidden columns of virtual tables (hidden = 1) are left out. The
    // name is bound, so any table name is safe. Views list too: a computed
    // column simply has an empty declared type.
    auto rs = connection.SelectSQL(
        QStringLiteral("select name, type from pragma_table_xinfo(?) where hidden <> 1 order by cid"),
        {tableOrView});
    FieldList list;
    while (rs->NextRecord()) {
        SqliteField f;
        f.name = rs->getString(1);
        f.declaredType = rs->getString(2);
        f.typeCode = typeCodeForDeclaredType(f.declaredType);
        list.fields << f;
    }
    // A statement that failed has no rows, and says so here.
    if (!rs->outcome())
        return {rs->outcome(), {}};
    return list;
}
