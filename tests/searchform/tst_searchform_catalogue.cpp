#include "platform/DatabaseConnection.h"
#include "core/querybuilder/CatalogQueries.h"
#include "core/searchform/ColumnCatalogue.h"
#include "testsupport/CoreTestSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;
using namespace SearchForm;

// Tables of this test program all start with "sf_cat_"; those on the servers
// carry the run's tag.
namespace {

const QString kPgSchema = uniqueName(QStringLiteral("sf_cat_O'Hara"));
const QString kPgTable = uniqueName(QStringLiteral("sf_cat_it's"));
const QString kMyTable = uniqueName(QStringLiteral("sf_cat_order` details"));
const QString kMyView = uniqueName(QStringLiteral("sf_cat_gross"));
const QString kLiteTable = QStringLiteral("sf_cat_it's");

// name:tag:type name, plus :P for the period values, :B for the Boolean values,
// :U for a column without a declared type, :S for a single-precision one and
// :D and a number for the digits its list shows of a number shown rounded,
// :A and its decimals for a column compared at its scale (:R where it is a
// view's, which may hold more decimals), :I for one an index of the table
// starts with.
QString describe(const ColumnCatalogue &c)
{
    QStringList parts;
    for (const CatalogueField &f : c.fields) {
        QString s = f.name + QLatin1Char(':') + QString::number(int(f.tag)) + QLatin1Char(':') + f.typeName;
        if (f.valueList == ValueListKind::Periods)
            s += QStringLiteral(":P");
        else if (f.valueList == ValueListKind::Booleans)
            s += QStringLiteral(":B");
        if (f.untyped)
            s += QStringLiteral(":U");
        if (f.singlePrecision)
            s += QStringLiteral(":S");
        if (f.shownDigits > 0)
            s += QStringLiteral(":D") + QString::number(f.shownDigits);
        if (f.atScale)
            s += QStringLiteral(":A") + QString::number(f.scale);
        if (f.unrounded)
            s += QStringLiteral(":R");
        if (f.indexed)
            s += QStringLiteral(":I");
        parts << s;
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

class TestSearchformCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyColumnType_data();
    void everyColumnType();
    void failures_data();
    void failures();
    void statementsBindNamesAndCountMatchesColumns_data();
    void statementsBindNamesAndCountMatchesColumns();
    void taggedRowsRefuseWhatIsNoTag_data();
    void taggedRowsRefuseWhatIsNoTag();

private:
    bool makePostgres();
    bool makeMySql();
    bool makeSqlite();

    QTemporaryDir m_dir;
    QString m_liteFile;
    bool m_pg = false;
    bool m_my = false;
};

void TestSearchformCatalogue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_liteFile = m_dir.filePath(QStringLiteral("sf_cat.sqlite"));
    QVERIFY(makeSqlite());
    if (serverConfigured(QStringLiteral("PostgreSQL")))
        QVERIFY(m_pg = makePostgres());
    if (serverConfigured(QStringLiteral("MySQL")))
        QVERIFY(m_my = makeMySql());
}

void TestSearchformCatalogue::cleanupTestCase()
{
    DatabaseConnection pg, my;
    if (m_pg && openServer(pg, QStringLiteral("PostgreSQL")))
        execAll(pg, {QStringLiteral("drop schema if exists %1 cascade").arg(doubleQuoted(kPgSchema)),
                     QStringLiteral("drop table if exists public.%1").arg(doubleQuoted(kPgTable))});
    if (m_my && openServer(my, QStringLiteral("MySQL")))
        execAll(my, {QStringLiteral("drop view if exists %1").arg(backquoted(kMyView)),
                     QStringLiteral("drop table if exists %1").arg(backquoted(kMyTable))});
}

bool TestSearchformCatalogue::makePostgres()
{
    DatabaseConnection conn;
    if (!openServer(conn, QStringLiteral("PostgreSQL")))
        return false;
    // Columns of every listed type, with left-out ones in between; a table of
    // the same name in another schema must not leak in.
    return execAll(conn, {
        QStringLiteral("create schema %1").arg(doubleQuoted(kPgSchema)),
        QStringLiteral("create table %1.%2 (").arg(doubleQuoted(kPgSchema), doubleQuoted(kPgTable)) + QStringLiteral(
                       "c_smallint smallint, c_integer integer, c_bytea bytea, c_bigint bigint, "
                       "c_decimal decimal(10,2), c_numeric numeric, c_real real, c_double double precision, "
                       "c_serial serial, c_bigserial bigserial, c_varchar varchar(20), c_charvar character varying, "
                       "c_char char(3), c_character character(2), c_text text, c_money money, "
                       "c_timestamp timestamp, c_timestamptz timestamp with time zone, c_date date, "
                       "c_boolean boolean, c_time time, c_uuid uuid, c_json json, c_interval interval, "
                       "c_timetz time with time zone, c_jsonb jsonb, c_timestamp0 timestamp(0) without time zone, "
                       "c_float4 float4, c_float24 float(24), c_float25 float(25))"),
        QStringLiteral("create table public.%1 (zz integer)").arg(doubleQuoted(kPgTable)),
    });
}

bool TestSearchformCatalogue::makeMySql()
{
    DatabaseConnection conn;
    if (!openServer(conn, QStringLiteral("MySQL")))
        return false;
    return execAll(conn, {
        QStringLiteral("create table %1 (").arg(backquoted(kMyTable)) + QStringLiteral(
                       "c_int int, c_tinyint tinyint(1), c_blob blob, c_decimal decimal(10,2), c_varchar varchar(40), "
                       "c_enum enum('a','b'), c_set set('x','y'), c_enumwords enum('print','update','real'), "
                       "c_datetime datetime, c_date date, c_timestamp timestamp null, c_text text, "
                       "c_tinytext tinytext, c_mediumtext mediumtext, c_longtext longtext, c_time time, "
                       "c_year year, c_bit bit(1), c_point point, c_float float, c_double double, "
                       "c_bigint bigint unsigned, c_char char(3), c_float74 float(7,4), c_real real, "
                       "c_float30 float(30), c_floatunsigned float unsigned, c_double104 double(10,4), "
                       "key (c_float), key (c_double104, c_int), fulltext (c_varchar))"),
        QStringLiteral("create view %1 as select c_int, c_double104, c_double104 * 1.5 as gross from %2")
            .arg(backquoted(kMyView), backquoted(kMyTable)),
    });
}

bool TestSearchformCatalogue::makeSqlite()
{
    return writeSqliteFile(m_liteFile, {
        QStringLiteral("create table \"sf_cat_it's\" ("
                       "c_tinyint TINYINT, c_smallint SMALLINT, c_integer INTEGER, c_char CHAR(3), "
                       "c_varchar VARCHAR(40), c_real REAL, c_double DOUBLE PRECISION, c_date DATE, c_time TIME, "
                       "c_datetime DATETIME, c_money MONEY, c_boolean BOOLEAN, c_decimal DECIMAL(10,2), "
                       "c_blob BLOB, c_clob CLOB, c_longblob LONGBLOB, c_string STRING, c_bigint BIGINT, "
                       "c_json JSON, c_untyped, c_text TEXT, c_floatingpoint FLOATING POINT, "
                       "c_timestamp TIMESTAMP, c_nchar NCHAR(2), c_unsignedbig UNSIGNED BIG INT)"),
        QStringLiteral("create view sf_cat_view as select c_integer, c_integer * 2 as doubled, c_blob "
                       "from \"sf_cat_it's\""),
        QStringLiteral("create table sf_cat_blobs (b BLOB, t TIME, j JSON)"),
        // Indexes that serve a column, and those that do not (a second
        // column, a partial index, an expression).
        QStringLiteral("create index sf_cat_real on \"sf_cat_it's\" (c_real)"),
        QStringLiteral("create index sf_cat_double on \"sf_cat_it's\" (C_DOUBLE, c_integer)"),
        QStringLiteral("create index sf_cat_partial on \"sf_cat_it's\" (c_decimal) where c_decimal > 0"),
        QStringLiteral("create index sf_cat_expression on \"sf_cat_it's\" (c_money + 1)"),
        QStringLiteral("create table sf_cat_keys (a integer, b integer, primary key (b, a))"),
        QStringLiteral("create table sf_cat_rowid (id INTEGER PRIMARY KEY, n integer)"),
    });
}

void TestSearchformCatalogue::everyColumnType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // A plain timestamp (the catalogue's "timestamp without time zone") is a
    // date like the one with a time zone; times, uuid and json stay out.
    // Single precision by any name is told apart; float(25) is a double.
    QTest::newRow("PostgreSQL") << "PostgreSQL" << kPgSchema << kPgTable << 23
        << "c_smallint:2:Numeric|c_integer:2:Numeric|c_bigint:2:Numeric|c_decimal:2:Numeric|c_numeric:2:Numeric|"
           "c_real:2:Numeric:S|c_double:2:Numeric|c_serial:2:Numeric|c_bigserial:2:Numeric|c_varchar:4:Text|"
           "c_charvar:4:Text|c_char:4:Text|c_character:4:Text|c_text:15:Long Text|c_money:11:Currency|"
           "c_timestamp:8:Date/Time:P|c_timestamptz:8:Date/Time:P|c_date:8:Date/Time:P|c_boolean:12:Boolean:B|"
           "c_timestamp0:8:Date/Time:P|c_float4:2:Numeric:S|c_float24:2:Numeric:S|c_float25:2:Numeric";
    // An enum whose values hold "update" and "real" stays Text without periods; point is Numeric.
    // Floats are single precision, with digits or unsigned; real and float(30) are doubles.
    // A float is shown with 6 digits, one with a scale with its decimals; a
    // double with a scale is compared at it.
    QTest::newRow("MySQL") << "MySQL" << QString() << kMyTable << 21
        << "c_int:2:Numeric|c_tinyint:2:Numeric|c_decimal:2:Numeric|c_varchar:4:Text|c_enum:4:Text|c_set:4:Text|"
           "c_enumwords:4:Text|c_datetime:8:Date/Time:P|c_date:8:Date/Time:P|c_timestamp:8:Date/Time:P|"
           "c_text:15:Long Text|c_point:2:Numeric|c_float:2:Numeric:S:D6:I|c_double:2:Numeric|c_bigint:2:Numeric|"
           "c_char:4:Text|c_float74:2:Numeric:S|c_real:2:Numeric|c_float30:2:Numeric|c_floatunsigned:2:Numeric:S:D6|"
           "c_double104:2:Numeric:A4:I";
    // A view's double with a scale may hold more decimals than it shows.
    QTest::newRow("MySQL view") << "MySQL" << QString() << kMyView << 3
                                << "c_int:2:Numeric|c_double104:2:Numeric:A4:R|gross:2:Numeric:A4:R";
    // Any numeric column of a file may hold REAL values, shown with 15 digits.
    QTest::newRow("SQLite table") << "SQLite" << QString() << kLiteTable << 21
        << "c_tinyint:1:Byte:D15|c_smallint:2:Numeric:D15|c_integer:3:Numeric:D15|c_char:4:Text|c_varchar:5:Text|"
           "c_real:6:Numeric:D15:I|c_double:7:Numeric:D15:I|c_date:8:Date/Time:P|c_datetime:10:Date/Time:P|"
           "c_money:11:Currency:D15|c_boolean:12:Boolean:B|c_decimal:13:Numeric:D15|c_clob:15:Long Text|"
           "c_string:18:Text|c_bigint:19:Numeric:D15|c_untyped:5:Text:U:D15|c_text:5:Text|c_floatingpoint:3:Numeric:D15|"
           "c_timestamp:10:Date/Time:P|c_nchar:4:Text|c_unsignedbig:19:Numeric:D15";
    // A view's computed column has no declared type and still lists.
    QTest::newRow("SQLite view") << "SQLite" << QString() << "sf_cat_view" << 2
                                 << "c_integer:3:Numeric:D15|doubled:5:Text:U:D15";
    QTest::newRow("SQLite nothing searchable") << "SQLite" << QString() << "sf_cat_blobs" << 0 << "";
    // The rowid is served by the table itself; a key of two columns by the
    // index it makes, which starts with its first.
    QTest::newRow("SQLite rowid") << "SQLite" << QString() << "sf_cat_rowid" << 2 << "id:3:Numeric:D15:I|n:3:Numeric:D15";
    QTest::newRow("SQLite two-column key") << "SQLite" << QString() << "sf_cat_keys" << 2
                                           << "a:3:Numeric:D15|b:3:Numeric:D15:I";
}

