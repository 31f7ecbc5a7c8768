/*
 * Tests how ConnectionRecipe turns a purpose (server check, database listing or database work) and
 * typed connection details into a JDBC URL, a driver class, a ConnectionTarget and an opened
 * connection. Data-driven slots pair each purpose with a database type and the expected result.
 * urls and targets check pure mapping and need no server, while serverCheck first calls
 * REQUIRE_SERVER for its type and then logs in for real. details() builds the input exactly as
 * typed, so the tests can show which blanks the recipe strips. The last two slots cover a SQL
 * Server failure within a time bound and SQLite files that are opened but never created.
 */
#include "core/connections/ConnectionRecipe.h"
#include "platform/ProgramSettings.h"
#include "testsupport/CoreTestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using ConnectionRecipe::Purpose;
using namespace TestSupport;

// Registers Purpose with Qt's meta-type system so it can serve as a QTest column type and be read
// back with QFETCH.
Q_DECLARE_METATYPE(ConnectionRecipe::Purpose)

namespace {
// Copies each string unchanged, blanks included, and sets kind from databaseKindOf, so any
// trimming seen in a test comes from the recipe.
ConnectionDetails details(const QString &type, const QString &host, const QString &port, const QString &user,
                          const QString &password, const QString &database = QString(),
                          const QString &file = QString())
{
    ConnectionDetails d;
    d.kind = databaseKindOf(type);
    d.host = host;
    d.port = port;
    d.username = user;
    d.password = password;
    d.databaseName = database;
    d.databaseFile = file;
    return d;
}
} // namespace

class TestConnectionRecipe : public QObject {
    Q_OBJECT
private slots:
    void urls_data();
    void urls();
    void workUrlWithNoDatabaseChosen();
    void targets_data();
    void targets();
    void serverCheck_data();
    void serverCheck();
    void sqlServerFailsThroughFreeTds();
    void sqliteFileIsOnlyOpened();
};

// For listing, the rows expect SQL Server to open "master" and PostgreSQL to open "postgres",
// while MySQL's URL names no database. Only the work rows carry "sales".
void TestConnectionRecipe::urls_data()
{
    QTest::addColumn<Purpose>("purpose");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("driverClass");
    const QString jtds = QStringLiteral("net.sourceforge.jtds.jdbc.Driver");
    const QString mysql = QStringLiteral("com.mysql.jdbc.Driver");
    const QString pg = QStringLiteral("org.postgresql.Driver");
    // host "db.example", port "1234", database "sales"
    QTest::newRow("SQL Server, server check") << Purpose::ServerCheck << "SQL Server"
        << "jdbc:jtds:sqlserver://db.example:1234;ssl=request;useCursors=true;loginTimeout=10" << jtds;
    QTest::newRow("SQL Server, database listing") << Purpose::DatabaseListing << "SQL Server"
        << "jdbc:jtds:sqlserver://db.example:1234/master;ssl=request;useCursors=true;loginTimeout=10" << jtds;
    QTest::newRow("SQL Server, database work") << Purpose::DatabaseWork << "SQL Server"
        << "jdbc:jtds:sqlserver://db.example:1234/sales;ssl=request;useCursors=true;loginTimeout=10" << jtds;
    QTest::newRow("MySQL, server check") << Purpose::ServerCheck << "MySQL"
        << "jdbc:mysql://db.example:1234?useSSL=true" << mysql;
    QTest::newRow("MySQL, database listing") << Purpose::DatabaseListing << "MySQL"
        << "jdbc:mysql://db.example:1234?useSSL=true" << mysql;
    QTest::newRow("MySQL, database work") << Purpose::DatabaseWork << "MySQL"
        << "jdbc:mysql://db.example:1234/sales?useSSL=true" << mysql;
    QTest::newRow("PostgreSQL, server check") << Purpose::ServerCheck << "PostgreSQL"
        << "jdbc:postgresql://db.example:1234/postgres" << pg;
    QTest::newRow("PostgreSQL, database listing") << Purpose::DatabaseListing << "PostgreSQL"
        << "jdbc:postgresql://db.example:1234/postgres" << pg;
    QTest::newRow("PostgreSQL, database work") << Purpose::DatabaseWork << "PostgreSQL"
        << "jdbc:postgresql://db.example:1234/sales" << pg;
    // SQLite and an unrecognised type name both expect an empty URL and an empty driver class.
    QTest::newRow("SQLite has no URL") << Purpose::DatabaseWork << "SQLite" << "" << "";
    QTest::newRow("unknown type") << Purpose::ServerCheck << "Oracle" << "" << "";
}

void TestConnectionRecipe::urls()
{
    QFETCH(Purpose, purpose);
    QFETCH(QString, type);
    QFETCH(QString, url);
    QFETCH(QString, driverClass);
    const DatabaseKind kind = databaseKindOf(type);
    // The padded call must give the same string as this one, so trimming happens inside jdbcUrl.
    QCOMPARE(ConnectionRecipe::jdbcUrl(purpose, kind, "db.example", "1234", "sales"), url);
    // Typed blanks around host and port do not reach the URL.
    QCOMPARE(ConnectionRecipe::jdbcUrl(purpose, kind, "  db.example\t", " 1234 ", "sales"), url);
    QCOMPARE(ConnectionRecipe::driverClass(kind), driverClass);
}

