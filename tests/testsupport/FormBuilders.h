#pragma once
#include "core/querybuilder/FormState.h"

#include <QString>

// Search-form states as the tests write them: a form on a table, criteria
// rows and display fields, each with only what a case sets.
namespace TestSupport {

inline FormState formOn(const QString &databaseType, const QString &table, const QString &schema = QString())
{
    FormState f;
    f.kind = databaseKindOf(databaseType);
    f.schemaName = schema;
    f.tableViewName = table;
    return f;
}

// A visible criteria row on field (its type tag), with the operator and the
// texts of the lower and upper value fields.
inline CriteriaRowState criteriaRow(const QString &field, int tag, const QString &op, const QString &lower = QString(),
                                    const QString &upper = QString())
{
    CriteriaRowState r;
    r.visible = true;
    r.field = field;
    r.typeTag = ColumnTypeTag(tag);
    r.op = op;
    r.lowerText = lower;
    r.upperText = upper;
    return r;
}

// A date criteria row (tag 8) with its two date fields.
inline CriteriaRowState dateCriteriaRow(const QString &field, const QString &op, SimpleDate lower, SimpleDate upper)
{
    CriteriaRowState r = criteriaRow(field, 8, op);
    r.lowerDate = lower;
    r.upperDate = upper;
    return r;
}

// A criteria row whose value is chosen from a list: its text and its row tag.
inline CriteriaRowState listCriteriaRow(const QString &field, int tag, const QString &op, const QString &text,
                                       const QString &rowTag)
{
    CriteriaRowState r = criteriaRow(field, tag, op);
    r.valueText = text;
    r.valueTag = rowTag;
    return r;
}

// aggregates: any of "S", "A", "N", "X" for sum, avg, min, max.
inline DisplayFieldState displayField(const QString &field, const QString &typeName, bool shown = true,
                                      const QString &aggregates = QString())
{
    DisplayFieldState d;
    d.field = field;
    d.typeName = typeName;
    d.shown = shown;
    d.sum = aggregates.contains(QLatin1Char('S'));
    d.avg = aggregates.contains(QLatin1Char('A'));
    d.min = aggregates.contains(QLatin1Char('N'));
    d.max = aggregates.contains(QLatin1Char('X'));
    return d;
}

} // namespace TestSupport
