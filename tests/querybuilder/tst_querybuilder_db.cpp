// The query builder's statements run on PostgreSQL, MariaDB and SQLite: one
// fixture table, form states with the ids each must return, through the
// search statement with its row cap, the count statement and the values
// listing built on the WHERE clause. Hostile values must match only
// themselves and leave the canary table alone.
#include "platform/DatabaseConnection.h"
#include "core/querybuilder/QueryBuilder.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/FormBuilders.h"
#include "testsupport/IndexedSearches.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>

using namespace TestSupport;

namespace {

// Names of this run, so that runs sharing a server keep apart.
const QString table = uniqueName(QStringLiteral("qb Matrix"));
// The clock table holds fixed dates for the clock test, whose statements take a chosen day in
// place of the database's today.
const QString clockTable = uniqueName(QStringLiteral("qb_clock"));
// The alias table has a column literally named sum_of_n, beside n, so the builder's own name for
// the sum of n collides with it.
const QString aliasTable = uniqueName(QStringLiteral("qb_alias"));
// Used as the PostgreSQL schema that holds all three tables, so cleanup can drop them with one
// cascade; the other types use plain table names.
const QString pgSchema = uniqueName(QStringLiteral("qbMatrix"));
// Hostile values try to drop it. Its run tag is spelt in the letters k-z:
// digits and a-f could match the wildcard cases ("50%", "a_c") and add its row.
const QString canary = [] {
    // Each character after the tag's first underscore is rewritten as 'k' plus its hex value, so
    // '0' becomes 'k', '3' becomes 'n' and 'f' becomes 'z'. A character that is not hex reads as 0
    // and becomes 'k'. Underscores stay.
    QString name = uniqueName(QStringLiteral("qb_canary"));
    // The search starts at index 3 to skip the underscore inside "qb_". If no later underscore
    // exists, indexOf gives -1 and the whole name is rewritten from index 0.
    const qsizetype tagStart = name.indexOf(QLatin1Char('_'), 3) + 1;
    for (qsizetype i = tagStart; i < name.size(); ++i) {
        const int hex = QStringView(name).mid(i, 1).toInt(nullptr, 16);
        if (name.at(i) != QLatin1Char('_'))
            name[i] = QLatin1Char(char('k' + hex));
    }
    return name;
}();
// The value closes a string literal, adds a statement dropping the canary, then comments out the
// rest. Fixture row 13 holds it verbatim, so a correct builder matches that row and nothing else.
const QString dropCanary = QStringLiteral("'; drop table %1; --").arg(canary);
// Every quoting character in one column name.
const QString labelField = QStringLiteral("Odd`\"]'Label");
// Appended as "limit N" to every search statement and passed to the values listing. It is far
// above the fixture's 19 rows, so it never cuts a result.
const int rowCap = 200000;
// MariaDB's clock for the matrix: mid-week, mid-month, mid-quarter.
const QString mariaDbToday = QStringLiteral("2026-06-17");

// Builds a null QVariant that still carries a type, so a bound parameter is sent as a typed NULL
// rather than an untyped invalid value.
QVariant nullOf(QMetaType::Type t) { return QVariant(QMetaType(t)); }
const QVariant noText = nullOf(QMetaType::QString);
const QVariant noInt = nullOf(QMetaType::Int);
const QVariant noBool = nullOf(QMetaType::Bool);

// One row of the matrix table. Its columns in insert order are id, a generated label "L<id>", then
// name, qty, price, made, active and grp. Defaults make each trailing column NULL.
struct FixtureRow {
    FixtureRow(int id, const QVariant &name, const QVariant &qty = noInt, const QVariant &price = noText,
               const QVariant &made = noText, const QVariant &active = noBool, const QVariant &grp = noText,
               int relativeDay = 0, const QString &relativeTime = QString())
        : id(id), name(name), qty(qty), price(price), made(made), active(active), grp(grp), relativeDay(relativeDay),
          relativeTime(relativeTime)
    {
    }
    int id;
    QVariant name;
    QVariant qty;
    QVariant price;            // text, so that PostgreSQL reads it as money
    QVariant made;
    QVariant active;
    QVariant grp;
    int relativeDay;           // with relativeTime: made is the database's today plus this many days
    QString relativeTime;
};

// Row 10 has a NULL name and rows 8 and 9 an empty and a blank one, for the empty tests. Rows 11
// to 14 hold hostile text, 3 and 12 backslashes, and 4 and 6 wildcard characters. Rows 20 to 24
// get a made time relative to the database's today. There are 19 rows in all.
const QList<FixtureRow> fixtureRows = {
    {1, "Smith", 1, "9.99", "2000-02-29 10:00:00", true, "a"},
    {2, "O'Brien", 2, "10.00", "2000-03-01 00:00:00", false, "a"},
    {3, "a\\b", 3, "0", "1999-12-31 23:59:00", true, "b"},
    {4, "50%", 5},
    {5, "50x", 10, "5.50", noText, false, "b"},
    {6, "a_c", -1, "100", noText, noBool, "b"},
    {7, "abc", 0},
    {8, ""},
    {9, "   "},
    {10, noText},
    {11, "x' or 1=1 --"},
    {12, "zzz\\' or 1=1 -- "},
    {13, dropCanary},
    {14, "/* c */ x;select 1"},
    {20, "Day-1", 20, noText, noText, noBool, noText, -1, "12:00:00"},
    {21, "Day0a", 21, noText, noText, noBool, noText, 0, "00:00:00"},
    {22, "Day0b", 22, noText, noText, noBool, noText, 0, "23:59:00"},
    {23, "Day+1", 23, noText, noText, noBool, noText, 1, "12:00:00"},
    {24, "Old", 24, noText, noText, noBool, noText, -400, "12:00:00"},
};

// The result keeps the fixture's order, which is ascending by id, so it compares directly with
// results sorted by id.
QList<int> allIds()
{
    QList<int> ids;
    for (const FixtureRow &r : fixtureRows)
        ids << r.id;
    return ids;
}

// For example allBut({8, 9, 10}) gives every fixture id except those three, still in ascending
// order.
QList<int> allBut(const QList<int> &left)
{
    QList<int> ids;
    for (int id : allIds())
        if (!left.contains(id))
            ids << id;
    return ids;
}

// Quoting doubles any embedded quote character. MySQL uses backticks, so a`b becomes `a``b`; every
// other type uses double quotes, so a"b becomes "a""b".
QString quoted(const QString &type, const QString &name)
{
    QString n = name;
    if (type == QLatin1String("MySQL"))
        return '`' + n.replace('`', "``") + '`';
    return '"' + n.replace('"', "\"\"") + '"';
}

QString tableName(const QString &type, const QString &name)
{
    // Only PostgreSQL names are qualified with the run's schema. The other types find the table
    // unqualified.
    return type == QLatin1String("PostgreSQL") ? quoted(type, pgSchema) + '.' + quoted(type, name) : quoted(type, name);
}

// The database's today plus days, at a time of day, as a timestamp expression.
QString relativeMade(const QString &type, int days, const QString &time)
{
    // Each dialect builds a timestamp from its own current date, so "today" follows the server's
    // clock, or MariaDB's session timestamp. For days -1 at "12:00:00", SQLite gives the text of
    // yesterday's local date followed by " 12:00:00".
    if (type == QLatin1String("PostgreSQL"))
        return QStringLiteral("current_date + (%1) + time '%2'").arg(days).arg(time);
    if (type == QLatin1String("MySQL"))
        return QStringLiteral("timestamp(current_date + interval (%1) day, '%2')").arg(days).arg(time);
    return QStringLiteral("date('now','localtime','%1 days') || ' %2'").arg(days).arg(time);
}

FormState baseForm(const QString &type)
{
    // PostgreSQL forms name the schema; the other types get an empty schema name.
    FormState f = formOn(type, table, type == QLatin1String("PostgreSQL") ? pgSchema : QString());
    f.display = {displayField("id", "Numeric")};
    // Sorting by id ascending makes the search result comparable, element by element, with each
    // case's expected id list.
    f.sort = {{"id", "Ascending"}};
    return f;
}

// The date value text and tag are both set to the same string, which carries the period for "is
// within". The bounds are used by fixed-date operators.
CriteriaRowState made(const QString &op, SimpleDate lower = {}, SimpleDate upper = {}, const QString &value = QString())
{
    CriteriaRowState r = dateCriteriaRow("Made", op, lower, upper);
    r.valueText = r.valueTag = value;
    return r;
}

CriteriaRowState active(const QString &text, const QString &tag)
{
    return listCriteriaRow("Active", 12, "is", text, tag);
}

// The Price column's type tag differs on PostgreSQL, where the column is money rather than a
// number.
int priceTag(const QString &type) { return type == QLatin1String("PostgreSQL") ? 11 : 2; }

// One search scenario. Rows are built per database type because the Price tag depends on it.
// matchAll chooses whether rows join with AND or with OR.
struct MatrixCase {
    QString name;
    std::function<QList<CriteriaRowState>(const QString &type)> rows;
    QList<int> ids;
    bool matchAll = true;
    QList<int> listedIds = {-1}; // what the values listing of the label column gives; {-1}: the same ids
    QStringList types = {};      // empty: every type
};

using Rows = QList<CriteriaRowState>;
// Wraps a fixed set of rows in the per-type form MatrixCase expects, ignoring the type.
auto fixed(const Rows &rows)
{
    return [rows](const QString &) { return rows; };
}

const SimpleDate leapDay{2000, 2, 29};
const SimpleDate marchFirst{2000, 3, 1};
const SimpleDate newYearsEve{1999, 12, 31};
// These are rows 20 to 24, whose made values are set relative to the database's today rather than
// fixed.
const QList<int> relativeIds = {20, 21, 22, 23, 24};

QList<MatrixCase> matrixCases()
{
    // The list is rebuilt on every call and must come out in the same order each time. Test rows
    // store only an index into it.
    QList<MatrixCase> c;
    const QStringList withBooleans = {"PostgreSQL", "SQLite"};
    // Text.
    c << MatrixCase{"text is: list", fixed({criteriaRow("Name", 4, "is", "Smith, O'Brien,,abc")}), {1, 2, 7}};
    // Row 10 is missing from the result because its name is NULL, and NULL never satisfies "is
    // not".
    c << MatrixCase{"text is not: list", fixed({criteriaRow("Name", 4, "is not", "Smith, O'Brien")}), allBut({1, 2, 10})};
    c << MatrixCase{"contains a quote", fixed({criteriaRow("Name", 4, "contains", "O'Brien")}), {2}};
    // Expecting row 5, "50x", confirms that the percent in the value is treated as a wildcard
    // rather than a literal.
    c << MatrixCase{"contains: percent is a wildcard", fixed({criteriaRow("Name", 4, "contains", "50%")}), {4, 5}};
    // Row 7, "abc", matches too, because the underscore stands for any single character.
    c << MatrixCase{"contains: underscore is a wildcard", fixed({criteriaRow("Name", 4, "contains", "a_c")}), {6, 7}};
    c << MatrixCase{"starts with", fixed({criteriaRow("Name", 4, "starts with", "a")}), {3, 6, 7}};
    // A trailing backslash must not escape the pattern's closing wildcard. Only "a\b" matches, not
    // "a_c" or "abc".
    c << MatrixCase{"starts with: ends in a backslash", fixed({criteriaRow("Name", 4, "starts with", "a\\")}), {3}};
    c << MatrixCase{"ends with: backslash and letter", fixed({criteriaRow("Name", 4, "ends with", "\\b")}), {3}};
    c << MatrixCase{"contains a backslash", fixed({criteriaRow("Name", 4, "contains", "\\")}), {3, 12}};
    c << MatrixCase{"is: a backslash", fixed({criteriaRow("Name", 4, "is", "a\\b")}), {3}};
    // Row 9 holds only blanks and still counts as empty, alongside the empty string of row 8 and
    // the NULL of row 10.
    c << MatrixCase{"text is empty", fixed({criteriaRow("Name", 4, "is empty")}), {8, 9, 10}};
    c << MatrixCase{"text is not empty", fixed({criteriaRow("Name", 4, "is not empty")}), allBut({8, 9, 10})};
    // Hostile values match themselves only.
    c << MatrixCase{"hostile: is, quote and comment", fixed({criteriaRow("Name", 4, "is", "x' or 1=1 --")}), {11}};
    c << MatrixCase{"hostile: contains, backslash-quote", fixed({criteriaRow("Name", 4, "contains", "zzz\\' or 1=1 -- ")}), {12}};
    c << MatrixCase{"hostile: is, second statement", fixed({criteriaRow("Name", 4, "is", dropCanary)}), {13}};
    c << MatrixCase{"hostile: contains, second statement", fixed({criteriaRow("Name", 4, "contains", dropCanary)}), {13}};
    c << MatrixCase{"hostile: starts with a block comment", fixed({criteriaRow("Name", 4, "starts with", "/* c */")}), {14}};
    c << MatrixCase{"hostile: ends with a semicolon statement", fixed({criteriaRow("Name", 4, "ends with", ";select 1")}), {14}};
    // No row holds this text, so a correct result is empty, and the canary check afterwards shows
    // the statement stayed single.
    c << MatrixCase{"hostile: closing parenthesis", fixed({criteriaRow("Name", 4, "is", "x'); drop table " + canary + "; --")}), {}};
    c << MatrixCase{"hostile: number row with a statement adds nothing",
                    fixed({criteriaRow("Name", 4, "is", "Smith"), criteriaRow("Qty", 2, "is", "1; drop table " + canary)}), {1}};
    // Every id comes back, including rows with qty -1, 0 or NULL. The row is therefore left out
    // rather than read as "> 0".
    c << MatrixCase{"hostile: number row with a condition adds nothing", fixed({criteriaRow("Qty", 2, ">", "0 or 1=1")}), allIds()};
    // A lone surrogate reaches every database as U+FFFD: on SQLite, which
    // reads the statement as UTF-16, it would take the closing quote with it.
    const QString lone(QChar(0xD800));
    c << MatrixCase{"lone surrogate: contains, before a quote", fixed({criteriaRow("Name", 4, "contains", lone + "' or 1=1 --")}), {}};
    c << MatrixCase{"lone surrogate: is, in a list", fixed({criteriaRow("Name", 4, "is", "Smith, x" + lone)}), {1}};
    // Numbers.
    c << MatrixCase{"number is: list", fixed({criteriaRow("Qty", 2, "is", "1, 2,,3")}), {1, 2, 3}};
    // Rows 8 to 14 have a NULL qty, so "is not" leaves them out, just as it leaves out 1 and 2.
    c << MatrixCase{"number is not: list", fixed({criteriaRow("Qty", 2, "is not", "1,2")}), {3, 4, 5, 6, 7, 20, 21, 22, 23, 24}};
    // Row 5 holds 10 and rows 20 to 24 hold 20 to 24, so the bound 10 is included.
    c << MatrixCase{">=", fixed({criteriaRow("Qty", 2, ">=", "10")}), {5, 20, 21, 22, 23, 24}};
    c << MatrixCase{"<", fixed({criteriaRow("Qty", 2, "<", "0")}), {6}};
    c << MatrixCase{"is between", fixed({criteriaRow("Qty", 2, "is between", "1", "3")}), {1, 2, 3}};
    // The bounds are used as given. With low 3 above high 1 nothing matches, and the leading blank
    // in " 3" is still read as a number.
    c << MatrixCase{"is between: not swapped", fixed({criteriaRow("Qty", 2, "is between", " 3", "1")}), {}};
    c << MatrixCase{"number is empty", fixed({criteriaRow("Qty", 2, "is empty")}), {8, 9, 10, 11, 12, 13, 14}};
    // Row 1, at exactly 9.99, is excluded; row 2 at 10.00 and row 6 at 100 are greater.
    c << MatrixCase{"currency >", [](const QString &t) { return Rows{criteriaRow("Price", priceTag(t), ">", "9.99")}; }, {2, 6}};
    c << MatrixCase{"currency is", [](const QString &t) { return Rows{criteriaRow("Price", priceTag(t), "is", "10")}; }, {2}};
    // Both bounds are inclusive: 5.50 (row 5), 9.99 (row 1) and 10.00 (row 2).
    c << MatrixCase{"currency is between", [](const QString &t) { return Rows{criteriaRow("Price", priceTag(t), "is between", "5", "10")}; }, {1, 2, 5}};
    c << MatrixCase{"currency is not empty", [](const QString &t) { return Rows{criteriaRow("Price", priceTag(t), "is not empty")}; }, {1, 2, 3, 5, 6}};
    // Fixed dates: whole days, the time of day cut off.
    c << MatrixCase{"date is", fixed({made("is", leapDay)}), {1}};
    // NULL made values (rows 4 to 14) are absent. The relative rows, the oldest of them 400 days
    // back, are all far after 2000.
    c << MatrixCase{"date is not", fixed({made("is not", leapDay)}), QList<int>{2, 3} + relativeIds};
    c << MatrixCase{"date is before", fixed({made("is before", marchFirst)}), {1, 3}};
    c << MatrixCase{"date is after", fixed({made("is after", leapDay)}), QList<int>{2} + relativeIds};
    // The bounds are inclusive by day: row 3 at 23:59 on the first bound day and row 1 on the
    // second both match.
    c << MatrixCase{"date is between", fixed({made("is between", newYearsEve, leapDay)}), {1, 3}};
    c << MatrixCase{"date is between: not swapped", fixed({made("is between", marchFirst, newYearsEve)}), {}};
    // Relative dates against the database's own today.
    c << MatrixCase{"is yesterday", fixed({made("is yesterday")}), {20}};
    // Rows 21 and 22 sit at the first and last minute of today, so the whole day is covered.
    c << MatrixCase{"is today", fixed({made("is today")}), {21, 22}};
    c << MatrixCase{"is tomorrow", fixed({made("is tomorrow")}), {23}};
    // Yesterday and tomorrow may fall in another period; the id row leaves them out.
    for (const QString period : {"this week", "this month", "this quarter", "this year"})
        c << MatrixCase{"is within " + period, fixed({made("is within", {}, {}, period), criteriaRow("id", 2, "is not", "20, 23")}), {21, 22}};
    // The bound given is ignored, and even rows with a NULL made value come back.
    c << MatrixCase{"is any date", fixed({made("is any date", leapDay)}), allIds()};
    c << MatrixCase{"is within: empty first row", fixed({made("is within")}), allIds()};
    // Rows 4 to 14 have no made value, whether left NULL by default or given noText.
    c << MatrixCase{"date is empty", fixed({made("is empty")}), {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
    c << MatrixCase{"date is not empty", fixed({made("is not empty")}), QList<int>{1, 2, 3} + relativeIds};
    // Booleans (MySQL has no Boolean columns).
    c << MatrixCase{"boolean True", fixed({active("True", "1")}), {1, 3}, true, {-1}, withBooleans};
    c << MatrixCase{"boolean False", fixed({active("False", "0")}), {2, 5}, true, {-1}, withBooleans};
    // Joining rows.
    c << MatrixCase{"match any", fixed({criteriaRow("Name", 4, "is", "Smith"), criteriaRow("Qty", 2, "is", "3")}), {1, 3}, false};
    // Row 6 starts with a but has qty -1, so the AND join drops it.
    c << MatrixCase{"match all", fixed({criteriaRow("Name", 4, "starts with", "a"), criteriaRow("Qty", 2, ">=", "0")}), {3, 7}};
    // The search itself finds nothing, since L1 is row 1 and its name does not start with a. The
    // listing of the label column ignores its own criterion, though, and lists rows 3, 6 and 7.
    c << MatrixCase{"values listing leaves its own field out",
                    fixed({criteriaRow(labelField, 4, "is", "L1"), criteriaRow("Name", 4, "starts with", "a")}), {}, true, {3, 6, 7}};
    // "contains L2" matches L2 and L20 to L24. The listing drops that same criterion, so every
    // label is listed.
    c << MatrixCase{"odd column name", fixed({criteriaRow(labelField, 4, "contains", "L2")}), {2, 20, 21, 22, 23, 24}, true, allIds()};
    return c;
}

} // namespace

class TestQueryBuilderDb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void matrix_data();
    void matrix();
    void aggregatesGroupAndSort_data();
    void aggregatesGroupAndSort();
    // Reuses the one-row-per-type data of the aggregate test.
    void aggregateAliasAvoidsColumns_data() { aggregatesGroupAndSort_data(); }
    void aggregateAliasAvoidsColumns();
    void valuesListingLeavesOutEmpty_data();
    void valuesListingLeavesOutEmpty();
    void clock_data();
    void clock();
    void searchesUseIndexes_data();
    void searchesUseIndexes();

private:
    // The fixture's connection for a type, made on first use; nullptr when the
    // server is missing (the test then skips or fails) or the fixture failed.
    DatabaseConnection *fixture(const QString &type);
    // Builds every table and row for one type and makes conn usable. It returns false at the first
    // failing step, after logging it for server types.
    bool createFixture(const QString &type, DatabaseConnection *conn);
    QList<int> idsOf(DatabaseConnection *conn, const QString &sql);
    QStringList column(DatabaseConnection *conn, const QString &sql);
    void verifyCanary(DatabaseConnection *conn);

    // Holds the SQLite files for the matrix and the indexed searches. They vanish with the
    // directory, so cleanup never drops SQLite tables.
    QTemporaryDir m_dir;
    // A null entry stays in the map after a failed fixture, so later calls return nullptr at once
    // instead of retrying.
    std::map<QString, std::unique_ptr<DatabaseConnection>> m_connections;
    QStringList m_indexedTables; // the types whose indexed table is built
};

void TestQueryBuilderDb::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A time zone in which the local day differs from the UTC day right now,
    // so that a SQLite statement using UTC's current_date finds the wrong rows.
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    // In POSIX TZ syntax, "<-12>12" is UTC-12 and "<+14>-14" is UTC+14. At 05:00 UTC the first
    // gives 17:00 on the previous local day. At 15:00 UTC the second gives 05:00 on the next day.
    // The local and UTC dates therefore always differ.
    qputenv("TZ", utcHour < 12 ? "<-12>12" : "<+14>-14");
    tzset();
}

