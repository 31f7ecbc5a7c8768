/*
 * Tests DatabaseConnection end to end. They cover login failures, reading RecordSet rows by
 * 1-based index and by name, bound values and where a "?" counts as a placeholder, how fast
 * unreachable servers fail, port checking, ODBC connection string quoting, read-only SQLite files,
 * and how refused statements report their Outcome. Server cases use the kLayerTable and kBindTable
 * tables on PostgreSQL and MySQL, and cleanupTestCase drops them once all tests have run. SQLite
 * cases use a file in a fresh QTemporaryDir. Each *_data function feeds its test's rows through
 * QFETCH, and a successful outcome() goes with an empty text throughout.
 */
#include "platform/DatabaseConnection.h"
#include "platform/QueryRowCursor.h"
#include "platform/RowCursor.h"
#include "testsupport/CoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

namespace {
// Tables of this run on the test servers.
const QString kLayerTable = uniqueName(QStringLiteral("db_layer_t"));
const QString kBindTable = uniqueName(QStringLiteral("db_layer_bind"));
} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void serverLogin_data();
    void serverLogin();
    void selectsForwardByNameAndIndex_data() { addDatabaseTypes(); }
    void selectsForwardByNameAndIndex();
    void recordSetOutlivesConnection();
    void boundValuesAreNotSqlText();
    void placeholdersAreNotInsideText_data();
    void placeholdersAreNotInsideText();
    void unreachableServerFailsQuickly_data();
    void unreachableServerFailsQuickly();
    void odbcStringBracesEveryValue();
    void badPortReachesNoServer_data();
    void badPortReachesNoServer();
    void sqliteIsReadOnlyAndNeverCreated();
    void refusedStatementCarriesItsOutcome_data();
    void refusedStatementCarriesItsOutcome();
};

void TestDatabase::cleanupTestCase()
{
    // Both tables are dropped on both servers whichever test made them; "if exists" keeps a table
    // that was never made from failing the drop.
    for (const QString type : {"PostgreSQL", "MySQL"}) {
        DatabaseConnection conn;
        if (serverConfigured(type) && openServer(conn, type))
            execAll(conn, {"drop table if exists " + kLayerTable, "drop table if exists " + kBindTable});
    }
}

void TestDatabase::serverLogin_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expectedError");
    // Each expected error is only a part of the driver's message; serverLogin also requires the
    // user name to appear in it.
    QTest::newRow("PostgreSQL") << "PostgreSQL" << "password authentication failed for user";
    QTest::newRow("MySQL") << "MySQL" << "Access denied for user";
}

void TestDatabase::serverLogin()
{
    QFETCH(QString, type);
    QFETCH(QString, expectedError);
    REQUIRE_SERVER(type);

    // A good login comes first, so the later failure can only come from the changed password.
    DatabaseConnection good(serverTarget(type));
    QVERIFY2(good.Connect(), qPrintable(good.outcome().text));
    QVERIFY(good.outcome().text.isEmpty());

    ConnectionTarget wrong = serverTarget(type);
    // Appending a character always yields a password different from the working one.
    wrong.password += QStringLiteral("x");
    DatabaseConnection bad(wrong);
    QVERIFY(!bad.Connect());
    // The driver's own text, unchanged.
    QVERIFY2(bad.outcome().text.contains(expectedError), qPrintable(bad.outcome().text));
    QVERIFY(bad.outcome().text.contains(wrong.userName));
    QVERIFY(!bad.isConnected());
}


