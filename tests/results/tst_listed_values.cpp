// Values as the window lists and picks them, and days as the date fields
// give them, searched on columns of varied values: every value Show Values
// offers finds, picked alone or with others, the rows that hold it; a SQLite
// date written with a time-zone offset is found on the day it shows. Each
// condition the search would send is counted by the database beside the
// same question asked of it plainly. Names of this program start with "lv_";
// on the server they carry the run's tag.
#include "mainwindow/MainWindowTestSupport.h"

#include "core/querybuilder/QueryBuilder.h"
#include "core/querybuilder/ValueList.h"
#include "core/searchform/SearchChecks.h"
#include "datefield/DateFieldZRN.h"
#include "results/ShowValuesList.h"
#include "results/wdwShowValues.h"
#include "testsupport/TestSupport.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

const QString kPg = QStringLiteral("PostgreSQL");
const QString kSqlite = QStringLiteral("SQLite");
const QString kPgSchema = uniqueName(QStringLiteral("lv"));
const QString kTexts = QStringLiteral("lv_texts");
const QString kDates = QStringLiteral("lv_dates");
const QString kSpecial = QStringLiteral("lv_special");

// Texts a CSV import or a form leaves in a text column: blanks alone (a
// tab, a line end, a no-break space), blanks around a value, list
// separators and quotes inside one, the empty text and NULL; in the SQLite
// column without a type also the integer 4 beside the text '4' (both shown
// 4) and ' 4'. Each row: id, the text column's value, the untyped column's.
struct TextRow {
    int id;
    const char *text;
    const char *untyped;
};
const TextRow kTextRows[] = {
    {1, "'  '", "'  '"},      {2, "'  '", "'  '"},         {3, "' '", "' '"},       {4, "'\t'", "'\t'"},
    {5, "'\n '", "'\n '"},    {6, "'\u00A0'", "'\u00A0'"}, {7, "'a'", "'a'"},       {8, "' a'", "' a'"},
    {9, "'a '", "'a '"},      {10, "'a  b'", "'a  b'"},    {11, "'a,b'", "'a,b'"},  {12, "' , '", "' , '"},
    {13, "'\"q\"'", "'\"q\"'"}, {14, "'O''Brien'", "'O''Brien'"}, {15, "''", "''"}, {16, "null", "null"},
    {17, "'4'", "4"},         {18, "'4'", "'4'"},          {19, "' 4'", "' 4'"},
};

// Values of PostgreSQL's approximate and exact numbers that are no number a
// double holds (NaN, the infinities, numerics beyond a double's range
// either way) beside ordinary ones. Each row: id, real, double precision,
// numeric; an integer column holds the id.
struct SpecialRow {
    int id;
    const char *real, *dbl, *numeric;
};
const SpecialRow kSpecialRows[] = {
    {1, "'NaN'", "'NaN'", "'NaN'"},
    {2, "'Infinity'", "'Infinity'", "'Infinity'"},
    {3, "'-Infinity'", "'-Infinity'", "'-Infinity'"},
    {4, "0", "0", "0"},
    {5, "1.5", "1.5", "1.5"},
    {6, "-2.25", "-2.25", "-2.25"},
    {7, "3.4e38", "1e308", "1e400"},
    {8, "1e-38", "1e-300", "1e-400"},
    {9, "-3.4e38", "-1e308", "-1e400"},
    {10, "null", "null", "null"},
    {11, "'NaN'", "'NaN'", "'NaN'"},
    {12, "12345.678", "12345.678", "123456789012345678901234567890.123456789"},
    {13, "-1e-30", "-1e-30", "-1e-400"},
};

void choose(QComboBox *list, const QString &text)
{
    const int i = list->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    list->setCurrentIndex(i);
}

void closeShowValues(wdwShowValues *sv)
{
    sv->cmdCancel->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What Show Values lists for row 0's field.
QStringList listed(wdwMain *w)
{
    w->ShowValuesCalendarFieldIndex = 0;
    wdwShowValues *sv = wdwShowValues::instance(w->showValuesSource());
    QStringList out;
    if (!TestSupport::waitsEnd())
        return {QStringLiteral("the value list's wait did not end")};
    if (!sv)
        return out;
    for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r)
        out << sv->lstValues->valueAt(r);
    closeShowValues(sv);
    return out;
}

