/*
 * Qt Test suite for the search form logic: operator lists per column type tag, value list parsing,
 * MySQL type classification, which value controls show for a tag and operator, numeric text
 * checks, criteria and display validation, display box rules and the sort field lists. Each
 * data-driven slot is paired with a _data function whose columns it fetches. The anonymous helpers
 * turn results into compact strings so a row compares a single string. Validation rows build a
 * FormState from rows made by row() and compare the messages from ValidateCriteriaDisplaySortOrder
 * with the message builders. The sort tests drive one SortFieldLists by setting its selections and
 * then calling its move methods, and a seeded random walk checks that any series of moves keeps
 * the lists consistent.
 */
#include "core/searchform/ColumnTypes.h"
#include "core/searchform/CriteriaOperators.h"
#include "core/searchform/DisplaySortLists.h"
#include "core/searchform/SearchChecks.h"
#include "core/searchform/ValueControls.h"
#include "testsupport/FormBuilders.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace SearchForm;
using namespace TestSupport;

namespace {

// Operator rows joined by "|", separators as "-".
QString joinOperators(const QStringList &ops)
{
    // Collected in list order, so where each group breaks shows in the string; the boolean list,
    // for instance, reads just "is".
    QStringList out;
    for (const QString &o : ops)
        out << (isOperatorSeparator(o) ? QStringLiteral("-") : o);
    return out.join(QLatin1Char('|'));
}

// Shown controls as "name@left/width", "-" where the control keeps its own.
QString describe(const ValueControlsLayout &l)
{
    QStringList out;
    // kKeep marks a side the layout leaves as the control has it, so "-" keeps it apart from a
    // real position: "txtValueLowerRange@-/280" keeps the left edge and sets the width to 280.
    for (const ShownValueControl &s : l.shown)
        out << valueControlName(s.control) + QLatin1Char('@')
                   + (s.left == kKeep ? QStringLiteral("-") : QString::number(s.left)) + QLatin1Char('/')
                   + (s.width == kKeep ? QStringLiteral("-") : QString::number(s.width));
    return out.join(QLatin1Char(' '));
}

// A criteria row at its place in the form.
CriteriaRowState row(int index, const QString &field, int tag, const QString &op, const QString &lower = QString(),
                     const QString &upper = QString(), const QString &value = QString(), bool visible = true)
{
    // criteriaRow fills field, tag, operator and the two bounds; index, visibility and value text
    // are set afterwards so a row can be placed, hidden, or given a chosen value such as a Boolean
    // "True" with no typed bound.
    CriteriaRowState r = criteriaRow(field, tag, op, lower, upper);
    r.index = index;
    r.visible = visible;
    r.valueText = value;
    return r;
}

// Expected message texts, word for word with the field name filled in, so validation rows compare
// exact strings.
QString repeated(const QString &f)
{
    return QStringLiteral("The field '%1' has been selected more than once as a criteria. Your query may not return any records.").arg(f);
}
QString bounds(const QString &f)
{
    return QStringLiteral("The field '%1' must have the lower and upper range specified.").arg(f);
}
QString numericLower(const QString &f)
{
    return QStringLiteral("The field '%1' must have a numeric lower range specified.").arg(f);
}
QString numericUpper(const QString &f)
{
    return QStringLiteral("The field '%1' must have a numeric upper range specified.").arg(f);
}
QString numericList(const QString &f)
{
    return QStringLiteral("The field '%1' must have numeric criteria specified.").arg(f);
}
// Not tied to any field or row; in the data a refusal with this text carries refusal row -1.
const QString kNoDisplay = QStringLiteral("You must choose to display at least one field.");

} // namespace

// QtTest runs every private slot as a test; a slot with a matching _data slot runs once per data
// row.
class TestSearchform : public QObject {
    Q_OBJECT
private slots:
    void operatorsPerTag_data();
    void operatorsPerTag();
    void valueLists_data();
    void valueLists();
    void mySqlClassification_data();
    void mySqlClassification();
    void valueControls_data();
    void valueControls();
    void startingValueControls_data();
    void startingValueControls();
    void numberTest_data();
    void numberTest();
    void validation_data();
    void validation();
    void numericRefusalLeavesOutExcludedField();
    void criteriaRefusalTakesOneBoundRanges();
    void displayBoxesAndColumnType();
    void sortMoves();
    void sortListsStayConsistent();
};

// Every tag listed in a row must produce the same operator list, so a group is checked tag by tag.
void TestSearchform::operatorsPerTag_data()
{
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QList<int>{4, 5, 18}
                          << "is|is not|contains|starts with|ends with|-|is empty|is not empty";
    QTest::newRow("long text") << QList<int>{15} << "contains|starts with|ends with|-|is empty|is not empty";
    QTest::newRow("numeric") << QList<int>{1, 2, 3, 6, 7, 11, 13, 19}
                             << "is|is not|>|>=|<|<=|is between|-|is empty|is not empty";
    // The date list has three separators, splitting the any-date row, the direct comparisons, the
    // relative days and the empty checks.
    QTest::newRow("date") << QList<int>{8, 10}
                          << "is any date|-|is|is not|is before|is after|is between|-|is yesterday|is today|"
                             "is tomorrow|is within|-|is empty|is not empty";
    QTest::newRow("boolean") << QList<int>{12} << "is";
    // Tags outside every group, here including 255 and 42, fall back to just "is" and "is not".
    QTest::newRow("no group") << QList<int>{0, 9, 14, 16, 17, 255, 42} << "is|is not";
}

