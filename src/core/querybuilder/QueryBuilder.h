#pragma once
#include "core/querybuilder/FormState.h"

#include <QString>
#include <functional>

// The four texts one search form gives.
struct QueryTexts {
    QString sql;          // the whole statement, without a row cap
    QString whereClause;  // empty, or " where " and the conditions
    QString countSQL;     // counts the rows (or groups) of sql
    QString description;  // the search in plain English
};

// Turns a search form into SQL for its database type and into a plain-English
// description. Reads nothing but its arguments and touches no database, so
// the estimate, the explanation and the values listing can call it without
// the search checks: every value goes in as a literal that cannot change the
// statement, and a numeric value only when it is a number.
namespace QueryBuilder {

// Renders a date for the description (the system's long date form by default).
using LongDateFormatter = std::function<QString(const SimpleDate &)>;

// Criteria rows whose field equals excludeField add nothing (the values
// listing passes its own field). An empty longDate uses systemLongDate.
QueryTexts generate(const FormState &form, const QString &excludeField = QString(),
                    const LongDateFormatter &longDate = LongDateFormatter());

// The search statement: the whole statement of generate(), capped at limit
// rows in the dialect's own way ("select top N" or "limit N").
QString searchStatement(const FormState &form, int limit);

// The date in the system locale's long format.
QString systemLongDate(const SimpleDate &date);

// "yyyy-mm-dd", the form every supported database reads as a date literal.
QString sqlDate(const SimpleDate &date);

// The distinct non-empty values of one field, narrowed by whereClause (the
// builder's output, or empty), in field order and capped at limit rows;
// unrounded: the field is a view's MySQL double(M,D) (CriteriaRowState::unrounded).
QString distinctValuesSQL(DatabaseKind kind, const QString &schemaName, const QString &tableViewName,
                          const QString &field, ColumnTypeTag typeTag, const QString &whereClause, int limit,
                          bool unrounded = false);

} // namespace QueryBuilder