// Rows of the list picked into row 0's empty value field, as the window writes them.
QString pick(wdwMain *w, const QList<int> &rows)
{
    w->txtValueLowerRange[0]->clear();
    w->ShowValuesCalendarFieldIndex = 0;
    wdwShowValues *sv = wdwShowValues::instance(w->showValuesSource());
    if (!TestSupport::waitsEnd())
        return QStringLiteral("the value list's wait did not end");
    if (!sv)
        return QString();
    sv->show();
    for (int r : rows)
        sv->lstValues->topLevelItem(r)->setSelected(true);
    sv->cmdUseSelectedValues->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w->txtValueLowerRange[0]->text();
}

// One search and the rows it must find: what the form asks for, as SQL the
// database counts, and the truth, asked of the database plainly.
struct Case {
    QString what;
    QString condition;
    QString truth;
};

// The condition row 0 sends as the form stands: a search whose row adds
// nothing finds every row; a refused one finds none, and says so.
Case caseFor(wdwMain *w, const QString &what, const QString &truth)
{
    const FormState form = w->CurrentFormState();
    if (const std::optional<SearchForm::SearchCheckMessage> refused = SearchForm::criteriaRefusal(form))
        return {what + " (refused: " + refused->text + ")", QStringLiteral("(1=0)"), truth};
    const QString where = QueryBuilder::generate(form).whereClause;
    if (!where.startsWith(QLatin1String(" where ")))
        return {what + " (no condition)", QStringLiteral("(1=1)"), truth};
    return {what, "(" + where.mid(7) + ")", truth};
}

// The cases counted by the database in one statement: the rows found that
// the truth leaves out (wrong) and those it takes that were not found
// (missing). Empty when every case found its rows exactly.
QStringList miscounted(DatabaseConnection &conn, const QString &source, const QList<Case> &cases, int &wrong, int &missing)
{
    QStringList sums;
    for (const Case &c : cases)
        sums << "sum(case when " + c.condition + " then 1 else 0 end)"
             << "sum(case when " + c.truth + " then 1 else 0 end)"
             << "sum(case when (" + c.condition + ") and (" + c.truth + ") then 1 else 0 end)";
    auto rs = conn.SelectSQL("select " + sums.join(", ") + " from " + source);
    if (!rs->NextRecord())
        return {"the count failed: " + rs->outcome().text};
    QStringList failures;
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const int found = rs->getString(int(3 * k + 1)).toInt();
        const int truth = rs->getString(int(3 * k + 2)).toInt();
        const int both = rs->getString(int(3 * k + 3)).toInt();
        if (found != both || truth != both || cases.at(k).what.contains(QLatin1String("(refused"))) {
            wrong += found - both;
            missing += truth - both;
            failures << QStringLiteral("%1: %2 wrong, %3 missing").arg(cases.at(k).what).arg(found - both).arg(truth - both);
        }
    }
    return failures;
}

// The cases PostgreSQL counts otherwise on the table of special numbers.
QStringList miscountedSpecials(const QList<Case> &cases)
{
    DatabaseConnection conn;
    conn.setTarget(targetFor(kPg, QString()));
    if (!conn.Connect())
        return {conn.outcome().text};
    int wrong = 0;
    int missing = 0;
    return miscounted(conn, kPgSchema + "." + kSpecial, cases, wrong, missing);
}

// A value as a string literal of PostgreSQL and SQLite.
QString literal(QString text)
{
    return "'" + text.replace("'", "''") + "'";
}

QString sqlDay(const QDate &d)
{
    return d.toString(Qt::ISODate);
}

SimpleDate simpleDate(const QDate &d)
{
    return SimpleDate{d.year(), d.month(), d.day()};
}

} // namespace

class TestListedValues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void blankValuesFindTheirRows_data();
    void blankValuesFindTheirRows();
    void offsetDatesFoundOnTheirDay_data();
    void offsetDatesFoundOnTheirDay();
    void specialNumbersFindTheirRows_data();
    void specialNumbersFindTheirRows();
    void typedBeyondADouble_data();
    void typedBeyondADouble();
    void listBeyondASinglePrecision();

private:
    QTemporaryDir m_dir;
    QString m_file;
    QList<QDate> m_days; // the days the date rows show, each once
    bool m_pg = false;
};

