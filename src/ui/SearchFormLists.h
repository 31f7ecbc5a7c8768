#pragma once
#include "core/querybuilder/FormState.h"

#include <QtGlobal>
#include <functional>

class QPainter;
class QRect;
class QTreeWidget;
class QTreeWidgetItem;

// How the display-field list and the two sort lists of the main window draw
// and move their rows, and how a display row's boxes are read and written.
namespace SearchForm {

// A list's CellBackgroundPaint handler: paints the background of one cell
// (row and column as the list holds them now) before the cell is drawn.
// Answering true takes over the cell's whole drawing.
using CellBackgroundPaint = std::function<bool(QPainter *g, const QRect &cell, int row, int column)>;

// Runs paint for every cell of list before the list draws it; every row is
// rowHeight pixels high.
void bindCellBackgroundPaint(QTreeWidget *list, int rowHeight, CellBackgroundPaint paint);

// Lets the user drag a row of list to another place within it. Only the
// dragged row moves; a row never lands inside another, as the list is flat.
void enableRowDragReorder(QTreeWidget *list);

// Flags of a row of these lists: selectable, draggable, and nothing can be
// dropped onto it (a drop goes between rows).
Qt::ItemFlags listRowFlags();

// A display row's name, type name, display box and aggregate boxes.
DisplayFieldState displayRowOf(const QTreeWidgetItem *item);
// Writes the display box and those aggregate boxes that the row has.
void setDisplayBoxes(QTreeWidgetItem *item, const DisplayFieldState &row);

} // namespace SearchForm
