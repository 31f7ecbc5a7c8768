#pragma once
#include "core/querybuilder/FormState.h"

#include <QList>
#include <QString>
#include <optional>

// The checks made on the search form before a search.
namespace SearchForm {

// Whether a text reads as a number: optional blanks around an optional sign,
// digits with an optional "." fraction, an optional exponent, and a value a
// double holds without overflow or a nonzero value's loss to 0. Nothing else
// ("inf", "0x10", "1,5", "5 6", "1e999") counts, so a value that passes can
// stand in SQL unquoted; it is what the query builder writes.
bool isNumber(const QString &text);

struct SearchCheckMessage {
    QString text;
    int icon = 1;                            // caution
    QString title = QStringLiteral("Search");
    bool refusal = false;                    // false: a warning, the checks went on
    int row = -1;                            // criteria row concerned, -1 for none
};

struct SearchCheckResult {
    int result = 0; // 0: the search may go ahead; 1: refused
    // Every message in the order it is shown: warnings, then at most one refusal.
    QList<SearchCheckMessage> messages;
};

// The numeric check of the rows a statement takes its values from: visible
// rows of numeric fields, less those on excludeField (as the query builder
// leaves them out) when it is not empty. The refusal of the first row whose
// value is not a number, or none. A comparison takes one number, a list
// ("is", "is not") a number for each of its items (as ValueList::numbers
// reads them), "is between" two bounds when both are given, and "is empty"
// and "is not empty" none: a value field the operator hides is not read. A
// number is what SqlDialect::criterionNumber reads, so a Currency field also
// takes money as the database shows it ("$1,000.00"), and a single value
// picked in double quotes; and one the database reads as typed
// (SqlDialect::readsAsTyped).
std::optional<SearchCheckMessage> numericRefusal(const FormState &form, const QString &excludeField = QString());

// The checks of the criteria rows a statement is built from, for the actions
// that build one without the whole search check (Estimate, Explain, Show
// Values): an "is between" with one bound, then numericRefusal. The builder
// leaves such a row out, so the statement (or its description) would pass
// for the narrowed one. Rows on excludeField are left out, as the builder
// leaves them out.
std::optional<SearchCheckMessage> criteriaRefusal(const FormState &form, const QString &excludeField = QString());

// Checks the form: repeated fields under Match ALL (warnings), "is between"
// with one bound, numeric values of numeric fields, and at least one
// displayed field. Only rows whose field list is visible take part.
SearchCheckResult ValidateCriteriaDisplaySortOrder(const FormState &form);

} // namespace SearchForm
