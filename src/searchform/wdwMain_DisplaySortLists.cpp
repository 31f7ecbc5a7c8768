// The Display and Sort pages of the main window: display and aggregate boxes,
// Check All / Uncheck All, moving fields in and out of the sort order, the
// sort direction, row colours and the type name of a displayed field.
#include "mainwindow/wdwMain.h"

#include "core/searchform/DisplaySortLists.h"
#include "ui/SearchFormLists.h"

#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

using namespace SearchForm;

namespace {

// Answers the top-level index of the first selected item, or -1 when nothing is selected.
int selectedRow(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

bool paintRowBackground(QPainter *g, const QRect &cell, int row)
{
    // Answering false leaves the text and the selection to the list's own drawing.
    g->fillRect(cell, listRowBackground(row));
    return false;
}

QList<DisplayFieldState> displayRowsOf(const QTreeWidget *list)
{
    // The snapshot keeps the list's order, so entry r describes top-level item r. Callers rely on
    // this when they write the entries back.
    QList<DisplayFieldState> rows;
    rows.reserve(list->topLevelItemCount());
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        rows << displayRowOf(list->topLevelItem(r));
    return rows;
}

void showDisplayBoxes(QTreeWidget *list, const QList<DisplayFieldState> &rows)
{
    // The list reports changes made from code as well; these are not the user's.
    const QSignalBlocker block(list);
    // Each entry's boxes are written to the item at the same index.
    for (int r = 0; r < rows.size(); ++r)
        setDisplayBoxes(list->topLevelItem(r), rows.at(r));
}

SortFieldLists sortListsOf(const QTreeWidget *available, const QTreeWidget *sorted)
{
    SortFieldLists lists;
    // Column 0 holds the field name and column 1 holds the direction. The selections are taken so
    // that the model knows which row to move or change.
    for (int r = 0; r < available->topLevelItemCount(); ++r)
        lists.available << available->topLevelItem(r)->text(0);
    for (int r = 0; r < sorted->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = sorted->topLevelItem(r);
        lists.chosen << SortFieldState{item->text(0), item->text(1)};
    }
    lists.availableSelected = selectedRow(available);
    lists.chosenSelected = selectedRow(sorted);
    return lists;
}

// Shows a move between the lists in place: the field's new last row in
// `to`, then its old row gone from `from`. Rebuilding the lists would lose
// their scroll position and the row the list selects after a removal.
void showSortFieldMove(const SortFieldMove &move, QTreeWidget *from, QTreeWidget *to,
                       const QStringList &newRow, QPushButton *changeDirection)
{
    if (!move.moved())
        return;
    // The new item is added before the old one is taken, so the index in takenRow still names the
    // old row.
    auto *added = new QTreeWidgetItem(newRow);
    added->setFlags(listRowFlags());
    to->addTopLevelItem(added);
    delete from->takeTopLevelItem(move.takenRow);
    // Any other ButtonVisibility value leaves the button as it was.
    if (move.changeDirection == ButtonVisibility::Show)
        changeDirection->show();
    else if (move.changeDirection == ButtonVisibility::Hide)
        changeDirection->hide();
}

} // namespace

bool wdwMain::lstDisplayFields_CellBackgroundPaint(QPainter *g, const QRect &cell, int row, int)
{
    return paintRowBackground(g, cell, row);
}

bool wdwMain::lstAvailableSortFields_CellBackgroundPaint(QPainter *g, const QRect &cell, int row, int)
{
    return paintRowBackground(g, cell, row);
}

bool wdwMain::lstSortFields_CellBackgroundPaint(QPainter *g, const QRect &cell, int row, int)
{
    return paintRowBackground(g, cell, row);
}

void wdwMain::lstDisplayFields_CellAction(int row, int column)
{
    const QTreeWidgetItem *item = lstDisplayFields->topLevelItem(row);
    if (!item)
        return;
    QList<DisplayFieldState> rows = displayRowsOf(lstDisplayFields);
    // The new state of the clicked box goes to the model. The row boxes are rewritten only when
    // the model reports a change, and that rewrite can also touch boxes other than the one
    // clicked.
    if (setDisplayCell(rows, row, column, item->checkState(column) == Qt::Checked))
        showDisplayBoxes(lstDisplayFields, rows);
}

void wdwMain::cmdCheckAllDisplayFields_Action()
{
    QList<DisplayFieldState> rows = displayRowsOf(lstDisplayFields);
    // The model sets the boxes, then the whole list is redrawn with its signals blocked.
    checkAllDisplayFields(rows);
    showDisplayBoxes(lstDisplayFields, rows);
}

void wdwMain::cmdUncheckAllDisplayFields_Action()
{
    QList<DisplayFieldState> rows = displayRowsOf(lstDisplayFields);
    uncheckAllDisplayFields(rows);
    showDisplayBoxes(lstDisplayFields, rows);
}

void wdwMain::AddSortField()
{
    SortFieldLists lists = sortListsOf(lstAvailableSortFields, lstSortFields);
    const SortFieldMove move = lists.AddSortField();
    if (move.moved()) {
        // The model appends the moved field to the chosen list, so its last entry is the field
        // just added, shown with its direction.
        const SortFieldState &added = lists.chosen.last();
        showSortFieldMove(move, lstAvailableSortFields, lstSortFields, {added.field, added.direction},
                          cmdChangeSortDirection);
    }
}

void wdwMain::RemoveSortField()
{
    SortFieldLists lists = sortListsOf(lstAvailableSortFields, lstSortFields);
    const SortFieldMove move = lists.RemoveSortField();
    if (move.moved())
        showSortFieldMove(move, lstSortFields, lstAvailableSortFields, {lists.available.last()},
                          cmdChangeSortDirection);
}

void wdwMain::lstAvailableSortFields_DoubleClick()
{
    AddSortField();
}

void wdwMain::cmdAddSortField_Action()
{
    AddSortField();
}

void wdwMain::lstSortFields_DoubleClick()
{
    RemoveSortField();
}

void wdwMain::cmdRemoveSortField_Action()
{
    // Unlike a double-click, the button leaves "Change Direction" as it is.
    SortFieldLists lists = sortListsOf(lstAvailableSortFields, lstSortFields);
    // The button's own removal rule; the rows are then shown exactly as a double-click shows them.
    const SortFieldMove move = lists.removeSortFieldByButton();
    if (move.moved())
        showSortFieldMove(move, lstSortFields, lstAvailableSortFields, {lists.available.last()},
                          cmdChangeSortDirection);
}

void wdwMain::cmdChangeSortDirection_Action()
{
    SortFieldLists lists = sortListsOf(lstAvailableSortFields, lstSortFields);
    if (!lists.ChangeSortDirection())
        return;
    // Only the selected row's direction text is rewritten in place. The model has already changed
    // that entry.
    const int row = lists.chosenSelected;
    lstSortFields->topLevelItem(row)->setText(1, lists.chosen.at(row).direction);
}

bool wdwMain::lstAvailableSortFields_HeaderPressed(int)
{
    // Column -1 removes the sort indicator from the heading.
    lstAvailableSortFields->header()->setSortIndicator(-1, Qt::AscendingOrder);
    return false;
}

bool wdwMain::lstSortFields_HeaderPressed(int)
{
    lstSortFields->header()->setSortIndicator(-1, Qt::AscendingOrder);
    return false;
}

QString wdwMain::ColumnType(const QString &fieldName) const
{
    // The type name is looked up in a fresh snapshot of the display list.
    return SearchForm::ColumnType(displayRowsOf(lstDisplayFields), fieldName);
}
