// Choosing in the browse lists: database, then schema, then table or view.
// Each choice writes the selection state, lists the level below, and a table
// or view sets up the search form under the status window. The chosen row
// stays selected, and bold; a click on a chosen database or schema chooses
// it again (see BrowseList::setChoosesAgainOnClick). During a wait the
// lists are disabled and take no choice (WaitState).
#include "mainwindow/wdwMain.h"

#include "app/modCommon.h"
#include "ui/BrowseLists.h"

#include <QPushButton>
#include <QSignalBlocker>

#include <utility>

namespace {

BrowseList *browse(QTreeWidget *list)
{
    return static_cast<BrowseList *>(list);
}

} // namespace

void wdwMain::lstDatabaseNames_Change()
{
    modCommon::BoldHighlightedCell(lstDatabaseNames);
    m_selection.schema.clear();
    m_selection.tableView.clear();
    // What follows the level below, once it has been listed.
    const auto finish = [this] {
        browse(lstTableViewNames)->setWidthExpression(QStringLiteral("100%"));
        Event_EnableMenuItems();
    };
    const QString text = browse(lstDatabaseNames)->selectedText();
    if (!text.isEmpty()) {
        m_selection.database = text;
        // The level below a database: its schemas where the kind has them,
        // else its tables and views.
        const ConnectionDetails details = connectionDetails();
        if (hasSchemas(details.kind))
            return PopulateSchemas(details, finish);
        if (hasDatabases(details.kind))
            return PopulateListTablesViews(details, QString(), finish);
    } else {
        browse(lstSchemaNames)->deleteAllRows();
        browse(lstTableViewNames)->deleteAllRows();
    }
    finish();
}

void wdwMain::lstSchemaNames_Change()
{
    modCommon::BoldHighlightedCell(lstSchemaNames);
    m_selection.tableView.clear();
    const QString text = browse(lstSchemaNames)->selectedText();
    if (!text.isEmpty()) {
        m_selection.schema = text;
        const ConnectionDetails details = connectionDetails();
        if (hasSchemas(details.kind))
            return PopulateListTablesViews(details, m_selection.schema, [this] { Event_EnableMenuItems(); });
    } else {
        browse(lstTableViewNames)->deleteAllRows();
    }
    Event_EnableMenuItems();
}

void wdwMain::lstTableViewNames_Change()
{
    m_selection.tableView = browse(lstTableViewNames)->selectedText();
    HideAllSearchFields();
    modCommon::BoldHighlightedCell(lstTableViewNames);
    Event_EnableMenuItems();
    if (m_selection.tableView.isEmpty()) {
        lstTableViewNames->setToolTip(QString());
        return;
    }
    lstTableViewNames->setToolTip(QStringLiteral("Selected Table/View: ") + m_selection.tableView);

    // The load reads under the status window, which is gone when its answer comes.
    PopulatePopCriteriaSortDisplayFieldNames(
        connectionDetails(), m_selection.schema, m_selection.tableView, [this](const Outcome &loaded, int rowCount) {
            const bool search = std::exchange(m_searchAfterSetUp, false);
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
            if (search && cmdSearch->isEnabled())
                cmdSearch_Action();
        });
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
