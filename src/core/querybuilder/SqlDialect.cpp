#include "core/querybuilder/SqlDialect.h"

#include "platform/MoneyAmount.h"

#include <QRegularExpression>

#include <charconv>
#include <cstdlib>

namespace {
// ASCII digits only: \d would also take other scripts' digits, which no database reads as a number.
const QString numberPattern = QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?");
}

SqlDialect::SqlDialect(DatabaseKind kind) : m_kind(kind == DatabaseKind::Unknown ? DatabaseKind::PostgreSql : kind) {}

QString SqlDialect::selectHead(int limit, bool distinct) const
{
    QString head = distinct ? QStringLiteral("select distinct ") : QStringLiteral("select ");
    if (limit > 0 && m_kind == DatabaseKind::SqlServer)
        head += QStringLiteral("top ") + QString::number(limit) + QLatin1Char(' ');
    return head;
}

QString SqlDialect::limitTail(int limit) const
{
    if (limit <= 0 || m_kind == DatabaseKind::SqlServer)
        return QString();
    return QStringLiteral(" limit ") + QString::number(limit);
}

QString SqlDialect::identifier(const QString &name) const
{
    QString n = wellFormed(name);
    switch (m_kind) {
    case DatabaseKind::SqlServer:
        return QLatin1Char('[') + n.replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    case DatabaseKind::MySql:
        return QLatin1Char('`') + n.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
    case DatabaseKind::PostgreSql:
    case DatabaseKind::Unknown:
    case DatabaseKind::Sqlite:
        break;
    }
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString SqlDialect::alias(const QString &base, const QString &suffix) const
{
    auto fits = [this](const QString &name) {
        switch (m_kind) {
        case DatabaseKind::PostgreSql:
        case DatabaseKind::Unknown:
            return name.toUtf8().size() <= 63;
        case DatabaseKind::SqlServer:
            return name.size() <= 128;
        case DatabaseKind::MySql:
        case DatabaseKind::Sqlite:
            break;
        }
        return true;
    };
    QString cut = wellFormed(base);
    while (!cut.isEmpty() && !fits(cut + suffix)) {
        const qsizetype n = cut.size();
        cut.chop(n >= 2 && cut.at(n - 1).isLowSurrogate() && cut.at(n - 2).isHighSurrogate() ? 2 : 1);
    }
    return cut + suffix;
}

QString SqlDialect::qualifiedName(const QString &schema, const QString &table) const
{
    if (schema.isEmpty())
        return identifier(table);
    return identifier(schema) + QLatin1Char('.') + identifier(table);
}

QString SqlDialect::literal(const QString &text) const
{
    QString t = wellFormed(text);
    if (m_kind == DatabaseKind::MySql)
        t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString SqlDialect::likeLiteral(const QString &prefix, const QString &value, const QString &suffix) const
{
    QString v = value;
    if (m_kind == DatabaseKind::MySql || m_kind == DatabaseKind::PostgreSql)
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return literal(prefix + v + suffix);
}

QString SqlDialect::shownTime(const QString &column) const
{
    if (m_kind != DatabaseKind::Sqlite)
        return column;
    // SQLite's date functions move a time written with an offset
    // ('2024-01-05 23:30:00-05:00') to UTC, often another day than the one
    // the cell shows: such a time is read without its offset. Only where
    // SQLite reads the text as a time at all: '2024-01-05-05:00' stays
    // unread. It takes blanks before and after the offset.
    const QString trimmed = QStringLiteral("rtrim(") + column + QStringLiteral(",char(32,9,10,11,12,13))");
    return QStringLiteral("(case when date(") + column + QStringLiteral(") is not null and ") + trimmed
        + QStringLiteral(" glob '*[+-][0-9][0-9]:[0-9][0-9]' then substr(") + trimmed + QStringLiteral(",1,length(")
        + trimmed + QStringLiteral(")-6) else ") + column + QStringLiteral(" end)");
}

namespace {

// SQLite's own current day and the modifiers after it, as date() reads them.
QString sqliteToday(const QString &modifiers = QString())
{
    return QStringLiteral("date('now','localtime'") + modifiers + QLatin1Char(')');
}

// SQL Server's midnight of the current day moved by a number of units
// (day, month, quarter, year) from the start of its unit.
QString sqlServerStart(const QString &unit, int moved = 0)
{
    return QStringLiteral("dateadd(%1,datediff(%1,0,getdate())%2,0)")
        .arg(unit, moved == 0 ? QString() : QStringLiteral("%1%2").arg(moved < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(std::abs(moved)));
}

} // namespace

QString SqlDialect::currentDay(int offset) const
{
    switch (m_kind) {
    case DatabaseKind::SqlServer:
        return sqlServerStart(QStringLiteral("day"), offset);
    case DatabaseKind::MySql:
        // current_date-1 is integer arithmetic on MySQL (20260301-1); use date arithmetic.
        if (offset == 0)
            return QStringLiteral("current_date");
        return QStringLiteral("current_date%1interval %2 day").arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(std::abs(offset));
    case DatabaseKind::Sqlite:
        // SQLite's current_date is UTC; take the local day.
        if (offset == 0)
            return sqliteToday();
        return sqliteToday(QStringLiteral(",'%1%2 day'").arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(std::abs(offset)));
    case DatabaseKind::PostgreSql:
    case DatabaseKind::Unknown:
        break;
    }
    if (offset == 0)
        return QStringLiteral("current_date");
    return QStringLiteral("current_date%1%2").arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(std::abs(offset));
}

std::pair<QString, QString> SqlDialect::currentPeriod(Period period) const
{
    switch (m_kind) {
    case DatabaseKind::SqlServer: {
        // datepart(week) starts a week on the first day of the session's
        // week and week 1 on 1 January: a week is cut at the year's ends.
        if (period == Period::Week) {
            const QString today = sqlServerStart(QStringLiteral("day"));
            const QString start = QStringLiteral("dateadd(day,1-datepart(weekday,getdate()),%1)").arg(today);
            const QString yearStart = sqlServerStart(QStringLiteral("year"));
            const QString nextYear = sqlServerStart(QStringLiteral("year"), 1);
            return {QStringLiteral("(case when %1<%2 then %2 else %1 end)").arg(start, yearStart),
                    QStringLiteral("(case when dateadd(day,7,%1)>%2 then %2 else dateadd(day,7,%1) end)").arg(start, nextYear)};
        }
        const QString unit = period == Period::Month ? QStringLiteral("month")
            : period == Period::Quarter              ? QStringLiteral("quarter")
                                                     : QStringLiteral("year");
        return {sqlServerStart(unit), sqlServerStart(unit, 1)};
    }
    case DatabaseKind::Sqlite: {
        // strftime's %W numbers weeks from Monday, and a week is cut at the
        // year's ends as its %Y is.
        switch (period) {
        case Period::Week:
            return {QStringLiteral("max(%1,%2)").arg(sqliteToday(QStringLiteral(",'weekday 0','-6 days'")),
                                                     sqliteToday(QStringLiteral(",'start of year'"))),
                    QStringLiteral("min(%1,%2)").arg(sqliteToday(QStringLiteral(",'weekday 0','+1 day'")),
                                                     sqliteToday(QStringLiteral(",'start of year','+1 year'")))};
        case Period::Month:
            return {sqliteToday(QStringLiteral(",'start of month'")), sqliteToday(QStringLiteral(",'start of month','+1 month'"))};
        case Period::Quarter: {
            const QString back = QStringLiteral(",'start of month',printf('-%d months',(cast(strftime('%m','now','localtime') as integer)-1)%3)");
            return {sqliteToday(back), sqliteToday(back + QStringLiteral(",'+3 months'"))};
        }
        case Period::Year:
            break;
        }
        return {sqliteToday(QStringLiteral(",'start of year'")), sqliteToday(QStringLiteral(",'start of year','+1 year'"))};
    }
    case DatabaseKind::MySql: {
        const QString yearStart = QStringLiteral("makedate(year(current_date),1)");
        const QString nextYear = QStringLiteral("makedate(year(current_date)+1,1)");
        switch (period) {
        case Period::Week:
            // extract(week) starts a week on Sunday and numbers weeks within
            // the calendar year: a week is cut at the year's ends.
            return {QStringLiteral("greatest(current_date-interval (dayofweek(current_date)-1) day,%1)").arg(yearStart),
                    QStringLiteral("least(current_date+interval (8-dayofweek(current_date)) day,%1)").arg(nextYear)};
        case Period::Month: {
            const QString start = QStringLiteral("current_date-interval (dayofmonth(current_date)-1) day");
            return {start, start + QStringLiteral("+interval 1 month")};
        }
        case Period::Quarter:
            return {yearStart + QStringLiteral("+interval (quarter(current_date)-1) quarter"),
                    yearStart + QStringLiteral("+interval quarter(current_date) quarter")};
        case Period::Year:
            break;
        }
        return {yearStart, nextYear};
    }
    case DatabaseKind::PostgreSql:
    case DatabaseKind::Unknown:
        break;
    }
    // PostgreSQL numbers weeks by ISO 8601: from Monday, across the year's ends.
    if (period == Period::Week)
        return {QStringLiteral("cast(date_trunc('week',current_date) as date)"),
                QStringLiteral("cast(date_trunc('week',current_date) as date)+7")};
    const QString unit = period == Period::Month ? QStringLiteral("month")
        : period == Period::Quarter              ? QStringLiteral("quarter")
                                                 : QStringLiteral("year");
    const QString length = period == Period::Month ? QStringLiteral("1 month")
        : period == Period::Quarter                ? QStringLiteral("3 months")
                                                   : QStringLiteral("1 year");
    return {QStringLiteral("cast(date_trunc('%1',current_date) as date)").arg(unit),
            QStringLiteral("cast(date_trunc('%1',current_date)+interval '%2' as date)").arg(unit, length)};
}

QString SqlDialect::dayWithin(const QString &column, const QString &lower, const QString &upper, bool fixedTimeDay) const
{
    const QString &c = column;
    // The bounds, as a day written by the expression day is compared with them.
    auto within = [&](const QString &day) {
        QStringList bounds;
        if (!lower.isEmpty())
            bounds << day + QStringLiteral(">=") + lower;
        if (!upper.isEmpty())
            bounds << day + QLatin1Char('<') + upper;
        return bounds;
    };
    const auto all = [](const QStringList &conditions) { return conditions.join(QStringLiteral(" and ")); };
    if (m_kind != DatabaseKind::Sqlite) {
        // A day is the column from its midnight up to the next one.
        const QStringList bounds = within(c);
        if (bounds.isEmpty())
            return c + QStringLiteral(" is not null");
        return bounds.size() == 1 ? bounds.first() : QLatin1Char('(') + all(bounds) + QLatin1Char(')');
    }
    // SQLite keeps dates as the text they were written in, which starts with
    // the day it shows; numbers sort before texts, texts before blobs. Each
    // kind of value SQLite reads as a date is a range of the column of its
    // own, and the program's reading is asked only of the values within it.
    const QString shownDay = QStringLiteral("date(") + shownTime(c) + QLatin1Char(')');
    QStringList any;
    // A text written as a day (yyyy-mm-dd, a time after it or not) that
    // SQLite reads as a date.
    any << all({c + QStringLiteral(">=") + (lower.isEmpty() ? QStringLiteral("'0'") : lower),
                c + QLatin1Char('<') + (upper.isEmpty() ? QStringLiteral("':'") : upper),
                c + QStringLiteral(" glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"),
                QStringLiteral("date(") + c + QStringLiteral(") is not null")});
    // A number, read as a Julian day: the day starts half a day after the
    // whole number (a margin for the milliseconds date() rounds to).
    QStringList numbers;
    if (!lower.isEmpty())
        numbers << c + QStringLiteral(">=julianday(") + lower + QStringLiteral(")-0.001");
    numbers << (upper.isEmpty() ? c + QStringLiteral("<''") : c + QStringLiteral("<julianday(") + upper + QLatin1Char(')'));
    any << all(numbers + within(QStringLiteral("date(") + c + QLatin1Char(')')));
    // Texts that start with no digit: 'now', a year before 1, blanks in front.
    any << all(QStringList{c + QStringLiteral(">=''"), c + QStringLiteral("<'0'")} + within(shownDay));
    any << all(QStringList{c + QStringLiteral(">=':'")} + within(shownDay));
    // A time written alone is read on 1 January 2000 (24:00 on the 2nd).
    if (fixedTimeDay) {
        QStringList hours;
        for (int h = 0; h <= 24; ++h)
            hours << QStringLiteral("%1>='%2:' and %1<'%2;'").arg(c).arg(h, 2, 10, QLatin1Char('0'));
        any << QLatin1Char('(') + anyOf(hours) + QStringLiteral(") and ") + all(within(QStringLiteral("date(") + c + QLatin1Char(')')));
    }
    return QLatin1Char('(') + anyOf(any) + QLatin1Char(')');
}

QString SqlDialect::textListCondition(const QString &column, const QStringList &values, bool negated, bool untyped,
                                      int shownDigits) const
{
    QStringList literals;
    QStringList numbers;
    QStringList shown;
    const bool sqliteUntyped = untyped && m_kind == DatabaseKind::Sqlite;
    for (const QString &v : values) {
        literals << literal(v);
        // A value with blanks around it (typed in quotes) is text.
        const std::optional<ShownNumbers::Range> range =
            sqliteUntyped && numberPatternMatches(v) ? ShownNumbers::range(m_kind, shownDigits, false, v) : std::nullopt;
        if (range)
            shown << numberComparison(column, QStringLiteral("="), ComparedNumber{v, false, range});
        else if (isNumber(v))
            numbers << v;
    }
    const QString in = QStringLiteral(" in (") + literals.join(QLatin1Char(',')) + QLatin1Char(')');
    if (!sqliteUntyped)
        return column + (negated ? QStringLiteral(" not") : QString()) + in;
    // cast(x as text) is the text the list shows: 4, 4.0, abc.
    const QString asText = QStringLiteral("cast(") + column + QStringLiteral(" as text)");
    if (numbers.isEmpty() && shown.isEmpty())
        return asText + (negated ? QStringLiteral(" not") : QString()) + in;
    QStringList any{asText + in};
    if (!numbers.isEmpty())
        any << column + QStringLiteral(" in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    any << shown;
    return (negated ? QStringLiteral("not (") : QStringLiteral("(")) + anyOf(any) + QLatin1Char(')');
}

QString SqlDialect::anyOf(const QStringList &conditions)
{
    // SQLite refuses an expression more than 1000 levels deep, and a chain
    // of "or" is as deep as it is long: long lists are split in halves.
    constexpr qsizetype chain = 50;
    if (conditions.size() <= chain)
        return conditions.join(QStringLiteral(" or "));
    const qsizetype half = conditions.size() / 2;
    return QLatin1Char('(') + anyOf(conditions.mid(0, half)) + QStringLiteral(") or (") + anyOf(conditions.mid(half))
        + QLatin1Char(')');
}

QString SqlDialect::blankTextCondition(const QString &column, bool blank) const
{
    const QString &f = column;
    if (m_kind == DatabaseKind::SqlServer)
        return blank ? QStringLiteral("(") + f + QStringLiteral(" is null or ltrim(rtrim(cast(") + f + QStringLiteral(" as nvarchar)))='')")
                     : QStringLiteral("(") + f + QStringLiteral(" is not null and ltrim(rtrim(cast(") + f + QStringLiteral(" as nvarchar)))<>'')");
    // Blanks (trim takes spaces) sort from the empty text up to "!", in
    // byte order and in the collations of languages alike: a range of the
    // column, the rest of which trim leaves out.
    const QString empty = QStringLiteral("(%1 is null or %1>='' and %1<'!' and trim(%1)='')").arg(f);
    return blank ? empty : QStringLiteral("not ") + empty;
}

QString SqlDialect::comparedNumber(const QString &column, ColumnTypeTag tag) const
{
    // PostgreSQL compares money only with money; compare it as numeric.
    if (isMoney(tag) && m_kind == DatabaseKind::PostgreSql)
        return QStringLiteral("cast(") + column + QStringLiteral(" as numeric)");
    // A SQLite cell holds what its column's type does not say (blanks from
    // a CSV import, amounts as text, words): compared is the number it
    // shows, or nothing, never the text, which SQLite orders above every number.
    if (m_kind == DatabaseKind::Sqlite)
        return QStringLiteral("palomir_number(") + column + QLatin1Char(')');
    return column;
}

QString SqlDialect::numberCondition(const QString &column, const CriteriaRowState &row, bool textsPass,
                                    const std::function<QString(const NumberCells &)> &condition) const
{
    const ColumnTypeTag tag = row.typeTag;
    std::function<QString(const QStringList &)> shown;
    if (!shownIn(column, row, {}).isEmpty())
        shown = [this, &column, &row](const QStringList &numbers) { return shownIn(column, row, numbers); };
    if (m_kind != DatabaseKind::Sqlite)
        return condition({comparedNumber(column, tag), shown});
    // Written of the column itself, a condition holds for no text but as it
    // does of the text's number (a text is equal to no number, nor between
    // or below two; shown is the same function in both): the texts' own
    // condition then decides.
    // One written of shown alone asks both the same.
    const QString numbers = condition({column, shown});
    const QString texts = condition({comparedNumber(column, tag), shown});
    if (numbers == texts && !textsPass)
        return numbers;
    return QLatin1Char('(') + numbers + (textsPass ? QStringLiteral(" and ") + column + QStringLiteral("<''") : QString())
        + QStringLiteral(" or ") + column + QStringLiteral(">='' and ") + texts + QLatin1Char(')');
}

QString SqlDialect::comparedLiteral(const QString &number, bool singlePrecision) const
{
    // A numeric, which every number column of PostgreSQL compares with (an
    // integer one as numeric, finding no such value), and which the index
    // of a floating or numeric one serves.
    if (isSpecialValue(number))
        return QStringLiteral("cast(") + literal(number) + QStringLiteral(" as numeric)");
    if (!singlePrecision || m_kind == DatabaseKind::Sqlite || beyondSinglePrecision(number))
        return number;
    const QString type = m_kind == DatabaseKind::MySql ? QStringLiteral("float") : QStringLiteral("real");
    return QStringLiteral("cast(") + number.trimmed() + QStringLiteral(" as ") + type + QLatin1Char(')');
}

bool SqlDialect::beyondSinglePrecision(const QString &number) const
{
    if (m_kind == DatabaseKind::Sqlite || isSpecialValue(number))
        return false;
    // from_chars reports as out of range what overflows a float or is lost
    // to 0, which is what the servers refuse to cast.
    const QByteArray latin = number.trimmed().toLatin1();
    const char *begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    float value = 0;
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), value);
    return error != std::errc() || end != latin.constData() + latin.size();
}

namespace {

// The bound of a shown range that a comparison by op starts or ends at.
double shownBound(const ShownNumbers::Range &r, const QString &op)
{
    return op == QLatin1String(">") || op == QLatin1String("<=") ? r.high : r.low;
}

bool integersApart(const ComparedNumber &n)
{
    return n.shown && n.shown->integersApart;
}

} // namespace

QString SqlDialect::boundLiteral(double bound, bool upward) const
{
    return m_kind == DatabaseKind::Sqlite ? ShownNumbers::sqliteLiteral(bound, upward) : ShownNumbers::literal(bound);
}

QString SqlDialect::heldValue(const QString &value, const QString &number) const
{
    // A double column has no value there, and cast to numeric it says so
    // rather than fail on the number.
    return beyondDouble(number) ? QStringLiteral("cast(") + value + QStringLiteral(" as numeric)") : value;
}

QString SqlDialect::numberComparison(const QString &value, const QString &op, const ComparedNumber &number) const
{
    const QString exact = heldValue(value, number.number) + op + comparedLiteral(number.number, number.singlePrecision);
    if (!number.shown)
        return exact;
    QString shown;
    if (op == QLatin1String("="))
        shown = value + QStringLiteral(" between ") + boundLiteral(number.shown->low, false) + QStringLiteral(" and ")
            + boundLiteral(number.shown->high, true);
    else
        shown = value + op + boundLiteral(shownBound(*number.shown, op), op == QLatin1String(">") || op == QLatin1String("<="));
    if (!integersApart(number))
        return shown;
    // SQLite: an INTEGER value is shown whole, so it compares as itself.
    return QStringLiteral("(typeof(") + value + QStringLiteral(")='integer' and ") + exact + QStringLiteral(" or typeof(")
        + value + QStringLiteral(")<>'integer' and ") + shown + QLatin1Char(')');
}

QString SqlDialect::numberBetween(const QString &value, const ComparedNumber &lower, const ComparedNumber &upper) const
{
    auto between = [&value](const QString &low, const QString &high) {
        return value + QStringLiteral(" between ") + low + QStringLiteral(" and ") + high;
    };
    const QString exactLower = comparedLiteral(lower.number, lower.singlePrecision);
    const QString exactUpper = comparedLiteral(upper.number, upper.singlePrecision);
    const QString low = lower.shown ? boundLiteral(lower.shown->low, false) : exactLower;
    const QString high = upper.shown ? boundLiteral(upper.shown->high, true) : exactUpper;
    if (beyondDouble(lower.number) || beyondDouble(upper.number))
        return QLatin1Char('(') + heldValue(value, lower.number) + QStringLiteral(">=") + low + QStringLiteral(" and ")
            + heldValue(value, upper.number) + QStringLiteral("<=") + high + QLatin1Char(')');
    const QString shown = between(low, high);
    if (!integersApart(lower) && !integersApart(upper))
        return shown;
    return QStringLiteral("(typeof(") + value + QStringLiteral(")='integer' and ") + between(exactLower, exactUpper)
        + QStringLiteral(" or typeof(") + value + QStringLiteral(")<>'integer' and ") + shown + QLatin1Char(')');
}

bool SqlDialect::readsAsTyped(const QString &number) const
{
    if (m_kind != DatabaseKind::MySql)
        return true;
    const QString n = number.trimmed();
    // With an exponent it is a double, read as such.
    if (n.contains(QLatin1Char('e')) || n.contains(QLatin1Char('E')))
        return true;
    const qsizetype point = n.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? n : n.left(point);
    whole.remove(QLatin1Char('-')).remove(QLatin1Char('+'));
    const QString fraction = point < 0 ? QString() : n.mid(point + 1);
    // Leading zeros counted as digits: a number is never taken for read
    // when MariaDB might not keep it.
    const qsizetype wholeWords = (whole.size() + 8) / 9;
    if (wholeWords > 9)
        return false;
    const qsizetype kept = 9 * (9 - wholeWords);
    for (qsizetype i = kept; i < fraction.size(); ++i)
        if (fraction.at(i) != QLatin1Char('0'))
            return false;
    return true;
}

QString SqlDialect::exactNumber(const QString &number) const
{
    if (m_kind != DatabaseKind::Sqlite && m_kind != DatabaseKind::MySql)
        return number;
    const QString whole = ShownNumbers::positional(number);
    bool fits = false;
    if (whole.startsWith(QLatin1Char('-')))
        whole.toLongLong(&fits);
    else if (m_kind == DatabaseKind::MySql)
        whole.toULongLong(&fits); // bigint unsigned
    else
        whole.toLongLong(&fits);
    if (!fits)
        return number;
    // MariaDB reads a decimal number without exponent exactly.
    if (m_kind == DatabaseKind::MySql && !number.contains(QLatin1Char('e')) && !number.contains(QLatin1Char('E')))
        return number;
    return whole;
}

QString SqlDialect::numberEmptiness(const QString &column, bool blank) const
{
    if (m_kind != DatabaseKind::Sqlite)
        return column + (blank ? QStringLiteral(" is null") : QStringLiteral(" is not null"));
    // A text of blanks starts with an ASCII blank, or with a character
    // beyond ASCII (a no-break space): two ranges of the column's texts.
    const QString isBlank = QStringLiteral("palomir_blank(") + column + QLatin1Char(')');
    const QString empty = QStringLiteral("(%1 is null or %1>='' and %1<'!' and %2 or %1>=char(128) and %2)").arg(column, isBlank);
    return blank ? empty : QStringLiteral("not ") + empty;
}

QString SqlDialect::shownIn(const QString &column, const CriteriaRowState &row, const QStringList &numbers) const
{
    const QString list = QStringLiteral(" in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    if (m_kind == DatabaseKind::Sqlite)
        return row.shownDigits > 0 ? QStringLiteral("palomir_shown(") + column + QLatin1Char(')') + list : QString();
    if (m_kind != DatabaseKind::MySql || (row.shownDigits <= 0 && !row.atScale))
        return QString();
    // The text MariaDB shows, read back as it reads a double literal.
    const QString shown = QStringLiteral("cast(cast(") + column + QStringLiteral(" as char) as double)") + list;
    if (row.shownDigits > 0)
        return shown;
    // A table's double(M,D) keeps its values rounded to its decimals as
    // round() rounds them, which it shows. A view's may hold a computed value
    // that it shows rounded otherwise (1499999.99985 as 1499999.9999, which
    // round() makes ...9998): such a value needs the slower text. Compared
    // as plain doubles (+0e0): MariaDB compares numbers with decimals at
    // their scale.
    const QString rounded = QStringLiteral("round(%1,%2)").arg(column).arg(row.scale);
    if (!row.unrounded)
        return rounded + list;
    return QStringLiteral("(case when %1+0e0=%2+0e0 then %1 else cast(cast(%2 as char) as double) end)+0e0")
               .arg(rounded, column)
        + list;
}

QString SqlDialect::shownLiteral(const ComparedNumber &number, const CriteriaRowState &row) const
{
    // A double(M,D)'s number has the decimals shown (ShownNumbers::scaledRange).
    if (row.shownDigits <= 0)
        return row.unrounded ? number.number + QStringLiteral("e0") : number.number;
    return ShownNumbers::shownLiteral(m_kind, row.shownDigits, number.singlePrecision, number.shown->low);
}

QString SqlDialect::aggregateArgument(const QString &function, const QString &column, const QString &typeName) const
{
    // PostgreSQL has no avg(money); numeric keeps the cents.
    if (function == QLatin1String("avg") && m_kind == DatabaseKind::PostgreSql
        && isMoney(columnTypeFactsNamed(typeName).tag))
        return QStringLiteral("cast(") + column + QStringLiteral(" as numeric)");
    return column;
}

QString SqlDialect::booleanLiteral(bool value) const
{
    // PostgreSQL will not compare boolean with an integer.
    if (m_kind == DatabaseKind::PostgreSql)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool SqlDialect::sortsByUngroupedColumns() const
{
    // SQLite does, and MySQL without ONLY_FULL_GROUP_BY (MariaDB's default);
    // PostgreSQL and SQL Server refuse such a statement.
    return m_kind == DatabaseKind::Sqlite || m_kind == DatabaseKind::MySql;
}

QString SqlDialect::listingSource(const QString &schema, const QString &table) const
{
    // MySQL and SQLite name the table alone: MySQL's database is the
    // connection's, a SQLite file has no schema.
    if (m_kind == DatabaseKind::MySql || m_kind == DatabaseKind::Sqlite)
        return identifier(table);
    return qualifiedName(schema, table);
}

QString SqlDialect::wellFormed(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i; // a pair: keep both
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

bool SqlDialect::isNumber(const QString &text)
{
    if (!numberPatternMatches(text))
        return false;
    // from_chars reads the C locale's form and reports both overflow and a
    // nonzero value lost to 0 as out of range; it takes no "+".
    const QByteArray latin = text.toLatin1();
    const char *begin = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    double value = 0;
    const auto [end, error] = std::from_chars(begin, latin.constData() + latin.size(), value);
    return error == std::errc() && end == latin.constData() + latin.size();
}

bool SqlDialect::numberPatternMatches(const QString &text)
{
    static const QRegularExpression re(QLatin1Char('^') + numberPattern + QLatin1Char('$'));
    return re.match(text).hasMatch();
}

bool SqlDialect::isSpecialValue(const QString &number) const
{
    return m_kind == DatabaseKind::PostgreSql
        && (number == QLatin1String("NaN") || number == QLatin1String("Infinity") || number == QLatin1String("-Infinity"));
}

namespace {

// Whether PostgreSQL's numeric reads the plain decimal number: at most
// 131072 digits before the point and 16383 after it, else it fails the
// whole statement.
bool numericReads(const QString &number)
{
    static const QRegularExpression parts(QStringLiteral("^[+-]?0*([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,9}))?$"));
    const QRegularExpressionMatch m = parts.match(number);
    if (!m.hasMatch())
        return false;
    const qint64 exponent = m.captured(3).toLongLong();
    const qint64 whole = m.capturedLength(1) + exponent;
    const qint64 scale = m.capturedLength(2) - exponent;
    return whole <= 131072 && scale <= 16383;
}

} // namespace

bool SqlDialect::beyondDouble(const QString &number) const
{
    const QString trimmed = number.trimmed();
    return m_kind == DatabaseKind::PostgreSql && numberPatternMatches(trimmed) && !isNumber(trimmed)
        && numericReads(trimmed);
}

QString SqlDialect::readNumber(ColumnTypeTag tag, const QString &typed) const
{
    const QString number = criterionNumber(tag, typed);
    if (!number.isEmpty())
        return number;
    const QString trimmed = typed.trimmed();
    if (m_kind == DatabaseKind::PostgreSql)
        return isSpecialValue(trimmed) || beyondDouble(trimmed) ? trimmed : QString();
    if (m_kind != DatabaseKind::Sqlite)
        return number;
    if (numberPatternMatches(trimmed) && ShownNumbers::range(m_kind, ShownNumbers::SqliteRealDigits, false, trimmed))
        return trimmed;
    // Infinity, as SQLite shows it, is the number it reads beyond a double.
    if (trimmed == QLatin1String("Inf") || trimmed == QLatin1String("+Inf"))
        return QStringLiteral("9e999");
    if (trimmed == QLatin1String("-Inf"))
        return QStringLiteral("-9e999");
    // Any number column of a file may keep amounts as the text they were
    // written in, which is read as money is (SqliteNumbers).
    const QString amount = MoneyAmount::plainNumber(typed);
    return !amount.isEmpty() && isNumber(amount) ? amount : QString();
}

QString SqlDialect::criterionNumber(ColumnTypeTag tag, const QString &typed)
{
    const QString number = numberText(typed);
    if (!number.isEmpty() || !isMoney(tag))
        return number;
    const QString amount = MoneyAmount::plainNumber(typed);
    // Still a number a double holds, or nothing.
    return !amount.isEmpty() && isNumber(amount) ? amount : QString();
}

QString SqlDialect::numberText(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (!isNumber(trimmed))
        return QString();
    static const QRegularExpression spaced(QStringLiteral("^[ \\t]*") + numberPattern + QStringLiteral("[ \\t]*$"));
    return spaced.match(typed).hasMatch() ? typed : trimmed;
}
