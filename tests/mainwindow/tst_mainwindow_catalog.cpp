// The browse lists on the test PostgreSQL and MariaDB servers: a catalog made
// here with awkward names (a space, a quote, mixed case, unicode, a
// backquote), what each list shows, the choice of a database or schema, and
// the failures the user is told about. The databases and the login made here
// carry the run's tag, so that runs sharing a server keep apart.
#include "MainWindowTestSupport.h"

#include "ui/BrowseLists.h"
#include "testsupport/TestSupport.h"

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

// Each server gets its own catalog database. Both names come from the same stem through
// uniqueName, and each is used only with its own server's connections.
const QString kPgDatabase = uniqueName(QStringLiteral("palomir_mw_catalog"));
const QString kMyDatabase = uniqueName(QStringLiteral("palomir_mw_catalog"));
// A MySQL database whose name holds a backquote, the character MySQL quotes names with.
// choosingDatabase checks that it can be listed and chosen.
const QString kMyBackquoted = uniqueName(QStringLiteral("palomir_mw_b`q"));
// A dash cannot stand in an unquoted MySQL name, so this database is reached only through a quoted
// name.
const QString kMyDashed = uniqueName(QStringLiteral("palomir_mw-dash"));
// A login of its own that may not read the catalog of kPgDatabase.
const QString kPgReader = uniqueName(QStringLiteral("palomir_mw_reader"));
// Used in the create role statement and in the connection details of
// refusedCatalogStatementShowsFixedSentence. It holds no quote, so the single quotes around %2 in
// that statement are enough.
const QString kPgReaderPassword = QStringLiteral("palomir_mw_pw");

// Runs one statement. On failure the statement and the outcome's text go out as a warning, so a
// QVERIFY around the call shows which statement failed and why, not a bare false. Only the
// outcome's truth value is tested.
bool exec(DatabaseConnection &conn, const QString &sql)
{
    const Outcome done = conn.Execute(sql);
    if (done)
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(done.text));
    return false;
}

// Takes the list by value and sorts the copy, so the caller's list keeps its order. It is used
// where the listing's order is not part of what is checked.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Gives access to widthExpression on the window's browse lists. The static_cast checks nothing at
// run time, so it is applied only to the window's three browse lists.
BrowseList *browse(QTreeWidget *l)
{
    return static_cast<BrowseList *>(l);
}

} // namespace

// QtTest runs the private slots in the order declared. initTestCase runs once before all tests and
// cleanupTestCase once after them, and each test runs once for every row its _data slot adds.
class TestMainWindowCatalog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void listsDatabases_data();
    void listsDatabases();
    void choosingDatabase_data();
    void choosingDatabase();
    void choosingSchemaListsTablesAndViews_data();
    void choosingSchemaListsTablesAndViews();
    void failedConnectionShowsDriverText_data();
    void failedConnectionShowsDriverText();
    void refusedCatalogStatementShowsFixedSentence_data();
    void refusedCatalogStatementShowsFixedSentence();

private:
    // Set in initTestCase as soon as a server's admin connection opens, before anything is made
    // there. cleanupTestCase drops objects only on the servers where it was set.
    bool m_pg = false;
    bool m_my = false;
};