void TestSearchform::operatorsPerTag()
{
    QFETCH(QList<int>, tags);
    QFETCH(QString, expected);
    for (int tag : tags)
        QCOMPARE(joinOperators(operatorsForTag(ColumnTypeTag(tag))), expected);
}

void TestSearchform::valueLists_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QStringList>("expected"); // text=tag; the blank first row has no tag

    // The built-in lists come from the same display and tag text functions the form uses, so these
    // rows test the parsing rather than literal texts.
    QTest::newRow("booleans") << valueListDisplayText(ValueListKind::Booleans)
                              << valueListTagText(ValueListKind::Booleans) << QStringList{"True=1", "False=0"};
    QTest::newRow("periods") << valueListDisplayText(ValueListKind::Periods)
                             << valueListTagText(ValueListKind::Periods)
                             << QStringList{"this week=this week", "this month=this month",
                                            "this quarter=this quarter", "this year=this year"};
    QTest::newRow("single item") << "'only'" << "'1'" << QStringList{"only=1"};
    // Items are single-quoted; an apostrophe followed by letters and a comma inside the quotes
    // both stay in the item, so "'O'Brien, Jr.'" gives one item.
    QTest::newRow("quotes and commas stay inside an item")
        << "'O'Brien, Jr.','a,b'" << "'x','y'" << QStringList{"O'Brien, Jr.=x", "a,b=y"};
    // Only as many tags as there are display items are used; the second and third tags are
    // dropped.
    QTest::newRow("extra tags ignored") << "'a'" << "'1','2','3'" << QStringList{"a=1"};
}

void TestSearchform::valueLists()
{
    QFETCH(QString, display);
    QFETCH(QString, tags);
    QFETCH(QStringList, expected);
    const QList<ValueListEntry> rows = valueListEntries(display, tags);
    // Checked before first() so an empty result fails the test instead of reading past the end.
    QVERIFY(!rows.isEmpty());
    QVERIFY(rows.first().text.isEmpty() && !rows.first().hasTag);
    QStringList got;
    // Starts at 1 to skip the blank first row checked above.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        QVERIFY(rows.at(i).hasTag);
        got << rows.at(i).text + QLatin1Char('=') + rows.at(i).tag;
    }
    QCOMPARE(got, expected);
}

void TestSearchform::mySqlClassification_data()
{
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<int>("tag"); // 0: not usable
    QTest::addColumn<QString>("typeName");
    QTest::newRow("int(11)") << "int(11)" << 2 << "Numeric";
    // The width in tinyint(1) does not turn it into a Boolean; it stays Numeric like int(11).
    QTest::newRow("tinyint(1) is no Boolean") << "tinyint(1)" << 2 << "Numeric";
    QTest::newRow("bigint unsigned") << "bigint(20) unsigned" << 2 << "Numeric";
    QTest::newRow("decimal") << "decimal(10,2)" << 2 << "Numeric";
    QTest::newRow("point") << "point" << 2 << "Numeric";
    QTest::newRow("varchar") << "varchar(40)" << 4 << "Text";
    // The quoted items contain "int", "date" and "real", yet the column stays Text: the items are
    // not taken as type words.
    QTest::newRow("enum naming int and date") << "enum('print','update','real')" << 4 << "Text";
    QTest::newRow("set naming text") << "set('text','date')" << 4 << "Text";
    QTest::newRow("datetime") << "datetime" << 8 << "Date/Time";
    QTest::newRow("timestamp") << "timestamp" << 8 << "Date/Time";
    QTest::newRow("text") << "text" << 15 << "Long Text";
    // blob gets no classification, so the test reads it as tag 0 with an empty type name.
    QTest::newRow("blob") << "blob" << 0 << "";
}

void TestSearchform::mySqlClassification()
{
    QFETCH(QString, typeText);
    QFETCH(int, tag);
    QFETCH(QString, typeName);
    const auto c = classifyMySqlType(typeText);
    // An absent classification maps to 0 and an empty name to match the data columns.
    QCOMPARE(c ? int(c->tag) : 0, tag);
    QCOMPARE(c ? c->typeName : QString(), typeName);
    if (c)
        QCOMPARE(valueListForTypeName(c->typeName) == ValueListKind::Periods, tag == 8);
}

