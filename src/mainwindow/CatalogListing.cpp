// The browse lists filled from the catalog listings: databases, schemas,
// tables and views, one row each with its picture. Each listing connects
// and reads on a thread of its own while the status window, with its Stop,
// shows, and fills its list once it has read: the window never waits on a
// server.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "core/catalog/CatalogListing.h"
#include "mainwindow/StatusWindowWait.h"
#include "ui/BrowseLists.h"

#include <QIcon>
#include <QPointer>

#include <memory>

namespace {

void emptyList(QTreeWidget *list)
{
    static_cast<BrowseList *>(list)->deleteAllRows();
}

using CatalogRead = std::function<Catalog::Listing(const std::shared_ptr<ConnectionInterrupter> &stop)>;

// Reads a listing on a thread of its own under the status window, and puts
// it into the list once it has come; a connection that did not open is
// shown with the driver's own text, any other failure with failedText. Rows
// read before a failure stay. After a Stop nothing is shown, and the list
// stays empty. then (if given) is told which text was shown, after a Stop too.
void showListing(wdwMain *w, const CatalogRead &read, QTreeWidget *list, const QPixmap &picture,
                 const QString &statusText, const QString &failedText,
                 std::function<void(modCommon::Shown)> then = {})
{
    const QPointer<QTreeWidget> alive(list);
    // The listing is guarded: it answers its failures and never throws.
    readUnderStatusWindow<Catalog::Listing>(
        w, w, statusText, [read](const std::shared_ptr<ConnectionInterrupter> &stop) { return read(stop); },
        [w, alive, picture, failedText, then](std::optional<Catalog::Listing> answer) {
            if (!answer || !alive) {
                if (then)
                    then(modCommon::Shown::Nothing);
                return;
            }
            const QIcon icon(picture);
            QList<QTreeWidgetItem *> items;
            items.reserve(answer->names.size());
            for (const QString &name : std::as_const(answer->names)) {
                auto *item = new QTreeWidgetItem(QStringList{name});
                item->setIcon(0, icon);
                items << item;
            }
            alive->addTopLevelItems(items);
            const modCommon::Shown shown = modCommon::ShowFailure(
                answer->outcome, {modCommon::Wording::OwnTextWhenNotConnected, failedText}, w);
            if (then)
                then(shown);
        });
}

} // namespace

void wdwMain::PopulateDatabases(const ConnectionDetails &details)
{
    emptyList(lstDatabaseNames);
    emptyList(lstSchemaNames);
    emptyList(lstTableViewNames);
    showListing(
        this, [details](const auto &stop) { return Catalog::listDatabases(details, stop); }, lstDatabaseNames,
        Pictures::database(), QStringLiteral("Listing databases."),
        QStringLiteral("An error occurred trying to list databases."));
}

void wdwMain::PopulateSchemas(const ConnectionDetails &details, std::function<void()> then)
{
    emptyList(lstSchemaNames);
    emptyList(lstTableViewNames);
    showListing(
        this, [details](const auto &stop) { return Catalog::listSchemas(details, stop); }, lstSchemaNames,
        Pictures::database(), QStringLiteral("Listing schemas."),
        QStringLiteral("An error occurred trying to list schemas."), [then](modCommon::Shown) {
            if (then)
                then();
        });
}

void wdwMain::PopulateListTablesViews(const ConnectionDetails &details, const QString &schemaName)
{
    PopulateListTablesViews(details, schemaName, {});
}

void wdwMain::PopulateListTablesViews(const ConnectionDetails &details, const QString &schemaName,
                                      std::function<void()> then)
{
    emptyList(lstTableViewNames);
    showListing(
        this, [details, schemaName](const auto &stop) { return Catalog::listTablesViews(details, schemaName, stop); },
        lstTableViewNames, Pictures::table(), QStringLiteral("Listing tables and views."),
        QStringLiteral("An error occurred trying to list tables and views."), [this, then](modCommon::Shown shown) {
            if (shown != modCommon::Shown::Sentence)
                static_cast<BrowseList *>(lstTableViewNames)->setWidthExpression(QStringLiteral("200%"));
            if (then)
                then();
        });
}
