#include "core/querybuilder/QueryBuilder.h"
#include "core/querybuilder/SqlDialect.h"
#include "core/querybuilder/ValueList.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace {

const QString lineEnd = QStringLiteral("\n");

// The longest "is" list on a column with an index written as a comparison
// per value: beyond it the database takes longer to plan the statement
// than to read the column.
constexpr qsizetype IndexedList = 1000;

bool isBlank(const QString &s) { return s.trimmed().isEmpty(); }

// One condition of the WHERE text and its words in the description.
struct Criterion {
    QString sql;
    QString words;
};
using MaybeCriterion = std::optional<Criterion>;

struct Aggregate {
    QString function;  // sum, avg, min, max
    QString words;     // "sum of ", ...
    bool DisplayFieldState::*ticked;
};
const Aggregate aggregates[] = {
    {QStringLiteral("sum"), QStringLiteral("sum of "), &DisplayFieldState::sum},
    {QStringLiteral("avg"), QStringLiteral("average of "), &DisplayFieldState::avg},
    {QStringLiteral("min"), QStringLiteral("minimum of "), &DisplayFieldState::min},
    {QStringLiteral("max"), QStringLiteral("maximum of "), &DisplayFieldState::max},
};

class Builder {
public:
    Builder(const FormState &form, const QueryBuilder::LongDateFormatter &longDate)
        : m_form(form), m_sql(form.kind), m_longDate(longDate)
    {
        if (!m_longDate)
            m_longDate = QueryBuilder::systemLongDate;
    }

    // limit > 0: sql is capped at that many rows, as the search runs it.
    QueryTexts build(const QString &excludeField, int limit = 0)
    {
        buildSelect();
        buildCriteria(excludeField);
        buildSort();

        QueryTexts out;
        const QString fromText = m_selectList.join(QLatin1Char(',')) + QStringLiteral(" from ")
            + m_sql.qualifiedName(m_form.schemaName, m_form.tableViewName);
        const QString selectText = m_sql.selectHead(0) + fromText;
        const QString groupBy = m_groupList.isEmpty()
            ? QString()
            : QStringLiteral(" group by ") + m_groupList.join(QLatin1Char(',')) + QLatin1Char(' ');
        const QString sourceName = m_form.schemaName.isEmpty() ? m_form.tableViewName
                                                               : m_form.schemaName + QLatin1Char('.') + m_form.tableViewName;
        QString description = QStringLiteral("Show field(s) ") + m_shownList.join(QStringLiteral(", "))
            + QStringLiteral(" from table/view ") + sourceName + QLatin1Char('.');
        description += m_criteriaSentence;
        if (!m_groupedShown.isEmpty())
            description += lineEnd + lineEnd + QStringLiteral("Group by field(s) ") + m_groupedShown.join(QStringLiteral(", ")) + QLatin1Char('.');
        description += m_sortSentence;

        out.sql = m_sql.selectHead(limit) + fromText + m_where + groupBy + m_orderBy + m_sql.limitTail(limit);
        out.whereClause = m_where;
        out.countSQL = QStringLiteral("select count(*) from (") + selectText + m_where + groupBy + QStringLiteral(") d");
        out.description = description;
        return out;
    }

private:
    // An aggregate's column name: prefix and field ("sum_of_amount"), with
    // "_2", "_3", ... added while it equals a column of the table or an
    // alias already given. Names are compared without case, as MySQL, SQLite
    // and SQL Server compare them; an equal name makes PostgreSQL's order by
    // ambiguous and the count's derived table invalid on MySQL.
    QString uniqueAlias(const QString &base, QSet<QString> &taken) const
    {
        QString alias = m_sql.alias(base);
        for (int n = 2; taken.contains(alias.toCaseFolded()); ++n)
            alias = m_sql.alias(base, QLatin1Char('_') + QString::number(n));
        taken.insert(alias.toCaseFolded());
        return alias;
    }