// A server that is not configured is skipped here, and its rows are skipped by REQUIRE_SERVER. A
// failed QVERIFY in initTestCase makes QtTest skip every test, so a half-built catalog is never
// tested.
void TestMainWindowCatalog::initTestCase()
{
    if (serverConfigured(QStringLiteral("PostgreSQL"))) {
        DatabaseConnection admin;
        QVERIFY(openServer(admin, QStringLiteral("PostgreSQL")));
        m_pg = true; // what is made from here on is dropped at the end
        QVERIFY(exec(admin, QStringLiteral("create database %1").arg(kPgDatabase)));
        QVERIFY(exec(admin, QStringLiteral("create role %1 login password '%2'").arg(kPgReader, kPgReaderPassword)));

        // In PostgreSQL, schemas and tables belong to the database the session is in. They are
        // therefore made over a second connection into kPgDatabase, not over the admin one.
        DatabaseConnection db;
        QVERIFY(openServer(db, QStringLiteral("PostgreSQL"), kPgDatabase));
        // The pgadmin schema is made but is not among the schemas that choosingDatabase_data
        // expects, so the listing is checked to leave it out. Both revokes act inside this
        // database only, and refusedCatalogStatementShowsFixedSentence relies on that.
        for (const char *sql : {
                 "create schema \"O'Brien\"",
                 "create schema \"Sales Ünï\"",
                 "create schema pgadmin",
                 "create table plain_table (id integer)",
                 "create table \"Mixed Case\" (id integer)",
                 "create table \"it's\" (id integer)",
                 "create table \"ünïcode_表\" (id integer)",
                 "create view v_view as select * from plain_table",
                 "create table \"O'Brien\".orders (id integer)",
                 "create view \"O'Brien\".\"Big Orders\" as select * from \"O'Brien\".orders",
                 "create table \"Sales Ünï\".\"Q1 Sales\" (id integer)",
                 // The reader may log in but not read the catalog of this database.
                 "revoke usage on schema information_schema from public",
                 "revoke select on pg_catalog.pg_namespace from public",
             })
            QVERIFY(exec(db, QString::fromUtf8(sql)));
    }
    // MySQL has no schema level: a database holds the tables directly. Everything is therefore
    // made over the one admin connection, with each name qualified by its database.
    if (serverConfigured(QStringLiteral("MySQL"))) {
        DatabaseConnection admin;
        QVERIFY(openServer(admin, QStringLiteral("MySQL")));
        // %1 the catalog database, %2 the one with a backquote, %3 the one with a dash.
        const QString catalog = backquoted(kMyDatabase), withBackquote = backquoted(kMyBackquoted),
                      withDash = backquoted(kMyDashed);
        m_my = true;
        QVERIFY(exec(admin, QStringLiteral("create database %1 character set utf8mb4").arg(catalog)));
        QVERIFY(exec(admin, QStringLiteral("create database %1").arg(withBackquote)));
        QVERIFY(exec(admin, QStringLiteral("create database %1").arg(withDash)));
        // The placeholders are filled by plain text replacement rather than QString::arg, because
        // most statements lack %2 and %3 and arg warns about a missing placeholder. The doubled
        // backquote in back``tick is MySQL's escape, so that table is named back`tick, as
        // choosingDatabase_data expects.
        for (const char *sql : {
                 "create table %1.plain_table (id integer)",
                 "create table %1.`Mixed Case` (id integer)",
                 "create table %1.`it's` (id integer)",
                 "create table %1.`ünïcode_表` (id integer)",
                 "create table %1.`back``tick` (id integer)",
                 "create view %1.v_view as select * from %1.plain_table",
                 "create table %2.inside (id integer)",
                 "create table %3.dashed (id integer)",
             })
            QVERIFY(exec(admin, QString::fromUtf8(sql)
                                    .replace(QLatin1String("%1"), catalog)
                                    .replace(QLatin1String("%2"), withBackquote)
                                    .replace(QLatin1String("%3"), withDash)));
    }
}

// The window is deleted first. Then each server's objects are dropped only if initTestCase got as
// far as making them there. Failures here only warn, so one failed drop does not stop the others.
// On PostgreSQL, with (force) ends sessions still open on the database, which would otherwise
// refuse the drop.
void TestMainWindowCatalog::cleanupTestCase()
{
    delete wdwMain::existing();
    if (m_pg) {
        DatabaseConnection admin;
        if (openServer(admin, QStringLiteral("PostgreSQL"))) {
            exec(admin, QStringLiteral("drop database if exists %1 with (force)").arg(kPgDatabase));
            exec(admin, QStringLiteral("drop role if exists %1").arg(kPgReader));
        }
    }
    if (m_my) {
        DatabaseConnection admin;
        if (openServer(admin, QStringLiteral("MySQL"))) {
            // Every name goes through backquoted, since two of them hold a backquote or a dash.
            for (const QString &database : {kMyDatabase, kMyBackquoted, kMyDashed})
                exec(admin, QStringLiteral("drop database if exists %1").arg(backquoted(database)));
        }
    }
}

