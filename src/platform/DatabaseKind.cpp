/*
 * Converts between the type texts the settings file stores and DatabaseKind, and answers each
 * per-kind question by reading that kind's entry in the description table, so Unknown gets the
 * empty defaults.
 */
#include "DatabaseKind.h"

#include "platform/DatabaseKindDescription.h"

// The match is exact and case-sensitive, so "mysql" gives Unknown.
DatabaseKind databaseKindOf(const QString &databaseType)
{
    for (const DatabaseKindDescription &d : databaseKindDescriptions())
        if (databaseType == QLatin1String(d.typeText))
            return d.kind;
    return DatabaseKind::Unknown;
}

QString databaseTypeText(DatabaseKind kind)
{
    return QString::fromLatin1(describeKind(kind).typeText);
}

bool isServerKind(DatabaseKind kind)
{
    return describeKind(kind).access == DatabaseKindDescription::Access::Server;
}

bool isFileKind(DatabaseKind kind)
{
    return describeKind(kind).access == DatabaseKindDescription::Access::File;
}

bool hasDatabases(DatabaseKind kind)
{
    return describeKind(kind).hasDatabases;
}

bool hasSchemas(DatabaseKind kind)
{
    return describeKind(kind).hasSchemas;
}

// Keeps the table's order, leaving out file kinds unless withFile.
QStringList databaseTypeTexts(bool withFile)
{
    QStringList texts;
    for (const DatabaseKindDescription &d : databaseKindDescriptions())
        if (withFile || d.access == DatabaseKindDescription::Access::Server)
            texts << QString::fromLatin1(d.typeText);
    return texts;
}