void TestSearchform::valueControls_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("firstPeriod");

    // Expected layouts that several rows share.
    const QString dateSingle = "dtcValueLowerRange@585/100 udaLowerRange@688/- cmdShowValuesCalendar@-/-";
    const QString txtWithButton = "txtValueLowerRange@-/280 cmdShowValuesCalendar@-/-";
    const QString txt = "txtValueLowerRange@-/280";

    QTest::newRow("date is") << 8 << "is" << dateSingle << "Calendar" << false;
    QTest::newRow("date is not") << 10 << "is not" << dateSingle << "Calendar" << false;
    QTest::newRow("date is before") << 8 << "is before" << dateSingle << "Calendar" << false;
    QTest::newRow("date is after") << 10 << "is after" << dateSingle << "Calendar" << false;
    // A range adds lblAnd and a second date pair after the first.
    QTest::newRow("date is between")
        << 8 << "is between"
        << "dtcValueLowerRange@585/100 udaLowerRange@688/- lblAnd@713/- dtcValueUpperRange@745/100 "
           "udaUpperRange@848/- cmdShowValuesCalendar@-/-"
        << "Calendar" << false;
    // "is within" swaps the date controls for popValues, shows no button and asks for its first
    // period to be selected.
    QTest::newRow("date is within") << 10 << "is within" << "popValues@585/280" << "" << true;
    // Booleans use the same popup but leave the first period unselected.
    QTest::newRow("boolean is") << 12 << "is" << "popValues@585/280" << "" << false;
    QTest::newRow("text is") << 4 << "is" << txtWithButton << "Show Values" << false;
    QTest::newRow("string is not") << 18 << "is not" << txtWithButton << "Show Values" << false;
    QTest::newRow("byte is") << 1 << "is" << txtWithButton << "Show Values" << false;
    QTest::newRow("currency is not") << 11 << "is not" << txtWithButton << "Show Values" << false;
    // Tag 9 belongs to no group: a bare text box with no button, so caption and help tag are
    // empty.
    QTest::newRow("no group is") << 9 << "is" << txt << "" << false;
    QTest::newRow("text contains") << 5 << "contains" << txt << "" << false;
    QTest::newRow("long text starts with") << 15 << "starts with" << txt << "" << false;
    QTest::newRow("text ends with") << 4 << "ends with" << txt << "" << false;
    QTest::newRow("numeric >=") << 2 << ">=" << txt << "" << false;
    QTest::newRow("numeric <") << 19 << "<" << txt << "" << false;
    // A numeric range splits the box into two of width 120 joined by lblAnd, with no Show Values
    // button.
    QTest::newRow("numeric is between")
        << 3 << "is between" << "txtValueLowerRange@-/120 lblAnd@713/- txtValueUpperRange@745/120" << "" << false;
    // Operators that take no value show no control at all, for dates as for other tags.
    QTest::newRow("is any date") << 8 << "is any date" << "" << "" << false;
    QTest::newRow("is today") << 10 << "is today" << "" << "" << false;
    QTest::newRow("is empty") << 2 << "is empty" << "" << "" << false;
    QTest::newRow("is not empty") << 4 << "is not empty" << "" << "" << false;
    // With no operator chosen nothing is shown.
    QTest::newRow("no operator") << 4 << "" << "" << "" << false;
}

void TestSearchform::valueControls()
{
    QFETCH(int, tag);
    QFETCH(QString, op);
    QFETCH(QString, shown);
    QFETCH(QString, caption);
    QFETCH(bool, firstPeriod);

    // The same tag and operator are laid out twice; the third argument names what changed, the
    // field or the operator.
    const ValueControlsLayout afterField = DisplayValueFields(ColumnTypeTag(tag), op, QStringLiteral("Criteria Field"));
    const ValueControlsLayout afterOperator = DisplayValueFields(ColumnTypeTag(tag), op, QStringLiteral("Operator"));
    // Both triggers must give the same controls, caption, help tag and first-period flag; only the
    // reset flags differ.
    for (const ValueControlsLayout &l : {afterField, afterOperator}) {
        QCOMPARE(describe(l), shown);
        QCOMPARE(l.buttonCaption, caption);
        // The help tag follows the caption: Calendar gets kCalendarHelp, no caption gets none,
        // Show Values gets kShowValuesHelp.
        QCOMPARE(l.buttonHelpTag, caption == QLatin1String("Calendar") ? QLatin1String(kCalendarHelp)
                                  : caption.isEmpty()                  ? QString()
                                                                       : QLatin1String(kShowValuesHelp));
        QCOMPARE(l.selectFirstPeriod, firstPeriod);
    }
    // A new field starts the row afresh; a new operator keeps texts and dates.
    QVERIFY(afterField.setDatesToToday && afterField.emptyValueTexts);
    QVERIFY(!afterOperator.setDatesToToday && !afterOperator.emptyValueTexts);
}

void TestSearchform::startingValueControls_data()
{
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<QString>("shown");
    // Dates start with no value control, Booleans on the popup, text and numeric tags on the box
    // with its button, long text and ungrouped tags on the bare box.
    QTest::newRow("date") << QList<int>{8, 10} << "";
    QTest::newRow("boolean") << QList<int>{12} << "popValues@585/280";
    QTest::newRow("text") << QList<int>{4, 5, 18} << "txtValueLowerRange@-/280 cmdShowValuesCalendar@-/-";
    QTest::newRow("long text") << QList<int>{15} << "txtValueLowerRange@-/280";
    QTest::newRow("numeric") << QList<int>{1, 2, 3, 6, 7, 11, 13, 19}
                             << "txtValueLowerRange@-/280 cmdShowValuesCalendar@-/-";
    QTest::newRow("no group") << QList<int>{9, 255} << "txtValueLowerRange@-/280";
}

