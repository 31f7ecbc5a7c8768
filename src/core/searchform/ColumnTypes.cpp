#include "ColumnTypes.h"

namespace SearchForm {

bool offersShowValues(ColumnTypeTag tag)
{
    // The rows whose "is" takes a typed text or number: a list of dates or
    // of True and False has nothing to pick from, and Long Text has no "is".
    const OperatorSet operators = columnTypeFacts(tag).operators;
    return operators == OperatorSet::Text || operators == OperatorSet::Numeric;
}

ValueListKind valueListForTypeName(const QString &typeName)
{
    switch (columnTypeFactsNamed(typeName).group) {
    case TagGroup::Date: return ValueListKind::Periods;
    case TagGroup::Boolean: return ValueListKind::Booleans;
    case TagGroup::None:
    case TagGroup::Text:
    case TagGroup::Numeric: break;
    }
    return ValueListKind::None;
}

} // namespace SearchForm