void TestDatabase::selectsForwardByNameAndIndex()
{
    QFETCH(QString, type);
    QTemporaryDir dir;
    DatabaseConnection conn;
    // SQLite works on a private file, so a plain name is enough there; server tables need the
    // run's unique name.
    const QString table = isSqlite(type) ? QStringLiteral("t") : kLayerTable;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    REQUIRE_DATABASE(type);
    QVERIFY(runOn(type, path, {QStringLiteral("create table %1 (id integer, name varchar(20), made date)").arg(table),
                               QStringLiteral("insert into %1 values (1,'one','2024-02-29'),(2,'two',null),"
                                              "(3,'three','2023-01-01')").arg(table)}));
    conn.setTarget(targetFor(type, path));
    QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    // Columns are numbered from 1, so ColumnName(1) is "id" and ColumnName(3) is "made".
    auto rs = conn.SelectSQL(QStringLiteral("select id, name, made from %1 order by id").arg(table));
    QVERIFY2(rs->outcome(), qPrintable(rs->outcome().text));
    QCOMPARE(rs->ColumnCount(), 3);
    QCOMPARE(rs->ColumnName(1), QStringLiteral("id"));
    QCOMPARE(rs->ColumnName(3), QStringLiteral("made"));
    QStringList seen;
    while (rs->NextRecord())
        seen << rs->getString(1) + QLatin1Char('|') + rs->getString(QStringLiteral("NAME")) + QLatin1Char('|') + rs->getString(3);
    QCOMPARE(seen, QStringList({"1|one|2024-02-29", "2|two|", "3|three|2023-01-01"}));
    // Reading past the end keeps returning false and is not an error: the outcome text stays
    // empty.
    QVERIFY(!rs->NextRecord());
    QVERIFY(rs->outcome().text.isEmpty());

    // A refused select still returns a record set, whose outcome is false and carries the driver's
    // text.
    const auto refused = conn.SelectSQL(QStringLiteral("select no_such_column from %1").arg(table));
    QVERIFY(!refused->outcome());
    QVERIFY(!refused->outcome().text.isEmpty());
}

void TestDatabase::recordSetOutlivesConnection()
{
    REQUIRE_SERVER("PostgreSQL");
    std::shared_ptr<RecordSet> rs;
    {
        DatabaseConnection conn;
        QVERIFY(openServer(conn, QStringLiteral("PostgreSQL")));
        // The 5000 rows are all read after conn has been destroyed at the end of this block, so
        // none may depend on the connection still being open.
        rs = conn.SelectSQL(QStringLiteral("select g from generate_series(1, 5000) g"));
        QVERIFY(rs->outcome());
    }
    int n = 0;
    while (rs->NextRecord())
        ++n;
    QCOMPARE(n, 5000);
    QVERIFY(rs->outcome().text.isEmpty());
}

void TestDatabase::boundValuesAreNotSqlText()
{
    REQUIRE_SERVER("MySQL");
    DatabaseConnection conn;
    QVERIFY(openServer(conn, QStringLiteral("MySQL")));
    // Spliced into the SQL as text, this value would make the where clause "name = 'x' or '1'='1'"
    // and match the 'plain' row too. Bound, it matches only itself, so exactly one row comes back.
    const QString hostile = QStringLiteral("x' or '1'='1");
    QVERIFY(conn.Execute(QStringLiteral("create table %1 (name varchar(40))").arg(kBindTable)));
    QVERIFY(conn.Execute(QStringLiteral("insert into %1 values (?), ('plain')").arg(kBindTable), {hostile}));
    auto rs = conn.SelectSQL(QStringLiteral("select name from %1 where name = ?").arg(kBindTable), {hostile});
    QVERIFY2(rs->outcome(), qPrintable(rs->outcome().text));
    QVERIFY2(rs->NextRecord(), qPrintable(rs->outcome().text));
    QCOMPARE(rs->getString(1), hostile);
    QVERIFY(!rs->NextRecord());
}