// The database name goes in as it stands, so an empty one leaves MySQL's and
// PostgreSQL's "/" in place; SQL Server's URL then names no database.
void TestConnectionRecipe::workUrlWithNoDatabaseChosen()
{
    const auto work = [](const char *type) {
        return ConnectionRecipe::jdbcUrl(Purpose::DatabaseWork, databaseKindOf(QLatin1String(type)), "h", "1", "");
    };
    // The expected SQL Server URL has no "/" before its options, unlike the MySQL and PostgreSQL
    // lines below it.
    QCOMPARE(work("SQL Server"), QStringLiteral("jdbc:jtds:sqlserver://h:1;ssl=request;useCursors=true;loginTimeout=10"));
    QCOMPARE(work("MySQL"), QStringLiteral("jdbc:mysql://h:1/?useSSL=true"));
    QCOMPARE(work("PostgreSQL"), QStringLiteral("jdbc:postgresql://h:1/"));
}

// The database column is what target() must put in t.database. It is empty for the SQL Server and
// MySQL checks and for MySQL listing. It is "master" or "postgres" where the URLs name them. For
// work it is the typed name unchanged, whose ";" and "?" would split a URL. Only PostgreSQL asks
// for no encryption.
void TestConnectionRecipe::targets_data()
{
    QTest::addColumn<Purpose>("purpose");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("encryption");
    QTest::addColumn<int>("loginTimeout");
    QTest::newRow("SQL Server check") << Purpose::ServerCheck << "SQL Server" << "" << true << 10;
    QTest::newRow("SQL Server listing") << Purpose::DatabaseListing << "SQL Server" << "master" << true << 10;
    QTest::newRow("SQL Server work") << Purpose::DatabaseWork << "SQL Server" << "a;b?c=d" << true << 10;
    QTest::newRow("MySQL check") << Purpose::ServerCheck << "MySQL" << "" << true << 10;
    QTest::newRow("MySQL listing") << Purpose::DatabaseListing << "MySQL" << "" << true << 10;
    QTest::newRow("MySQL work") << Purpose::DatabaseWork << "MySQL" << "a;b?c=d" << true << 10;
    QTest::newRow("PostgreSQL check") << Purpose::ServerCheck << "PostgreSQL" << "postgres" << false << 10;
    QTest::newRow("PostgreSQL listing") << Purpose::DatabaseListing << "PostgreSQL" << "postgres" << false << 10;
    QTest::newRow("PostgreSQL work") << Purpose::DatabaseWork << "PostgreSQL" << "a;b?c=d" << false << 10;
}

void TestConnectionRecipe::targets()
{
    QFETCH(Purpose, purpose);
    QFETCH(QString, type);
    QFETCH(QString, database);
    QFETCH(bool, encryption);
    QFETCH(int, loginTimeout);
    // The database name travels as a field of its own, never through the URL text.
    ConnectionDetails d = details(type, " h ", " 1 ", " u ", " p w ", "a;b?c=d");
    // The password " p w " must come back as "p w": the outer blanks are trimmed and the inner
    // space is kept.
    const ConnectionTarget t = ConnectionRecipe::target(purpose, d);
    QCOMPARE(t.kind, databaseKindOf(type));
    QCOMPARE(t.host, QStringLiteral("h"));
    QCOMPARE(t.port, QStringLiteral("1"));
    QCOMPARE(t.userName, QStringLiteral("u"));
    QCOMPARE(t.password, QStringLiteral("p w"));
    QCOMPARE(t.database, database);
    QCOMPARE(t.requestEncryption, encryption);
    QCOMPARE(t.loginTimeoutSeconds, loginTimeout);

    // The system's own login gives neither user name nor password, on SQL Server only.
    d.windowsAuthentication = true;
    const ConnectionTarget own = ConnectionRecipe::target(purpose, d);
    // With windowsAuthentication set, only SQL Server drops the user name and password, so every
    // other type must still report "u" and "p w".
    const bool sqlServer = type == QLatin1String("SQL Server");
    QCOMPARE(own.userName, sqlServer ? QString() : QStringLiteral("u"));
    QCOMPARE(own.password, sqlServer ? QString() : QStringLiteral("p w"));
}

void TestConnectionRecipe::serverCheck_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("checkUrl"); // %1 host, %2 port
    QTest::addColumn<QString>("driverClass");
    QTest::addColumn<QString>("wrongPasswordText");
    QTest::newRow("PostgreSQL") << "PostgreSQL" << "jdbc:postgresql://%1:%2/postgres" << "org.postgresql.Driver"
                                << "password authentication failed for user";
    QTest::newRow("MySQL") << "MySQL" << "jdbc:mysql://%1:%2?useSSL=true" << "com.mysql.jdbc.Driver"
                           << "Access denied for user";
}