    void buildSelect()
    {
        // The display list holds every column of the table, shown or not.
        QSet<QString> taken;
        for (const DisplayFieldState &f : m_form.display)
            taken.insert(SqlDialect::wellFormed(f.field).toCaseFolded());
        QList<const DisplayFieldState *> plain;
        for (const DisplayFieldState &f : m_form.display) {
            if (!f.shown)
                continue;
            bool aggregated = false;
            if (hasAggregates(f.typeName)) {
                for (const Aggregate &a : aggregates) {
                    if (!(f.*a.ticked))
                        continue;
                    const QString argument = m_sql.aggregateArgument(a.function, m_sql.identifier(f.field), f.typeName);
                    const QString alias = uniqueAlias(a.function + QStringLiteral("_of_") + f.field, taken);
                    m_selectList << a.function + QLatin1Char('(') + argument + QStringLiteral(") as ") + m_sql.identifier(alias);
                    m_shownList << a.words + f.field;
                    if (!aggregated)
                        m_firstAggregate.insert(f.field, {alias, a.words + f.field});
                    aggregated = true;
                    m_aggregated = true;
                }
            }
            if (!aggregated) {
                m_selectList << m_sql.identifier(f.field);
                m_shownList << f.field;
                plain << &f;
            }
        }
        if (m_aggregated) {
            for (const DisplayFieldState *f : plain) {
                m_groupList << m_sql.identifier(f->field);
                m_groupedShown << f->field;
            }
        }
    }

    void buildCriteria(const QString &excludeField)
    {
        for (const CriteriaRowState &row : m_form.rows) {
            if (!row.visible || row.field == excludeField)
                continue;
            MaybeCriterion c;
            switch (tagGroup(row.typeTag)) {
            case TagGroup::Text:
                c = textCriterion(row);
                break;
            case TagGroup::Numeric:
                c = numericCriterion(row);
                break;
            case TagGroup::Date:
                c = dateCriterion(row);
                break;
            case TagGroup::Boolean:
                c = booleanCriterion(row);
                break;
            case TagGroup::None:
                break;
            }
            if (!c)
                continue;
            if (m_where.isEmpty()) {
                m_where = QStringLiteral(" where ") + c->sql;
                m_criteriaSentence = lineEnd + lineEnd + QStringLiteral("Show only records where ") + c->words;
            } else {
                const QString joiner = m_form.matchAll ? QStringLiteral(" and ") : QStringLiteral(" or ");
                m_where += joiner + c->sql;
                m_criteriaSentence += joiner + c->words;
            }
        }
        if (!m_criteriaSentence.isEmpty())
            m_criteriaSentence += QLatin1Char('.');
    }

    MaybeCriterion textCriterion(const CriteriaRowState &row) const
    {
        const QString f = m_sql.identifier(row.field);
        const QString &op = row.op;
        const QString &value = row.lowerText;
        if (op == QLatin1String("is") || op == QLatin1String("is not")) {
            const QStringList items = ValueList::items(value);
            if (items.isEmpty())
                return {};
            // A SQLite column without a type compares a number as shown
            // (SqlDialect::textListCondition).
            QList<bool> rounded;
            for (const QString &item : items)
                rounded << (row.untyped && m_form.kind == DatabaseKind::Sqlite && SqlDialect::numberPatternMatches(item)
                            && ShownNumbers::range(m_form.kind, row.shownDigits, false, item).has_value());
            return Criterion{m_sql.textListCondition(f, items, op == QLatin1String("is not"), row.untyped, row.shownDigits),
                             row.field + QLatin1Char(' ') + listWords(op, items, rounded, row.shownDigits)};
        }
        if (op == QLatin1String("contains") || op == QLatin1String("starts with") || op == QLatin1String("ends with")) {
            if (isBlank(value))
                return {};
            const QString before = op == QLatin1String("starts with") ? QString() : QStringLiteral("%");
            const QString after = op == QLatin1String("ends with") ? QString() : QStringLiteral("%");
            return Criterion{f + QStringLiteral(" like ") + m_sql.likeLiteral(before, value, after),
                             row.field + QLatin1Char(' ') + op + QLatin1Char(' ') + value};
        }
        if (op == QLatin1String("is empty") || op == QLatin1String("is not empty"))
            return Criterion{m_sql.blankTextCondition(f, op == QLatin1String("is empty")), row.field + QLatin1Char(' ') + op};
        return {};
    }

