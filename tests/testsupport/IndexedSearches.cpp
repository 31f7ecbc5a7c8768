/*
 * Sets up checks that form searches on indexed columns reach their rows through indexes. One piece
 * is a large table with one index per column on each database kind. Another is a list of searches,
 * each pairing a form criteria row with the SQL a user would write for it. A third reads query
 * plans. tableStatements builds the table named by table(), and searches gives the cases. plan
 * runs EXPLAIN on a statement over an open connection, and readsThroughIndexes judges the lines
 * plan returns, false on the first full scan.
 */
#include "testsupport/IndexedSearches.h"

#include "core/querybuilder/ColumnTypeReaders.h"
#include "core/querybuilder/QueryBuilder.h"
#include "platform/ShownNumbers.h"
#include "testsupport/CoreTestSupport.h"
#include "testsupport/FormBuilders.h"

#include <QDate>
#include <QRegularExpression>

namespace IndexedSearches {

namespace {

// Each column's type on each kind: an integer key, an integer, a double, a
// single-precision float and a double(10,2) where the kind has them, a
// decimal, a date and time, a text.
struct Column {
    // The name is both the column name in SQL and the key rowFor looks a column up by.
    const char *name;
    // A null type leaves the column out on that kind: "f" exists on PostgreSQL and MySQL, "s" only
    // on MySQL.
    const char *sqlite, *postgres, *mariaDb;
};
const Column kColumns[] = {
    {"i", "integer", "integer", "integer"},
    {"r", "real", "double precision", "double"},
    {"f", nullptr, "real", "float"},
    {"s", nullptr, nullptr, "double(10,2)"},
    {"d", "decimal(10,2)", "numeric(10,2)", "decimal(10,2)"},
    {"made", "datetime", "timestamp", "datetime"},
    {"t", "varchar(40)", "varchar(40)", "varchar(40)"},
};

const char *typeOn(DatabaseKind kind, const Column &c)
{
    // Any kind other than SQLite and PostgreSQL takes the MySQL type.
    return kind == DatabaseKind::Sqlite ? c.sqlite : kind == DatabaseKind::PostgreSql ? c.postgres : c.mariaDb;
}

QString sqlDay(const QDate &d)
{
    // Qt::ISODate gives yyyy-MM-dd, the form of the quoted day literals in the expected SQL.
    return d.toString(Qt::ISODate);
}

// Today as the test machine's clock has it, which the servers share.
QDate today()
{
    return QDate::currentDate();
}

// The row the form gives for a column of the kind.
CriteriaRowState rowFor(DatabaseKind kind, const QString &column, const QString &op, const QString &lower = QString(),
                        const QString &upper = QString())
{
    // Linear search by name; "id" is not in kColumns and takes the integer type of the key
    // instead.
    const Column *c = nullptr;
    for (const Column &each : kColumns)
        if (column == QLatin1String(each.name))
            c = &each;
    const QString type = column == QLatin1String("id") ? QStringLiteral("integer") : QLatin1String(typeOn(kind, *c));
    // Starts as a visible numeric row marked indexed; the tag is then replaced by the kind's own
    // reading of the column type.
    CriteriaRowState r = TestSupport::criteriaRow(column, int(ColumnTypeTag::Numeric), op, lower, upper);
    r.indexed = true;
    if (kind == DatabaseKind::Sqlite) {
        // SQLite's tag comes from the type name; numeric columns also get the digits SQLite real
        // values are shown with.
        r.typeTag = sqliteColumnTag(type);
        if (tagGroup(r.typeTag) == TagGroup::Numeric)
            r.shownDigits = ShownNumbers::SqliteRealDigits;
    } else if (kind == DatabaseKind::MySql) {
        // MySQL copies tag, single precision, shown digits and scale from the class its type name
        // falls in, such as "double(10,2)" for s.
        const std::optional<MySqlColumnClass> cls = classifyMySqlType(type);
        r.typeTag = cls->tag;
        r.singlePrecision = cls->singlePrecision;
        r.shownDigits = cls->shownDigits;
        r.atScale = cls->atScale;
        r.scale = cls->scale;
    } else {
        // PostgreSQL is read by prefix: timestamp is a date, varchar a text, the rest numeric;
        // only "real" is single precision, so f is and r ("double precision") is not.
        r.typeTag = type.startsWith(QLatin1String("timestamp")) ? ColumnTypeTag::Date
            : type.startsWith(QLatin1String("varchar"))         ? ColumnTypeTag::Text
                                                                : ColumnTypeTag::Numeric;
        r.singlePrecision = type == QLatin1String("real");
    }
    return r;
}

CriteriaRowState dayRow(DatabaseKind kind, const QString &op, const QDate &lower = {}, const QDate &upper = {})
{
    CriteriaRowState r = rowFor(kind, QStringLiteral("made"), op);
    // A defaulted QDate is invalid and gives 0 for year, month and day, so an unused bound becomes
    // an all-zero SimpleDate.
    r.lowerDate = SimpleDate{lower.year(), lower.month(), lower.day()};
    r.upperDate = SimpleDate{upper.year(), upper.month(), upper.day()};
    return r;
}

// The days from lower up to upper as a user writes them.
QString dayRange(const QDate &lower, const QDate &upper)
{
    // The upper day is excluded: lower D and upper D+1 cover day D alone, which is how the day
    // searches build their ranges.
    return QStringLiteral("made >= '%1' and made < '%2'").arg(sqlDay(lower), sqlDay(upper));
}

} // namespace

QString table()
{
    // Built once, so every statement and search of the run names the same table, such as
    // ix_4321_000ab.
    static const QString name = TestSupport::uniqueName(QStringLiteral("ix"));
    return name;
}

QStringList tableStatements(DatabaseKind kind, int rows)
{
    // columns and values grow in step, one entry per column the kind has, so the select list lines
    // up with the created columns; x fills id.
    QStringList columns{QStringLiteral("id integer primary key")};
    QStringList values{QStringLiteral("x")};
    QStringList indexes;
    const QString n = QString::number(rows);
    // Values of row x: spread integers, ten rows per double, dates back ten
    // years from today at every second of the day, blanks and empty texts
    // in one row of 50,000 each; on PostgreSQL NaN and Infinity in one of
    // 100,000 each.
    for (const Column &c : kColumns) {
        const char *type = typeOn(kind, c);
        // A column with no type on this kind is skipped along with its value and its index.
        if (!type)
            continue;
        // name picks each column's value expression below; on MySQL texts are joined with
        // concat(), as || is not string concatenation there by default.
        const QString name = QLatin1String(c.name);
        columns << name + QLatin1Char(' ') + QLatin1String(type);
        // One index per column, named table_column, such as ix_4321_000ab_i.
        indexes << QStringLiteral("create index %1_%2 on %1 (%2)").arg(table(), name);
        // x * 7919 % 1000003 spreads the integers: x = 1 gives 7919 and x = 2 gives 15838, the
        // first numbers of the list search.
        if (name == QLatin1String("i"))
            values << QStringLiteral("x * 7919 % 1000003");
        else if (name == QLatin1String("made"))
            values << (kind == DatabaseKind::Sqlite
                           ? QStringLiteral("datetime(date('now','localtime','-' || (x % 3650) || ' days'), '+' || (x % 86400) || ' seconds')")
                       : kind == DatabaseKind::PostgreSql
                           ? QStringLiteral("current_date - (x % 3650)::integer + (x % 86400) * interval '1 second'")
                           : QStringLiteral("current_date - interval (x % 3650) day + interval (x % 86400) second"));
        else if (name == QLatin1String("t"))
            values << QStringLiteral("case x % 50000 when 0 then '' when 1 then '  ' else %1 end")
                          .arg(kind == DatabaseKind::MySql ? QStringLiteral("concat('name', x)") : QStringLiteral("'name' || x"));
        else if (name == QLatin1String("r") && kind == DatabaseKind::PostgreSql)
            values << QStringLiteral("case x % 100000 when 0 then 'NaN' when 1 then 'Infinity' else (x % 100000) / 100.0 end");
        else
            values << QStringLiteral("(x % 100000) / 100.0");
    }
    // For r, x = 12345 gives 123.45, the number the "double is a number" search asks for.
    const QString select = values.join(QStringLiteral(", "));
    QString insert;
    // Rows 1 to n come from generate_series on PostgreSQL, MariaDB's seq_1_to_n sequence table on
    // MySQL and a recursive counting query on SQLite, each naming the number x.
    switch (kind) {
    case DatabaseKind::PostgreSql:
        insert = QStringLiteral("insert into %1 select %2 from generate_series(1::bigint, %3) x");
        break;
    case DatabaseKind::MySql:
        insert = QStringLiteral("insert into %1 select %2 from (select seq as x from seq_1_to_%3) s");
        break;
    default:
        insert = QStringLiteral("insert into %1 with recursive s(x) as (select 1 union all select x + 1 from s where x < %3) "
                                "select %2 from s");
        break;
    }
    // Dropping first lets a rerun start afresh; indexes are built after the insert over the filled
    // table, and PostgreSQL and MySQL then analyze it so their planners have statistics.
    QStringList s{QStringLiteral("drop table if exists %1").arg(table()),
                  QStringLiteral("create table %1 (%2)").arg(table(), columns.join(QStringLiteral(", "))),
                  insert.arg(table(), select, n)};
    s << indexes;
    if (kind == DatabaseKind::PostgreSql)
        s << QStringLiteral("analyze %1").arg(table());
    else if (kind == DatabaseKind::MySql)
        s << QStringLiteral("analyze table %1").arg(table());
    return s;
}

QList<Search> searches(DatabaseKind kind)
{
    // The fixed searches sit a hundred days back, well inside the ten years the table's dates
    // cover.
    const QDate day = today().addDays(-100);
    // Today and this month as the database has them.
    QString ownToday, ownMonth;
    // Today and this month are bounded with each database's own date functions, not with the
    // machine's date.
    switch (kind) {
    case DatabaseKind::PostgreSql:
        ownToday = QStringLiteral("made >= current_date and made < current_date + 1");
        ownMonth = QStringLiteral("made >= date_trunc('month', current_date) and made < date_trunc('month', current_date) + interval '1 month'");
        break;
    case DatabaseKind::MySql:
        ownToday = QStringLiteral("made >= current_date and made < current_date + interval 1 day");
        ownMonth = QStringLiteral("made >= date_format(current_date, '%Y-%m-01') and made < date_format(current_date, '%Y-%m-01') + interval 1 month");
        break;
    default:
        ownToday = QStringLiteral("made >= date('now','localtime') and made < date('now','localtime','+1 day')");
        ownMonth = QStringLiteral("made >= date('now','localtime','start of month') and made < date('now','localtime','start of month','+1 month')");
        break;
    }
    // "is within" takes its period from valueText rather than from the date fields.
    CriteriaRowState thisMonth = dayRow(kind, QStringLiteral("is within"));
    thisMonth.valueText = QStringLiteral("this month");
    // "is between" includes its upper day, so its range ends a day after it; "is after" starts on
    // the next day, so today minus 3 gives made >= today minus 2.
    QList<Search> s{
        {QStringLiteral("date is a day"), dayRow(kind, QStringLiteral("is"), day), dayRange(day, day.addDays(1))},
        {QStringLiteral("date between two days"), dayRow(kind, QStringLiteral("is between"), day.addDays(-6), day),
         dayRange(day.addDays(-6), day.addDays(1))},
        {QStringLiteral("date is today"), dayRow(kind, QStringLiteral("is today")), ownToday},
        {QStringLiteral("date within this month"), thisMonth, ownMonth},
        {QStringLiteral("date is after a day"), dayRow(kind, QStringLiteral("is after"), today().addDays(-3)),
         QStringLiteral("made >= '%1'").arg(sqlDay(today().addDays(-2)))},
        {QStringLiteral("key is a number"), rowFor(kind, QStringLiteral("id"), QStringLiteral("is"), QStringLiteral("43210")),
         QStringLiteral("id = 43210")},
        {QStringLiteral("integer >"), rowFor(kind, QStringLiteral("i"), QStringLiteral(">"), QStringLiteral("999000")),
         QStringLiteral("i > 999000")},
        {QStringLiteral("integer between"), rowFor(kind, QStringLiteral("i"), QStringLiteral("is between"), QStringLiteral("5000"),
                                                   QStringLiteral("6000")),
         QStringLiteral("i between 5000 and 6000")},
        {QStringLiteral("integer is a list of 10"),
         rowFor(kind, QStringLiteral("i"), QStringLiteral("is"), QStringLiteral("7919, 15838, 23757, 31676, 39595, 47514, 55433, 63352, 71271, 79190")),
         QStringLiteral("i in (7919, 15838, 23757, 31676, 39595, 47514, 55433, 63352, 71271, 79190)")},
        {QStringLiteral("double is a number"), rowFor(kind, QStringLiteral("r"), QStringLiteral("is"), QStringLiteral("123.45")),
         QStringLiteral("r = 123.45")},
        {QStringLiteral("double is a list of 10"),
         rowFor(kind, QStringLiteral("r"), QStringLiteral("is"), QStringLiteral("1.25, 12.5, 33.33, 101.01, 250.75, 400.4, 512.12, 640.64, 800.08, 999.99")),
         QStringLiteral("r in (1.25, 12.5, 33.33, 101.01, 250.75, 400.4, 512.12, 640.64, 800.08, 999.99)")},
        {QStringLiteral("decimal >"), rowFor(kind, QStringLiteral("d"), QStringLiteral(">"), QStringLiteral("999.5")),
         QStringLiteral("d > 999.5")},
        {QStringLiteral("text is"), rowFor(kind, QStringLiteral("t"), QStringLiteral("is"), QStringLiteral("name4321")),
         QStringLiteral("t = 'name4321'")},
        // A plain "= ''" misses texts of blanks but on MariaDB, which pads.
        {QStringLiteral("text is empty"), rowFor(kind, QStringLiteral("t"), QStringLiteral("is empty")),
         QStringLiteral("(t is null or t = '')"), kind == DatabaseKind::MySql},
    };
    // Float and double(10,2) list searches are added only on MySQL, the one kind with both
    // columns.
    if (kind == DatabaseKind::MySql) {
        const QString list = QStringLiteral("1.25, 12.5, 33.33, 101.01, 250.75, 400.4, 512.12, 640.64, 800.08, 999.99");
        // A plain "in" misses the floats MariaDB shows as the numbers (33.33).
        s << Search{QStringLiteral("float is a list of 10"), rowFor(kind, QStringLiteral("f"), QStringLiteral("is"), list),
                    QStringLiteral("f in (%1)").arg(list), false}
          << Search{QStringLiteral("double(10,2) is a list of 10"), rowFor(kind, QStringLiteral("s"), QStringLiteral("is"), list),
                    QStringLiteral("s in (%1)").arg(list)};
    }
    // NaN and Infinity searches are added only on PostgreSQL, the one kind whose r column holds
    // them.
    if (kind == DatabaseKind::PostgreSql) {
        s << Search{QStringLiteral("NaN picked"), rowFor(kind, QStringLiteral("r"), QStringLiteral("is"), QStringLiteral("NaN")),
                    QStringLiteral("r = 'NaN'")}
          << Search{QStringLiteral("a list holding Infinity"),
                    rowFor(kind, QStringLiteral("r"), QStringLiteral("is"), QStringLiteral("12.5, Infinity")),
                    QStringLiteral("r in (12.5, 'Infinity')")};
    }
    // "within this month" is only a month on a table that starts before it.
    if (today().day() < 3)
        s.removeIf([](const Search &each) { return each.name == QLatin1String("date within this month"); });
    return s;
}

QStringList plan(DatabaseConnection &conn, DatabaseKind kind, const QString &sql)
{
    QStringList lines;
    // SQLite takes "explain query plan", the others "explain", both put before the same statement.
    auto rs = conn.SelectSQL((kind == DatabaseKind::Sqlite ? QStringLiteral("explain query plan ") : QStringLiteral("explain "))
                             + sql);
    // Each record becomes one line: SQLite's detail text, MySQL's table, access type and key
    // joined by spaces, or PostgreSQL's first column.
    while (rs->NextRecord()) {
        if (kind == DatabaseKind::Sqlite)
            lines << rs->getString(QStringLiteral("detail"));
        else if (kind == DatabaseKind::MySql)
            lines << QStringLiteral("%1 %2 %3").arg(rs->getString(QStringLiteral("table")), rs->getString(QStringLiteral("type")),
                                                   rs->getString(QStringLiteral("key")));
        else
            lines << rs->getString(1);
    }
    // A failed explain adds a "failed: " line, which readsThroughIndexes counts as not using
    // indexes.
    if (!rs->outcome())
        lines << QStringLiteral("failed: ") + rs->outcome().text;
    return lines;
}

bool readsThroughIndexes(DatabaseKind kind, const QStringList &plan)
{
    // An empty plan shows nothing about indexes and fails.
    if (plan.isEmpty())
        return false;
    // Every line must pass; a single full scan anywhere in the plan is enough for false.
    for (const QString &line : plan) {
        if (line.startsWith(QLatin1String("failed: ")))
            return false;
        switch (kind) {
        case DatabaseKind::Sqlite:
            // SCAN: every row of the table, or of an index.
            if (line.startsWith(QLatin1String("SCAN ")))
                return false;
            break;
        case DatabaseKind::MySql: {
            // ALL: every row; index: every entry of an index.
            static const QRegularExpression everyRow(QStringLiteral("^\\S+ (ALL|index) "));
            // For example "ix_4321_000ab ALL " matches and fails, while "ix_4321_000ab range
            // ix_4321_000ab_i" does not.
            if (everyRow.match(line + QLatin1Char(' ')).hasMatch())
                return false;
            break;
        }
        default:
            // The text is searched anywhere in the line, so a sequential scan nested deep in a
            // PostgreSQL plan still fails it.
            if (line.contains(QLatin1String("Seq Scan")))
                return false;
            break;
        }
    }
    return true;
}

} // namespace IndexedSearches
