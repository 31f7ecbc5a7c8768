/*
 * Runs the checks made before a search on a snapshot of the form and gathers their messages into a
 * SearchCheckResult. The checks run in a fixed order: repeated fields under Match ALL, one-sided
 * "is between", numbers in numeric fields, then at least one displayed field. The first refusal
 * ends the run with result 1, so later checks are skipped and only the warnings gathered before it
 * come ahead of it.
 */
#include "SearchChecks.h"

#include "searchform/ColumnTypes.h"

#include <QRegularExpression>

namespace SearchForm {

bool isNumber(const QString &text)
{
    // Static, so the pattern is compiled once; \A and \z anchor the whole text. For example "
    // -1.5e3 ", "1." and ".5" pass, while "." and "1e" fail.
    static const QRegularExpression number(
        QStringLiteral("\\A\\s*[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\s*\\z"));
    return number.match(text).hasMatch();
}

namespace {

bool isFilled(const CriteriaRowState &r)
{
    // The bounds are trimmed but valueText is not, so a valueText made only of blanks still counts
    // as filled.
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

} // namespace

SearchCheckResult ValidateCriteriaDisplaySortOrder(const FormState &form)
{
    SearchCheckResult out;
    const QList<CriteriaRowState> &rows = form.rows;
    // Returns a copy of out with the refusal appended, so a check can stop the run with return
    // refuse(...).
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
                // One warning for each later matching row, placed on that row. Three filled rows
                // on one field give three warnings, for the pairs 0-1, 0-2 and 1-2.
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
    for (const CriteriaRowState &r : rows) {
        if (!r.visible || r.op != QLatin1String("is between"))
            continue;
        const bool lowerEmpty = r.lowerText.trimmed().isEmpty();
        const bool upperEmpty = r.upperText.trimmed().isEmpty();
        // A row with both bounds empty passes here, and the numeric check below skips it too.
        if (lowerEmpty != upperEmpty)
            return refuse(refusal(r, "' must have the lower and upper range specified."));
    }

    // 3. Numeric fields take numbers only; the value texts are read even when hidden.
    for (const CriteriaRowState &r : rows) {
        if (!r.visible || tagGroup(r.typeTag) != TagGroup::Numeric)
            continue;
        if (r.op == QLatin1String("is between")) {
            // Here only the case with both bounds empty reaches this skip, since a row with one
            // bound already got its refusal in check 2.
            if (r.lowerText.trimmed().isEmpty() || r.upperText.trimmed().isEmpty())
                continue;
            if (!isNumber(r.lowerText))
                return refuse(refusal(r, "' must have a numeric lower range specified."));
            if (!isNumber(r.upperText))
                return refuse(refusal(r, "' must have a numeric upper range specified."));
        } else {
            // For any other operator the lower text is a comma list. "1, 2,,3" passes because
            // empty items are skipped; "1,a" is refused.
            for (const QString &item : r.lowerText.split(QLatin1Char(','))) {
                const QString v = item.trimmed();
                if (!v.isEmpty() && !isNumber(v))
                    return refuse(refusal(r, "' must have numeric criteria specified."));
            }
        }
    }

    // 4. At least one field must be displayed.
    for (const DisplayFieldState &d : form.display)
        if (d.shown)
            return out;
    // An empty display list is refused as well. The message has row -1 because it concerns no
    // criteria row.
    SearchCheckMessage m;
    m.text = QStringLiteral("You must choose to display at least one field.");
    m.refusal = true;
    return refuse(m);
}

} // namespace SearchForm