void TestListedValues::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("lv.sqlite"));

    QStringList textRows;
    QStringList serverTextRows;
    for (const TextRow &r : kTextRows) {
        textRows << QStringLiteral("(%1, %2, %3)").arg(r.id).arg(QString::fromUtf8(r.text), QString::fromUtf8(r.untyped));
        serverTextRows << QStringLiteral("(%1, %2, %2)").arg(r.id).arg(QString::fromUtf8(r.text));
    }

    // Dates as aware timestamps are written (an offset behind the time, a
    // T or a blank before it, fractions of a second, blanks around the
    // offset), beside forms without one, on days around today, at the ends
    // of this week, month, quarter and year, and on fixed days. The times
    // lie where the offset moves the day in UTC. day is the day each shows,
    // NULL where SQLite reads no date: an offset behind a date alone,
    // "-0500", a blank in front.
    const QDate today = QDate::currentDate();
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate quarterStart(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    const QDate yearStart(today.year(), 1, 1);
    const QDate weekStart = today.addDays(1 - today.dayOfWeek());
    const QList<QDate> bases = {today.addDays(-1), today, today.addDays(1), weekStart, weekStart.addDays(-1),
                                weekStart.addDays(6), weekStart.addDays(7), monthStart, monthStart.addDays(-1),
                                monthStart.addMonths(1), monthStart.addMonths(1).addDays(-1), quarterStart,
                                quarterStart.addDays(-1), quarterStart.addMonths(3), yearStart, yearStart.addDays(-1),
                                yearStart.addYears(1), QDate(2024, 1, 5), QDate(2024, 2, 29)};
    const QStringList shownForms = {"%1 23:30:00-05:00", "%1T00:30:00+02:00", "%1 12:00:00.250+14:00",
                                    "%1 13:15-12:00",    "%1 23:30:00 -05:00 ", "%1T23:59:59.999-11:30",
                                    "%1 23:30:00Z",      "%1 23:30:00",       "%1"};
    const QStringList unreadForms = {"%1-05:00", "%1 23:30:00-0500", " %1 23:30:00-05:00"};
    QStringList dateRows;
    int id = 0;
    for (const QDate &b : bases) {
        if (!m_days.contains(b))
            m_days << b;
        for (const QString &form : shownForms)
            dateRows << QStringLiteral("(%1, %2, '%3')").arg(++id).arg(literal(form.arg(sqlDay(b))), sqlDay(b));
        for (const QString &form : unreadForms)
            dateRows << QStringLiteral("(%1, %2, null)").arg(++id).arg(literal(form.arg(sqlDay(b))));
    }
    dateRows << QStringLiteral("(%1, null, null)").arg(++id);
    QVERIFY(writeSqliteFile(m_file, {"create table " + kTexts + " (id integer, v text, u)",
                                     "insert into " + kTexts + " values " + textRows.join(", "),
                                     "create table " + kDates + " (id integer, d datetime, day text)",
                                     "insert into " + kDates + " values " + dateRows.join(", ")}));

    if (serverConfigured(kPg)) {
        QStringList specialRows;
        for (const SpecialRow &r : kSpecialRows)
            specialRows << QStringLiteral("(%1, %2, %3, %4, %1)").arg(r.id).arg(r.real, r.dbl, r.numeric);
        QVERIFY(m_pg = runOn(kPg, QString(), {
            "create schema " + kPgSchema,
            "create table " + kPgSchema + "." + kTexts + " (id integer, v varchar(20), u character(10))",
            "insert into " + kPgSchema + "." + kTexts + " values " + serverTextRows.join(", "),
            "create table " + kPgSchema + "." + kSpecial + " (id integer, f real, d double precision, n numeric, i integer)",
            "insert into " + kPgSchema + "." + kSpecial + " values " + specialRows.join(", "),
        }));
    }
}

void TestListedValues::cleanupTestCase()
{
    if (m_pg)
        runOn(kPg, QString(), {"drop schema if exists " + kPgSchema + " cascade"});
}

void TestListedValues::cleanup()
{
    if (wdwMain *w = wdwMain::existing())
        w->EndSearch();
}

void TestListedValues::blankValuesFindTheirRows_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("field");
    QTest::newRow("SQLite text") << kSqlite << "v";
    QTest::newRow("SQLite, no declared type") << kSqlite << "u";
    QTest::newRow("PostgreSQL varchar") << kPg << "v";
    QTest::newRow("PostgreSQL character(10)") << kPg << "u";
}

