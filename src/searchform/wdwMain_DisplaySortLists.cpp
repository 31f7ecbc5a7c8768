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

int selectedRow(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

bool paintRowBackground(QPainter *g, const QRect &cell, int row)
{
    g->fillRect(cell, listRowBackground(row));
    return false;
}

// Moves the selected sort field back to the end of the available fields;
// false without a selection.
bool moveSortFieldBack(QTreeWidget *sortFields, QTreeWidget *available)
{
    const int row = selectedRow(sortFields);
    if (row < 0)
        return false;
    auto *back = new QTreeWidgetItem(QStringList{sortFields->topLevelItem(row)->text(0)});
    back->setFlags(listRowFlags());
    available->addTopLevelItem(back);
    delete sortFields->takeTopLevelItem(row);
    return true;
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
    QTreeWidgetItem *item = lstDisplayFields->topLevelItem(row);
    if (!item)
        return;
    QList<DisplayFieldState> rows{displayRowOf(item)};
    if (!setDisplayCell(rows, 0, column, item->checkState(column) == Qt::Checked))
        return;
    // The list reports changes made from code as well; these are not the user's.
    const QSignalBlocker block(lstDisplayFields);
    setDisplayBoxes(item, rows.first());
}

void wdwMain::cmdCheckAllDisplayFields_Action()
{
    const QSignalBlocker block(lstDisplayFields);
    for (int r = 0; r < lstDisplayFields->topLevelItemCount(); ++r)
        lstDisplayFields->topLevelItem(r)->setCheckState(0, Qt::Checked);
}

void wdwMain::cmdUncheckAllDisplayFields_Action()
{
    const QSignalBlocker block(lstDisplayFields);
    for (int r = 0; r < lstDisplayFields->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = lstDisplayFields->topLevelItem(r);
        QList<DisplayFieldState> rows{displayRowOf(item)};
        uncheckAllDisplayFields(rows);
        setDisplayBoxes(item, rows.first());
    }
}

void wdwMain::AddSortField()
{
    const int row = selectedRow(lstAvailableSortFields);
    if (row < 0)
        return;
    auto *added = new QTreeWidgetItem(
        QStringList{lstAvailableSortFields->topLevelItem(row)->text(0), QLatin1String(kAscending)});
    added->setFlags(listRowFlags());
    lstSortFields->addTopLevelItem(added);
    delete lstAvailableSortFields->takeTopLevelItem(row);
    cmdChangeSortDirection->show();
}

void wdwMain::RemoveSortField()
{
    if (moveSortFieldBack(lstSortFields, lstAvailableSortFields) && lstSortFields->topLevelItemCount() == 0)
        cmdChangeSortDirection->hide();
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
    moveSortFieldBack(lstSortFields, lstAvailableSortFields);
}

void wdwMain::cmdChangeSortDirection_Action()
{
    const int row = selectedRow(lstSortFields);
    if (row < 0)
        return;
    QTreeWidgetItem *item = lstSortFields->topLevelItem(row);
    const bool ascending = item->text(1) == QLatin1String(kAscending);
    item->setText(1, QLatin1String(ascending ? kDescending : kAscending));
}

bool wdwMain::lstAvailableSortFields_HeaderPressed(int)
{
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
    for (int r = 0; r < lstDisplayFields->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = lstDisplayFields->topLevelItem(r);
        if (item->text(0) == fieldName)
            return item->text(1);
    }
    return QString();
}
