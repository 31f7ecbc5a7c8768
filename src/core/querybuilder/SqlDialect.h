#pragma once
#include "core/querybuilder/ColumnTypeTags.h"
#include "core/querybuilder/FormState.h"
#include "platform/DatabaseKind.h"
#include "platform/ShownNumbers.h"
#include "platform/SimpleDate.h"

#include <QString>
#include <QStringList>

#include <functional>

// A number of the statement as it is compared with a numeric column: the
// number (as SqlDialect::criterionNumber gives it), whether the column holds
// single precision, and the stored numbers its list shows as that number
// where the list shows its values rounded (ShownNumbers::range).
struct ComparedNumber {
    QString number;
    bool singlePrecision = false;
    std::optional<ShownNumbers::Range> shown;
    // A MySQL double(M,D)'s number with more decimals than it shows,
    // compared by "=" (which takes the number's own decimals), never in an "in".
    bool atScale = false;
};

// How names and values are written into SQL text for one database type.
// Every name is quoted and every value is a literal that cannot end early,
// whatever the user typed or the catalogue returned.
class SqlDialect {
public:
    // An unknown kind is written as PostgreSQL, whose quoting is the SQL standard's.
    explicit SqlDialect(DatabaseKind kind);
    DatabaseKind kind() const { return m_kind; }

    // The start of a select statement capped at limit rows ("select top N "
    // on SQL Server), or of an uncapped one for a limit of 0 or less;
    // distinct adds "distinct".
    QString selectHead(int limit, bool distinct = false) const;
    // The end of a statement capped at limit rows (" limit N" but on SQL
    // Server); empty for a limit of 0 or less.
    QString limitTail(int limit) const;

    // [x] with "]" doubled, `x` with "`" doubled, "x" with '"' doubled.
    QString identifier(const QString &name) const;
    // base + suffix as a column alias, base cut (at a whole character) so
    // that the alias fits the database's name length: PostgreSQL would cut a
    // longer one itself, and two aliases could then come out equal; SQL
    // Server refuses one.
    QString alias(const QString &base, const QString &suffix = QString()) const;
    // schema.table with each part quoted on its own; the schema is left out when empty.
    QString qualifiedName(const QString &schema, const QString &table) const;
    // A string literal: single quotes doubled, and on MySQL backslashes doubled
    // too, since its default mode reads "\" as an escape. A lone surrogate
    // becomes U+FFFD first (see wellFormed).
    QString literal(const QString &text) const;
    // A like pattern around a typed value: "%" and "_" keep their wildcard
    // meaning, but a backslash is matched as itself. PostgreSQL and MySQL take
    // "\" as the like escape by default (a trailing one is even an error on
    // PostgreSQL), so it is doubled in the pattern before the literal is made.
    QString likeLiteral(const QString &prefix, const QString &value, const QString &suffix) const;

    // Criteria conditions whose text differs by database. column is an
    // identifier() already.