// Every value listed, blanks alone included, picked alone, beside its
// neighbour and beside a value of blanks, finds with "is" exactly the rows
// that show it and with "is not" the other rows that hold a value.
void TestListedValues::blankValuesFindTheirRows()
{
    QFETCH(QString, type);
    QFETCH(QString, field);
    REQUIRE_DATABASE(type);
    MessageRecorder messages;
    wdwMain *w = openTable(type, kTexts, m_file, kPgSchema);
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    const QStringList values = listed(w);
    // character(n) pads every value with blanks, so that blanks alone are empty there.
    const bool padded = type == kPg && field == QLatin1String("u");
    QVERIFY2(padded || (values.contains(QStringLiteral("  ")) && values.contains(QStringLiteral("\t"))), qPrintable(values.join('|')));
    QVERIFY(values.size() >= 12);

    // The rows that show one of the values: in the column without a type
    // 4 is shown as the text '4' is.
    const QString shown = type == kSqlite && field == QLatin1String("u") ? "cast(" + field + " as text)" : field;
    QList<Case> cases;
    const int blank = std::max(0, int(values.indexOf(padded ? QStringLiteral("\t         ") : QStringLiteral("  "))));
    for (int i = 0; i < values.size(); ++i) {
        for (const QList<int> &rows : {QList<int>{i}, QList<int>{i, (i + 1) % int(values.size())}, QList<int>{blank, i}}) {
            QList<int> sorted = rows;
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            const QString text = pick(w, sorted);
            QStringList literals;
            for (int r : sorted)
                literals << literal(values.at(r));
            const QString in = " in (" + literals.join(',') + ")";
            for (const QString op : {"is", "is not"}) {
                choose(w->popOperators[0], op);
                w->txtValueLowerRange[0]->setText(text);
                const QString truth = op == QLatin1String("is") ? shown + in : shown + " not" + in;
                cases << caseFor(w, op + " [" + text + "]", truth);
            }
        }
    }
    DatabaseConnection conn;
    conn.setTarget(targetFor(type, m_file));
    QVERIFY(conn.Connect());
    int wrong = 0;
    int missing = 0;
    const QStringList failures = miscounted(conn, type == kPg ? kPgSchema + "." + kTexts : kTexts, cases, wrong, missing);
    qInfo("%d searches: %d wrong and %d missing rows", int(cases.size()), wrong, missing);
    QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + " failed, as " + failures.mid(0, 6).join("; ")));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestListedValues::offsetDatesFoundOnTheirDay_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("period");
    for (const char *op : {"is", "is not", "is before", "is after", "is between", "is yesterday", "is today",
                           "is tomorrow"})
        QTest::newRow(op) << op << QString();
    for (const char *period : {"this week", "this month", "this quarter", "this year"})
        QTest::newRow(qPrintable(QStringLiteral("is within ") + period)) << "is within" << period;
}