void TestQueryBuilderDb::cleanupTestCase()
{
    // Only server types need an explicit drop; SQLite's indexed table lives in the temporary
    // directory.
    for (const QString &type : std::as_const(m_indexedTables))
        if (!isSqlite(type))
            runOn(type, QString(), {"drop table if exists " + IndexedSearches::table()});
    // Only fixtures that were made are cleaned up, because a failed or skipped type leaves no
    // entry or a null one.
    for (const QString type : {"PostgreSQL", "MySQL"}) {
        const auto it = m_connections.find(type);
        if (it == m_connections.end() || !it->second)
            continue;
        // The canary was created unqualified, outside the PostgreSQL schema, so it needs its own
        // drop on both servers.
        QStringList drops{"drop table if exists " + canary};
        if (type == QLatin1String("PostgreSQL"))
            drops << "drop schema if exists " + quoted(type, pgSchema) + " cascade";
        else
            for (const QString &name : {table, clockTable, aliasTable})
                drops << "drop table if exists " + tableName(type, name);
        execAll(*it->second, drops);
    }
    m_connections.clear();
}

DatabaseConnection *TestQueryBuilderDb::fixture(const QString &type)
{
    auto it = m_connections.find(type);
    if (it != m_connections.end())
        return it->second.get();
    auto conn = std::make_unique<DatabaseConnection>();
    DatabaseConnection *raw = conn.get();
    // The entry is stored before the build, so a failed build can be recorded by resetting it to
    // null.
    m_connections[type] = std::move(conn);
    if (!createFixture(type, raw)) {
        m_connections[type].reset();
        return nullptr;
    }
    return raw;
}