void TestDatabase::placeholdersAreNotInsideText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("literal");
    // Only the second select item is a placeholder. The others are a string literal, a PostgreSQL
    // nested block comment, an E'' string with an escaped quote, a dollar-quoted string, a quoted
    // name that reads the subquery's column (1), and a line comment.
    QTest::newRow("PostgreSQL") << "PostgreSQL"
                                << "select 'it''s ?', ? /* ? /* ? */ */, E'\\'?', $q$?$q$, \"?\" -- ?\nfrom (select 1 as \"?\") t"
                                << "it's ?|value|'?|?|1";
    // In MySQL, block comments do not nest, a backslash escapes a quote, a double-quoted "?" is a
    // string by default, and backticks quote the name that reads 1.
    QTest::newRow("MySQL") << "MySQL" << "select 'it''s ?', ? /* ? */, '\\'?', \"?\", `?` -- ?\nfrom (select 1 as `?`) t"
                           << "it's ?|value|'?|?|1";
}

// Only a "?" outside literals, quoted names and comments takes a bound value.
void TestDatabase::placeholdersAreNotInsideText()
{
    QFETCH(QString, type);
    QFETCH(QString, statement);
    QFETCH(QString, literal);
    REQUIRE_SERVER(type);
    DatabaseConnection conn;
    QVERIFY(openServer(conn, type));
    // One bound value is given, so any other "?" taken as a placeholder would change the cells or
    // the statement's outcome.
    auto rs = conn.SelectSQL(statement, {QStringLiteral("value")});
    QVERIFY2(rs->NextRecord(), qPrintable(rs->outcome().text));
    QStringList cells;
    for (int c = 1; c <= rs->ColumnCount(); ++c)
        cells << rs->getString(c);
    QCOMPARE(cells.join(QLatin1Char('|')), literal);
}

void TestDatabase::unreachableServerFailsQuickly_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    for (const char *type : {"PostgreSQL", "MySQL", "SQL Server"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 closed port").arg(type))) << type << "127.0.0.1" << "1";
        // A host under .invalid never resolves. Port 1 on loopback is expected to refuse the
        // connection.
        QTest::newRow(qPrintable(QStringLiteral("%1 unknown host").arg(type))) << type << "no-such-host.invalid" << "1433";
    }
}

void TestDatabase::unreachableServerFailsQuickly()
{
    QFETCH(QString, type);
    QFETCH(QString, host);
    QFETCH(QString, port);
    ConnectionTarget t;
    t.kind = databaseKindOf(type);
    t.host = host;
    t.port = port;
    t.userName = QStringLiteral("u");
    t.password = QStringLiteral("p");
    // The login timeout alone does not pass the test: the connect must give up within
    // kConnectGivesUpWithinMs of wall time.
    t.loginTimeoutSeconds = 10;
    DatabaseConnection conn(t);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!conn.Connect());
    QVERIFY2(timer.elapsed() < kConnectGivesUpWithinMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(!conn.outcome().text.trimmed().isEmpty(), "a failed connect must say why");
}

// Every value is wrapped in braces, and a "}" inside one is doubled. So "sales}x" becomes
// "{sales}}x}", and the ";PWD=evil" in the host cannot start a key of its own.
void TestDatabase::odbcStringBracesEveryValue()
{
    ConnectionTarget t;
    t.kind = databaseKindOf(QStringLiteral("SQL Server"));
    t.host = QStringLiteral("db;PWD=evil");
    t.port = QStringLiteral("1433");
    t.database = QStringLiteral("sales}x");
    t.userName = QStringLiteral("sa");
    t.password = QStringLiteral("p}w;d");
    t.requestEncryption = true;
    QCOMPARE(DatabaseConnection::odbcConnectionString(t),
             QStringLiteral("DRIVER={FreeTDS};SERVER={db;PWD=evil};PORT={1433};DATABASE={sales}}x};UID={sa};PWD={p}}w;d};"
                            "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=request"));
}