// Each operator that takes a day, on every day the rows show and the days
// beside them, finds the rows by the day their text shows, as SQLite finds
// that day written alone (the day column); a form SQLite reads no date
// from is found by none.
void TestListedValues::offsetDatesFoundOnTheirDay()
{
    QFETCH(QString, op);
    QFETCH(QString, period);
    MessageRecorder messages;
    wdwMain *w = openTable(kSqlite, kDates, m_file, QString());
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], QStringLiteral("d"));
    const int tag = w->popCriteriaFieldNames[0]->currentData().toInt();
    QVERIFY2(tag == 8 || tag == 10, qPrintable(QString::number(tag)));
    choose(w->popOperators[0], op);
    if (!period.isEmpty())
        choose(w->popValues[0], period);

    auto relative = [](int days) { return QStringLiteral("date('now','localtime','%1 days')").arg(days); };
    auto within = [](const char *format) {
        return QStringLiteral("strftime('%1',day)=strftime('%1','now','localtime')").arg(QLatin1String(format));
    };
    const QString sameYear = within("%Y");
    QList<Case> cases;
    auto add = [&](const QString &what, const QString &truth, const QDate &lower = {}, const QDate &upper = {}) {
        if (lower.isValid())
            w->dtcValueLowerRange[0]->SetCurrentDate(simpleDate(lower));
        if (upper.isValid())
            w->dtcValueUpperRange[0]->SetCurrentDate(simpleDate(upper));
        cases << caseFor(w, what, truth);
    };
    QList<QDate> days;
    for (const QDate &d : std::as_const(m_days))
        for (const QDate &near : {d.addDays(-1), d, d.addDays(1)})
            if (!days.contains(near))
                days << near;
    for (const QDate &d : std::as_const(days)) {
        const QString day = "'" + sqlDay(d) + "'";
        if (op == QLatin1String("is"))
            add(op + " " + day, "day=" + day, d);
        else if (op == QLatin1String("is not"))
            add(op + " " + day, "day<>" + day, d);
        else if (op == QLatin1String("is before"))
            add(op + " " + day, "day<" + day, d);
        else if (op == QLatin1String("is after"))
            add(op + " " + day, "day>" + day, d);
        else if (op == QLatin1String("is between"))
            add(op + " " + day + " and the day after", "day between " + day + " and '" + sqlDay(d.addDays(1)) + "'", d,
                d.addDays(1));
    }
    if (op == QLatin1String("is yesterday"))
        add(op, "day=" + relative(-1));
    else if (op == QLatin1String("is today"))
        add(op, "day=" + relative(0));
    else if (op == QLatin1String("is tomorrow"))
        add(op, "day=" + relative(1));
    else if (period == QLatin1String("this week"))
        add(period, within("%W") + " and " + sameYear);
    else if (period == QLatin1String("this month"))
        add(period, within("%m") + " and " + sameYear);
    else if (period == QLatin1String("this quarter"))
        add(period, "(cast(strftime('%m',day) as integer)+2)/3=(cast(strftime('%m','now','localtime') as integer)+2)/3 and "
                        + sameYear);
    else if (period == QLatin1String("this year"))
        add(period, sameYear);
    QVERIFY(!cases.isEmpty());

    DatabaseConnection conn;
    conn.setTarget(targetFor(kSqlite, m_file));
    QVERIFY(conn.Connect());
    int wrong = 0;
    int missing = 0;
    const QStringList failures = miscounted(conn, kDates, cases, wrong, missing);
    qInfo("%d searches: %d wrong and %d missing rows", int(cases.size()), wrong, missing);
    QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + " failed, as " + failures.mid(0, 6).join("; ")));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestListedValues::specialNumbersFindTheirRows_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("sqlType");
    QTest::newRow("real") << "f" << "real";
    QTest::newRow("double precision") << "d" << "double precision";
    QTest::newRow("numeric") << "n" << "numeric";
}

// Every value listed, picked alone and beside its neighbour, finds with
// "is" the rows that show it and with "is not" the other rows that hold a
// value; the comparisons and ranges from it find what PostgreSQL finds for
// that value read in the column's type, NaN above every number.
void TestListedValues::specialNumbersFindTheirRows()
{
    QFETCH(QString, field);
    QFETCH(QString, sqlType);
    REQUIRE_SERVER(kPg);
    MessageRecorder messages;
    wdwMain *w = openTable(kPg, kSpecial, QString(), kPgSchema);
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    const QStringList values = listed(w);
    for (const QString shown : {"NaN", "Infinity", "-Infinity"})
        QVERIFY2(values.contains(shown), qPrintable(values.join('|')));
    QVERIFY(values.size() >= 11);

    auto typed = [&sqlType](const QString &value) { return "cast(" + literal(value) + " as " + sqlType + ")"; };
    const QString shown = "cast(" + field + " as text)";
    QList<Case> cases;
    auto add = [&](const QString &op, const QString &lower, const QString &upper, const QString &truth) {
        choose(w->popOperators[0], op);
        w->txtValueLowerRange[0]->setText(lower);
        w->txtValueUpperRange[0]->setText(upper);
        cases << caseFor(w, op + " [" + lower.left(40) + (upper.isEmpty() ? QString() : "] [" + upper.left(40)) + "]", truth);
    };
    for (int i = 0; i < values.size(); ++i) {
        const int next = (i + 1) % int(values.size());
        for (const QList<int> &rows : {QList<int>{i}, QList<int>{std::min(i, next), std::max(i, next)}}) {
            const QString text = pick(w, rows);
            QStringList literals;
            for (int r : rows)
                literals << literal(values.at(r));
            add("is", text, QString(), shown + " in (" + literals.join(',') + ")");
            add("is not", text, QString(), shown + " not in (" + literals.join(',') + ")");
        }
        const QString v = pick(w, {i});
        const QString u = pick(w, {next});
        for (const QString op : {">", ">=", "<", "<="})
            add(op, v, QString(), field + op + typed(values.at(i)));
        add("is between", v, u, field + " between " + typed(values.at(i)) + " and " + typed(values.at(next)));
    }
    DatabaseConnection conn;
    conn.setTarget(targetFor(kPg, QString()));
    QVERIFY(conn.Connect());
    int wrong = 0;
    int missing = 0;
    const QStringList failures = miscounted(conn, kPgSchema + "." + kSpecial, cases, wrong, missing);
    qInfo("%d searches: %d wrong and %d missing rows", int(cases.size()), wrong, missing);
    QVERIFY2(failures.isEmpty(), qPrintable(QString::number(failures.size()) + " failed, as " + failures.mid(0, 6).join("; ")));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestListedValues::typedBeyondADouble_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken"); // else refused with the numeric message
    QTest::addColumn<bool>("ordered"); // compared by >, >=, <, <= and between too
    QTest::newRow("beyond a double") << "1e400" << true << true;
    QTest::newRow("below a double, negative") << "-1E-400" << true << true;
    QTest::newRow("the most digits numeric holds") << "1e131071" << true << true;
    QTest::newRow("the smallest numeric") << "1e-16383" << true << true;
    QTest::newRow("NaN") << "NaN" << true << true;
    QTest::newRow("Infinity") << "Infinity" << true << true;
    QTest::newRow("-Infinity") << "-Infinity" << true << true;
    QTest::newRow("a digit too many") << "1e131072" << false << true;
    QTest::newRow("a decimal too many") << "1.5e-16383" << false << true;
    QTest::newRow("another spelling of NaN") << "nan" << false << true;
    QTest::newRow("inf") << "inf" << false << true;
}