void TestSearchform::startingValueControls()
{
    QFETCH(QList<int>, tags);
    QFETCH(QString, shown);
    for (int tag : tags) {
        const ValueControlsLayout l = SearchForm::startingValueControls(ColumnTypeTag(tag));
        QCOMPARE(describe(l), shown);
        // The caption is set exactly when the button is among the shown controls.
        QCOMPARE(l.buttonCaption, shown.contains(QLatin1String("cmd")) ? QStringLiteral("Show Values") : QString());
        // A starting layout never resets texts or dates and never selects a period.
        QVERIFY(!l.setDatesToToday && !l.emptyValueTexts && !l.selectFirstPeriod);
    }
}

void TestSearchform::numberTest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    // A double's range: overflow and a nonzero value lost to 0 are refused;
    // zero in any form and the smallest subnormal are numbers.
    const QStringList yes{"5", "-5", "+5.25", " 7 ", ".5", "5.", "1e3", "1E-3", "007", "1e308", "-1e308", "0", "0.0", "0e5",
                          "0e999", "4.9e-324", "1.7976931348623157e308"};
    // "1e999", "1e309" and "1.8e308" overflow a double; "1e-999" and " 2e-400 " are nonzero values
    // lost to 0, while "0e999" passes because zero stays zero.
    const QStringList no{"", " ", "abc", "1,5", "0x10", "inf", "nan", "1e", "5 6", "--5", "1.2.3", "5;drop",
                         "\u0661\u0662", ".", "1e999", "-1e999", "1e309", "1.8e308", "1e-999", "-1e-999", " 2e-400 "};
    for (const QString &t : yes)
        QTest::newRow(qPrintable("yes '" + t + "'")) << t << true;
    for (const QString &t : no)
        QTest::newRow(qPrintable("no '" + t + "'")) << t << false;
}

void TestSearchform::numberTest()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(isNumber(text), number);
}