    // Days of a date/time column: a bound is a day as dayLiteral or
    // currentDay writes it, or the first day of a period (currentPeriod).
    // A day is a range of the column itself (from its midnight to the next),
    // which an index serves; the day of a value is the one it shows: on
    // SQLite the day its text starts with, a time with an offset included.
    QString dayLiteral(const SimpleDate &day) const;
    // The database's own current day (the local day on SQLite) moved by
    // offset days.
    QString currentDay(int offset) const;
    // The column's day from lower (taken in) to upper (left out); an empty
    // bound leaves that side open. fixedTimeDay: the range is known to hold
    // 1 January 2000, the day SQLite reads a time written alone as.
    QString dayWithin(const QString &column, const QString &lower, const QString &upper, bool fixedTimeDay = false) const;
    // The first day of the database's current week, month, quarter or year,
    // as the database numbers them, and the first day after it.
    enum class Period { Week, Month, Quarter, Year };
    std::pair<QString, QString> currentPeriod(Period period) const;
    // The text column equals one of the values (none of them when negated).
    // A SQLite column without a declared type holds each row's value in its
    // own type, and the literal '4' equals neither 4 nor 4.0 there: such a
    // column matches the rows that show a value as their text and, for a
    // value that is a number, those that equal it as a number, as SQLite
    // answers "x = 4". With shownDigits, a number there also stands for the
    // values shown as it (ShownNumbers::range): "0.30" finds
    // 0.30000000000000004, shown 0.3.
    QString textListCondition(const QString &column, const QStringList &values, bool negated, bool untyped,
                              int shownDigits = 0) const;
    // The conditions joined by "or", nested so that a long list stays
    // within the depth of expression a database takes.
    static QString anyOf(const QStringList &conditions);
    // The text column is NULL or blanks (blank), or holds something else.
    QString blankTextCondition(const QString &column, bool blank) const;
    // A numeric column as it is compared with a number of the statement.
    QString comparedNumber(const QString &column, ColumnTypeTag tag) const;
    // A numeric column's cells as a condition compares them: value, the
    // number each stands for (comparedNumber); shownIn, the cells shown as
    // one of the numbers (as shownLiteral writes them), where the column's
    // list shows its values rounded (shownIn), else none.
    struct NumberCells {
        QString value;
        std::function<QString(const QStringList &numbers)> shownIn;
    };
    // The condition that condition writes of a numeric column's cells. A
    // SQLite cell may hold what its column's type does not say (blanks from
    // a CSV import, money as text, words); numbers sort before texts in its
    // index, so the numbers are compared as they are, which an index
    // serves, and only the texts are read by the program's own functions.
    // textsPass: the condition written of the column itself holds for a
    // text too (an upward comparison, a negation), and the numbers are
    // taken as a range of their own; the planner is not given that range
    // otherwise, as it would read all numbers in place of a list's values.
    // The column is row's field, of its type, shown as row says.
    QString numberCondition(const QString &column, const CriteriaRowState &row, bool textsPass,
                            const std::function<QString(const NumberCells &)> &condition) const;
    // A number of the statement (as criterionNumber gives it) as it is
    // compared with a numeric column. A single-precision column (PostgreSQL
    // and SQL Server real, MySQL float) holds the value nearest to the
    // number its list shows, which a literal compared as a double misses:
    // the number is cast to the column's type. One beyond that type's range
    // stays as it is: no value of the column equals it, and the cast would
    // fail (or, on MySQL, turn it into the largest value).
    QString comparedLiteral(const QString &number, bool singlePrecision) const;
    // A numeric column (value, as comparedNumber gives it) compared with a
    // number by op ("=", ">", ">=", "<" or "<="). A number shown rounded
    // stands for every stored number the list shows as it: "=" takes them
    // all, ">=" and "<=" take them in, ">" and "<" leave them out.
    QString numberComparison(const QString &value, const QString &op, const ComparedNumber &number) const;
    // The column from the lower number to the upper, both taken in.
    QString numberBetween(const QString &value, const ComparedNumber &lower, const ComparedNumber &upper) const;
    // Whether the database reads a number (as criterionNumber gives it) as
    // typed. MariaDB keeps 81 digits of a decimal number, the words of 9
    // digits its integer part needs first, and silently drops the rest of
    // the fraction: "0." and 72 zeros and "1" is 0 to it.
    bool readsAsTyped(const QString &number) const;
    // The number (as criterionNumber gives it) as the database is to read
    // it: a whole number in integer form where the database would read its
    // exponent or ".0" form as the nearest double (SQLite, and MariaDB's
    // exponent): "9.007199254740993e15" is 9007199254740993, not ...992.
    QString exactNumber(const QString &number) const;
    // A numeric column that is shown blank (NULL, or on SQLite a text of
    // blanks, as a CSV import leaves), or not.
    QString numberEmptiness(const QString &column, bool blank) const;
    // The cells of a numeric column (row's field) its list shows as one of
    // the numbers (as shownLiteral writes them), where the list shows its
    // values rounded (a SQLite REAL, a MariaDB float or double(M,D)):
    // numbers shown alike are equal as shown, so that a list of them is
    // one "in". Empty where the column has no such form.
    QString shownIn(const QString &column, const CriteriaRowState &row, const QStringList &numbers) const;
    // A number standing for its shown range (number.shown) as shownIn
    // compares it on row's field: at a MySQL double(M,D)'s scale its digits
    // (as a double on a view's).
    QString shownLiteral(const ComparedNumber &number, const CriteriaRowState &row) const;
    // A number a single-precision column cannot hold: compared on its own,
    // since an "in" beside numbers cast to the column's type would cast it too.
    bool beyondSinglePrecision(const QString &number) const;
    // The argument of an aggregate function (sum, avg, min, max) over a
    // column of that type name.
    QString aggregateArgument(const QString &function, const QString &column, const QString &typeName) const;
    // A Boolean column's value for true or false.
    QString booleanLiteral(bool value) const;
    // Whether a grouped statement may sort by a column that is neither
    // grouped nor aggregated.
    bool sortsByUngroupedColumns() const;
    // The table a values listing reads from.
    QString listingSource(const QString &schema, const QString &table) const;