    // A value that is not a number (or not one a double holds, or one the
    // database would not read as typed) makes the row add nothing, as a
    // blank one does: the search, the estimate and the values listing refuse
    // such a row before they ask for SQL, and no other caller may get a
    // value into the statement unchecked. Lists are read by
    // ValueList::numbers, single values by ValueList::number, as the checks
    // read them.
    MaybeCriterion numericCriterion(const CriteriaRowState &row) const
    {
        const QString f = m_sql.identifier(row.field);
        const QString &op = row.op;
        // An upward comparison or a negation holds for a SQLite text too,
        // which sorts above every number.
        const bool textsPass = op == QLatin1String(">") || op == QLatin1String(">=") || op == QLatin1String("is not");
        auto on = [&](const std::function<QString(const SqlDialect::NumberCells &)> &condition) {
            return m_sql.numberCondition(f, row, textsPass, condition);
        };
        if (op == QLatin1String("is") || op == QLatin1String("is not")) {
            const std::optional<ValueList::Numbers> items = ValueList::numbers(row.typeTag, row.lowerText, m_sql);
            if (!items || items->numbers.isEmpty())
                return {};
            QList<ComparedNumber> numbers;
            qsizetype shownCount = 0;
            QList<bool> rounded;
            for (const QString &number : items->numbers) {
                numbers << compared(row, number);
                shownCount += numbers.last().shown.has_value();
                rounded << roundedNote(row, numbers.last());
            }
            const bool is = op == QLatin1String("is");
            // On a column with an index, a comparison per value, each of which
            // the index serves. Without one, one "in" per form: a comparison
            // per value would cost the database a pass over the list for
            // every row.
            const bool shownSet = shownCount > (row.indexed ? IndexedList : 1);
            auto condition = [&](const SqlDialect::NumberCells &cells) {
                QStringList exact;   // compared as the database compares them
                QStringList shown;   // as the column shows its values (SqlDialect::shownNumber)
                QStringList each;    // conditions of their own
                for (const ComparedNumber &n : numbers) {
                    if (n.shown && shownSet && cells.shownIn)
                        shown << m_sql.shownLiteral(n, row);
                    // A MySQL double(M,D)'s number beyond its decimals is
                    // compared by "=" alone, a number beyond a double as
                    // numeric, NaN and the infinities as numerics.
                    else if (n.shown || n.atScale || m_sql.beyondDouble(n.number) || m_sql.isSpecialValue(n.number)
                             || (row.singlePrecision && m_sql.beyondSinglePrecision(n.number)))
                        each << m_sql.numberComparison(cells.value, QStringLiteral("="), n);
                    else
                        exact << m_sql.comparedLiteral(n.number, row.singlePrecision);
                }
                auto in = [](const QString &of, const QStringList &values) {
                    return of + QStringLiteral(" in (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
                };
                QStringList any;
                if (!exact.isEmpty())
                    any << in(cells.value, exact);
                if (!shown.isEmpty())
                    any << cells.shownIn(shown);
                any << each;
                if (any.size() == 1 && shown.isEmpty() && each.isEmpty())
                    return cells.value + (is ? QStringLiteral(" in (") : QStringLiteral(" not in (")) + exact.join(QLatin1Char(','))
                        + QLatin1Char(')');
                if (is && any.size() == 1)
                    return any.first();
                return (is ? QStringLiteral("(") : QStringLiteral("not (")) + SqlDialect::anyOf(any) + QLatin1Char(')');
            };
            return Criterion{on(condition), row.field + QLatin1Char(' ') + listWords(op, items->typed, rounded, row.shownDigits)};
        }
        if (op == QLatin1String("is between")) {
            if (isBlank(row.lowerText) || isBlank(row.upperText))
                return {};
            const QString lower = ValueList::number(row.typeTag, row.lowerText, m_sql);
            const QString upper = ValueList::number(row.typeTag, row.upperText, m_sql);
            if (lower.isEmpty() || upper.isEmpty())
                return {};
            const ComparedNumber low = compared(row, lower);
            const ComparedNumber high = compared(row, upper);
            return Criterion{on([&](const SqlDialect::NumberCells &cells) { return m_sql.numberBetween(cells.value, low, high); }),
                             row.field + QLatin1Char(' ') + op + QLatin1Char(' ')
                                 + valueWords({ValueList::value(row.lowerText), ValueList::value(row.upperText)},
                                              {roundedNote(row, low), roundedNote(row, high)}, QStringLiteral(" and "),
                                              row.shownDigits)};
        }
        if (op == QLatin1String("is empty") || op == QLatin1String("is not empty"))
            return Criterion{m_sql.numberEmptiness(f, op == QLatin1String("is empty")), row.field + QLatin1Char(' ') + op};
        // Only the four comparisons of the operator list reach the SQL text.
        if (op != QLatin1String(">") && op != QLatin1String(">=") && op != QLatin1String("<") && op != QLatin1String("<="))
            return {};
        if (isBlank(row.lowerText))
            return {};
        const QString number = ValueList::number(row.typeTag, row.lowerText, m_sql);
        if (number.isEmpty())
            return {};
        const ComparedNumber n = compared(row, number);
        return Criterion{on([&](const SqlDialect::NumberCells &cells) { return m_sql.numberComparison(cells.value, op, n); }),
                         row.field + QLatin1Char(' ') + op + QLatin1Char(' ')
                             + valueWords({ValueList::value(row.lowerText)}, {roundedNote(row, n)}, QString(), row.shownDigits)};
    }

    // Whether the description says a number is compared as shown: where the
    // list shows fewer significant digits than a value has; a double(M,D)
    // shows its decimals, as typed numbers have them.
    static bool roundedNote(const CriteriaRowState &row, const ComparedNumber &n)
    {
        return n.shown.has_value() && row.shownDigits > 0;
    }

    // A number of a numeric row as it is compared: standing for the stored
    // numbers the column's list shows as it, where the list shows them
    // rounded (ShownNumbers), else as typed.
    ComparedNumber compared(const CriteriaRowState &row, const QString &number) const
    {
        // A MariaDB double(M,D) shows its values rounded to D decimals (a
        // view's computed one holds more): a number with as many stands for
        // the values shown as it. One with more is compared by "=", which
        // takes as many decimals as the number has: written without
        // exponent and idle zeros, a number shows the decimals it has.
        if (row.atScale && m_form.kind == DatabaseKind::MySql) {
            const QString positional = ShownNumbers::positional(number);
            std::optional<ShownNumbers::Range> shown;
            if (!positional.contains(QLatin1Char('e')) && !positional.contains(QLatin1Char('E')))
                shown = ShownNumbers::scaledRange(number, row.scale);
            return ComparedNumber{positional, row.singlePrecision, shown, !shown};
        }
        return ComparedNumber{m_sql.exactNumber(number), row.singlePrecision,
                              ShownNumbers::range(m_form.kind, row.shownDigits, row.singlePrecision, number), false};
    }

    // Values of the description joined, a number compared as shown marked
    // so: once after them all when all are; when some are, every value says
    // how it is compared, since a note after the last of "70 or 70.0 (...)"
    // reads as if it covered both.
    static QString valueWords(const QStringList &values, const QList<bool> &rounded, const QString &joiner, int digits)
    {
        const QString note = QStringLiteral(" (compared as shown, to %1 significant digits)").arg(digits);
        if (!rounded.contains(false))
            return values.join(joiner) + note;
        if (!rounded.contains(true))
            return values.join(joiner);
        QStringList words;
        for (qsizetype i = 0; i < values.size(); ++i)
            words << values.at(i) + (rounded.value(i) ? note : QStringLiteral(" (compared as typed)"));
        return words.join(joiner);
    }

    // The operator and values of an "is" or "is not" row: "is A or B", "is
    // not A", "is neither A nor B" (not "is not A or B", which reads as if
    // either were enough).
    static QString listWords(const QString &op, const QStringList &values, const QList<bool> &rounded = {},
                             int digits = 0)
    {
        QList<bool> marks = rounded;
        marks.resize(values.size(), false);
        if (op == QLatin1String("is not") && values.size() > 1)
            return QStringLiteral("is neither ") + valueWords(values, marks, QStringLiteral(" nor "), digits);
        return op + QLatin1Char(' ') + valueWords(values, marks, QStringLiteral(" or "), digits);
    }

    MaybeCriterion dateCriterion(const CriteriaRowState &row) const
    {
        const QString f = m_sql.identifier(row.field);
        const QString &op = row.op;
        const QString words = row.field + QLatin1Char(' ') + op;
        const SimpleDate &lower = row.lowerDate;

        // A fixed day's bounds: its midnight and the next one, none after
        // the last day every database holds.
        auto start = [this](const SimpleDate &day) { return m_sql.literal(QueryBuilder::sqlDate(day)); };
        auto end = [&start](const SimpleDate &day) {
            const SimpleDate next = day.nextDay();
            return next.year > 9999 ? QString() : start(next);
        };
        // The days SQLite reads a time written alone as.
        auto holdsTimeDays = [](const SimpleDate &first, const SimpleDate &last) {
            return first <= SimpleDate{2000, 1, 2} && SimpleDate{2000, 1, 1} <= last;
        };
        const SimpleDate earliest{0, 1, 1};
        const SimpleDate latest{9999, 12, 31};
        const QString on = QLatin1Char(' ') + m_longDate(lower);
        if (op == QLatin1String("is"))
            return Criterion{m_sql.dayWithin(f, start(lower), end(lower), holdsTimeDays(lower, lower)), words + on};
        if (op == QLatin1String("is not")) {
            const QString before = m_sql.dayWithin(f, QString(), start(lower), holdsTimeDays(earliest, lower));
            const QString after = end(lower).isEmpty() ? QString() : m_sql.dayWithin(f, end(lower), QString(), holdsTimeDays(lower, latest));
            return Criterion{after.isEmpty() ? before : QLatin1Char('(') + before + QStringLiteral(" or ") + after + QLatin1Char(')'),
                             words + on};
        }
        if (op == QLatin1String("is before"))
            return Criterion{m_sql.dayWithin(f, QString(), start(lower), holdsTimeDays(earliest, lower)), words + on};
        if (op == QLatin1String("is after")) {
            // No day after the last.
            if (end(lower).isEmpty())
                return Criterion{QStringLiteral("1=0"), words + on};
            return Criterion{m_sql.dayWithin(f, end(lower), QString(), holdsTimeDays(lower, latest)), words + on};
        }
        if (op == QLatin1String("is between")) {
            const SimpleDate &upper = row.upperDate;
            return Criterion{m_sql.dayWithin(f, start(lower), end(upper), holdsTimeDays(lower, upper)),
                             words + on + QStringLiteral(" and ") + m_longDate(upper)};
        }
        if (op == QLatin1String("is yesterday") || op == QLatin1String("is today") || op == QLatin1String("is tomorrow")) {
            const int offset = op == QLatin1String("is yesterday") ? -1 : op == QLatin1String("is today") ? 0 : 1;
            return Criterion{m_sql.dayWithin(f, m_sql.currentDay(offset), m_sql.currentDay(offset + 1)), words};
        }
        if (op == QLatin1String("is within")) {
            // The empty first row of the list, or any text it does not offer, adds nothing.
            static const QHash<QString, SqlDialect::Period> periods = {
                {QStringLiteral("this week"), SqlDialect::Period::Week},
                {QStringLiteral("this month"), SqlDialect::Period::Month},
                {QStringLiteral("this quarter"), SqlDialect::Period::Quarter},
                {QStringLiteral("this year"), SqlDialect::Period::Year},
            };
            const auto period = periods.constFind(row.valueText);
            if (period == periods.constEnd())
                return {};
            const auto [first, after] = m_sql.currentPeriod(*period);
            return Criterion{m_sql.dayWithin(f, first, after), words + QLatin1Char(' ') + row.valueText};
        }
        if (op == QLatin1String("is empty"))
            return Criterion{f + QStringLiteral(" is null"), words};
        if (op == QLatin1String("is not empty"))
            return Criterion{f + QStringLiteral(" is not null"), words};
        return {};
    }

    MaybeCriterion booleanCriterion(const CriteriaRowState &row) const
    {
        if (row.valueText.isEmpty())
            return {};
        // Only the list's own tags reach the SQL text.
        if (row.valueTag != QLatin1String("1") && row.valueTag != QLatin1String("0"))
            return {};
        const QString value = m_sql.booleanLiteral(row.valueTag == QLatin1String("1"));
        return Criterion{m_sql.identifier(row.field) + QLatin1Char('=') + value,
                         row.field + QLatin1Char(' ') + row.op + QLatin1Char(' ') + row.valueText};
    }

    // While aggregates are used, a grouped field sorts as itself and an
    // aggregated one by its first aggregate's column. Any other field goes
    // in as itself where the database takes it, and is left out of the
    // order where it would refuse the statement.
    void buildSort()
    {
        QStringList items;
        QStringList words;
        for (const SortFieldState &s : m_form.sort) {
            QString keyword;
            if (s.direction == QLatin1String("Ascending"))
                keyword = QStringLiteral("asc");
            else if (s.direction == QLatin1String("Descending"))
                keyword = QStringLiteral("desc");
            else
                continue;
            QString column = m_sql.identifier(s.field);
            QString name = s.field;
            if (m_aggregated && !m_groupedShown.contains(s.field)) {
                const auto it = m_firstAggregate.constFind(s.field);
                if (it != m_firstAggregate.constEnd()) {
                    column = m_sql.identifier(it->first);
                    name = it->second;
                } else if (!m_sql.sortsByUngroupedColumns()) {
                    continue;
                }
            }
            // A SQLite number column may keep amounts, blanks and words as
            // text, which SQLite orders above every number: it is ordered by
            // the number each cell shows, a blank or a word where an empty
            // cell is, then by its text.
            if (column == m_sql.identifier(s.field) && isSqliteNumber(s.field))
                items << m_sql.comparedNumber(column, ColumnTypeTag::Numeric) + QLatin1Char(' ') + keyword;
            items << column + QLatin1Char(' ') + keyword;
            words << name + QStringLiteral(" in ") + s.direction.toLower() + QStringLiteral(" direction");
        }
        if (items.isEmpty())
            return;
        m_orderBy = QStringLiteral(" order by ") + items.join(QLatin1Char(','));
        m_sortSentence = lineEnd + lineEnd + QStringLiteral("Order results by ") + words.join(QStringLiteral(", then by ")) + QLatin1Char('.');
    }

    bool isSqliteNumber(const QString &field) const
    {
        if (m_form.kind != DatabaseKind::Sqlite)
            return false;
        for (const DisplayFieldState &d : m_form.display)
            if (d.field == field)
                return columnTypeFactsNamed(d.typeName).group == TagGroup::Numeric;
        return false;
    }

    const FormState &m_form;
    SqlDialect m_sql;
    QueryBuilder::LongDateFormatter m_longDate;

    QStringList m_selectList;
    QStringList m_shownList;
    QStringList m_groupList;
    QStringList m_groupedShown;
    bool m_aggregated = false;
    // field -> (alias, description) of its first aggregate
    QHash<QString, std::pair<QString, QString>> m_firstAggregate;
    QString m_where;
    QString m_criteriaSentence;
    QString m_orderBy;
    QString m_sortSentence;
};

} // namespace

