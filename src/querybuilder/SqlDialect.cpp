/*
 * Turns names and typed values into SQL text for one of four database kinds, chosen once from the
 * type name given to the constructor. identifier and qualifiedName quote names, and literal quotes
 * values. likeLiteral first escapes the backslashes a LIKE pattern would read, then passes the
 * whole pattern to literal. isNumber and numberText check typed numbers against one ASCII pattern.
 */
#include "querybuilder/SqlDialect.h"

#include <QRegularExpression>

namespace {
// ASCII digits only: \d would also take other scripts' digits, which no database reads as a number.
const QString numberPattern = QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?");
}

SqlDialect::SqlDialect(const QString &databaseType)
{
    if (databaseType == QLatin1String("SQL Server"))
        m_kind = SqlServer;
    else if (databaseType == QLatin1String("MySQL"))
        m_kind = MySql;
    else if (databaseType == QLatin1String("SQLite"))
        m_kind = Sqlite;
    else
        m_kind = PostgreSql;
}

QString SqlDialect::identifier(const QString &name) const
{
    // replace works in place, so the argument is copied first.
    QString n = name;
    switch (m_kind) {
    case SqlServer:
        // a]b becomes [a]]b], and on MySQL a`b becomes `a``b`.
        return QLatin1Char('[') + n.replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    case MySql:
        return QLatin1Char('`') + n.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
    case PostgreSql:
    case Sqlite:
        break;
    }
    // PostgreSQL and SQLite share standard quoting: a"b becomes "a""b".
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString SqlDialect::qualifiedName(const QString &schema, const QString &table) const
{
    if (schema.isEmpty())
        return identifier(table);
    return identifier(schema) + QLatin1Char('.') + identifier(table);
}

QString SqlDialect::literal(const QString &text) const
{
    QString t = text;
    // Backslashes are doubled before quotes are. Doubling quotes adds no backslash, so the order
    // changes nothing.
    if (m_kind == MySql)
        t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString SqlDialect::likeLiteral(const QString &prefix, const QString &value, const QString &suffix) const
{
    QString v = value;
    // On MySQL a backslash is doubled here and again by literal, so a\b is written 'a\\\\b'. The
    // string reader leaves a\\b, which LIKE matches as a\b.
    if (m_kind == MySql || m_kind == PostgreSql)
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return literal(prefix + v + suffix);
}

bool SqlDialect::isNumber(const QString &text)
{
    static const QRegularExpression re(QLatin1Char('^') + numberPattern + QLatin1Char('$'));
    return re.match(text).hasMatch();
}

QString SqlDialect::numberText(const QString &typed)
{
    // Only spaces and tabs may surround a number kept as typed: " 12\t" passes unchanged.
    static const QRegularExpression spaced(QStringLiteral("^[ \\t]*") + numberPattern + QStringLiteral("[ \\t]*$"));
    if (spaced.match(typed).hasMatch())
        return typed;
    // Other whitespace, such as a line break, is trimmed away: "12\n" gives "12", and "1 2" gives
    // the empty text.
    const QString trimmed = typed.trimmed();
    return isNumber(trimmed) ? trimmed : QString();
}
