#include "DatabaseKind.h"

#include <array>

namespace {
struct KindText {
    DatabaseKind kind;
    const char *text;
};
constexpr std::array<KindText, 4> kKinds{{
    {DatabaseKind::SqlServer, "SQL Server"},
    {DatabaseKind::MySql, "MySQL"},
    {DatabaseKind::PostgreSql, "PostgreSQL"},
    {DatabaseKind::Sqlite, "SQLite"},
}};
} // namespace

DatabaseKind databaseKindOf(const QString &databaseType)
{
    for (const KindText &k : kKinds)
        if (databaseType == QLatin1String(k.text))
            return k.kind;
    return DatabaseKind::Unknown;
}

QString databaseTypeText(DatabaseKind kind)
{
    for (const KindText &k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.text);
    return QString();
}

bool isServerKind(DatabaseKind kind)
{
    return kind == DatabaseKind::SqlServer || kind == DatabaseKind::MySql || kind == DatabaseKind::PostgreSql;
}

QStringList databaseTypeTexts(bool withFile)
{
    QStringList texts;
    for (const KindText &k : kKinds)
        if (withFile || isServerKind(k.kind))
            texts << QString::fromLatin1(k.text);
    return texts;
}
