// The browse lists' contents: databases, schemas, tables and views, read from
// the connected server's catalog or from a SQLite file. Each listing opens its
// own connection from the parameters it is given and drops it at the end.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "ui/BrowseLists.h"
#include "core/connections/MainWindowConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>

namespace {

const QString kSqlServer = QStringLiteral("SQL Server");
const QString kMySql = QStringLiteral("MySQL");
const QString kPostgreSql = QStringLiteral("PostgreSQL");
const QString kSqlite = QStringLiteral("SQLite");

const QString kErrorTitle = QStringLiteral("Error");
const QString kListDatabasesFailed = QStringLiteral("An error occurred trying to list databases.");
const QString kListSchemasFailed = QStringLiteral("An error occurred trying to list schemas.");
const QString kListTablesFailed = QStringLiteral("An error occurred trying to list tables and views.");

// One catalog statement: its text, its bound values and the column to read
// (by name, or the first column when no name is given).
struct CatalogQuery {
    QString sql;
    QVariantList binds;
    QString column;
};

enum class Listing { Done, NotConnected, Failed };

// Lets the window repaint now and then while rows are added; user input
// waits until the listing is done, so no other choice can start meanwhile.
class Yielder {
public:
    Yielder() { m_timer.start(); }
    void operator()()
    {
        if (m_timer.elapsed() >= 30) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_timer.restart();
        }
    }

private:
    QElapsedTimer m_timer;
};

void emptyList(QTreeWidget *list)
{
    static_cast<BrowseList *>(list)->deleteAllRows();
}

// Reads the statement's rows into the list, one row each with the picture.
// A connection that did not open is reported here with the driver's own text.
Listing listInto(wdwMain *w, DatabaseConnection &conn, const CatalogQuery &q, QTreeWidget *list,
                 const QPixmap &picture)
{
    if (!conn.isConnected()) {
        modCommon::ShowMessage(conn.ErrorString(), modCommon::IconCaution, kErrorTitle, w);
        return Listing::NotConnected;
    }
    const std::shared_ptr<RecordSet> rs = conn.SelectSQL(q.sql, q.binds);
    if (!rs)
        return Listing::Failed;
    const int column = q.column.isEmpty() ? 1 : rs->columnIndex(q.column);
    if (column < 1 || column > rs->ColumnCount())
        return Listing::Failed;
    const QIcon icon(picture);
    Yielder yield;
    while (rs->NextRecord()) {
        auto *item = new QTreeWidgetItem(list, QStringList{rs->getString(column)});
        item->setIcon(0, icon);
        yield();
    }
    // Rows read before a failure stay; the failure is still reported.
    return rs->ErrorString().isEmpty() ? Listing::Done : Listing::Failed;
}

QString backquoted(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

} // namespace

void wdwMain::PopulateDatabases(const QString &databaseType, const QString &host, const QString &port,
                                const QString &username, const QString &password)
{
    emptyList(lstDatabaseNames);
    emptyList(lstSchemaNames);
    emptyList(lstTableViewNames);

    CatalogQuery q;
    if (databaseType == kSqlServer)
        q = {QStringLiteral("select name from sysdatabases where name not in ('model','tempdb') order by name"), {},
             QStringLiteral("name")};
    else if (databaseType == kMySql)
        q = {QStringLiteral("show databases"), {}, QString()};
    else if (databaseType == kPostgreSql)
        q = {QStringLiteral("select datname from pg_database where datname not like 'template_%'"), {},
             QStringLiteral("datname")};
    else
        return;

    try {
        const auto conn = openMainWindowConnection(ConnectionRecipe::Purpose::DatabaseListing, databaseType, host,
                                                   port, username, password, QString(), QString(),
                                                   WindowsAuthentication);
        if (listInto(this, *conn, q, lstDatabaseNames, Pictures::database()) == Listing::Failed)
            modCommon::ShowMessage(kListDatabasesFailed, modCommon::IconCaution, kErrorTitle, this);
    } catch (...) {
        modCommon::ShowMessage(kListDatabasesFailed, modCommon::IconCaution, kErrorTitle, this);
    }
}

void wdwMain::PopulateSchemas(const QString &databaseType, const QString &host, const QString &port,
                              const QString &username, const QString &password, const QString &databaseName)
{
    emptyList(lstSchemaNames);
    emptyList(lstTableViewNames);

    CatalogQuery q;
    if (databaseType == kSqlServer)
        q = {QStringLiteral("select distinct table_schema from information_schema.tables union select distinct "
                            "table_schema from information_schema.views order by table_schema"),
             {}, QStringLiteral("table_schema")};
    else if (databaseType == kPostgreSql)
        q = {QStringLiteral("select nspname from pg_namespace where nspname not like 'pg_%'"), {},
             QStringLiteral("nspname")};
    else
        return;

    try {
        const auto conn = openMainWindowConnection(ConnectionRecipe::Purpose::DatabaseWork, databaseType, host, port,
                                                   username, password, databaseName, QString(),
                                                   WindowsAuthentication);
        if (listInto(this, *conn, q, lstSchemaNames, Pictures::database()) == Listing::Failed)
            modCommon::ShowMessage(kListSchemasFailed, modCommon::IconCaution, kErrorTitle, this);
    } catch (...) {
        modCommon::ShowMessage(kListSchemasFailed, modCommon::IconCaution, kErrorTitle, this);
    }
}

void wdwMain::PopulateListTablesViews(const QString &databaseType, const QString &host, const QString &port,
                                      const QString &username, const QString &password,
                                      const QString &databaseName, const QString &schemaName,
                                      const QString &databaseFile)
{
    emptyList(lstTableViewNames);

    bool failed = false;
    try {
        CatalogQuery q;
        std::unique_ptr<DatabaseConnection> conn;
        if (databaseType == kSqlServer || databaseType == kPostgreSql) {
            // The schema name is bound, never written into the statement.
            q = {QStringLiteral("select table_name from information_schema.tables where table_schema = ? union "
                                "select table_name from information_schema.views where table_schema = ? "
                                "order by table_name"),
                 {schemaName, schemaName}, QStringLiteral("table_name")};
        } else if (databaseType == kMySql) {
            q = {QStringLiteral("show tables from ") + backquoted(databaseName), {}, QString()};
        } else if (databaseType == kSqlite) {
            // Tables and views of the file, its own internal tables left out.
            q = {QStringLiteral("select name from sqlite_master where type in ('table','view') "
                                "and name not like 'sqlite\\_%' escape '\\' order by name collate nocase"),
                 {}, QStringLiteral("name")};
        }
        if (!q.sql.isEmpty()) {
            conn = openMainWindowConnection(ConnectionRecipe::Purpose::DatabaseWork, databaseType, host, port,
                                            username, password, databaseName, databaseFile, WindowsAuthentication);
            failed = listInto(this, *conn, q, lstTableViewNames, Pictures::table()) == Listing::Failed;
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        modCommon::ShowMessage(kListTablesFailed, modCommon::IconCaution, kErrorTitle, this);
        return;
    }
    static_cast<BrowseList *>(lstTableViewNames)->setWidthExpression(QStringLiteral("200%"));
}
