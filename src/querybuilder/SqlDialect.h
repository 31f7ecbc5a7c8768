#pragma once
#include <QString>

// How names and values are written into SQL text for one database type.
// Every name is quoted and every value is a literal that cannot end early,
// whatever the user typed or the catalogue returned.
class SqlDialect {
public:
    enum Kind { SqlServer, MySql, PostgreSql, Sqlite };

    // "SQL Server", "MySQL", "SQLite"; any other text is treated as PostgreSQL,
    // whose quoting is the SQL standard's.
    explicit SqlDialect(const QString &databaseType);
    Kind kind() const { return m_kind; }
    bool isSqlServer() const { return m_kind == SqlServer; }

    // [x] with "]" doubled, `x` with "`" doubled, "x" with '"' doubled.
    QString identifier(const QString &name) const;
    // schema.table with each part quoted on its own; the schema is left out when empty.
    QString qualifiedName(const QString &schema, const QString &table) const;
    // A string literal: single quotes doubled, and on MySQL backslashes doubled
    // too, since its default mode reads "\" as an escape.
    QString literal(const QString &text) const;
    // A like pattern around a typed value: "%" and "_" keep their wildcard
    // meaning, but a backslash is matched as itself. PostgreSQL and MySQL take
    // "\" as the like escape by default (a trailing one is even an error on
    // PostgreSQL), so it is doubled in the pattern before the literal is made.
    QString likeLiteral(const QString &prefix, const QString &value, const QString &suffix) const;

    // A plain decimal number: optional sign, digits with at most one decimal
    // point, optional exponent. No spaces, hex, inf or nan.
    static bool isNumber(const QString &text);
    // The text to write for a typed number: the text as typed when only
    // spaces or tabs surround the number, else the trimmed number; empty when
    // it is not a number (the caller then writes nothing).
    static QString numberText(const QString &typed);

private:
    Kind m_kind;
};