bool TestQueryBuilderDb::createFixture(const QString &type, DatabaseConnection *conn)
{
    const QString t = tableName(type, table);
    const QString c = tableName(type, clockTable);
    const QString q = quoted(type, labelField);
    QStringList ddl;
    if (type == QLatin1String("PostgreSQL")) {
        ddl << "create schema " + quoted(type, pgSchema)
            << "create table " + t + " (id integer, " + q
                   + " varchar(20), \"Name\" varchar(60), \"Qty\" integer, \"Price\" money, \"Made\" timestamp, \"Active\" boolean, \"Grp\" varchar(5))"
            << "create table " + c + " (id integer, \"Made\" timestamp)";
    } else if (type == QLatin1String("MySQL")) {
        ddl << "create table " + t + " (id int, " + q
                   + " varchar(20), `Name` varchar(60), `Qty` int, `Price` decimal(10,2), `Made` datetime, `Active` tinyint(1), `Grp` varchar(5))"
            << "create table " + c + " (id int, `Made` datetime)";
    } else {
        ddl << "create table " + t + " (id integer, " + q
                   + " text, \"Name\" text, \"Qty\" integer, \"Price\" real, \"Made\" text, \"Active\" integer, \"Grp\" text)"
            << "create table " + c + " (id integer, \"Made\" text)";
    }
    // The canary holds one row. verifyCanary expects its count to stay "1", so any stray statement
    // that dropped or changed it shows up.
    ddl << "create table " + canary + " (x integer)" << "insert into " + canary + " values (1)";
    // A column named as the builder would name the sum of another.
    const QString a = tableName(type, aliasTable);
    // Row values are chosen so each g has one sum_of_n: a sums n to 3 with 10, b sums to 5 with
    // 20.
    ddl << "create table " + a + " (n integer, sum_of_n integer, g varchar(5))"
        << "insert into " + a + " values (1, 10, 'a')" << "insert into " + a + " values (2, 10, 'a')"
        << "insert into " + a + " values (5, 20, 'b')";

    const QStringList clockDays = {"2026-02-28", "2026-03-01", "2026-03-02", "2025-12-29", "2025-12-30", "2025-12-31",
                                   "2026-01-02", "2025-01-01", "2024-12-30", "2025-03-31", "2025-04-01"};

    // Each step: a statement and its bound values.
    QList<SqlStep> steps;
    for (const QString &s : ddl)
        steps.append({s, {}});
    for (const FixtureRow &r : fixtureRows) {
        // The label bound second is "L" plus the id. The matrix test reads ids back from listed
        // labels by stripping that first letter.
        steps.append({"insert into " + t + " values (?,?,?,?,?,?,?,?)",
                      {r.id, QStringLiteral("L%1").arg(r.id), r.name, r.qty, r.price, r.made, r.active, r.grp}});
        // Relative rows are inserted with a NULL made value, then updated with a database
        // expression so that "today" is the server's own date.
        if (!r.relativeTime.isEmpty())
            steps.append({"update " + t + " set " + quoted(type, "Made") + " = " + relativeMade(type, r.relativeDay, r.relativeTime)
                              + " where id = " + QString::number(r.id),
                          {}});
    }
    for (int i = 0; i < clockDays.size(); ++i)
        steps.append({"insert into " + c + " values (?,?)", {i + 1, clockDays[i] + " 12:00:00"}});

    if (type == QLatin1String("SQLite")) {
        const QString path = m_dir.filePath("qb_matrix.sqlite");
        // SQLite's statements are written into a file first and the connection opens that file
        // afterwards.
        if (!writeSqliteFile(path, steps))
            return false;
        conn->setTarget(targetFor(type, path));
        return conn->Connect().ok();
    }

    if (!openServer(*conn, type))
        return false;
    // Setting the session timestamp fixes MariaDB's current date on this connection. Both the
    // relative fixture rows and the later matrix searches therefore see mariaDbToday.
    if (type == QLatin1String("MySQL") && !conn->Execute("set timestamp = unix_timestamp('" + mariaDbToday + " 12:00:00')"))
        return false;
    for (const auto &[sql, values] : steps) {
        // The bound values are passed with each statement. An empty list runs the statement as
        // plain text.
        if (const Outcome done = conn->Execute(sql, values); !done) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(done.text));
            return false;
        }
    }
    return true;
}