void TestSearchform::validation_data()
{
    QTest::addColumn<FormState>("form");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("refusalRow"); // row of the refusal, -1 when none or not a row's

    // price is ticked and name passes false, so the display check passes for every form built
    // below unless a row changes the list.
    const QList<DisplayFieldState> shown{displayField("name", "Text", false), displayField("price", "Numeric")};
    // Builds a form over the given rows with the shared display list; matchAll true is the ALL
    // case that warns about repeated fields.
    auto form = [&shown](QList<CriteriaRowState> rows, bool matchAll = true) {
        FormState f;
        f.matchAll = matchAll;
        f.rows = rows;
        f.display = shown;
        return f;
    };

    const QList<CriteriaRowState> twoOnName{row(0, "name", 4, "is", "a"), row(1, "price", 2, "is"),
                                            row(2, "name", 4, "contains", "b")};
    // A repeated field under ALL only warns: result stays 0 and no message is a refusal; under ANY
    // nothing is said.
    QTest::newRow("same field twice under ALL warns and goes on") << form(twoOnName) << QStringList{repeated("name")} << 0 << -1;
    QTest::newRow("same field twice under ANY") << form(twoOnName, false) << QStringList{} << 0 << -1;
    // Three filled rows on one field make three pairs, (0,1), (0,2) and (1,2), so three warnings;
    // row 1 counts as filled through its upper bound "b" although its lower is a blank.
    QTest::newRow("three rows: a warning per pair")
        << form({row(0, "name", 4, "is", "a"), row(1, "name", 4, "is", " ", "b"), row(2, "name", 4, "is", "c")})
        << QStringList{repeated("name"), repeated("name"), repeated("name")} << 0 << -1;
    // A lower bound of blanks alone leaves the row unfilled, so it never pairs with row 0.
    QTest::newRow("an unfilled row does not count")
        << form({row(0, "name", 4, "is", "a"), row(1, "name", 4, "is", "  ")}) << QStringList{} << 0 << -1;
    // Date rows are skipped by the repeat check.
    QTest::newRow("dates are not read")
        << form({row(0, "born", 8, "is before"), row(1, "born", 8, "is after")}) << QStringList{} << 0 << -1;
    // Boolean rows count through their chosen value text, here "True" and "False".
    QTest::newRow("chosen Boolean values fill rows")
        << form({row(0, "active", 12, "is", {}, {}, "True"), row(1, "active", 12, "is", {}, {}, "False")})
        << QStringList{repeated("active")} << 0 << -1;
    // Hidden rows are skipped by every check: the repeat of name and the non-number "abc" both go
    // unreported.
    QTest::newRow("hidden rows take no part")
        << form({row(0, "name", 4, "is", "a"), row(1, "name", 4, "is", "b", {}, {}, false),
                 row(2, "price", 2, "is", "abc", {}, {}, false)})
        << QStringList{} << 0 << -1;

    // A blank " " is a missing bound, so the bound message wins here over the numeric check of
    // "abc"; refused at row 0.
    QTest::newRow("between with the upper bound only")
        << form({row(0, "price", 2, "is between", " ", "abc")}) << QStringList{bounds("price")} << 1 << 0;
    QTest::newRow("between on a date row with one bound")
        << form({row(0, "born", 8, "is between", "x")}) << QStringList{bounds("born")} << 1 << 0;
    // A range with neither bound is an unfilled row and is left out rather than refused.
    QTest::newRow("between with no bounds") << form({row(0, "price", 2, "is between")}) << QStringList{} << 0 << -1;
    QTest::newRow("between: lower not a number")
        << form({row(0, "price", 2, "is between", "a", "5")}) << QStringList{numericLower("price")} << 1 << 0;
    QTest::newRow("between: upper not a number")
        << form({row(0, "price", 2, "is between", "1", "5x")}) << QStringList{numericUpper("price")} << 1 << 0;
    // Leading blanks around a bound are allowed.
    QTest::newRow("between: numbers") << form({row(0, "price", 2, "is between", "1", " 2.5")}) << QStringList{} << 0 << -1;
    // Amounts as the picker writes them, in double quotes for their commas.
    QTest::newRow("between: picked amounts")
        << form({row(0, "price", 11, "is between", R"("$1,000.00")", R"( "$2,000.00" )")}) << QStringList{} << 0 << -1;
    // Both quoted amounts sit in the lower bound, which then is no single number and is refused.
    QTest::newRow("between: two picked amounts in one bound")
        << form({row(0, "price", 11, "is between", R"("$1,000.00", "$2,000.00")", "$3")})
        << QStringList{numericLower("price")} << 1 << 0;
    // Items are split at commas and any item that is no number refuses the whole row.
    QTest::newRow("list with a word")
        << form({row(0, "price", 11, "is", "1, 2, abc")}) << QStringList{numericList("price")} << 1 << 0;
    // Empty items between or after commas are skipped, so "1,,2, " reads as 1 and 2.
    QTest::newRow("list with empty items") << form({row(0, "price", 2, "is not", "1,,2, ")}) << QStringList{} << 0 << -1;
    // Double-quoted items are read whole, as the query builder reads them.
    QTest::newRow("list with quoted numbers") << form({row(0, "price", 2, "is", R"(" 4 ", 7)")}) << QStringList{} << 0 << -1;
    // The quoted "1,5" is read whole as one item, which is no number.
    QTest::newRow("list with a quoted decimal comma")
        << form({row(0, "price", 2, "is", R"(4, "1,5")")}) << QStringList{numericList("price")} << 1 << 0;
    // A comparison takes one number: a comma is not a list separator there.
    QTest::newRow("comparison with a decimal comma")
        << form({row(0, "price", 2, ">", "1,2")}) << QStringList{numericList("price")} << 1 << 0;
    QTest::newRow("comparison with a trailing comma")
        << form({row(0, "price", 2, "<=", "50,")}) << QStringList{numericList("price")} << 1 << 0;
    // Row 0's " 5 " passes once trimmed and row 1 of blanks is unfilled and skipped.
    QTest::newRow("comparison with a number and blanks")
        << form({row(0, "price", 2, ">=", " 5 "), row(1, "price", 2, "<", "  ")}) << QStringList{} << 0 << -1;
    // PostgreSQL's numeric holds such numbers; the other databases fail on them or read 0.
    auto onMySql = [](FormState f) {
        // With the kind set to MySql the double range of isNumber applies, so 1e999 and 1e-999 are
        // refused here.
        f.kind = DatabaseKind::MySql;
        return f;
    };
    QTest::newRow("number a double cannot hold")
        << onMySql(form({row(0, "price", 2, "is", "1, 1e999")})) << QStringList{numericList("price")} << 1 << 0;
    // Lower "0" passes, but "1e-999" is a nonzero value lost to 0, so the upper bound is refused.
    QTest::newRow("between: upper bound lost to zero")
        << onMySql(form({row(0, "price", 2, "is between", "0", "1e-999")})) << QStringList{numericUpper("price")} << 1 << 0;
    // An operator that takes no value reads none: what its hidden value field kept is not checked.
    QTest::newRow("hidden value of an is-empty row is not read")
        << form({row(0, "price", 11, "is empty", "$1,00"), row(1, "qty", 2, "is not empty", "abc", "x")})
        << QStringList{} << 0 << -1;
    // Text, date, Boolean and ungrouped tags (4, 10, 12 and 9) take no numeric check, whatever
    // their text.
    QTest::newRow("non-numeric rows get no numeric check")
        << form({row(0, "name", 4, "is", "abc"), row(1, "born", 10, "is", "x y"), row(2, "active", 12, "is", "z"),
                 row(3, "other", 9, "is", "q")})
        << QStringList{} << 0 << -1;
    // Row 0's "x" would fail the numeric check, yet row 1's missing bound is reported, so refusal
    // row 1 and no numeric message.
    QTest::newRow("the bound check runs over all rows first")
        << form({row(0, "price", 2, "is", "x"), row(1, "qty", 3, "is between", "1")}) << QStringList{bounds("qty")}
        << 1 << 1;

    // Two filled rows on name give the repeat warning first; the empty display list then refuses
    // with no row, -1.
    FormState noDisplay = form({row(0, "name", 4, "is", "a"), row(1, "name", 4, "is", "b")});
    noDisplay.display.clear();
    QTest::newRow("empty display list after a warning")
        << noDisplay << QStringList{repeated("name"), kNoDisplay} << 1 << -1;
    // No criteria rows and nothing ticked: only the display message, as a refusal.
    FormState noneTicked = form({});
    noneTicked.display = {displayField("a", "Text", false), displayField("b", "Numeric", false)};
    QTest::newRow("no ticked display field") << noneTicked << QStringList{kNoDisplay} << 1 << -1;
}

