// The hand-over of a proven connection from the connect dialog to the main
// window: connection state, caption, browse lists, first listing, then the
// dialog closes. Only parameters cross over; every main-window operation
// opens its own connection from them.
#include "wdwConnect.h"

#include "mainwindow/HandOverTarget.h"
#include "platform/DatabaseKindDescription.h"
#include "ui/Controls.h"

#include <QLabel>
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

QString captionOf(const ConnectionDetails &c)
{
    const QString type = databaseTypeText(c.kind);
    if (isFileKind(c.kind))
        return type + QStringLiteral(" database: ") + c.databaseFile + QStringLiteral(".");
    return type + QStringLiteral(" host: ") + c.host + QStringLiteral(", port: ") + c.port
        + QStringLiteral(", username: ") + c.username + QStringLiteral(".");
}

void setCaption(QWidget *window, const QString &caption)
{
    if (auto *label = qobject_cast<QLabel *>(findControl(window, QStringLiteral("lblConnection"))))
        label->setText(caption);
}

} // namespace

void wdwConnect::arrangeBrowseLists(DatabaseKind kind)
{
    // The lists of the kind's catalogue levels stand one below the other,
    // and the table list fills the rest of the form's height below them.
    QWidget *window = HandOverTarget::instance()->handOverWindow();
    const int tablesTop = HandOverTarget::tableListTop(kind);
    placeList(window, QStringLiteral("lstDatabaseNames"), levelList(hasDatabases(kind)));
    placeList(window, QStringLiteral("lstSchemaNames"),
              levelList(hasSchemas(kind), hasDatabases(kind) ? HandOverTarget::BrowseListSpacing : 0));
    placeList(window, QStringLiteral("lstTableViewNames"),
              {.top = tablesTop, .height = HandOverTarget::MinimumHeight - tablesTop, .stopSorting = true});
}

void wdwConnect::HandOver(ConnectionDetails connection)
{
    HandOverTarget *target = HandOverTarget::instance();
    QWidget *window = target->handOverWindow();
    window->show();
    window->raise();
    // Brought to the front for the window manager too: it keeps the windows
    // that stand over this one (the first listing's status window) above it.
    window->activateWindow();

    // Only a kind with the system's own login writes that choice; the others
    // leave it as it was.
    if (!describeKind(connection.kind).systemLogin)
        connection.windowsAuthentication = target->connectionDetails().windowsAuthentication;
    target->setConnection(connection); // the password is kept in memory only
    // A schema chosen under an earlier connection means nothing here.
    target->setSchemaName(QString());

    setCaption(window, captionOf(connection));
    arrangeBrowseLists(connection.kind);

    // The first listing: the server's databases, or the file's tables and views.
    const ConnectionDetails details = target->connectionDetails();
    if (hasDatabases(connection.kind))
        target->PopulateDatabases(details);
    else
        target->PopulateListTablesViews(details, QString());
    close();
}