void TestSearchformCatalogue::everyColumnType()
{
    QFETCH(QString, type);
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(int, count);
    QFETCH(QString, expected);
    REQUIRE_DATABASE(type);

    const ConnectionTarget target = targetFor(type, m_liteFile);
    DatabaseConnection conn(target);
    const ColumnCatalogue c = LoadColumnCatalogue(conn, target.database, schema, table);
    QCOMPARE(c.outcome.code, int(ResultOk));
    QCOMPARE(describe(c), expected);
    QCOMPARE(c.searchableCount, count);
    QCOMPARE(c.criteriaRowCount(), qMin(count, 12));
    for (const CatalogueField &f : c.fields)
        QVERIFY2(isSearchableTag(f.tag) && columnTypeName(f.tag) == f.typeName, qPrintable(f.name));
}

void TestSearchformCatalogue::failures_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("result");

    QTest::newRow("MySQL missing table") << "MySQL" << "missing" << int(ResultStatementFailed);
    QTest::newRow("SQLite missing table") << "SQLite" << "missing" << int(ResultStatementFailed);
    // The information schema simply has no columns for it: an empty form, as for a table with nothing searchable.
    QTest::newRow("PostgreSQL missing table") << "PostgreSQL" << "missing" << int(ResultOk);
    QTest::newRow("PostgreSQL wrong password") << "PostgreSQL" << "password" << int(ResultNotConnected);
    QTest::newRow("MySQL wrong password") << "MySQL" << "password" << int(ResultNotConnected);
    QTest::newRow("SQLite missing file") << "SQLite" << "file" << int(ResultNotConnected);
}