void TestSearchform::validation()
{
    QFETCH(FormState, form);
    QFETCH(QStringList, messages);
    QFETCH(int, result);
    QFETCH(int, refusalRow);

    // One call runs all the checks and returns warnings and any refusal in the order the form
    // shows them.
    const SearchCheckResult r = ValidateCriteriaDisplaySortOrder(form);
    QStringList texts;
    for (const SearchCheckMessage &m : r.messages) {
        texts << m.text;
        // Every message, warning or refusal, uses icon 1 and the title "Search".
        QCOMPARE(m.icon, 1);
        QCOMPARE(m.title, QStringLiteral("Search"));
    }
    QCOMPARE(texts, messages);
    QCOMPARE(r.result, result);
    for (qsizetype i = 0; i < r.messages.size(); ++i)
        QCOMPARE(r.messages.at(i).refusal, result == 1 && i == r.messages.size() - 1);
    if (result == 1) {
        const SearchCheckMessage &last = r.messages.last();
        // The refusal row is checked only for refused forms; -1 in the other rows is never read.
        QCOMPARE(last.row, refusalRow);
    }
}

// The estimate and the values listing check only the rows their statement
// takes values from: the listing leaves out the rows on its own field.
void TestSearchform::numericRefusalLeavesOutExcludedField()
{
    FormState f;
    // Row 0's "1,5" and rows 1 and 2 fail; row 3 is hidden and row 4 is text. Excluding nothing
    // gives row 0, excluding qty skips rows 0 and 2 and gives row 1, excluding price gives row 0
    // again.
    f.rows = {row(0, "qty", 2, ">", "1,5"), row(1, "price", 11, "is", "x"), row(2, "qty", 2, "is", "y"),
              row(3, "price", 2, "is", "z", {}, {}, false), row(4, "name", 4, "is", "w")};
    auto refusedRow = [&f](const QString &excluded) {
        const std::optional<SearchCheckMessage> m = numericRefusal(f, excluded);
        return m ? m->row : -1;
    };
    QCOMPARE(refusedRow(QString()), 0);
    QCOMPARE(refusedRow("qty"), 1);
    QCOMPARE(refusedRow("price"), 0);
    const std::optional<SearchCheckMessage> m = numericRefusal(f, "qty");
    // The tag 11 "is" row is refused with the list message.
    QCOMPARE(m->text, numericList("price"));
    QVERIFY(m->refusal);
    // Without the price row, excluding qty leaves only the hidden row 3 and the text row 4, so
    // nothing is refused.
    f.rows.removeAt(1);
    QCOMPARE(refusedRow("qty"), -1);
}

void TestSearchform::criteriaRefusalTakesOneBoundRanges()
{
    // Rows the builder would leave out, so that an estimate or a values list
    // would pass for the narrowed one: a range with one bound, on any field.
    FormState f;
    // Row 0 has only a lower bound, row 1 only an upper one on a date field, row 2 a non-number on
    // tag 11.
    f.rows = {row(0, "qty", 2, "is between", "5", ""), row(1, "born", 8, "is between", "", "2020-01-01"),
              row(2, "price", 11, "is", "x")};
    auto refused = [&f](const QString &excluded) {
        const std::optional<SearchCheckMessage> m = criteriaRefusal(f, excluded);
        return m ? std::pair{m->row, m->text} : std::pair{-1, QString()};
    };
    QCOMPARE(refused(QString()), std::pair(0, bounds("qty")));
    // With qty excluded the one-bound date range on born is refused, so the rule is not limited to
    // numeric fields.
    QCOMPARE(refused("qty"), std::pair(1, bounds("born")));
    f.rows.removeAt(1);
    // Row reports the index stored in the row, not its list position: after removeAt the price row
    // still reports 2.
    QCOMPARE(refused("qty"), std::pair(2, numericList("price")));
    f.rows.removeAt(1);
    QCOMPARE(refused("qty"), std::pair(-1, QString()));
}

