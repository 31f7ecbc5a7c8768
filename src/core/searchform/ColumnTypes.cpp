#include "ColumnTypes.h"

#include <QStringList>
#include <initializer_list>

namespace SearchForm {

bool isSearchableTag(int tag)
{
    return tagGroup(tag) != TagGroup::None;
}

QString columnTypeName(int tag)
{
    switch (tag) {
    case 0: return QStringLiteral("Null");
    case 1: return QStringLiteral("Byte");
    case 2: case 3: case 6: case 7: case 13: case 19: return QStringLiteral("Numeric");
    case 4: case 5: case 18: return QStringLiteral("Text");
    case 8: case 10: return QStringLiteral("Date/Time");
    case 9: return QStringLiteral("Time");
    case 11: return QStringLiteral("Currency");
    case 12: return QStringLiteral("Boolean");
    case 14: return QStringLiteral("Binary");
    case 15: return QStringLiteral("Long Text");
    case 16: return QStringLiteral("Long VarBinary");
    case 17: return QStringLiteral("MacPICT");
    case 255: return QStringLiteral("Unknown");
    default: return QString();
    }
}

bool offersShowValues(int tag)
{
    return (tag >= 1 && tag <= 7) || tag == 11 || tag == 13 || tag == 18 || tag == 19;
}

ValueListKind valueListForTypeName(const QString &typeName)
{
    if (typeName == QLatin1String("Date/Time"))
        return ValueListKind::Periods;
    if (typeName == QLatin1String("Boolean"))
        return ValueListKind::Booleans;
    return ValueListKind::None;
}

std::optional<MySqlColumnClass> classifyMySqlType(const QString &typeText)
{
    const QString t = typeText.trimmed().toLower();
    qsizetype end = 0;
    while (end < t.size() && t.at(end) != QLatin1Char('(') && !t.at(end).isSpace())
        ++end;
    const QString base = t.left(end);
    auto has = [&base](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (base.contains(QLatin1String(w)))
                return true;
        return false;
    };
    // The first group whose word occurs decides; "point" contains "int" and is numeric.
    if (has({"int", "float", "double", "decimal", "numeric", "real"})) {
        const bool single = base == QLatin1String("float");
        const bool scaled = end < t.size() && t.at(end) == QLatin1Char('(');
        return MySqlColumnClass{2, QStringLiteral("Numeric"), single,
                                single && !scaled ? ShownNumbers::MariaDbFloatDigits : 0};
    }
    if (has({"char", "enum", "set"}))
        return MySqlColumnClass{4, QStringLiteral("Text")};
    if (has({"date", "timestamp"}))
        return MySqlColumnClass{8, QStringLiteral("Date/Time")};
    if (has({"text"}))
        return MySqlColumnClass{15, QStringLiteral("Long Text")};
    return std::nullopt;
}

} // namespace SearchForm
