#pragma once
#include "core/querybuilder/FormState.h"

#include <QtGlobal>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

// How the display-field list and the two sort lists of the main window draw
// and move their rows, and how a display row's boxes are read and written.
namespace SearchForm {

// A criteria field list's entry holds its column type tag as its data
// (Qt::UserRole) and, under these roles, whether the column is untyped,
// whether it is a single-precision float, the significant digits its
// list shows of a value that reads back only with more, and the scale at
// which it is compared (a MySQL double(M,D)'s D; absent for other columns),
// whether an index of the table starts with it, and whether such a double
// is a view's, which may hold more decimals than it shows.
inline constexpr int UntypedFieldRole = Qt::UserRole + 1;
inline constexpr int SinglePrecisionFieldRole = Qt::UserRole + 2;
inline constexpr int ShownDigitsFieldRole = Qt::UserRole + 3;
inline constexpr int AtScaleFieldRole = Qt::UserRole + 4;
inline constexpr int IndexedFieldRole = Qt::UserRole + 5;
inline constexpr int UnroundedFieldRole = Qt::UserRole + 6;

// The column type tag of a criteria field list's entry, or of its chosen
// entry; Null (no group) where there is no such entry.
ColumnTypeTag fieldTypeTag(const QComboBox *fields, int entry);
ColumnTypeTag chosenFieldTypeTag(const QComboBox *fields);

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