// Only names that must or must not appear are given. template0 and template1 are PostgreSQL's
// template databases, which the listing must leave out. On MySQL, information_schema must be
// listed and nothing is ruled out.
void TestMainWindowCatalog::listsDatabases_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // Other tests make databases of their own on the same servers at the same
    // time, so the whole list cannot be known; these names can.
    QTest::newRow("PostgreSQL") << "PostgreSQL" << QStringList{kPgDatabase, QStringLiteral("postgres")}
                                << QStringList{QStringLiteral("template0"), QStringLiteral("template1")};
    QTest::newRow("MySQL") << "MySQL"
                           << QStringList{kMyDatabase, kMyBackquoted, kMyDashed, QStringLiteral("information_schema")}
                           << QStringList();
}

// The three lists are filled with a junk row first. The checks then show that a database listing
// replaces its own rows and empties the schema and table lists, with no message, an icon on every
// row and nothing selected.
void TestMainWindowCatalog::listsDatabases()
{
    QFETCH(QString, type);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    REQUIRE_SERVER(type);

    wdwMain *w = freshWindow();
    connectToServer(w, type);
    fillJunk(w->lstDatabaseNames);
    fillJunk(w->lstSchemaNames);
    fillJunk(w->lstTableViewNames);
    MessageRecorder messages;
    w->PopulateDatabases(w->connectionDetails());
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(messages.messages.isEmpty());

    const QStringList listed = rows(w->lstDatabaseNames);
    for (const QString &name : present)
        QVERIFY2(listed.contains(name), qPrintable(name + QStringLiteral(" missing from ") + listed.join(", ")));
    for (const QString &name : absent)
        QVERIFY2(!listed.contains(name), qPrintable(name));
    // A set of the names as large as the list means no name is listed twice. For example, rows a,
    // b, a give a set of 2 against 3 rows and fail.
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
    QVERIFY(!listed.contains(QStringLiteral("left over")));
    QCOMPARE(w->lstSchemaNames->topLevelItemCount(), 0);
    QCOMPARE(w->lstTableViewNames->topLevelItemCount(), 0);
    for (int i = 0; i < w->lstDatabaseNames->topLevelItemCount(); ++i)
        QVERIFY(!w->lstDatabaseNames->topLevelItem(i)->icon(0).isNull());
    QVERIFY(w->lstDatabaseNames->selectedItems().isEmpty());
}

// On PostgreSQL, choosing a database lists its schemas, and the table list stays empty until a
// schema is chosen. On MySQL it lists the database's tables and views at once, and the schema list
// stays empty.
void TestMainWindowCatalog::choosingDatabase_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QStringList>("schemas"); // the schema list afterwards, in any order
    QTest::addColumn<QStringList>("tables");  // the table list afterwards, in any order
    QTest::newRow("PostgreSQL lists schemas")
        << "PostgreSQL" << kPgDatabase
        << QStringList{"public", "information_schema", "O'Brien", "Sales Ünï"} << QStringList();
    QTest::newRow("MySQL lists tables and views")
        << "MySQL" << kMyDatabase << QStringList()
        << QStringList{"plain_table", "Mixed Case", "it's", "ünïcode_表", "back`tick", "v_view"};
    QTest::newRow("MySQL database with a backquote") << "MySQL" << kMyBackquoted << QStringList()
                                                     << QStringList{"inside"};
    QTest::newRow("MySQL database with a dash") << "MySQL" << kMyDashed << QStringList() << QStringList{"dashed"};
}