// Typed on every PostgreSQL numeric column, a number beyond a double's
// range is compared exactly, where numeric holds it, without failing on
// the double and integer columns, and NaN or an infinity finds the rows
// that show it, under every operator, NaN above every number (an integer
// column holds none of them); one beyond numeric's own range, or a
// spelling of NaN or infinity other than PostgreSQL's, is refused.
void TestListedValues::typedBeyondADouble()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(bool, ordered);
    REQUIRE_SERVER(kPg);
    MessageRecorder messages;
    wdwMain *w = openTable(kPg, kSpecial, QString(), kPgSchema);
    QVERIFY(w);
    QList<Case> cases;
    for (const QString field : {"f", "d", "n", "i"}) {
        choose(w->popCriteriaFieldNames[0], field);
        for (const QString op : {"is", "is not", ">", ">=", "<", "<=", "is between"}) {
            if ((!ordered && op != QLatin1String("is") && op != QLatin1String("is not"))
                || (!taken && op == QLatin1String("is between")))
                continue;
            choose(w->popOperators[0], op);
            w->txtValueLowerRange[0]->setText(typed);
            w->txtValueUpperRange[0]->setText(typed);
            const QString value = "cast(" + literal(typed) + " as numeric)";
            const QString sqlOp = op == QLatin1String("is") ? "=" : op == QLatin1String("is not") ? "<>" : op;
            const QString truth = op == QLatin1String("is between")
                ? "cast(" + field + " as numeric) between " + value + " and " + value
                : "cast(" + field + " as numeric)" + sqlOp + value;
            const Case c = caseFor(w, field + " " + op + " " + typed, truth);
            QCOMPARE(c.what.contains("(refused: The field '" + field + "' must have numeric criteria specified.)"),
                     !taken);
            if (taken)
                cases << c;
        }
    }
    if (!taken)
        return;
    const QStringList failures = miscountedSpecials(cases);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    QVERIFY(messages.messages.isEmpty());
}

// A list on a real column holding a number beyond a real's range beside
// others runs: the number is compared on its own, finding nothing, the
// others as the column's type.
void TestListedValues::listBeyondASinglePrecision()
{
    REQUIRE_SERVER(kPg);
    MessageRecorder messages;
    wdwMain *w = openTable(kPg, kSpecial, QString(), kPgSchema);
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], QStringLiteral("f"));
    QList<Case> cases;
    for (const QString op : {"is", "is not"}) {
        choose(w->popOperators[0], op);
        w->txtValueLowerRange[0]->setText(QStringLiteral("1e39, 1.5, -2.25"));
        cases << caseFor(w, op, op == QLatin1String("is") ? "f in (1.5, -2.25)" : "f not in (1.5, -2.25)");
    }
    const QStringList failures = miscountedSpecials(cases);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    QVERIFY(messages.messages.isEmpty());
}

MAINWINDOW_TEST_MAIN(TestListedValues)
#include "tst_listed_values.moc"
