// The browse lists filled from the catalog listings: databases, schemas,
// tables and views, one row each with its picture.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "core/catalog/CatalogListing.h"
#include "platform/EventLoopYield.h"
#include "ui/BrowseLists.h"

#include <QIcon>

namespace {

void emptyList(QTreeWidget *list)
{
    static_cast<BrowseList *>(list)->deleteAllRows();
}

// Reads a listing into the list; a connection that did not open is shown
// with the driver's own text, any other failure with failedText. Rows read
// before a failure stay. Answers which text it showed.
modCommon::Shown showListing(wdwMain *w, const std::function<Catalog::Listing(const Catalog::Yield &)> &listing, QTreeWidget *list,
          const QPixmap &picture, const QString &failedText)
{
    // The window repaints now and then while the names are read.
    EventLoopYield yield;
    const Catalog::Listing answer = listing([&yield] { yield(); });
    const QIcon icon(picture);
    QList<QTreeWidgetItem *> items;
    items.reserve(answer.names.size());
    for (const QString &name : std::as_const(answer.names)) {
        auto *item = new QTreeWidgetItem(QStringList{name});
        item->setIcon(0, icon);
        items << item;
    }
    list->addTopLevelItems(items);
    return modCommon::ShowFailure(answer.outcome, {modCommon::Wording::OwnTextWhenNotConnected, failedText}, w);
}

} // namespace

void wdwMain::PopulateDatabases(const ConnectionDetails &details)
{
    emptyList(lstDatabaseNames);
    emptyList(lstSchemaNames);
    emptyList(lstTableViewNames);
    showListing(this, [&](const Catalog::Yield &yield) { return Catalog::listDatabases(details, yield); },
         lstDatabaseNames, Pictures::database(), QStringLiteral("An error occurred trying to list databases."));
}

void wdwMain::PopulateSchemas(const ConnectionDetails &details)
{
    emptyList(lstSchemaNames);
    emptyList(lstTableViewNames);
    showListing(this, [&](const Catalog::Yield &yield) { return Catalog::listSchemas(details, yield); }, lstSchemaNames,
         Pictures::database(), QStringLiteral("An error occurred trying to list schemas."));
}

void wdwMain::PopulateListTablesViews(const ConnectionDetails &details, const QString &schemaName)
{
    emptyList(lstTableViewNames);
    if (showListing(this, [&](const Catalog::Yield &yield) { return Catalog::listTablesViews(details, schemaName, yield); },
             lstTableViewNames, Pictures::table(), QStringLiteral("An error occurred trying to list tables and views."))
        != modCommon::Shown::Sentence)
        static_cast<BrowseList *>(lstTableViewNames)->setWidthExpression(QStringLiteral("200%"));
}