// A schema and a table are set first, so the checks show that choosing a database forgets both.
void TestMainWindowCatalog::choosingDatabase()
{
    QFETCH(QString, type);
    QFETCH(QString, database);
    QFETCH(QStringList, schemas);
    QFETCH(QStringList, tables);
    REQUIRE_SERVER(type);

    wdwMain *w = freshWindow();
    connectToServer(w, type);
    w->setSchemaName(QStringLiteral("earlier schema"));
    w->setTableViewName(QStringLiteral("earlier table"));
    MessageRecorder messages;
    w->PopulateDatabases(w->connectionDetails());
    QVERIFY(TestSupport::waitsEnd());
    QTreeWidgetItem *row = rowNamed(w->lstDatabaseNames, database);
    QVERIFY(row);
    w->lstDatabaseNames->setCurrentItem(row);
    QVERIFY(TestSupport::waitsEnd());

    // QList::value gives an empty message when nothing was recorded, so the failure text never
    // reads past the end of the list.
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
    QCOMPARE(w->DatabaseName(), database);
    QCOMPARE(w->SchemaName(), QString());
    QCOMPARE(w->TableViewName(), QString());
    QCOMPARE(sorted(rows(w->lstSchemaNames)), sorted(schemas));
    QCOMPARE(sorted(rows(w->lstTableViewNames)), sorted(tables));
    // The chosen row stays selected (a screen reader reads it so), and bold.
    QCOMPARE(w->lstDatabaseNames->selectedItems(), QList<QTreeWidgetItem *>{row});
    QCOMPARE(boldRows(w->lstDatabaseNames), QStringList{database});
    // After a database choice, the table list's width expression is 100% on both servers. A schema
    // choice and the table listings of the form tests give 200%.
    QCOMPARE(browse(w->lstTableViewNames)->widthExpression(), QStringLiteral("100%"));
    for (QTreeWidget *list : {w->lstSchemaNames, w->lstTableViewNames})
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            QVERIFY(!list->topLevelItem(i)->icon(0).isNull());

    // A click on the chosen database lists afresh.
    w->setSchemaName(QStringLiteral("again"));
    // Setting the same current item again would change nothing, so the chosen row is clicked with
    // the mouse instead. That needs the window shown and exposed, so that the row has a place on
    // screen.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect cell = w->lstDatabaseNames->visualItemRect(row);
    QTest::mouseClick(w->lstDatabaseNames->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(w->SchemaName(), QString());
    QCOMPARE(sorted(rows(w->lstSchemaNames)), sorted(schemas));
}

// These are compared without sorting, so the order counts. It follows character codes: capitals
// come before small letters and ü after both, so Mixed Case precedes it's and ünïcode_表 comes
// last.
void TestMainWindowCatalog::choosingSchemaListsTablesAndViews_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QStringList>("tables"); // in the listing's order: by name
    QTest::newRow("public") << "public"
                            << QStringList{"Mixed Case", "it's", "plain_table", "v_view", "ünïcode_表"};
    QTest::newRow("a quote in the schema name") << "O'Brien" << QStringList{"Big Orders", "orders"};
    QTest::newRow("unicode and a space") << "Sales Ünï" << QStringList{"Q1 Sales"};
}

// The schema list is filled only by choosing a database, so the database listing and choice come
// first. The database row must stay bold while the schema is chosen.
void TestMainWindowCatalog::choosingSchemaListsTablesAndViews()
{
    QFETCH(QString, schema);
    QFETCH(QStringList, tables);
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));

    wdwMain *w = freshWindow();
    connectToServer(w, QStringLiteral("PostgreSQL"));
    MessageRecorder messages;
    w->PopulateDatabases(w->connectionDetails());
    QVERIFY(TestSupport::waitsEnd());
    w->lstDatabaseNames->setCurrentItem(rowNamed(w->lstDatabaseNames, kPgDatabase));
    QVERIFY(TestSupport::waitsEnd());
    w->setTableViewName(QStringLiteral("earlier table"));
    QTreeWidgetItem *row = rowNamed(w->lstSchemaNames, schema);
    QVERIFY(row);
    w->lstSchemaNames->setCurrentItem(row);
    QVERIFY(TestSupport::waitsEnd());

    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
    QCOMPARE(w->DatabaseName(), kPgDatabase);
    QCOMPARE(w->SchemaName(), schema);
    QCOMPARE(w->TableViewName(), QString());
    QCOMPARE(rows(w->lstTableViewNames), tables);
    QCOMPARE(w->lstSchemaNames->selectedItems(), QList<QTreeWidgetItem *>{row});
    QCOMPARE(boldRows(w->lstSchemaNames), QStringList{schema});
    QCOMPARE(boldRows(w->lstDatabaseNames), QStringList{kPgDatabase});
    QCOMPARE(browse(w->lstTableViewNames)->widthExpression(), QStringLiteral("200%"));
}

// Each listing gets a PostgreSQL row, and MySQL gets rows for databases and tables only, since it
// has no schema listing: five rows in all. driverText is a part of each server's own message for a
// refused password.
void TestMainWindowCatalog::failedConnectionShowsDriverText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("driverText");
    for (const char *listing : {"databases", "schemas", "tables"}) {
        QTest::addRow("PostgreSQL %s", listing) << "PostgreSQL" << listing << "password authentication failed";
        if (QByteArray(listing) != "schemas")
            QTest::addRow("MySQL %s", listing) << "MySQL" << listing << "Access denied for user";
    }
}

