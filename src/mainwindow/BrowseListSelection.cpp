// Choosing in the browse lists: database, then schema, then table or view.
// Each choice writes the selection state, lists the level below, and a table
// or view sets up the search form under the status window.
#include "mainwindow/wdwMain.h"

#include "app/modCommon.h"
#include "ui/BrowseLists.h"
#include "ui/WaitState.h"

#include <QSignalBlocker>

namespace {

BrowseList *browse(QTreeWidget *list)
{
    return static_cast<BrowseList *>(list);
}

// The chosen row stays marked in bold; the list itself shows no selection,
// so choosing the same row again runs its handler again. Clearing the
// selection here is no choice of the user's and raises no change.
void clearChoice(QTreeWidget *list)
{
    const QSignalBlocker block(list);
    list->clearSelection();
    list->viewport()->update();
}

// A choice during a wait (a listing, a search) would list into, or set up
// from, what the wait is still filling: it is taken back, whichever way it
// was made (an accessibility action reaches the list past any hold).
bool refusedDuringWait(QTreeWidget *list)
{
    if (!WaitState::running())
        return false;
    clearChoice(list);
    return true;
}

} // namespace

void wdwMain::lstDatabaseNames_Change()
{
    if (refusedDuringWait(lstDatabaseNames))
        return;
    modCommon::BoldHighlightedCell(lstDatabaseNames);
    m_selection.schema.clear();
    m_selection.tableView.clear();
    const QString text = browse(lstDatabaseNames)->selectedText();
    if (!text.isEmpty()) {
        m_selection.database = text;
        clearChoice(lstDatabaseNames);
        // The level below a database: its schemas where the kind has them,
        // else its tables and views.
        const ConnectionDetails details = connectionDetails();
        if (hasSchemas(details.kind))
            PopulateSchemas(details);
        else if (hasDatabases(details.kind))
            PopulateListTablesViews(details, QString());
    } else {
        browse(lstSchemaNames)->deleteAllRows();
        browse(lstTableViewNames)->deleteAllRows();
    }
    browse(lstTableViewNames)->setWidthExpression(QStringLiteral("100%"));
    Event_EnableMenuItems();
}

void wdwMain::lstSchemaNames_Change()
{
    if (refusedDuringWait(lstSchemaNames))
        return;
    modCommon::BoldHighlightedCell(lstSchemaNames);
    m_selection.tableView.clear();
    const QString text = browse(lstSchemaNames)->selectedText();
    if (!text.isEmpty()) {
        m_selection.schema = text;
        clearChoice(lstSchemaNames);
        const ConnectionDetails details = connectionDetails();
        if (hasSchemas(details.kind))
            PopulateListTablesViews(details, m_selection.schema);
    } else {
        browse(lstTableViewNames)->deleteAllRows();
    }
    Event_EnableMenuItems();
}

void wdwMain::lstTableViewNames_Change()
{
    if (refusedDuringWait(lstTableViewNames))
        return;
    m_selection.tableView = browse(lstTableViewNames)->selectedText();
    HideAllSearchFields();
    modCommon::BoldHighlightedCell(lstTableViewNames);
    Event_EnableMenuItems();
    if (m_selection.tableView.isEmpty()) {
        lstTableViewNames->setToolTip(QString());
        return;
    }
    lstTableViewNames->setToolTip(QStringLiteral("Selected Table/View: ") + m_selection.tableView);

    int rowCount = 0;
    // The load waits under the status window, which is gone when it returns.
    const Outcome loaded = PopulatePopCriteriaSortDisplayFieldNames(connectionDetails(), m_selection.schema,
                                                                    m_selection.tableView, rowCount);
    if (!loaded) {
        // Stopped: nothing more is shown. Failed: the sentence, then why.
        modCommon::ShowFailure(loaded,
                               {modCommon::Wording::SentenceThenCause,
                                QStringLiteral("An error occurred trying to set up search form.")},
                               this);
        return;
    }
    for (int row = 0; row < rowCount; ++row)
        PopulatePopOperators(row, false);
    ShowSearchFields(rowCount);
}

namespace {
// A heading click changes nothing of the choice; switching the heading off
// and on again leaves the list as it was.
bool toggleHeading(QTreeWidget *list)
{
    list->setHeaderHidden(true);
    list->setHeaderHidden(false);
    return false;
}
} // namespace

bool wdwMain::lstDatabaseNames_HeaderPressed(int)
{
    return toggleHeading(lstDatabaseNames);
}

bool wdwMain::lstSchemaNames_HeaderPressed(int)
{
    return toggleHeading(lstSchemaNames);
}

bool wdwMain::lstTableViewNames_HeaderPressed(int)
{
    return toggleHeading(lstTableViewNames);
}
