#pragma once
#include "querybuilder/FormState.h"

#include <QList>
#include <QString>

// The checks made on the search form before a search.
namespace SearchForm {

// Whether a text reads as a number: optional blanks around an optional sign,
// digits with an optional "." fraction, an optional exponent. Nothing else
// ("inf", "0x10", "1,5", "5 6") counts, so a value that passes can stand in
// SQL unquoted.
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

// Checks the form: repeated fields under Match ALL (warnings), "is between"
// with one bound, numeric values of numeric fields, and at least one
// displayed field. Only rows whose field list is visible take part.
SearchCheckResult ValidateCriteriaDisplaySortOrder(const FormState &form);

} // namespace SearchForm