QStringList TestQueryBuilderDb::column(DatabaseConnection *conn, const QString &sql)
{
    QStringList values;
    auto rs = conn->SelectSQL(sql);
    if (!rs->outcome()) {
        qWarning("%s\n%s", qPrintable(sql), qPrintable(rs->outcome().text));
        // On failure this returns a single "<failed>" entry, so any comparison fails and shows it,
        // after the statement and error have been logged.
        return {QStringLiteral("<failed>")};
    }
    while (rs->NextRecord())
        values << rs->getString(1);
    return values;
}

QList<int> TestQueryBuilderDb::idsOf(DatabaseConnection *conn, const QString &sql)
{
    QList<int> out;
    for (const QString &v : column(conn, sql))
        out << (v == QLatin1String("<failed>") ? -999 : v.toInt());
    return out;
}

void TestQueryBuilderDb::verifyCanary(DatabaseConnection *conn)
{
    // A count of "1" shows the canary table still exists and still holds its single row.
    QCOMPARE(column(conn, "select count(*) from " + canary), QStringList{"1"});
}

// Declares a local conn. It skips or fails through REQUIRE_DATABASE when the server is missing,
// and fails when the fixture could not be built.
#define FIXTURE_OR_SKIP(type)                      \
    REQUIRE_DATABASE(type);                        \
    DatabaseConnection *conn = fixture(type);      \
    QVERIFY2(conn, "the fixture could not be made");

