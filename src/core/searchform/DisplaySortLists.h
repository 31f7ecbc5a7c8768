#pragma once
#include "core/querybuilder/FormState.h"
#include "core/searchform/ColumnCatalogue.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The display-field list and the two sort lists as plain data, with the
// edits the user makes on them. The window shows these lists and applies
// each edit here.
namespace SearchForm {

inline constexpr const char *kAscending = "Ascending";
inline constexpr const char *kDescending = "Descending";

// Even rows white, odd rows pale blue, by the row's current position.
QColor listRowBackground(int row);

// ---- Display fields ----

// One row per searchable column: ticked, with unticked aggregate boxes.
QList<DisplayFieldState> displayRowsFor(const QList<CatalogueField> &fields);
// Whether a display row has the Sum/Avg/Min/Max boxes (columns 2 to 5).
bool hasAggregateBoxes(const DisplayFieldState &row);
// The user ticked or unticked a box (column 0 the display box, 2 to 5 Sum,
// Avg, Min, Max). Unticking the display box clears the aggregates; ticking
// an aggregate ticks the display box. Returns false when there is no such box.
bool setDisplayCell(QList<DisplayFieldState> &rows, int row, int column, bool ticked);
void checkAllDisplayFields(QList<DisplayFieldState> &rows);   // aggregates untouched
void uncheckAllDisplayFields(QList<DisplayFieldState> &rows); // every box cleared

// The type name of a displayed field: the first row whose name equals the
// whole text; empty when none does.
QString ColumnType(const QList<DisplayFieldState> &rows, const QString &fieldName);

// ---- Sort fields ----

// What a move asks of the "Change Direction" button.
enum class ButtonVisibility { Unchanged, Show, Hide };

// What a move between the two lists did, for a window to show: the row that
// left its list, the field being the other list's new last row; -1 when
// nothing moved.
struct SortFieldMove {
    int takenRow = -1;
    ButtonVisibility changeDirection = ButtonVisibility::Unchanged;
    bool moved() const { return takenRow >= 0; }
};

// The fields not used for sorting and the sort order. Every field is in
// exactly one of the two lists. A selected row of -1 means none. After a
// move nothing is selected here; a list widget showing these picks its own
// next row.
class SortFieldLists {
public:
    QStringList available;
    QList<SortFieldState> chosen;
    int availableSelected = -1;
    int chosenSelected = -1;

    // A new table: every field available, in the given order, none chosen.
    void load(const QStringList &fieldNames);
    // Selected available field -> end of the sort order, "Ascending"; the
    // button shows.
    SortFieldMove AddSortField();
    // Selected sort field -> end of the available list (double-click);
    // the button hides when the sort order becomes empty.
    SortFieldMove RemoveSortField();
    // The "Remove" button: the same move, but the button is left as it is.
    SortFieldMove removeSortFieldByButton();
    // Swaps "Ascending" and "Descending" on the selected sort field; the
    // selection stays. False without a selection.
    bool ChangeSortDirection();
};

} // namespace SearchForm