void TestSearchformCatalogue::failures()
{
    QFETCH(QString, type);
    QFETCH(QString, what);
    QFETCH(int, result);
    REQUIRE_DATABASE(type);

    ConnectionTarget target = targetFor(type, m_liteFile);
    QString table = type == QLatin1String("MySQL") ? kMyTable : kPgTable;
    if (what == QLatin1String("missing"))
        table = QStringLiteral("sf_cat_no_such_table");
    else if (what == QLatin1String("password"))
        target.password += QStringLiteral("x");
    else
        target.file = m_dir.filePath(QStringLiteral("sf_cat_absent.sqlite"));

    DatabaseConnection conn(target);
    const ColumnCatalogue c = LoadColumnCatalogue(conn, target.database, kPgSchema, table);
    QCOMPARE(c.outcome.code, result);
    QVERIFY(c.fields.isEmpty());
    QCOMPARE(c.criteriaRowCount(), 0);
}

void TestSearchformCatalogue::statementsBindNamesAndCountMatchesColumns_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("types");
    QTest::newRow("SQL Server") << "SQL Server" << 19;
    QTest::newRow("PostgreSQL") << "PostgreSQL" << 20;
}

// The count statement must list exactly the data types of the six column
// selects, or the number of rows shown disagrees with the fields listed.
void TestSearchformCatalogue::statementsBindNamesAndCountMatchesColumns()
{
    QFETCH(QString, type);
    QFETCH(int, types);
    const CatalogQueries catalog(databaseKindOf(type));
    const CatalogScope scope{QStringLiteral("db'1"), kPgSchema, kPgTable};
    const CatalogQuery count = catalog.query(CatalogObject::ColumnCount, scope);
    const CatalogQuery columns = catalog.query(CatalogObject::Columns, scope);
    const CatalogQuery single = catalog.query(CatalogObject::SinglePrecisionColumns, scope);

    static const QRegularExpression inList(QStringLiteral("data_type in \\(([^)]*)\\)"));
    auto typesIn = [](const QString &sql) {
        QStringList items;
        for (auto it = inList.globalMatch(sql); it.hasNext();)
            items << it.next().captured(1).split(QLatin1Char(','));
        return items;
    };
    QStringList countTypes = typesIn(count.sql);
    QStringList columnTypes = typesIn(columns.sql);
    QCOMPARE(countTypes.size(), types);
    countTypes.sort();
    columnTypes.sort();
    QCOMPARE(columnTypes, countTypes);

    QCOMPARE(columns.sql.count(QStringLiteral(" union select ")), 5);
    QVERIFY(columns.sql.endsWith(QStringLiteral("?") + QStringLiteral(" order by table_name,ordinal_position")));
    const QVariantList names{QStringLiteral("db'1"), kPgSchema, kPgTable};
    QCOMPARE(count.binds, names);
    QCOMPARE(columns.binds, names + names + names + names + names + names);
    QCOMPARE(count.sql.count(QLatin1Char('?')), 3);
    QCOMPARE(single.binds, names);
    QVERIFY(single.sql.endsWith(QStringLiteral("where data_type='real' and table_catalog=? and table_schema=? and table_name=?")));
    QCOMPARE(columns.sql.count(QLatin1Char('?')), 18);
    QVERIFY(!count.sql.contains(QStringLiteral("O'Hara")) && !columns.sql.contains(QStringLiteral("it's")));

    const CatalogQueries my(DatabaseKind::MySql);
    const CatalogScope myScope{QString(), QString(), kMyTable};
    const QString myCount = my.query(CatalogObject::ColumnCount, myScope).sql;
    QVERIFY(myCount.startsWith(QStringLiteral("show columns from %1 where type like '%int%'").arg(backquoted(kMyTable))));
    QCOMPARE(my.query(CatalogObject::Columns, myScope).sql, myCount);
    QVERIFY(my.query(CatalogObject::SinglePrecisionColumns, myScope).sql.isEmpty());
}