void TestQueryBuilderDb::matrix_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("caseIndex");
    const QList<MatrixCase> cases = matrixCases();
    for (const QString type : {"PostgreSQL", "MySQL", "SQLite"}) {
        for (int i = 0; i < cases.size(); ++i) {
            // A case with an empty type list runs on all three types; the boolean cases name only
            // PostgreSQL and SQLite.
            if (cases[i].types.isEmpty() || cases[i].types.contains(type))
                QTest::newRow(qPrintable(type + ": " + cases[i].name)) << type << i;
        }
    }
}

void TestQueryBuilderDb::matrix()
{
    QFETCH(QString, type);
    QFETCH(int, caseIndex);
    FIXTURE_OR_SKIP(type);
    // The index refers into a freshly built list, which relies on matrixCases producing the same
    // order every time.
    const MatrixCase mc = matrixCases().at(caseIndex);

    FormState f = baseForm(type);
    f.matchAll = mc.matchAll;
    f.rows = mc.rows(type);
    const QueryTexts q = QueryBuilder::generate(f);

    // The search statement with its row cap.
    QCOMPARE(idsOf(conn, q.sql + " limit " + QString::number(rowCap)), mc.ids);
    // The count statement must agree with the number of ids the capped search returned.
    QCOMPARE(column(conn, q.countSQL), QStringList{QString::number(mc.ids.size())});

    // The values listing of the label column, narrowed by the other criteria.
    const QueryTexts narrowing = QueryBuilder::generate(f, labelField);
    const QString listing = QueryBuilder::distinctValuesSQL(databaseKindOf(type), f.schemaName, f.tableViewName, labelField, ColumnTypeTag::Text, narrowing.whereClause, rowCap);
    QList<int> listed;
    for (const QString &label : column(conn, listing))
        listed << label.mid(1).toInt();
    // Sorting makes the comparison independent of the order in which the listing returns its
    // values.
    std::sort(listed.begin(), listed.end());
    // The sentinel {-1} means the listing must give exactly the search's ids.
    QCOMPARE(listed, mc.listedIds == QList<int>{-1} ? mc.ids : mc.listedIds);

    verifyCanary(conn);
    // The matrix table must still hold all 19 rows after every case.
    QCOMPARE(column(conn, "select count(*) from " + tableName(type, table)), QStringList{QString::number(fixtureRows.size())});
}

