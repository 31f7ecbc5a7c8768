#pragma once
#include <QString>
#include <QStringList>

class QModelIndex;
class QWidget;
class ResultsView;

// What the main window does with the results list, in small calls that need
// neither the window nor the query builder.
namespace ResultsList {

// The one sentence a failed search shows.
QString displayErrorText();

// "Displaying N row(s)."
QString recordCountText(qint64 rows);
// The count of a list whose reading failed: it is not all there.
QString incompleteRecordCountText(qint64 rows);

// Width of each column as a share of the list's width: "51%", "34%", "26%",
// "21%" or "20%" by the column count, and "200%" for the last column.
QStringList columnWidthExpressions(int columns);
// Gives the list's columns those widths, in pixels of the list's width.
void applyColumnWidths(ResultsView *view);

// Settings a view needs to show a million rows without stalling, and the
// behaviour of the results list: several rows selectable, headings that sort
// on a click, user-resizable columns, 20-pixel rows, both scroll bars, and
// each cell's first line cut to what its width can show.
void configureView(ResultsView *view);
// The state after a fill: no column marked as sorted.
void finishFill(ResultsView *view);
// Marks the column the list's rows are sorted by (the model's last sort
// that succeeded), sorting nothing.
void markSortedColumn(ResultsView *view);

// Shows the whole text of the cell at index in the detail window (a sheet on
// window), titled with the cell's column heading. False, showing nothing,
// when index is no cell.
bool showCellDetail(const QModelIndex &index, QWidget *window);

} // namespace ResultsList