void TestSearchform::displayBoxesAndColumnType()
{
    // Two descriptors share the name "name", one Text and one Long Text, to test which one
    // ColumnType picks.
    QList<DisplayFieldState> rows = displayRowsFor({
        {QStringLiteral("qty"), ColumnTypeTag::Numeric, QStringLiteral("Numeric"), ValueListKind::None},
        {QStringLiteral("name"), ColumnTypeTag::Text, QStringLiteral("Text"), ValueListKind::None},
        {QStringLiteral("price"), ColumnTypeTag::Currency, QStringLiteral("Currency"), ValueListKind::None},
        {QStringLiteral("small"), ColumnTypeTag::Byte, QStringLiteral("Byte"), ValueListKind::None},
        {QStringLiteral("name"), ColumnTypeTag::LongText, QStringLiteral("Long Text"), ValueListKind::None},
    });
    QCOMPARE(rows.size(), 5);
    // Every new row starts displayed with no aggregate ticked.
    for (const DisplayFieldState &d : rows)
        QVERIFY(d.shown && !d.sum && !d.avg && !d.min && !d.max);
    // Numeric and Currency rows get aggregate boxes; Text and Byte rows do not.
    QVERIFY(hasAggregateBoxes(rows[0]) && hasAggregateBoxes(rows[2]));
    QVERIFY(!hasAggregateBoxes(rows[1]) && !hasAggregateBoxes(rows[3]));

    // An aggregate ticks the display box; hiding the field drops its aggregates for good.
    QVERIFY(setDisplayCell(rows, 0, 0, false));
    QVERIFY(setDisplayCell(rows, 0, 3, true));
    QVERIFY(rows[0].shown && rows[0].avg);
    // Hiding row 0 clears both avg and max, and showing it again at column 0 does not bring them
    // back.
    QVERIFY(setDisplayCell(rows, 0, 5, true));
    QVERIFY(setDisplayCell(rows, 0, 0, false));
    QVERIFY(!rows[0].shown && !rows[0].avg && !rows[0].max);
    QVERIFY(setDisplayCell(rows, 0, 0, true));
    QVERIFY(rows[0].shown && !rows[0].avg && !rows[0].max);
    // Unticking the last aggregate leaves the field displayed.
    QVERIFY(setDisplayCell(rows, 2, 2, true));
    QVERIFY(setDisplayCell(rows, 2, 2, false));
    QVERIFY(rows[2].shown && !rows[2].sum);
    // Rows without aggregate boxes, and cells that are no boxes, change nothing.
    QVERIFY(!setDisplayCell(rows, 1, 2, true));
    QVERIFY(!setDisplayCell(rows, 3, 4, true));
    QVERIFY(!setDisplayCell(rows, 0, 1, true));
    QVERIFY(!setDisplayCell(rows, 9, 0, true));
    QVERIFY(!rows[1].sum && !rows[3].min);

    // min is ticked first so uncheck all is seen to clear aggregates too, not only display boxes.
    setDisplayCell(rows, 2, 4, true);
    uncheckAllDisplayFields(rows);
    for (const DisplayFieldState &d : rows)
        QVERIFY(!d.shown && !d.sum && !d.avg && !d.min && !d.max);
    setDisplayCell(rows, 2, 4, true);
    setDisplayCell(rows, 2, 0, true);
    rows[2].shown = false; // as if the aggregate were ticked while hidden by a later edit
    // Check All ticks every display box, including row 2 left hidden with min ticked.
    checkAllDisplayFields(rows);
    for (const DisplayFieldState &d : rows)
        QVERIFY(d.shown);
    QVERIFY(rows[2].min); // Check All leaves aggregates alone

    // Lookup needs the exact name: "price " with a trailing blank, an unknown name and an empty
    // list all give an empty string.
    QCOMPARE(ColumnType(rows, QStringLiteral("price")), QStringLiteral("Currency"));
    QCOMPARE(ColumnType(rows, QStringLiteral("name")), QStringLiteral("Text")); // the upper of two rows
    QCOMPARE(ColumnType(rows, QStringLiteral("price ")), QString());
    QCOMPARE(ColumnType(rows, QStringLiteral("missing")), QString());
    QCOMPARE(ColumnType({}, QStringLiteral("price")), QString());

    // Rows 0 and 2 share white and row 1 takes the tint, so backgrounds alternate by row.
    QCOMPARE(listRowBackground(0), QColor(255, 255, 255));
    QCOMPARE(listRowBackground(1), QColor(237, 243, 254));
    QCOMPARE(listRowBackground(2), QColor(255, 255, 255));
}