void TestQueryBuilderDb::aggregatesGroupAndSort_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
    QTest::newRow("SQLite") << "SQLite";
}

// Sum and max of a number, the average of a currency (money on PostgreSQL),
// grouped by a text, sorted by an aggregated field and by one that is
// neither grouped nor aggregated: the database runs the latter's sort on
// SQLite and MariaDB; PostgreSQL would refuse it, so it is left out there.
void TestQueryBuilderDb::aggregatesGroupAndSort()
{
    QFETCH(QString, type);
    FIXTURE_OR_SKIP(type);
    FormState f = baseForm(type);
    DisplayFieldState grp{"Grp", true, "Text"};
    DisplayFieldState qty{"Qty", true, "Numeric"};
    qty.sum = qty.max = true;
    DisplayFieldState price{"Price", true, type == QLatin1String("PostgreSQL") ? "Currency" : "Numeric"};
    price.avg = true;
    DisplayFieldState name{"Name", false, "Text"};
    f.display = {grp, qty, price, name};
    // Rows 4 and 7 to 24 have a NULL group and are excluded, which leaves groups a and b only.
    f.rows = {criteriaRow("Grp", 4, "is not empty")};
    f.sort = {{"Qty", "Descending"}, {"Name", "Ascending"}, {"Grp", "Ascending"}};
    const QueryTexts q = QueryBuilder::generate(f);
    // The sort on the hidden Name appears in the statement except on PostgreSQL, where it is
    // dropped.
    QCOMPARE(q.sql.contains(QLatin1String("Name")), type != QLatin1String("PostgreSQL"));

    auto rs = conn->SelectSQL(q.sql + " limit " + QString::number(rowCap));
    QVERIFY2(rs->outcome(), qPrintable(q.sql + "\n" + rs->outcome().text));
    // Four columns come back: Grp, the sum and the max of Qty, and the average of Price. Name
    // appears only in the sort. Column numbers start at 1.
    QCOMPARE(rs->ColumnCount(), 4);
    QCOMPARE(rs->ColumnName(2), QStringLiteral("sum_of_Qty"));
    QCOMPARE(rs->ColumnName(4), QStringLiteral("avg_of_Price"));
    struct Group {
        QString grp;
        int sum;
        int max;
        double avg;
    };
    // Group b has qty 3, 10 and -1, giving sum 12 and max 10, and prices 0, 5.50 and 100, whose
    // average is about 35.17. Group a has qty 1 and 2, giving sum 3 and max 2, and an average
    // price of 9.995. The descending sum puts b first.
    const QList<Group> expected = {{"b", 12, 10, (0 + 5.5 + 100) / 3}, {"a", 3, 2, (9.99 + 10) / 2}};
    for (const Group &g : expected) {
        QVERIFY(rs->NextRecord());
        QCOMPARE(rs->getString(1), g.grp);
        QCOMPARE(rs->getString(2).toInt(), g.sum);
        QCOMPARE(rs->getString(3).toInt(), g.max);
        QVERIFY2(qAbs(rs->getString(4).toDouble() - g.avg) < 0.001, qPrintable(rs->getString(4)));
    }
    QVERIFY(!rs->NextRecord());
    // The count statement counts groups rather than rows: two.
    QCOMPARE(column(conn, q.countSQL), QStringList{"2"});
}

