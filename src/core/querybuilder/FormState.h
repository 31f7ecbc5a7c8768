#pragma once
#include "core/querybuilder/ColumnTypeTags.h"
#include "platform/DatabaseKind.h"
#include "platform/SimpleDate.h"

#include <QList>
#include <QString>

// The search form read into one plain value: what the query builder, the
// search checks and the value listing need, with no widgets involved.

// One criteria row.
struct CriteriaRowState {
    int index = 0;            // row 0..11
    bool visible = false;     // rows beyond the table's searchable fields are hidden
    QString field;            // chosen field name, as listed in the catalogue
    ColumnTypeTag typeTag = ColumnTypeTag::Null; // column type tag of the chosen field
    bool untyped = false;     // the field has no declared type (SQLite): each value keeps its own
    bool singlePrecision = false; // the field is a single-precision float (real, MySQL float)
    int shownDigits = 0;      // the significant digits its list shows of a value that reads
                              // back only with more (SQLite 15, a MySQL float 6); 0: none
    bool atScale = false;     // a MySQL double(M,D): compared at its scale, as it is shown
    int scale = 0;            // its D, where atScale
    bool indexed = false;     // an index of the table starts with the field (SQLite, MySQL)
    bool unrounded = false;   // where atScale, a view's: it may hold more decimals than it shows
    QString op;               // operator text, e.g. "contains", "is between"
    QString lowerText;        // lower value field
    QString upperText;        // upper value field
    SimpleDate lowerDate;     // lower date field
    SimpleDate upperDate;     // upper date field
    QString valueText;        // chosen entry of the value list while the list is shown, else empty
    QString valueTag;         // its row tag (e.g. "1" for "True"), empty as valueText is
};

// One row of the display-field list.
struct DisplayFieldState {
    QString field;
    bool shown = false;       // ticked
    QString typeName;         // "Numeric", "Text", "Date/Time", "Currency", "Boolean", "Long Text", "Byte"
    bool sum = false;
    bool avg = false;
    bool min = false;
    bool max = false;
};

// One row of the chosen sort fields.
struct SortFieldState {
    QString field;
    QString direction;        // "Ascending" or "Descending"
};

struct FormState {
    DatabaseKind kind = DatabaseKind::Unknown;
    QString schemaName;
    QString tableViewName;
    bool matchAll = true;     // "Match ALL specified criteria"
    QList<CriteriaRowState> rows;
    QList<DisplayFieldState> display;
    QList<SortFieldState> sort;
};
