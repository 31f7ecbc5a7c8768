/*
 * Builds the operator rows and the fixed value lists that a criteria row offers. operatorsForTag
 * maps the operator set of a tag, read from columnTypeFacts, to a fixed list, with empty texts as
 * separators that isOperatorSeparator recognises. valueListDisplayText and valueListTagText give
 * the quoted display and tag lists of a value-list kind, and valueListEntries turns such a pair
 * into rows that begin with a blank one.
 */
#include "CriteriaOperators.h"

namespace SearchForm {

bool isOperatorSeparator(const QString &entry)
{
    return entry.isEmpty();
}

QStringList operatorsForTag(ColumnTypeTag tag)
{
    // The separator is an empty text, which is the one form isOperatorSeparator accepts.
    const QString sep;
    // Text uses this list with "is" and "is not" put in front of it, and LongText uses it alone.
    const QStringList textMatches{QStringLiteral("contains"), QStringLiteral("starts with"),
                                  QStringLiteral("ends with"), sep, QStringLiteral("is empty"),
                                  QStringLiteral("is not empty")};
    switch (columnTypeFacts(tag).operators) {
    case OperatorSet::Text:
        return QStringList{QStringLiteral("is"), QStringLiteral("is not")} + textMatches;
    case OperatorSet::LongText:
        return textMatches;
    case OperatorSet::Numeric:
        return {QStringLiteral("is"), QStringLiteral("is not"), QStringLiteral(">"), QStringLiteral(">="),
                QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("is between"), sep,
                QStringLiteral("is empty"), QStringLiteral("is not empty")};
    case OperatorSet::Date:
        return {QStringLiteral("is any date"), sep, QStringLiteral("is"), QStringLiteral("is not"),
                QStringLiteral("is before"), QStringLiteral("is after"), QStringLiteral("is between"), sep,
                QStringLiteral("is yesterday"), QStringLiteral("is today"), QStringLiteral("is tomorrow"),
                QStringLiteral("is within"), sep, QStringLiteral("is empty"), QStringLiteral("is not empty")};
    case OperatorSet::Boolean:
        return {QStringLiteral("is")};
    case OperatorSet::Other:
        break;
    }
    // Other ends up here, as does any set the switch does not return for, so these tags get only
    // "is" and "is not".
    return {QStringLiteral("is"), QStringLiteral("is not")};
}

namespace {
QStringList quotedItems(const QString &list)
{
    // Example: "'True','False'" loses its outer quotes to become True','False, which splits into
    // True and False. A text shorter than two characters gives an empty inner text, and splitting
    // that yields one empty item.
    const QString inner = list.size() >= 2 ? list.mid(1, list.size() - 2) : QString();
    return inner.split(QStringLiteral("','"));
}
} // namespace

QList<ValueListEntry> valueListEntries(const QString &displayList, const QString &tagList)
{
    // The blank first row keeps its defaults, so its hasTag is false.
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
    // Periods use the same list for display and for tags, so the tag of a picked period is its own
    // text.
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
    // In the same order as the display list, True is tagged '1' and False is tagged '0'.
    case ValueListKind::Booleans: return QLatin1String(kBooleanTagValues);
    case ValueListKind::None: break;
    }
    return QString();
}

} // namespace SearchForm
