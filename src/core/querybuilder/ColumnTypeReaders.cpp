#include "core/querybuilder/ColumnTypeReaders.h"

#include "platform/ShownNumbers.h"

#include <initializer_list>

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(QLatin1String(w)))
            return true;
    return false;
}

MySqlColumnClass mySqlClass(ColumnTypeTag tag)
{
    return MySqlColumnClass{tag, columnTypeName(tag)};
}

} // namespace

std::optional<MySqlColumnClass> classifyMySqlType(const QString &typeText)
{
    const QString t = typeText.trimmed().toLower();
    qsizetype end = 0;
    while (end < t.size() && t.at(end) != QLatin1Char('(') && !t.at(end).isSpace())
        ++end;
    const QString base = t.left(end);
    // The first group whose word occurs decides; "point" contains "int" and is numeric.
    if (containsAny(base, {"int", "float", "double", "decimal", "numeric", "real"})) {
        MySqlColumnClass c = mySqlClass(ColumnTypeTag::Numeric);
        c.singlePrecision = base == QLatin1String("float");
        const bool scaled = end < t.size() && t.at(end) == QLatin1Char('(');
        c.shownDigits = c.singlePrecision && !scaled ? ShownNumbers::MariaDbFloatDigits : 0;
        c.atScale = scaled && (base == QLatin1String("double") || base == QLatin1String("real"));
        if (c.atScale) {
            // "double(10,4)": the number after the comma.
            const qsizetype comma = t.indexOf(QLatin1Char(','), end);
            const qsizetype close = t.indexOf(QLatin1Char(')'), end);
            c.scale = comma < 0 || close < comma ? 0 : t.mid(comma + 1, close - comma - 1).trimmed().toInt();
        }
        return c;
    }
    if (containsAny(base, {"char", "enum", "set"}))
        return mySqlClass(ColumnTypeTag::Text);
    if (containsAny(base, {"date", "timestamp"}))
        return mySqlClass(ColumnTypeTag::Date);
    if (containsAny(base, {"text"}))
        return mySqlClass(ColumnTypeTag::LongText);
    return std::nullopt;
}

// Declared type (case-insensitive, words found anywhere in it) -> tag, tested
// in this order. SQLite's own affinity rules come first where they apply: a
// type holding "INT" has integer affinity whatever else it says ("POINT",
// "FLOATING POINT"), so it stays numeric. Within each kind the more specific
// word picks the tag:
//   no declared type (usual for a view's computed columns) -> VaryingText:
//       such a column stores values as given, and text operators work on any value
//   "INT": "TINYINT" -> Byte, "SMALLINT" -> Numeric, "BIGINT"/"BIG INT"/"INT8"
//       -> BigInt, any other (INTEGER, INT, MEDIUMINT, ...) -> Integer
//   "BOOL" -> Boolean
//   "TIMESTAMP", "DATETIME" -> Timestamp; "DATE" -> Date; "TIME" -> Time (not searchable)
//   "CLOB", "LONGTEXT", "MEDIUMTEXT", "NTEXT" -> LongText
//   "VARCHAR", "VARYING", "TEXT" -> VaryingText (TEXT is SQLite's ordinary string type)
//   "CHAR" (CHAR, NCHAR, CHARACTER) -> Text
//   "STRING" -> String (SQLite gives it numeric affinity, but the word says text)
//   "LONGBLOB", "LONG VARBINARY" -> LongBinary; "BLOB", "BINARY", "BYTEA",
//       "IMAGE" -> Binary (not searchable)
//   "DOUB" -> Double; "REAL", "FLOA" -> Float
//   "MONEY", "CURRENCY" -> Currency
//   "DEC", "NUMERIC", "NUMBER" -> Decimal
//   anything else (JSON, UUID, GEOMETRY, ...) -> Unknown (not searchable):
//       an unknown word says nothing about what the column holds.
// Null and Picture are never given.
ColumnTypeTag sqliteColumnTag(const QString &declaredType)
{
    using T = ColumnTypeTag;
    const QString t = declaredType.trimmed().toUpper();
    if (t.isEmpty())
        return T::VaryingText;
    if (t.contains(QLatin1String("INT"))) {
        if (t.contains(QLatin1String("TINYINT")))
            return T::Byte;
        if (t.contains(QLatin1String("SMALLINT")))
            return T::Numeric;
        if (containsAny(t, {"BIGINT", "BIG INT", "INT8"}))
            return T::BigInt;
        return T::Integer;
    }
    if (t.contains(QLatin1String("BOOL")))
        return T::Boolean;
    if (containsAny(t, {"TIMESTAMP", "DATETIME"}))
        return T::Timestamp;
    if (t.contains(QLatin1String("DATE")))
        return T::Date;
    if (t.contains(QLatin1String("TIME")))
        return T::Time;
    if (containsAny(t, {"CLOB", "LONGTEXT", "MEDIUMTEXT", "NTEXT"}))
        return T::LongText;
    if (containsAny(t, {"VARCHAR", "VARYING", "TEXT"}))
        return T::VaryingText;
    if (t.contains(QLatin1String("CHAR")))
        return T::Text;
    if (t.contains(QLatin1String("STRING")))
        return T::String;
    if (containsAny(t, {"LONGBLOB", "LONG VARBINARY"}))
        return T::LongBinary;
    if (containsAny(t, {"BLOB", "BINARY", "BYTEA", "IMAGE"}))
        return T::Binary;
    if (t.contains(QLatin1String("DOUB")))
        return T::Double;
    if (containsAny(t, {"REAL", "FLOA"}))
        return T::Float;
    if (containsAny(t, {"MONEY", "CURRENCY"}))
        return T::Currency;
    if (containsAny(t, {"DEC", "NUMERIC", "NUMBER"}))
        return T::Decimal;
    return T::Unknown;
}
