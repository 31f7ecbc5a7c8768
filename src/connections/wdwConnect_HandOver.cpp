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

// Browse-list placement per type: top and height (-1: unchanged), then
// visibility (-1: unchanged, 0 hidden, 1 shown), then whether its column
// stops sorting.
struct ListPlacement {
    int top;
    int height;
    int visible;
    bool sortNone;
};

void placeList(QWidget *window, const QString &name, const ListPlacement &p)
{
    QWidget *list = findControl(window, name);
    if (!list)
        return;
    if (p.top >= 0 || p.height >= 0)
        list->setGeometry(list->x(), p.top >= 0 ? p.top : list->y(), list->width(),
                          p.height >= 0 ? p.height : list->height());
    if (p.visible >= 0)
        list->setVisible(p.visible == 1);
    if (auto *view = qobject_cast<QTreeView *>(list); view && p.sortNone)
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
    wdwMain *main = wdwMain::instance();
    const QString databases = QStringLiteral("lstDatabaseNames");
    const QString schemas = QStringLiteral("lstSchemaNames");
    const QString tables = QStringLiteral("lstTableViewNames");
    if (kind == DatabaseKind::SqlServer || kind == DatabaseKind::PostgreSql) {
        placeList(main, databases, {-1, -1, 1, true});
        placeList(main, schemas, {100, -1, 1, true});
        placeList(main, tables, {200, 400, -1, true});
    } else if (kind == DatabaseKind::MySql) {
        placeList(main, databases, {-1, -1, 1, true});
        placeList(main, schemas, {-1, -1, 0, false});
        placeList(main, tables, {100, 500, -1, true});
    } else {
        placeList(main, databases, {-1, -1, 0, false});
        placeList(main, schemas, {-1, -1, 0, false});
        placeList(main, tables, {0, 600, -1, true});
    }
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