void TestDatabase::badPortReachesNoServer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("defaultPort");
    // "%1" stands for a port where something listens, "%2" for it plus 65536.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("expectedError");
    const QString notNumber = QStringLiteral("The port \"{}\" is not a number.");
    const QString outOfRange = QStringLiteral("The port \"{}\" is not between 1 and 65535.");
    const struct {
        const char *type;
        const char *defaultPort;
    } types[] = {{"PostgreSQL", "5432"}, {"MySQL", "3306"}, {"SQL Server", "1433"}};
    for (const auto &t : types) {
        auto row = [&](const char *what, const QString &port, const QString &error) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(t.type, what)))
                << t.type << t.defaultPort << port << QString(error).replace(QLatin1String("{}"), port);
        };
        row("digits then letters", QStringLiteral("%1abc"), notNumber);
        // A parse that stopped at the space, the dot or the letters would yield the listening
        // port; these rows must be rejected as not numbers.
        row("two numbers", QStringLiteral("%1 %1"), notNumber);
        row("decimal", QStringLiteral("%1.0"), notNumber);
        row("zero", QStringLiteral("0"), outOfRange);
        // A minus sign makes the value out of range rather than not a number.
        row("negative", QStringLiteral("-%1"), outOfRange);
        row("above 65535", QStringLiteral("70000"), outOfRange);
        // With p = 40000, "%2" becomes "105536", which a 16-bit wrap turns back into 40000, the
        // listening port.
        row("wraps to a listening port", QStringLiteral("%2"), outOfRange);
    }
}

// A port that is not a valid port number must fail the connect with a text
// naming it, and must neither fall back to the driver's default port nor reach
// whatever a lenient parse of it would name.
void TestDatabase::badPortReachesNoServer()
{
    QFETCH(QString, type);
    QFETCH(QString, defaultPort);
    QFETCH(QString, port);
    QFETCH(QString, expectedError);

    // The system picks a free loopback port, so the value of p differs from run to run.
    QTcpServer listening;
    QVERIFY(listening.listen(QHostAddress::LocalHost));
    const quint16 p = listening.serverPort();
    // Taken already on some machines; then only the other checks apply.
    QTcpServer atDefault;
    atDefault.listen(QHostAddress::LocalHost, defaultPort.toUShort());

    // Replacing in both strings keeps the expected message naming the exact port text that was
    // tried.
    for (QString *text : {&port, &expectedError})
        text->replace(QLatin1String("%1"), QString::number(p)).replace(QLatin1String("%2"), QString::number(p + 65536));
    ConnectionTarget t;
    t.kind = databaseKindOf(type);
    t.host = QStringLiteral("127.0.0.1");
    t.port = port;
    t.userName = QStringLiteral("u");
    t.password = QStringLiteral("p");
    // A short timeout bounds the wait in case a connect were attempted after all.
    t.loginTimeoutSeconds = 2;
    DatabaseConnection conn(t);
    QVERIFY(!conn.Connect());
    // The whole text is compared, not a part of it, so it must be exactly the message built in the
    // data function.
    QCOMPARE(conn.outcome().text, expectedError);
    QVERIFY(!conn.isConnected());
    // A connect to this machine is accepted by the system before the client's
    // connect returns: had one been made, it would be waiting already.
    QVERIFY2(!listening.waitForNewConnection(0), "the connect reached a port it was not given");
    QVERIFY2(!atDefault.isListening() || !atDefault.waitForNewConnection(0), "the connect went to the default port");
}