namespace QueryBuilder {

QueryTexts generate(const FormState &form, const QString &excludeField, const LongDateFormatter &longDate)
{
    return Builder(form, longDate).build(excludeField);
}

QString searchStatement(const FormState &form, int limit)
{
    return Builder(form, LongDateFormatter()).build(QString(), limit).sql;
}

QString systemLongDate(const SimpleDate &date)
{
    const QDate d(date.year, date.month, date.day);
    if (!d.isValid())
        return sqlDate(date);
    return QLocale::system().toString(d, QLocale::LongFormat);
}

QString sqlDate(const SimpleDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year, 4, 10, QLatin1Char('0'))
        .arg(date.month, 2, 10, QLatin1Char('0'))
        .arg(date.day, 2, 10, QLatin1Char('0'));
}

QString distinctValuesSQL(DatabaseKind kind, const QString &schemaName, const QString &tableViewName,
                          const QString &field, ColumnTypeTag typeTag, const QString &whereClause, int limit, bool unrounded)
{
    const SqlDialect sql(kind);
    const QString f = sql.identifier(field);
    QString nonEmpty = tagGroup(typeTag) == TagGroup::Text ? f + QStringLiteral("<>''") : f + QStringLiteral(" is not null");
    // A SQLite cell of a number column that holds no number (blanks, a
    // word) is not offered: no search of the field can find it. Its values
    // are in the order of the numbers they show, amounts kept as text among them.
    QString order = f;
    if (kind == DatabaseKind::Sqlite && tagGroup(typeTag) == TagGroup::Numeric) {
        nonEmpty = sql.comparedNumber(f, typeTag) + QStringLiteral(" is not null");
        order = sql.comparedNumber(f, typeTag) + QLatin1Char(',') + f;
    }
    // MariaDB's distinct rounds a view's computed double(M,D) to its
    // decimals in a way of its own (-4.19895 to -4.1990, where the rows show
    // -4.1989): its rows are read in order, and each text listed once.
    const bool distinct = !(kind == DatabaseKind::MySql && unrounded);
    const QString where = whereClause.isEmpty() ? QStringLiteral(" where ") + nonEmpty : whereClause + QStringLiteral(" and ") + nonEmpty;
    const QString table = sql.listingSource(schemaName, tableViewName);
    return sql.selectHead(limit, distinct) + f + QStringLiteral(" from ") + table + where + QStringLiteral(" order by ") + order
        + sql.limitTail(limit);
}

} // namespace QueryBuilder
