/*
 * Keeps one constant row of facts per column type tag and answers every question about a tag, or
 * about a display type name, by looking up that row. Rows are found by the tag's int value, except
 * the last (Unknown, 255), which is found by comparing tags; any other value gets the empty
 * kNoFacts row. A compile-time check proves the table keeps these rules. A new tag therefore needs
 * a row appended in value order before Unknown, with a name that has no quote or backslash and
 * facts that agree with any other row of the same name.
 */
#include "core/querybuilder/ColumnTypeTags.h"

#include <iterator>

namespace {

using T = ColumnTypeTag;
using G = TagGroup;
using O = OperatorSet;
using S = ColumnSortKind;
using E = NumberExactness;

// Only "Numeric" and "Currency" sort as numbers and carry aggregates; Byte
// is a number to the checks and the SQL, but its list sorts it as text.
constexpr ColumnTypeFacts kFacts[] = {
    {T::Null, "Null", G::None, O::Other, S::Text, E::NotANumber, false},
    {T::Byte, "Byte", G::Numeric, O::Numeric, S::Text, E::Exact, false},
    {T::Numeric, "Numeric", G::Numeric, O::Numeric, S::Number, E::ByColumn, true},
    {T::Integer, "Numeric", G::Numeric, O::Numeric, S::Number, E::Exact, true},
    {T::Text, "Text", G::Text, O::Text, S::Text, E::NotANumber, false},
    {T::VaryingText, "Text", G::Text, O::Text, S::Text, E::NotANumber, false},
    {T::Float, "Numeric", G::Numeric, O::Numeric, S::Number, E::Approximate, true},
    {T::Double, "Numeric", G::Numeric, O::Numeric, S::Number, E::Approximate, true},
    {T::Date, "Date/Time", G::Date, O::Date, S::DateTime, E::NotANumber, false},
    {T::Time, "Time", G::None, O::Other, S::Text, E::NotANumber, false},
    {T::Timestamp, "Date/Time", G::Date, O::Date, S::DateTime, E::NotANumber, false},
    {T::Currency, "Currency", G::Numeric, O::Numeric, S::Money, E::Exact, true},
    {T::Boolean, "Boolean", G::Boolean, O::Boolean, S::Text, E::NotANumber, false},
    {T::Decimal, "Numeric", G::Numeric, O::Numeric, S::Number, E::Exact, true},
    {T::Binary, "Binary", G::None, O::Other, S::Text, E::NotANumber, false},
    {T::LongText, "Long Text", G::Text, O::LongText, S::Text, E::NotANumber, false},
    {T::LongBinary, "Long VarBinary", G::None, O::Other, S::Text, E::NotANumber, false},
    {T::Picture, "MacPICT", G::None, O::Other, S::Text, E::NotANumber, false},
    {T::String, "Text", G::Text, O::Text, S::Text, E::NotANumber, false},
    {T::BigInt, "Numeric", G::Numeric, O::Numeric, S::Number, E::Exact, true},
    {T::Unknown, "Unknown", G::None, O::Other, S::Text, E::NotANumber, false},
};

// What a value outside the table is taken for.
constexpr ColumnTypeFacts kNoFacts{T::Null, "", G::None, O::Other, S::Text, E::NotANumber, false};

constexpr bool sameText(const char *a, const char *b)
{
    // Steps through both strings while they match, so they are equal only if both end together:
    // "Text" against "Text" stops at two terminators (true), "Text" against "Texts" stops at '\0'
    // against 's' (false).
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The rows are looked up by the tag's value, and a type name stands for the
// facts of its first tag: whatever is read by name must agree among its tags.
// The catalogue statements write the names between single quotes.
constexpr bool tableHolds()
{
    constexpr auto n = std::size(kFacts);
    for (const ColumnTypeFacts &f : kFacts)
        for (const char *c = f.name; *c; ++c)
            if (*c == '\'' || *c == '\\')
                return false;
    // Every row but the last must sit at the index equal to its tag's value, because
    // columnTypeFacts indexes the array directly; Unknown, at 255, is the one exception.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (int(kFacts[i].tag) != int(i))
            return false;
    // Rows sharing a name, such as Numeric, Integer and Double under "Numeric", must agree in
    // group, operators, sort kind and aggregates; only exactness may differ.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (sameText(kFacts[i].name, kFacts[j].name)
                && (kFacts[i].group != kFacts[j].group || kFacts[i].operators != kFacts[j].operators
                    || kFacts[i].sortKind != kFacts[j].sortKind || kFacts[i].aggregates != kFacts[j].aggregates))
                return false;
    return true;
}
// A table that breaks any rule fails the build instead of misreading tags at run time.
static_assert(tableHolds());

} // namespace

const ColumnTypeFacts &columnTypeFacts(ColumnTypeTag tag)
{
    constexpr auto last = std::size(kFacts) - 1;
    const int value = int(tag);
    // With 21 rows, last is 20: values 0 to 19 index directly, 255 reaches the last row through
    // the comparison below, and values such as 20 or -1 get kNoFacts.
    if (value >= 0 && std::size_t(value) < last)
        return kFacts[value];
    return tag == kFacts[last].tag ? kFacts[last] : kNoFacts;
}

std::optional<ColumnTypeTag> columnTypeTagOf(int value)
{
    const ColumnTypeFacts &f = columnTypeFacts(ColumnTypeTag(value));
    // Tested by address because kNoFacts carries the tag Null, which is also a real tag: comparing
    // f.tag would turn 20 into Null.
    if (&f == &kNoFacts)
        return std::nullopt;
    return f.tag;
}

const ColumnTypeFacts &columnTypeFactsNamed(QStringView typeName)
{
    // Returns the first row of the name; by tableHolds, its facts other than tag and exactness are
    // those of every row of that name.
    for (const ColumnTypeFacts &f : kFacts)
        if (typeName == QLatin1String(f.name))
            return f;
    return kNoFacts;
}

TagGroup tagGroup(ColumnTypeTag tag)
{
    return columnTypeFacts(tag).group;
}

bool isSearchableTag(ColumnTypeTag tag)
{
    return tagGroup(tag) != TagGroup::None;
}

QString columnTypeName(ColumnTypeTag tag)
{
    return QLatin1String(columnTypeFacts(tag).name);
}

bool isMoney(ColumnTypeTag tag)
{
    return columnTypeFacts(tag).sortKind == ColumnSortKind::Money;
}

bool mayHoldApproximateNumbers(ColumnTypeTag tag)
{
    const NumberExactness e = columnTypeFacts(tag).exactness;
    // ByColumn counts too, since a server's Numeric covers float columns as well as exact ones.
    return e == NumberExactness::Approximate || e == NumberExactness::ByColumn;
}

bool hasAggregates(QStringView typeName)
{
    return columnTypeFactsNamed(typeName).aggregates;
}
