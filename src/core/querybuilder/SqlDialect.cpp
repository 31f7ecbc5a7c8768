#include "core/querybuilder/SqlDialect.h"

#include <QRegularExpression>

#include <charconv>

namespace {
// ASCII digits only: \d would also take other scripts' digits, which no database reads as a number.
const QString numberPattern = QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?");
}

TagGroup tagGroup(int tag)
{
    switch (tag) {
    case 4: case 5: case 15: case 18:
        return TagGroup::Text;
    case 1: case 2: case 3: case 6: case 7: case 11: case 13: case 19:
        return TagGroup::Numeric;
    case 8: case 10:
        return TagGroup::Date;
    case 12:
        return TagGroup::Boolean;
    default:
        return TagGroup::None;
    }
}

SqlDialect::SqlDialect(DatabaseKind kind) : m_kind(kind == DatabaseKind::Unknown ? DatabaseKind::PostgreSql : kind) {}

QString SqlDialect::selectHead(int limit, bool distinct) const
{
    QString head = distinct ? QStringLiteral("select distinct ") : QStringLiteral("select ");
    if (limit > 0 && m_kind == DatabaseKind::SqlServer)
        head += QStringLiteral("top ") + QString::number(limit) + QLatin1Char(' ');
    return head;
}

QString SqlDialect::limitTail(int limit) const
{
    if (limit <= 0 || m_kind == DatabaseKind::SqlServer)
        return QString();
    return QStringLiteral(" limit ") + QString::number(limit);
}

QString SqlDialect::identifier(const QString &name) const
{
    QString n = wellFormed(name);
    switch (m_kind) {
    case DatabaseKind::SqlServer:
        return QLatin1Char('[') + n.replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    case DatabaseKind::MySql:
        return QLatin1Char('`') + n.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
    case DatabaseKind::PostgreSql:
    case DatabaseKind::Unknown:
    case DatabaseKind::Sqlite:
        break;
    }
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString SqlDialect::alias(const QString &base, const QString &suffix) const
{
    auto fits = [this](const QString &name) {
        switch (m_kind) {
        case DatabaseKind::PostgreSql:
        case DatabaseKind::Unknown:
            return name.toUtf8().size() <= 63;
        case DatabaseKind::SqlServer:
            return name.size() <= 128;
        case DatabaseKind::MySql:
        case DatabaseKind::Sqlite:
            break;
        }
        return true;
    };
    QString cut = wellFormed(base);
    while (!cut.isEmpty() && !fits(cut + suffix)) {
        const qsizetype n = cut.size();
        cut.chop(n >= 2 && cut.at(n - 1).isLowSurrogate() && cut.at(n - 2).isHighSurrogate() ? 2 : 1);
    }
    return cut + suffix;
}

QString SqlDialect::qualifiedName(const QString &schema, const QString &table) const
{
    if (schema.isEmpty())
        return identifier(table);
    return identifier(schema) + QLatin1Char('.') + identifier(table);
}

QString SqlDialect::literal(const QString &text) const
{
    QString t = wellFormed(text);
    if (m_kind == DatabaseKind::MySql)
        t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString SqlDialect::likeLiteral(const QString &prefix, const QString &value, const QString &suffix) const
{
    QString v = value;
    if (m_kind == DatabaseKind::MySql || m_kind == DatabaseKind::PostgreSql)
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return literal(prefix + v + suffix);
}

QString SqlDialect::wellFormed(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i; // a pair: keep both
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool SqlDialect::isNumber(const QString &text)
{
    static const QRegularExpression re(QLatin1Char('^') + numberPattern + QLatin1Char('$'));
    if (!re.match(text).hasMatch())
        return false;
    // from_chars reads the C locale's form and reports both overflow and a
    // nonzero value lost to 0 as out of range; it takes no "+".
    const QByteArray latin = text.toLatin1();
    const char *begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), value);
    return error == std::errc() && end == latin.constData() + latin.size();
}

QString SqlDialect::numberText(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (!isNumber(trimmed))
        return QString();
    static const QRegularExpression spaced(QStringLiteral("^[ \\t]*") + numberPattern + QStringLiteral("[ \\t]*$"));
    return spaced.match(typed).hasMatch() ? typed : trimmed;
}