// Sum of n beside a column named sum_of_n: the sum takes another name, so
// the order by is not ambiguous (PostgreSQL) and the count's derived table
// has no duplicate column (MySQL).
void TestQueryBuilderDb::aggregateAliasAvoidsColumns()
{
    QFETCH(QString, type);
    FIXTURE_OR_SKIP(type);
    FormState f = baseForm(type);
    f.tableViewName = aliasTable;
    DisplayFieldState n{"n", true, "Numeric"};
    n.sum = true;
    // The sum of n and the plain sum_of_n column are both displayed, so their names must differ in
    // one result.
    f.display = {DisplayFieldState{"g", true, "Text"}, n, DisplayFieldState{"sum_of_n", true, "Numeric"}};
    f.sort = {{"n", "Descending"}};
    const QueryTexts q = QueryBuilder::generate(f);

    auto rs = conn->SelectSQL(q.sql + " limit " + QString::number(rowCap));
    QVERIFY2(rs->outcome(), qPrintable(q.sql + "\n" + rs->outcome().text));
    // The builder's sum takes the suffix _2 and the real column keeps its own name.
    QCOMPARE(rs->ColumnName(2), QStringLiteral("sum_of_n_2"));
    QCOMPARE(rs->ColumnName(3), QStringLiteral("sum_of_n"));
    QStringList rows;
    while (rs->NextRecord())
        rows << rs->getString(1) + ' ' + rs->getString(2) + ' ' + rs->getString(3);
    // Group b sums to 5 and group a to 3 (1 + 2), so the descending sort on n puts b first.
    QCOMPARE(rows, QStringList({"b 5 20", "a 3 10"}));
    QCOMPARE(column(conn, q.countSQL), QStringList{"2"});
}

void TestQueryBuilderDb::valuesListingLeavesOutEmpty_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("count");
    // Names: 19 rows, one NULL and one empty; MariaDB's padding collation also
    // takes the row of blanks for empty.
    QTest::newRow("PostgreSQL: text") << "PostgreSQL" << "Name" << 4 << 17;
    // Names hold 19 rows. Leaving out NULL and empty gives 17, and MariaDB also drops the blank
    // row 9, giving 16.
    QTest::newRow("MySQL: text") << "MySQL" << "Name" << 4 << 16;
    QTest::newRow("SQLite: text") << "SQLite" << "Name" << 4 << 17;
    // Quantities: twelve rows hold a number, all different.
    QTest::newRow("PostgreSQL: number") << "PostgreSQL" << "Qty" << 2 << 12;
    QTest::newRow("MySQL: number") << "MySQL" << "Qty" << 2 << 12;
    // Quantities held are 1, 2, 3, 5, 10, -1, 0 and 20 to 24: twelve distinct values, since rows 8
    // to 14 are NULL.
    QTest::newRow("SQLite: number") << "SQLite" << "Qty" << 2 << 12;
}

void TestQueryBuilderDb::valuesListingLeavesOutEmpty()
{
    QFETCH(QString, type);
    QFETCH(QString, field);
    QFETCH(int, tag);
    QFETCH(int, count);
    FIXTURE_OR_SKIP(type);
    const FormState f = baseForm(type);
    const QStringList values = column(conn, QueryBuilder::distinctValuesSQL(databaseKindOf(type), f.schemaName, f.tableViewName, field, ColumnTypeTag(tag), QString(), rowCap));
    QCOMPARE(values.size(), count);
    // Neither NULL nor the empty string may appear in the listing, since both read back as an
    // empty QString.
    QVERIFY(!values.contains(QString()));
    // A cap of 3 must cut the listing to exactly three values.
    QCOMPARE(column(conn, QueryBuilder::distinctValuesSQL(databaseKindOf(type), f.schemaName, f.tableViewName, field, ColumnTypeTag(tag), QString(), 3)).size(), 3);
}