// The wrong password is the right one with text appended, so it differs whatever the right one is.
// The database name is set so that the schema and table listings have a database to open.
void TestMainWindowCatalog::failedConnectionShowsDriverText()
{
    QFETCH(QString, type);
    QFETCH(QString, listing);
    QFETCH(QString, driverText);
    REQUIRE_SERVER(type);

    wdwMain *w = freshWindow();
    connectToServer(w, type);
    const QString wrong = w->Password() + QStringLiteral("-wrong");
    const QString database = type == QLatin1String("PostgreSQL") ? kPgDatabase : kMyDatabase;
    for (QTreeWidget *list : {w->lstDatabaseNames, w->lstSchemaNames, w->lstTableViewNames})
        fillJunk(list);
    ConnectionDetails details = w->connectionDetails();
    details.password = wrong;
    details.databaseName = database;
    MessageRecorder messages;
    if (listing == QLatin1String("databases"))
        w->PopulateDatabases(details);
    else if (listing == QLatin1String("schemas"))
        w->PopulateSchemas(details);
    else
        w->PopulateListTablesViews(details, QStringLiteral("public"));
    QVERIFY(TestSupport::waitsEnd());

    QCOMPARE(messages.messages.size(), 1);
    const RecordedMessage &m = messages.messages.first();
    QVERIFY2(m.message.contains(driverText), qPrintable(m.message));
    QCOMPARE(m.icon, 1);
    QCOMPARE(m.title, QStringLiteral("Error"));
    QCOMPARE(m.parent, w);
    // What the listing empties at its start stays empty; the rest is untouched.
    const int emptied = listing == QLatin1String("databases") ? 3 : listing == QLatin1String("schemas") ? 2 : 1;
    // As a worked case, a schemas listing gives emptied = 2. The schema and table lists must then
    // be empty, while the database list still holds its one junk row.
    QCOMPARE(w->lstTableViewNames->topLevelItemCount(), 0);
    QCOMPARE(w->lstSchemaNames->topLevelItemCount(), emptied >= 2 ? 0 : 1);
    QCOMPARE(w->lstDatabaseNames->topLevelItemCount(), emptied >= 3 ? 0 : 1);
    if (listing == QLatin1String("tables"))
        QCOMPARE(browse(w->lstTableViewNames)->widthExpression(), QStringLiteral("200%"));
}

void TestMainWindowCatalog::refusedCatalogStatementShowsFixedSentence_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("schemas") << "schemas" << "An error occurred trying to list schemas.";
    QTest::newRow("tables") << "tables" << "An error occurred trying to list tables and views.";
}

// Here the login works but a catalog statement is refused. The message is then a fixed sentence
// rather than the server's text, unlike the refused password of failedConnectionShowsDriverText.
// No junk is put in first, so the fresh window's lists must simply stay empty.
void TestMainWindowCatalog::refusedCatalogStatementShowsFixedSentence()
{
    QFETCH(QString, listing);
    QFETCH(QString, sentence);
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));

    // The reader logs in, but its catalog statements are refused.
    wdwMain *w = freshWindow();
    connectToServer(w, QStringLiteral("PostgreSQL"));
    ConnectionDetails details = w->connectionDetails();
    details.username = kPgReader;
    details.password = kPgReaderPassword;
    details.databaseName = kPgDatabase;
    MessageRecorder messages;
    if (listing == QLatin1String("schemas"))
        w->PopulateSchemas(details);
    else
        w->PopulateListTablesViews(details, QStringLiteral("public"));
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().message, sentence);
    QCOMPARE(messages.messages.first().icon, 1);
    QCOMPARE(messages.messages.first().title, QStringLiteral("Error"));
    QCOMPARE(messages.messages.first().parent, w);
    QCOMPARE(w->lstSchemaNames->topLevelItemCount() + w->lstTableViewNames->topLevelItemCount(), 0);
}

MAINWINDOW_TEST_MAIN(TestMainWindowCatalog)
#include "tst_mainwindow_catalog.moc"
