#include "CriteriaOperators.h"

namespace SearchForm {

bool isOperatorSeparator(const QString &entry)
{
    return entry.isEmpty();
}

QStringList operatorsForTag(int tag)
{
    const QString sep;
    const TagGroup group = tagGroup(tag);
    QStringList ops;
    if (group == TagGroup::Date)
        ops << QStringLiteral("is any date") << sep;
    if (tag != 15)
        ops << QStringLiteral("is");
    if (tag != 12 && tag != 15)
        ops << QStringLiteral("is not");
    switch (group) {
    case TagGroup::Text:
        ops << QStringLiteral("contains") << QStringLiteral("starts with") << QStringLiteral("ends with") << sep
            << QStringLiteral("is empty") << QStringLiteral("is not empty");
        break;
    case TagGroup::Numeric:
        ops << QStringLiteral(">") << QStringLiteral(">=") << QStringLiteral("<") << QStringLiteral("<=")
            << QStringLiteral("is between") << sep << QStringLiteral("is empty") << QStringLiteral("is not empty");
        break;
    case TagGroup::Date:
        ops << QStringLiteral("is before") << QStringLiteral("is after") << QStringLiteral("is between") << sep
            << QStringLiteral("is yesterday") << QStringLiteral("is today") << QStringLiteral("is tomorrow")
            << QStringLiteral("is within") << sep << QStringLiteral("is empty") << QStringLiteral("is not empty");
        break;
    case TagGroup::Boolean:
    case TagGroup::None:
        break;
    }
    return ops;
}

namespace {
QStringList quotedItems(const QString &list)
{
    const QString inner = list.size() >= 2 ? list.mid(1, list.size() - 2) : QString();
    return inner.split(QStringLiteral("','"));
}
} // namespace

QList<ValueListEntry> valueListEntries(const QString &displayList, const QString &tagList)
{
    QList<ValueListEntry> rows{ValueListEntry{}};
    const QStringList texts = quotedItems(displayList);
    const QStringList tags = quotedItems(tagList);
    for (qsizetype k = 0; k < texts.size(); ++k)
        rows << ValueListEntry{texts.at(k), k < tags.size() ? tags.at(k) : QString(), true};
    return rows;
}

QString valueListDisplayText(ValueListKind kind)
{
    switch (kind) {
    case ValueListKind::Periods: return QLatin1String(kPeriodValues);
    case ValueListKind::Booleans: return QLatin1String(kBooleanDisplayValues);
    case ValueListKind::None: break;
    }
    return QString();
}

QString valueListTagText(ValueListKind kind)
{
    switch (kind) {
    case ValueListKind::Periods: return QLatin1String(kPeriodValues);
    case ValueListKind::Booleans: return QLatin1String(kBooleanTagValues);
    case ValueListKind::None: break;
    }
    return QString();
}

} // namespace SearchForm