void TestQueryBuilderDb::clock_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QList<int>>("ids");
    // Clock rows: 1 2026-02-28, 2 2026-03-01, 3 2026-03-02, 4 2025-12-29 (Monday),
    // 5 2025-12-30, 6 2025-12-31, 7 2026-01-02, 8 2025-01-01, 9 2024-12-30,
    // 10 2025-03-31, 11 2025-04-01.
    for (const QString type : {"PostgreSQL", "MySQL", "SQLite"}) {
        // Captures the loop's type by reference so each row is named and typed for the type being
        // built.
        auto add = [&](const char *name, const QString &today, const QString &op, const QString &period, const QList<int> &ids) {
            QTest::newRow(qPrintable(type + ": " + name)) << type << today << op << period << ids;
        };
        add("yesterday on the first of March", "2026-03-01", "is yesterday", "", {1});
        add("tomorrow on the last of February", "2026-02-28", "is tomorrow", "", {2});
        add("today", "2026-03-02", "is today", "", {3});
        add("month at the year's end", "2025-12-31", "is within", "this month", {4, 5, 6});
        // On 2025-03-31 the first quarter holds rows 8 (2025-01-01) and 10 (2025-03-31). Row 9, in
        // 2024, is excluded.
        add("quarter on its last day", "2025-03-31", "is within", "this quarter", {8, 10});
        add("quarter on its first day", "2025-04-01", "is within", "this quarter", {11});
        add("year", "2025-06-01", "is within", "this year", {4, 5, 6, 8, 10, 11});
        // PostgreSQL's ISO week 1 of 2026 starts on 29 December 2025; the other
        // two number weeks within the calendar year.
        add("week across New Year", "2025-12-31", "is within", "this week",
            type == QLatin1String("PostgreSQL") ? QList<int>{4, 5, 6, 7} : QList<int>{4, 5, 6});
        // On 2025-01-01, PostgreSQL's ISO week started on Monday 2024-12-30, so row 9 falls in it
        // as well.
        add("week in the first days of January", "2025-01-01", "is within", "this week",
            type == QLatin1String("PostgreSQL") ? QList<int>{8, 9} : QList<int>{8});
    }
}

// Relative dates on chosen days: MariaDB's clock is set; PostgreSQL's and
// SQLite's current day in the statement is replaced by the chosen day.
void TestQueryBuilderDb::clock()
{
    QFETCH(QString, type);
    QFETCH(QString, today);
    QFETCH(QString, op);
    QFETCH(QString, period);
    QFETCH(QList<int>, ids);
    FIXTURE_OR_SKIP(type);

    FormState f = baseForm(type);
    f.tableViewName = clockTable;
    f.rows = {made(op, {}, {}, period)};
    QString sql = QueryBuilder::generate(f).sql;

    // A separate connection is made so the session timestamp set here does not change the fixture
    // connection's clock for other tests.
    DatabaseConnection mysql;
    if (type == QLatin1String("MySQL")) {
        QVERIFY(openServer(mysql, type));
        QVERIFY(mysql.Execute("set timestamp = unix_timestamp('" + today + " 12:00:00')"));
        conn = &mysql;
    } else {
        const QString now = type == QLatin1String("PostgreSQL") ? QStringLiteral("current_date") : QStringLiteral("'now','localtime'");
        const QString chosen = type == QLatin1String("PostgreSQL") ? "date '" + today + "'" : "'" + today + "'";
        // The check ensures the replace below actually hits. Otherwise the statement would quietly
        // run against the real today.
        QVERIFY2(sql.contains(now), qPrintable(sql));
        // On PostgreSQL, for example, current_date becomes date '2026-03-01'. On SQLite, the
        // 'now','localtime' arguments become the literal '2026-03-01'.
        sql.replace(now, chosen);
    }
    QCOMPARE(idsOf(conn, sql), ids);
}

void TestQueryBuilderDb::searchesUseIndexes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("search");
    for (const QString type : {"PostgreSQL", "MySQL", "SQLite"}) {
        const QList<IndexedSearches::Search> searches = IndexedSearches::searches(databaseKindOf(type));
        for (int i = 0; i < searches.size(); ++i)
            QTest::newRow(qPrintable(type + ": " + searches[i].name)) << type << i;
    }
}

// A selective search on a column with an index reads through the index, as
// the plain statement does, its count (Estimate) too, and finds its rows.
void TestQueryBuilderDb::searchesUseIndexes()
{
    QFETCH(QString, type);
    QFETCH(int, search);
    REQUIRE_DATABASE(type);
    const DatabaseKind kind = databaseKindOf(type);
    const QString file = m_dir.filePath(QStringLiteral("indexed.sqlite"));
    // The indexed table is built once per type per run, with 30000 rows, and recorded so cleanup
    // drops it on servers.
    if (!m_indexedTables.contains(type)) {
        QVERIFY(runOn(type, file, IndexedSearches::tableStatements(kind, 30000)));
        m_indexedTables << type;
    }
    const IndexedSearches::Search s = IndexedSearches::searches(kind).at(search);
    FormState f = formOn(type, IndexedSearches::table());
    f.display = {displayField(QStringLiteral("id"), QStringLiteral("Numeric"))};
    f.rows = {s.row};
    const QueryTexts q = QueryBuilder::generate(f);
    QVERIFY(!q.whereClause.isEmpty());

    DatabaseConnection conn;
    conn.setTarget(targetFor(type, file));
    QVERIFY(conn.Connect());
    const QString plain = "select id from " + IndexedSearches::table() + " where " + s.plain;
    // The hand-written statement must use the index first; otherwise a failure below could not be
    // laid on the builder.
    QVERIFY2(IndexedSearches::readsThroughIndexes(kind, IndexedSearches::plan(conn, kind, plain)),
             qPrintable(IndexedSearches::plan(conn, kind, plain).join(" | ")));
    // The builder's search and its count statement are each planned and must both read through an
    // index.
    for (const QString &sql : {q.sql, q.countSQL}) {
        const QStringList plan = IndexedSearches::plan(conn, kind, sql);
        QVERIFY2(IndexedSearches::readsThroughIndexes(kind, plan), qPrintable(plan.join(" | ") + "\n" + sql));
    }
    if (s.sameRows) {
        auto count = [&conn](const QString &sql) {
            auto rs = conn.SelectSQL("select count(*) from (" + sql + ") c");
            // On a failed query the error text is returned, so the comparison fails and shows it.
            return rs->NextRecord() ? rs->getString(1) : rs->outcome().text;
        };
        QCOMPARE(count(q.sql), count(plain));
    }
}

QTEST_GUILESS_MAIN(TestQueryBuilderDb)
#include "tst_querybuilder_db.moc"