// All three files sit in one temporary folder: a missing one, one of junk, and a real database.
void TestDatabase::sqliteIsReadOnlyAndNeverCreated()
{
    QTemporaryDir dir;
    ConnectionTarget t;
    t.kind = databaseKindOf(QStringLiteral("SQLite"));

    t.file = dir.filePath(QStringLiteral("missing.sqlite"));
    DatabaseConnection missing(t);
    QVERIFY(!missing.Connect());
    QVERIFY(!missing.outcome().text.isEmpty());
    // A failed open of a missing file must not leave an empty database behind.
    QVERIFY(!QFile::exists(t.file));

    t.file = dir.filePath(QStringLiteral("junk.sqlite"));
    {
        QFile f(t.file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' lack SQLite's file header, so the driver reports "not a database".
        f.write(QByteArray(4096, 'x'));
    }
    DatabaseConnection junk(t);
    QVERIFY(!junk.Connect());
    QVERIFY2(junk.outcome().text.contains(QStringLiteral("not a database")), qPrintable(junk.outcome().text));

    t.file = dir.filePath(QStringLiteral("real.sqlite"));
    QVERIFY(writeSqliteFile(t.file, {QStringLiteral("create table t (x)")}));
    DatabaseConnection real(t);
    QVERIFY(real.Connect());
    // The connect succeeds, but any write is refused, so the file is opened read-only.
    const Outcome refused = real.Execute(QStringLiteral("insert into t values (1)"));
    QVERIFY(!refused);
    QVERIFY2(refused.text.contains(QStringLiteral("readonly")), qPrintable(refused.text));
}

void TestDatabase::refusedStatementCarriesItsOutcome_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("error");
    // The driver's own text names the table it did not find.
    for (const char *type : {"SQLite", "PostgreSQL", "MySQL"})
        QTest::newRow(type) << type << true << "db_layer_never_made";
    // This row never connects; SQLite is used because it needs no server.
    QTest::newRow("not connected") << "SQLite" << false << "Not connected.";
}

// A statement the database refuses still answers rows, never null: rows
// that end at once and say why, with the driver's text and the code of a
// failed statement (a window shows its fixed sentence for that code, and
// the driver's text only for a connection that did not open). The
// connection's own outcome stays its connect's.
void TestDatabase::refusedStatementCarriesItsOutcome()
{
    QFETCH(QString, type);
    QFETCH(bool, connect);
    QFETCH(QString, error);
    REQUIRE_DATABASE(type);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.sqlite"));
    // For servers the path goes unused; for SQLite a real file lets the connect succeed, so only
    // the missing table is refused.
    QVERIFY(!isSqlite(type) || writeSqliteFile(path, {QStringLiteral("create table t (x)")}));
    DatabaseConnection conn(targetFor(type, path));
    if (connect)
        QVERIFY2(conn.Connect(), qPrintable(conn.outcome().text));
    const QString statement = QStringLiteral("select * from db_layer_never_made");

    struct NoRows : RowSink {
        int rows = 0;
        void addRow(const QByteArrayView *, int) override { ++rows; }
    } sink;
    // A refusal must carry ResultStatementFailed and the driver's text naming the table, or "Not
    // connected." when no connect was made.
    const auto expectRefused = [&](const Outcome &outcome, const char *what) {
        QVERIFY2(outcome.code == ResultStatementFailed, what);
        QVERIFY2(outcome.text.contains(error), qPrintable(QLatin1String(what) + QLatin1String(": ") + outcome.text));
    };

    const std::shared_ptr<RecordSet> rs = conn.SelectSQL(statement);
    QVERIFY(rs);
    QVERIFY(!rs->NextRecord());
    QCOMPARE(rs->ColumnCount(), 0);
    expectRefused(rs->outcome(), "SelectSQL");

    const std::unique_ptr<RowCursor> rows = conn.openRows(statement);
    QVERIFY(rows);
    QVERIFY(!rows->next(sink));
    QVERIFY(rows->headings().isEmpty());
    expectRefused(rows->outcome(), "openRows");

    // Only with an open connection is a QueryRowCursor opened directly on conn.database(), with
    // the connection's interrupter.
    if (connect) {
        const std::unique_ptr<RowCursor> generic =
            QueryRowCursor::open(conn.database(), statement, conn.interrupter(), {});
        QVERIFY(generic);
        QVERIFY(!generic->next(sink));
        expectRefused(generic->outcome(), "generic reader");
    }
    QCOMPARE(sink.rows, 0);
    expectRefused(conn.Execute(QStringLiteral("delete from db_layer_never_made")), "Execute");
    // The connection's own outcome stays true after the refusals. That holds even for the row that
    // never connected.
    QVERIFY(conn.outcome());
    // Refused statements neither close an open connection nor open one.
    QCOMPARE(conn.isConnected(), connect);
}

// Runs the tests with a QCoreApplication, without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