void TestSearchformCatalogue::taggedRowsRefuseWhatIsNoTag_data()
{
    QTest::addColumn<QString>("tag"); // the second row's data_type_tag
    QTest::addColumn<bool>("taken");
    QTest::newRow("a tag") << "2" << true;
    QTest::newRow("another tag") << "19" << true;
    for (const char *refused : {"99", "-1", "20", "256", "'2x'", "2.5", "null"})
        QTest::newRow(refused) << refused << false;
    // Tags the search form does not search by make no field of it either.
    QTest::newRow("Null") << "0" << false;
    QTest::newRow("Time") << "9" << false;
    QTest::newRow("Unknown") << "255" << false;
}

// The rows of a tagged column statement as a server would give them: a
// number that is no tag the form searches by fails the reading, naming the
// column, and the fields before it stay.
void TestSearchformCatalogue::taggedRowsRefuseWhatIsNoTag()
{
    QFETCH(QString, tag);
    QFETCH(bool, taken);
    DatabaseConnection conn(targetFor(QStringLiteral("SQLite"), m_liteFile));
    QVERIFY(conn.Connect());
    const auto rows = conn.SelectSQL(QStringLiteral("select 'a' as column_name,2 as data_type_tag,'Numeric' as data_type "
                                                    "union all select 'b',%1,'Numeric' union all select 'c',4,'Text'")
                                         .arg(tag));
    QVERIFY2(rows->outcome(), qPrintable(rows->outcome().text));
    ColumnCatalogue c;
    const Outcome read = readTaggedColumns(*rows, c.fields);
    if (taken) {
        QCOMPARE(read.code, int(ResultOk));
        QCOMPARE(describe(c), "a:2:Numeric|b:" + tag + ":Numeric|c:4:Text");
    } else {
        QCOMPARE(read.code, int(ResultError));
        QCOMPARE(read.text, QStringLiteral("The column b has a type the search form does not know."));
        QCOMPARE(describe(c), QStringLiteral("a:2:Numeric"));
    }
}

QTEST_GUILESS_MAIN(TestSearchformCatalogue)
#include "tst_searchform_catalogue.moc"