void TestConnectionRecipe::serverCheck()
{
    QFETCH(QString, type);
    QFETCH(QString, checkUrl);
    QFETCH(QString, driverClass);
    QFETCH(QString, wrongPasswordText);
    REQUIRE_SERVER(type);
    // serverTarget supplies the host, port, user, password and database that every open below
    // uses.
    const ConnectionTarget s = serverTarget(type);
    const QString classPath = ProgramSettings::connectorPaths();

    // Fields as typed, blanks around each, the password included.
    auto check = ConnectionRecipe::open(Purpose::ServerCheck,
                                        details(type, "  " + s.host + " ", " " + s.port + "\t", " " + s.userName,
                                                s.password + "  "),
                                        classPath);
    QVERIFY2(check->isConnected(), qPrintable(check->outcome().text));
    QCOMPARE(check->Host, checkUrl.arg(s.host, s.port));
    QCOMPARE(check->ClassPath, classPath);
    QCOMPARE(check->DriverClass, driverClass);
    QCOMPARE(check->UserName, s.userName);
    // FetchDirection is 0 for a server check, even a failed one, and 1 for listing and work.
    QCOMPARE(check->FetchDirection, 0);
    if (type == QLatin1String("PostgreSQL")) {
        // The PostgreSQL server check opens the database "postgres".
        auto rs = check->SelectSQL(QStringLiteral("select current_database()"));
        QVERIFY(rs && rs->NextRecord());
        QCOMPARE(rs->getString(1), QStringLiteral("postgres"));
    }

    auto listing = ConnectionRecipe::open(Purpose::DatabaseListing, details(type, s.host, s.port, s.userName, s.password));
    QVERIFY2(listing->isConnected(), qPrintable(listing->outcome().text));
    QCOMPARE(listing->FetchDirection, 1);
    // This open passes no class path, and the connection must not keep one.
    QVERIFY(listing->ClassPath.isEmpty());

    auto work = ConnectionRecipe::open(Purpose::DatabaseWork,
                                       details(type, s.host, s.port, s.userName, s.password, s.database));
    QVERIFY2(work->isConnected(), qPrintable(work->outcome().text));
    QCOMPARE(work->FetchDirection, 1);
    // MySQL names its current database with database(), and PostgreSQL with current_database().
    auto rs = work->SelectSQL(type == QLatin1String("MySQL") ? QStringLiteral("select database()")
                                                             : QStringLiteral("select current_database()"));
    QVERIFY(rs && rs->NextRecord());
    QCOMPARE(rs->getString(1), s.database);

    // Adding "x" to a password that just worked forces a refusal, and the outcome must carry the
    // server's own wording from the data row.
    auto wrong = ConnectionRecipe::open(Purpose::ServerCheck,
                                        details(type, s.host, s.port, s.userName, s.password + QStringLiteral("x")),
                                        classPath);
    QVERIFY(!wrong->isConnected());
    QVERIFY2(wrong->outcome().text.contains(wrongPasswordText), qPrintable(wrong->outcome().text));
    QCOMPARE(wrong->FetchDirection, 0);
}

void TestConnectionRecipe::sqlServerFailsThroughFreeTds()
{
    QElapsedTimer timer;
    timer.start();
    // Nothing is expected to listen on loopback port 1, so the connect fails. Its text must name
    // FreeTDS, and it must give up within kConnectGivesUpWithinMs.
    auto conn = ConnectionRecipe::open(Purpose::ServerCheck, details("SQL Server", "127.0.0.1", "1", "sa", "pw"),
                                       ProgramSettings::connectorPaths());
    QVERIFY(!conn->isConnected());
    QVERIFY2(conn->outcome().text.contains(QStringLiteral("FreeTDS")), qPrintable(conn->outcome().text));
    QVERIFY2(timer.elapsed() < kConnectGivesUpWithinMs, qPrintable(QString::number(timer.elapsed())));
}

void TestConnectionRecipe::sqliteFileIsOnlyOpened()
{
    QTemporaryDir dir;
    // The file lies inside a fresh temporary directory, so it cannot exist yet. The open must fail
    // with a message and must leave no file behind.
    const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
    auto none = ConnectionRecipe::open(Purpose::DatabaseWork, details("SQLite", "h", "1", "u", "p", "d", missing));
    QVERIFY(!none->isConnected());
    QVERIFY(!none->outcome().text.isEmpty());
    QVERIFY(!QFile::exists(missing));

    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    QVERIFY(writeSqliteFile(path, {QStringLiteral("create table t (x)")}));
    // writeSqliteFile has already created table t, so a failed insert here comes from how openFile
    // opens the file, not from a missing table.
    auto conn = ConnectionRecipe::openFile(path);
    QVERIFY2(conn->isConnected(), qPrintable(conn->outcome().text));
    QVERIFY(conn->Host.isEmpty());
    QVERIFY(!conn->Execute(QStringLiteral("insert into t values (1)"))); // read-only
}

QTEST_GUILESS_MAIN(TestConnectionRecipe)
#include "tst_connectionrecipe.moc"
