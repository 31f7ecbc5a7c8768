/*
 * Keeps the display-field rows and the two sort lists as plain data and applies the user's edits
 * to them. displayRowsFor builds one ticked row for each catalogue field. setDisplayCell and
 * uncheckAllDisplayFields clear the aggregates whenever they clear the display box, and ticking an
 * aggregate ticks the display box. SortFieldLists moves a field by taking it out of one list and
 * appending it to the other, clears the selection after each move, and reports the row it took and
 * what the Change Direction button should do.
 */
#include "DisplaySortLists.h"

#include "core/searchform/ColumnTypes.h"

namespace SearchForm {

QColor listRowBackground(int row)
{
    // The colour follows the current position, so colours stay alternating after rows move: row 0
    // is white, row 1 pale blue, row 2 white.
    return row % 2 == 0 ? QColor(255, 255, 255) : QColor(237, 243, 254);
}

QList<DisplayFieldState> displayRowsFor(const QList<CatalogueField> &fields)
{
    QList<DisplayFieldState> rows;
    rows.reserve(fields.size());
    for (const CatalogueField &f : fields) {
        DisplayFieldState d;
        d.field = f.name;
        d.shown = true;
        d.typeName = f.typeName;
        rows << d;
    }
    return rows;
}

bool hasAggregateBoxes(const DisplayFieldState &row)
{
    return hasAggregates(row.typeName);
}

bool setDisplayCell(QList<DisplayFieldState> &rows, int row, int column, bool ticked)
{
    // A row outside the list changes nothing and returns false.
    if (row < 0 || row >= rows.size())
        return false;
    DisplayFieldState &d = rows[row];
    if (column == 0) {
        d.shown = ticked;
        if (!ticked)
            d.sum = d.avg = d.min = d.max = false;
        return true;
    }
    // Column 1 and columns past 5 have no box, and neither do columns 2 to 5 on a type that
    // hasAggregates refuses.
    if (column < 2 || column > 5 || !hasAggregateBoxes(d))
        return false;
    bool *boxes[] = {&d.sum, &d.avg, &d.min, &d.max};
    *boxes[column - 2] = ticked;
    // An aggregate only means something on a displayed field. Unticking the
    // last aggregate leaves the field displayed.
    if (d.sum || d.avg || d.min || d.max)
        d.shown = true;
    return true;
}

void checkAllDisplayFields(QList<DisplayFieldState> &rows)
{
    for (DisplayFieldState &d : rows)
        d.shown = true;
}

void uncheckAllDisplayFields(QList<DisplayFieldState> &rows)
{
    for (DisplayFieldState &d : rows)
        d.shown = d.sum = d.avg = d.min = d.max = false;
}

QString ColumnType(const QList<DisplayFieldState> &rows, const QString &fieldName)
{
    for (const DisplayFieldState &d : rows)
        if (d.field == fieldName)
            return d.typeName;
    // When no row has that name, the result is an empty type name.
    return QString();
}

void SortFieldLists::load(const QStringList &fieldNames)
{
    available = fieldNames;
    chosen.clear();
    availableSelected = -1;
    chosenSelected = -1;
}

SortFieldMove SortFieldLists::AddSortField()
{
    if (availableSelected < 0 || availableSelected >= available.size())
        return {};
    // The index is recorded before takeAt. Example: with available {A,B,C} and 1 selected, B is
    // appended to chosen as Ascending, available becomes {A,C}, and takenRow is 1.
    const SortFieldMove move{availableSelected, ButtonVisibility::Show};
    chosen << SortFieldState{available.takeAt(availableSelected), QLatin1String(kAscending)};
    availableSelected = -1;
    return move;
}

SortFieldMove SortFieldLists::removeSortFieldByButton()
{
    if (chosenSelected < 0 || chosenSelected >= chosen.size())
        return {};
    const SortFieldMove move{chosenSelected, ButtonVisibility::Unchanged};
    // Back at the end of the available list, not at its former place; its direction is dropped.
    available << chosen.takeAt(chosenSelected).field;
    chosenSelected = -1;
    return move;
}

SortFieldMove SortFieldLists::RemoveSortField()
{
    SortFieldMove move = removeSortFieldByButton();
    // Hide is asked only when a real move emptied the sort order; a move that did nothing keeps
    // its Unchanged default.
    if (move.moved() && chosen.isEmpty())
        move.changeDirection = ButtonVisibility::Hide;
    return move;
}

bool SortFieldLists::ChangeSortDirection()
{
    if (chosenSelected < 0 || chosenSelected >= chosen.size())
        return false;
    QString &dir = chosen[chosenSelected].direction;
    // Any direction text other than Ascending becomes Ascending.
    dir = dir == QLatin1String(kAscending) ? QLatin1String(kDescending) : QLatin1String(kAscending);
    return true;
}

} // namespace SearchForm