    // The text with every lone UTF-16 surrogate replaced by U+FFFD. SQLite
    // reads statements as UTF-16 and takes the unit after a lone high
    // surrogate as its pair, so a quote there would vanish from the statement.
    static QString wellFormed(const QString &text);

    // A plain decimal number: optional sign, digits with at most one decimal
    // point, optional exponent. No spaces, hex, inf or nan; nor a value that
    // a double cannot hold (1e999), nor a nonzero one that would come out
    // as 0 (1e-999): databases fail on the one and match 0 with the other.
    static bool isNumber(const QString &text);
    // The text has the form of a plain decimal number, whatever its value.
    static bool numberPatternMatches(const QString &text);
    // The text to write for a typed number: the text as typed when only
    // spaces or tabs surround the number, else the trimmed number; empty when
    // it is not a number (the caller then writes nothing).
    static QString numberText(const QString &typed);
    // The number a value of a numeric field stands for, as the statement
    // takes it and the checks accept it: numberText(). A money field
    // (Currency) also takes an amount as databases show money: a currency
    // sign before it, commas grouping its digits by three, a minus
    // sign or parentheses for a negative amount ("$1,000.00", "-$5.00",
    // "($5.00)"), which gives the plain number ("1000.00", "-5.00"); the
    // cent sign and the like are refused.
    static QString criterionNumber(ColumnTypeTag tag, const QString &typed);
    // criterionNumber() as this database takes it: SQLite also takes the
    // text it shows for the largest double, 1.79769313486232e+308, which
    // lies above it, and stands for the values shown so; Inf and -Inf, as it
    // shows the infinities (9e999 and -9e999); and an amount in any number
    // column, which may keep one as text. PostgreSQL also
    // takes the values it shows that are no number a double holds: NaN,
    // Infinity and -Infinity (isSpecialValue), and a numeric's number
    // beyond a double's range either way (beyondDouble).
    QString readNumber(ColumnTypeTag tag, const QString &typed) const;
    // NaN, Infinity or -Infinity, as PostgreSQL shows them in its floating
    // and numeric columns: compared as a numeric (comparedLiteral), NaN
    // above every number.
    bool isSpecialValue(const QString &number) const;
    // A number PostgreSQL's numeric holds that a double cannot (1e400,
    // 1e-400): compared with the column as numeric (heldValue), exactly.
    bool beyondDouble(const QString &number) const;

private:
    // value as it is compared with the number: cast to numeric where the
    // number is beyondDouble.
    QString heldValue(const QString &value, const QString &number) const;
    // The column as the date functions read it for the day and period it
    // shows: on SQLite a time with an offset is read without it.
    QString shownTime(const QString &column) const;
    // The bound of a shown range as a literal the database reads as it
    // (ShownNumbers::sqliteLiteral on SQLite; upward: the bound above).
    QString boundLiteral(double bound, bool upward) const;

    DatabaseKind m_kind;
};
