// The hand-over of a proven connection from the connect dialog to the main
// window: connection state, caption, browse lists, first listing, then the
// dialog closes. Only parameters cross over; every main-window operation
// opens its own connection from them.
#include "wdwConnect.h"

#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

namespace {

// How the hand-over leaves one browse list: its top and height (Keep: as
// they are), whether it is shown, and whether its column stops sorting.
struct ListPlacement {
    static constexpr int Keep = -1;
    enum class Shown { Keep, Hidden, Visible };

    int top = Keep;
    int height = Keep;
    Shown shown = Shown::Keep;
    bool stopSorting = false;
};

// A list of a level the kind has (shown, its column unsorted) or has not (hidden).
ListPlacement levelList(bool levelShown, int top = ListPlacement::Keep)
{
    if (!levelShown)
        return {.shown = ListPlacement::Shown::Hidden};
    return {.top = top, .shown = ListPlacement::Shown::Visible, .stopSorting = true};
}

void placeList(QWidget *window, const QString &name, const ListPlacement &p)
{
    QWidget *list = findControl(window, name);
    if (!list)
        return;
    if (p.top != ListPlacement::Keep || p.height != ListPlacement::Keep)
        list->setGeometry(list->x(), p.top != ListPlacement::Keep ? p.top : list->y(), list->width(),
                          p.height != ListPlacement::Keep ? p.height : list->height());
    if (p.shown != ListPlacement::Shown::Keep)
        list->setVisible(p.shown == ListPlacement::Shown::Visible);
    if (auto *view = qobject_cast<QTreeView *>(list); view && p.stopSorting)
        view->setSortingEnabled(false);
}

void setCaption(wdwMain *main, const QString &caption)
{
    if (auto *label = qobject_cast<QLabel *>(findControl(main, QStringLiteral("lblConnection"))))
        label->setText(caption);
}

} // namespace

void wdwConnect::arrangeBrowseLists(DatabaseKind kind)
{
    // The lists of the kind's catalogue levels stand one below the other,
    // and the table list fills the rest of the form's height below them.
    wdwMain *main = wdwMain::instance();
    const int tablesTop = wdwMain::tableListTop(kind);
    placeList(main, QStringLiteral("lstDatabaseNames"), levelList(hasDatabases(kind)));
    placeList(main, QStringLiteral("lstSchemaNames"),
              levelList(hasSchemas(kind), hasDatabases(kind) ? wdwMain::BrowseListSpacing : 0));
    placeList(main, QStringLiteral("lstTableViewNames"),
              {.top = tablesTop, .height = wdwMain::MinimumHeight - tablesTop, .stopSorting = true});
}

void wdwConnect::HandOverServer(const QString &databaseType)
{
    wdwMain *main = wdwMain::instance();
    main->show();
    main->raise();

    main->DatabaseType = databaseType;
    main->Host = txtHost->text().trimmed();
    main->Port = txtPort->text().trimmed();
    main->Username = txtUsername->text().trimmed();
    main->Password = txtPassword->text().trimmed(); // kept in memory only
    if (databaseKindOf(databaseType) == DatabaseKind::SqlServer)
        main->WindowsAuthentication = cbxWindowsAuthentication->isEnabled() && cbxWindowsAuthentication->isChecked();
    main->DatabaseFile.clear();
    // A schema chosen under an earlier connection means nothing here.
    main->SchemaName.clear();

    setCaption(main, main->DatabaseType + QStringLiteral(" host: ") + main->Host + QStringLiteral(", port: ")
                         + main->Port + QStringLiteral(", username: ") + main->Username + QStringLiteral("."));
    const ConnectionDetails details = main->connectionDetails();
    arrangeBrowseLists(details.kind);

    main->PopulateDatabases(details);
    close();
}

void wdwConnect::HandOverSQLite(const QString &databaseFile)
{
    wdwMain *main = wdwMain::instance();
    main->show();
    main->raise();

    main->DatabaseType = databaseTypeText(DatabaseKind::Sqlite);
    main->Host.clear();
    main->Port.clear();
    main->Username.clear();
    main->Password.clear();
    main->DatabaseFile = databaseFile;
    main->SchemaName.clear();

    setCaption(main, QStringLiteral("SQLite database: ") + main->DatabaseFile + QStringLiteral("."));
    const ConnectionDetails details = main->connectionDetails();
    arrangeBrowseLists(details.kind);

    main->PopulateListTablesViews(details, QString());
    close();
}
