#include "SearchChecks.h"

#include "core/querybuilder/SqlDialect.h"
#include "core/querybuilder/ValueList.h"
#include "core/searchform/ColumnTypes.h"
#include "core/searchform/ValueControls.h"

namespace SearchForm {

bool isNumber(const QString &text)
{
    // Trimmed as the builder trims a value before it writes it.
    return SqlDialect::isNumber(text.trimmed());
}

namespace {

// A numeric field's one value as the query builder reads it.
bool isFieldNumber(const FormState &form, const CriteriaRowState &r, const QString &text)
{
    return !ValueList::number(r.typeTag, text, SqlDialect(form.kind)).isEmpty();
}

// The value texts a numeric row's operator takes: a value field it hides
// (after "is empty" was chosen, say) keeps what was typed, which the
// statement never reads and so must not refuse the search.
struct ShownTexts {
    QString lower;
    QString upper;
};
ShownTexts shownTexts(const CriteriaRowState &r)
{
    const ValueControlsLayout layout = DisplayValueFields(r.typeTag, r.op, QLatin1String(kSourceOperator));
    return {layout.shows(ValueControl::TxtLower) ? r.lowerText : QString(),
            layout.shows(ValueControl::TxtUpper) ? r.upperText : QString()};
}

bool isFilled(const CriteriaRowState &r)
{
    return !r.lowerText.trimmed().isEmpty() || !r.upperText.trimmed().isEmpty() || !r.valueText.isEmpty();
}

QString fieldMessage(const QString &field, const char *rest)
{
    return QStringLiteral("The field '") + field + QLatin1String(rest);
}

SearchCheckMessage refusal(const CriteriaRowState &r, const char *rest)
{
    SearchCheckMessage m;
    m.text = fieldMessage(r.field, rest);
    m.refusal = true;
    m.row = r.index;
    return m;
}

bool isComparison(const QString &op)
{
    return op == QLatin1String(">") || op == QLatin1String(">=") || op == QLatin1String("<") || op == QLatin1String("<=");
}

std::optional<SearchCheckMessage> oneBoundRefusal(const FormState &form, const QString &excludeField)
{
    for (const CriteriaRowState &r : form.rows) {
        if (!r.visible || r.op != QLatin1String("is between"))
            continue;
        if (!excludeField.isEmpty() && r.field == excludeField)
            continue;
        const bool lowerEmpty = r.lowerText.trimmed().isEmpty();
        const bool upperEmpty = r.upperText.trimmed().isEmpty();
        if (lowerEmpty != upperEmpty)
            return refusal(r, "' must have the lower and upper range specified.");
    }
    return std::nullopt;
}

} // namespace

std::optional<SearchCheckMessage> criteriaRefusal(const FormState &form, const QString &excludeField)
{
    if (std::optional<SearchCheckMessage> m = oneBoundRefusal(form, excludeField))
        return m;
    return numericRefusal(form, excludeField);
}

std::optional<SearchCheckMessage> numericRefusal(const FormState &form, const QString &excludeField)
{
    for (const CriteriaRowState &r : form.rows) {
        if (!r.visible || tagGroup(r.typeTag) != TagGroup::Numeric)
            continue;
        if (!excludeField.isEmpty() && r.field == excludeField)
            continue;
        // "is empty" and "is not empty" take no value.
        const ShownTexts texts = shownTexts(r);
        if (r.op == QLatin1String("is between")) {
            if (texts.lower.trimmed().isEmpty() || texts.upper.trimmed().isEmpty())
                continue;
            if (!isFieldNumber(form, r, texts.lower))
                return refusal(r, "' must have a numeric lower range specified.");
            if (!isFieldNumber(form, r, texts.upper))
                return refusal(r, "' must have a numeric upper range specified.");
        } else if (isComparison(r.op)) {
            // Taken whole: "1,5" is a decimal comma, not two values, and
            // must not pass as if the row were empty.
            if (!texts.lower.trimmed().isEmpty() && !isFieldNumber(form, r, texts.lower))
                return refusal(r, "' must have numeric criteria specified.");
        } else if (!ValueList::numbers(r.typeTag, texts.lower, SqlDialect(form.kind))) {
            return refusal(r, "' must have numeric criteria specified.");
        }
    }
    return std::nullopt;
}

SearchCheckResult ValidateCriteriaDisplaySortOrder(const FormState &form)
{
    SearchCheckResult out;
    const QList<CriteriaRowState> &rows = form.rows;
    auto refuse = [&out](SearchCheckMessage m) {
        out.messages << m;
        out.result = 1;
        return out;
    };

    // 1. The same field in two filled rows under Match ALL rarely matches anything: warn, once per pair.
    if (form.matchAll) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const CriteriaRowState &a = rows.at(i);
            if (!a.visible || !isFilled(a) || a.field.isEmpty())
                continue;
            for (qsizetype j = i + 1; j < rows.size(); ++j) {
                const CriteriaRowState &b = rows.at(j);
                if (b.visible && b.field == a.field && isFilled(b)) {
                    SearchCheckMessage m;
                    m.text = fieldMessage(a.field, "' has been selected more than once as a criteria. "
                                                   "Your query may not return any records.");
                    m.row = b.index;
                    out.messages << m;
                }
            }
        }
    }

    // 2. "is between" needs both bounds or neither.
    if (std::optional<SearchCheckMessage> m = oneBoundRefusal(form, QString()))
        return refuse(*m);

    // 3. Numeric fields take numbers only; the value texts are read even when hidden.
    if (std::optional<SearchCheckMessage> m = numericRefusal(form))
        return refuse(*m);

    // 4. At least one field must be displayed.
    for (const DisplayFieldState &d : form.display)
        if (d.shown)
            return out;
    SearchCheckMessage m;
    m.text = QStringLiteral("You must choose to display at least one field.");
    m.refusal = true;
    return refuse(m);
}

} // namespace SearchForm