void TestSearchform::sortMoves()
{
    SortFieldLists s;
    // load puts the fields in the available list in the given order with nothing chosen and no
    // selection.
    s.load({"a", "b", "c", "d"});

    // With both selections at -1 every move reports nothing moved and the lists stay as loaded.
    QVERIFY(!s.AddSortField().moved()); // nothing selected
    QVERIFY(!s.RemoveSortField().moved());
    QVERIFY(!s.removeSortFieldByButton().moved());
    QVERIFY(!s.ChangeSortDirection());
    QCOMPARE(s.available, QStringList({"a", "b", "c", "d"}));

    s.availableSelected = 1;
    // The selected available field goes to the end of the chosen list, ascending; takenRow is the
    // row it left and the selection is cleared.
    SortFieldMove m = s.AddSortField();
    QCOMPARE(m.takenRow, 1);
    QCOMPARE(m.changeDirection, ButtonVisibility::Show);
    QCOMPARE(s.available, QStringList({"a", "c", "d"}));
    QCOMPARE(s.chosen.size(), 1);
    QCOMPARE(s.chosen[0].field, QStringLiteral("b"));
    QCOMPARE(s.chosen[0].direction, QStringLiteral("Ascending"));
    QCOMPARE(s.availableSelected, -1);

    s.chosenSelected = 0;
    // Toggling needs a chosen selection and keeps it, flipping between Ascending and Descending.
    QVERIFY(s.ChangeSortDirection());
    QCOMPARE(s.chosen[0].direction, QStringLiteral("Descending"));
    QCOMPARE(s.chosenSelected, 0); // the selection stays
    QVERIFY(s.ChangeSortDirection());
    QCOMPARE(s.chosen[0].direction, QStringLiteral("Ascending"));
    // The third toggle leaves b Descending just before it is removed.
    QVERIFY(s.ChangeSortDirection());

    // Back at the end of the available list; the last one out hides the button.
    m = s.RemoveSortField();
    // Removing the only chosen field through RemoveSortField hides the direction button.
    QCOMPARE(m.takenRow, 0);
    QCOMPARE(m.changeDirection, ButtonVisibility::Hide);
    QCOMPARE(s.available, QStringList({"a", "c", "d", "b"}));
    QVERIFY(s.chosen.isEmpty());

    // Added again it starts ascending.
    s.availableSelected = 3;
    // b, now at index 3 after its return, comes back Ascending: its old direction is not kept.
    s.AddSortField();
    QCOMPARE(s.chosen[0].direction, QStringLiteral("Ascending"));
    s.availableSelected = 0;
    s.AddSortField();
    // a joins b in the chosen list, leaving c and d.
    QCOMPARE(s.available, QStringList({"c", "d"}));

    // With several, a double-click removal leaves the button; the Remove button never touches it.
    s.chosenSelected = 1;
    // Chosen is b then a; removing a by double-click leaves b, so the button stays as it is.
    m = s.RemoveSortField();
    QCOMPARE(m.takenRow, 1);
    QCOMPARE(m.changeDirection, ButtonVisibility::Unchanged);
    s.chosenSelected = 0;
    // The Remove button path leaves the button Unchanged even though it empties the chosen list.
    m = s.removeSortFieldByButton();
    QVERIFY(m.moved());
    QCOMPARE(m.changeDirection, ButtonVisibility::Unchanged);
    QVERIFY(s.chosen.isEmpty());
    QCOMPARE(s.available, QStringList({"c", "d", "a", "b"}));

    // A new load replaces both lists.
    s.load({"x"});
    QCOMPARE(s.available, QStringList({"x"}));
    QVERIFY(s.chosen.isEmpty());
}

// Any series of moves keeps every field in exactly one list, directions valid
// and selections in range; a move names the row its field left.
void TestSearchform::sortListsStayConsistent()
{
    const QStringList all{"id", "name", "born", "price", "notes", "active", "qty"};
    SortFieldLists s;
    s.load(all);
    // A fixed seed makes every run take the same sequence of moves.
    QRandomGenerator rng(20240229);
    for (int step = 0; step < 2000; ++step) {
        const int op = rng.bounded(6);
        // bounded(size + 2) gives 0..size+1, so pick gives -1..size; with 3 items it yields -1..3,
        // and the clamp below turns 3 into 2.
        const auto pick = [&rng](qsizetype size) { return int(rng.bounded(int(size) + 2)) - 1; }; // -1..size
        if (op == 0) {
            // Clamped to the last row so the selection is valid or -1; an empty list gives qMin(-1
            // or 0, -1) = -1.
            s.availableSelected = qMin(pick(s.available.size()), int(s.available.size()) - 1);
        } else if (op == 1) {
            s.chosenSelected = qMin(pick(s.chosen.size()), int(s.chosen.size()) - 1);
        } else if (op == 2) {
            // The lists as they were, so the move can be checked against the row it took.
            const SortFieldLists before = s;
            const SortFieldMove m = s.AddSortField();
            QCOMPARE(m.moved(), before.availableSelected >= 0);
            if (m.moved())
                QCOMPARE(s.chosen.last().field, before.available.at(m.takenRow));
        } else if (op == 3 || op == 4) {
            const SortFieldLists before = s;
            const SortFieldMove m = op == 3 ? s.RemoveSortField() : s.removeSortFieldByButton();
            QCOMPARE(m.moved(), before.chosenSelected >= 0);
            if (m.moved())
                QCOMPARE(s.available.last(), before.chosen.at(m.takenRow).field);
            // Only a double-click removal that empties the chosen list hides the button; the
            // Remove button never does.
            QCOMPARE(m.changeDirection == ButtonVisibility::Hide, op == 3 && m.moved() && s.chosen.isEmpty());
        } else {
            s.ChangeSortDirection();
        }

        // All names from both lists, sorted, must equal the loaded fields sorted: none lost and
        // none doubled.
        QStringList names = s.available;
        for (const SortFieldState &f : s.chosen) {
            names << f.field;
            QVERIFY(f.direction == QLatin1String("Ascending") || f.direction == QLatin1String("Descending"));
        }
        names.sort();
        QStringList expected = all;
        expected.sort();
        QCOMPARE(names, expected);
        // Selections stay between -1 and the last row of their list after any move.
        QVERIFY(s.availableSelected >= -1 && s.availableSelected < s.available.size());
        QVERIFY(s.chosenSelected >= -1 && s.chosenSelected < s.chosen.size());
    }
}

// Runs the suite under a QCoreApplication; the class is declared in this .cpp, so its moc output
// is included after it.
QTEST_GUILESS_MAIN(TestSearchform)
#include "tst_searchform.moc"
